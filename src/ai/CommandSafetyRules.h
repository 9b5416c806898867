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
// simple commands, each peeled of the wrappers and runners it goes through,
// with the scripts it hands on read too (sh -c, a script piped or
// here-documented into a shell, ssh's remote command, a container's command,
// an interpreter's one-liner, find -exec). The rules look at the words of
// each simple command, so an argument that merely mentions "rm" or "mkfs"
// (echo rm -rf /, grep "rm -rf" file, man mkfs) does not count, and a
// command that only shows its --help runs at once. Targets are judged by
// what they are: the root, a top- or second-level system folder, a home
// folder (also through ~user, $HOME, .., globs and a cd before), a disk
// device, a file the system needs.
//
// What the reader cannot read to its end (too deep, too many wrappers, too
// long, a quote never closed) is held back with a warning that says why.
// Every rule works on the reader's words in time linear in them.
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
