#pragma once

#include "ai/AIAction.h"
#include "ai/AIContext.h"
#include "ai/SafetyWarning.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class AIAssistantViewModel;
class KeychainService;
class TerminalViewModel;
class UserDefaults;

// The assistant of one session: it builds the session's requests (from the
// terminal's recent lines, the command last typed, the selection and the
// prompt) and hands them to its AIAssistantViewModel; it keeps which
// assistant views are shown; it holds a risky command back for the safety
// alert and carries out the alert's answer; and after a command run through
// the alert it watches the output for a failure and then offers the
// suggestion chips for 10 seconds.
//
// Owned by the session's TerminalViewModel, which shows this state on its
// own interface; commands go back to the terminal through the view model's
// sendText() and insertCommand().
//
// Main thread only. Setters emit their change signal only on a real change.
class SessionAssistant : public QObject
{
    Q_OBJECT

public:
    static constexpr int recentOutputLines = 100;
    static constexpr int failureCheckLines = 50;
    static constexpr int failureCheckDelayMs = 500;
    static constexpr int suggestionChipsHideDelayMs = 10000;
    static const QString saferAlternativePrompt; // "Suggest a safer alternative to: "

    // Decides whether a command about to run is held back for the safety
    // alert; none lets it run. A new assistant checks with the rule table
    // of CommandSafetyRules; without a check every command runs.
    using CommandSafetyCheck = std::function<std::optional<SafetyWarning>(const QString&)>;

    // `terminal` is the owner and outlives the assistant; `keychain` null
    // means KeychainService::shared().
    SessionAssistant(TerminalViewModel& terminal, UserDefaults& defaults, KeychainService* keychain,
                     QObject* parent = nullptr);

    AIAssistantViewModel* aiViewModel() const { return m_aiViewModel; }

    bool isAIPanelVisible() const { return m_isAIPanelVisible; }
    void setIsAIPanelVisible(bool visible);
    bool isAIPopoverVisible() const { return m_isAIPopoverVisible; }
    void setIsAIPopoverVisible(bool visible);
    bool isAIInputSheetVisible() const { return m_isAIInputSheetVisible; }
    void setIsAIInputSheetVisible(bool visible);
    bool isShowingSafetyAlert() const { return m_isShowingSafetyAlert; }
    std::optional<SafetyWarning> pendingSafetyWarning() const { return m_pendingSafetyWarning; }
    // The exact text "Proceed Anyway" sends (without its line feed).
    QString pendingCommand() const { return m_pendingCommand; }
    // The command last sent by "Proceed Anyway": what "Retry with sudo" retries.
    QString proceededCommand() const { return m_proceededCommand; }
    bool isSuggestionChipsVisible() const { return m_isSuggestionChipsVisible; }
    // Views may hide the chips; the countdown then finds them hidden.
    void setIsSuggestionChipsVisible(bool visible);

    // Reads the AI settings into the assistant; views call it before every
    // request they start.
    void configureAIFromSettings();
    // A request about the given selection (else the terminal's current one)
    // and prompt; shows the selection popover when the panel is hidden.
    void askAI(AIAction action, const std::optional<QString>& selectedText = std::nullopt,
               const std::optional<QString>& prompt = std::nullopt);
    // A request with this prompt and no selection; shows nothing itself.
    void askAI(const QString& prompt, AIAction action);
    // The context of a request: the last 100 lines of the terminal, the
    // current command, and the given selection and prompt; with a
    // selection, the lines it was taken from, for its redaction.
    AIContext buildContext(const std::optional<QString>& selectedText,
                           const std::optional<QString>& userPrompt) const;
    // What stands on the terminal's prompt line now, behind its prompt:
    // the command typed there (by the user or inserted by the assistant)
    // and not run yet. None once it ran or the line was cleared, on the
    // alternate screen, and with nothing typed. Where no prompt can be
    // read on the cursor's line, the command the assistant inserted while
    // the line still ends with it.
    std::optional<QString> currentCommand() const;

    void setCommandSafetyCheck(CommandSafetyCheck check);
    // Runs the safety check on a trimmed command about to run; when it finds
    // a risk, holds the command back as holdBackCommand() and returns true.
    bool holdsBack(const QString& command);
    // Holds the command back and shows the safety alert with the warning.
    void holdBackCommand(const QString& command, const SafetyWarning& warning);
    // The safety alert's three answers.
    void proceedWithPendingCommand();
    void askForSaferAlternative();
    void cancelPendingCommand();
    // Types "sudo " and the command last proceeded with, as insertCommand().
    void retryWithSudo();

    // Whether the text holds one of the failure markers ("error:", "failed",
    // "permission denied", ...), in any letter case.
    static bool looksLikeCommandFailure(const QString& text);
    // Restarts the chips' 10-second countdown.
    void scheduleSuggestionChipsAutoHide();
    void hideSuggestionChips();

Q_SIGNALS:
    void isAIPanelVisibleChanged();
    void isAIPopoverVisibleChanged();
    void isAIInputSheetVisibleChanged();
    void isShowingSafetyAlertChanged();
    void pendingSafetyWarningChanged();
    void pendingCommandChanged();
    void isSuggestionChipsVisibleChanged();

private:
    void setIsShowingSafetyAlert(bool showing);
    void setPendingSafetyWarning(const std::optional<SafetyWarning>& warning);
    void setPendingCommand(const QString& command);
    // Clears the alert, its warning and the pending command; the command.
    QString takePendingCommand();
    // The terminal's last lines; empty before the terminal view exists.
    QString recentTerminalText(int lines) const;
    void checkForCommandFailure();

    TerminalViewModel& m_terminal;
    UserDefaults& m_defaults;
    AIAssistantViewModel* m_aiViewModel = nullptr; // child
    bool m_isAIPanelVisible = false;
    bool m_isAIPopoverVisible = false;
    bool m_isAIInputSheetVisible = false;
    bool m_isShowingSafetyAlert = false;
    std::optional<SafetyWarning> m_pendingSafetyWarning;
    QString m_pendingCommand;
    QString m_proceededCommand;
    bool m_isSuggestionChipsVisible = false;
    CommandSafetyCheck m_commandSafetyCheck;
    QTimer m_failureCheckTimer;
    QTimer m_suggestionChipsTimer;
};
