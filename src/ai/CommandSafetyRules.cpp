#include "ai/CommandSafetyRules.h"

#include "ai/ShellCommandLines.h"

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

// Files the system cannot start, or let anyone sign in, without.
const QString criticalFile = QStringLiteral(
    R"(/etc/(?:passwd|shadow|group|gshadow|sudoers|fstab|crypttab|inittab|login\.defs|nsswitch\.conf)"
    R"(|pam\.d/\S*|ssh/sshd_config|default/grub)|/boot/\S+|/(?:usr/)?s?bin/\S+|/(?:usr/)?lib(?:32|64|x32)?/\S+)");
// Other configuration: any file under /etc, and the dot files of the home
// folder (shell start-up files, ~/.ssh/authorized_keys and the like).
const QString configFile = QStringLiteral(R"(/etc/\S+|(?:~|\$HOME|\$\{HOME\})/\.[\w.-]+(?:/\S*)?)");

// Commands that replace or empty `target`: a > or >| redirection (not >>),
// truncate, cp from /dev/null, tee without -a, dd of=.
QString overwrites(const QString& target)
{
    const QString quotedTarget = optionalQuote + QStringLiteral("(?:") + target + QLatin1Char(')') + optionalQuote + wordEnd;
    return QStringLiteral(R"((?:^|\s)(?:\d*|&)>\|?\s*)") + quotedTarget + QLatin1Char('|')
        + command(QStringLiteral("truncate")) + hasTarget(target) + QLatin1Char('|')
        + command(QStringLiteral("cp|cat|install")) + QStringLiteral(R"((?:\s+-\S+)*\s+/dev/(?:null|zero)\s)")
        + sameCommand + quotedTarget + QLatin1Char('|') + command(QStringLiteral("tee"))
        + QStringLiteral("(?!") + sameCommand + QStringLiteral(R"(\s(?:-a|--append)\b))") + hasTarget(target)
        + QLatin1Char('|') + command(QStringLiteral("dd")) + sameCommand + QStringLiteral(R"(\bof=)") + quotedTarget;
}

struct CompiledRule
{
    CommandSafetyRules::Rule rule;
    QRegularExpression pattern;
    // Read against the command as written (and every script in it) rather
    // than against its simple commands one by one: for rules about how
    // commands are put together, such as a pipe into a shell.
    bool readsWholeText = false;
};

CompiledRule rule(const char* id, SafetyLevel level, const QString& pattern, const char* reason)
{
    return {{QString::fromLatin1(id), level, QString::fromUtf8(reason)},
            QRegularExpression(pattern, QRegularExpression::MultilineOption)};
}

CompiledRule wholeTextRule(const char* id, SafetyLevel level, const QString& pattern, const char* reason)
{
    CompiledRule compiled = rule(id, level, pattern, reason);
    compiled.readsWholeText = true;
    return compiled;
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
        wholeTextRule("fork-bomb", danger,
             QStringLiteral(R"(([A-Za-z_:.][\w:.]*)\s*\(\)\s*\{\s*\1\s*\|\s*\1\s*&\s*\})"),
             "A fork bomb: it starts copies of itself until the system runs out of processes "
             "and stops responding."),
        rule("recursive-permissions-system", danger,
             command(QStringLiteral("chmod|chown|chgrp")) + hasOption(QStringLiteral(R"(-[a-zA-Z]*R|--recursive\b)"))
                 + hasTarget(rootOrSystemFolder),
             "Changes the permissions or owner of every file under the root folder or a "
             "top-level system folder, which can leave the system unable to start or to sign in."),
        rule("overwrite-system-file", danger, overwrites(criticalFile),
             "Replaces or empties a file the system needs to start or to let anyone sign in, "
             "such as /etc/passwd, /etc/fstab or a program under /usr/bin. The old contents are gone."),
        rule("delete-system-file", danger, command(QStringLiteral("rm|unlink|shred")) + hasTarget(criticalFile),
             "Deletes a file the system needs to start or to let anyone sign in; without it the "
             "system may not start again."),
        rule("move-system-folder", danger,
             command(QStringLiteral("mv")) + QStringLiteral(R"((?:\s+-\S+)*\s+)") + optionalQuote + QStringLiteral("(?:")
                 + rootOrSystemFolder + QLatin1Char('|') + homeFolder + QLatin1Char(')') + optionalQuote + wordEnd,
             "Moves the root folder, your home folder or a top-level system folder away; programs "
             "and sign-in stop working at once."),
        rule("sync-delete-over-system", danger,
             command(QStringLiteral("rsync")) + hasOption(QStringLiteral(R"(--del(?:ete\S*)?\b)")) + sameCommand
                 + QStringLiteral(R"(\s)") + optionalQuote + QStringLiteral("(?:") + rootOrSystemFolder + QLatin1Char('|')
                 + homeFolder + QLatin1Char(')') + optionalQuote + QStringLiteral(R"((?=\s*$|\s+[\d&]*>))"),
             "Makes the root folder, your home folder or a system folder a copy of another folder, "
             "deleting everything there that the source does not have."),
        rule("extract-over-root", danger,
             command(QStringLiteral("tar|bsdtar")) + QStringLiteral("(?=") + sameCommand
                 + QStringLiteral(R"(\s(?:-[a-zA-Z]*x|--extract\b|--get\b)|\s+[a-wyzA-Z]*x[a-zA-Z]*\s))") + sameCommand
                 + QStringLiteral(R"(\s(?:-C\s*|--directory(?:=|\s+)))") + optionalQuote + QStringLiteral("/")
                 + optionalQuote + wordEnd,
             "Unpacks an archive over the root folder, replacing system files with whatever the "
             "archive holds."),
        rule("system-permissions", danger,
             command(QStringLiteral("chmod|chown|chgrp")) + hasTarget(QStringLiteral("/")) + QLatin1Char('|')
                 + command(QStringLiteral("setfacl"))
                 + hasOption(QStringLiteral(R"(-[a-zA-Z]*[Rbk]|--recursive\b|--remove-all\b|--set\b)"))
                 + hasTarget(rootOrSystemFolder),
             "Changes the permissions or owner of the root folder itself, or the access lists of "
             "every file under a system folder, which can leave the system unable to start or to sign in."),
        rule("partition-or-volume", danger,
             command(QStringLiteral("fdisk|sfdisk|cfdisk|gdisk|cgdisk")) + QStringLiteral("(?!") + sameCommand
                 + QStringLiteral(R"(\s(?:-l|--list|-s|--show-size)\b))") + hasTarget(diskDevice + QStringLiteral(R"(\S*)"))
                 + QLatin1Char('|') + command(QStringLiteral("parted")) + sameCommand
                 + QStringLiteral(R"(\s(?:mklabel|mktable|rm|mkpart|resizepart)\b)") + QLatin1Char('|')
                 + command(QStringLiteral("sgdisk")) + hasOption(QStringLiteral(R"(-Z|--zap-all\b|-o\b|--clear\b|-d)"))
                 + QLatin1Char('|') + command(QStringLiteral("blkdiscard|mkswap"))
                 + hasTarget(diskDevice + QStringLiteral(R"(\S*)")) + QLatin1Char('|')
                 + command(QStringLiteral("lvremove|vgremove|pvremove")) + QLatin1Char('|')
                 + command(QStringLiteral("zpool|zfs")) + QStringLiteral(R"((?:\s+-\S+)*\s+destroy\b)") + QLatin1Char('|')
                 + command(QStringLiteral("cryptsetup")) + QStringLiteral(R"((?:\s+-\S+)*\s+(?:luksFormat|erase|luksErase)\b)"),
             "Changes a disk's partition table or destroys a volume, a pool or a swap area; the data "
             "on it is lost."),
        rule("delete-user-home", danger,
             command(QStringLiteral("userdel|deluser"))
                 + QStringLiteral("(?:") + hasOption(QStringLiteral(R"(-[a-zA-Z]*r\b|--remove(?:-home|-all-files)?\b)"))
                 + QStringLiteral("|") + hasTarget(QStringLiteral("root")) + QLatin1Char(')'),
             "Deletes a user account together with its home folder and mail, or the root account "
             "itself; the files cannot be brought back."),

        wholeTextRule("download-into-shell", warning,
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
        rule("overwrite-config-file", warning, overwrites(configFile),
             "Replaces or empties a configuration file (under /etc, or a start-up or key file in "
             "your home folder). The old contents are gone."),
        rule("kill-system-process", warning,
             command(QStringLiteral("kill")) + QStringLiteral(R"((?:\s+-\S+)*\s+1)") + wordEnd + QLatin1Char('|')
                 + command(QStringLiteral("killall|pkill"))
                 + QStringLiteral(R"((?:\s+-\S+)*\s+(?:sshd|systemd|init|dbus-daemon|NetworkManager)\b)")
                 + QLatin1Char('|') + command(QStringLiteral("killall|pkill")) + sameCommand
                 + QStringLiteral(R"(\s(?:-u\s*|--user(?:=|\s+))root\b)"),
             "Stops the system's first process, the SSH server or every process of root; the "
             "machine, or your connection to it, may go down."),
        rule("crash-kernel", warning,
             QStringLiteral(R"((?:^|\s)\d*>{1,2}\|?\s*/proc/sysrq-trigger\b)") + QLatin1Char('|')
                 + command(QStringLiteral("tee")) + hasTarget(QStringLiteral("/proc/sysrq-trigger")),
             "Sends a command straight to the kernel: it can crash, restart or power off the "
             "machine at once, without saving anything."),
        rule("firewall-flush", warning,
             command(QStringLiteral("iptables|ip6tables|iptables-legacy|iptables-nft|ip6tables-legacy|ip6tables-nft"))
                 + hasOption(QStringLiteral(R"(-[a-zA-Z]*F\b|--flush\b|-X\b|--delete-chain\b|-P\s+\S+\s+DROP\b|--policy\s+\S+\s+DROP\b)"))
                 + QLatin1Char('|') + command(QStringLiteral("nft")) + QStringLiteral(R"((?:\s+-\S+)*\s+flush\s+ruleset\b)")
                 + QLatin1Char('|') + command(QStringLiteral("ufw")) + QStringLiteral(R"((?:\s+-\S+)*\s+(?:disable|reset)\b)")
                 + QLatin1Char('|') + command(QStringLiteral("firewall-cmd")) + hasOption(QStringLiteral(R"(--panic-on\b)")),
             "Removes the firewall's rules or makes it drop incoming traffic; the machine may be "
             "left open, or you may lose your connection to it."),
        rule("remove-crontab", warning, command(QStringLiteral("crontab")) + hasOption(QStringLiteral(R"(-[a-zA-Z]*r\b)")),
             "Deletes every scheduled job of the user at once, without keeping a copy."),
        rule("remove-password", warning,
             command(QStringLiteral("passwd")) + hasOption(QStringLiteral(R"(-[a-zA-Z]*d\b|--delete\b)")),
             "Removes the account's password, so anyone may be able to sign in to it without one."),
        rule("git-clean", warning,
             command(QStringLiteral("git")) + QStringLiteral(R"((?:\s+(?:-[Cc]\s+\S+|-\S+))*\s+clean\b)")
                 + hasOption(QStringLiteral(R"(-[a-zA-Z]*f|--force\b)")),
             "Deletes the files git does not track (with -x also the ignored ones, with -d whole "
             "folders); they are not in the repository and cannot be restored from it."),
        rule("container-prune", warning,
             command(QStringLiteral("docker|podman|nerdctl"))
                 + QStringLiteral(R"((?:\s+-\S+)*\s+(?:system\s+prune|volume\s+(?:prune|rm))\b)"),
             "Deletes stopped containers, unused images and networks, and with --volumes or a "
             "volume command the data kept in volumes."),
        rule("cluster-delete-all", warning,
             command(QStringLiteral("kubectl|oc")) + QStringLiteral(R"((?:\s+(?:-n\s+\S+|-\S+))*\s+delete\b)")
                 + QStringLiteral("(?:") + hasOption(QStringLiteral(R"(--all\b|--all-namespaces\b|-A\b)"))
                 + QStringLiteral(R"(|\s+(?:ns|namespaces?)\b))"),
             "Deletes every resource of a kind, or a whole namespace with everything in it, from "
             "the cluster."),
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
    const ShellCommandLines::Reading reading = ShellCommandLines::read(command);
    for (const CompiledRule& compiled : compiledRules()) {
        Q_ASSERT_X(compiled.pattern.isValid(), "CommandSafetyRules",
                   qPrintable(compiled.rule.id + QLatin1String(": ")
                              + compiled.pattern.errorString()));
        const QStringList& texts = compiled.readsWholeText ? reading.scripts : reading.lines;
        for (const QString& text : texts) {
            if (compiled.pattern.match(text).hasMatch())
                return compiled.rule;
        }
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
