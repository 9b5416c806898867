/*
 * Gives each assistant action its display title and its system prompt. fromTitle() inverts title()
 * by testing every action from all() in turn, so titles must stay distinct and each new action
 * needs a case in both switches and an entry in all().
 */
#include "ai/AIAction.h"

QList<AIAction> AIActions::all()
{
    // The order here is the order the views list the actions in, and the order fromTitle() tries
    // them.
    return {AIAction::explain,   AIAction::fixError,       AIAction::suggestCommand,
            AIAction::summarize, AIAction::naturalToShell, AIAction::improveSafety};
}

QString AIActions::title(AIAction action)
{
    switch (action) {
    case AIAction::explain:
        return QStringLiteral("Explain");
    case AIAction::fixError:
        return QStringLiteral("Fix Error");
    case AIAction::suggestCommand:
        return QStringLiteral("Suggest Command");
    case AIAction::summarize:
        return QStringLiteral("Summarize");
    case AIAction::naturalToShell:
        return QStringLiteral("Natural \u2192 Shell");
    case AIAction::improveSafety:
        return QStringLiteral("Make Safer");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return QString();
}

std::optional<AIAction> AIActions::fromTitle(const QString& text)
{
    for (AIAction action : all()) {
        // An exact, case-sensitive match: "explain" finds nothing.
        if (title(action) == text)
            return action;
    }
    return std::nullopt;
}

namespace {

QString taskLine(AIAction action)
{
    switch (action) {
    case AIAction::explain:
        return QStringLiteral("Explain the selected terminal output clearly.");
    case AIAction::fixError:
        return QStringLiteral("Diagnose the error and suggest a fix.");
    case AIAction::suggestCommand:
        return QStringLiteral("Suggest the best shell command for the task.");
    case AIAction::summarize:
        return QStringLiteral("Summarize what happened in the terminal output.");
    case AIAction::naturalToShell:
        return QStringLiteral("Convert the natural language request to a shell command.");
    case AIAction::improveSafety:
        return QStringLiteral("Rewrite the command to be safer. Explain the risks.");
    }
    return QString();
}

} // namespace

QString AIActions::systemPrompt(AIAction action)
{
    // Built once on first use and shared by every action's prompt.
    static const QString preamble = QStringLiteral(
        "You are an expert shell/Linux assistant embedded in a terminal SSH client called "
        "Brisvane.\n"
        "Be concise: 2\u20134 line explanations. Format actionable commands in ```bash code "
        "blocks```.\n"
        "Never suggest commands that could be destructive without explicit warning.\n");
    // The preamble ends with a line feed, so the task line starts on its own line.
    return preamble + taskLine(action);
}
