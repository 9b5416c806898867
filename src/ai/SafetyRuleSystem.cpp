// The warnings and dangers for the system's own files, packages, logs,
// processes, services and administrators.

#include "ai/ProgramNameSet.h"
#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- Critical files' permissions --------------------------------------------

namespace {

// What a chmod mode does to a file's permissions, as far as the system's
// needs go. A mode without "who" counts for everyone, except that the
// usual umask keeps others from gaining write.
struct ModeChange
{
    // These fields only ever record losses and gains the new mode brings. They are set by OR
    // across every clause, so a later clause can add a flag but never clear one that an earlier
    // clause set.
    bool ownerLosesRead = false;
    bool ownerLosesExec = false; // with -R: folders can no longer be entered
    bool groupGainsWrite = false;
    bool othersGainWrite = false;
    bool othersLoseRead = false;
    bool othersGainRead = false;
};

// Returns a ModeChange for either an octal mode or a symbolic one. An octal mode sets the bits
// outright, so "loses" there means the bit is absent from the new mode. A symbolic mode is read
// clause by clause, split on commas.
ModeChange modeChange(const QString& mode)
{
    ModeChange m;
    // An empty mode is never taken as octal, so it falls through to the symbolic loop and yields
    // no flags.
    bool octal = !mode.isEmpty();
    for (QChar c : mode)
        octal = octal && c >= QLatin1Char('0') && c <= QLatin1Char('7');
    if (octal) {
        // Only the last three digits count, so setuid and sticky digits are dropped and short
        // modes are padded. For example, "4755" becomes "755" and "7" becomes "007".
        const QString digits = QString(mode).rightJustified(3, QLatin1Char('0')).right(3);
        const int owner = digits[0].digitValue();
        const int group = digits[1].digitValue();
        const int others = digits[2].digitValue();
        // Example: "600" gives owner 6 (read but no execute, so ownerLosesExec), group 0 and
        // others 0 (othersLoseRead). In octal, exactly one of othersLoseRead and othersGainRead is
        // set.
        m.ownerLosesRead = !(owner & 4);
        m.ownerLosesExec = !(owner & 1);
        m.groupGainsWrite = group & 2;
        m.othersGainWrite = others & 2;
        m.othersLoseRead = !(others & 4);
        m.othersGainRead = others & 4;
        return m;
    }
    // Each comma-separated clause, such as "u+x,go-w", is parsed on its own.
    for (const QString& clause : mode.split(QLatin1Char(','))) {
        qsizetype i = 0;
        QString who;
        while (i < clause.size() && QStringLiteral("ugoa").contains(clause[i]))
            who += clause[i++];
        // An empty "who" counts for the owner, and for others only where reading is concerned.
        // Group and others gain write only when named by g, o or a. So "+w" raises neither write
        // flag, while "o+w" or "a+w" does.
        const bool user = who.isEmpty() || who.contains(QLatin1Char('u')) || who.contains(QLatin1Char('a'));
        const bool group = who.contains(QLatin1Char('g')) || who.contains(QLatin1Char('a'));
        const bool others = who.contains(QLatin1Char('o')) || who.contains(QLatin1Char('a'));
        const bool everyone = others || who.isEmpty();
        while (i < clause.size()) {
            // The character after "who" is taken as the operator. If it is not "+", "-" or "=",
            // its permission letters are read but change nothing. The inner loop allows chained
            // operators such as "u+r-w".
            const QChar op = clause[i++];
            QString perms;
            while (i < clause.size() && !QStringLiteral("+-=").contains(clause[i]))
                perms += clause[i++];
            const bool r = perms.contains(QLatin1Char('r'));
            const bool wr = perms.contains(QLatin1Char('w'));
            const bool x = perms.contains(QLatin1Char('x'));
            const bool bigX = perms.contains(QLatin1Char('X'));
            // "-" only takes permissions away, so no gain flag is set. For example, "u-x" sets
            // ownerLosesExec.
            if (op == QLatin1Char('-')) {
                m.ownerLosesRead |= user && r;
                m.ownerLosesExec |= user && (x || bigX);
                m.othersLoseRead |= everyone && r;
            } else if (op == QLatin1Char('=')) {
                m.ownerLosesRead |= user && !r;
                m.ownerLosesExec |= user && !x && !bigX;
                m.othersLoseRead |= everyone && !r;
                m.groupGainsWrite |= group && wr;
                m.othersGainWrite |= others && wr;
                m.othersGainRead |= everyone && r;
            } else if (op == QLatin1Char('+')) {
                m.groupGainsWrite |= group && wr;
                m.othersGainWrite |= others && wr;
                m.othersGainRead |= everyone && r;
            }
        }
    }
    return m;
}

// chmod's mode and the paths it changes. A mode may start with "-"
// (chmod -w file), so options are told apart by their letters.
bool chmodArguments(const Words& w, QString* mode, QStringList* paths)
{
    // Once "--" has been seen, every later word is the mode or a path, even if it starts with "-".
    bool optionsEnded = false;
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& word = w[i];
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Long options other than --reference, such as --verbose, are skipped without taking a
        // value.
        if (!optionsEnded && word.startsWith(QLatin1String("--"))) {
            if (word.startsWith(QLatin1String("--reference")))
                return false; // the mode of another file: not known here
            continue;
        }
        // A dash word counts as a mode only when every letter after the dash is a mode letter. So
        // "-w" or "-x" is the mode, while "-R" or "-v" is an option. In "chmod -R 755 /etc", the
        // mode is "755" and the paths are ["/etc"].
        bool modeLetters = word.size() > 1 && word[0] == QLatin1Char('-');
        for (qsizetype k = 1; k < word.size() && modeLetters; ++k)
            modeLetters = QStringLiteral("rwxXstugoa+-=,01234567").contains(word[k]);
        if (!optionsEnded && word.startsWith(QLatin1Char('-')) && !modeLetters)
            continue;
        // The first word that is not an option becomes the mode, and every later one a path. This
        // relies on the caller passing a null QString.
        if (mode->isNull())
            *mode = word;
        else
            paths->append(word);
    }
    // False when no mode word was found at all, as in a bare "chmod -R".
    return !mode->isNull();
}

// The owner a chown gives ("user", "user:group", "user.group"); empty
// when it only changes the group or takes another file's owner.
QString newOwner(const Words& w, QStringList* paths)
{
    // With --reference the new owner comes from another file and cannot be known here.
    if (w.flag(QChar(), {"reference"}))
        return {};
    const QStringList operands = w.operands();
    if (operands.size() < 2)
        return {};
    *paths = operands.mid(1);
    QString owner = operands.first().section(QLatin1Char(':'), 0, 0);
    if (!operands.first().contains(QLatin1Char(':')))
        owner = owner.section(QLatin1Char('.'), 0, 0);
    return owner;
}

// Losing read for the owner, or giving group or others write, counts against any critical entry.
// The other changes count only against entries they affect: others losing read for readableByAll
// entries, others gaining read for secret ones, and owner losing execute for executables or for
// folders walked with -R.
bool breaksAccess(const ModeChange& m, const CriticalFiles::Entry& entry, bool throughFolders)
{
    using Access = CriticalFiles::Access;
    return m.ownerLosesRead || m.groupGainsWrite || m.othersGainWrite
        || (entry.access == Access::readableByAll && m.othersLoseRead)
        || (entry.access == Access::secret && m.othersGainRead)
        || ((entry.executable || throughFolders) && m.ownerLosesExec);
}

// What a chmod or a chown changes: the mode or the new owner, and the
// paths; none when not known (another file's mode or owner taken).
struct PermissionChange
{
    // When mode is false, owner holds a non-empty name and change stays all false.
    bool mode = false; // chmod; otherwise chown
    ModeChange change;
    QString owner;
    QStringList paths;
};

// Yields nothing for any command other than chmod or chown, and when the mode or owner cannot be
// read.
std::optional<PermissionChange> permissionChange(const Words& w)
{
    PermissionChange result;
    if (w.is("chmod")) {
        QString mode;
        if (!chmodArguments(w, &mode, &result.paths))
            return std::nullopt;
        result.mode = true;
        result.change = modeChange(mode);
    } else if (w.is("chown")) {
        result.owner = newOwner(w, &result.paths);
        if (result.owner.isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return result;
}

// Both the name and the numeric id 0 count as root.
bool isRoot(const QString& owner)
{
    return owner == QLatin1String("root") || owner == QLatin1String("0");
}

} // namespace

// With -R, the critical entries held below each path are checked; otherwise, only those the path
// itself names. chmod counts when it breaks access to a non-log entry. chown counts when it gives
// a file that CriticalFiles::ownedByRoot expects root to own to a user other than root. For
// example, "chown -R me /etc" counts through /etc's entries.
bool changesSystemFilePermissions(const Words& w)
{
    const std::optional<PermissionChange> p = permissionChange(w);
    // A chown to root is never counted here, since root owning a system file breaks nothing.
    if (!p || (!p->mode && isRoot(p->owner)))
        return false;
    const bool throughFolders = recursive(w);
    for (const QString& path : p->paths) {
        const PathClass c = classify(w, path);
        for (const CriticalFiles::Entry* entry : throughFolders ? c.below : c.named) {
            if (p->mode ? entry->kind != CriticalFiles::Kind::logs && breaksAccess(p->change, *entry, throughFolders)
                        : CriticalFiles::ownedByRoot(*entry))
                return true;
        }
    }
    return false;
}

// A socket opened to every user (the container engine's socket gives
// whoever can write it root on the machine).
bool opensSocket(const Words& w)
{
    // Only a chmod that gives others write counts. So "chmod 666 /var/run/docker.sock" or "chmod
    // o+w x.sock" counts, but "chmod +w x.sock" does not, since an empty "who" never sets
    // othersGainWrite.
    const std::optional<PermissionChange> p = permissionChange(w);
    if (!p || !p->mode || !p->change.othersGainWrite)
        return false;
    for (const QString& path : p->paths) {
        const QString resolved = ShellCommandLines::resolvedPath(path, w.command.dir);
        if (resolved.endsWith(QLatin1String(".sock")) || resolved.endsWith(QLatin1String(".socket"))
            || resolved.startsWith(QLatin1String("/run/")) || resolved.startsWith(QLatin1String("/var/run/")))
            return true;
    }
    return false;
}

// A .ssh folder or a file in it opened to others: the SSH server then
// refuses its keys, and ssh a private key others can read.
bool opensSshFolder(const Words& w)
{
    // Any path in a .ssh folder counts when group or others gain write. A private key also counts
    // when others gain read, as with "chmod 644 ~/.ssh/id_ed25519".
    const std::optional<PermissionChange> p = permissionChange(w);
    if (!p || !p->mode)
        return false;
    for (const QString& path : p->paths) {
        bool privateKey = false;
        if (!isSshFolderPath(ShellCommandLines::resolvedPath(path, w.command.dir), &privateKey))
            continue;
        if (p->change.groupGainsWrite || p->change.othersGainWrite || (privateKey && p->change.othersGainRead))
            return true;
    }
    return false;
}

namespace {

// The current folder, a home folder or a folder right in one
// (~/project, /home/me/project).
bool isProjectOrHome(const Words& w, const QString& word)
{
    // These are the spellings of the current or parent folder that are matched as literal words,
    // before any path is worked out.
    for (const char* here : {".", "./", "*", "./*", "..", "../", "$PWD", "${PWD}", "$(pwd)", "`pwd`"}) {
        if (word == QLatin1String(here))
            return true;
    }
    if (classify(w, word).home)
        return true;
    // A resolved path still starting with "~" has two parts for "~/project". "/home/me/project"
    // and "/root/a/b" have three.
    const QString path = ShellCommandLines::resolvedPath(word, w.command.dir);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return (parts.size() == 2 && parts[0] == QLatin1String("~"))
        || (parts.size() == 3 && (parts[0] == QLatin1String("home") || parts[0] == QLatin1String("root")));
}

} // namespace

// Recursive permissions that open every file to everyone (anywhere but a
// temporary folder), or lock the owner out of a project or a home folder
// or hand it all to root.
bool changesFolderPermissionsRecursively(const Words& w)
{
    // Only recursive chmod and chown are looked at, so "chmod 777 dir" without -R never counts
    // here.
    if (!w.is("chmod", "chown") || !recursive(w))
        return false;
    const std::optional<PermissionChange> p = permissionChange(w);
    if (!p)
        return false;
    for (const QString& path : p->paths) {
        const QString resolved = ShellCommandLines::resolvedPath(path, w.command.dir);
        // The temporary folders are matched with a trailing slash, so "/tmp" itself is not counted
        // as temporary.
        const bool temporary = resolved.startsWith(QLatin1String("/tmp/")) || resolved.startsWith(QLatin1String("/var/tmp/"))
            || resolved.startsWith(QLatin1String("/dev/shm/"));
        const bool opens = p->mode && p->change.othersGainWrite && !temporary;
        // For chmod, the owner is locked out when it loses read or execute. For chown, the owner
        // is locked out when root takes it over. Example: "chmod -R 644 ~/project" drops the
        // owner's execute, so folders can no longer be entered, and the path is in a home, so this
        // returns true.
        const bool locksOut = p->mode ? p->change.ownerLosesRead || p->change.ownerLosesExec : isRoot(p->owner);
        if (opens || (locksOut && isProjectOrHome(w, path)))
            return true;
    }
    return false;
}

// ---- Packages the system cannot run without ---------------------------------

namespace {

// The list is split once, on the first call, and kept for the life of the program.
const QStringList& essentialPackages()
{
    static const QStringList names = QStringLiteral(
        "libc6 libc-bin glibc glibc-common musl coreutils util-linux systemd systemd-sysv libsystemd0 init "
        "sysvinit-core openrc bash dash busybox sudo login passwd shadow shadow-utils libpam0g libpam-modules "
        "libpam-runtime pam base-files base-passwd filesystem apt dpkg rpm dnf yum pacman zypper apk-tools "
        "openssh-server openssh linux-image-generic linux-generic linux-image-amd64 linux-image-arm64 "
        "linux-image-virtual linux-virtual kernel kernel-core linux linux-lts linux-zen grub-pc grub-efi-amd64 "
        "grub-common grub2-common grub2 grub e2fsprogs mount perl-base python3 python3-minimal")
                                         .split(QLatin1Char(' '));
    return names;
}

// A package named on a command line, without its architecture or version;
// a substitution in it ($(uname -r)) stands for any text.
bool namesEssentialPackage(QString word)
{
    // The text after ":" (architecture) and "=" (version) is cut off, so "libc6:amd64" and
    // "bash=5.2" become "libc6" and "bash".
    word = word.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('='), 0, 0);
    for (const char* open : {"$(", "`", "${"}) {
        const qsizetype at = word.indexOf(QLatin1String(open));
        if (at >= 0)
            word = word.left(at) + QLatin1Char('*');
    }
    // Words that are options, and words left empty after cutting, are never taken as package
    // names.
    if (word.startsWith(QLatin1Char('-')) || word.isEmpty())
        return false;
    for (const QString& name : essentialPackages()) {
        if (CriticalFiles::globsMeet(word, name, false))
            return true;
    }
    return false;
}

} // namespace

// The packages a package manager is told to remove or purge; `removes` is
// set when it removes any (autoremove names none).
QStringList removedPackages(const Words& w, bool* removes)
{
    *removes = false;
    static const ProgramNameSet managers{"apt", "apt-get", "aptitude", "nala", "yum", "dnf", "microdnf", "tdnf",
                                         "zypper", "apk", "dpkg", "rpm", "pacman", "snap", "flatpak"};
    if (!managers.contains(w.name))
        return {};
    // The values of -o, -c and -t are skipped, so they are not mistaken for the verb or for
    // packages.
    const QStringList operands = w.operands(1, QStringLiteral("ocCt"), {QStringLiteral("option"),
                                                                       QStringLiteral("config"),
                                                                       QStringLiteral("target-release")});
    const QString verb = operands.value(0);
    const auto verbIs = [&](std::initializer_list<const char*> verbs) {
        for (const char* one : verbs) {
            if (verb == QLatin1String(one))
                return true;
        }
        return false;
    };
    // For the managers with subcommands, the first operand is the verb. For example, "apt-get -y
    // purge libc6" gives the verb "purge" and returns ["libc6"]. "apt autoremove" sets removes but
    // returns no names.
    bool byVerb = false;
    if (w.is("apt", "apt-get", "aptitude", "nala"))
        byVerb = verbIs({"remove", "purge", "autoremove", "autopurge"});
    else if (w.is("yum", "dnf", "microdnf", "tdnf"))
        byVerb = verbIs({"remove", "erase", "autoremove"});
    else if (w.is("zypper"))
        byVerb = verbIs({"remove", "rm"});
    else if (w.is("apk"))
        byVerb = verbIs({"del"});
    else if (w.is("snap"))
        byVerb = verbIs({"remove"});
    else if (w.is("flatpak"))
        byVerb = verbIs({"uninstall", "remove"});
    if (byVerb) {
        *removes = true;
        return operands.mid(1);
    }
    // dpkg, rpm and pacman remove through an option rather than a verb, so every operand is a
    // package. For example, "dpkg -r bash" returns ["bash"].
    if ((w.is("dpkg") && (w.flag(QLatin1Char('r'), {"remove"}) || w.flag(QLatin1Char('P'), {"purge"})))
        || (w.is("rpm") && w.flag(QLatin1Char('e'), {"erase"}))
        || (w.is("pacman") && w.flag(QLatin1Char('R'), {"remove"}))) {
        *removes = true;
        return w.operands();
    }
    // Other managers and other verbs, such as install, return nothing and leave removes false.
    return {};
}

bool removesEssentialPackage(const Words& w)
{
    bool removes = false;
    for (const QString& package : removedPackages(w, &removes)) {
        if (namesEssentialPackage(package))
            return true;
    }
    return false;
}

bool removesPackages(const Words& w)
{
    bool removes = false;
    removedPackages(w, &removes);
    return removes;
}

// ---- Logs -------------------------------------------------------------------

bool emptiesLogs(const Words& w)
{
    // Vacuuming drops old journal files, and dmesg -c or -C clears the kernel ring buffer.
    if (w.is("journalctl"))
        return w.flag(QChar(), {"vacuum-size", "vacuum-time", "vacuum-files"});
    if (w.is("dmesg"))
        return w.flag(QLatin1Char('c'), {"clear", "read-clear"}) || w.flag(QLatin1Char('C'));
    bool throughFolders = false;
    const QStringList removed = removedPaths(w, &throughFolders);
    // Removing a log counts, or removing a folder that holds logs when it is walked through. A mv
    // is left out, so moving a log away does not count here.
    if (!w.is("mv")
        && anyPath(w, removed, [&](const PathClass& c) { return logs(throughFolders ? c.below : c.named); }))
        return true;
    // Only writes that replace or empty a named log count, so appending to one does not.
    return writesTo(w, [](const PathClass& c) { return logs(c.named); }, {WriteKind::replace, WriteKind::empty});
}

// ---- Processes by name ------------------------------------------------------

namespace {

// Programs that find processes by name, by port or by a file they hold.
bool looksUpProcesses(const QString& word)
{
    // Only words with a command substitution are parsed. For example, "kill $(pgrep nginx)" reads
    // "pgrep nginx" and matches pgrep by its base name.
    if (!word.contains(QLatin1String("$(")) && !word.contains(QLatin1Char('`')))
        return false;
    for (const Command& inner : ShellCommandLines::read(word).commands) {
        const QString name = ShellCommandLines::baseName(inner.words.value(0));
        for (const char* finder : {"pgrep", "pidof", "lsof", "fuser", "ps", "ss", "netstat"}) {
            if (name == QLatin1String(finder))
                return true;
        }
    }
    return false;
}

} // namespace

bool killsByName(const Words& w)
{
    // fuser only kills with -k; otherwise it just lists.
    if (w.is("fuser"))
        return w.flag(QLatin1Char('k'), {"kill"});
    if (w.is("kill")) {
        for (const QString& word : w.all().mid(1)) {
            if (looksUpProcesses(word))
                return true;
        }
        return false;
    }
    if (!w.is("killall", "pkill"))
        return false;
    // For killall, these options mean it lists, shows its version or asks first, so nothing is
    // counted. For pkill, -l and -i still count as killing unless --list, --version or -V is also
    // given.
    if (w.flag(QLatin1Char('l'), {"list", "version"}) || w.flag(QLatin1Char('V')) || w.flag(QLatin1Char('i'), {"interactive"}))
        return w.is("pkill") && !w.flag(QChar(), {"list", "version"}) && !w.flag(QLatin1Char('V'));
    const QString signal = w.value(QLatin1Char('s'), "signal");
    // Signal 0 only checks that the process exists. So "pkill -0 sshd" and "killall -s 0 x" do not
    // count.
    return !(w.has("-0") || signal == QLatin1String("0"));
}

// ---- Services that keep you connected or hold data --------------------------

namespace {

bool isCriticalService(QString unit)
{
    static const QStringList names = QStringLiteral(
        "ssh sshd networking network NetworkManager systemd-networkd wpa_supplicant dbus dbus-broker "
        "systemd-logind docker containerd crio podman kubelet mysql mysqld mariadb postgresql mongod mongodb "
        "redis redis-server valkey elasticsearch opensearch cassandra influxdb clickhouse-server etcd "
        "rabbitmq-server couchdb neo4j")
                                         .split(QLatin1Char(' '));
    // A unit is reduced to its base name without ".service" or ".socket" and without its instance.
    // For example, "postgresql@14-main.service" becomes "postgresql", which is listed.
    unit = ShellCommandLines::baseName(unit);
    for (const char* suffix : {".service", ".socket"}) {
        if (unit.endsWith(QLatin1String(suffix)))
            unit.chop(int(qstrlen(suffix)));
    }
    unit = unit.section(QLatin1Char('@'), 0, 0);
    for (const QString& name : names) {
        if (CriticalFiles::globsMeet(unit, name, false))
            return true;
    }
    return false;
}

bool isRestart(const QString& verb)
{
    for (const char* restart : {"restart", "try-restart", "reload-or-restart", "try-reload-or-restart",
                                "condrestart", "force-reload", "force-restart"}) {
        if (verb == QLatin1String(restart))
            return true;
    }
    return false;
}

} // namespace

bool restartsCriticalService(const Words& w)
{
    // For systemctl, the first operand must be a restart verb. Then any one critical unit among
    // the rest is enough.
    if (w.is("systemctl")) {
        const QStringList operands = serviceManagerOperands(w);
        if (!isRestart(operands.value(0)))
            return false;
        for (const QString& unit : operands.mid(1)) {
            if (isCriticalService(unit))
                return true;
        }
        return false;
    }
    // These take the unit first and the verb second, as in "service ssh restart".
    if (w.is("service", "rc-service", "invoke-rc.d"))
        return isRestart(w.operands().value(1)) && isCriticalService(w.operands().value(0));
    // An init script is run by its path. The script's name, as w.name gives it, is the service,
    // and its first argument is the verb.
    if (w.all().value(0).startsWith(QLatin1String("/etc/init.d/")) || w.all().value(0).startsWith(QLatin1String("/etc/rc.d/")))
        return isRestart(w.at(1)) && isCriticalService(w.name);
    // Applying netplan counts whatever it is given.
    if (w.is("netplan"))
        return w.operands().value(0) == QLatin1String("apply");
    return false;
}

// Any service restarted, or a web server stopped by its own tool: what it
// serves drops its connections, and stays down if it fails to come back.
bool restartsService(const Words& w)
{
    if (w.is("systemctl")) {
        const QStringList operands = serviceManagerOperands(w);
        // A restart verb with no unit after it is not counted.
        return isRestart(operands.value(0)) && operands.size() > 1;
    }
    if (w.is("service", "rc-service", "invoke-rc.d"))
        return isRestart(w.operands().value(1));
    const QString program = w.all().value(0);
    if (program.startsWith(QLatin1String("/etc/init.d/")) || program.startsWith(QLatin1String("/etc/rc.d/")))
        return isRestart(w.at(1));
    if (w.is("apachectl", "apache2ctl", "httpd", "apache2")) {
        // Apache's verb comes from -k when given, otherwise from the first operand. So both
        // "apachectl -k graceful-stop" and "apachectl restart" count.
        const QString verb = w.has("-k") ? w.value(QLatin1Char('k')) : w.operands().value(0);
        return verb == QLatin1String("restart") || verb == QLatin1String("stop") || verb == QLatin1String("graceful-stop");
    }
    if (w.is("nginx", "openresty", "caddy")) {
        // nginx and openresty stop through -s stop or -s quit. Caddy also counts through its
        // "stop" subcommand.
        const QString signal = w.value(QLatin1Char('s'));
        return signal == QLatin1String("stop") || signal == QLatin1String("quit")
            || (w.is("caddy") && w.operands().value(0) == QLatin1String("stop"));
    }
    return false;
}

// Stopping a service by its init script or a database by its own tool.
bool stopsServiceOtherwise(const Words& w)
{
    const QString program = w.all().value(0);
    if (program.startsWith(QLatin1String("/etc/init.d/")) || program.startsWith(QLatin1String("/etc/rc.d/")))
        return w.at(1) == QLatin1String("stop");
    if (w.is("invoke-rc.d"))
        return w.operands().value(1) == QLatin1String("stop");
    if (w.is("mysqladmin", "mariadb-admin"))
        return w.operands().contains(QStringLiteral("shutdown"));
    if (w.is("pg_ctl"))
        return w.operands().value(0) == QLatin1String("stop");
    // pg_ctlcluster takes a version, a cluster and then the action, as in "pg_ctlcluster 14 main
    // stop".
    if (w.is("pg_ctlcluster"))
        return w.operands().value(2) == QLatin1String("stop");
    // Redis commands are matched in any case, so "redis-cli SHUTDOWN" counts.
    if (w.is("redis-cli", "valkey-cli"))
        return w.operands().contains(QStringLiteral("shutdown"), Qt::CaseInsensitive);
    return false;
}

// ---- Administrators taken away ----------------------------------------------

namespace {

bool isAdminGroup(const QString& group)
{
    return group == QLatin1String("sudo") || group == QLatin1String("wheel") || group == QLatin1String("admin");
}

} // namespace

bool removesAdminRights(const Words& w)
{
    if (w.is("gpasswd")) {
        // "gpasswd -d alice sudo" gives the user "alice" from -d. The options' values are skipped,
        // so the group "sudo" is the first operand.
        const QString user = w.value(QLatin1Char('d'), "delete");
        const QStringList operands = w.operands(1, QStringLiteral("adMA"), {QStringLiteral("add"), QStringLiteral("delete"),
                                                                           QStringLiteral("members"),
                                                                           QStringLiteral("administrators")});
        return !user.isNull() && isAdminGroup(operands.value(0));
    }
    if (w.is("deluser", "delgroup")) {
        const QStringList operands = w.operands();
        // With two operands the group is the second, as in "deluser alice sudo". A single operand
        // counts only for delgroup, since "deluser sudo" names a user, not a group.
        return isAdminGroup(operands.value(operands.size() >= 2 ? 1 : 0))
            && (w.is("delgroup") || operands.size() >= 2);
    }
    if (w.is("groupdel"))
        return isAdminGroup(w.operands().value(0));
    if (w.is("usermod")) {
        // Without -G, usermod leaves the groups alone and is not counted.
        const QString groups = w.value(QLatin1Char('G'), "groups");
        if (groups.isNull())
            return false;
        // -G replaces every supplementary group unless -a adds to them;
        // -r takes the ones named away.
        return !w.flag(QLatin1Char('a'), {"append"}) || w.flag(QLatin1Char('r'), {"remove"});
    }
    return false;
}

// hosts.deny told to refuse everyone, or the SSH server to everyone.
bool deniesAllHosts(const Words& w)
{
    const auto named = [](const QStringList& words) {
        for (const QString& word : words) {
            if (word.endsWith(QLatin1String("hosts.deny")))
                return true;
        }
        return false;
    };
    // A cheap look at the words and redirections comes first, so writesOf only works out the
    // writes when hosts.deny is named at all.
    if (!named(w.command.redirects) && !named(w.all()))
        return false;
    bool deny = false;
    // The write must resolve exactly to /etc/hosts.deny, in any of the kinds of write.
    for (const Write& write : writesOf(w))
        deny = deny || ShellCommandLines::resolvedPath(write.target, w.command.dir) == QLatin1String("/etc/hosts.deny");
    if (!deny)
        return false;
    // The text looked at is the command's input plus, for echo and printf, their operands.
    QString text = w.command.input;
    if (w.is("echo", "printf"))
        text += w.operands().join(QLatin1Char(' '));
    // Upper-casing and removing blanks makes "sshd: all" read as "SSHD:ALL" and "ALL : ALL" as
    // "ALL:ALL".
    text = text.toUpper().remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    return text.contains(QLatin1String("ALL:ALL")) || text.contains(QLatin1String("SSHD:ALL"));
}

// A cloud firewall closed to SSH.
bool closesCloudSshPort(const Words& w)
{
    if (!w.is("aws", "gcloud", "az"))
        return false;
    const QStringList operands = w.operands();
    const auto mentionsSsh = [&] {
        for (const QString& word : w.all()) {
            // The part after the last "=" is passed to isSshPort, so "--port=22" is checked as
            // "22". The other patterns catch the port written inside JSON, ranges and "tcp:22".
            const QString bare = word.section(QLatin1Char('='), -1);
            if (isSshPort(bare) || word.contains(QLatin1String("FromPort=22"))
                || word.contains(QLatin1String("\"FromPort\":22")) || word.contains(QLatin1String("\"FromPort\": 22"))
                || word.endsWith(QLatin1String(":22")) || word.contains(QLatin1String("tcp:22")))
                return true;
        }
        return false;
    };
    // For aws, revoking ingress counts when SSH is mentioned, or when the protocol is all ("all"
    // or "-1") and so covers SSH too.
    if (w.is("aws"))
        return operands.contains(QStringLiteral("revoke-security-group-ingress"))
            && (mentionsSsh() || w.value(QChar(), "protocol") == QLatin1String("all")
                || w.value(QChar(), "protocol") == QLatin1String("-1"));
    if (w.is("gcloud")) {
        if (!(operands.contains(QStringLiteral("firewall-rules"))))
            return false;
        // Updating a gcloud firewall rule with --disabled counts whatever port the rule covers.
        // Otherwise only a deny rule that mentions SSH counts.
        if (operands.contains(QStringLiteral("update")) && w.flag(QChar(), {"disabled"}))
            return true;
        return w.value(QChar(), "action").compare(QLatin1String("deny"), Qt::CaseInsensitive) == 0 && mentionsSsh();
    }
    // For az, the operands must hold both "nsg" and "rule", and the access must be deny (in any
    // case) with SSH mentioned.
    if (w.is("az"))
        return operands.contains(QStringLiteral("nsg")) && operands.contains(QStringLiteral("rule"))
            && w.value(QChar(), "access").compare(QLatin1String("deny"), Qt::CaseInsensitive) == 0 && mentionsSsh();
    return false;
}

} // namespace safety_rules
