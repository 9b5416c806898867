// The files a command writes, and how: by redirection, or as the tool's
// own output (tee, dd of=, cp, sed -i, curl -o, …).

#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- What a command writes ------------------------------------------------

namespace {

// The command writes nothing on its standard output: a redirection
// alone, ":" or true, an echo of nothing, a cat of /dev/null.
bool writesNothing(const Words& w)
{
    // A command with no words is a redirection alone, as in "> log".
    if (w.size() == 0 || w.is(":", "true", "false"))
        return true;
    if (w.is("echo", "printf"))
        return w.operands().isEmpty() || (w.operands().size() == 1 && w.operands().first().isEmpty());
    return w.is("cat") && w.operands() == QStringList{QStringLiteral("/dev/null")};
}

} // namespace

std::vector<Write> computeWrites(const Words& w)
{
    std::vector<Write> writes;
    // A ">>" redirection appends. Any other redirection empties its target when the command prints
    // nothing (": > log") and replaces it otherwise ("echo hi > log").
    for (const auto& redirect : w.redirectWrites())
        writes.push_back({redirect.target, redirect.append ? WriteKind::append
                                           : writesNothing(w) ? WriteKind::empty
                                                              : WriteKind::replace});
    // With no command word, the redirections are the only writes.
    if (w.size() == 0)
        return writes;
    const auto all = [&](const QStringList& targets, WriteKind kind) {
        for (const QString& target : targets)
            writes.push_back({target, kind});
    };
    if (w.is("tee", "sponge")) {
        all(w.operands(), w.flag(QLatin1Char('a'), {"append"}) ? WriteKind::append : WriteKind::replace);
    } else if (w.is("truncate")) {
        // -s/--size and -r/--reference take values. Every remaining operand is emptied.
        all(w.operands(1, QStringLiteral("sr"), {QStringLiteral("size"), QStringLiteral("reference")}), WriteKind::empty);
    } else if (w.is("dd", "dcfldd", "dc3dd", "ddpt")) {
        for (const QString& word : w.all()) {
            if (word.startsWith(QLatin1String("of=")))
                writes.push_back({word.mid(3), WriteKind::replace});
        }
    } else if (w.is("cp", "mv", "install", "ln", "ddrescue", "bmaptool", "qemu-img")) {
        // Without -f, ln won't replace an existing file, so nothing is recorded.
        if (w.is("ln") && !w.flag(QLatin1Char('f'), {"force"}))
            return writes;
        // install -d only creates directories.
        if (w.is("install") && w.flag(QLatin1Char('d'), {"directory"}))
            return writes;
        const QStringList operands = w.operands(1, QStringLiteral("StmogOf"), {QStringLiteral("suffix"),
                                                                            QStringLiteral("target-directory"),
                                                                            QStringLiteral("mode"),
                                                                            QStringLiteral("owner"),
                                                                            QStringLiteral("group")});
        // With -t the destination is that option's value, and nothing is recorded. Otherwise a
        // source and a destination are both needed, and the last operand is the destination.
        if (operands.size() >= 2 && w.value(QLatin1Char('t'), "target-directory").isNull()) {
            const QString& target = operands.last();
            // Copying from /dev/null or /dev/zero counts as emptying the target.
            const bool fromNothing = operands.first() == QLatin1String("/dev/null")
                || operands.first() == QLatin1String("/dev/zero");
            // A trailing '/' names a directory to copy into, so it is not recorded.
            if (!target.endsWith(QLatin1Char('/'))) {
                const PathClass c = classify(target, w.command.dir);
                // The target is recorded when it is a device, or when it is not a top-level path,
                // the root, a home or a system folder. A critical file inside a system folder is
                // still recorded.
                if (c.device || !(c.topLevel || c.root || c.home || (c.systemFolder && !c.criticalFile)))
                    writes.push_back({target, fromNothing ? WriteKind::empty : WriteKind::edit});
            }
        }
    } else if (w.is("sed")) {
        bool inPlace = false;
        // Scanning stops at "--". "--in-place", "-i.bak" or any short cluster holding 'i', such as
        // "-ni", sets in-place.
        for (const QString& word : w.all().mid(1)) {
            if (word == QLatin1String("--"))
                break;
            inPlace = inPlace || word.startsWith(QLatin1String("--in-place"))
                || (word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--"))
                    && (word.startsWith(QLatin1String("-i")) || word.mid(1).contains(QLatin1Char('i'))));
        }
        if (inPlace) {
            // If -e or -f supplies the script, every operand is a file. Otherwise the first
            // operand is the script: "sed -i s/a/b/ f.txt" edits only f.txt.
            const bool scriptGiven = !w.value(QLatin1Char('e'), "expression").isNull()
                || !w.value(QLatin1Char('f'), "file").isNull();
            const QStringList operands = w.operands(1, QStringLiteral("ef"), {QStringLiteral("expression"),
                                                                             QStringLiteral("file")});
            all(operands.mid(scriptGiven ? 0 : 1), WriteKind::edit);
        }
    } else if (w.is("perl", "ruby")) {
        bool inPlace = false;
        // Any short cluster holding 'i', such as "-pi", marks an in-place edit. The values of
        // -e/-E are not counted as files.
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
        // Both -o/--output and -O/--overwrite name a file to write, and each one given is
        // recorded.
        for (const QString& output : {w.value(QLatin1Char('o'), "output"), w.value(QLatin1Char('O'), "overwrite")}) {
            if (!output.isNull())
                writes.push_back({output, WriteKind::replace});
        }
    }
    return writes;
}

namespace {

// The write a reason names: the first to a file the system or the user
// needs, else the first.
const Write* namedWrite(const Words& w)
{
    // classify(w, target) decides whether the file is needed. A file with names in c.named or a
    // config file is picked ahead of earlier writes.
    const std::vector<Write>& writes = writesOf(w);
    for (const Write& write : writes) {
        const PathClass c = classify(w, write.target);
        if (!c.named.empty() || c.configFile)
            return &write;
    }
    return writes.empty() ? nullptr : &writes.front();
}

} // namespace

QString writeAction(const Words& w)
{
    const Write* write = namedWrite(w);
    // A command with no writes gets "Overwrites".
    switch (write ? write->kind : WriteKind::replace) {
    case WriteKind::append:
        return QStringLiteral("Adds lines to");
    case WriteKind::empty:
        return QStringLiteral("Empties");
    case WriteKind::replace:
        return QStringLiteral("Overwrites");
    case WriteKind::edit:
        // Edit writes get their wording from the tool below. Tools that are not named below, such
        // as cp and install, use the copy wording.
        break;
    }
    if (w.is("sed", "perl", "ruby"))
        return QStringLiteral("Edits in place");
    if (w.is("mv"))
        return QStringLiteral("Moves another file onto");
    if (w.is("ln"))
        return QStringLiteral("Replaces with a link");
    return QStringLiteral("Copies another file over");
}

QString removeAction(const Words& w)
{
    // Removal tools get their own wording. Any other tool falls back to the wording for its write.
    if (w.is("shred", "wipe", "srm"))
        return QStringLiteral("Shreds");
    if (w.is("mv"))
        return QStringLiteral("Moves away");
    if (w.is("rm", "unlink"))
        return QStringLiteral("Deletes");
    return writeAction(w);
}

bool writesTo(const Words& w, const std::function<bool(const PathClass&)>& test,
              std::initializer_list<WriteKind> kinds)
{
    // A write counts only when its kind is one of those given and its target's classification
    // passes the test. The first such write ends the search.
    for (const Write& write : writesOf(w)) {
        if (std::find(kinds.begin(), kinds.end(), write.kind) != kinds.end()
            && test(classify(w, write.target)))
            return true;
    }
    return false;
}

} // namespace safety_rules
