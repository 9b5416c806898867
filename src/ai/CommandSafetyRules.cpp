#include "ai/CommandSafetyRules.h"

#include <QRegularExpression>

#include <vector>

namespace {

// Where a simple command starts: a line's start or a shell separator.
const QString commandStart = QStringLiteral(R"((?:^|[;&|({`\n]|\$\()\s*)");
// Words that may stand before the command itself: keywords, variable
// assignments, and runners such as sudo (with its options; -u and the like
// take a value).
const QString runnerWords = QStringLiteral(
    R"((?:(?:sudo|doas)(?:\s+(?:-[ugCDhprtTU]\s*(?!-)\S+|-\S+))*\s+)"
    R"(|(?:env|nohup|time|nice|exec|command|then|do|else|!)\s+(?:-\S+\s+)*)"
    R"(|[A-Za-z_]\w*=\S*\s+)*)");
// The end of a word in the command line.
const QString wordEnd = QStringLiteral(R"((?=$|[\s;&|)}`]))");
// The rest of the same simple command.
const QString sameCommand = QStringLiteral(R"([^;&|\n]*)");
const QString optionalQuote = QStringLiteral(R"(["']?)");
// "/", "/*" and the top-level system folders, with or without "/" or "/*".
const QString rootOrSystemFolder = QStringLiteral(
    R"(/(?:(?:bin|boot|dev|etc|home|lib|lib32|lib64|libx32|opt|root|sbin|srv|usr|var)/?)?\*?)");
const QString homeFolder = QStringLiteral(R"((?:~|\$HOME|\$\{HOME\})/?\*?)");
// Whole disks, partitions and volumes (not /dev/null, ttys and the like).
const QString diskDevice = QStringLiteral(
    R"(/dev/(?:[shv]d[a-z]|xvd[a-z]|nvme\d|mmcblk\d|md\d|dm-\d|disk/|mapper/))");
const QString shell = QStringLiteral(R"((?:ba|z|da|k|fi|c|tc)?sh)");

// The named command (an alternation is fine) where a simple command starts,
// also when called by its path.
QString command(const QString& name)
{
    return commandStart + runnerWords + QStringLiteral(R"((?:\S*/)?(?:)") + name + QLatin1Char(')')
        + wordEnd;
}

// Somewhere later in the same simple command, an option word.
QString hasOption(const QString& option)
{
    return QStringLiteral("(?=") + sameCommand + QStringLiteral(R"(\s(?:)") + option
        + QStringLiteral("))");
}

// Somewhere later in the same simple command, an argument naming a target.
QString hasTarget(const QString& target)
{
    return sameCommand + QStringLiteral(R"(\s)") + optionalQuote + QStringLiteral("(?:") + target
        + QLatin1Char(')') + optionalQuote + wordEnd;
}

const QString recursiveFlag = QStringLiteral(R"(-[a-zA-Z]*[rR]|--recursive\b)");

struct CompiledRule
{
    CommandSafetyRules::Rule rule;
    QRegularExpression pattern;
};

CompiledRule rule(const char* id, SafetyLevel level, const QString& pattern, const char* reason)
{
    return {{QString::fromLatin1(id), level, QString::fromUtf8(reason)},
            QRegularExpression(pattern, QRegularExpression::MultilineOption)};
}

const std::vector<CompiledRule>& compiledRules()
{
    using enum SafetyLevel;
    static const std::vector<CompiledRule> table{
        rule("delete-system-or-home", danger,
             command(QStringLiteral("rm")) + hasOption(recursiveFlag)
                 + hasTarget(rootOrSystemFolder + QLatin1Char('|') + homeFolder),
             "Recursive delete of the root folder, your home folder or a top-level system "
             "folder. Deleted files do not go to the trash and the system may not start again."),
        rule("make-file-system", danger,
             command(QStringLiteral(R"(mkfs(?:\.\w+)?|mke2fs)"))
                 + QLatin1Char('|') + command(QStringLiteral("wipefs")) + hasOption(QStringLiteral(R"(-[a-zA-Z]*a|--all\b)")),
             "Creates a new file system or wipes the signatures of the existing one, which "
             "erases everything on that device."),
        rule("write-disk-device", danger,
             command(QStringLiteral("dd")) + sameCommand + QStringLiteral(R"(\bof=)") + optionalQuote
                 + diskDevice + QLatin1Char('|') + QStringLiteral(R"(>\s*)") + optionalQuote
                 + diskDevice + QLatin1Char('|') + command(QStringLiteral("shred|tee"))
                 + hasTarget(diskDevice + QStringLiteral(R"(\S*)")),
             "Writes straight onto a disk device, overwriting its partitions and file systems."),
        rule("fork-bomb", danger,
             QStringLiteral(R"(([A-Za-z_:.][\w:.]*)\s*\(\)\s*\{\s*\1\s*\|\s*\1\s*&\s*\})"),
             "A fork bomb: it starts copies of itself until the system runs out of processes "
             "and stops responding."),
        rule("recursive-permissions-system", danger,
             command(QStringLiteral("chmod|chown|chgrp")) + hasOption(QStringLiteral(R"(-[a-zA-Z]*R|--recursive\b)"))
                 + hasTarget(rootOrSystemFolder),
             "Changes the permissions or owner of every file under the root folder or a "
             "top-level system folder, which can leave the system unable to start or to sign in."),

        rule("download-into-shell", warning,
             command(QStringLiteral("curl|wget")) + QStringLiteral(R"([^;&\n]*\|\s*)") + runnerWords
                 + shell + wordEnd + QLatin1Char('|') + command(shell)
                 + QStringLiteral(R"(\s+(?:-\S+\s+)*)") + optionalQuote
                 + QStringLiteral(R"((?:<\(|\$\()\s*(?:curl|wget)\b)"),
             "Runs a script downloaded from the network without showing it first."),
        rule("kill-every-process", warning,
             command(QStringLiteral("kill")) + QStringLiteral(R"((?:\s+(?:-s\s+\S+|-\S+))+\s+-1)")
                 + wordEnd,
             "Sends the signal to every process you may signal, which ends your session and "
             "everything running in it."),
        rule("force-push", warning,
             command(QStringLiteral("git")) + QStringLiteral(R"((?:\s+(?:-[Cc]\s+\S+|-\S+))*\s+push\b)")
                 + hasOption(QStringLiteral(R"(--force)") + wordEnd
                             + QStringLiteral(R"(|-[a-zA-Z]*f\b|\+\S)")),
             "Overwrites the branch on the remote, which can discard commits that others pushed."),
        rule("rewrite-history", warning,
             command(QStringLiteral("git")) + QStringLiteral(R"((?:\s+(?:-[Cc]\s+\S+|-\S+))*\s+)")
                 + QStringLiteral(R"((?:reset\b)") + hasOption(QStringLiteral(R"(--hard\b)"))
                 + QStringLiteral(R"(|filter-branch\b|filter-repo\b|rebase\b(?!)") + sameCommand
                 + QStringLiteral(R"(\s--(?:abort|continue|skip|quit|edit-todo)\b)))"),
             "Rewrites the repository's history or throws away uncommitted changes; what is not "
             "kept elsewhere is lost."),
        rule("recursive-delete", warning, command(QStringLiteral("rm")) + hasOption(recursiveFlag),
             "Deletes folders with everything in them. Deleted files do not go to the trash."),
        rule("stop-service", warning,
             command(QStringLiteral("systemctl")) + QStringLiteral(R"((?:\s+-\S+)*\s+(?:stop|disable|mask|kill|isolate)\b)")
                 + QLatin1Char('|') + command(QStringLiteral("service"))
                 + QStringLiteral(R"(\s+\S+\s+stop\b)"),
             "Stops or disables a system service; whatever depends on it stops working."),
        rule("shut-down", warning,
             command(QStringLiteral("shutdown|reboot|poweroff|halt")) + QLatin1Char('|')
                 + command(QStringLiteral("systemctl"))
                 + QStringLiteral(R"((?:\s+-\S+)*\s+(?:reboot|poweroff|halt|rescue|emergency)\b)")
                 + QLatin1Char('|') + command(QStringLiteral("init")) + QStringLiteral(R"(\s+[016])")
                 + wordEnd,
             "Shuts down or restarts the machine, which ends every session on it."),
        rule("administrator-rights", warning, command(QStringLiteral("sudo|doas|pkexec")),
             "Runs with administrator rights, so a mistake can change or damage the whole system."),
    };
    return table;
}

} // namespace

const QList<CommandSafetyRules::Rule>& CommandSafetyRules::rules()
{
    static const QList<Rule> list = [] {
        QList<Rule> rules;
        for (const CompiledRule& compiled : compiledRules())
            rules.append(compiled.rule);
        return rules;
    }();
    return list;
}

std::optional<CommandSafetyRules::Rule> CommandSafetyRules::match(const QString& command)
{
    for (const CompiledRule& compiled : compiledRules()) {
        Q_ASSERT_X(compiled.pattern.isValid(), "CommandSafetyRules",
                   qPrintable(compiled.rule.id + QLatin1String(": ")
                              + compiled.pattern.errorString()));
        if (compiled.pattern.match(command).hasMatch())
            return compiled.rule;
    }
    return std::nullopt;
}

std::optional<SafetyWarning> CommandSafetyRules::check(const QString& command)
{
    const std::optional<Rule> rule = match(command);
    if (!rule)
        return std::nullopt;
    return SafetyWarning{command, rule->level, rule->reason};
}
