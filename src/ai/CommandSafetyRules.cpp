#include "ai/CommandSafetyRules.h"

#include "ai/CommandWords.h"
#include "ai/CriticalFiles.h"
#include "ai/ReadOnlyCommands.h"
#include "ai/ShellCommandLines.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace safety_rules {
namespace {

using Command = ShellCommandLines::Command;
using Reading = ShellCommandLines::Reading;

// ---- Reading a command's words --------------------------------------------

// What a path is to the system: the root, a folder the system is made of,
// a home, a disk, a file it needs.
struct PathClass
{
    bool root = false; // "/" or everything at its top
    bool topLevel = false; // a folder right under "/"
    bool systemTop = false; // a top-level folder of the system (/usr, /etc, …)
    bool systemFolder = false; // one level further down (/usr/lib, /etc/ssh, /var/log, /etc/*)
    bool home = false; // a home folder or everything in one (~, ~/*, /home/x, /home/*)
    bool device = false; // a disk, a partition or another device that holds data or the machine
    bool criticalFile = false; // a file the system cannot start or let anyone sign in without
    bool configFile = false; // under /etc, or a dot file of the home folder
    // The critical files and logs the path names (a glob: covers), and
    // those it holds when it is a folder worked through.
    std::vector<const CriticalFiles::Entry*> named;
    std::vector<const CriticalFiles::Entry*> below;
};

enum class WriteKind {
    append, // adds to the end
    replace, // writes it anew
    empty, // leaves it empty (> file, truncate, cp /dev/null)
    edit, // copies over it, moves onto it or edits it in place
};

struct Write
{
    QString target;
    WriteKind kind;
};

// The classes of the paths the commands of one reading name.
struct PathMemo
{
    QHash<QString, PathClass> byWord;
    QHash<QString, PathClass> byPlace;
};

// One simple command as the rules look at it.
struct Words : CommandWords
{
    // What the rules found out, kept for the next rule: words as paths
    // (shared by the commands of one reading, which often name the same
    // paths), and the files this command writes.
    PathMemo* paths = nullptr;
    mutable std::optional<std::vector<Write>> writes{};

    // The find command whose found files "{}" stands for, when this one is
    // the command of its -exec or -delete.
    const Command* finder = nullptr;
    // A runner of administrator rights (sudo) whose command only reads.
    bool administratorOnlyReads = false;

    // Only shows help or a version: --help or --version before any "--"
    // (never for a shell builtin: bash's kill kills anyway), or "help" as
    // the first operand of a tool that has subcommands. A redirection still
    // writes its target, so a command with one counts.
    bool onlyShowsHelp() const
    {
        for (qsizetype i = 0; i < command.redirects.size(); i += 2) {
            if (command.redirects[i].contains(QLatin1Char('>')))
                return false;
        }
        for (qsizetype i = 1; i < size(); ++i) {
            const QString& word = command.words[i];
            if (word == QLatin1String("--"))
                break;
            if (word == QLatin1String("--help") || word == QLatin1String("--version"))
                return !ShellCommandLines::isBuiltin(at(0));
        }
        if (!is("git", "terraform", "tofu", "terragrunt", "helm", "docker", "podman", "kubectl", "oc", "aws",
                "gcloud", "gsutil", "az", "gh", "glab", "pulumi", "vagrant", "heroku", "rclone", "systemctl",
                "loginctl", "nmcli", "ufw", "nvme", "zpool", "zfs", "cryptsetup", "redis-cli"))
            return false;
        return at(1) == QLatin1String("help");
    }
};

// The subcommand of git, after its own options.
qsizetype gitSubcommand(const Words& w)
{
    qsizetype i = 1;
    while (i < w.size() && w[i].startsWith(QLatin1Char('-'))) {
        const QString& word = w[i];
        const bool takesNext = word == QLatin1String("-C") || word == QLatin1String("-c")
            || word == QLatin1String("--git-dir") || word == QLatin1String("--work-tree")
            || word == QLatin1String("--namespace") || word == QLatin1String("--config-env");
        i += takesNext ? 2 : 1;
    }
    return i;
}

QString gitVerb(const Words& w)
{
    return w.name == QLatin1String("git") ? w.at(gitSubcommand(w)) : QString();
}

// ---- Paths by class -------------------------------------------------------

bool isLibraryFolder(const QString& name)
{
    return name.startsWith(QLatin1String("lib"));
}

const QSet<QString>& systemTopFolders()
{
    static const QSet<QString> names{
        QStringLiteral("bin"), QStringLiteral("boot"), QStringLiteral("dev"), QStringLiteral("etc"),
        QStringLiteral("home"), QStringLiteral("opt"), QStringLiteral("root"), QStringLiteral("sbin"),
        QStringLiteral("srv"), QStringLiteral("usr"), QStringLiteral("var"), QStringLiteral("proc"),
        QStringLiteral("sys"), QStringLiteral("run"), QStringLiteral("snap")};
    return names;
}


bool anyOf(const std::vector<const CriticalFiles::Entry*>& entries, bool logs)
{
    for (const CriticalFiles::Entry* entry : entries) {
        if ((entry->kind == CriticalFiles::Kind::logs) == logs)
            return true;
    }
    return false;
}

bool critical(const std::vector<const CriticalFiles::Entry*>& entries)
{
    return anyOf(entries, false);
}

bool logs(const std::vector<const CriticalFiles::Entry*>& entries)
{
    return anyOf(entries, true);
}

bool isHarmlessDevice(const QStringList& parts)
{
    static const QSet<QString> names{
        QStringLiteral("null"), QStringLiteral("zero"), QStringLiteral("full"), QStringLiteral("random"),
        QStringLiteral("urandom"), QStringLiteral("ptmx"), QStringLiteral("console"), QStringLiteral("stdin"),
        QStringLiteral("stdout"), QStringLiteral("stderr"), QStringLiteral("fd"), QStringLiteral("shm"),
        QStringLiteral("mqueue"), QStringLiteral("hugepages"), QStringLiteral("log"), QStringLiteral("kmsg"),
        QStringLiteral("tcp"), QStringLiteral("udp"), QStringLiteral("snd"), QStringLiteral("input"),
        QStringLiteral("dri"), QStringLiteral("pts"), QStringLiteral("serial"), QStringLiteral("uinput"),
        QStringLiteral("fuse"), QStringLiteral("kvm"), QStringLiteral("net"), QStringLiteral("rfkill")};
    const QString& first = parts.value(1);
    return names.contains(first) || first.startsWith(QLatin1String("tty")) || first.startsWith(QLatin1String("fb"))
        || first.startsWith(QLatin1String("video")) || first.startsWith(QLatin1String("lp"))
        || first.startsWith(QLatin1String("vcs")) || first.startsWith(QLatin1String("hidraw"));
}

PathClass classify(const QString& word, const QString& dir)
{
    PathClass c;
    if (word.isEmpty())
        return c;
    bool emptyable = false;
    QString path = ShellCommandLines::resolvedPath(word, dir, &emptyable);
    // A remote path (host:/path) or an option's value (of=/dev/sda).
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    if (colon > 0 && path.mid(colon + 1).startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("container:")))
        path = ShellCommandLines::resolvedPath(path.mid(colon + 1), {});
    const bool inHome = path.startsWith(QLatin1Char('~'));
    if (!path.startsWith(QLatin1Char('/')) && !inHome)
        return c;
    const QStringList parts = inHome ? path.split(QLatin1Char('/'))
                                     : path.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype depth = parts.size();
    const QString first = parts.value(0);
    const QString second = parts.value(1);
    if (!inHome) {
        c.root = depth == 0 || (depth == 1 && ShellCommandLines::matchesEverything(first));
        if (emptyable) // only "/" itself is known when a variable may be empty
            return c;
        c.topLevel = depth == 1;
        c.systemTop = depth == 1 && (systemTopFolders().contains(first) || isLibraryFolder(first));
        static const QSet<QString> systemParents{QStringLiteral("bin"), QStringLiteral("boot"),
                                                 QStringLiteral("dev"), QStringLiteral("etc"),
                                                 QStringLiteral("sbin"), QStringLiteral("usr"),
                                                 QStringLiteral("proc"), QStringLiteral("sys"),
                                                 QStringLiteral("run")};
        static const QSet<QString> varSystem{
            QStringLiteral("lib"), QStringLiteral("log"), QStringLiteral("spool"), QStringLiteral("cache"),
            QStringLiteral("mail"), QStringLiteral("backups"), QStringLiteral("run"), QStringLiteral("lock"),
            QStringLiteral("db"), QStringLiteral("empty"), QStringLiteral("opt"), QStringLiteral("local"),
            QStringLiteral("account"), QStringLiteral("crash"), QStringLiteral("tmp"), QStringLiteral("yp")};
        c.systemFolder = depth == 2
            && (systemParents.contains(first) || isLibraryFolder(first)
                || (first == QLatin1String("var") && varSystem.contains(second))
                || (ShellCommandLines::matchesEverything(second) && systemTopFolders().contains(first)));
        c.home = (depth == 2 && (first == QLatin1String("home") || first == QLatin1String("Users")))
            || (depth == 1 && first == QLatin1String("root"));
        c.device = depth >= 2 && first == QLatin1String("dev") && !isHarmlessDevice(parts);
        c.configFile = first == QLatin1String("etc") && depth >= 2;
    } else {
        c.home = depth == 1 || (depth == 2 && ShellCommandLines::matchesEverything(second));
        c.configFile = depth >= 2 && second.startsWith(QLatin1Char('.')) && !ShellCommandLines::matchesEverything(second);
    }
    c.named = CriticalFiles::reached(path, false);
    c.below = CriticalFiles::reached(path, true);
    c.criticalFile = critical(c.named);
    return c;
}

// What a find command's found files ("{}") can be: below its start
// folders, with a name its -name tests allow. Unknown (nothing) when a
// test of the whole path narrows them.
PathClass classifyFound(const Command& find)
{
    PathClass c;
    const QStringList& args = find.words;
    qsizetype i = 0;
    const QStringList starts = ShellCommandLines::findStarts(args, &i);
    QStringList names;
    for (; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("-exec") || word == QLatin1String("-execdir") || word == QLatin1String("-ok")
            || word == QLatin1String("-okdir")) {
            while (i < args.size() && args[i] != QLatin1String(";") && args[i] != QLatin1String("+"))
                ++i;
        } else if (word == QLatin1String("-name") || word == QLatin1String("-iname")) {
            names.append(args.value(++i));
        } else if (word.contains(QLatin1String("path")) || word.contains(QLatin1String("regex"))
                   || word == QLatin1String("-wholename") || word == QLatin1String("-iwholename")) {
            return c;
        }
    }
    if (names.isEmpty())
        names.append(QStringLiteral("*"));
    for (const QString& start : starts) {
        const QString path = ShellCommandLines::resolvedPath(start, find.dir);
        for (const QString& name : names) {
            for (const CriticalFiles::Entry* entry : CriticalFiles::reachedByName(path, name))
                c.named.push_back(entry);
        }
    }
    c.below = c.named;
    c.criticalFile = critical(c.named);
    return c;
}

// A word of the command as a path: "{}" of a find's -exec or -delete
// stands for what the find finds.
PathClass classify(const Words& w, const QString& word)
{
    const bool found = w.finder && word == QLatin1String("{}");
    if (!w.paths)
        return found ? classifyFound(*w.finder) : classify(word, w.command.dir);
    // Words read with no folder known are remembered as they stand; the
    // others with their folder, or the find they come from.
    const bool plain = !found && w.command.dir.isEmpty();
    QHash<QString, PathClass>& memo = plain ? w.paths->byWord : w.paths->byPlace;
    const QChar separator(0);
    const QString key = plain ? word
        : found ? QLatin1String("find") + separator + w.finder->words.join(separator) + separator + w.finder->dir
                : word + separator + w.command.dir;
    auto known = memo.constFind(key);
    if (known == memo.cend())
        known = memo.insert(key, found ? classifyFound(*w.finder) : classify(word, w.command.dir));
    return *known;
}

bool anyPath(const Words& w, const QStringList& words, const std::function<bool(const PathClass&)>& test)
{
    for (const QString& word : words) {
        if (test(classify(w, word)))
            return true;
    }
    return false;
}

bool isWholeSystemOrHome(const PathClass& c)
{
    return c.root || c.systemTop || c.systemFolder || c.home;
}

// ---- What a command writes ------------------------------------------------


// The command writes nothing on its standard output: a redirection
// alone, ":" or true, an echo of nothing, a cat of /dev/null.
bool writesNothing(const Words& w)
{
    if (w.size() == 0 || w.is(":", "true", "false"))
        return true;
    if (w.is("echo", "printf"))
        return w.operands().isEmpty() || (w.operands().size() == 1 && w.operands().first().isEmpty());
    return w.is("cat") && w.operands() == QStringList{QStringLiteral("/dev/null")};
}

std::vector<Write> computeWrites(const Words& w)
{
    std::vector<Write> writes;
    for (const auto& redirect : w.redirectWrites())
        writes.push_back({redirect.target, redirect.append ? WriteKind::append
                                           : writesNothing(w) ? WriteKind::empty
                                                              : WriteKind::replace});
    if (w.size() == 0)
        return writes;
    const auto all = [&](const QStringList& targets, WriteKind kind) {
        for (const QString& target : targets)
            writes.push_back({target, kind});
    };
    if (w.is("tee", "sponge")) {
        all(w.operands(), w.flag(QLatin1Char('a'), {"append"}) ? WriteKind::append : WriteKind::replace);
    } else if (w.is("truncate")) {
        all(w.operands(1, QStringLiteral("sr"), {QStringLiteral("size"), QStringLiteral("reference")}), WriteKind::empty);
    } else if (w.is("dd", "dcfldd", "dc3dd", "ddpt")) {
        for (const QString& word : w.all()) {
            if (word.startsWith(QLatin1String("of=")))
                writes.push_back({word.mid(3), WriteKind::replace});
        }
    } else if (w.is("cp", "mv", "install", "ln", "ddrescue", "bmaptool", "qemu-img")) {
        if (w.is("ln") && !w.flag(QLatin1Char('f'), {"force"}))
            return writes;
        if (w.is("install") && w.flag(QLatin1Char('d'), {"directory"}))
            return writes;
        const QStringList operands = w.operands(1, QStringLiteral("StmogOf"), {QStringLiteral("suffix"),
                                                                            QStringLiteral("target-directory"),
                                                                            QStringLiteral("mode"),
                                                                            QStringLiteral("owner"),
                                                                            QStringLiteral("group")});
        if (operands.size() >= 2 && w.value(QLatin1Char('t'), "target-directory").isNull()) {
            const QString& target = operands.last();
            const bool fromNothing = operands.first() == QLatin1String("/dev/null")
                || operands.first() == QLatin1String("/dev/zero");
            if (!target.endsWith(QLatin1Char('/'))) {
                const PathClass c = classify(target, w.command.dir);
                if (c.device || !(c.topLevel || c.root || c.home || (c.systemFolder && !c.criticalFile)))
                    writes.push_back({target, fromNothing ? WriteKind::empty : WriteKind::edit});
            }
        }
    } else if (w.is("sed")) {
        bool inPlace = false;
        for (const QString& word : w.all().mid(1)) {
            if (word == QLatin1String("--"))
                break;
            inPlace = inPlace || word.startsWith(QLatin1String("--in-place"))
                || (word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--"))
                    && (word.startsWith(QLatin1String("-i")) || word.mid(1).contains(QLatin1Char('i'))));
        }
        if (inPlace) {
            const bool scriptGiven = !w.value(QLatin1Char('e'), "expression").isNull()
                || !w.value(QLatin1Char('f'), "file").isNull();
            const QStringList operands = w.operands(1, QStringLiteral("ef"), {QStringLiteral("expression"),
                                                                             QStringLiteral("file")});
            all(operands.mid(scriptGiven ? 0 : 1), WriteKind::edit);
        }
    } else if (w.is("perl", "ruby")) {
        bool inPlace = false;
        for (const QString& word : w.all().mid(1))
            inPlace = inPlace || (word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--"))
                                  && word.contains(QLatin1Char('i')));
        if (inPlace)
            all(w.operands(1, QStringLiteral("eE")), WriteKind::edit);
    } else if (w.is("curl")) {
        const QString output = w.value(QLatin1Char('o'), "output");
        if (!output.isNull())
            writes.push_back({output, WriteKind::replace});
    } else if (w.is("wget")) {
        const QString output = w.value(QLatin1Char('O'), "output-document");
        if (!output.isNull())
            writes.push_back({output, WriteKind::replace});
    } else if (w.name.startsWith(QLatin1String("partclone")) || w.is("ntfsclone")) {
        for (const QString& output : {w.value(QLatin1Char('o'), "output"), w.value(QLatin1Char('O'), "overwrite")}) {
            if (!output.isNull())
                writes.push_back({output, WriteKind::replace});
        }
    }
    return writes;
}

const std::vector<Write>& writesOf(const Words& w)
{
    if (!w.writes)
        w.writes = computeWrites(w);
    return *w.writes;
}

bool writesTo(const Words& w, const std::function<bool(const PathClass&)>& test,
              std::initializer_list<WriteKind> kinds)
{
    for (const Write& write : writesOf(w)) {
        if (std::find(kinds.begin(), kinds.end(), write.kind) != kinds.end()
            && test(classify(w, write.target)))
            return true;
    }
    return false;
}

// ---- The rules ------------------------------------------------------------

bool recursive(const Words& w)
{
    return w.flag(QLatin1Char('r'), {"recursive"}) || w.flag(QLatin1Char('R'));
}

bool deletesSystemOrHome(const Words& w)
{
    return w.is("rm", "srm") && recursive(w)
        && anyPath(w, w.operands(), [](const PathClass& c) { return c.topLevel || isWholeSystemOrHome(c); });
}

bool makesFileSystem(const Words& w)
{
    static const QSet<QString> imageMakers{QStringLiteral("mkisofs"), QStringLiteral("mksquashfs"),
                                           QStringLiteral("mkcramfs"), QStringLiteral("mkinitramfs"),
                                           QStringLiteral("mkfifo")};
    const QString& n = w.name;
    if (n == QLatin1String("mkfs") || n.startsWith(QLatin1String("mkfs.")) || n == QLatin1String("mke2fs")
        || n.startsWith(QLatin1String("newfs")) || n == QLatin1String("mformat")
        || (n.startsWith(QLatin1String("mk")) && n.endsWith(QLatin1String("fs")) && !imageMakers.contains(n)))
        return true;
    return w.is("wipefs") && w.flag(QLatin1Char('a'), {"all", "offset"});
}

bool writesDiskDevice(const Words& w)
{
    const auto device = [](const PathClass& c) { return c.device; };
    if (writesTo(w, device, {WriteKind::append, WriteKind::replace, WriteKind::empty, WriteKind::edit}))
        return true;
    if (w.is("shred", "scrub", "wipe"))
        return anyPath(w, w.operands(), device);
    if (w.is("nwipe", "sg_sanitize"))
        return true;
    if (w.is("badblocks"))
        return w.flag(QLatin1Char('w'));
    if (w.is("hdparm")) {
        for (const QString& word : w.all()) {
            for (const char* erase : {"--security-erase", "--sanitize-", "--trim-sector-ranges", "--write-sector",
                                      "--fwdownload", "--dco-restore", "--make-bad-sector"}) {
                if (word.startsWith(QLatin1String(erase)))
                    return true;
            }
        }
        return false;
    }
    if (w.is("nvme")) {
        static const QSet<QString> erasing{QStringLiteral("format"), QStringLiteral("sanitize"),
                                           QStringLiteral("delete-ns"), QStringLiteral("write-zeroes"),
                                           QStringLiteral("write-uncor")};
        return erasing.contains(w.operands().value(0));
    }
    if (w.is("sg_format"))
        return w.flag(QLatin1Char('F'), {"format"});
    return false;
}

bool isForkBomb(const QString& script)
{
    // name() { name | name & }, spaces anywhere.
    for (qsizetype open = script.indexOf(QLatin1String("()")); open >= 0;
         open = script.indexOf(QLatin1String("()"), open + 2)) {
        qsizetype start = open;
        while (start > 0 && script[start - 1].isSpace())
            --start;
        qsizetype nameEnd = start;
        while (start > 0
               && (script[start - 1].isLetterOrNumber() || script[start - 1] == QLatin1Char('_')
                   || script[start - 1] == QLatin1Char(':') || script[start - 1] == QLatin1Char('.')))
            --start;
        const QString name = script.mid(start, nameEnd - start);
        if (name.isEmpty())
            continue;
        qsizetype i = open + 2;
        while (i < script.size() && script[i].isSpace())
            ++i;
        if (i >= script.size() || script[i] != QLatin1Char('{'))
            continue;
        QString body;
        for (++i; i < script.size() && script[i] != QLatin1Char('}') && body.size() <= 2 * name.size() + 4; ++i) {
            if (!script[i].isSpace())
                body += script[i];
        }
        if (body.endsWith(QLatin1Char(';')))
            body.chop(1);
        if (body == name + QLatin1Char('|') + name + QLatin1Char('&'))
            return true;
    }
    return false;
}

bool changesSystemPermissionsRecursively(const Words& w)
{
    return w.is("chmod", "chown", "chgrp", "chattr") && recursive(w)
        && anyPath(w, w.operands(), [](const PathClass& c) { return c.root || c.systemTop || c.systemFolder; });
}

bool overwritesSystemFile(const Words& w)
{
    // Emptying any of them; writing new content into those whose content
    // is what the system keeps (not a service's or the network's setup,
    // which is written that way on purpose).
    for (const Write& write : writesOf(w)) {
        if (write.kind == WriteKind::append)
            continue;
        for (const CriticalFiles::Entry* entry : classify(w, write.target).named) {
            if (entry->kind != CriticalFiles::Kind::logs
                && (write.kind == WriteKind::empty || CriticalFiles::contentIsData(entry->kind)))
                return true;
        }
    }
    return false;
}

// What a command removes from where it was: the operands of rm and its
// kin, and what mv moves away. `throughFolders` says whether folders go
// with everything in them.
QStringList removedPaths(const Words& w, bool* throughFolders)
{
    *throughFolders = false;
    if (w.is("rm", "unlink", "shred", "srm", "wipe")) {
        *throughFolders = recursive(w);
        return w.operands();
    }
    if (!w.is("mv"))
        return {};
    *throughFolders = true;
    QStringList sources = w.operands(1, QStringLiteral("tS"), {QStringLiteral("target-directory"), QStringLiteral("suffix")});
    if (w.value(QLatin1Char('t'), "target-directory").isNull() && !sources.isEmpty())
        sources.removeLast();
    return sources;
}

bool deletesSystemFile(const Words& w)
{
    bool throughFolders = false;
    const QStringList removed = removedPaths(w, &throughFolders);
    // Whole system folders and homes moved away have a rule of their own.
    const bool moves = w.is("mv");
    return anyPath(w, removed, [&](const PathClass& c) {
        return !(moves && (c.topLevel || isWholeSystemOrHome(c))) && critical(throughFolders ? c.below : c.named);
    });
}

bool movesSystemFolder(const Words& w)
{
    if (!w.is("mv"))
        return false;
    QStringList sources = w.operands(1, QStringLiteral("tS"), {QStringLiteral("target-directory"), QStringLiteral("suffix")});
    if (w.value(QLatin1Char('t'), "target-directory").isNull() && !sources.isEmpty())
        sources.removeLast();
    return anyPath(w, sources, [](const PathClass& c) { return isWholeSystemOrHome(c); });
}

bool syncDeletesOverSystem(const Words& w)
{
    if (!w.is("rsync"))
        return false;
    bool deletes = false;
    for (const QString& word : w.all())
        deletes = deletes || word.startsWith(QLatin1String("--del"));
    if (!deletes)
        return false;
    const QStringList operands = w.operands(
        1, QStringLiteral("efTM"),
        {QStringLiteral("rsh"), QStringLiteral("exclude"), QStringLiteral("include"), QStringLiteral("filter"),
         QStringLiteral("exclude-from"), QStringLiteral("include-from"), QStringLiteral("files-from"),
         QStringLiteral("backup-dir"), QStringLiteral("suffix"), QStringLiteral("chmod"), QStringLiteral("chown"),
         QStringLiteral("log-file"), QStringLiteral("password-file"), QStringLiteral("rsync-path"),
         QStringLiteral("temp-dir"), QStringLiteral("compare-dest"), QStringLiteral("copy-dest"),
         QStringLiteral("link-dest"), QStringLiteral("partial-dir"), QStringLiteral("timeout")});
    return operands.size() >= 2
        && anyPath(w, {operands.last()}, [](const PathClass& c) { return isWholeSystemOrHome(c); });
}

bool extractsOverRoot(const Words& w)
{
    const auto isRoot = [&](const QString& folder) {
        return folder.isNull() ? classify(QStringLiteral("."), w.command.dir).root
                               : classify(folder, w.command.dir).root;
    };
    if (w.is("tar", "bsdtar", "gtar")) {
        const QString first = w.at(1);
        bool bundle = !first.isEmpty() && !first.startsWith(QLatin1Char('-')) && first.contains(QLatin1Char('x'));
        for (qsizetype k = 0; k < first.size() && bundle; ++k)
            bundle = first[k].isLetter();
        if (!(bundle || w.flag(QLatin1Char('x'), {"extract", "get"})))
            return false;
        const QString folder = w.value(QLatin1Char('C'), "directory");
        return isRoot(folder);
    }
    if (w.is("unzip"))
        return isRoot(w.value(QLatin1Char('d')));
    if (w.is("7z", "7za", "7zz", "7zr")) {
        const QString verb = w.operands().value(0);
        return (verb == QLatin1String("x") || verb == QLatin1String("e")) && isRoot(w.value(QLatin1Char('o')));
    }
    if (w.is("cpio"))
        return w.flag(QLatin1Char('i'), {"extract"}) && isRoot(w.value(QLatin1Char('D'), "directory"));
    if (w.is("dpkg", "dpkg-deb"))
        return w.flag(QLatin1Char('x'), {"extract"}) && w.operands().size() >= 2 && isRoot(w.operands().last());
    return false;
}

bool changesRootPermissions(const Words& w)
{
    if (w.is("chmod", "chown", "chgrp"))
        return anyPath(w, w.operands(), [](const PathClass& c) { return c.root; });
    if (w.is("setfacl")) {
        bool sweeping = w.flag(QLatin1Char('R'), {"recursive", "remove-all", "set", "remove-default"})
            || w.flag(QLatin1Char('b')) || w.flag(QLatin1Char('k'));
        return sweeping
            && anyPath(w, w.operands(1, QStringLiteral("mMxX")),
                       [](const PathClass& c) { return c.root || c.systemTop || c.systemFolder; });
    }
    return false;
}

bool changesPartitionsOrVolumes(const Words& w)
{
    const auto device = [](const PathClass& c) { return c.device; };
    if (w.is("fdisk", "sfdisk", "cfdisk", "gdisk", "cgdisk")) {
        for (const QString& word : w.all()) {
            for (const char* look : {"-l", "--list", "-s", "--show-size", "-d", "--dump", "-J", "--json", "-V",
                                     "--verify", "-g", "--show-geometry", "-F", "--list-free", "-T",
                                     "--list-types"}) {
                if (word == QLatin1String(look))
                    return false;
            }
        }
        return anyPath(w, w.operands(), device);
    }
    if (w.is("parted")) {
        for (const QString& word : w.all()) {
            const QString first = word.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            for (const char* change : {"mklabel", "mktable", "rm", "mkpart", "resizepart", "mkpartfs"}) {
                if (first == QLatin1String(change))
                    return true;
            }
        }
        return false;
    }
    if (w.is("sgdisk")) {
        for (const QString& word : w.all()) {
            if (word == QLatin1String("-Z") || word == QLatin1String("-z") || word == QLatin1String("-o")
                || word.startsWith(QLatin1String("--zap")) || word == QLatin1String("--clear")
                || word.startsWith(QLatin1String("-d")) || word.startsWith(QLatin1String("--delete")))
                return true;
        }
        return false;
    }
    if (w.is("blkdiscard", "mkswap"))
        return anyPath(w, w.operands(), device);
    if (w.is("lvremove", "vgremove", "pvremove", "lvreduce"))
        return true;
    if (w.is("pvcreate", "vgcreate"))
        return w.flag(QLatin1Char('f'), {"force"});
    if (w.is("zpool", "zfs")) {
        const QString verb = w.operands().value(0);
        return verb == QLatin1String("destroy") || verb == QLatin1String("labelclear");
    }
    if (w.is("cryptsetup")) {
        for (const QString& word : w.operands()) {
            for (const char* erase : {"luksFormat", "erase", "luksErase", "luksKillSlot", "luksRemoveKey"}) {
                if (word == QLatin1String(erase))
                    return true;
            }
        }
        return false;
    }
    if (w.is("mdadm"))
        return w.flag(QChar(), {"zero-superblock", "create"}) || w.has("-C");
    return false;
}

bool deletesUserHome(const Words& w)
{
    return w.is("userdel", "deluser")
        && (w.flag(QLatin1Char('r'), {"remove", "remove-home", "remove-all-files"})
            || w.operands().contains(QStringLiteral("root")));
}

// ---- Warnings -------------------------------------------------------------

// kill's targets, after its signal.
QStringList killTargets(const Words& w)
{
    qsizetype i = 1;
    const QString first = w.at(1);
    if (first == QLatin1String("-l") || first == QLatin1String("-L") || first == QLatin1String("--list")
        || first == QLatin1String("--table"))
        return {};
    if (first == QLatin1String("-s") || first == QLatin1String("-n") || first == QLatin1String("--signal"))
        i = 3;
    else if (first.startsWith(QLatin1Char('-')) && first != QLatin1String("--"))
        i = 2;
    if (w.at(i) == QLatin1String("--"))
        ++i;
    return w.all().mid(i);
}

bool killsEveryProcess(const Words& w)
{
    if (w.is("killall5"))
        return true;
    return w.is("kill") && killTargets(w).contains(QStringLiteral("-1"));
}

bool forcePushes(const Words& w)
{
    if (gitVerb(w) != QLatin1String("push"))
        return false;
    const qsizetype verb = gitSubcommand(w);
    for (qsizetype i = verb + 1; i < w.size(); ++i) {
        const QString& word = w[i];
        if (word == QLatin1String("--force") || word.startsWith(QLatin1Char('+')))
            return true;
        if (word.size() > 1 && word[0] == QLatin1Char('-') && word[1] != QLatin1Char('-')
            && word.contains(QLatin1Char('f')))
            return true;
    }
    return false;
}

bool rewritesHistory(const Words& w)
{
    const QString verb = gitVerb(w);
    if (verb == QLatin1String("reset"))
        return w.has("--hard");
    if (verb == QLatin1String("filter-branch") || verb == QLatin1String("filter-repo"))
        return true;
    if (verb == QLatin1String("rebase")) {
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

// systemctl's subcommand and units, after its options.
QStringList serviceManagerOperands(const Words& w)
{
    return w.operands(1, QStringLiteral("HMtpsn"), {QStringLiteral("host"), QStringLiteral("machine"),
                                                   QStringLiteral("type"), QStringLiteral("property"),
                                                   QStringLiteral("signal")});
}

// The subcommand of systemctl and the like, after their options.
QString firstOperand(const Words& w, const QString& withValue = {}, const QStringList& longWithValue = {})
{
    return w.operands(1, withValue, longWithValue).value(0);
}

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
    if (w.is("service", "rc-service"))
        return w.operands().value(1) == QLatin1String("stop");
    return false;
}

bool shutsDown(const Words& w)
{
    if (w.is("shutdown"))
        return !w.flag(QLatin1Char('c')) && !w.flag(QLatin1Char('k'));
    if (w.is("reboot", "poweroff", "halt", "pm-suspend", "pm-hibernate", "pm-suspend-hybrid", "zzz", "ZZZ"))
        return !w.flag(QLatin1Char('w'), {"wtmp-only"});
    if (w.is("systemctl", "loginctl")) {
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
        for (const char* down : {"0", "1", "6", "s", "S", "single"}) {
            if (level == QLatin1String(down))
                return true;
        }
        return false;
    }
    if (w.is("kexec"))
        return w.flag(QLatin1Char('e'), {"exec", "force"}) || w.flag(QLatin1Char('f'))
            || !(w.flag(QLatin1Char('l'), {"load", "load-panic", "unload", "status"}) || w.flag(QLatin1Char('p'))
                 || w.flag(QLatin1Char('u')) || w.flag(QLatin1Char('S')));
    if (w.is("rtcwake")) {
        const QString mode = w.value(QLatin1Char('m'), "mode");
        return !(mode == QLatin1String("no") || mode == QLatin1String("show") || mode == QLatin1String("disable")
                 || mode == QLatin1String("on"));
    }
    for (const Write& write : writesOf(w)) {
        if (write.target == QLatin1String("/sys/power/state"))
            return true;
    }
    return false;
}

bool overwritesConfigFile(const Words& w)
{
    return writesTo(w, [](const PathClass& c) { return c.configFile; }, {WriteKind::replace, WriteKind::empty});
}

const QSet<QString>& systemProcesses()
{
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
    if (!(word.contains(QLatin1String("pidof")) || word.contains(QLatin1String("grep"))
          || word.contains(QLatin1String(".pid")) || word.contains(QLatin1String("MainPID"))))
        return false;
    QString token;
    for (qsizetype i = 0; i <= word.size(); ++i) {
        const QChar c = i < word.size() ? word[i] : QChar(QLatin1Char(' '));
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) {
            token += c;
        } else {
            if (token != QLatin1String("ssh") && systemProcesses().contains(token))
                return true;
            token.clear();
        }
    }
    return false;
}

bool killsSystemProcess(const Words& w)
{
    if (w.is("kill")) {
        for (const QString& target : killTargets(w)) {
            if (target == QLatin1String("1") || findsSystemProcessId(target))
                return true;
        }
        return false;
    }
    if (!w.is("killall", "pkill"))
        return false;
    const QString user = w.value(QLatin1Char('u'), "user");
    if (user == QLatin1String("root"))
        return true;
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
    return !pidFile.isNull() && findsSystemProcessId(pidFile);
}

bool crashesKernel(const Words& w)
{
    for (const Write& write : writesOf(w)) {
        if (write.target == QLatin1String("/proc/sysrq-trigger"))
            return true;
    }
    return false;
}

bool isIptables(const Words& w)
{
    return (w.name.startsWith(QLatin1String("iptables")) || w.name.startsWith(QLatin1String("ip6tables")))
        && !w.name.endsWith(QLatin1String("-save")) && !w.name.endsWith(QLatin1String("-restore"));
}

bool flushesFirewall(const Words& w)
{
    if (isIptables(w)) {
        if (w.flag(QLatin1Char('F'), {"flush", "delete-chain"}) || w.has("-X"))
            return true;
        for (qsizetype i = 1; i + 2 < w.size(); ++i) {
            if ((w[i] == QLatin1String("-P") || w[i] == QLatin1String("--policy"))
                && w[i + 2].compare(QLatin1String("DROP"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    if (w.is("nft")) {
        const QStringList operands = w.operands();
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

// docker's subcommand words, after its own options.
QStringList engineOperands(const Words& w)
{
    return w.operands(1, QStringLiteral("Hcl"), {QStringLiteral("host"), QStringLiteral("context"),
                                                QStringLiteral("config"), QStringLiteral("log-level")});
}

bool prunesContainers(const Words& w)
{
    if (!w.is("docker", "podman", "nerdctl"))
        return false;
    const QStringList operands = engineOperands(w);
    const QString what = operands.value(0);
    const QString verb = operands.value(1);
    return (what == QLatin1String("system") && verb == QLatin1String("prune"))
        || (what == QLatin1String("volume") && (verb == QLatin1String("prune") || verb == QLatin1String("rm")));
}

// kubectl's subcommand words, after its own options.
QStringList clusterOperands(const Words& w)
{
    return w.operands(1, QStringLiteral("nlfcok"), {QStringLiteral("namespace"), QStringLiteral("selector"),
                                                   QStringLiteral("filename"), QStringLiteral("context"),
                                                   QStringLiteral("output"), QStringLiteral("kubeconfig"),
                                                   QStringLiteral("kustomize")});
}

bool deletesWholeCluster(const Words& w)
{
    if (!w.is("kubectl", "oc"))
        return false;
    const QStringList operands = clusterOperands(w);
    if (operands.value(0) != QLatin1String("delete"))
        return false;
    if (w.flag(QLatin1Char('A'), {"all", "all-namespaces"}))
        return true;
    const QString kind = operands.value(1).section(QLatin1Char('/'), 0, 0);
    for (const QString& one : kind.split(QLatin1Char(','))) {
        if (one == QLatin1String("ns") || one == QLatin1String("namespace") || one == QLatin1String("namespaces"))
            return true;
    }
    return false;
}

// A word of `text` split at blanks and ; { } ( ), lowercased.
QStringList lowerTokens(const QString& text)
{
    QStringList tokens;
    QString token;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar(QLatin1Char(' '));
        if (c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}')
            || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            if (!token.isEmpty())
                tokens.append(token.toLower());
            token.clear();
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('{') || c == QLatin1Char('}')
                || c == QLatin1Char(';'))
                tokens.append(QString(c));
        } else {
            token += c;
        }
    }
    return tokens;
}

bool isSshPort(const QString& value)
{
    for (const QString& port : value.split(QLatin1Char(','))) {
        const QString bare = port.section(QLatin1Char('/'), 0, 0);
        if (bare == QLatin1String("22") || bare.compare(QLatin1String("ssh"), Qt::CaseInsensitive) == 0
            || bare.compare(QLatin1String("openssh"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool cutsNetwork(const Words& w)
{
    const auto abbreviates = [](const QString& word, const char* full, int least) {
        return word.size() >= least && QLatin1String(full).startsWith(word);
    };
    if (w.is("ip")) {
        const QStringList operands = w.operands(1, QStringLiteral("nf"));
        const QString object = operands.value(0);
        const QString verb = operands.value(1);
        const bool deletes = abbreviates(verb, "delete", 3);
        if (abbreviates(object, "link", 1))
            return deletes || (abbreviates(verb, "set", 1) && operands.contains(QStringLiteral("down")));
        if (abbreviates(object, "address", 1) || object == QLatin1String("addr"))
            return deletes || abbreviates(verb, "flush", 1);
        if (abbreviates(object, "route", 1))
            return !operands.contains(QStringLiteral("cache"))
                && (abbreviates(verb, "flush", 1) || (deletes && operands.contains(QStringLiteral("default"))));
        return false;
    }
    if (w.is("ifconfig"))
        return w.operands().contains(QStringLiteral("down"));
    if (w.is("ifdown"))
        return !w.flag(QLatin1Char('n'), {"no-act"});
    if (w.is("networkctl"))
        return w.operands().value(0) == QLatin1String("down");
    if (w.is("dhclient"))
        return w.flag(QLatin1Char('r')) || w.flag(QLatin1Char('x'));
    if (w.is("route")) {
        const QStringList operands = w.operands();
        return operands.contains(QStringLiteral("del")) || operands.contains(QStringLiteral("delete"));
    }
    if (w.is("tc"))
        return w.operands().contains(QStringLiteral("loss")) && w.operands().contains(QStringLiteral("100%"));
    if (w.is("rfkill"))
        return w.operands().value(0) == QLatin1String("block");
    if (w.is("nmcli")) {
        const QStringList operands = w.operands(1, QStringLiteral("fcmew"), {QStringLiteral("fields"),
                                                                           QStringLiteral("colors"),
                                                                           QStringLiteral("mode"),
                                                                           QStringLiteral("escape"),
                                                                           QStringLiteral("wait")});
        const QString object = operands.value(0);
        const QString verb = operands.value(1);
        if (abbreviates(object, "networking", 1) || abbreviates(object, "radio", 1))
            return operands.contains(QStringLiteral("off"));
        if (abbreviates(object, "connection", 1))
            return abbreviates(verb, "down", 2) || abbreviates(verb, "delete", 3);
        if (abbreviates(object, "device", 1))
            return abbreviates(verb, "disconnect", 3) || abbreviates(verb, "down", 2) || abbreviates(verb, "delete", 3);
        return false;
    }
    if (isIptables(w)) {
        if (!w.flag(QChar(), {"append", "insert"}) && !w.has("-A") && !w.has("-I"))
            return false;
        const QString target = w.value(QLatin1Char('j'), "jump").toUpper();
        if (target != QLatin1String("DROP") && target != QLatin1String("REJECT"))
            return false;
        const QString port = w.value(QChar(), "dport");
        const QString ports = w.value(QChar(), "dports");
        if ((!port.isNull() && isSshPort(port)) || (!ports.isNull() && isSshPort(ports)))
            return true;
        // Everything coming in, with nothing to narrow it.
        return port.isNull() && ports.isNull() && !w.has("-p") && !w.has("-s") && w.value(QChar(), "source").isNull()
            && !w.has("-m") && !w.has("--protocol");
    }
    if (w.is("ufw")) {
        const QStringList operands = w.operands();
        const QString verb = operands.value(0);
        if (verb == QLatin1String("default"))
            return operands.contains(QStringLiteral("deny")) || operands.contains(QStringLiteral("reject"));
        if (verb == QLatin1String("deny") || verb == QLatin1String("reject")) {
            for (const QString& operand : operands.mid(1)) {
                if (isSshPort(operand))
                    return true;
            }
        }
        return false;
    }
    if (w.is("firewall-cmd")) {
        const QString service = w.value(QChar(), "remove-service");
        const QString port = w.value(QChar(), "remove-port");
        const QString zone = w.value(QChar(), "set-default-zone");
        return (!service.isNull() && isSshPort(service)) || (!port.isNull() && isSshPort(port))
            || zone == QLatin1String("drop") || zone == QLatin1String("block");
    }
    if (w.is("nft")) {
        const QStringList tokens = lowerTokens(w.all().mid(1).join(QLatin1Char(' ')));
        bool sshPort = false;
        for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i] == QLatin1String("policy") && tokens[i + 1] == QLatin1String("drop"))
                return true;
            if (tokens[i] == QLatin1String("dport") && isSshPort(tokens[i + 1]))
                sshPort = true;
            if (sshPort && (tokens[i + 1] == QLatin1String("drop") || tokens[i + 1] == QLatin1String("reject")))
                return true;
        }
        return false;
    }
    return false;
}

bool isRootOrSelf(const QString& user)
{
    for (const char* self : {"root", "$USER", "${USER}", "$LOGNAME", "${LOGNAME}", "$(whoami)", "`whoami`",
                             "$(id -un)", "$(id -nu)"}) {
        if (user == QLatin1String(self))
            return true;
    }
    return false;
}

bool locksAccount(const Words& w)
{
    const auto noLogin = [](const QString& shell) {
        const QString name = ShellCommandLines::baseName(shell);
        return name == QLatin1String("nologin") || name == QLatin1String("false");
    };
    const auto expires = [](const QString& date) {
        return !date.isNull() && !date.isEmpty() && date != QLatin1String("-1");
    };
    if (w.is("passwd")) {
        const QStringList operands = w.operands();
        return w.flag(QLatin1Char('l'), {"lock"}) && (operands.isEmpty() || isRootOrSelf(operands.last()));
    }
    if (w.is("usermod")) {
        const QStringList operands = w.operands(1, QStringLiteral("cdeEfgGlpsuR"),
                                                {QStringLiteral("comment"), QStringLiteral("home"),
                                                 QStringLiteral("expiredate"), QStringLiteral("inactive"),
                                                 QStringLiteral("gid"), QStringLiteral("groups"),
                                                 QStringLiteral("login"), QStringLiteral("password"),
                                                 QStringLiteral("shell"), QStringLiteral("uid"),
                                                 QStringLiteral("root")});
        if (operands.isEmpty() || !isRootOrSelf(operands.last()))
            return false;
        return w.flag(QLatin1Char('L'), {"lock"}) || noLogin(w.value(QLatin1Char('s'), "shell"))
            || expires(w.value(QLatin1Char('e'), "expiredate"));
    }
    if (w.is("gpasswd", "deluser")) {
        // Taking yourself out of the administrators' group.
        static const QSet<QString> adminGroups{QStringLiteral("sudo"), QStringLiteral("wheel"),
                                               QStringLiteral("admin")};
        const QStringList operands = w.operands(1, QStringLiteral("adMA"));
        const QString user = w.is("gpasswd") ? w.value(QLatin1Char('d'), "delete") : operands.value(0);
        const QString group = operands.value(w.is("gpasswd") ? 0 : 1);
        return isRootOrSelf(user) && adminGroups.contains(group);
    }
    if (w.is("chage")) {
        const QStringList operands = w.operands(1, QStringLiteral("dEImMWR"));
        return !operands.isEmpty() && isRootOrSelf(operands.last())
            && expires(w.value(QLatin1Char('E'), "expiredate"));
    }
    if (w.is("chsh")) {
        const QStringList operands = w.operands(1, QStringLiteral("sR"));
        return noLogin(w.value(QLatin1Char('s'), "shell")) && (operands.isEmpty() || isRootOrSelf(operands.last()));
    }
    return false;
}

bool changesEveryRow(const QStringList& tokens, qsizetype i);

// Statements that drop or empty a database, a table or a store, or
// change every row of a table.
bool dropsData(const QString& text)
{
    static const QSet<QString> droppable{
        QStringLiteral("database"), QStringLiteral("databases"), QStringLiteral("schema"), QStringLiteral("table"),
        QStringLiteral("tables"), QStringLiteral("keyspace"), QStringLiteral("collection"), QStringLiteral("owned"),
        QStringLiteral("measurement"), QStringLiteral("series"), QStringLiteral("bucket"),
        QStringLiteral("retention"), QStringLiteral("(")};
    const QStringList tokens = lowerTokens(text);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        const QString next = tokens.value(i + 1);
        if (token == QLatin1String("flushall") || token == QLatin1String("flushdb")
            || token == QLatin1String("flush_all") || token.endsWith(QLatin1String("dropdatabase")))
            return true;
        if ((token == QLatin1String("drop") || token.endsWith(QLatin1String(".drop"))) && droppable.contains(next))
            return true;
        if (token == QLatin1String("truncate") && !next.isEmpty() && next != QLatin1String(";"))
            return true;
        if ((token.endsWith(QLatin1String("deletemany")) || token.endsWith(QLatin1String(".remove")))
            && next == QLatin1String("(") && tokens.value(i + 2) == QLatin1String("{")
            && tokens.value(i + 3) == QLatin1String("}"))
            return true;
        if (changesEveryRow(tokens, i))
            return true;
        if (token == QLatin1String("delete") && next == QLatin1String("from")) {
            // DELETE FROM t with no WHERE before the statement ends.
            qsizetype k = i + 2;
            while (k < tokens.size() && tokens[k] != QLatin1String(";") && tokens[k] != QLatin1String("where"))
                ++k;
            if (k >= tokens.size() || tokens[k] == QLatin1String(";"))
                return true;
        }
    }
    return false;
}

bool dropsDatabase(const Words& w)
{
    static const QSet<QString> clients{
        QStringLiteral("mysql"), QStringLiteral("mariadb"), QStringLiteral("psql"), QStringLiteral("sqlite3"),
        QStringLiteral("sqlcmd"), QStringLiteral("clickhouse-client"), QStringLiteral("clickhouse"),
        QStringLiteral("cqlsh"), QStringLiteral("mongo"), QStringLiteral("mongosh"), QStringLiteral("redis-cli"),
        QStringLiteral("valkey-cli"), QStringLiteral("keydb-cli"), QStringLiteral("duckdb"), QStringLiteral("usql"),
        QStringLiteral("pgcli"), QStringLiteral("mycli"), QStringLiteral("litecli"), QStringLiteral("isql"),
        QStringLiteral("sqlplus"), QStringLiteral("cockroach"), QStringLiteral("influx"), QStringLiteral("memcflush")};
    if (w.is("dropdb", "memcflush"))
        return true;
    if (w.is("mysqladmin", "mariadb-admin"))
        return w.operands().contains(QStringLiteral("drop"));
    if (w.is("etcdctl"))
        return w.operands().contains(QStringLiteral("del")) && w.flag(QChar(), {"prefix", "from-key"});
    if (w.is("consul"))
        return w.operands().mid(0, 2) == QStringList{QStringLiteral("kv"), QStringLiteral("delete")}
            && (w.has("-recurse") || w.has("--recurse"));
    if (!clients.contains(w.name))
        return false;
    return dropsData(w.all().mid(1).join(QLatin1Char(' '))) || (!w.command.input.isNull() && dropsData(w.command.input));
}

bool deletesInfrastructure(const Words& w)
{
    static const QSet<QString> tools{
        QStringLiteral("aws"), QStringLiteral("gcloud"), QStringLiteral("gsutil"), QStringLiteral("bq"),
        QStringLiteral("az"), QStringLiteral("azcopy"), QStringLiteral("doctl"), QStringLiteral("hcloud"),
        QStringLiteral("linode-cli"), QStringLiteral("openstack"), QStringLiteral("oci"), QStringLiteral("ibmcloud"),
        QStringLiteral("scw"), QStringLiteral("exo"), QStringLiteral("vultr-cli"), QStringLiteral("aliyun"),
        QStringLiteral("s3cmd"), QStringLiteral("mc"), QStringLiteral("rclone"), QStringLiteral("gh"),
        QStringLiteral("glab"), QStringLiteral("heroku"), QStringLiteral("fly"), QStringLiteral("flyctl"),
        QStringLiteral("vercel"), QStringLiteral("netlify"), QStringLiteral("firebase"), QStringLiteral("eksctl"),
        QStringLiteral("kind"), QStringLiteral("k3d"), QStringLiteral("minikube"), QStringLiteral("vagrant"),
        QStringLiteral("virsh"), QStringLiteral("lxc"), QStringLiteral("incus"), QStringLiteral("multipass"),
        QStringLiteral("pulumi"), QStringLiteral("terraform"), QStringLiteral("tofu"), QStringLiteral("terragrunt"),
        QStringLiteral("cdk"), QStringLiteral("cdktf"), QStringLiteral("sam"), QStringLiteral("serverless"),
        QStringLiteral("sls"), QStringLiteral("helm"), QStringLiteral("nomad"), QStringLiteral("consul"),
        QStringLiteral("vault"), QStringLiteral("kops"), QStringLiteral("wrangler"), QStringLiteral("supabase"),
        QStringLiteral("railway"), QStringLiteral("copilot"), QStringLiteral("databricks")};
    if (w.is("docker", "podman", "nerdctl", "docker-compose", "podman-compose")) {
        const QStringList operands = engineOperands(w);
        const qsizetype down = operands.indexOf(QStringLiteral("down"));
        const bool compose = w.name.endsWith(QLatin1String("compose")) || operands.value(0) == QLatin1String("compose");
        return compose && down >= 0 && w.flag(QLatin1Char('v'), {"volumes"});
    }
    if (w.is("curl", "wget", "http", "https", "xh")) {
        const QString method = w.is("curl") ? w.value(QLatin1Char('X'), "request") : w.value(QChar(), "method");
        if (method.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0)
            return true;
        return !w.is("curl", "wget") && w.operands().value(0) == QLatin1String("DELETE");
    }
    if (!tools.contains(w.name))
        return false;
    // A sync that deletes at the destination what the source lacks.
    if ((w.is("aws") && w.operands().contains(QStringLiteral("sync")) && w.has("--delete"))
        || (w.is("gsutil") && w.operands().contains(QStringLiteral("rsync")) && w.flag(QLatin1Char('d')))
        || (w.is("rclone") && w.operands().value(0) == QLatin1String("sync")))
        return true;
    if (w.is("terraform", "tofu", "terragrunt") && w.has("-destroy") && w.operands().contains(QStringLiteral("apply")))
        return true;
    const QStringList operands = w.operands().mid(0, 6);
    for (const QString& word : operands) {
        for (const char* verb : {"delete", "destroy", "purge", "rb", "uninstall", "undefine", "terminate", "remove",
                                 "del", "un", "nuke", "deletefile", "rmdirs"}) {
            if (word == QLatin1String(verb))
                return true;
        }
        for (const char* prefix : {"delete-", "terminate-", "remove-", "destroy-"}) {
            if (word.startsWith(QLatin1String(prefix)))
                return true;
        }
        for (const char* suffix : {":destroy", ":delete", ":remove", ":reset"}) {
            if (word.endsWith(QLatin1String(suffix)))
                return true;
        }
        if (word == QLatin1String("rm") && (recursive(w) || w.flag(QChar(), {"force"})))
            return true;
    }
    return false;
}

bool discardsGitWork(const Words& w)
{
    const QString verb = gitVerb(w);
    if (verb.isEmpty())
        return false;
    const qsizetype at = gitSubcommand(w);
    const QStringList rest = w.all().mid(at + 1);
    const QStringList operands = w.operands(at + 1);
    const auto shortFlag = [&](QChar letter) {
        for (const QString& word : rest) {
            if (word == QLatin1String("--"))
                return false;
            if (word.size() > 1 && word[0] == QLatin1Char('-') && word[1] != QLatin1Char('-') && word.contains(letter))
                return true;
        }
        return false;
    };
    if (verb == QLatin1String("push")) {
        if (rest.contains(QStringLiteral("--mirror")) || rest.contains(QStringLiteral("--delete"))
            || rest.contains(QStringLiteral("--prune")) || shortFlag(QLatin1Char('d')))
            return true;
        for (const QString& operand : operands.mid(1)) {
            if (operand.startsWith(QLatin1Char(':')) && operand.size() > 1)
                return true;
        }
        return false;
    }
    if (verb == QLatin1String("checkout"))
        return rest.contains(QStringLiteral("--")) || operands.contains(QStringLiteral("."))
            || rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f'));
    if (verb == QLatin1String("restore")) {
        const bool staged = rest.contains(QStringLiteral("--staged")) || shortFlag(QLatin1Char('S'));
        const bool worktree = rest.contains(QStringLiteral("--worktree")) || shortFlag(QLatin1Char('W'));
        return !staged || worktree;
    }
    if (verb == QLatin1String("switch"))
        return rest.contains(QStringLiteral("--discard-changes")) || rest.contains(QStringLiteral("--force"))
            || shortFlag(QLatin1Char('f'));
    if (verb == QLatin1String("stash")) {
        const QString what = operands.value(0);
        return what == QLatin1String("clear") || what == QLatin1String("drop");
    }
    if (verb == QLatin1String("branch"))
        return shortFlag(QLatin1Char('D'))
            || ((rest.contains(QStringLiteral("--delete")) || shortFlag(QLatin1Char('d')))
                && (rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f'))));
    if (verb == QLatin1String("reflog")) {
        const QString what = operands.value(0);
        return what == QLatin1String("expire") || what == QLatin1String("delete");
    }
    if (verb == QLatin1String("gc"))
        return rest.contains(QStringLiteral("--prune=now")) || rest.contains(QStringLiteral("--prune=all"));
    if (verb == QLatin1String("rm"))
        return rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f'));
    if (verb == QLatin1String("update-ref"))
        return shortFlag(QLatin1Char('d'));
    if (verb == QLatin1String("worktree"))
        return operands.value(0) == QLatin1String("remove")
            && (rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f')));
    return false;
}

// ---- Critical files' permissions --------------------------------------------

// What a chmod mode does to a file's permissions, as far as the system's
// needs go. A mode without "who" counts for everyone, except that the
// usual umask keeps others from gaining write.
struct ModeChange
{
    bool ownerLosesRead = false;
    bool ownerLosesExec = false; // with -R: folders can no longer be entered
    bool groupGainsWrite = false;
    bool othersGainWrite = false;
    bool othersLoseRead = false;
    bool othersGainRead = false;
};

ModeChange modeChange(const QString& mode)
{
    ModeChange m;
    bool octal = !mode.isEmpty();
    for (QChar c : mode)
        octal = octal && c >= QLatin1Char('0') && c <= QLatin1Char('7');
    if (octal) {
        const QString digits = QString(mode).rightJustified(3, QLatin1Char('0')).right(3);
        const int owner = digits[0].digitValue();
        const int group = digits[1].digitValue();
        const int others = digits[2].digitValue();
        m.ownerLosesRead = !(owner & 4);
        m.ownerLosesExec = !(owner & 1);
        m.groupGainsWrite = group & 2;
        m.othersGainWrite = others & 2;
        m.othersLoseRead = !(others & 4);
        m.othersGainRead = others & 4;
        return m;
    }
    for (const QString& clause : mode.split(QLatin1Char(','))) {
        qsizetype i = 0;
        QString who;
        while (i < clause.size() && QStringLiteral("ugoa").contains(clause[i]))
            who += clause[i++];
        const bool user = who.isEmpty() || who.contains(QLatin1Char('u')) || who.contains(QLatin1Char('a'));
        const bool group = who.contains(QLatin1Char('g')) || who.contains(QLatin1Char('a'));
        const bool others = who.contains(QLatin1Char('o')) || who.contains(QLatin1Char('a'));
        const bool everyone = others || who.isEmpty();
        while (i < clause.size()) {
            const QChar op = clause[i++];
            QString perms;
            while (i < clause.size() && !QStringLiteral("+-=").contains(clause[i]))
                perms += clause[i++];
            const bool r = perms.contains(QLatin1Char('r'));
            const bool wr = perms.contains(QLatin1Char('w'));
            const bool x = perms.contains(QLatin1Char('x'));
            const bool bigX = perms.contains(QLatin1Char('X'));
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
    bool optionsEnded = false;
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& word = w[i];
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.startsWith(QLatin1String("--"))) {
            if (word.startsWith(QLatin1String("--reference")))
                return false; // the mode of another file: not known here
            continue;
        }
        bool modeLetters = word.size() > 1 && word[0] == QLatin1Char('-');
        for (qsizetype k = 1; k < word.size() && modeLetters; ++k)
            modeLetters = QStringLiteral("rwxXstugoa+-=,01234567").contains(word[k]);
        if (!optionsEnded && word.startsWith(QLatin1Char('-')) && !modeLetters)
            continue;
        if (mode->isNull())
            *mode = word;
        else
            paths->append(word);
    }
    return !mode->isNull();
}

// The owner a chown gives ("user", "user:group", "user.group"); empty
// when it only changes the group or takes another file's owner.
QString newOwner(const Words& w, QStringList* paths)
{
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
    bool mode = false; // chmod; otherwise chown
    ModeChange change;
    QString owner;
    QStringList paths;
};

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

bool isRoot(const QString& owner)
{
    return owner == QLatin1String("root") || owner == QLatin1String("0");
}

bool changesSystemFilePermissions(const Words& w)
{
    const std::optional<PermissionChange> p = permissionChange(w);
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

// The current folder, a home folder or a folder right in one
// (~/project, /home/me/project).
bool isProjectOrHome(const Words& w, const QString& word)
{
    for (const char* here : {".", "./", "*", "./*", "..", "../", "$PWD", "${PWD}", "$(pwd)", "`pwd`"}) {
        if (word == QLatin1String(here))
            return true;
    }
    if (classify(w, word).home)
        return true;
    const QString path = ShellCommandLines::resolvedPath(word, w.command.dir);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return (parts.size() == 2 && parts[0] == QLatin1String("~"))
        || (parts.size() == 3 && (parts[0] == QLatin1String("home") || parts[0] == QLatin1String("root")));
}

// Recursive permissions that open every file to everyone (anywhere but a
// temporary folder), or lock the owner out of a project or a home folder
// or hand it all to root.
bool changesFolderPermissionsRecursively(const Words& w)
{
    if (!w.is("chmod", "chown") || !recursive(w))
        return false;
    const std::optional<PermissionChange> p = permissionChange(w);
    if (!p)
        return false;
    for (const QString& path : p->paths) {
        const QString resolved = ShellCommandLines::resolvedPath(path, w.command.dir);
        const bool temporary = resolved.startsWith(QLatin1String("/tmp/")) || resolved.startsWith(QLatin1String("/var/tmp/"))
            || resolved.startsWith(QLatin1String("/dev/shm/"));
        const bool opens = p->mode && p->change.othersGainWrite && !temporary;
        const bool locksOut = p->mode ? p->change.ownerLosesRead || p->change.ownerLosesExec : isRoot(p->owner);
        if (opens || (locksOut && isProjectOrHome(w, path)))
            return true;
    }
    return false;
}

// ---- Packages the system cannot run without ---------------------------------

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
    word = word.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('='), 0, 0);
    for (const char* open : {"$(", "`", "${"}) {
        const qsizetype at = word.indexOf(QLatin1String(open));
        if (at >= 0)
            word = word.left(at) + QLatin1Char('*');
    }
    if (word.startsWith(QLatin1Char('-')) || word.isEmpty())
        return false;
    for (const QString& name : essentialPackages()) {
        if (CriticalFiles::globsMeet(word, name, false))
            return true;
    }
    return false;
}

bool removesEssentialPackage(const Words& w)
{
    if (!w.is("apt", "apt-get", "aptitude", "nala", "yum", "dnf", "microdnf", "tdnf", "zypper", "apk", "dpkg", "rpm",
              "pacman"))
        return false;
    QStringList packages;
    const QStringList operands = w.operands(1, QStringLiteral("ocCt"), {QStringLiteral("option"),
                                                                       QStringLiteral("config"),
                                                                       QStringLiteral("target-release")});
    const QString verb = operands.value(0);
    if (w.is("apt", "apt-get", "aptitude", "nala")) {
        if (verb == QLatin1String("remove") || verb == QLatin1String("purge") || verb == QLatin1String("autoremove"))
            packages = operands.mid(1);
    } else if (w.is("yum", "dnf", "microdnf", "tdnf")) {
        if (verb == QLatin1String("remove") || verb == QLatin1String("erase") || verb == QLatin1String("autoremove"))
            packages = operands.mid(1);
    } else if (w.is("zypper")) {
        if (verb == QLatin1String("remove") || verb == QLatin1String("rm"))
            packages = operands.mid(1);
    } else if (w.is("apk")) {
        if (verb == QLatin1String("del"))
            packages = operands.mid(1);
    } else if (w.is("dpkg")) {
        if (w.flag(QLatin1Char('r'), {"remove"}) || w.flag(QLatin1Char('P'), {"purge"}))
            packages = w.operands();
    } else if (w.is("rpm")) {
        if (w.flag(QLatin1Char('e'), {"erase"}))
            packages = w.operands();
    } else if (w.is("pacman")) {
        if (w.flag(QLatin1Char('R'), {"remove"}))
            packages = w.operands();
    }
    for (const QString& package : packages) {
        if (namesEssentialPackage(package))
            return true;
    }
    return false;
}

// ---- Logs -------------------------------------------------------------------

bool emptiesLogs(const Words& w)
{
    if (w.is("journalctl"))
        return w.flag(QChar(), {"vacuum-size", "vacuum-time", "vacuum-files"});
    if (w.is("dmesg"))
        return w.flag(QLatin1Char('c'), {"clear", "read-clear"}) || w.flag(QLatin1Char('C'));
    bool throughFolders = false;
    const QStringList removed = removedPaths(w, &throughFolders);
    if (!w.is("mv")
        && anyPath(w, removed, [&](const PathClass& c) { return logs(throughFolders ? c.below : c.named); }))
        return true;
    return writesTo(w, [](const PathClass& c) { return logs(c.named); }, {WriteKind::replace, WriteKind::empty});
}

// ---- Processes by name ------------------------------------------------------

bool killsByName(const Words& w)
{
    if (!w.is("killall", "pkill"))
        return false;
    if (w.flag(QLatin1Char('l'), {"list", "version"}) || w.flag(QLatin1Char('V')) || w.flag(QLatin1Char('i'), {"interactive"}))
        return w.is("pkill") && !w.flag(QChar(), {"list", "version"}) && !w.flag(QLatin1Char('V'));
    const QString signal = w.value(QLatin1Char('s'), "signal");
    return !(w.has("-0") || signal == QLatin1String("0"));
}

// ---- Services that keep you connected or hold data --------------------------

bool isCriticalService(QString unit)
{
    static const QStringList names = QStringLiteral(
        "ssh sshd networking network NetworkManager systemd-networkd wpa_supplicant dbus dbus-broker "
        "systemd-logind docker containerd crio podman kubelet mysql mysqld mariadb postgresql mongod mongodb "
        "redis redis-server valkey elasticsearch opensearch cassandra influxdb clickhouse-server etcd "
        "rabbitmq-server couchdb neo4j")
                                         .split(QLatin1Char(' '));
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

bool restartsCriticalService(const Words& w)
{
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
    if (w.is("service", "rc-service", "invoke-rc.d"))
        return isRestart(w.operands().value(1)) && isCriticalService(w.operands().value(0));
    if (w.all().value(0).startsWith(QLatin1String("/etc/init.d/")) || w.all().value(0).startsWith(QLatin1String("/etc/rc.d/")))
        return isRestart(w.at(1)) && isCriticalService(w.name);
    if (w.is("netplan"))
        return w.operands().value(0) == QLatin1String("apply");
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
    if (w.is("pg_ctlcluster"))
        return w.operands().value(2) == QLatin1String("stop");
    if (w.is("redis-cli", "valkey-cli"))
        return w.operands().contains(QStringLiteral("shutdown"), Qt::CaseInsensitive);
    return false;
}

// ---- Administrators taken away ----------------------------------------------

bool isAdminGroup(const QString& group)
{
    return group == QLatin1String("sudo") || group == QLatin1String("wheel") || group == QLatin1String("admin");
}

bool removesAdminRights(const Words& w)
{
    if (w.is("gpasswd")) {
        const QString user = w.value(QLatin1Char('d'), "delete");
        const QStringList operands = w.operands(1, QStringLiteral("adMA"), {QStringLiteral("add"), QStringLiteral("delete"),
                                                                           QStringLiteral("members"),
                                                                           QStringLiteral("administrators")});
        return !user.isNull() && isAdminGroup(operands.value(0));
    }
    if (w.is("deluser", "delgroup")) {
        const QStringList operands = w.operands();
        return isAdminGroup(operands.value(operands.size() >= 2 ? 1 : 0))
            && (w.is("delgroup") || operands.size() >= 2);
    }
    if (w.is("groupdel"))
        return isAdminGroup(w.operands().value(0));
    if (w.is("usermod")) {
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
    if (!named(w.command.redirects) && !named(w.all()))
        return false;
    bool deny = false;
    for (const Write& write : writesOf(w))
        deny = deny || ShellCommandLines::resolvedPath(write.target, w.command.dir) == QLatin1String("/etc/hosts.deny");
    if (!deny)
        return false;
    QString text = w.command.input;
    if (w.is("echo", "printf"))
        text += w.operands().join(QLatin1Char(' '));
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
            const QString bare = word.section(QLatin1Char('='), -1);
            if (isSshPort(bare) || word.contains(QLatin1String("FromPort=22"))
                || word.contains(QLatin1String("\"FromPort\":22")) || word.contains(QLatin1String("\"FromPort\": 22"))
                || word.endsWith(QLatin1String(":22")) || word.contains(QLatin1String("tcp:22")))
                return true;
        }
        return false;
    };
    if (w.is("aws"))
        return operands.contains(QStringLiteral("revoke-security-group-ingress"))
            && (mentionsSsh() || w.value(QChar(), "protocol") == QLatin1String("all")
                || w.value(QChar(), "protocol") == QLatin1String("-1"));
    if (w.is("gcloud")) {
        if (!(operands.contains(QStringLiteral("firewall-rules"))))
            return false;
        if (operands.contains(QStringLiteral("update")) && w.flag(QChar(), {"disabled"}))
            return true;
        return w.value(QChar(), "action").compare(QLatin1String("deny"), Qt::CaseInsensitive) == 0 && mentionsSsh();
    }
    if (w.is("az"))
        return operands.contains(QStringLiteral("nsg")) && operands.contains(QStringLiteral("rule"))
            && w.value(QChar(), "access").compare(QLatin1String("deny"), Qt::CaseInsensitive) == 0 && mentionsSsh();
    return false;
}

// ---- Databases' rows ---------------------------------------------------------

// UPDATE that sets every row (no WHERE before the statement ends), and
// ALTER TABLE … DROP of a column or a partition.
bool changesEveryRow(const QStringList& tokens, qsizetype i)
{
    const QString& token = tokens[i];
    if (token == QLatin1String("update")) {
        bool set = false;
        for (qsizetype k = i + 2; k < tokens.size() && k <= i + 4 && !set; ++k)
            set = tokens[k] == QLatin1String("set");
        if (!set)
            return false;
        qsizetype k = i + 2;
        while (k < tokens.size() && tokens[k] != QLatin1String(";") && tokens[k] != QLatin1String("where"))
            ++k;
        return k >= tokens.size() || tokens[k] == QLatin1String(";");
    }
    if (token == QLatin1String("alter") && tokens.value(i + 1) == QLatin1String("table")) {
        static const QSet<QString> keeps{
            QStringLiteral("index"), QStringLiteral("key"), QStringLiteral("constraint"), QStringLiteral("primary"),
            QStringLiteral("foreign"), QStringLiteral("default"), QStringLiteral("not"), QStringLiteral("check"),
            QStringLiteral("trigger"), QStringLiteral("identity"), QStringLiteral("expression"),
            QStringLiteral("unique"), QStringLiteral("statistics"), QStringLiteral("rule"),
            QStringLiteral("policy")};
        for (qsizetype k = i + 2; k < tokens.size() && tokens[k] != QLatin1String(";"); ++k) {
            if (tokens[k] == QLatin1String("drop") && !keeps.contains(tokens.value(k + 1)))
                return true;
        }
    }
    return false;
}

// ---- Clusters, infrastructure and machines ----------------------------------

bool scalesToZero(const Words& w)
{
    for (const QString& word : w.all()) {
        const QString lower = word.toLower();
        for (const char* setting : {"replicas=0", "replicacount=0", "desired-count=0", "desired-capacity=0",
                                    "max-size=0", "--size=0", "max-instances=0"}) {
            if (lower.endsWith(QLatin1String(setting)))
                return true;
        }
    }
    for (const char* option : {"replicas", "desired-count", "desired-capacity", "max-size", "size"}) {
        if (w.value(QChar(), option) == QLatin1String("0"))
            return true;
    }
    if (w.is("docker", "podman")) {
        const QStringList operands = engineOperands(w);
        if (operands.value(0) == QLatin1String("service") && operands.value(1) == QLatin1String("scale")) {
            for (const QString& target : operands.mid(2)) {
                if (target.endsWith(QLatin1String("=0")))
                    return true;
            }
        }
    }
    return false;
}

bool changesClusterWorkloads(const Words& w)
{
    if (w.is("kubectl", "oc", "aws", "gcloud", "az", "helm", "docker", "podman") && scalesToZero(w))
        return true;
    if (w.is("docker", "podman")) {
        const QStringList operands = engineOperands(w);
        return (operands.value(0) == QLatin1String("service") || operands.value(0) == QLatin1String("stack"))
            && (operands.value(1) == QLatin1String("rm") || operands.value(1) == QLatin1String("remove"));
    }
    if (!w.is("kubectl", "oc"))
        return false;
    const QStringList operands = clusterOperands(w);
    if (operands.value(0) != QLatin1String("delete"))
        return false;
    const QString kind = operands.value(1).section(QLatin1Char('/'), 0, 0).section(QLatin1Char('.'), 0, 0);
    if (kind.isEmpty()) // what a manifest describes
        return !w.value(QLatin1Char('f'), "filename").isNull() || !w.value(QLatin1Char('k'), "kustomize").isNull();
    // Pods and events come back or do not matter; everything else is gone.
    for (const QString& one : kind.split(QLatin1Char(','))) {
        if (one != QLatin1String("pod") && one != QLatin1String("pods") && one != QLatin1String("po")
            && one != QLatin1String("event") && one != QLatin1String("events") && one != QLatin1String("ev"))
            return true;
    }
    return false;
}

bool appliesWithoutReview(const Words& w)
{
    if (!w.is("terraform", "tofu", "terragrunt", "pulumi", "cdk"))
        return false;
    const QStringList operands = w.operands();
    const auto autoApproved = [&] {
        for (const QString& word : w.all()) {
            if ((word == QLatin1String("-auto-approve") || word == QLatin1String("--auto-approve")
                 || word == QLatin1String("-auto-approve=true") || word == QLatin1String("--auto-approve=true")
                 || word == QLatin1String("--terragrunt-non-interactive") || word == QLatin1String("--non-interactive")))
                return true;
        }
        return false;
    };
    if (w.is("terraform", "tofu", "terragrunt")) {
        if ((operands.contains(QStringLiteral("apply")) || operands.contains(QStringLiteral("import"))) && autoApproved())
            return true;
        const qsizetype state = operands.indexOf(QStringLiteral("state"));
        return state >= 0
            && (operands.value(state + 1) == QLatin1String("rm") || operands.value(state + 1) == QLatin1String("push"));
    }
    if (w.is("pulumi"))
        return (operands.value(0) == QLatin1String("up") || operands.value(0) == QLatin1String("update"))
            && (w.flag(QLatin1Char('y'), {"yes", "skip-preview"}) || w.flag(QLatin1Char('f')));
    if (w.is("cdk"))
        return operands.value(0) == QLatin1String("deploy") && w.value(QChar(), "require-approval") == QLatin1String("never");
    return false;
}

bool stopsMachines(const Words& w)
{
    if (!w.is("aws", "gcloud", "az", "doctl", "hcloud", "scw", "linode-cli", "openstack", "exo", "virsh", "lxc",
              "incus", "multipass", "vagrant", "VBoxManage", "vboxmanage"))
        return false;
    const QStringList operands = w.operands();
    const auto verbIn = [&](std::initializer_list<const char*> verbs) {
        for (const QString& operand : operands.mid(0, 5)) {
            for (const char* verb : verbs) {
                if (operand == QLatin1String(verb))
                    return true;
            }
        }
        return false;
    };
    if (w.is("aws"))
        return verbIn({"stop-instances", "reboot-instances", "stop-db-instance", "stop-db-cluster",
                       "reboot-db-instance"});
    if (w.is("gcloud"))
        return operands.contains(QStringLiteral("instances")) && verbIn({"stop", "suspend", "reset"});
    if (w.is("az"))
        return operands.contains(QStringLiteral("vm")) && verbIn({"stop", "deallocate", "restart"});
    if (w.is("doctl"))
        return verbIn({"power-off", "shutdown", "power-cycle", "reboot"});
    if (w.is("hcloud", "scw", "linode-cli", "openstack", "exo"))
        return verbIn({"poweroff", "shutdown", "reset", "reboot", "stop", "suspend", "shelve"});
    if (w.is("virsh"))
        return verbIn({"shutdown", "reboot", "suspend", "reset"});
    if (w.is("lxc", "incus", "multipass"))
        return verbIn({"stop", "restart", "suspend"});
    if (w.is("vagrant"))
        return verbIn({"halt", "suspend", "reload"});
    if (w.is("VBoxManage", "vboxmanage"))
        return operands.value(0) == QLatin1String("controlvm") && verbIn({"poweroff", "acpipowerbutton", "reset"});
    return false;
}

// ---- Disks, mounts and starting the machine ---------------------------------

bool repairsFileSystemByForce(const Words& w)
{
    if (w.is("fsck", "e2fsck", "dosfsck") || w.name.startsWith(QLatin1String("fsck.")))
        return w.flag(QLatin1Char('y')) || w.flag(QLatin1Char('f')) || w.flag(QLatin1Char('p'))
            || w.flag(QLatin1Char('a'));
    if (w.is("xfs_repair", "ntfsfix"))
        return true;
    if (w.is("btrfs")) {
        const QStringList operands = w.operands();
        return (operands.value(0) == QLatin1String("check") && w.flag(QChar(), {"repair", "init-csum-tree",
                                                                                 "init-extent-tree"}))
            || operands.value(0) == QLatin1String("rescue");
    }
    return false;
}

bool isSystemPlace(const PathClass& c)
{
    return c.root || c.systemTop || c.systemFolder || c.home;
}

bool mountsOverSystem(const Words& w)
{
    if (w.is("mount")) {
        const QString options = w.value(QLatin1Char('o'), "options");
        if (options.contains(QLatin1String("remount")))
            return false;
        const QStringList operands = w.operands(1, QStringLiteral("otLUTNXF"), {QStringLiteral("options"),
                                                                               QStringLiteral("types"),
                                                                               QStringLiteral("source"),
                                                                               QStringLiteral("target"),
                                                                               QStringLiteral("label"),
                                                                               QStringLiteral("uuid")});
        QString target = w.value(QChar(), "target");
        if (target.isNull() && operands.size() >= 2)
            target = operands.last();
        return !target.isNull() && isSystemPlace(classify(w, target));
    }
    if (w.is("umount")) {
        if (w.flag(QLatin1Char('a'), {"all"}))
            return true;
        if (!w.flag(QLatin1Char('l'), {"lazy", "force"}) && !w.flag(QLatin1Char('f')))
            return false;
        return anyPath(w, w.operands(1, QStringLiteral("tOuN")), isSystemPlace);
    }
    return false;
}

bool changesBootLoader(const Words& w)
{
    if (w.is("grub-install", "grub2-install", "install-mbr", "lilo", "refind-install"))
        return true;
    if (w.is("bootctl")) {
        const QString verb = w.operands().value(0);
        return verb == QLatin1String("install") || verb == QLatin1String("remove") || verb == QLatin1String("update");
    }
    if (w.is("efibootmgr"))
        return w.flag(QLatin1Char('B'), {"delete-bootnum", "bootorder", "create", "delete-bootorder"})
            || w.flag(QLatin1Char('o')) || w.flag(QLatin1Char('c')) || w.flag(QLatin1Char('O'));
    return false;
}

// A firewall turned on, or told to drop everything coming in, with no
// rule seen that lets SSH through.
bool firewallDropsEverything(const Words& w)
{
    if (w.is("ufw"))
        return w.operands().value(0) == QLatin1String("enable");
    if (!w.is("nft"))
        return false;
    // nft add rule FAMILY TABLE CHAIN drop: a verdict with nothing to match.
    const QStringList operands = w.operands();
    const QString verb = operands.value(0);
    if (!(verb == QLatin1String("add") || verb == QLatin1String("insert")) || operands.value(1) != QLatin1String("rule"))
        return false;
    QStringList rule = lowerTokens(operands.mid(2).join(QLatin1Char(' ')));
    const qsizetype chain = rule.size() >= 4 ? 3 : 2; // the family may be left out
    rule = rule.mid(chain);
    rule.removeAll(QStringLiteral("counter"));
    return rule.size() == 1 && (rule[0] == QLatin1String("drop") || rule[0] == QLatin1String("reject"));
}

bool cutsNetworkOrAccess(const Words& w)
{
    return cutsNetwork(w) || firewallDropsEverything(w) || deniesAllHosts(w) || closesCloudSshPort(w);
}

bool stopsAnyService(const Words& w)
{
    return stopsService(w) || stopsServiceOtherwise(w);
}

bool isAdministratorRunner(const Words& w)
{
    return w.is("sudo", "doas", "pkexec", "run0", "sudo-rs");
}

// sudo's own options that run nothing: list the rights, refresh or drop
// the remembered password.
bool onlyAsksAdministrator(const Words& w)
{
    if (!w.is("sudo", "sudo-rs") || w.size() < 2)
        return false;
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& word = w[i];
        if (!(word == QLatin1String("-l") || word == QLatin1String("-ll") || word == QLatin1String("-v")
              || word == QLatin1String("-k") || word == QLatin1String("-K") || word == QLatin1String("-V")
              || word == QLatin1String("--list") || word == QLatin1String("--validate")
              || word == QLatin1String("--reset-timestamp") || word == QLatin1String("--remove-timestamp")))
            return false;
    }
    return true;
}

bool runsAsAdministrator(const Words& w)
{
    return isAdministratorRunner(w) && !w.administratorOnlyReads && !onlyAsksAdministrator(w);
}

// The find command a "{}" of the command at `index` comes from: the
// nearest find before it.
const Command* finderBefore(const Reading& reading, qsizetype index)
{
    for (qsizetype i = index - 1; i >= 0 && i >= index - 64; --i) {
        const Command& before = reading.commands[size_t(i)];
        if (!before.words.isEmpty() && ShellCommandLines::baseName(before.words.first()) == QLatin1String("find"))
            return &before;
    }
    return nullptr;
}

// The command an administrator runner at `index` runs (sudo nice cat …:
// the cat), the last of the stages of its peeling that follow it, only
// reads, only shows help or is a dry run.
bool innerCommandOnlyReads(const Reading& reading, qsizetype index)
{
    const QStringList& outer = reading.commands[size_t(index)].words;
    const Command* inner = nullptr;
    const qsizetype end = std::min<qsizetype>(qsizetype(reading.commands.size()), index + 64);
    for (qsizetype i = index + 1; i < end; ++i) {
        const Command& candidate = reading.commands[size_t(i)];
        const QStringList& words = candidate.words;
        bool suffix = !words.isEmpty() && words.size() < outer.size();
        for (qsizetype k = 1; k <= words.size() && suffix; ++k)
            suffix = words[words.size() - k] == outer[outer.size() - k];
        if (!suffix)
            break; // the stages of a peeling follow one another
        if (!inner || words.size() < inner->words.size())
            inner = &candidate;
    }
    if (!inner)
        return false;
    const Words w{{*inner, ShellCommandLines::baseName(inner->words.first())}};
    return ReadOnlyCommands::onlyReads(w) || ReadOnlyCommands::isDryRun(w) || w.onlyShowsHelp();
}

// ---- The table ------------------------------------------------------------

struct CompiledRule
{
    CommandSafetyRules::Rule rule;
    // Tried on each simple command at each stage of its peeling.
    bool (*command)(const Words&) = nullptr;
    // Tried once on the whole reading.
    bool (*reading)(const Reading&) = nullptr;
};

CompiledRule rule(const char* id, SafetyLevel level, bool (*test)(const Words&), const char* reason)
{
    return {{QString::fromLatin1(id), level, QString::fromUtf8(reason)}, test, nullptr};
}

CompiledRule readingRule(const char* id, SafetyLevel level, bool (*test)(const Reading&), const QString& reason)
{
    return {{QString::fromLatin1(id), level, reason}, nullptr, test};
}

const char* const unreadableId = "unreadable-command";

// The reason of the unreadable-command rule, saying why when `why` is given.
QString unreadableReason(const QString& why)
{
    return QStringLiteral("The safety check could not read this command to its end%1, so what it runs was not "
                          "all checked.")
        .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
}

const std::vector<CompiledRule>& compiledRules()
{
    using enum SafetyLevel;
    static const std::vector<CompiledRule> table{
        rule("delete-system-or-home", danger, deletesSystemOrHome,
             "Recursive delete of the root folder, your home folder or a top-level system "
             "folder. Deleted files do not go to the trash and the system may not start again."),
        rule("make-file-system", danger, makesFileSystem,
             "Creates a new file system or wipes the signatures of the existing one, which "
             "erases everything on that device."),
        rule("write-disk-device", danger, writesDiskDevice,
             "Writes straight onto a disk device, overwriting its partitions and file systems."),
        readingRule("fork-bomb", danger,
                    [](const Reading& reading) {
                        for (const QString& script : reading.scripts) {
                            if (isForkBomb(script))
                                return true;
                        }
                        return false;
                    },
                    "A fork bomb: it starts copies of itself until the system runs out of processes "
                    "and stops responding."),
        rule("recursive-permissions-system", danger, changesSystemPermissionsRecursively,
             "Changes the permissions or owner of every file under the root folder or a "
             "top-level system folder, which can leave the system unable to start or to sign in."),
        rule("overwrite-system-file", danger, overwritesSystemFile,
             "Replaces or empties a file the system needs to start, to let anyone sign in, to reach "
             "the network or to keep its packages and data, such as /etc/passwd, /etc/fstab, a program "
             "under /usr/bin or a database's files. The old contents are gone."),
        rule("delete-system-file", danger, deletesSystemFile,
             "Deletes or moves away a file the system needs to start, to let anyone sign in, to reach "
             "the network or to keep its packages and data; without it the system may not start "
             "again, and the data is gone."),
        rule("move-system-folder", danger, movesSystemFolder,
             "Moves the root folder, your home folder or a top-level system folder away; programs "
             "and sign-in stop working at once."),
        rule("sync-delete-over-system", danger, syncDeletesOverSystem,
             "Makes the root folder, your home folder or a system folder a copy of another folder, "
             "deleting everything there that the source does not have."),
        rule("extract-over-root", danger, extractsOverRoot,
             "Unpacks an archive over the root folder, replacing system files with whatever the "
             "archive holds."),
        rule("system-permissions", danger, changesRootPermissions,
             "Changes the permissions or owner of the root folder itself, or the access lists of "
             "every file under a system folder, which can leave the system unable to start or to sign in."),
        rule("system-file-permissions", danger, changesSystemFilePermissions,
             "Changes the permissions or owner of a file the system needs, such as /etc/passwd, "
             "/etc/sudoers, the SSH server's host keys or authorized keys, in a way that breaks it; "
             "no one may be able to sign in or use sudo until it is put back."),
        rule("partition-or-volume", danger, changesPartitionsOrVolumes,
             "Changes a disk's partition table or destroys a volume, a pool or a swap area; the data "
             "on it is lost."),
        rule("delete-user-home", danger, deletesUserHome,
             "Deletes a user account together with its home folder and mail, or the root account "
             "itself; the files cannot be brought back."),
        rule("remove-essential-package", danger, removesEssentialPackage,
             "Removes a package the system cannot run without (the C library, core utilities, init, "
             "the shell, sudo, the kernel, the package manager or the SSH server); the system may "
             "not start again or let anyone sign in."),

        readingRule(unreadableId, warning,
                    [](const Reading& reading) { return !reading.unreadable.isEmpty(); }, unreadableReason({})),
        readingRule("download-into-shell", warning, [](const Reading& reading) { return reading.runsDownload; },
                    QStringLiteral("Runs a script downloaded from the network without showing it first.")),
        rule("kill-every-process", warning, killsEveryProcess,
             "Sends the signal to every process you may signal, which ends your session and "
             "everything running in it."),
        rule("force-push", warning, forcePushes,
             "Overwrites the branch on the remote, which can discard commits that others pushed."),
        rule("rewrite-history", warning, rewritesHistory,
             "Rewrites the repository's history or throws away uncommitted changes; what is not "
             "kept elsewhere is lost."),
        rule("empty-logs", warning, emptiesLogs,
             "Deletes or empties the system's logs; what they recorded, such as who signed in and "
             "why something failed, is gone."),
        rule("recursive-delete", warning, deletesRecursively,
             "Deletes folders with everything in them. Deleted files do not go to the trash."),
        rule("stop-service", warning, stopsAnyService,
             "Stops or disables a system service; whatever depends on it stops working."),
        rule("restart-critical-service", warning, restartsCriticalService,
             "Restarts the SSH server, the network, the container engine or a database; connections "
             "and containers drop, and if it does not come back up you may not be able to get back in."),
        rule("shut-down", warning, shutsDown,
             "Shuts down or restarts the machine, which ends every session on it."),
        rule("recursive-permissions-files", warning, changesFolderPermissionsRecursively,
             "Changes the permissions or owner of every file in a folder at once, opening them to "
             "everyone, or taking a project or your home folder away from you; the old ones are not "
             "kept anywhere."),
        rule("overwrite-config-file", warning, overwritesConfigFile,
             "Replaces or empties a configuration file (under /etc, or a start-up or key file in "
             "your home folder). The old contents are gone."),
        rule("kill-system-process", warning, killsSystemProcess,
             "Stops the system's first process, the SSH server or every process of root; the "
             "machine, or your connection to it, may go down."),
        rule("kill-by-name", warning, killsByName,
             "Ends every process with that name or matching that pattern, of every user when run "
             "as root, not only the one you mean."),
        rule("crash-kernel", warning, crashesKernel,
             "Sends a command straight to the kernel: it can crash, restart or power off the "
             "machine at once, without saving anything."),
        rule("force-repair-file-system", warning, repairsFileSystemByForce,
             "Forces a check and repair of a file system; run on a mounted or failing disk it can "
             "lose or corrupt files, and a repair cannot be undone."),
        rule("mount-over-system", warning, mountsOverSystem,
             "Mounts another file system over a system or home folder, or detaches one that is in "
             "use; what was there disappears from view, and programs and sign-in may stop working "
             "until it is undone."),
        rule("reinstall-boot-loader", warning, changesBootLoader,
             "Reinstalls or removes the boot loader or changes the firmware's boot entries; if it "
             "goes wrong, the machine may not start again."),
        rule("firewall-flush", warning, flushesFirewall,
             "Removes the firewall's rules or makes it drop incoming traffic; the machine may be "
             "left open, or you may lose your connection to it."),
        rule("remove-crontab", warning, removesCrontab,
             "Deletes every scheduled job of the user at once, without keeping a copy."),
        rule("remove-password", warning, removesPassword,
             "Removes the account's password, so anyone may be able to sign in to it without one."),
        rule("git-clean", warning, cleansGitFiles,
             "Deletes the files git does not track (with -x also the ignored ones, with -d whole "
             "folders); they are not in the repository and cannot be restored from it."),
        rule("container-prune", warning, prunesContainers,
             "Deletes stopped containers, unused images and networks, and with --volumes or a "
             "volume command the data kept in volumes."),
        rule("cluster-delete-all", warning, deletesWholeCluster,
             "Deletes every resource of a kind, or a whole namespace with everything in it, from "
             "the cluster."),
        rule("cluster-workload", warning, changesClusterWorkloads,
             "Scales a service down to nothing, or deletes a deployment or another resource of the "
             "cluster; what it serves stops at once, and the data of its volumes may go with it."),
        rule("network-cut-off", warning, cutsNetworkOrAccess,
             "Takes a network link, address or route down, or blocks incoming or SSH traffic; on a "
             "remote machine this cuts your connection, and you may not be able to get back in."),
        rule("lock-account", warning, locksAccount,
             "Locks the root account or your own, takes away its shell or makes it expire; no one "
             "may be able to sign in with it or get administrator rights again."),
        rule("remove-admin-rights", warning, removesAdminRights,
             "Takes a user out of the administrators' group (sudo, wheel, admin) or replaces all of "
             "their groups; if no other administrator is left, no one can get administrator rights again."),
        rule("drop-database", warning, dropsDatabase,
             "Drops or empties a database, a table or a whole data store, drops a column, or changes "
             "or deletes every row of a table through its client; the data cannot be brought back "
             "without a backup."),
        rule("delete-infrastructure", warning, deletesInfrastructure,
             "Deletes cloud storage, machines, clusters, deployments or other infrastructure, or a "
             "service's data volumes; what is deleted there is usually gone for good."),
        rule("apply-without-review", warning, appliesWithoutReview,
             "Applies infrastructure changes without showing the plan and asking first, or removes "
             "resources from the infrastructure's state so it no longer manages them; resources can "
             "be replaced or destroyed before you see what changes."),
        rule("stop-machines", warning, stopsMachines,
             "Stops, powers off or restarts cloud or virtual machines; everything running on them "
             "goes down until they are started again."),
        rule("discard-git-work", warning, discardsGitWork,
             "Throws away uncommitted changes, stashes, branches or the history that still leads to "
             "them, or deletes or replaces branches on the remote; what is not kept elsewhere is lost."),
        rule("administrator-rights", warning, runsAsAdministrator,
             "Runs with administrator rights, so a mistake can change or damage the whole system."),
    };
    return table;
}

} // namespace
} // namespace safety_rules

const QList<CommandSafetyRules::Rule>& CommandSafetyRules::rules()
{
    static const QList<Rule> list = [] {
        QList<Rule> rules;
        for (const safety_rules::CompiledRule& compiled : safety_rules::compiledRules())
            rules.append(compiled.rule);
        return rules;
    }();
    return list;
}

std::optional<CommandSafetyRules::Rule> CommandSafetyRules::match(const QString& command)
{
    const ShellCommandLines::Reading reading = ShellCommandLines::read(command);
    std::vector<safety_rules::Words> words;
    words.reserve(reading.commands.size());
    safety_rules::PathMemo paths;
    for (qsizetype i = 0; i < qsizetype(reading.commands.size()); ++i) {
        const ShellCommandLines::Command& one = reading.commands[size_t(i)];
        safety_rules::Words w{{one, one.words.isEmpty() ? QString() : ShellCommandLines::baseName(one.words.first())}};
        if (w.onlyShowsHelp() || ReadOnlyCommands::isDryRun(w))
            continue;
        w.paths = &paths;
        if (one.words.contains(QStringLiteral("{}")))
            w.finder = safety_rules::finderBefore(reading, i);
        if (safety_rules::isAdministratorRunner(w))
            w.administratorOnlyReads = safety_rules::innerCommandOnlyReads(reading, i);
        words.push_back(std::move(w));
    }
    for (const safety_rules::CompiledRule& compiled : safety_rules::compiledRules()) {
        bool matched = false;
        if (compiled.reading) {
            matched = compiled.reading(reading);
        } else {
            for (const safety_rules::Words& w : words) {
                if (compiled.command(w)) {
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            continue;
        Rule found = compiled.rule;
        if (found.id == QLatin1String(safety_rules::unreadableId))
            found.reason = safety_rules::unreadableReason(reading.unreadable);
        return found;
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
