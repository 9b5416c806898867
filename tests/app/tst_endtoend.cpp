// The real program under Xvfb: later starts hand their folder requests to
// the running instance, which serves each exactly once; a cold start with a
// request serves it in its first window.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString binary = QStringLiteral(BRISVANE_BINARY_DIR "/brisvane");

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256 * 1024);
}

QList<int> allPids()
{
    QList<int> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok)
            pids.append(pid);
    }
    return pids;
}

QByteArray comm(int pid)
{
    return readProcFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
}

int parentOf(int pid)
{
    // "pid (comm) state ppid ...": the command may hold spaces.
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : -1;
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QString m_runtimeDir;
    QProcess* m_instance = nullptr;

    // The instances of the program started by this test: their environment
    // names this test's runtime folder. A child the program has forked for
    // a shell looks the same until it has run the shell: it is not counted.
    QList<int> programPids() const
    {
        QList<int> candidates;
        const QByteArray marker = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_runtimeDir);
        for (int pid : allPids()) {
            if (comm(pid) != "brisvane")
                continue;
            const QList<QByteArray> environment = readProcFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
            if (environment.contains(marker))
                candidates.append(pid);
        }
        QList<int> result;
        for (int pid : std::as_const(candidates)) {
            if (!candidates.contains(parentOf(pid)))
                result.append(pid);
        }
        return result;
    }

    // Shells the program runs whose working directory is the folder.
    int shellsIn(const QString& folder) const
    {
        const QList<int> programs = programPids();
        int count = 0;
        for (int pid : allPids()) {
            if (!programs.contains(parentOf(pid)))
                continue;
            if (QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)) == folder)
                ++count;
        }
        return count;
    }

    // The program's mapped top-level windows of full size, as the X server
    // lists them.
    int mainWindowCount() const
    {
        const QList<int> programs = programPids();
        if (programs.size() != 1)
            return -1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QByteArray& entry : readProcFile(QStringLiteral("/proc/%1/environ").arg(programs.first())).split('\0')) {
            if (entry.startsWith("DISPLAY=") || entry.startsWith("XAUTHORITY=")) {
                const int eq = entry.indexOf('=');
                env.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
            }
        }
        QProcess xwininfo;
        xwininfo.setProcessEnvironment(env);
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        if (!xwininfo.waitForFinished(5000))
            return -1;
        int count = 0;
        for (const QString& line : QString::fromUtf8(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("(\"brisvane\" \"Brisvane\")")) && line.contains(QStringLiteral("1280x800")))
                ++count;
        }
        return count;
    }

    struct Result
    {
        int exitCode = -1;
        QString errorText;
    };

    // A later start of the program, with its arguments; bounded.
    Result runClient(const QStringList& arguments)
    {
        QProcess client;
        client.setProcessEnvironment(m_environment);
        client.start(binary, arguments);
        Result result;
        if (!client.waitForFinished(10000)) {
            client.kill();
            client.waitForFinished(1000);
            return result;
        }
        result.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        result.errorText = QString::fromUtf8(client.readAllStandardError());
        return result;
    }

    // Starts the program under its own X server, in a process group of its own.
    void startInstance(const QStringList& arguments)
    {
        m_instance = new QProcess(this);
        m_instance->setProcessEnvironment(m_environment);
        m_instance->setChildProcessModifier([] { ::setsid(); });
        m_instance->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_instance->start(QStringLiteral("xvfb-run"), QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                                                  QStringLiteral("-screen 0 1920x1080x24"), binary}
                                                          + arguments);
        QVERIFY(m_instance->waitForStarted(5000));
    }

    void stopInstance()
    {
        if (!m_instance)
            return;
        if (m_instance->state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_instance->processId()), SIGTERM);
            for (int pid : programPids())
                ::kill(pid, SIGTERM);
            if (!m_instance->waitForFinished(5000)) {
                ::kill(-pid_t(m_instance->processId()), SIGKILL);
                m_instance->waitForFinished(2000);
            }
        }
        for (int pid : programPids())
            ::kill(pid, SIGKILL);
        delete m_instance;
        m_instance = nullptr;
    }

    QString makeFolder(const QString& name)
    {
        QDir().mkpath(m_dir.filePath(name));
        return QDir(m_dir.filePath(name)).canonicalPath();
    }

    // A fresh runtime folder (so a fresh single-instance socket) and settings.
    void freshEnvironment(const QString& name)
    {
        m_runtimeDir = makeFolder(name + QStringLiteral("/runtime"));
        QFile::setPermissions(m_runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), makeFolder(name + QStringLiteral("/config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), makeFolder(name + QStringLiteral("/data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), makeFolder(name + QStringLiteral("/cache")));
        // Login shells read no start-up files of the person running the tests.
        m_environment.insert(QStringLiteral("HOME"), makeFolder(name + QStringLiteral("/home")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.remove(QStringLiteral("DISPLAY"));
        // xvfb-run keeps its authority file in a folder of TMPDIR, and
        // leaves the folder behind when it is stopped by a signal: inside
        // this test's own folder, it goes with it.
        m_environment.insert(QStringLiteral("TMPDIR"), makeFolder(name + QStringLiteral("/tmp")));
    }

    QString socketPath() const
    {
        return m_runtimeDir + QStringLiteral("/brisvane.sock");
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            QSKIP("xvfb-run or xwininfo is not installed");
        if (!QFile::exists(binary))
            QSKIP("The program is not built");
        if (QFile::exists(QStringLiteral("/.flatpak-info")))
            QSKIP("Local shells go over SSH in this environment");
        QVERIFY(m_dir.isValid());
    }

    void cleanup()
    {
        stopInstance();
    }

    void laterStartsReachTheRunningInstance()
    {
        freshEnvironment(QStringLiteral("running"));
        startInstance({});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(mainWindowCount(), 1, 10000);

        // A start without arguments opens a second window.
        QCOMPARE(runClient({}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(mainWindowCount(), 2, 10000);

        const QString a = makeFolder(QStringLiteral("a"));
        QCOMPARE(runClient({QStringLiteral("--new-tab"), a}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(shellsIn(a), 1, 10000);
        QTest::qWait(500);
        QCOMPARE(shellsIn(a), 1);
        QCOMPARE(mainWindowCount(), 2);

        const QString b = makeFolder(QStringLiteral("b"));
        QCOMPARE(runClient({QStringLiteral("--new-window"), b}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(shellsIn(b), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(mainWindowCount(), 3, 5000);
        QTest::qWait(500);
        QCOMPARE(mainWindowCount(), 3);
        QCOMPARE(shellsIn(b), 1);
        QCOMPARE(shellsIn(a), 1);

        // A file is no folder: the error, a failing exit code, nothing opened.
        const Result refused = runClient({QStringLiteral("--new-tab"), QStringLiteral("/etc/hostname")});
        QVERIFY(refused.exitCode > 0);
        QVERIFY2(refused.errorText.contains(
                     QStringLiteral("Brisvane could not find a folder in the file manager selection.")),
                 qPrintable(refused.errorText));
        QTest::qWait(300);
        QCOMPARE(mainWindowCount(), 3);
        QCOMPARE(programPids().size(), 1);
    }

    void coldStartServesTheRequestInTheFirstWindow()
    {
        freshEnvironment(QStringLiteral("cold"));
        const QString c = makeFolder(QStringLiteral("c"));
        startInstance({QStringLiteral("--new-tab"), c});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(shellsIn(c), 1, 15000);
        QCOMPARE(mainWindowCount(), 1);
        QTest::qWait(300);
        QCOMPARE(shellsIn(c), 1);
    }
};

BRISVANE_TEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
