#pragma once

#include <QList>
#include <QString>

#include <optional>

// The six things a user can ask the assistant for. The title is what the
// views show and the action's identity as text.
enum class AIAction { explain, fixError, suggestCommand, summarize, naturalToShell, improveSafety };

namespace AIActions {

// Every action, in the order the views list them.
QList<AIAction> all();
// "Explain", "Fix Error", "Suggest Command", "Summarize", "Natural → Shell", "Make Safer".
QString title(AIAction action);
// The action whose title is exactly `title`; none for any other text.
std::optional<AIAction> fromTitle(const QString& title);
// The shared preamble followed by the action's task line (no final line feed).
QString systemPrompt(AIAction action);

} // namespace AIActions
