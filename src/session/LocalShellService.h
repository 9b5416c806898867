#pragma once

#include <QByteArray>
#include <QException>
#include <QLocale>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// Runs the user's login shell as a child on a pseudo-terminal: starts it with
// a controlled environment in a chosen folder, hands its output and its end to
// the owner on the main thread, sets the terminal size, stops it and tells
// which folder it is in. Lives on the main thread; nothing here blocks it on
// the child (the terminal is non-blocking, input that does not fit is queued
// until the terminal can take it). Every child is reaped, also one that was
// stopped or outlived its service.
class LocalShellService : public QObject
{
    Q_OBJECT
public:
    class LocalShellError : public QException
    {
    public:
        enum class Code { launchFailed };

        // "Could not start <detail>.": the detail is the shell's path.
        static LocalShellError launchFailed(const QString& detail);

        Code code() const { return m_code; }
        QString detail() const { return m_detail; }
        QString description() const;

        void raise() const override;
        LocalShellError* clone() const override;
        const char* what() const noexcept override;

    private:
        LocalShellError(Code code, const QString& detail);

        Code m_code;
        QString m_detail;
        QByteArray m_what;
    };

    using OutputHandler = std::function<void(const QByteArray& chunk)>;
    using ExitHandler = std::function<void(std::optional<qint32> exitCode)>;

    static constexpr int defaultColumns = 80;
    static constexpr int defaultRows = 24;
    // Used when the user's login shell is not an executable file.
    static inline const QString fallbackShell = QStringLiteral("/bin/sh");
    static inline const QString flatpakInfoPath = QStringLiteral("/.flatpak-info");

    explicit LocalShellService(QObject* parent = nullptr);
    // Does not signal the child (the owner calls terminate() first); its
    // terminal is closed, which hangs it up, and it is still reaped.
    ~LocalShellService() override;

    // Whether this program may spawn processes: false inside a sandbox
    // (APP_SANDBOX_CONTAINER_ID or FLATPAK_ID set, or /.flatpak-info present).
    static bool isSupported();
    static bool isSupported(const QProcessEnvironment& environment, const QString& flatpakInfoFile);

    // Each chunk the shell writes, unchanged.
    void setOnOutput(OutputHandler handler) { m_onOutput = std::move(handler); }
    // Told once when the running shell ends by itself (never after terminate()
    // or for a shell replaced by a newer start); the code is absent when the
    // shell was killed by a signal.
    void setOnExit(ExitHandler handler) { m_onExit = std::move(handler); }

    // Stops any shell still held, then starts the login shell as a login shell
    // ("-" + its name) in the folder (home when none is given or none exists
    // there), with the given size (each at least 1). Throws LocalShellError
    // when the shell cannot be started.
    void start(const std::optional<QString>& workingDirectory, int columns, int rows);
    // Stores the size (each at least 1) and tells the running shell's terminal.
    void resize(int columns, int rows);
    // Hangs up the shell's process group and the shell, and stops reading.
    // Its end is not reported. Does nothing without a shell.
    void terminate();
    // The running shell's current folder, when it can be read.
    std::optional<QString> currentDirectory() const;

    // Writes to the running shell's input, in order; dropped when no shell
    // runs. Never blocks: what the terminal cannot take now is sent later.
    void send(const QByteArray& bytes);
    // Bytes given to send() that the shell's terminal has not taken yet.
    qsizetype pendingInputBytes() const;

    // A shell is held (started, not ended and not stopped).
    bool hasProcess() const { return m_process != nullptr; }
    // A shell is held and has not exited yet.
    bool isRunning() const;
    // The held shell's process id, or -1.
    pid_t processId() const;
    // The held shell's pseudo-terminal descriptor, or -1.
    int terminalDescriptor() const;
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // The shell to start: the override when set, else the user database's
    // login shell; either only when it is an executable file, else /bin/sh.
    QString shellPath() const;
    // Starts this program instead of the user's login shell (same checks).
    void setShellOverride(const std::optional<QString>& path) { m_shellOverride = path; }
    // The candidate when it names an executable file, else the fallback shell.
    static QString usableShell(const QString& candidate);

    // LANG for local shells (also sent as LANG and LC_CTYPE when signing in
    // to this computer over SSH): language_REGION.UTF-8 of the locale when
    // the system can load it, else C.UTF-8 when it can load that, else
    // en_US.UTF-8.
    static QString utf8LocaleName(const QLocale& locale);
    // The user's home folder: HOME when set, else the user database's.
    static QString homeDirectory();
    // The user's login name from the user database (USER when it has none).
    static QString loginName();

private:
    class Process;

    void handleProcessEnded(Process* process, std::optional<qint32> exitCode);

    OutputHandler m_onOutput;
    ExitHandler m_onExit;
    Process* m_process = nullptr;
    int m_columns = defaultColumns;
    int m_rows = defaultRows;
    std::optional<QString> m_shellOverride;
};
