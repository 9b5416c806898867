/*
 * Implements the assistant of one session on the main thread. The setters store a value and emit
 * its signal only when assignIfChanged reports a change. Requests are built from the terminal
 * surface, when one exists, and passed to the owned AIAssistantViewModel. The safety gate runs in
 * this order: holdsBack() calls holdBackCommand(), which fills the pending state, and each alert
 * answer then clears it through takePendingCommand(). Proceeding also records the command for
 * retryWithSudo() and starts a 500 ms single-shot check of the last 50 lines; a failure marker
 * there shows the chips for 10 seconds.
 */
#include "session/SessionAssistant.h"

#include "ai/AIAssistantViewModel.h"
#include "ai/AIContextBuilder.h"
#include "ai/AIService.h"
#include "ai/AISettings.h"
#include "ai/CommandSafetyRules.h"
#include "ai/ShellPrompts.h"
#include "model/ConnectionProfile.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

// askForSaferAlternative appends the pending command, so "rm -rf build" becomes "Suggest a safer
// alternative to: rm -rf build".
const QString SessionAssistant::saferAlternativePrompt =
    QStringLiteral("Suggest a safer alternative to: ");

SessionAssistant::SessionAssistant(TerminalViewModel& terminal, UserDefaults& defaults,
                                   KeychainService* keychain, QObject* parent)
    : QObject(parent)
    , m_terminal(terminal)
    , m_defaults(defaults)
{
    // The view model is parented to this object and receives the AIService through the moved
    // unique_ptr, so both go away with the assistant.
    m_aiViewModel = new AIAssistantViewModel(std::make_unique<AIService>(keychain),
                                             AIContextBuilder::standard(), this);
    // Run holds back what the rule table finds risky, for the safety alert.
    m_commandSafetyCheck = &CommandSafetyRules::check;
    // Single-shot, so each proceed gets one check 500 ms later; starting it again within that time
    // restarts the wait.
    m_failureCheckTimer.setSingleShot(true);
    m_failureCheckTimer.setInterval(failureCheckDelayMs);
    connect(&m_failureCheckTimer, &QTimer::timeout, this,
            &SessionAssistant::checkForCommandFailure);
    m_failureCheckTimer.setTimerType(Qt::PreciseTimer);
    m_suggestionChipsTimer.setSingleShot(true);
    // A coarse timer may end a 10-second countdown half a second early.
    m_suggestionChipsTimer.setTimerType(Qt::PreciseTimer);
    m_suggestionChipsTimer.setInterval(suggestionChipsHideDelayMs);
    // If a view already hid the chips, the timeout does nothing.
    connect(&m_suggestionChipsTimer, &QTimer::timeout, this, [this] {
        if (m_isSuggestionChipsVisible)
            hideSuggestionChips();
    });
}

// --- observed fields -------------------------------------------------------

void SessionAssistant::setIsAIPanelVisible(bool visible)
{
    // Each setter emits only when assignIfChanged reports that the stored value changed, so
    // repeating a value is silent.
    if (assignIfChanged(m_isAIPanelVisible, visible))
        Q_EMIT isAIPanelVisibleChanged();
}

void SessionAssistant::setIsAIPopoverVisible(bool visible)
{
    if (assignIfChanged(m_isAIPopoverVisible, visible))
        Q_EMIT isAIPopoverVisibleChanged();
}

void SessionAssistant::setIsAIInputSheetVisible(bool visible)
{
    if (assignIfChanged(m_isAIInputSheetVisible, visible))
        Q_EMIT isAIInputSheetVisibleChanged();
}

void SessionAssistant::setIsShowingSafetyAlert(bool showing)
{
    if (assignIfChanged(m_isShowingSafetyAlert, showing))
        Q_EMIT isShowingSafetyAlertChanged();
}

void SessionAssistant::setPendingSafetyWarning(const std::optional<SafetyWarning>& warning)
{
    if (assignIfChanged(m_pendingSafetyWarning, warning))
        Q_EMIT pendingSafetyWarningChanged();
}

void SessionAssistant::setPendingCommand(const QString& command)
{
    if (assignIfChanged(m_pendingCommand, command))
        Q_EMIT pendingCommandChanged();
}

void SessionAssistant::setIsSuggestionChipsVisible(bool visible)
{
    if (assignIfChanged(m_isSuggestionChipsVisible, visible))
        Q_EMIT isSuggestionChipsVisibleChanged();
}

// --- requests ----------------------------------------------------------------

void SessionAssistant::configureAIFromSettings()
{
    const AISettings settings = AISettings::read(m_defaults);
    // The hosted branch returns early, so configure() runs only for the non-hosted backend; the
    // installation ID is read from the defaults or created and stored there.
    if (settings.hostedBackendEnabled) {
        const QString installationID = AISettings::loadOrCreateInstallationID(m_defaults);
        m_aiViewModel->setIsEnabled(settings.enabled);
        m_aiViewModel->configureHosted(settings.backendURL, settings.hostedModel, installationID);
        return;
    }
    m_aiViewModel->configure(settings.enabled, settings.baseURL, settings.model);
}

QString SessionAssistant::recentTerminalText(int lines) const
{
    // Asking must not make the terminal view of a session never shown.
    return m_terminal.hasTerminalSurface() ? m_terminal.terminalSurface()->recentTerminalText(lines)
                                           : QString();
}

AIContext SessionAssistant::buildContext(const std::optional<QString>& selectedText,
                                         const std::optional<QString>& userPrompt) const
{
    AIContext context;
    context.userPrompt = userPrompt;
    context.selectedText = selectedText;
    // Recent output is gathered even without a selection.
    context.recentOutput = recentTerminalText(recentOutputLines);
    if (selectedText && !selectedText->isEmpty()) {
        // The lines the selection was taken from: the selected lines whole
        // while the selection stands, and the recent output.
        const QString lines = m_terminal.hasTerminalSurface() ? m_terminal.terminalSurface()->selectionLines()
                                                              : QString();
        // With selection lines "ls -la" the source is "ls -la\n" followed by the recent output;
        // with no selection lines it is the recent output alone.
        context.selectionSource = lines.isEmpty() ? context.recentOutput
                                                  : lines + QLatin1Char('\n') + context.recentOutput;
    }
    context.currentCommand = currentCommand();
    // Without a profile, profileHost stays unset; otherwise it reads username@host.
    if (const ConnectionProfilePtr profile = m_terminal.session()->profile())
        context.profileHost = profile->username() + QLatin1Char('@') + profile->host();
    return context;
}

std::optional<QString> SessionAssistant::currentCommand() const
{
    if (!m_terminal.hasTerminalSurface())
        return std::nullopt;
    const TerminalNSView* view = m_terminal.terminalSurface();
    // On the alternate screen the cursor line belongs to a full-screen program, not a shell
    // prompt, so no command is reported.
    if (view->isAlternateScreenActive())
        return std::nullopt;
    const QString line = view->logicalLineText(view->cursorLine());
    // A non-negative result is the offset passed to mid(): for "$ git status" with the command
    // starting at 2, typed is "git status".
    const qsizetype command = ShellPrompts::commandAfter(line);
    QString typed;
    if (command >= 0) {
        typed = line.mid(command).trimmed();
    } else {
        // Fallback when no prompt is recognised: the text the assistant inserted counts only while
        // the trimmed line still ends with it.
        const QString inserted = m_terminal.commandInput();
        if (!inserted.isEmpty() && line.trimmed().endsWith(inserted))
            typed = inserted;
    }
    if (typed.isEmpty())
        return std::nullopt;
    return typed;
}

void SessionAssistant::askAI(AIAction action, const std::optional<QString>& selectedText,
                             const std::optional<QString>& prompt)
{
    // An explicitly given selection wins, even an empty one; only a missing one falls back to the
    // terminal's selection.
    const std::optional<QString> selection = selectedText ? selectedText : m_terminal.selectedText();
    m_aiViewModel->send(action, buildContext(selection, prompt));
    if (!m_isAIPanelVisible)
        setIsAIPopoverVisible(true);
}

void SessionAssistant::askAI(const QString& prompt, AIAction action)
{
    m_aiViewModel->send(action, buildContext(std::nullopt, prompt));
}

// --- safety gate -------------------------------------------------------------

void SessionAssistant::setCommandSafetyCheck(CommandSafetyCheck check)
{
    m_commandSafetyCheck = std::move(check);
}

bool SessionAssistant::holdsBack(const QString& command)
{
    // With no check installed, every command runs.
    if (!m_commandSafetyCheck)
        return false;
    const std::optional<SafetyWarning> warning = m_commandSafetyCheck(command);
    if (!warning)
        return false;
    holdBackCommand(command, *warning);
    return true;
}

void SessionAssistant::holdBackCommand(const QString& command, const SafetyWarning& warning)
{
    // The command and warning are set before the alert turns on, so a listener of
    // isShowingSafetyAlertChanged already sees them filled.
    setPendingCommand(command);
    setPendingSafetyWarning(warning);
    setIsShowingSafetyAlert(true);
}

QString SessionAssistant::takePendingCommand()
{
    setIsShowingSafetyAlert(false);
    // The command is copied before it is cleared; this copy is the value returned.
    const QString command = m_pendingCommand;
    setPendingCommand(QString());
    setPendingSafetyWarning(std::nullopt);
    return command;
}

void SessionAssistant::proceedWithPendingCommand()
{
    const QString command = takePendingCommand();
    // Clearing the inserted input stops currentCommand's fallback from matching the command once
    // it has run.
    m_terminal.setCommandInput(QString());
    // Overwritten on each proceed; retryWithSudo reuses it.
    m_proceededCommand = command;
    m_terminal.typeCommand(command, CommandKeystrokes::Ending::run);
    m_failureCheckTimer.start();
}

void SessionAssistant::askForSaferAlternative()
{
    const QString command = takePendingCommand();
    // The prompt-only askAI does not read settings itself, so they are read here first.
    configureAIFromSettings();
    askAI(saferAlternativePrompt + command, AIAction::naturalToShell);
    setIsAIInputSheetVisible(true);
}

void SessionAssistant::cancelPendingCommand()
{
    takePendingCommand();
}

void SessionAssistant::retryWithSudo()
{
    // If nothing was ever proceeded with, this inserts "sudo " alone.
    m_terminal.insertCommand(QStringLiteral("sudo ") + m_proceededCommand);
}

// --- failure check and suggestion chips ----------------------------------------

bool SessionAssistant::looksLikeCommandFailure(const QString& text)
{
    // Matched as lower-case substrings, so "Permission Denied" matches, and so does any word that
    // contains "failed".
    static const QLatin1String markers[] = {
        QLatin1String("error:"),           QLatin1String("failed"),
        QLatin1String("not found"),        QLatin1String("permission denied"),
        QLatin1String("command not found"), QLatin1String("no such file"),
        QLatin1String("cannot open"),
    };
    const QString lower = text.toLower();
    for (const QLatin1String& marker : markers) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

void SessionAssistant::checkForCommandFailure()
{
    // With no marker in the last 50 lines, nothing is shown and no countdown starts.
    const QString recent = recentTerminalText(failureCheckLines);
    if (!looksLikeCommandFailure(recent))
        return;
    setIsSuggestionChipsVisible(true);
    scheduleSuggestionChipsAutoHide();
}

void SessionAssistant::scheduleSuggestionChipsAutoHide()
{
    m_suggestionChipsTimer.start(); // restarts a running countdown
}

void SessionAssistant::hideSuggestionChips()
{
    setIsSuggestionChipsVisible(false);
    // Stopping the countdown keeps an earlier start from firing after the chips are hidden.
    m_suggestionChipsTimer.stop();
}
