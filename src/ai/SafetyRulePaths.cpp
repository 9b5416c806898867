// What the words of a command are as paths: the root, a system folder, a
// home, a disk, a file the system needs.

#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- Paths by class -------------------------------------------------------

namespace {

// lib, lib64 and libexec all count.
bool isLibraryFolder(const QString& name)
{
    return name.startsWith(QLatin1String("lib"));
}

// Built once and shared by the systemTop test and the match-all case of systemFolder.
const QSet<QString>& systemTopFolders()
{
    static const QSet<QString> names{
        QStringLiteral("bin"), QStringLiteral("boot"), QStringLiteral("dev"), QStringLiteral("etc"),
        QStringLiteral("home"), QStringLiteral("opt"), QStringLiteral("root"), QStringLiteral("sbin"),
        QStringLiteral("srv"), QStringLiteral("usr"), QStringLiteral("var"), QStringLiteral("proc"),
        QStringLiteral("sys"), QStringLiteral("run"), QStringLiteral("snap")};
    return names;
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
    // parts[0] is dev, so this is the name directly below /dev. /dev/null, /dev/tty1 and
    // /dev/pts/3 are harmless; /dev/sda is not.
    const QString& first = parts.value(1);
    return names.contains(first) || first.startsWith(QLatin1String("tty")) || first.startsWith(QLatin1String("fb"))
        || first.startsWith(QLatin1String("video")) || first.startsWith(QLatin1String("lp"))
        || first.startsWith(QLatin1String("vcs")) || first.startsWith(QLatin1String("hidraw"));
}

} // namespace

PathClass classify(const QString& word, const QString& dir)
{
    PathClass c;
    // An empty word gives a default PathClass.
    if (word.isEmpty())
        return c;
    bool emptyable = false;
    // resolvedPath sets emptyable, and when it is set, classification stops after the root test.
    QString path = ShellCommandLines::resolvedPath(word, dir, &emptyable);
    // A remote path (host:/path) or an option's value (of=/dev/sda).
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    // Needs text before the colon and a '/' right after it. backup:/etc is judged as /etc, while
    // container:/etc stays as written and so is not absolute.
    if (colon > 0 && path.mid(colon + 1).startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("container:")))
        path = ShellCommandLines::resolvedPath(path.mid(colon + 1), {});
    const bool inHome = path.startsWith(QLatin1Char('~'));
    // Relative paths get no flags; only absolute or ~ paths go on.
    if (!path.startsWith(QLatin1Char('/')) && !inHome)
        return c;
    // Home paths keep empty parts with ~ as parts[0], so ~/.ssh gives [~, .ssh]. Absolute paths
    // drop the leading / and any empty parts: /usr//bin gives [usr, bin], and / gives none.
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
        // /home/x and /Users/x count at depth 2, and /root at depth 1; deeper paths do not.
        c.home = (depth == 2 && (first == QLatin1String("home") || first == QLatin1String("Users")))
            || (depth == 1 && first == QLatin1String("root"));
        // Covers /dev/sda1 and any other /dev path whose name isHarmlessDevice rejects.
        c.device = depth >= 2 && first == QLatin1String("dev") && !isHarmlessDevice(parts);
        // Every path below /etc is a config file, at any depth.
        c.configFile = first == QLatin1String("etc") && depth >= 2;
    } else {
        c.home = depth == 1 || (depth == 2 && ShellCommandLines::matchesEverything(second));
        c.configFile = depth >= 2 && second.startsWith(QLatin1Char('.')) && !ShellCommandLines::matchesEverything(second);
    }
    // named and below differ only in the second argument given to CriticalFiles::reached.
    c.named = CriticalFiles::reached(path, false);
    c.below = CriticalFiles::reached(path, true);
    c.criticalFile = critical(c.named);
    return c;
}

namespace {

// What a find command's found files ("{}") can be: below its start
// folders, with a name its -name tests allow. Unknown (nothing) when a
// test of the whole path narrows them.
PathClass classifyFound(const Command& find)
{
    PathClass c;
    const QStringList& args = find.words;
    qsizetype i = 0;
    // findStarts returns the start folders and leaves i on the first word after them.
    const QStringList starts = ShellCommandLines::findStarts(args, &i);
    QStringList names;
    for (; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("-exec") || word == QLatin1String("-execdir") || word == QLatin1String("-ok")
            || word == QLatin1String("-okdir")) {
            // An action's words up to ';' or '+' are skipped, so a -name inside the command it
            // runs is not read as a test.
            while (i < args.size() && args[i] != QLatin1String(";") && args[i] != QLatin1String("+"))
                ++i;
        } else if (word == QLatin1String("-name") || word == QLatin1String("-iname")) {
            // Every -name or -iname pattern is kept.
            names.append(args.value(++i));
        } else if (word.contains(QLatin1String("path")) || word.contains(QLatin1String("regex"))
                   || word == QLatin1String("-wholename") || word == QLatin1String("-iwholename")) {
            // Any test naming path or regex narrows by the whole path, so an empty PathClass is
            // returned.
            return c;
        }
    }
    // With no -name test, any name is possible: find /etc -delete is looked up as /etc with *.
    if (names.isEmpty())
        names.append(QStringLiteral("*"));
    for (const QString& start : starts) {
        const QString path = ShellCommandLines::resolvedPath(start, find.dir);
        for (const QString& name : names) {
            // Entries for every pair of start and name are appended without merging.
            for (const CriticalFiles::Entry* entry : CriticalFiles::reachedByName(path, name))
                c.named.push_back(entry);
        }
    }
    c.below = c.named;
    c.criticalFile = critical(c.named);
    return c;
}

} // namespace

// A word of the command as a path: "{}" of a find's -exec or -delete
// stands for what the find finds.
PathClass classify(const Words& w, const QString& word)
{
    const bool found = w.finder && word == QLatin1String("{}");
    // Without a memo, the word is classified afresh on every call.
    if (!w.paths)
        return found ? classifyFound(*w.finder) : classify(word, w.command.dir);
    // Words read with no folder known are remembered as they stand; the
    // others with their folder, or the find they come from.
    const bool plain = !found && w.command.dir.isEmpty();
    QHash<QString, PathClass>& memo = plain ? w.paths->byWord : w.paths->byPlace;
    // A NUL character joins the parts so different splits cannot collide: word a in folder bc
    // stays apart from word ab in folder c.
    const QChar separator(0);
    const QString key = plain ? word
        : found ? QLatin1String("find") + separator + w.finder->words.join(separator) + separator + w.finder->dir
                : word + separator + w.command.dir;
    auto known = memo.constFind(key);
    // The first lookup stores the result in w.paths, and every later one returns a copy of it.
    if (known == memo.cend())
        known = memo.insert(key, found ? classifyFound(*w.finder) : classify(word, w.command.dir));
    return *known;
}

} // namespace safety_rules
