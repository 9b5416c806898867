#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Values survive a reopen with their types, and whatever cannot be read as
// the asked type falls back to the caller's default.
class UserDefaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripsEachType()
    {
        const QString path = TestEnvironment::outputDir() + QStringLiteral("/roundtrip.conf");
        QFile::remove(path);
        {
            UserDefaults d(path);
            d.setBool(QStringLiteral("aiEnabled"), false);
            d.setInt(QStringLiteral("termFontSize"), 15);
            d.setDouble(QStringLiteral("ratio"), 0.25);
            d.setString(QStringLiteral("localTerminal.username"), QStringLiteral("ana lyst"));
            d.setStringList(QStringLiteral("persistedSessionProfileIDs"), {QStringLiteral("A")});
            d.setStringList(QStringLiteral("emptyList"), {});
            d.setData(QStringLiteral("customThemes"), QByteArray("[{\"a\":1}]"));
        }
        UserDefaults d(path);
        QCOMPARE(d.optionalBool(QStringLiteral("aiEnabled")), std::optional<bool>(false));
        QCOMPARE(d.intValue(QStringLiteral("termFontSize"), 13), 15);
        QCOMPARE(d.doubleValue(QStringLiteral("ratio")), 0.25);
        QCOMPARE(d.stringValue(QStringLiteral("localTerminal.username")), QStringLiteral("ana lyst"));
        QCOMPARE(d.stringListValue(QStringLiteral("persistedSessionProfileIDs")), QStringList{QStringLiteral("A")});
        QCOMPARE(d.optionalStringList(QStringLiteral("emptyList")), std::optional<QStringList>(QStringList{}));
        QCOMPARE(d.dataValue(QStringLiteral("customThemes")), QByteArray("[{\"a\":1}]"));
        QVERIFY(!d.contains(QStringLiteral("missing")));
        QCOMPARE(d.intValue(QStringLiteral("missing"), 7), 7);
    }

    void unusableValuesFallBack_data()
    {
        QTest::addColumn<QByteArray>("iniLine");
        QTest::newRow("text for a number") << QByteArray("v=abc");
        QTest::newRow("fraction for a whole number") << QByteArray("v=1.5");
        QTest::newRow("empty") << QByteArray("v=");
    }

    void unusableValuesFallBack()
    {
        QFETCH(QByteArray, iniLine);
        const QString path = TestEnvironment::outputDir() + QStringLiteral("/fallback.conf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\n" + iniLine + "\n");
        f.close();
        UserDefaults d(path);
        QCOMPARE(d.intValue(QStringLiteral("v"), 42), 42);
        QCOMPARE(d.boolValue(QStringLiteral("v"), true), true);
    }

    void writesAreSignalled()
    {
        UserDefaults d(TestEnvironment::outputDir() + QStringLiteral("/signal.conf"));
        QSignalSpy spy(&d, &UserDefaults::valueChanged);
        d.setInt(QStringLiteral("k"), 1);
        d.remove(QStringLiteral("k"));
        QCOMPARE(spy.count(), 2);
        QVERIFY(!d.contains(QStringLiteral("k")));
    }

    // A write the file does not take is reported; the value still reads back
    // and reaches the file with the next write that succeeds.
    void failedWritesAreReportedAndKept()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("config"));
        const QString path = folder + QStringLiteral("/defaults.conf");
        UserDefaults d(path);
        QVERIFY(d.setInt(QStringLiteral("a"), 1));

        // A plain file where the folder was: not even root can write there.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!d.setInt(QStringLiteral("b"), 2));
        QVERIFY(!d.remove(QStringLiteral("a")));
        QCOMPARE(d.intValue(QStringLiteral("b")), 2);
        QVERIFY(!d.contains(QStringLiteral("a")));

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(d.setInt(QStringLiteral("c"), 3));
        UserDefaults reopened(path);
        QCOMPARE(reopened.intValue(QStringLiteral("b")), 2);
        QCOMPARE(reopened.intValue(QStringLiteral("c")), 3);
        QVERIFY(!reopened.contains(QStringLiteral("a")));
    }

    // Scratch copies a killed run left (in the runtime folder and beside the
    // settings file) go at start; fresh ones, which another running instance
    // may be writing, and files that are not ours stay.
    void staleScratchFilesAreRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        UserDefaults d(path);
        QVERIFY(d.setInt(QStringLiteral("a"), 1));
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QVERIFY(!runtime.isEmpty());
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        struct Entry
        {
            QString path;
            bool stale;
            bool removed;
        };
        const QList<Entry> entries = {
            {runtime + QStringLiteral("/brisvane-settings-Ab3dE9.conf"), true, true},
            {runtime + QStringLiteral("/brisvane-settings-Zz0000.conf"), false, false},
            {runtime + QStringLiteral("/brisvane-settings-Ab3dE9.conf.keep"), true, false},
            {runtime + QStringLiteral("/other-settings-Ab3dE9.conf"), true, false},
            {path + QStringLiteral(".q1W2e3"), true, true},
            {path + QStringLiteral(".fresh1"), false, false},
            {path + QStringLiteral(".unreadable-20260101"), true, false},
        };
        for (const Entry& entry : entries) {
            QFile file(entry.path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\na=1\n");
            QVERIFY(file.flush()); // a later flush would set the time again
            if (entry.stale)
                QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
            file.close();
        }
        QCOMPARE(d.removeStaleScratchFiles(), 2);
        for (const Entry& entry : entries) {
            QVERIFY2(QFile::exists(entry.path) != entry.removed, qPrintable(entry.path));
            if (!entry.removed)
                QFile::remove(entry.path);
        }
        QVERIFY(QFile::exists(path));
        QCOMPARE(UserDefaults(path).intValue(QStringLiteral("a")), 1);
    }
};

BRISVANE_TEST_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
