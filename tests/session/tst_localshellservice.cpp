/*
 * Tests LocalShellService by starting real shells in a pseudo-terminal and watching what they
 * print, send back and leave behind in /proc. The test program is also the shell under test: a
 * link to it in a temporary folder, started as a login shell, reports its argument zero, folder
 * and environment and then becomes /bin/sh. A ShellRecorder attached before start collects output
 * and exit reports, and waitForCapture polls that output for a regular expression. Each test
 * starts its own service, so the state they share is only the temporary folder, HOME and other
 * process environment variables set in one test and unset again.
 */
#include "session/LocalShellService.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

// --- Fixture shell ----------------------------------------------------------
// This test program doubles as the shell under test: started through a link
// named "brisvane-fixture-shell" (so with argument zero
// "-brisvane-fixture-shell"), it prints what it was given and then becomes an
// ordinary /bin/sh in the same process, environment and folder. It runs
// before main, in the child, without Qt.

extern char** environ;

namespace {

// The link's name; a login shell gets it with a leading hyphen, which is what the check below
// looks for.
const char fixtureName[] = "brisvane-fixture-shell";

// Returns false in the ordinary test run; on a match it never returns, because the process becomes
// /bin/sh or exits.
bool runAsFixtureShellIfAsked()
{
    char arguments[4096] = {};
    FILE* cmdline = std::fopen("/proc/self/cmdline", "rb");
    if (!cmdline)
        return false;
    // Reading one byte less than the buffer keeps a zero at the end, so the string functions below
    // stop inside the buffer even for a long command line.
    const size_t length = std::fread(arguments, 1, sizeof arguments - 1, cmdline);
    std::fclose(cmdline);
    // The command line holds the arguments separated by zero bytes, so strcmp sees only argument
    // zero: "-brisvane-fixture-shell\0..." matches, while the plain link name without the hyphen
    // or any longer name does not.
    if (length == 0 || arguments[0] != '-' || std::strcmp(arguments + 1, fixtureName) != 0)
        return false;

    // %s also stops at the first zero byte, so only argument zero is printed, hyphen included.
    std::printf("FIXTURE-ARGV0=%s\n", arguments);
    char folder[4096] = {};
    if (getcwd(folder, sizeof folder))
        std::printf("FIXTURE-CWD=%s\n", folder);
    // One line per variable, in the order the child received them; the environment test compares
    // this order too.
    for (char** entry = environ; *entry; ++entry)
        std::printf("FIXTURE-ENV=%s\n", *entry);
    std::printf("FIXTURE-END\n");
    // The report sits in the stdio buffer, which execve discards with the old program image, so it
    // is written out first.
    std::fflush(stdout);
    char shellName[] = "sh";
    char* shellArguments[] = {shellName, nullptr};
    // execve keeps the process id, folder and terminal, so the service's pid and the jobs tests
    // see this same process as the shell.
    execve("/bin/sh", shellArguments, environ);
    // Reached only if execve failed; _Exit ends the child without running exit handlers or
    // flushing buffers inherited from the test program.
    std::_Exit(126);
}

// Static initialisation runs this before main in every process started from this binary, so the
// fixture child never reaches Qt.
const bool fixtureChecked = runAsFixtureShellIfAsked();

// A process is gone once it has no entry or only a zombie's.
bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// A zombie still has its /proc entry, so its absence shows the process was reaped, not merely
// ended.
bool processEntryExists(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// --- Recorder ---------------------------------------------------------------

struct ShellRecorder
{
    // Both handlers capture this, so the recorder must outlive any output or exit the service
    // delivers.
    explicit ShellRecorder(LocalShellService& service)
    {
        service.setOnOutput([this](const QByteArray& chunk) { output += chunk; });
        // outputAtExit snapshots the output when the exit is reported, so a test can show no
        // output came after it.
        service.setOnExit([this](std::optional<qint32> code) {
            ++exits;
            exitCode = code;
            outputAtExit = output;
        });
    }

    // The first capture of the pattern in the output, waiting at most 10 s.
    QString waitForCapture(const QString& pattern)
    {
        const QRegularExpression expression(pattern);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            const QRegularExpressionMatch match = expression.match(QString::fromUtf8(output));
            if (match.hasMatch())
                return match.captured(1);
            QTest::qWait(20);
        }
        return QString();
    }

    QByteArray output;
    QByteArray outputAtExit;
    int exits = 0;
    std::optional<qint32> exitCode;
};

class TestLocalShellService : public QObject
{
    Q_OBJECT

private:
    // Holds the fake home, the fixture link, the plain file and the files a test writes; all go
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_home;
    QString m_fixtureShell;
    QString m_plainFile;

    // The override has to be set before start() for the service to launch the fixture instead of
    // the user's shell.
    void startFixture(LocalShellService& service, const std::optional<QString>& folder = std::nullopt,
                      int columns = 80, int rows = 24)
    {
        service.setShellOverride(m_fixtureShell);
        service.start(folder, columns, rows);
    }

    // The fixture's report, once it is complete.
    static QStringList fixtureLines(ShellRecorder& recorder, const QString& prefix)
    {
        recorder.waitForCapture(QStringLiteral("(FIXTURE-END)"));
        QStringList lines;
        for (const QByteArray& line : recorder.output.split('\n')) {
            const QString text = QString::fromUtf8(line).remove(QLatin1Char('\r'));
            if (text.startsWith(prefix))
                lines.append(text.mid(prefix.size()));
        }
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_home = QDir(m_dir.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        // The expected HOME and the fallback starting folder are this temporary folder, not the
        // real home.
        qputenv("HOME", QFile::encodeName(m_home));
        m_fixtureShell = QDir(m_dir.path()).filePath(QString::fromLatin1(fixtureName));
        // The link is how the fixture is recognised: starting it runs this very binary with the
        // link's name as argument zero.
        QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), m_fixtureShell));
        m_plainFile = QDir(m_dir.path()).filePath(QStringLiteral("plain-file"));
        QFile plain(m_plainFile);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("echo hi\n");
        plain.close();
        // Readable and writable but not executable, for the shell choice row that must fall back
        // to /bin/sh.
        QVERIFY(plain.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void environmentIsExactlyTheShellsOwn_data()
    {
        QTest::addColumn<QString>("authSocket");
        QTest::addColumn<QString>("tmpDir");
        QTest::addColumn<QString>("textEncoding");
        QTest::addColumn<QString>("version");

        // Empty values unset the variables, checking that they are copied only when present.
        QTest::newRow("nothing to copy") << QString() << QString() << QString() << QString();
        QTest::newRow("copied variables")
            << QStringLiteral("/tmp/agent.sock") << QStringLiteral("/tmp/private")
            << QStringLiteral("0x0:0:0") << QString();
        // A non-empty application version should appear as TERM_PROGRAM_VERSION and no other
        // variable.
        QTest::newRow("application version")
            << QString() << QString() << QString() << QStringLiteral("2.5.1");
    }

    void environmentIsExactlyTheShellsOwn()
    {
        QFETCH(QString, authSocket);
        QFETCH(QString, tmpDir);
        QFETCH(QString, textEncoding);
        QFETCH(QString, version);

        // Variables of this program that must not reach the shell.
        qputenv("EDITOR", "vim");
        qputenv("LC_ALL", "C.UTF-8");
        const auto setOrUnset = [](const char* name, const QString& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        setOrUnset("SSH_AUTH_SOCK", authSocket);
        setOrUnset("TMPDIR", tmpDir);
        setOrUnset("__CF_USER_TEXT_ENCODING", textEncoding);
        QCoreApplication::setApplicationVersion(version);

        LocalShellService service;
        ShellRecorder recorder(service);
        startFixture(service);
        const QStringList environment = fixtureLines(recorder, QStringLiteral("FIXTURE-ENV="));
        // The report is read before the service ends, and the variables are restored afterwards so
        // later tests start from a plain environment.
        service.terminate();
        QCoreApplication::setApplicationVersion(QString());
        qunsetenv("EDITOR");
        qunsetenv("LC_ALL");

        // USER and LOGNAME are expected from the account database, not from this process's
        // environment.
        const passwd* account = getpwuid(getuid());
        QVERIFY(account);
        const QString user = QString::fromLocal8Bit(account->pw_name);
        QStringList expected{
            QStringLiteral("TERM=xterm-256color"),
            QStringLiteral("COLORTERM=truecolor"),
            QStringLiteral("TERM_PROGRAM=Brisvane"),
            QStringLiteral("LANG=") + LocalShellService::utf8LocaleName(QLocale::system()),
            QStringLiteral("SHELL=") + m_fixtureShell,
            QStringLiteral("HOME=") + m_home,
            QStringLiteral("USER=") + user,
            QStringLiteral("LOGNAME=") + user,
            QStringLiteral("PATH=/usr/bin:/bin:/usr/sbin:/sbin"),
        };
        if (!version.isEmpty())
            expected.append(QStringLiteral("TERM_PROGRAM_VERSION=") + version);
        if (!authSocket.isEmpty())
            expected.append(QStringLiteral("SSH_AUTH_SOCK=") + authSocket);
        if (!tmpDir.isEmpty())
            expected.append(QStringLiteral("TMPDIR=") + tmpDir);
        if (!textEncoding.isEmpty())
            expected.append(QStringLiteral("__CF_USER_TEXT_ENCODING=") + textEncoding);
        // Sorting the expected list and comparing it to the report as printed requires the shell's
        // environment to arrive already sorted by text.
        expected.sort();
        // Same entries, and in the order given (sorted by their text).
        QCOMPARE(environment, expected);
        // With sorted text, COLORTERM comes before HOME, LANG and the rest, and "__CF_..." sorts
        // last since '_' follows capital letters.
        QCOMPARE(environment.first(), QStringLiteral("COLORTERM=truecolor"));
    }

    void startsAsLoginShellInFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("startsInHome");

        QTest::newRow("no folder") << QString() << true;
        QTest::newRow("existing folder") << QStringLiteral("/usr/share") << false;
        // A folder that does not exist, or a path that is a file, falls back to home instead of
        // failing the start.
        QTest::newRow("missing folder") << QStringLiteral("/no/such/folder") << true;
        QTest::newRow("a file, not a folder") << QStringLiteral("/etc/hostname") << true;
    }

    void startsAsLoginShellInFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, startsInHome);

        LocalShellService service;
        ShellRecorder recorder(service);
        startFixture(service, folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
        const QStringList argumentZero = fixtureLines(recorder, QStringLiteral("FIXTURE-ARGV0="));
        const QStringList cwd = fixtureLines(recorder, QStringLiteral("FIXTURE-CWD="));
        service.terminate();

        // The leading hyphen is what makes a shell start as a login shell.
        QCOMPARE(argumentZero, QStringList{QStringLiteral("-") + QString::fromLatin1(fixtureName)});
        QCOMPARE(cwd, QStringList{startsInHome ? m_home : folder});
    }

    void currentDirectoryFollowsTheShell()
    {
        LocalShellService service;
        ShellRecorder recorder(service);
        // No folder is known before the start and none after terminate; in between it follows the
        // shell, so the checks retry for up to 5 s.
        QCOMPARE(service.currentDirectory(), std::nullopt);
        startFixture(service);
        QTRY_COMPARE_WITH_TIMEOUT(service.currentDirectory(), std::optional<QString>(m_home), 5000);
        service.send("cd /usr/local\n");
        QTRY_COMPARE_WITH_TIMEOUT(service.currentDirectory(),
                                  std::optional<QString>(QStringLiteral("/usr/local")), 5000);
        // cd with no argument goes to HOME, which must show up again as the current folder.
        service.send("cd\n");
        QTRY_COMPARE_WITH_TIMEOUT(service.currentDirectory(), std::optional<QString>(m_home), 5000);
        service.terminate();
        QCOMPARE(service.currentDirectory(), std::nullopt);
    }

    void exitIsReportedOnceAfterAllOutput()
    {
        LocalShellService service;
        ShellRecorder recorder(service);
        startFixture(service);
        const qint64 pid = service.processId();
        QVERIFY(pid > 0);
        recorder.waitForCapture(QStringLiteral("(FIXTURE-END)"));

        // The echo of the typed line shows "LAST_$((40+2))", not "LAST_42", so the check below
        // only matches the command's own output.
        service.send("echo LAST_$((40+2)); exit 3\n");
        QTRY_COMPARE_WITH_TIMEOUT(recorder.exits, 1, 10000);
        QCOMPARE(recorder.exitCode, std::optional<qint32>(3));
        QVERIFY(recorder.outputAtExit.contains("LAST_42"));
        // After the exit report the service holds no process and is not running.
        QVERIFY(!service.hasProcess());
        QVERIFY(!service.isRunning());
        // Reaped: not even a zombie is left.
        QTRY_VERIFY_WITH_TIMEOUT(!processEntryExists(pid), 5000);

        // Nothing more arrives, and the service takes no more input.
        service.send("echo more\n");
        QTest::qWait(300);
        QCOMPARE(recorder.exits, 1);
        QCOMPARE(recorder.output, recorder.outputAtExit);
    }

    void resizeReachesTheTerminal_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("storedColumns");
        QTest::addColumn<int>("storedRows");
        QTest::addColumn<QString>("sttySize");

        QTest::newRow("ordinary") << 100 << 40 << 100 << 40 << QStringLiteral("40 100");
        // A zero size is stored and applied as 1 by 1.
        QTest::newRow("zero becomes one") << 0 << 0 << 1 << 1 << QStringLiteral("1 1");
        // The width is stored as given, but the terminal's size fields hold at most 65535, so stty
        // reports the limited value.
        QTest::newRow("too wide is limited") << 100000 << 30 << 100000 << 30
                                             << QStringLiteral("30 65535");
    }

    void resizeReachesTheTerminal()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, storedColumns);
        QFETCH(int, storedRows);
        QFETCH(QString, sttySize);

        LocalShellService service;
        ShellRecorder recorder(service);
        startFixture(service, std::nullopt, 90, 30);
        recorder.waitForCapture(QStringLiteral("(FIXTURE-END)"));
        service.send("stty size | sed 's/^/START=/'\n");
        // stty size prints rows then columns, so the 90 by 30 start reads "30 90"; sed marks the
        // line so its echoed command line does not match.
        QCOMPARE(recorder.waitForCapture(QStringLiteral("START=(\\d+ \\d+)")), QStringLiteral("30 90"));

        service.resize(columns, rows);
        QCOMPARE(service.columns(), storedColumns);
        QCOMPARE(service.rows(), storedRows);
        service.send("stty size | sed 's/^/SIZE=/'\n");
        QCOMPARE(recorder.waitForCapture(QStringLiteral("SIZE=(\\d+ \\d+)")), sttySize);
        service.terminate();
    }

    void terminateEndsTheShellAndItsJobs_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("pidPattern");

        // A job in the shell's own process group (job control off).
        QTest::newRow("background job in the shell's group")
            << QByteArray("set +m; sleep 1000 & echo BGPID=$!\n") << QStringLiteral("BGPID=(\\d+)");
        // The terminal's foreground job.
        QTest::newRow("foreground job")
            << QByteArray("sh -c 'echo FGPID=$$; exec sleep 1000'\n") << QStringLiteral("FGPID=(\\d+)");
    }

    void terminateEndsTheShellAndItsJobs()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, pidPattern);

        LocalShellService service;
        ShellRecorder recorder(service);
        startFixture(service);
        const qint64 shellPid = service.processId();
        recorder.waitForCapture(QStringLiteral("(FIXTURE-END)"));
        service.send(command);
        // A timed-out capture is empty and converts to 0, which fails the check below.
        const qint64 jobPid = recorder.waitForCapture(pidPattern).toLongLong();
        QVERIFY(jobPid > 0);
        QVERIFY(!processIsGone(jobPid));

        service.terminate();
        QVERIFY(!service.hasProcess());
        // Both jobs have to end along with the shell; a zombie counts as gone for the job, while
        // the shell must be reaped.
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(jobPid), 5000);
        // The shell is gone and reaped.
        QTRY_VERIFY_WITH_TIMEOUT(!processEntryExists(shellPid), 5000);
        QTest::qWait(100);
        // A shell ended by terminate() is never reported through the exit handler.
        QCOMPARE(recorder.exits, 0);
    }

    void aReplacedOrStoppedShellIsNeverReported()
    {
        LocalShellService service;
        ShellRecorder recorder(service);
        // terminate() with no shell is a no-op.
        service.terminate(); // nothing held: nothing happens
        QVERIFY(!service.hasProcess());

        startFixture(service);
        const qint64 first = service.processId();
        // Starting again replaces the first shell: it gets a new pid, the old shell is reaped and
        // no exit is reported for it.
        startFixture(service);
        const qint64 second = service.processId();
        QVERIFY(first != second);
        QTRY_VERIFY_WITH_TIMEOUT(!processEntryExists(first), 5000);
        QVERIFY(service.isRunning());
        QCOMPARE(recorder.exits, 0);

        service.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!processEntryExists(second), 5000);
        QCOMPARE(recorder.exits, 0);
    }

    void aReleasedServiceLeavesNoZombie_data()
    {
        QTest::addColumn<bool>("terminated");
        QTest::newRow("dropped") << false;
        QTest::newRow("terminated, then dropped") << true;
    }

    // A shell whose end has not been seen when its service goes is still
    // collected; until then the application owns what waits for it (so it
    // is freed with the application at the latest), and it is freed as soon
    // as the shell has been collected.
    void aReleasedServiceLeavesNoZombie()
    {
        QFETCH(bool, terminated);
        const QObjectList before = QCoreApplication::instance()->children();
        qint64 pid = 0;
        {
            LocalShellService service;
            startFixture(service);
            pid = service.processId();
            if (terminated)
                service.terminate();
        }
        QObjectList added = QCoreApplication::instance()->children();
        added.removeIf([&before](QObject* child) { return before.contains(child); });
        QCOMPARE(added.size(), 1);
        // QPointer becomes null when the object is deleted, so the last check shows it is freed
        // once the shell is collected.
        const QPointer<QObject> waiting = added.first();
        // Closing the terminal hangs the shell up; it is still collected.
        QTRY_VERIFY_WITH_TIMEOUT(!processEntryExists(pid), 5000);
        QTRY_VERIFY(waiting.isNull());
    }

    void theOwnerMayDropTheServiceFromItsCallbacks_data()
    {
        QTest::addColumn<bool>("fromExit");
        QTest::newRow("from the output callback") << false;
        QTest::newRow("from the exit callback") << true;
    }

    // Resetting the unique_ptr from inside a callback destroys the service while it is delivering
    // output or the exit.
    void theOwnerMayDropTheServiceFromItsCallbacks()
    {
        QFETCH(bool, fromExit);

        auto service = std::make_unique<LocalShellService>();
        bool dropped = false;
        const auto drop = [&service, &dropped] {
            service.reset();
            dropped = true;
        };
        service->setOnExit([drop](std::optional<qint32>) { drop(); });
        service->setOnOutput([drop, fromExit](const QByteArray& chunk) {
            // The echoed command line shows "BYE_$((3+4))", so only the shell's answer "BYE_7"
            // triggers the drop.
            if (!fromExit && chunk.contains("BYE_7"))
                drop();
        });
        startFixture(*service);
        // The pid is read before the drop, because afterwards there is no service left to ask.
        const qint64 pid = service->processId();
        service->send(fromExit ? QByteArray("exit\n") : QByteArray("echo BYE_$((3+4))\n"));
        QTRY_VERIFY_WITH_TIMEOUT(dropped, 10000);
        QVERIFY(!service);
        QTRY_VERIFY_WITH_TIMEOUT(!processEntryExists(pid), 5000);
    }

    void largeInputIsQueuedNotBlockedOrLost()
    {
        LocalShellService service;
        ShellRecorder recorder(service);
        startFixture(service);
        recorder.waitForCapture(QStringLiteral("(FIXTURE-END)"));
        // Raw mode: no line length limit, no echo.
        service.send("stty raw -echo; echo RAW_$((1+1))\n");
        QCOMPARE(recorder.waitForCapture(QStringLiteral("(RAW_2)")), QStringLiteral("RAW_2"));
        const QString target = QDir(m_dir.path()).filePath(QStringLiteral("input.bin"));
        const QString gate = QDir(m_dir.path()).filePath(QStringLiteral("gate"));
        // The shell has read the whole line once it runs the first command,
        // so the payload can only reach head, which starts reading once the
        // test opens the gate (or after 20 s).
        service.send("echo READY_$((1+1)); for i in $(seq 400); do [ -e '" + QFile::encodeName(gate)
                     + "' ] && break; sleep 0.05; done; head -c 1048576 > '" + QFile::encodeName(target)
                     + "'; echo GOT_$((40+2))\n");
        QCOMPARE(recorder.waitForCapture(QStringLiteral("(READY_2)")), QStringLiteral("READY_2"));

        QByteArray payload;
        payload.reserve(1 << 20);
        // 1 MiB of letters cycling a to z, so a lost or reordered chunk shows in the comparison.
        for (int i = 0; payload.size() < (1 << 20); ++i)
            payload.append(static_cast<char>('a' + i % 26));
        // More than a terminal holds: send() comes back with the rest
        // queued, not once the shell has read it.
        service.send(payload);
        // Checked at once, before the gate opens, when the shell cannot yet have read the payload.
        QVERIFY2(service.pendingInputBytes() > 0, "send() waited for the shell");
        QFile gateFile(gate);
        QVERIFY(gateFile.open(QIODevice::WriteOnly));
        gateFile.close();

        QCOMPARE(recorder.waitForCapture(QStringLiteral("(GOT_42)")), QStringLiteral("GOT_42"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The whole payload must reach the file unchanged, proving the queued part was written
        // later and not lost.
        QCOMPARE(written.readAll(), payload);
        service.terminate();
    }

    void aShellThatCannotRunFailsToStart()
    {
        const QString broken = QDir(m_dir.path()).filePath(QStringLiteral("broken-shell"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is marked executable but holds no valid program, so start() fails when the
        // system tries to run it.
        file.write(QByteArray("\x7f\x01\x02") + " not a program");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                    | QFileDevice::ExeOwner));

        LocalShellService service;
        ShellRecorder recorder(service);
        service.setShellOverride(broken);
        try {
            service.start(std::nullopt, 80, 24);
            QFAIL("start() should have failed");
        } catch (const LocalShellService::LocalShellError& error) {
            // The failure comes as a LocalShellError thrown from start(), naming the path, with
            // code launchFailed.
            QCOMPARE(error.description(), QStringLiteral("Could not start ") + broken + QStringLiteral("."));
            QCOMPARE(error.code(), LocalShellService::LocalShellError::Code::launchFailed);
        }
        // A failed start leaves no process and never reports an exit.
        QVERIFY(!service.hasProcess());
        QTest::qWait(100);
        QCOMPARE(recorder.exits, 0);
    }

    void shellChoice_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("expected");

        QTest::newRow("executable") << QStringLiteral("/bin/bash") << QStringLiteral("/bin/bash");
        // Anything that is not an executable file, or no path at all, falls back to /bin/sh.
        QTest::newRow("not executable") << m_plainFile << QStringLiteral("/bin/sh");
        QTest::newRow("a folder") << QStringLiteral("/usr/bin") << QStringLiteral("/bin/sh");
        QTest::newRow("missing") << QStringLiteral("/bin/no-such-shell") << QStringLiteral("/bin/sh");
        QTest::newRow("none") << QString() << QStringLiteral("/bin/sh");
    }

    void shellChoice()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, expected);
        QCOMPARE(LocalShellService::usableShell(candidate), expected);
        LocalShellService service;
        service.setShellOverride(candidate);
        // setShellOverride goes through the same choice, so shellPath() gives the fallback as
        // well.
        QCOMPARE(service.shellPath(), expected);
    }

    void loginShellGetsHyphenedName()
    {
        LocalShellService service;
        service.setShellOverride(QStringLiteral("/bin/bash"));
        ShellRecorder recorder(service);
        service.start(std::nullopt, 80, 24);
        service.send("echo \"ARG0=$0=\"\n");
        // The pattern needs a hyphen after "ARG0=", so the echoed command text "ARG0=$0=" does not
        // match, only bash's answer "-bash".
        QCOMPARE(recorder.waitForCapture(QStringLiteral("ARG0=(-[^=\\s]+)=")), QStringLiteral("-bash"));
        service.terminate();
    }

    void isSupportedOutsideSandboxes_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("flatpakInfo");
        QTest::addColumn<bool>("supported");

        QTest::newRow("plain") << QString() << false << true;
        // Each sandbox variable counts as soon as it is set, even to an empty value.
        QTest::newRow("app sandbox") << QStringLiteral("APP_SANDBOX_CONTAINER_ID") << false << false;
        QTest::newRow("flatpak id") << QStringLiteral("FLATPAK_ID") << false << false;
        QTest::newRow("flatpak info file") << QString() << true << false;
    }

    void isSupportedOutsideSandboxes()
    {
        QFETCH(QString, variable);
        QFETCH(bool, flatpakInfo);
        QFETCH(bool, supported);

        // A default QProcessEnvironment starts empty, so only the variables inserted here are
        // seen.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        if (!variable.isEmpty())
            environment.insert(variable, QString()); // set, even when empty
        const QString infoFile = QDir(m_dir.path()).filePath(QStringLiteral("flatpak-info"));
        // Removed first so a file created by an earlier row does not carry over.
        QFile::remove(infoFile);
        if (flatpakInfo) {
            // Opening for writing creates an empty file; its existence alone marks a Flatpak
            // sandbox.
            QFile file(infoFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(LocalShellService::isSupported(environment, infoFile), supported);

        // The same answer from this process's own environment.
        if (!flatpakInfo && !QFileInfo::exists(LocalShellService::flatpakInfoPath)) {
            if (!variable.isEmpty())
                qputenv(variable.toLatin1().constData(), "");
            QCOMPARE(LocalShellService::isSupported(), supported);
            if (!variable.isEmpty())
                qunsetenv(variable.toLatin1().constData());
        }
    }

    void localeName_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");

        QTest::newRow("C locale") << QLocale::c() << QStringLiteral("C.UTF-8");
        // A locale with no installed UTF-8 variant falls back to C.UTF-8.
        QTest::newRow("region not installed")
            << QLocale(QLocale::Welsh, QLocale::Fiji) << QStringLiteral("C.UTF-8");
    }

    void localeName()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(LocalShellService::utf8LocaleName(locale), expected);
    }

    void localeNameOfAnInstalledLocale()
    {
        QTemporaryDir locales;
        QVERIFY(locales.isValid());
        QProcess localedef;
        // Builds a German UTF-8 locale into a temporary folder; if localedef is missing or fails,
        // the test is skipped rather than failed.
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
            QSKIP("localedef cannot build de_DE.UTF-8 here");

        const QLocale german(QLocale::German, QLocale::Germany);
        // LOCPATH makes the C library look for locales in that folder, so the locale built above
        // counts as installed for this lookup only.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        const QString name = LocalShellService::utf8LocaleName(german);
        qunsetenv("LOCPATH");
        QCOMPARE(name, QStringLiteral("de_DE.UTF-8"));
    }
};

BRISVANE_TEST_MAIN(TestLocalShellService)
#include "tst_localshellservice.moc"
