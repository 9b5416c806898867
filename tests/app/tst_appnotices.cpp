// What the app tells the user once, as plain text: a key list with an
// unreadable entry (which entries were left out, where the original went),
// and a settings file that does not take changes.

#include "app/BrisvaneApp.h"
#include "app/CommandLineRequest.h"
#include "app/MainWindow.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QtTest>

namespace {

QMessageBox* openAlert(const char* name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->objectName() == name && box->isVisible())
            return box;
    }
    return nullptr;
}

QMessageBox* keyListNotice()
{
    return openAlert("keyListNotice");
}

} // namespace

class AppNoticesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void toldOnceAtStart()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(QStringLiteral("ssh_keys.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"id":"0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B","name":"<b>kept</b>","keyType":"ed25519",)"
                   R"("keychainTag":"t","hasPassphrase":false,"createdAt":1},{"name":"broken"}])");
        file.close();

        UserDefaults defaults(m_dir.filePath(QStringLiteral("settings.conf")));
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store.sqlite"));
        {
            BrisvaneApp app(defaults, options);
            QVERIFY(!app.start(CommandLineRequest()));
            QTRY_VERIFY_WITH_TIMEOUT(keyListNotice(), 10000);
            QMessageBox* box = keyListNotice();
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QVERIFY2(box->text().startsWith(QStringLiteral("One saved SSH key could not be read and is not listed. "
                                                           "The original file was kept as \"")),
                     qPrintable(box->text()));
            QVERIFY(box->text().contains(QStringLiteral("ssh_keys.json.unreadable-")));
            box->done(QMessageBox::Ok);
        }
        // A new window of the same program asks nothing again.
        BrisvaneApp again(defaults, options);
        QVERIFY(!again.start(CommandLineRequest()));
        QTest::qWait(300);
        QVERIFY(!keyListNotice());
    }

    void settingsWriteFailureToldOnce()
    {
        // A settings file that cannot be written: its folder is a file.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        UserDefaults defaults(blocker + QStringLiteral("/settings.conf"));
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store-2.sqlite"));
        BrisvaneApp app(defaults, options);
        QVERIFY(!app.start(CommandLineRequest()));
        QTRY_VERIFY_WITH_TIMEOUT(!app.mainWindows().isEmpty() && app.mainWindows().first()->isVisible(), 10000);

        // Ctrl+= three times: one alert.
        for (double size : {14.0, 15.0, 16.0})
            app.themeStore().setFontSize(size);
        QTRY_VERIFY(openAlert("settingsWriteFailure"));
        QMessageBox* box = openAlert("settingsWriteFailure");
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY2(box->text().contains(blocker), qPrintable(box->text()));
        int shown = 0;
        for (QWidget* widget : QApplication::allWidgets())
            shown += widget->objectName() == QLatin1String("settingsWriteFailure") && widget->isVisible();
        QCOMPARE(shown, 1);
        QCOMPARE(app.themeStore().fontSize(), 16.0);
        box->done(QMessageBox::Ok);
    }

    // A change the settings file as it stands would not read back (a line
    // with an unclosed quote holds all that follows it) is told too; the
    // file stays as the user wrote it.
    void settingsChangeTheFileWouldNotReadBackIsTold()
    {
        const QString path = m_dir.filePath(QStringLiteral("unclosed.conf"));
        const QByteArray before("title=\"my host\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        UserDefaults defaults(path);
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store-3.sqlite"));
        BrisvaneApp app(defaults, options);
        QVERIFY(!app.start(CommandLineRequest()));
        QTRY_VERIFY_WITH_TIMEOUT(!app.mainWindows().isEmpty() && app.mainWindows().first()->isVisible(), 10000);

        QVERIFY(!defaults.setString(QStringLiteral("about/supportEmail"), QStringLiteral("me@example.com")));
        QTRY_VERIFY(openAlert("settingsWriteFailure"));
        QMessageBox* box = openAlert("settingsWriteFailure");
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY2(box->text().contains(path) && box->text().contains(QStringLiteral("\"about/supportEmail\"")),
                 qPrintable(box->text()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        box->done(QMessageBox::Ok);
    }
};

BRISVANE_TEST_MAIN(AppNoticesTest)
#include "tst_appnotices.moc"
