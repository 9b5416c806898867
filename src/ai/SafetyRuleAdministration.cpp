// The warnings for what an administrator does to accounts, the security
// modules, the package manager's locks, SSH keys and the files that say who
// may sign in: risky whether the command runs with sudo or in a root
// session.

#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- Accounts and groups ----------------------------------------------------

bool deletesAccount(const Words& w)
{
    if (w.is("userdel", "groupdel", "delgroup", "luserdel", "lgroupdel"))
        return !w.operands().isEmpty();
    if (w.is("deluser")) {
        // deluser USER GROUP only takes the user out of the group.
        return w.operands().size() == 1 || w.flag(QChar(), {"group"});
    }
    if (w.is("pw"))
        return w.at(1) == QLatin1String("userdel") || w.at(1) == QLatin1String("groupdel");
    return false;
}

// ---- Security modules ---------------------------------------------------------

namespace {

// The security modules' switches: the program, and the operands (any when
// empty) that turn a module off or to only logging.
struct SecuritySwitch
{
    const char* program;
    const char* operands;
};

constexpr SecuritySwitch securitySwitches[] = {
    {"setenforce", "0 permissive Permissive"},
    {"aa-teardown", ""},
    {"aa-disable", ""},
    {"aa-complain", ""},
    {"aa-audit", ""},
};

// Settings that turn a module off at the next start, in its configuration
// or on the kernel's command line.
constexpr const char* securityOffSettings[] = {"selinux=disabled", "selinux=permissive", "selinux=0",
                                               "apparmor=0", "enforcing=0", "security=none"};

// The text a command writes into a file: what sed's s commands put in,
// else every word and what it reads.
QString writtenText(const Words& w)
{
    if (!w.is("sed"))
        return w.all().join(QLatin1Char(' ')) + w.command.input;
    QString text;
    for (const QString& word : w.all().mid(1)) {
        if (word.size() > 2 && word[0] == QLatin1Char('s') && !word[1].isLetterOrNumber())
            text += word.section(word[1], 2, 2) + QLatin1Char(' ');
    }
    return text;
}

bool mentionsSecurityOff(const QString& text)
{
    QString flat = text.toLower();
    flat.remove(QLatin1Char(' ')).remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    for (const char* setting : securityOffSettings) {
        if (flat.contains(QLatin1String(setting)))
            return true;
    }
    return false;
}

} // namespace

bool turnsSecurityOff(const Words& w)
{
    for (const SecuritySwitch& row : securitySwitches) {
        if (w.name != QLatin1String(row.program))
            continue;
        const QStringList off = QString::fromLatin1(row.operands).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return off.isEmpty() || off.contains(w.operands().value(0));
    }
    if (w.is("apparmor_parser"))
        return w.flag(QLatin1Char('R'), {"remove"});
    if (w.is("auditctl"))
        return w.value(QLatin1Char('e')) == QLatin1String("0") || w.has("-D");
    if (w.is("grubby", "grub2-editenv", "kernelstub"))
        return mentionsSecurityOff(w.all().join(QLatin1Char(' ')));
    // The module's configuration or the boot loader's defaults rewritten
    // to turn it off.
    for (const Write& write : writesOf(w)) {
        const QString path = ShellCommandLines::resolvedPath(write.target, w.command.dir);
        if (path == QLatin1String("/etc/selinux/config") || path == QLatin1String("/etc/sysconfig/selinux")
            || path == QLatin1String("/etc/default/grub") || path.startsWith(QLatin1String("/etc/default/grub.d/")))
            return mentionsSecurityOff(writtenText(w));
    }
    return false;
}

// ---- The package manager's locks ----------------------------------------------

namespace {

constexpr const char* packageLocks[] = {
    "/var/lib/dpkg/lock", "/var/lib/dpkg/lock-frontend", "/var/lib/apt/lists/lock", "/var/cache/apt/archives/lock",
    "/var/lib/rpm/.rpm.lock", "/var/lib/rpm/.dbenv.lock", "/var/run/yum.pid", "/run/yum.pid",
    "/var/lib/dnf/rpmdb_lock.pid", "/var/cache/dnf/metadata_lock.pid", "/var/lib/pacman/db.lck",
    "/var/run/zypp.pid", "/run/zypp.pid", "/lib/apk/db/lock", "/var/lib/snapd/state.lock"};

} // namespace

// A lock named, not only reached by a folder emptied as a whole
// (rm -rf /var/lib/apt/lists/* is the usual cleanup after an install).
bool removesPackageLock(const Words& w)
{
    bool throughFolders = false;
    for (const QString& word : removedPaths(w, &throughFolders)) {
        const QString path = ShellCommandLines::resolvedPath(word, w.command.dir);
        // Every lock lies under one of these (a glob may stand for them).
        const bool placed = path.startsWith(QLatin1String("/var/")) || path.startsWith(QLatin1String("/run/"))
            || path.startsWith(QLatin1String("/lib/")) || (path.size() > 1 && QStringView(u"*?[").contains(path[1]));
        if (!placed || ShellCommandLines::matchesEverything(ShellCommandLines::baseName(path)))
            continue;
        for (const char* lock : packageLocks) {
            if (CriticalFiles::globsMeet(path, QString::fromLatin1(lock)))
                return true;
        }
    }
    return false;
}

// ---- SSH keys and the files that say who may sign in ---------------------------

namespace {

// A path in a .ssh folder of a home: "~/.ssh/…", "/root/.ssh/…",
// "/home/NAME/.ssh/…"; the part after ".ssh/" (empty for the folder).
std::optional<QString> inSshFolder(const QString& path)
{
    for (const char* home : {"~/.ssh", "/root/.ssh", "/home/*/.ssh"}) {
        const QString folder = QLatin1String(home);
        const qsizetype parts = folder.count(QLatin1Char('/')) + 1;
        const QString head = path.section(QLatin1Char('/'), 0, int(parts) - 1);
        if (CriticalFiles::globsMeet(head, folder, false))
            return path.section(QLatin1Char('/'), int(parts));
    }
    return std::nullopt;
}

bool isPrivateKeyName(const QString& name)
{
    return !name.endsWith(QLatin1String(".pub")) && !name.contains(QLatin1String(".pub."))
        && (CriticalFiles::globsMeet(name, u"id_*", false) || name.endsWith(QLatin1String(".pem"))
            || name.endsWith(QLatin1String(".key")));
}

} // namespace

bool isSshFolderPath(const QString& path, bool* privateKey)
{
    if (!(path.startsWith(QLatin1Char('~')) || path.startsWith(QLatin1Char('/')))
        || !(path.contains(QLatin1String(".ssh")) || path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?'))
             || path.contains(QLatin1Char('['))))
        return false;
    const std::optional<QString> rest = inSshFolder(path);
    if (!rest)
        return false;
    *privateKey = !rest->isEmpty() && !rest->contains(QLatin1Char('/')) && isPrivateKeyName(*rest);
    return true;
}

// A private key of a .ssh folder deleted, moved away or written over; the
// folder as a whole and authorized_keys are the system's files' rules.
bool destroysPrivateKey(const Words& w)
{
    const auto privateKey = [&](const QString& word) {
        bool key = false;
        return isSshFolderPath(ShellCommandLines::resolvedPath(word, w.command.dir), &key) && key;
    };
    bool throughFolders = false;
    for (const QString& word : removedPaths(w, &throughFolders)) {
        if (privateKey(word))
            return true;
    }
    for (const Write& write : writesOf(w)) {
        if (write.kind != WriteKind::append && privateKey(write.target))
            return true;
    }
    return false;
}

bool changesSshKeys(const Words& w)
{
    return destroysPrivateKey(w) || opensSshFolder(w);
}

QString keyAction(const Words& w)
{
    if (w.is("chmod"))
        return QStringLiteral("Opens to other users");
    bool throughFolders = false;
    return removedPaths(w, &throughFolders).isEmpty() ? writeAction(w) : removeAction(w);
}

// Lines added to, or edited in, the SSH server's setup, sudo's rules, PAM
// or the account databases (adding a key to authorized_keys is how one
// gives access, and stays quiet).
bool editsSignInSettings(const Words& w)
{
    for (const Write& write : writesOf(w)) {
        for (const CriticalFiles::Entry* entry : classify(w, write.target).named) {
            if (entry->kind == CriticalFiles::Kind::identity
                && !entry->pattern.contains(QLatin1String("authorized_keys")))
                return true;
        }
    }
    return false;
}

} // namespace safety_rules
