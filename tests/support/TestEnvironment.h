#pragma once

#include <QString>
#include <QTemporaryDir>

// Gives one test executable a private home: XDG config, data, cache and
// runtime folders inside a temporary directory, so settings files, the
// object store and key files of a test never touch the user's or another
// test's. Construct it before the Q*Application.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString configHome() const;
    QString dataHome() const;

    // Folder for artefacts a person may want to look at (screenshots):
    // $BRISVANE_TEST_OUTPUT when CTest sets it, else the temporary root.
    static QString outputDir();

private:
    QTemporaryDir m_dir;
};

// Like QTEST_MAIN, with a private environment and offscreen widgets by default.
#define BRISVANE_TEST_MAIN(TestObject)                                              \
    int main(int argc, char* argv[])                                                \
    {                                                                               \
        TestEnvironment environment;                                                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                \
        QApplication app(argc, argv);                                               \
        QApplication::setApplicationName(QStringLiteral("Brisvane"));               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                    \
        TestObject tc;                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                  \
        return QTest::qExec(&tc, argc, argv);                                       \
    }
