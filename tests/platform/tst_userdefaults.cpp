#include "platform/UserDefaults.h"
#include "support/SmallTmpfs.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Set in the child that startsUnderAnAddressSpaceLimit runs: the settings file to start with.
const char* const childFileVariable = "BRISVANE_TEST_SETTINGS_CHILD_FILE";

// An address space a small machine can give a program, far below what
// reading up to the largest int at once would take.
constexpr rlim_t addressSpaceLimit = rlim_t(1536) * 1024 * 1024;

} // namespace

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

    // A start with a settings file under an address-space limit: reading
    // and writing the file take memory by its size.
    void startsUnderAnAddressSpaceLimit()
    {
        const QString childFile = qEnvironmentVariable(childFileVariable);
        if (!childFile.isEmpty()) {
            const rlimit limit{addressSpaceLimit, addressSpaceLimit};
            QCOMPARE(::setrlimit(RLIMIT_AS, &limit), 0);
            UserDefaults defaults(childFile);
            QCOMPARE(defaults.intValue(QStringLiteral("termFontSize")), 15);
            QVERIFY(defaults.setInt(QStringLiteral("termFontSize"), 16));
            QCOMPARE(UserDefaults(childFile).intValue(QStringLiteral("termFontSize")), 16);
            return;
        }
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves terabytes of address space for its shadow memory");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        writeFile(path, "[General]\ntermFontSize=15\ncustomThemes=@ByteArray([])\n");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childFileVariable), path);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("startsUnderAnAddressSpaceLimit")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : UserDefaultsTest::startsUnderAnAddressSpaceLimit()"), output.constData());
        QVERIFY(contents(path).contains("termFontSize=16"));
    }

    // Settings are read and written without scratch files: a full runtime
    // folder changes nothing.
    void fullRuntimeFolder()
    {
        SmallTmpfs runtime(64 * 1024);
        if (!runtime.isMounted())
            QSKIP(qPrintable(runtime.skipReason()));
        QVERIFY(runtime.fill(0));
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const auto restore = qScopeGuard([&] {
            if (hadRuntime)
                qputenv("XDG_RUNTIME_DIR", previous);
            else
                qunsetenv("XDG_RUNTIME_DIR");
        });
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), runtime.path());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        writeFile(path, "[General]\ntermFontSize=15\nselectedThemeID=custom-1\n");
        UserDefaults defaults(path);
        QCOMPARE(defaults.intValue(QStringLiteral("termFontSize")), 15);
        QCOMPARE(defaults.stringValue(QStringLiteral("selectedThemeID")), QStringLiteral("custom-1"));
        QSignalSpy told(&defaults, &UserDefaults::writeFailed);
        QVERIFY(defaults.setInt(QStringLiteral("termFontSize"), 16));
        QVERIFY(defaults.remove(QStringLiteral("selectedThemeID")));
        QCOMPARE(told.size(), 0);
        QCOMPARE(contents(path), QByteArray("[General]\ntermFontSize=16\n"));
        QCOMPARE(runtime.freeBytes(), 0);
    }

    // A key the file cannot hold as itself is refused where it is set; it
    // changes nothing, and the writes after it are saved.
    void refusesKeysTheFileCannotHold_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("leading slash") << QStringLiteral("/lead");
        QTest::newRow("trailing slash") << QStringLiteral("trail/");
        QTest::newRow("double slash") << QStringLiteral("a//b");
        QTest::newRow("empty") << QString();
        QTest::newRow("general in another case") << QStringLiteral("general/x");
    }

    void refusesKeysTheFileCannotHold()
    {
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        UserDefaults defaults(path);
        QVERIFY(defaults.setInt(QStringLiteral("a"), 1));
        const QByteArray before = contents(path);
        QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
        QSignalSpy told(&defaults, &UserDefaults::writeFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings key .* refused")));
        QVERIFY(!defaults.setString(key, QStringLiteral("odd")));
        QVERIFY(!defaults.contains(key));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(contents(path), before);
        QVERIFY(defaults.setInt(QStringLiteral("b"), 2));
        QVERIFY(defaults.remove(QStringLiteral("a")));
        QCOMPARE(told.size(), 0);
        QCOMPARE(contents(path), QByteArray("[General]\nb=2\n"));
    }

    // A hand-edited file keeps what the user wrote: a change rewrites only
    // its own line.
    void keepsTheFileAsTheUserWroteIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("after");
        const QByteArray edited("; my settings\n\n[General]\n; font\ntermFontSize=14 ; was 13\n\n"
                                "# notes\naiModel=gpt-x\n\n[about]\nsupportEmail=me@example.com\n");
        QTest::newRow("change") << QStringLiteral("termFontSize") << QVariant(16)
                                << QByteArray(edited).replace("=14 ;", "=16 ;");
        QTest::newRow("add") << QStringLiteral("aiEnabled") << QVariant(false)
                             << QByteArray(edited).replace("aiModel=gpt-x\n", "aiModel=gpt-x\naiEnabled=false\n");
        QTest::newRow("remove") << QStringLiteral("aiModel") << QVariant()
                                << QByteArray(edited).replace("aiModel=gpt-x\n", "");
        QTest::newRow("list") << QStringLiteral("persistedSessionProfileIDs") << QVariant(QStringList{QStringLiteral("A")})
                              << QByteArray(edited).replace("aiModel=gpt-x\n",
                                                            "aiModel=gpt-x\npersistedSessionProfileIDs=A\n");
    }

    void keepsTheFileAsTheUserWroteIt()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        writeFile(path, "; my settings\n\n[General]\n; font\ntermFontSize=14 ; was 13\n\n"
                        "# notes\naiModel=gpt-x\n\n[about]\nsupportEmail=me@example.com\n");
        UserDefaults defaults(path);
        QCOMPARE(defaults.intValue(QStringLiteral("termFontSize")), 14);
        if (value.typeId() == QMetaType::QStringList)
            QVERIFY(defaults.setStringList(key, value.toStringList()));
        else if (value.typeId() == QMetaType::Bool)
            QVERIFY(defaults.setBool(key, value.toBool()));
        else if (value.isValid())
            QVERIFY(defaults.setInt(key, value.toLongLong()));
        else
            QVERIFY(defaults.remove(key));
        QCOMPARE(contents(path), after);
        UserDefaults reopened(path);
        QCOMPARE(reopened.stringValue(QStringLiteral("about/supportEmail")), QStringLiteral("me@example.com"));
        if (value.typeId() == QMetaType::QStringList)
            QCOMPARE(reopened.stringListValue(key), value.toStringList());
    }

    // Lists of text are stored as text a person can read and edit; the
    // typed forms earlier versions wrote still read.
    void storesListsAsPlainText_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QByteArray>("line");
        const QString a = QStringLiteral("0B9F3C0E-52D1-4C5A-9C51-6D5D2C1E8A10");
        const QString b = QStringLiteral("7E0A4F1B-3C2D-4E5F-8A9B-0C1D2E3F4A5B");
        QTest::newRow("empty") << QStringList{} << QByteArray("ids=");
        QTest::newRow("one") << QStringList{a} << "ids=" + a.toLatin1();
        QTest::newRow("two") << QStringList{a, b} << "ids=" + a.toLatin1() + ", " + b.toLatin1();
        QTest::newRow("entries with commas and at signs")
            << QStringList{QStringLiteral("x, y"), QStringLiteral("@z")} << QByteArray("ids=\"x, y\", @@z");
        QTest::newRow("one entry with a comma") << QStringList{QStringLiteral("x,y")} << QByteArray("ids=\"x,y\"");
        // No plain text reads back as one empty entry: it keeps the typed form.
        QTest::newRow("one empty entry") << QStringList{QString()}
                                         << QByteArray("ids=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\n\\xff\\xff\\xff\\xff)");
    }

    void storesListsAsPlainText()
    {
        QFETCH(QStringList, list);
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        QVERIFY(UserDefaults(path).setStringList(QStringLiteral("ids"), list));
        QCOMPARE(contents(path), "[General]\n" + line + '\n');
        QCOMPARE(UserDefaults(path).optionalStringList(QStringLiteral("ids")), std::optional<QStringList>(list));
        // QSettings reads the same entries (a list of one as its text, an
        // empty list as empty text).
        QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("ids")).toStringList(), list.isEmpty() ? QStringList{QString()} : list);
    }

    void readsListsEarlierVersionsWrote_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("empty list") << QByteArray("ids=@Invalid()") << QStringList{};
        QTest::newRow("one entry") << QByteArray("ids=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\n\\0\\0\\0\\x2\\0\\x41)")
                                   << QStringList{QStringLiteral("A")};
        QTest::newRow("several entries") << QByteArray("ids=A, B") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    }

    void readsListsEarlierVersionsWrote()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, list);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        writeFile(path, "[General]\n" + line + '\n');
        UserDefaults defaults(path);
        QCOMPARE(defaults.optionalStringList(QStringLiteral("ids")), std::optional<QStringList>(list));
        // Written again, the list is plain text.
        QVERIFY(defaults.setStringList(QStringLiteral("ids"), list));
        QVERIFY(!contents(path).contains('@'));
        QCOMPARE(UserDefaults(path).optionalStringList(QStringLiteral("ids")), std::optional<QStringList>(list));
    }

    // A change that the file as it stands would not read back as set (a
    // line before its place holds everything after it) is not written: the
    // file stays byte for byte, the user is told, and the value reads back
    // for this run. Other changes are still saved.
    void refusesAChangeTheFileWouldNotReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        const QByteArray before("aiModel=gpt-x\ntitle=\"my host\n");
        writeFile(path, before);
        UserDefaults defaults(path);
        QSignalSpy told(&defaults, &UserDefaults::writeFailed);
        const QString key = QStringLiteral("about/supportEmail");
        QVERIFY(!defaults.setString(key, QStringLiteral("me@example.com")));
        QCOMPARE(contents(path), before);
        QCOMPARE(told.size(), 1);
        const QString message = told.first().first().toString();
        QVERIFY2(message.contains(u'"' + key + u'"') && message.contains(path), qPrintable(message));
        QCOMPARE(defaults.stringValue(key), QStringLiteral("me@example.com"));

        // A key that has a place is saved, and the refused one is not tried again.
        QVERIFY(defaults.setInt(QStringLiteral("termFontSize"), 14));
        QCOMPARE(told.size(), 1);
        QCOMPARE(defaults.stringValue(key), QStringLiteral("me@example.com"));
        QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("termFontSize")).toString(), QStringLiteral("14"));
        QCOMPARE(ini.value(QStringLiteral("aiModel")).toString(), QStringLiteral("gpt-x"));
        QVERIFY(!ini.contains(key));
        QVERIFY(!UserDefaults(path).contains(key));
    }

    // Two instances on one file: each keeps the other's changes, and one
    // that finds the file locked does not wait for it; its change is saved
    // once the lock is free, and meanwhile reads back.
    void twoWritersShareTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
        UserDefaults first(path);
        UserDefaults second(path);
        QVERIFY(first.setInt(QStringLiteral("a"), 1));
        QVERIFY(second.setInt(QStringLiteral("b"), 2));
        QVERIFY(first.setInt(QStringLiteral("c"), 3));
        QCOMPARE(contents(path), QByteArray("[General]\na=1\nb=2\nc=3\n"));

        QSignalSpy told(&first, &UserDefaults::writeFailed);
        auto other = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        QVERIFY(other->lock());
        // (A write that waited for the lock would not come back: it is
        // held here until after the write.)
        QVERIFY(!first.setInt(QStringLiteral("a"), 10));
        QCOMPARE(first.intValue(QStringLiteral("a")), 10);
        QCOMPARE(contents(path), QByteArray("[General]\na=1\nb=2\nc=3\n"));
        other.reset();
        QTRY_COMPARE_WITH_TIMEOUT(contents(path), QByteArray("[General]\na=10\nb=2\nc=3\n"), 5000);
        QCOMPARE(told.size(), 0);
    }
};

BRISVANE_TEST_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
