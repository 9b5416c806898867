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

    // Temporary copies a killed run left (beside the settings file and in
    // the runtime folder) go at start. A user's own copies stay, whatever
    // their suffix, and so do copies in the names earlier versions gave
    // (they cannot be told from a user's), fresh copies (another running
    // instance may be writing them), links and other files.
    void staleScratchFilesAreRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        UserDefaults d(path);
        QVERIFY(d.setInt(QStringLiteral("a"), 1));
        QTemporaryDir elsewhere;
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QVERIFY(!runtime.isEmpty());
        struct Entry
        {
            QString folder;
            QString name;
            bool stale;
            bool removed;
        };
        const QString config = dir.path();
        const QList<Entry> entries = {
            // The program's own, left by a killed run.
            {config, QStringLiteral(".Brisvane.conf.brisvane-tmp-q1W2e3"), true, true},
            {runtime, QStringLiteral(".brisvane-settings.conf.brisvane-tmp-Ab3dE9"), true, true},
            {runtime, QStringLiteral(".brisvane-settings.conf.brisvane-tmp-Ab3dE9.lock"), true, true},
            {runtime, QStringLiteral(".brisvane-settings.conf.brisvane-tmp-Ab3dE9.xYzAbC"), true, true},
            // The program's own, but being written now.
            {config, QStringLiteral(".Brisvane.conf.brisvane-tmp-fresh1"), false, false},
            {runtime, QStringLiteral(".brisvane-settings.conf.brisvane-tmp-Zz0000"), false, false},
            // A user's copies, and those of earlier versions, which look alike.
            {config, QStringLiteral("Brisvane.conf.backup"), true, false},
            {config, QStringLiteral("Brisvane.conf.before"), true, false},
            {config, QStringLiteral("Brisvane.conf.saved1"), true, false},
            {config, QStringLiteral("Brisvane.conf.q1W2e3"), true, false},
            {config, QStringLiteral("Brisvane.conf.bak"), true, false},
            {config, QStringLiteral("Brisvane.conf.unreadable-20260101"), true, false},
            {runtime, QStringLiteral("brisvane-settings-Ab3dE9.conf"), true, false},
            {runtime, QStringLiteral("brisvane-settings-backup.conf"), true, false},
            // Near misses of the program's form.
            {config, QStringLiteral(".Brisvane.conf.brisvane-tmp-q1W2e3.backup"), true, false},
            {config, QStringLiteral(".Brisvane.conf.brisvane-tmp-q1W2"), true, false},
            {config, QStringLiteral("Brisvane.conf.brisvane-tmp-q1W2e3"), true, false},
            {config, QStringLiteral(".Other.conf.brisvane-tmp-q1W2e3"), true, false},
            {runtime, QStringLiteral(".brisvane-settings.conf.brisvane-tmp-Ab3dE9.keep"), true, false},
        };
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        const auto makeFile = [&](const QString& filePath, bool stale) {
            QFile file(filePath);
            QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(filePath));
            file.write("[General]\na=1\n");
            QVERIFY(file.flush()); // a later flush would set the time again
            if (stale)
                QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        };
        for (const Entry& entry : entries)
            makeFile(entry.folder + QLatin1Char('/') + entry.name, entry.stale);
        // A link in the program's form, to a stale file elsewhere: neither goes.
        const QString linkTarget = elsewhere.filePath(QStringLiteral("target.conf"));
        makeFile(linkTarget, true);
        const QString link = config + QStringLiteral("/.Brisvane.conf.brisvane-tmp-L1nk00");
        QVERIFY(QFile::link(linkTarget, link));

        QCOMPARE(d.removeStaleScratchFiles(), 4);

        QStringList remaining = {QStringLiteral("Brisvane.conf"), QFileInfo(link).fileName()};
        for (const Entry& entry : entries) {
            const QString filePath = entry.folder + QLatin1Char('/') + entry.name;
            QVERIFY2(QFile::exists(filePath) != entry.removed, qPrintable(filePath));
            if (entry.folder == config && !entry.removed)
                remaining.append(entry.name);
            if (entry.folder == runtime)
                QFile::remove(filePath);
        }
        remaining.sort();
        QStringList listed = QDir(config).entryList(QDir::Files | QDir::Hidden | QDir::System);
        listed.sort();
        QCOMPARE(listed, remaining);
        QVERIFY(QFile::exists(linkTarget));
        QCOMPARE(UserDefaults(path).intValue(QStringLiteral("a")), 1);
    }
};

BRISVANE_TEST_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
