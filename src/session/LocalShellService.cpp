#include "session/LocalShellService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {

// How long start() waits at most to learn whether the shell could be executed.
constexpr int launchCheckTimeoutMs = 5000;
// After the shell has exited, how long its terminal stays open for output
// still on its way when a leftover background job keeps the terminal open.
constexpr int outputGraceAfterExitMs = 500;
// Without process descriptors (old kernels) the end of a child is polled.
constexpr int exitPollIntervalMs = 50;
// Largest read from the terminal; a few reads per wake-up keep the event
// loop responsive under a flood of output.
constexpr qsizetype readChunkSize = 64 * 1024;
constexpr int readsPerWakeUp = 4;

unsigned short clampedWindowValue(int value)
{
    return static_cast<unsigned short>(std::clamp(value, 0, 65535));
}

std::optional<QByteArray> userDatabaseShell()
{
    if (const passwd* entry = getpwuid(getuid())) {
        if (entry->pw_shell && entry->pw_shell[0] != '\0')
            return QByteArray(entry->pw_shell);
    }
    return std::nullopt;
}

bool isLoadableLocale(const QByteArray& name)
{
    locale_t loaded = newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    if (loaded == locale_t(nullptr))
        return false;
    freelocale(loaded);
    return true;
}

// The environment of a local shell, as NAME=value entries sorted by their
// bytes. Nothing else of this program's environment reaches the shell.
QList<QByteArray> shellEnvironment(const QString& shellPath)
{
    QList<QByteArray> entries;
    const auto add = [&entries](const char* name, const QByteArray& value) {
        entries.append(QByteArray(name) + '=' + value);
    };
    const QByteArray user = LocalShellService::loginName().toLocal8Bit();
    add("TERM", "xterm-256color");
    add("COLORTERM", "truecolor");
    add("TERM_PROGRAM", "Brisvane");
    add("LANG", LocalShellService::utf8LocaleName(QLocale::system()).toUtf8());
    add("SHELL", QFile::encodeName(shellPath));
    add("HOME", QFile::encodeName(LocalShellService::homeDirectory()));
    add("USER", user);
    add("LOGNAME", user);
    add("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        add("TERM_PROGRAM_VERSION", version.toUtf8());
    for (const char* name : {"TMPDIR", "SSH_AUTH_SOCK", "__CF_USER_TEXT_ENCODING"}) {
        if (qEnvironmentVariableIsSet(name))
            add(name, qgetenv(name));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A descriptor above the standard three, so that making the terminal the
// child's standard input and output cannot overwrite it.
int moveAboveStandardDescriptors(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

void setDescriptorFlags(int fd)
{
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// ---------------------------------------------------------------------------
// LocalShellError

LocalShellService::LocalShellError::LocalShellError(Code code, const QString& detail)
    : m_code(code)
    , m_detail(detail)
    , m_what(description().toUtf8())
{
}

LocalShellService::LocalShellError LocalShellService::LocalShellError::launchFailed(const QString& detail)
{
    return LocalShellError(Code::launchFailed, detail);
}

QString LocalShellService::LocalShellError::description() const
{
    switch (m_code) {
    case Code::launchFailed:
        return QStringLiteral("Could not start ") + m_detail + QLatin1Char('.');
    }
    return QString();
}

void LocalShellService::LocalShellError::raise() const
{
    throw *this;
}

LocalShellService::LocalShellError* LocalShellService::LocalShellError::clone() const
{
    return new LocalShellError(*this);
}

const char* LocalShellService::LocalShellError::what() const noexcept
{
    return m_what.constData();
}

// ---------------------------------------------------------------------------
// Process: one child on a pseudo-terminal. It reads the terminal whenever
// there is output, writes queued input whenever the terminal takes it, and
// watches for the child's end through a process descriptor. Its end is
// reported once, after both the child has exited and its output is over
// (EIO on the terminal). A released process reports nothing more, closes
// its terminal, and deletes itself once its child has been reaped; until
// then it outlives its service, and the application owns it, so that one
// whose child has not been seen to end when the application ends is freed
// with the application.

class LocalShellService::Process : public QObject
{
public:
    using DataHandler = std::function<void(const QByteArray&)>;
    using EndHandler = std::function<void(std::optional<qint32>)>;

    struct Launch
    {
        QString shellPath;
        QByteArray argumentZero;
        QList<QByteArray> environment;
        QByteArray folder;
        QByteArray homeFolder;
        int columns = defaultColumns;
        int rows = defaultRows;
    };

    // Throws LocalShellError when the child cannot be made or its program
    // cannot be executed.
    static Process* spawn(const Launch& launch);

    ~Process() override;

    pid_t pid() const { return m_pid; }
    int terminal() const { return m_terminal; }
    bool hasExited() const { return m_exited; }
    qsizetype pendingInput() const { return m_pendingInput.size(); }

    void setHandlers(DataHandler onData, EndHandler onEnd);
    void write(const QByteArray& bytes);
    void setWindowSize(int columns, int rows);
    void release();

private:
    Process(pid_t pid, int terminal);

    void readTerminal();
    void flushInput();
    void checkExit();
    void endOutput();
    void closeTerminal();
    void reportEndIfDone();

    pid_t m_pid;
    int m_terminal;
    int m_pidfd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QTimer* m_graceTimer = nullptr;
    QByteArray m_pendingInput;
    QByteArray m_readBuffer;
    DataHandler m_onData;
    EndHandler m_onEnd;
    std::optional<qint32> m_exitCode;
    bool m_exited = false;
    bool m_outputEnded = false;
    bool m_reported = false;
    bool m_released = false;
};

LocalShellService::Process* LocalShellService::Process::spawn(const Launch& launch)
{
    const QByteArray shell = QFile::encodeName(launch.shellPath);
    const auto failure = [&launch] { return LocalShellError::launchFailed(launch.shellPath); };

    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<char*> argv{const_cast<char*>(launch.argumentZero.constData()), nullptr};
    std::vector<char*> envp;
    envp.reserve(launch.environment.size() + 1);
    for (const QByteArray& entry : launch.environment)
        envp.push_back(const_cast<char*>(entry.constData()));
    envp.push_back(nullptr);
    rlimit descriptorLimit{};
    getrlimit(RLIMIT_NOFILE, &descriptorLimit);
    const int highestDescriptor = descriptorLimit.rlim_cur == RLIM_INFINITY
        ? 65535
        : static_cast<int>(std::min<rlim_t>(descriptorLimit.rlim_cur, 1 << 20)) - 1;

    // The child reports a failed exec through this pipe; a successful exec
    // closes it without a word.
    int statusPipe[2];
    if (pipe2(statusPipe, O_CLOEXEC) != 0)
        throw failure();
    statusPipe[0] = moveAboveStandardDescriptors(statusPipe[0]);
    statusPipe[1] = moveAboveStandardDescriptors(statusPipe[1]);
    if (statusPipe[0] < 0 || statusPipe[1] < 0) {
        if (statusPipe[0] >= 0)
            ::close(statusPipe[0]);
        if (statusPipe[1] >= 0)
            ::close(statusPipe[1]);
        throw failure();
    }

    winsize size{};
    size.ws_col = clampedWindowValue(launch.columns);
    size.ws_row = clampedWindowValue(launch.rows);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        // The child: a new session led by the shell, the terminal as its
        // controlling terminal and standard descriptors.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            sigaction(signalNumber, &byDefault, nullptr);
        // No descriptor of this program survives the exec.
        if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd <= highestDescriptor; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (chdir(launch.folder.constData()) != 0)
            (void)!chdir(launch.homeFolder.constData());
        execve(shell.constData(), argv.data(), envp.data());
        const int error = errno;
        (void)!::write(statusPipe[1], &error, sizeof error);
        _exit(127);
    }

    ::close(statusPipe[1]);
    if (pid < 0) {
        ::close(statusPipe[0]);
        throw failure();
    }

    // Wait for the exec to happen or fail: this takes as long as the fork
    // and exec of a small program, bounded in case the child hangs before.
    int execError = 0;
    pollfd waitForExec{statusPipe[0], POLLIN, 0};
    int ready;
    do {
        ready = poll(&waitForExec, 1, launchCheckTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        ssize_t got;
        do {
            got = ::read(statusPipe[0], &execError, sizeof execError);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof execError))
            execError = 0;
    }
    ::close(statusPipe[0]);
    if (execError != 0) {
        // The child is exiting right away; collect it.
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(terminal);
        throw failure();
    }

    setDescriptorFlags(terminal);
    return new Process(pid, terminal);
}

LocalShellService::Process::Process(pid_t pid, int terminal)
    : m_pid(pid)
    , m_terminal(terminal)
{
    m_readNotifier = new QSocketNotifier(m_terminal, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readTerminal(); });
    m_writeNotifier = new QSocketNotifier(m_terminal, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { flushInput(); });

    m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd >= 0) {
        fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, [this] { checkExit(); });
    } else {
        m_exitPoll = new QTimer(this);
        m_exitPoll->setInterval(exitPollIntervalMs);
        connect(m_exitPoll, &QTimer::timeout, this, [this] { checkExit(); });
        m_exitPoll->start();
    }
}

LocalShellService::Process::~Process()
{
    closeTerminal();
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    // Collected now when it has ended; otherwise, hung up by the closed
    // terminal, it is collected by init once this program has ended.
    if (!m_exited) {
        int status;
        while (waitpid(m_pid, &status, WNOHANG) < 0 && errno == EINTR) {
        }
    }
}

void LocalShellService::Process::setHandlers(DataHandler onData, EndHandler onEnd)
{
    m_onData = std::move(onData);
    m_onEnd = std::move(onEnd);
}

void LocalShellService::Process::write(const QByteArray& bytes)
{
    if (m_terminal < 0 || m_exited || bytes.isEmpty())
        return;
    m_pendingInput.append(bytes);
    if (!m_writeNotifier->isEnabled())
        flushInput();
}

void LocalShellService::Process::flushInput()
{
    while (!m_pendingInput.isEmpty() && m_terminal >= 0) {
        const ssize_t written = ::write(m_terminal, m_pendingInput.constData(),
                                        static_cast<size_t>(m_pendingInput.size()));
        if (written > 0) {
            m_pendingInput.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        } else {
            // The terminal is gone: nobody will read this input.
            m_pendingInput.clear();
        }
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void LocalShellService::Process::setWindowSize(int columns, int rows)
{
    if (m_terminal < 0)
        return;
    winsize size{};
    size.ws_col = clampedWindowValue(columns);
    size.ws_row = clampedWindowValue(rows);
    ioctl(m_terminal, TIOCSWINSZ, &size);
}

void LocalShellService::Process::readTerminal()
{
    if (m_readBuffer.size() != readChunkSize)
        m_readBuffer.resize(readChunkSize);
    for (int i = 0; i < readsPerWakeUp && m_terminal >= 0; ++i) {
        const ssize_t got = ::read(m_terminal, m_readBuffer.data(), static_cast<size_t>(m_readBuffer.size()));
        if (got > 0) {
            if (m_onData) {
                const DataHandler handler = m_onData;
                handler(QByteArray(m_readBuffer.constData(), got));
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // EIO: every holder of the terminal's other side has closed it.
        endOutput();
        return;
    }
}

void LocalShellService::Process::endOutput()
{
    if (m_outputEnded)
        return;
    m_outputEnded = true;
    closeTerminal();
    reportEndIfDone();
}

void LocalShellService::Process::checkExit()
{
    if (m_exited)
        return;
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(m_pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return;
    // reaped < 0 (ECHILD): somebody else collected it; the code is unknown.
    if (reaped == m_pid && WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    m_exited = true;
    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        m_exitNotifier->deleteLater();
        m_exitNotifier = nullptr;
    }
    if (m_exitPoll)
        m_exitPoll->stop();
    ::close(m_pidfd);
    m_pidfd = -1;

    if (m_released) {
        deleteLater();
        return;
    }
    if (!m_outputEnded) {
        // Normally the end of output follows at once; a background job that
        // still holds the terminal must not keep the session open.
        m_graceTimer = new QTimer(this);
        m_graceTimer->setSingleShot(true);
        connect(m_graceTimer, &QTimer::timeout, this, [this] {
            readTerminal();
            endOutput();
        });
        m_graceTimer->start(outputGraceAfterExitMs);
        return;
    }
    reportEndIfDone();
}

void LocalShellService::Process::closeTerminal()
{
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    m_pendingInput.clear();
    if (m_terminal >= 0) {
        ::close(m_terminal);
        m_terminal = -1;
    }
}

void LocalShellService::Process::reportEndIfDone()
{
    if (!m_exited || !m_outputEnded || m_reported || m_released)
        return;
    m_reported = true;
    if (m_onEnd) {
        const EndHandler handler = m_onEnd;
        handler(m_exitCode);
    }
}

void LocalShellService::Process::release()
{
    if (m_released)
        return;
    m_released = true;
    m_onData = nullptr;
    m_onEnd = nullptr;
    if (m_graceTimer)
        m_graceTimer->stop();
    closeTerminal();
    QCoreApplication* application = QCoreApplication::instance();
    if (application && application->thread() == thread())
        setParent(application);
    if (m_exited)
        deleteLater();
}

// ---------------------------------------------------------------------------
// LocalShellService

LocalShellService::LocalShellService(QObject* parent)
    : QObject(parent)
{
}

LocalShellService::~LocalShellService()
{
    if (m_process) {
        Process* process = m_process;
        m_process = nullptr;
        process->release();
    }
}

bool LocalShellService::isSupported()
{
    return isSupported(QProcessEnvironment::systemEnvironment(), flatpakInfoPath);
}

bool LocalShellService::isSupported(const QProcessEnvironment& environment,
                                    const QString& flatpakInfoFile)
{
    if (environment.contains(QStringLiteral("APP_SANDBOX_CONTAINER_ID")))
        return false;
    if (environment.contains(QStringLiteral("FLATPAK_ID")))
        return false;
    return !QFileInfo::exists(flatpakInfoFile);
}

void LocalShellService::start(const std::optional<QString>& workingDirectory, int columns, int rows)
{
    terminate();
    m_columns = std::max(1, columns);
    m_rows = std::max(1, rows);

    const QString shell = shellPath();
    const QString home = homeDirectory();
    QString folder = home;
    if (workingDirectory && !workingDirectory->isEmpty() && QFileInfo(*workingDirectory).isDir())
        folder = *workingDirectory;

    Process::Launch launch;
    launch.shellPath = shell;
    launch.argumentZero = '-' + QFile::encodeName(QFileInfo(shell).fileName());
    launch.environment = shellEnvironment(shell);
    launch.folder = QFile::encodeName(folder);
    launch.homeFolder = QFile::encodeName(home);
    launch.columns = m_columns;
    launch.rows = m_rows;

    Process* process = Process::spawn(launch);
    process->setHandlers(
        [this, process](const QByteArray& chunk) {
            if (m_process != process || !m_onOutput)
                return;
            const OutputHandler handler = m_onOutput;
            handler(chunk);
        },
        [this, process](std::optional<qint32> exitCode) { handleProcessEnded(process, exitCode); });
    m_process = process;
}

void LocalShellService::handleProcessEnded(Process* process, std::optional<qint32> exitCode)
{
    if (m_process != process)
        return;
    m_process = nullptr;
    process->release();
    if (m_onExit) {
        const ExitHandler handler = m_onExit;
        handler(exitCode);
    }
}

void LocalShellService::resize(int columns, int rows)
{
    m_columns = std::max(1, columns);
    m_rows = std::max(1, rows);
    if (isRunning())
        m_process->setWindowSize(m_columns, m_rows);
}

void LocalShellService::terminate()
{
    if (!m_process)
        return;
    Process* process = m_process;
    m_process = nullptr;
    // A child that has been reaped is never signalled: its id may be reused.
    if (!process->hasExited() && process->pid() >= 1) {
        ::kill(-process->pid(), SIGHUP);
        ::kill(process->pid(), SIGHUP);
    }
    process->release();
}

std::optional<QString> LocalShellService::currentDirectory() const
{
    if (!isRunning() || m_process->pid() < 1)
        return std::nullopt;
    const QByteArray link = "/proc/" + QByteArray::number(m_process->pid()) + "/cwd";
    char path[PATH_MAX + 1];
    const ssize_t length = readlink(link.constData(), path, sizeof path);
    if (length <= 0 || length > PATH_MAX)
        return std::nullopt;
    return QString::fromUtf8(path, length);
}

void LocalShellService::send(const QByteArray& bytes)
{
    if (isRunning())
        m_process->write(bytes);
}

qsizetype LocalShellService::pendingInputBytes() const
{
    return m_process ? m_process->pendingInput() : 0;
}

bool LocalShellService::isRunning() const
{
    return m_process && !m_process->hasExited();
}

pid_t LocalShellService::processId() const
{
    return m_process ? m_process->pid() : -1;
}

int LocalShellService::terminalDescriptor() const
{
    return m_process ? m_process->terminal() : -1;
}

QString LocalShellService::shellPath() const
{
    if (m_shellOverride)
        return usableShell(*m_shellOverride);
    const std::optional<QByteArray> shell = userDatabaseShell();
    return usableShell(shell ? QFile::decodeName(*shell) : QString());
}

QString LocalShellService::usableShell(const QString& candidate)
{
    if (candidate.isEmpty())
        return fallbackShell;
    const QByteArray path = QFile::encodeName(candidate);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(path.constData(), X_OK) == 0)
        return candidate;
    return fallbackShell;
}

QString LocalShellService::utf8LocaleName(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    const QLocale::Territory territory = locale.territory();
    if (language != QLocale::AnyLanguage && language != QLocale::C
        && territory != QLocale::AnyTerritory) {
        const QString name = QLocale::languageToCode(language) + QLatin1Char('_')
            + QLocale::territoryToCode(territory) + QStringLiteral(".UTF-8");
        if (isLoadableLocale(name.toUtf8()))
            return name;
    }
    if (isLoadableLocale("C.UTF-8"))
        return QStringLiteral("C.UTF-8");
    return QStringLiteral("en_US.UTF-8");
}

QString LocalShellService::homeDirectory()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    if (const passwd* entry = getpwuid(getuid())) {
        if (entry->pw_dir && entry->pw_dir[0] != '\0')
            return QFile::decodeName(entry->pw_dir);
    }
    return QStringLiteral("/");
}

QString LocalShellService::loginName()
{
    if (const passwd* entry = getpwuid(getuid())) {
        if (entry->pw_name && entry->pw_name[0] != '\0')
            return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}
