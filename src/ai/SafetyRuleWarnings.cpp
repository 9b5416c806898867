// The warnings for risky commands that are often meant: processes,
// services, git, firewalls, containers and clusters.

#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- Warnings -------------------------------------------------------------

namespace {

// kill's targets, after its signal.
QStringList killTargets(const Words& w)
{
    // Index 1 is the word after "kill". Traced: "kill -9 -1" gives i = 2 and targets ["-1"]; "kill
    // -s KILL 1234" gives i = 3 and ["1234"]; "kill -- -1" leaves i = 1, and the "--" check below
    // moves it to 2.
    qsizetype i = 1;
    const QString first = w.at(1);
    // The listing options only print signal names and signal nothing, so they give no targets.
    if (first == QLatin1String("-l") || first == QLatin1String("-L") || first == QLatin1String("--list")
        || first == QLatin1String("--table"))
        return {};
    // These options take the signal as the next word, so targets start two words later; any other
    // leading option is the signal itself, as in "-9" or "-KILL".
    if (first == QLatin1String("-s") || first == QLatin1String("-n") || first == QLatin1String("--signal"))
        i = 3;
    else if (first.startsWith(QLatin1Char('-')) && first != QLatin1String("--"))
        i = 2;
    // A "--" ends the options, so a following "-1" is read as a target, the pid that stands for
    // every process the caller may signal.
    if (w.at(i) == QLatin1String("--"))
        ++i;
    return w.all().mid(i);
}

} // namespace

bool killsEveryProcess(const Words& w)
{
    // killall5 counts as killing every process whatever its arguments.
    if (w.is("killall5"))
        return true;
    return w.is("kill") && killTargets(w).contains(QStringLiteral("-1"));
}

bool forcePushes(const Words& w)
{
    // Only "git push" counts. gitSubcommand gives the verb's index, so the scan starts with the
    // words after it.
    if (gitVerb(w) != QLatin1String("push"))
        return false;
    const qsizetype verb = gitSubcommand(w);
    for (qsizetype i = verb + 1; i < w.size(); ++i) {
        const QString& word = w[i];
        // A refspec with a leading '+', such as "+main", forces that one ref. "--force-with-lease"
        // is neither exactly "--force" nor a short option, so it is not counted.
        if (word == QLatin1String("--force") || word.startsWith(QLatin1Char('+')))
            return true;
        // A cluster of short options holding 'f' counts, such as "-fu"; a lone "-" is skipped by
        // the size check.
        if (word.size() > 1 && word[0] == QLatin1Char('-') && word[1] != QLatin1Char('-')
            && word.contains(QLatin1Char('f')))
            return true;
    }
    return false;
}

bool rewritesHistory(const Words& w)
{
    const QString verb = gitVerb(w);
    // reset counts only with --hard, and the two filter tools always count.
    if (verb == QLatin1String("reset"))
        return w.has("--hard");
    if (verb == QLatin1String("filter-branch") || verb == QLatin1String("filter-repo"))
        return true;
    if (verb == QLatin1String("rebase")) {
        // These options act on a rebase already under way rather than starting one, so they don't
        // count; any other rebase does.
        for (const char* going : {"--abort", "--continue", "--skip", "--quit", "--edit-todo", "--show-current-patch"}) {
            if (w.has(going))
                return false;
        }
        return true;
    }
    return false;
}

bool deletesRecursively(const Words& w)
{
    return w.is("rm", "srm") && recursive(w);
}

namespace {

// The subcommand of systemctl and the like, after their options.
QString firstOperand(const Words& w, const QString& withValue = {}, const QStringList& longWithValue = {})
{
    // Words 1 onward are read for operands. Short letters in withValue and long names in
    // longWithValue take the next word as their value, so that value is not taken as the
    // subcommand. value(0) gives an empty string when there is no operand.
    return w.operands(1, withValue, longWithValue).value(0);
}

} // namespace

bool stopsService(const Words& w)
{
    if (w.is("systemctl")) {
        const QString verb = serviceManagerOperands(w).value(0);
        for (const char* stop : {"stop", "disable", "mask", "kill", "isolate"}) {
            if (verb == QLatin1String(stop))
                return true;
        }
        return false;
    }
    // These take "NAME ACTION", so the action is the second operand: "service nginx stop".
    if (w.is("service", "rc-service"))
        return w.operands().value(1) == QLatin1String("stop");
    return false;
}

bool shutsDown(const Words& w)
{
    // -c cancels a pending shutdown and -k only warns users, so neither counts.
    if (w.is("shutdown"))
        return !w.flag(QLatin1Char('c')) && !w.flag(QLatin1Char('k'));
    // -w or --wtmp-only only writes the wtmp record, so it takes no action.
    if (w.is("reboot", "poweroff", "halt", "pm-suspend", "pm-hibernate", "pm-suspend-hybrid", "zzz", "ZZZ"))
        return !w.flag(QLatin1Char('w'), {"wtmp-only"});
    if (w.is("systemctl", "loginctl")) {
        // -H/--host and -M/--machine take a value, which must not be read as the verb: "systemctl
        // -H box reboot" gives "reboot".
        const QString verb = firstOperand(w, QStringLiteral("HM"), {QStringLiteral("host"), QStringLiteral("machine")});
        for (const char* power : {"reboot", "poweroff", "halt", "rescue", "emergency", "kexec", "suspend",
                                  "hibernate", "hybrid-sleep", "suspend-then-hibernate", "soft-reboot"}) {
            if (verb == QLatin1String(power))
                return true;
        }
        return false;
    }
    if (w.is("init", "telinit")) {
        const QString level = w.operands().value(0);
        // Runlevels 0 and 6 halt and reboot; 1, s, S and single drop to single-user mode. Each of
        // these ends normal running.
        for (const char* down : {"0", "1", "6", "s", "S", "single"}) {
            if (level == QLatin1String(down))
                return true;
        }
        return false;
    }
    // -e/--exec, --force or -f boots a kernel. A kexec with none of the load, unload, status or
    // -p/-u/-S options also counts.
    if (w.is("kexec"))
        return w.flag(QLatin1Char('e'), {"exec", "force"}) || w.flag(QLatin1Char('f'))
            || !(w.flag(QLatin1Char('l'), {"load", "load-panic", "unload", "status"}) || w.flag(QLatin1Char('p'))
                 || w.flag(QLatin1Char('u')) || w.flag(QLatin1Char('S')));
    if (w.is("rtcwake")) {
        const QString mode = w.value(QLatin1Char('m'), "mode");
        // Only these four modes leave the machine running. Without -m the mode is empty and
        // matches none of them, so a plain rtcwake counts.
        return !(mode == QLatin1String("no") || mode == QLatin1String("show") || mode == QLatin1String("disable")
                 || mode == QLatin1String("on"));
    }
    // Writing a state name to /sys/power/state suspends or hibernates the machine.
    for (const Write& write : writesOf(w)) {
        if (write.target == QLatin1String("/sys/power/state"))
            return true;
    }
    return false;
}

bool overwritesConfigFile(const Words& w)
{
    // Only replacing or emptying writes count here; appends and in-place edits are left out.
    return writesTo(w, [](const PathClass& c) { return c.configFile; }, {WriteKind::replace, WriteKind::empty});
}

namespace {

const QSet<QString>& systemProcesses()
{
    // The set is built once, on first call, and shared by later calls.
    static const QSet<QString> names{QStringLiteral("sshd"), QStringLiteral("sshd-session"),
                                     QStringLiteral("systemd"), QStringLiteral("init"),
                                     QStringLiteral("dbus-daemon"), QStringLiteral("dbus-broker"),
                                     QStringLiteral("NetworkManager"), QStringLiteral("systemd-networkd"),
                                     QStringLiteral("systemd-logind"), QStringLiteral("ssh")};
    return names;
}

// A pattern or name that starts with a system process's name.
bool namesSystemProcess(const QString& pattern)
{
    // baseName drops any directory, and a pgrep-style '^' anchor is removed. Then the leading run
    // of letters, digits and '-' is compared: "^sshd.*" gives "sshd", but "sshdx" gives "sshdx",
    // which is not in the set.
    QString name = ShellCommandLines::baseName(pattern);
    if (name.startsWith(QLatin1Char('^')))
        name.remove(0, 1);
    qsizetype end = 0;
    while (end < name.size() && (name[end].isLetterOrNumber() || name[end] == QLatin1Char('-')))
        ++end;
    return systemProcesses().contains(name.left(end));
}

// A word that finds a system process's id: $(pidof sshd), $(cat /run/sshd.pid).
bool findsSystemProcessId(const QString& word)
{
    // The word is only tokenised when it holds one of these hints that it looks up a process id.
    if (!(word.contains(QLatin1String("pidof")) || word.contains(QLatin1String("grep"))
          || word.contains(QLatin1String(".pid")) || word.contains(QLatin1String("MainPID"))))
        return false;
    QString token;
    // The loop runs one past the end with a space there, so the last token is checked as well:
    // "$(pidof sshd)" yields "pidof" and then "sshd", which matches.
    for (qsizetype i = 0; i <= word.size(); ++i) {
        const QChar c = i < word.size() ? word[i] : QChar(QLatin1Char(' '));
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) {
            token += c;
        } else {
            // "ssh" is skipped, so "$(pidof ssh)", which finds client processes, does not count.
            if (token != QLatin1String("ssh") && systemProcesses().contains(token))
                return true;
            token.clear();
        }
    }
    return false;
}

} // namespace

bool killsSystemProcess(const Words& w)
{
    if (w.is("kill")) {
        for (const QString& target : killTargets(w)) {
            // Pid 1 is init.
            if (target == QLatin1String("1") || findsSystemProcessId(target))
                return true;
        }
        return false;
    }
    if (!w.is("killall", "pkill"))
        return false;
    // Any killall or pkill limited to root's processes counts, whatever name it is given.
    const QString user = w.value(QLatin1Char('u'), "user");
    if (user == QLatin1String("root"))
        return true;
    // These options take a value, so their values are kept out of the list of process names.
    const QStringList operands = w.operands(1, QStringLiteral("usoyUgGPtFe"), {QStringLiteral("user"),
                                                                              QStringLiteral("signal"),
                                                                              QStringLiteral("older-than"),
                                                                              QStringLiteral("younger-than"),
                                                                              QStringLiteral("pidfile")});
    for (const QString& operand : operands) {
        if (namesSystemProcess(operand) && operand != QLatin1String("ssh"))
            return true;
    }
    const QString pidFile = w.value(QLatin1Char('F'), "pidfile");
    // isNull tells an absent -F/--pidfile apart from one that was given.
    return !pidFile.isNull() && findsSystemProcessId(pidFile);
}

bool crashesKernel(const Words& w)
{
    for (const Write& write : writesOf(w)) {
        // Any write to /proc/sysrq-trigger counts, whatever is written.
        if (write.target == QLatin1String("/proc/sysrq-trigger"))
            return true;
    }
    return false;
}

bool isIptables(const Words& w)
{
    // Variants such as "iptables-nft" and "ip6tables-legacy" match. The -save and -restore tools
    // only dump or load rules, so they are excluded.
    return (w.name.startsWith(QLatin1String("iptables")) || w.name.startsWith(QLatin1String("ip6tables")))
        && !w.name.endsWith(QLatin1String("-save")) && !w.name.endsWith(QLatin1String("-restore"));
}

bool flushesFirewall(const Words& w)
{
    if (isIptables(w)) {
        if (w.flag(QLatin1Char('F'), {"flush", "delete-chain"}) || w.has("-X"))
            return true;
        // The policy is two words after -P, past the chain. In "iptables -P INPUT DROP", i = 1 and
        // w[3] = "DROP". The bound i + 2 < size keeps w[i + 2] in range, and the match ignores
        // case.
        for (qsizetype i = 1; i + 2 < w.size(); ++i) {
            if ((w[i] == QLatin1String("-P") || w[i] == QLatin1String("--policy"))
                && w[i + 2].compare(QLatin1String("DROP"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    if (w.is("nft")) {
        const QStringList operands = w.operands();
        // Only "flush ruleset" as adjacent operands counts. Flushing a single table or chain does
        // not.
        for (qsizetype i = 0; i + 1 < operands.size(); ++i) {
            if (operands[i] == QLatin1String("flush") && operands[i + 1] == QLatin1String("ruleset"))
                return true;
        }
        return false;
    }
    if (w.is("ufw")) {
        const QString verb = w.operands().value(0);
        return verb == QLatin1String("disable") || verb == QLatin1String("reset");
    }
    if (w.is("firewall-cmd"))
        return w.flag(QChar(), {"panic-on"});
    return false;
}

bool removesCrontab(const Words& w)
{
    return w.is("crontab") && w.flag(QLatin1Char('r'));
}

bool removesPassword(const Words& w)
{
    return w.is("passwd") && w.flag(QLatin1Char('d'), {"delete"});
}

bool cleansGitFiles(const Words& w)
{
    return gitVerb(w) == QLatin1String("clean") && w.flag(QLatin1Char('f'), {"force"});
}

bool prunesContainers(const Words& w)
{
    if (!w.is("docker", "podman", "nerdctl"))
        return false;
    // engineOperands skips the engine's own options. "docker system prune" and "docker volume rm
    // x" count; "docker image prune" does not.
    const QStringList& operands = engineOperands(w);
    const QString what = operands.value(0);
    const QString verb = operands.value(1);
    return (what == QLatin1String("system") && verb == QLatin1String("prune"))
        || (what == QLatin1String("volume") && (verb == QLatin1String("prune") || verb == QLatin1String("rm")));
}

bool deletesWholeCluster(const Words& w)
{
    if (!w.is("kubectl", "oc"))
        return false;
    const QStringList operands = clusterOperands(w);
    if (operands.value(0) != QLatin1String("delete"))
        return false;
    // Any delete across all namespaces counts, whatever kind it names.
    if (w.flag(QLatin1Char('A'), {"all", "all-namespaces"}))
        return true;
    // The kind comes before any '/' and may be a comma list: "pods,ns/dev" gives "pods" and "ns",
    // and "ns" counts.
    const QString kind = operands.value(1).section(QLatin1Char('/'), 0, 0);
    for (const QString& one : kind.split(QLatin1Char(','))) {
        if (one == QLatin1String("ns") || one == QLatin1String("namespace") || one == QLatin1String("namespaces"))
            return true;
    }
    return false;
}

} // namespace safety_rules
