#pragma once

#include "ai/AIAction.h"
#include "ai/AIContext.h"
#include "ai/SafetyWarning.h"
#include "model/HostKeyInfo.h"
#include "model/SSHCredential.h"
#include "model/TerminalTheme.h"
#include "session/AnswerBacklog.h"
#include "session/CommandKeystrokes.h"
#include "session/SSHHostKeyDelegate.h"
#include "session/SessionAssistant.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

class AIAssistantViewModel;
class KeychainService;
class LocalShellService;
class ObjectStore;
class SSHKeyStore;
class SSHService;
class TerminalNSView;
class TerminalSession;
class UserDefaults;

// The controller of one open session: it connects the session and carries
// the terminal's input and output. It owns the session's terminal view (made
// on first use and kept for the session's life), one SSHService used for the
// first connection and every reconnect, the directly spawned local shell
// while one runs, and the session's SessionAssistant, whose state views read
// through this controller. It is the only writer of the session's status,
// title, current directory and connection time, and it records the host key
// a profile was first connected with (in the profile, saved to the object
// store at once, and for the local shell also in the user defaults).
//
// Every connection attempt gets a fresh number (connectionEpoch); output,
// input answers, close reports and results of an older attempt are dropped
// without a word. Input to an SSH shell keeps its order and is bounded at
// 8 MiB waiting; SSH output reaches the terminal in slices of at most
// 16,384 bytes, with a turn of the event loop between slices. The
// terminal's answers to the program's queries are input too, but a program
// that does not read them cannot make them pile up: past AnswerBacklog's
// limit waiting to be written (to either kind of shell), they are dropped.
//
// Main thread only. Setters emit their change signal only on a real change.
class TerminalViewModel : public QObject, public SSHHostKeyDelegate
{
    Q_OBJECT
    Q_PROPERTY(TerminalTheme theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool terminalFocusRequested READ terminalFocusRequested WRITE setTerminalFocusRequested NOTIFY terminalFocusRequestedChanged)
    Q_PROPERTY(QString commandInput READ commandInput NOTIFY commandInputChanged)
    Q_PROPERTY(bool isShowingHostKeyTrust READ isShowingHostKeyTrust NOTIFY isShowingHostKeyTrustChanged)
    Q_PROPERTY(bool isViewingHistory READ isViewingHistory NOTIFY isViewingHistoryChanged)
    Q_PROPERTY(bool hasStartedConnection READ hasStartedConnection NOTIFY hasStartedConnectionChanged)
    Q_PROPERTY(quint64 connectionEpoch READ connectionEpoch NOTIFY connectionEpochChanged)
    Q_PROPERTY(qint64 pendingInputBytes READ pendingInputBytes NOTIFY pendingInputBytesChanged)
    Q_PROPERTY(bool isAIPanelVisible READ isAIPanelVisible WRITE setIsAIPanelVisible NOTIFY isAIPanelVisibleChanged)
    Q_PROPERTY(bool isAIPopoverVisible READ isAIPopoverVisible WRITE setIsAIPopoverVisible NOTIFY isAIPopoverVisibleChanged)
    Q_PROPERTY(bool isAIInputSheetVisible READ isAIInputSheetVisible WRITE setIsAIInputSheetVisible NOTIFY isAIInputSheetVisibleChanged)
    Q_PROPERTY(bool isShowingSafetyAlert READ isShowingSafetyAlert NOTIFY isShowingSafetyAlertChanged)
    Q_PROPERTY(QString pendingCommand READ pendingCommand NOTIFY pendingCommandChanged)
    Q_PROPERTY(bool isSuggestionChipsVisible READ isSuggestionChipsVisible WRITE setIsSuggestionChipsVisible NOTIFY isSuggestionChipsVisibleChanged)

public:
    // The most input bytes that may wait for the SSH service at one time.
    static constexpr qint64 inputLimitBytes = 8388608;
    // The largest piece of SSH output fed to the terminal at once.
    static constexpr qsizetype outputSliceBytes = 16384;
    // The longest window title taken over as the session's title.
    static constexpr int titleLimit = 120;
    static constexpr int connectTimeoutSeconds = 30;
    // Delay of the local shell's folder check after its last output.
    static constexpr int directoryCheckDelayMs = 300;

    static const QString inputQueueFullMessage;
    static const QString inputNotSentMessage;
    // Followed by a blank line and the error's own text.
    static const QString localTerminalFailedMessage;
    static const QString unsafeFolderMessage;
    // What a connection that signs in with an imported key says when the
    // key is gone from the keyring (deleted in Settings while the profile
    // still names it): the key's name when it is known, and what to do.
    static QString missingKeyMessage(const std::optional<QString>& keyName);
    static const QString processCompletedText; // "\r\n[Process completed]\r\n"

    // `session` and `store` must outlive the controller; `store` may be null
    // (profiles that are not stored are then only changed in memory).
    // `keychain` null means KeychainService::shared().
    TerminalViewModel(TerminalSession* session, ObjectStore* store, UserDefaults& defaults,
                      KeychainService* keychain = nullptr, QObject* parent = nullptr);
    // Cancels waiting input, answers a waiting host-key question with "no"
    // and deletes the terminal view. Does not disconnect: the owner does.
    ~TerminalViewModel() override;

    // The imported keys, to name a missing one; SSHKeyStore::shared() unless set.
    void setKeyStore(SSHKeyStore* keyStore) { m_keyStore = keyStore; }

    TerminalSession* session() const { return m_session; }
    SSHService& sshService() const { return *m_sshService; }
    // The directly spawned shell while it runs, else null.
    LocalShellService* localShell() const { return m_localShell.get(); }

    // The session's terminal view, made on the first call and then kept.
    TerminalNSView* terminalSurface();
    bool hasTerminalSurface() const { return !m_surface.isNull(); }

    const TerminalTheme& theme() const { return m_theme; }
    void setTheme(const TerminalTheme& theme);
    bool terminalFocusRequested() const { return m_terminalFocusRequested; }
    void setTerminalFocusRequested(bool requested);
    std::optional<QString> selectedText() const { return m_selectedText; }
    QString commandInput() const { return m_commandInput; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    bool isShowingHostKeyTrust() const { return m_isShowingHostKeyTrust; }
    std::optional<HostKeyInfo> pendingHostKey() const { return m_pendingHostKey; }
    bool isViewingHistory() const { return m_isViewingHistory; }
    bool hasStartedConnection() const { return m_hasStartedConnection; }
    quint64 connectionEpoch() const { return m_connectionEpoch; }
    qint64 pendingInputBytes() const { return m_pendingInputBytes; }

    // True for a local profile while this program may spawn processes; a
    // local profile of a sandboxed program signs in to this computer by SSH.
    bool spawnsLocalShell() const;

    // Starts the session's connection unless one has been started already
    // or the session is not idle. Finishes when the attempt has been made
    // (the shell runs or the attempt failed) or was refused.
    QFuture<void> connectIfNeeded();
    // Ends the connection and starts a new one; does nothing while connecting.
    QFuture<void> reconnect();
    // Ends the connection: status disconnected(userInitiated). Never fails.
    QFuture<void> disconnect();

    // The answer to the host-key question ("Trust" true, "Cancel" false).
    void resolveHostKeyTrust(bool trust);
    // Asked by the SSH service about an unknown host key; answered through
    // resolveHostKeyTrust().
    QFuture<bool> confirmHostKey(const HostKeyInfo& hostKey) override;

    // Typed or pasted bytes. Dropped unless connected; a local shell gets
    // them at once, an SSH shell in order through the bounded input queue.
    // Bytes the terminal sends while it reads the program's output are its
    // answers to queries: dropped without a word while too many wait.
    void sendInput(const QByteArray& bytes);
    // The text's UTF-8 bytes, as sendInput().
    void sendText(const QString& text);
    // Puts the trimmed command at the prompt without a line end and asks
    // for the keyboard focus. A command of several lines goes as a bracketed
    // paste, so no line of it runs; without bracketed paste nothing is typed
    // and the assistant says why.
    void insertCommand(const QString& command);
    // Sends the trimmed command followed by a line feed, unless the safety
    // check holds it back for the alert.
    void runCommand(const QString& command);
    // Both type the command as CommandKeystrokes does, so that the line
    // editor takes a tab, an ESC or a control character in it as text; a
    // command holding a character no keystroke can type is not sent, and
    // the assistant says why.

    // --- assistant ---------------------------------------------------------
    // The session's assistant (SessionAssistant): requests built from this
    // session, answers whose commands come back through insertCommand() and
    // runCommand(). Its state and calls show here under the same names (each
    // is described in SessionAssistant.h), and its change signals are this
    // controller's.

    // Said by the assistant when a multi-line command cannot be typed safely.
    static const QString multiLineInsertMessage;
    // Said by the assistant when a command cannot be typed at all.
    static const QString untypeableCommandMessage;

    using CommandSafetyCheck = SessionAssistant::CommandSafetyCheck;

    SessionAssistant* assistant() const { return m_assistant; }
    AIAssistantViewModel* aiViewModel() const { return m_assistant->aiViewModel(); }

    bool isAIPanelVisible() const { return m_assistant->isAIPanelVisible(); }
    void setIsAIPanelVisible(bool visible) { m_assistant->setIsAIPanelVisible(visible); }
    bool isAIPopoverVisible() const { return m_assistant->isAIPopoverVisible(); }
    void setIsAIPopoverVisible(bool visible) { m_assistant->setIsAIPopoverVisible(visible); }
    bool isAIInputSheetVisible() const { return m_assistant->isAIInputSheetVisible(); }
    void setIsAIInputSheetVisible(bool visible) { m_assistant->setIsAIInputSheetVisible(visible); }
    bool isShowingSafetyAlert() const { return m_assistant->isShowingSafetyAlert(); }
    std::optional<SafetyWarning> pendingSafetyWarning() const
    {
        return m_assistant->pendingSafetyWarning();
    }
    QString pendingCommand() const { return m_assistant->pendingCommand(); }
    QString proceededCommand() const { return m_assistant->proceededCommand(); }
    bool isSuggestionChipsVisible() const { return m_assistant->isSuggestionChipsVisible(); }
    void setIsSuggestionChipsVisible(bool visible) { m_assistant->setIsSuggestionChipsVisible(visible); }

    void configureAIFromSettings() { m_assistant->configureAIFromSettings(); }
    void askAI(AIAction action, const std::optional<QString>& selectedText = std::nullopt,
               const std::optional<QString>& prompt = std::nullopt)
    {
        m_assistant->askAI(action, selectedText, prompt);
    }
    void askAI(const QString& prompt, AIAction action) { m_assistant->askAI(prompt, action); }
    AIContext buildContext(const std::optional<QString>& selectedText,
                           const std::optional<QString>& userPrompt) const
    {
        return m_assistant->buildContext(selectedText, userPrompt);
    }

    void setCommandSafetyCheck(CommandSafetyCheck check)
    {
        m_assistant->setCommandSafetyCheck(std::move(check));
    }
    void holdBackCommand(const QString& command, const SafetyWarning& warning)
    {
        m_assistant->holdBackCommand(command, warning);
    }
    void proceedWithPendingCommand() { m_assistant->proceedWithPendingCommand(); }
    void askForSaferAlternative() { m_assistant->askForSaferAlternative(); }
    void cancelPendingCommand() { m_assistant->cancelPendingCommand(); }
    void retryWithSudo() { m_assistant->retryWithSudo(); }

    static bool looksLikeCommandFailure(const QString& text)
    {
        return SessionAssistant::looksLikeCommandFailure(text);
    }
    void scheduleSuggestionChipsAutoHide() { m_assistant->scheduleSuggestionChipsAutoHide(); }
    void hideSuggestionChips() { m_assistant->hideSuggestionChips(); }

    // One chunk of SSH output of the connection numbered `epoch`, fed to the
    // terminal in slices; finishes when it has all been fed or dropped.
    QFuture<void> handleOutput(const QByteArray& chunk, quint64 epoch);

    // The line that takes a shell reached over SSH into `path` and clears the
    // screen; none when the path holds a control character.
    static std::optional<QByteArray> folderCommandLine(const QString& path);

Q_SIGNALS:
    void themeChanged();
    void terminalFocusRequestedChanged();
    void selectedTextChanged();
    void commandInputChanged();
    void errorMessageChanged();
    void isShowingHostKeyTrustChanged();
    void pendingHostKeyChanged();
    void isViewingHistoryChanged();
    void hasStartedConnectionChanged();
    void connectionEpochChanged();
    void pendingInputBytesChanged();
    void isAIPanelVisibleChanged();
    void isAIPopoverVisibleChanged();
    void isAIInputSheetVisibleChanged();
    void isShowingSafetyAlertChanged();
    void pendingSafetyWarningChanged();
    void pendingCommandChanged();
    void isSuggestionChipsVisibleChanged();
    // One piece of output was fed to the terminal (its size in bytes).
    void outputFed(qsizetype bytes);

private:
    // The assistant clears the typed command when it sends one of its own.
    friend class SessionAssistant;

    struct InputChunk
    {
        QByteArray bytes;
        quint64 epoch = 0;
    };
    struct OutputJob
    {
        QByteArray bytes;
        qsizetype offset = 0;
        quint64 epoch = 0;
        std::shared_ptr<QPromise<void>> done;
    };

    void setSelectedText(const std::optional<QString>& text);
    void setCommandInput(const QString& text);
    void setIsShowingHostKeyTrust(bool showing);
    void setPendingHostKey(const std::optional<HostKeyInfo>& key);
    void setIsViewingHistory(bool viewing);
    void setHasStartedConnection(bool started);
    // A connection that ends before it starts: the status and the notice say why.
    void failBeforeConnecting(const QString& text);
    void setPendingInputBytes(qint64 bytes);
    quint64 raiseEpoch();

    void startLocalShell();
    QFuture<void> performConnect(const SSHCredential& credential);
    void shellReady(quint64 epoch);
    void connectFailed(quint64 epoch, const QString& description);
    void recordHostKey(const QString& fingerprint);
    void dismissHostKeyQuestion();
    void handleConnectionClosed(const std::optional<QString>& message, quint64 epoch);
    void handleLocalOutput(const QByteArray& chunk, quint64 epoch);
    void handleLocalExit(quint64 epoch);
    void scheduleDirectoryCheck();
    void checkDirectory();

    // Types a command (insertCommand(), runCommand() and the safety alert's
    // "proceed"): false, and the assistant's notice says why, when it cannot.
    bool typeCommand(const QString& command, CommandKeystrokes::Ending ending);
    // Output to the terminal; what the terminal sends meanwhile are answers.
    void feedTerminal(const char* data, qsizetype size);
    // Bytes of input accepted and not yet written to the shell.
    qint64 unwrittenInputBytes() const;

    void cancelInput();
    void scheduleInputPump();
    void pumpInput();
    void feedNextSlice();
    void dropOutputJobs();

    void handleSizeChange(int columns, int rows);

    void handleTitleChange(const QString& title);

    TerminalSession* const m_session;
    QPointer<ObjectStore> m_store;
    UserDefaults& m_defaults;
    // Null: the shared keychain service, looked up only when needed.
    KeychainService* m_keychain = nullptr;
    SSHKeyStore* m_keyStore = nullptr;
    std::unique_ptr<SSHService> m_sshService;
    std::unique_ptr<LocalShellService> m_localShell;
    QPointer<TerminalNSView> m_surface;

    TerminalTheme m_theme;
    bool m_terminalFocusRequested = false;
    std::optional<QString> m_selectedText;
    QString m_commandInput;
    std::optional<QString> m_errorMessage;
    bool m_isShowingHostKeyTrust = false;
    std::optional<HostKeyInfo> m_pendingHostKey;
    std::shared_ptr<QPromise<bool>> m_hostKeyTrustContinuation;
    bool m_isViewingHistory = false;
    bool m_hasStartedConnection = false;
    quint64 m_connectionEpoch = 0;
    qint64 m_pendingInputBytes = 0;

    // Accepted SSH input not yet handed to the service, oldest first. It is
    // handed on one turn of the event loop after it was accepted.
    std::deque<InputChunk> m_inputQueue;
    bool m_inputPumpScheduled = false;
    // True while output is fed to the terminal.
    bool m_feedingOutput = false;
    AnswerBacklog m_answers;

    std::deque<OutputJob> m_outputJobs;
    QTimer m_sliceTimer;
    QTimer m_directoryTimer;

    SessionAssistant* m_assistant = nullptr; // child
};
