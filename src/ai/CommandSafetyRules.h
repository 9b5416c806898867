#pragma once

#include "ai/SafetyWarning.h"

#include <QList>
#include <QString>

#include <optional>

// The short list of shell commands that are held back for the safety alert
// before the assistant runs them. Danger: commands that destroy data or the
// system beyond recovery; warning: commands that are risky but often meant.
// A rule matches only where a simple command starts (the line's start, or
// after ; & | ( { ` or $(, optionally behind sudo, doas, env, nohup, time,
// nice, exec or command), so an argument that merely mentions "rm" or
// "mkfs" does not count.
//
// This is a second look at commands a model suggested, not a guard against
// someone hiding a command on purpose: a quoted or computed command name
// passes. Rules are tried in order and the first match decides; the dangers
// come first, and the plain sudo rule last, so a more telling reason wins.
class CommandSafetyRules
{
public:
    struct Rule
    {
        // Stable name, for tests and logs.
        QString id;
        SafetyLevel level = SafetyLevel::warning;
        // What the command does and why that is risky, shown as written.
        QString reason;
    };

    // Every rule, in the order they are tried.
    static const QList<Rule>& rules();
    // The first rule the command matches, or none.
    static std::optional<Rule> match(const QString& command);
    // The warning the safety alert shows for the command, or none when the
    // command may run at once. The warning's command is the given text.
    static std::optional<SafetyWarning> check(const QString& command);
};
