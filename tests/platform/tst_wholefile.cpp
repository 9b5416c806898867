#include "platform/WholeFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// A whole-file write replaces the file in one piece, keeps what the old file
// had (its permissions, a link to it) and leaves no temporary copy behind,
// whether it succeeds or fails.
class WholeFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesTheFileWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("new file") << QStringLiteral("new");
        QTest::newRow("private file") << QStringLiteral("private");
        QTest::newRow("link to a file elsewhere") << QStringLiteral("link");
    }

    void replacesTheFileWhole()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(QStringLiteral("list.json"));
        const QString target = kind == QLatin1String("link") ? elsewhere.filePath(QStringLiteral("real.json")) : path;
        // What a file made new here gets, whatever the umask.
        QFile probe(dir.filePath(QStringLiteral("probe")));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.close();
        QFileDevice::Permissions expected = probe.permissions();
        QVERIFY(probe.remove());
        if (kind != QLatin1String("new")) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            expected = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
            QVERIFY(old.setPermissions(expected));
        }
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));

        QString error;
        QVERIFY2(WholeFile::write(path, "new bytes", &error), qPrintable(error));
        QCOMPARE(WholeFile::read(path, 100).bytes, std::optional<QByteArray>("new bytes"));
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("link"));
        QCOMPARE(QFileInfo(target).permissions(), expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("list.json")});
        if (kind == QLatin1String("link")) {
            QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{QStringLiteral("real.json")});
        }
    }

    void failedWriteLeavesNothing()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!WholeFile::write(dir.filePath(QStringLiteral("missing/list.json")), "bytes", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

BRISVANE_TEST_MAIN(WholeFileTest)
#include "tst_wholefile.moc"
