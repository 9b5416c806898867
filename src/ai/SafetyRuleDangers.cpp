// The rules for commands that destroy a system, a home folder or a disk
// beyond recovery.

#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- The rules ------------------------------------------------------------

bool deletesSystemOrHome(const Words& w)
{
    // The recursive flag is required, so a plain rm of a top-level path without -r never matches
    // here; any single operand that classifies as top-level, or as the whole system or a home, is
    // enough.
    return w.is("rm", "srm") && recursive(w)
        && anyPath(w, w.operands(), [](const PathClass& c) { return c.topLevel || isWholeSystemOrHome(c); });
}

namespace {

// A cheap name gate runs first, so only names starting with mk or newfs, plus mformat and wipefs,
// reach the finer checks. mkdir passes the gate but fails the fs ending. mksquashfs ends in fs but
// is excluded by the set. mkfs.ext4 matches on its prefix.
bool makesOrWipesFileSystem(const Words& w)
{
    if (!w.name.startsWith(QLatin1String("mk")) && !w.name.startsWith(QLatin1String("newfs")) && !w.is("mformat", "wipefs"))
        return false;
    static const QSet<QString> imageMakers{QStringLiteral("mkisofs"), QStringLiteral("mksquashfs"),
                                           QStringLiteral("mkcramfs"), QStringLiteral("mkinitramfs"),
                                           QStringLiteral("mkfifo")};
    const QString& n = w.name;
    if (n == QLatin1String("mkfs") || n.startsWith(QLatin1String("mkfs.")) || n == QLatin1String("mke2fs")
        || n.startsWith(QLatin1String("newfs")) || n == QLatin1String("mformat")
        || (n.startsWith(QLatin1String("mk")) && n.endsWith(QLatin1String("fs")) && !imageMakers.contains(n)))
        return true;
    // wipefs counts only with -a, --all or --offset; any other wipefs call falls through to false.
    return w.is("wipefs") && w.flag(QLatin1Char('a'), {"all", "offset"});
}

// Every path the command names is a regular file (disk.img, ./boot.raw,
// /srv/images/a.img), none a device or a name a variable stands in.
// Options' values (-t ext4, -L data) name no path.
bool namesOnlyImageFiles(const Words& w)
{
    // A word made only of letters, such as sdb, leaves image false, so the command stays a disk
    // case. Any word that is a device, lies under /dev or holds a variable or command substitution
    // ends the scan with false at once.
    bool image = false;
    for (const QString& word : w.all().mid(1)) {
        if (word.startsWith(QLatin1Char('-')))
            continue;
        if (word.contains(QLatin1Char('$')) || word.contains(QLatin1Char('`')) || word.startsWith(QLatin1String("/dev"))
            || classify(w, word).device)
            return false;
        // A slash or a dot is enough to count the word as a file, as in disk.img or ./out. Option
        // values like ext4 after -t have neither, so they never count.
        image = image || word.contains(QLatin1Char('/')) || word.contains(QLatin1Char('.'));
    }
    return image;
}

} // namespace

// This and makesFileSystemInFile split every match of makesOrWipesFileSystem between them: one
// fires when the targets may be devices, the other when they are image files only.
bool makesFileSystem(const Words& w)
{
    return makesOrWipesFileSystem(w) && !namesOnlyImageFiles(w);
}

bool makesFileSystemInFile(const Words& w)
{
    return makesOrWipesFileSystem(w) && namesOnlyImageFiles(w);
}

bool writesDiskDevice(const Words& w)
{
    const auto device = [](const PathClass& c) { return c.device; };
    // Any redirect or tool write of one of these four kinds into a device path wins before the
    // program-specific cases below.
    if (writesTo(w, device, {WriteKind::append, WriteKind::replace, WriteKind::empty, WriteKind::edit}))
        return true;
    if (w.is("shred", "scrub", "wipe"))
        return anyPath(w, w.operands(), device);
    // nwipe and sg_sanitize count with any operands, even none.
    if (w.is("nwipe", "sg_sanitize"))
        return true;
    if (w.is("badblocks"))
        return w.flag(QLatin1Char('w'));
    if (w.is("hdparm")) {
        for (const QString& word : w.all()) {
            // The words are compared by prefix, so --sanitize- covers every option whose name
            // begins that way.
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
        // Only the first operand is checked, so the verb must come before the device: nvme format
        // /dev/nvme0n1 matches.
        return erasing.contains(w.operands().value(0));
    }
    if (w.is("sg_format"))
        return w.flag(QLatin1Char('F'), {"format"});
    return false;
}

bool isForkBomb(const QString& script)
{
    // name() { name | name & }, spaces anywhere. The "()" is looked for
    // character by character: a search call for each would cost more on a
    // script of parentheses.
    const QChar* text = script.constData();
    // Trace of ":(){ :|:& };:": the "()" is found at index 1 and the name is read backwards as
    // ":". The body is collected without blanks up to the first "}", giving ":|:&;". The ";" is
    // chopped, and the rest equals name|name&.
    for (qsizetype open = 0; open + 1 < script.size(); ++open) {
        if (text[open] != QLatin1Char('(') || text[open + 1] != QLatin1Char(')'))
            continue;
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
        // The body stops growing once it is longer than 2*name+4, which already exceeds the
        // expected length, so a long function body is never copied whole.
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
    // Unlike changesRootPermissions, this also covers system top-level and system folders, but
    // only when the change is recursive.
    return w.is("chmod", "chown", "chgrp", "chattr") && recursive(w)
        && anyPath(w, w.operands(), [](const PathClass& c) { return c.root || c.systemTop || c.systemFolder; });
}

bool overwritesSystemFile(const Words& w)
{
    // Emptying any of them; writing new content into those whose content
    // is what the system keeps (not a service's or the network's setup,
    // which is written that way on purpose).
    for (const Write& write : writesOf(w)) {
        // An append adds to a file without losing what it held, so it never counts here.
        if (write.kind == WriteKind::append)
            continue;
        for (const CriticalFiles::Entry* entry : classify(w, write.target).named) {
            // Log entries never count. Emptying counts for every other entry, while replacing or
            // editing counts only where contentIsData holds for the entry's kind.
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
    // The result is worked out once per Words and stored in w.removed, so the several rules that
    // call this share one computation.
    if (!w.removed) {
        Words::Removed& removed = w.removed.emplace();
        if (w.is("rm", "unlink", "shred", "srm", "wipe")) {
            removed.throughFolders = recursive(w);
            removed.paths = w.operands();
        } else if (w.is("mv")) {
            removed.throughFolders = true;
            // The values of -t and -S are skipped so that they are not taken for sources. Without
            // -t the last operand is the destination and is dropped: in mv a b /srv the removed
            // paths are a and b.
            removed.paths = w.operands(1, QStringLiteral("tS"), {QStringLiteral("target-directory"), QStringLiteral("suffix")});
            if (w.value(QLatin1Char('t'), "target-directory").isNull() && !removed.paths.isEmpty())
                removed.paths.removeLast();
        }
    }
    *throughFolders = w.removed->throughFolders;
    return w.removed->paths;
}

bool deletesSystemFile(const Words& w)
{
    bool throughFolders = false;
    const QStringList removed = removedPaths(w, &throughFolders);
    // Whole system folders and homes moved away have a rule of their own.
    const bool moves = w.is("mv");
    // When folders go whole, anything critical below a path counts; otherwise only a critical file
    // the path names does.
    return anyPath(w, removed, [&](const PathClass& c) {
        // A move of a whole system folder or home that is not itself a critical file is left to
        // movesSystemFolder, so the two rules do not both fire.
        return !(moves && !c.criticalFile && (c.topLevel || isWholeSystemOrHome(c)))
            && critical(throughFolders ? c.below : c.named);
    });
}

bool movesSystemFolder(const Words& w)
{
    if (!w.is("mv"))
        return false;
    // Sources are read the same way as in removedPaths: the values of -t and -S are skipped, and
    // the last operand is dropped unless -t names the target.
    QStringList sources = w.operands(1, QStringLiteral("tS"), {QStringLiteral("target-directory"), QStringLiteral("suffix")});
    if (w.value(QLatin1Char('t'), "target-directory").isNull() && !sources.isEmpty())
        sources.removeLast();
    // A file the system needs moved away is said as such (delete-system-file).
    return anyPath(w, sources, [](const PathClass& c) { return isWholeSystemOrHome(c) && !c.criticalFile; });
}

bool syncDeletesOverSystem(const Words& w)
{
    if (!w.is("rsync"))
        return false;
    bool deletes = false;
    // The prefix catches --delete and its variants such as --delete-after and --delete-excluded.
    for (const QString& word : w.all())
        deletes = deletes || word.startsWith(QLatin1String("--del"));
    if (!deletes)
        return false;
    // These options take a value, which is excluded from the operands so that the last operand
    // really is the destination.
    const QStringList operands = w.operands(
        1, QStringLiteral("efTM"),
        {QStringLiteral("rsh"), QStringLiteral("exclude"), QStringLiteral("include"), QStringLiteral("filter"),
         QStringLiteral("exclude-from"), QStringLiteral("include-from"), QStringLiteral("files-from"),
         QStringLiteral("backup-dir"), QStringLiteral("suffix"), QStringLiteral("chmod"), QStringLiteral("chown"),
         QStringLiteral("log-file"), QStringLiteral("password-file"), QStringLiteral("rsync-path"),
         QStringLiteral("temp-dir"), QStringLiteral("compare-dest"), QStringLiteral("copy-dest"),
         QStringLiteral("link-dest"), QStringLiteral("partial-dir"), QStringLiteral("timeout")});
    // The source and destination make at least two operands. In rsync -a --delete build/ / the
    // last one, "/", is the root.
    return operands.size() >= 2
        && anyPath(w, {operands.last()}, [](const PathClass& c) { return isWholeSystemOrHome(c); });
}

bool extractsOverRoot(const Words& w)
{
    const auto isRoot = [&](const QString& folder) {
        // With no folder option the archive unpacks into the working folder, so tar xf a.tar run
        // in "/" counts as extracting over the root.
        return folder.isNull() ? classify(QStringLiteral("."), w.command.dir).root
                               : classify(folder, w.command.dir).root;
    };
    if (w.is("tar", "bsdtar", "gtar")) {
        const QString first = w.at(1);
        // This accepts the old bundled form, where the first word is all letters and holds an x,
        // as in xzf.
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
    // No recursive flag is needed: changing the root folder itself is enough.
    if (w.is("chmod", "chown", "chgrp"))
        return anyPath(w, w.operands(), [](const PathClass& c) { return c.root; });
    if (w.is("setfacl")) {
        // These options rewrite or strip the ACLs as a whole rather than adjusting a single entry.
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
                // Any listing or inspecting option makes the whole command count as read-only,
                // even when a device is named.
                if (word == QLatin1String(look))
                    return false;
            }
        }
        return anyPath(w, w.operands(), device);
    }
    if (w.is("parted")) {
        for (const QString& word : w.all()) {
            // Only the first blank-separated token of each word is read, so a quoted script like
            // "mklabel gpt" passed as one word is still caught.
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
    // These remove or shrink volumes, so they count whatever their operands.
    if (w.is("lvremove", "vgremove", "pvremove", "lvreduce"))
        return true;
    if (w.is("pvcreate", "vgcreate"))
        return w.flag(QLatin1Char('f'), {"force"});
    if (w.is("zpool", "zfs")) {
        const QString verb = w.operands().value(0);
        // Only the first operand is read as the verb, so zpool destroy tank matches.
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
    // Naming root counts even without a remove-home option.
    return w.is("userdel", "deluser")
        && (w.flag(QLatin1Char('r'), {"remove", "remove-home", "remove-all-files"})
            || w.operands().contains(QStringLiteral("root")));
}

} // namespace safety_rules
