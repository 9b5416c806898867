#pragma once

#include "ai/SafetyWarning.h"

#include <QList>
#include <QString>

#include <optional>

// The short list of shell commands that are held back for the safety alert
// before the assistant runs them. Danger: commands that destroy a system,
// a home folder or a disk beyond recovery; warning: commands that are risky
// but often meant.
//
// A command is read as a shell would run it (ShellCommandLines): cut into
// simple commands at every separator, each peeled of the wrappers it runs
// through (sudo, env, nice, timeout, xargs, busybox and the like, with
// their options), with the scripts handed to sh -c, su -c, eval and command
// substitutions read too, and find's -exec and -delete turned into what they
// do. A rule matches only where such a command starts, so an argument that
// merely mentions "rm" or "mkfs" (echo rm -rf /, grep "rm -rf" file,
// man mkfs) does not count. A few rules (a fork bomb, a download piped into
// a shell) read the command as written instead.
//
// This is a second look at commands a model suggested, not a guard against
// someone hiding a command on purpose: a name put together from pieces
// (r""m, ${IFS} for a space, a variable holding the name), text decoded and
// piped into a shell (base64 -d | sh), a script file, an alias or a function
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
