/*
 * Reads shell text into the commands it runs. ShellCommandLines::read hands the text to a
 * ShellReader, whose readScript splits it into simple commands, and readCommands walks them in
 * order while tracking open compound commands, loop variables, pipelines and the working folder.
 * Each command is then peeled: peel separates redirections from arguments, and peelWords records
 * each layer through addCommand and follows runners, shells and interpreters into what they hand
 * on, which comes back into readScript one level deeper. The reader's members (m_dir, m_stop,
 * m_downloads, the counters and the process-output table) are shared by all these calls across
 * every nesting level. The path helpers at the end turn words into normalised or host paths for
 * the recorded commands.
 */
#include "ai/ShellCommandLines.h"

#include "ai/ShellReader.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace shell_reading {

using Command = ShellCommandLines::Command;

namespace {

// A loop's variable and the words it stands for in turn.
struct Loop
{
    QString name; // empty for while and until
    // loopOf removes duplicates from these, so each distinct word is stood in once.
    QStringList items;
};

// `word` with $name and ${name} replaced by `value`.
QString withVariable(const QString& word, const QString& name, const QString& value)
{
    // Without a $ nothing can be replaced, and the word is handed back without building a copy.
    if (!word.contains(QLatin1Char('$')))
        return word;
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] == QLatin1Char('$')) {
            const QStringView rest = QStringView(word).mid(i + 1);
            // Bare form: the name must not run on into more identifier characters. With name "f",
            // "$f.txt" is replaced because '.' ends it, but "$foo" is kept.
            if (rest.startsWith(name) && (rest.size() == name.size() || !isIdentifierChar(rest[name.size()]))) {
                out += value;
                // Leaves i on the name's last character; the loop's ++i steps past it.
                i += name.size();
                continue;
            }
            // Braced form: only an exact ${name}, so ${name:-x} has ':' after the name and stays
            // as written.
            if (rest.startsWith(QLatin1Char('{')) && rest.mid(1).startsWith(name)
                && rest.mid(1 + name.size()).startsWith(QLatin1Char('}'))) {
                out += value;
                // The two braces plus the name.
                i += name.size() + 2;
                continue;
            }
        }
        // Every other character, including a $ that names another variable, is copied as it
        // stands.
        out += word[i];
    }
    return out;
}

// `command` with the loop variable `name` standing for `item`. A word that
// is the variable alone is split at blanks, as bash splits it when it is not
// quoted (the quotes are gone by now: the stricter reading is taken).
SimpleCommand withItem(const SimpleCommand& command, const QString& name, const QString& item)
{
    // A copy keeps every other field of the command; only its words are rebuilt.
    SimpleCommand one = command;
    one.words.clear();
    // With item "a b" and name x, the word "$x" becomes the two words a and b, while "$x.txt"
    // becomes the single word "a b.txt".
    const QStringList fields = blankSeparated(item);
    for (const ShellWord& word : command.words) {
        const bool alone = word.text == QLatin1Char('$') + name || word.text == QStringLiteral("${%1}").arg(name);
        // A single field needs no split and goes through withVariable like any other word.
        if (alone && !word.isRedirect && fields.size() > 1) {
            for (const QString& field : fields)
                one.words.push_back({field, false});
        } else {
            one.words.push_back({withVariable(word.text, name, item), word.isRedirect});
        }
    }
    return one;
}

bool mentions(const SimpleCommand& command, const QString& name)
{
    for (const ShellWord& word : command.words) {
        // A marker character stands in for the value: any change to the word means $name or
        // ${name} occurs in it.
        if (withVariable(word.text, name, QStringLiteral("\x01")) != word.text)
            return true;
    }
    return false;
}

// The loop a for or select command opens at its do, if it names a variable.
const QSet<QString>& reservedBeforeCommand()
{
    // The reserved words that may stand before a command's program word; readCommands steps over
    // them to find it. The set is built once, on first use.
    static const QSet<QString> words{QStringLiteral("do"), QStringLiteral("then"), QStringLiteral("else"),
                                     QStringLiteral("elif"), QStringLiteral("if"), QStringLiteral("!"),
                                     QStringLiteral("{"), QStringLiteral("time")};
    return words;
}

// `at` is where the for or select stands.
Loop loopOf(const SimpleCommand& command, size_t at)
{
    const auto& w = command.words;
    // Appending '=' lets isAssignment check that the word after for is a variable name: "i="
    // passes, "((=" does not.
    if (w.size() < at + 2 || !isAssignment(w[at + 1].text + QLatin1Char('=')))
        return Loop{}; // for ((…)): no variable to stand in
    if (w.size() < at + 3 || w[at + 2].text != QLatin1String("in"))
        return Loop{}; // the positional parameters, not known
    Loop loop{w[at + 1].text, {}};
    // The items are the rest of the command's words, up to the first redirection.
    for (size_t i = at + 3; i < w.size() && !w[i].isRedirect; ++i)
        loop.items.append(w[i].text);
    loop.items.removeDuplicates();
    return loop;
}

// The words that open or close a compound command where a command starts
// ({ and if are read with the words that stand before a command).
enum class Keyword : unsigned char { none, forLoop, whileLoop, caseOpen, done, braceClose, fi, esac, definition };

// No keyword is longer, so a longer word is never passed to keywordOf.
constexpr qsizetype maxKeywordLength = 8; // function

// Inline: most commands are turned away by their first letter.
inline bool mayStartKeyword(QChar c)
{
    // The first letters of every keyword keywordOf knows: case and coproc, done, esac, fi, for and
    // function, select, until, while, and } itself.
    switch (c.unicode()) {
    case 'c': case 'd': case 'e': case 'f': case 's': case 'u': case 'w': case '}':
        return true;
    default:
        return false;
    }
}

// Dispatches on the first character and the length, then compares exactly. select shares forLoop
// with for, until shares whileLoop with while, and function shares definition with coproc. The
// caller makes sure the word is not empty.
Keyword keywordOf(const QString& word)
{
    const auto is = [&](const char* keyword, Keyword kind) {
        return word == QLatin1String(keyword) ? kind : Keyword::none;
    };
    switch (word[0].unicode()) {
    case 'f':
        return word.size() == 2 ? is("fi", Keyword::fi)
            : word.size() == 3  ? is("for", Keyword::forLoop)
                                : is("function", Keyword::definition);
    case 's':
        return is("select", Keyword::forLoop);
    case 'w':
        return is("while", Keyword::whileLoop);
    case 'u':
        return is("until", Keyword::whileLoop);
    case 'c':
        // A four-letter word can only be case; any other c-word is compared with coproc and fails
        // unless it is that.
        return word.size() == 4 ? is("case", Keyword::caseOpen) : is("coproc", Keyword::definition);
    case 'd':
        return is("done", Keyword::done);
    case 'e':
        return is("esac", Keyword::esac);
    case '}':
        return word.size() == 1 ? Keyword::braceClose : Keyword::none;
    default:
        return Keyword::none;
    }
}

// A compound command open where the reader is.
struct Group
{
    // A body is the { … } of a function or coprocess: what it writes is
    // not written where it stands.
    enum Kind : unsigned char { subshell, braces, body, conditional, loop, choice };
    // Group records are pushed and popped only by readCommands, innermost last.
    Kind kind;
    // An index into the command list that readCommands walks; it becomes pipelineStart when the
    // group ends.
    size_t pipeline; // the first command of the pipeline it is part of
    // Saved from m_dir when the subshell opens and put back by endGroup.
    QString dir{}; // a subshell's: the folder it was opened in
    // What its pipelines write, while that is all literal text (only
    // ( … ) and { … } are read for it).
    QString output{};
    // Depends on kind being declared first, so kind is already set when this default is evaluated.
    bool literal = kind == subshell || kind == braces;
    // Set when any pipeline ending inside the group downloads.
    bool downloads = false;
};

} // namespace

// True when each word is a redirection or the target right after one, as in "2>/dev/null"; a
// command with no words also gives true.
bool redirectsOnly(const SimpleCommand& command)
{
    for (size_t i = 0; i < command.words.size(); ++i) {
        if (!command.words[i].isRedirect)
            return false;
        if (i + 1 < command.words.size() && !command.words[i + 1].isRedirect)
            ++i; // its target
    }
    return true;
}

// Only the first reason is kept, and none is recorded while m_guessing is non-zero.
void ShellReader::failed(const QString& why)
{
    if (reading.unreadable.isEmpty() && m_guessing == 0)
        reading.unreadable = why;
}

void ShellReader::readScript(const QString& text, int depth, const Input& input)
{
    if (m_stop || text.trimmed().isEmpty())
        return;
    // Stops runaway nesting before the text is split at all.
    if (depth > maxScriptDepth) {
        failed(QStringLiteral("scripts are nested more than %1 levels deep").arg(maxScriptDepth));
        return;
    }
    // A script handed on to a shell is read by one that is not at a prompt:
    // there # always starts a comment.
    readCommands(splitCommands(text, *this, depth, m_comments || depth > 0), text, depth, input);
}

void ShellReader::substitution(const QString& script, const std::vector<SimpleCommand>& commands, int depth)
{
    // The caller has split the substitution already; its commands get an empty Input, so no
    // surrounding pipe reaches them.
    if (!m_stop && !script.trimmed().isEmpty())
        readCommands(commands, script, depth, {});
}

void ShellReader::processOutput(const QString& word, const QString& output)
{
    m_processOutputs.insert(word, output);
}

bool ShellReader::readScriptFile(const QString& word, int depth)
{
    // Only words recorded through processOutput are known; any other gives false so the caller can
    // treat the file as unread.
    const auto found = m_processOutputs.constFind(word);
    if (found == m_processOutputs.constEnd())
        return false;
    const QString script = *found; // reading it may add to the table
    // Read one level deeper than the command that names it.
    readScript(script, depth + 1);
    return true;
}

void ShellReader::readCommands(const std::vector<SimpleCommand>& commands, const QString& text, int depth,
                               const Input& input)
{
    if (m_stop)
        return;
    if (depth > maxScriptDepth) {
        failed(QStringLiteral("scripts are nested more than %1 levels deep").arg(maxScriptDepth));
        return;
    }
    // Every script read is recorded, the nested ones included.
    reading.scripts.append(text);
    // Restored at the end, so a cd inside a nested script does not change the folder of the script
    // around it.
    const QString outerDir = m_dir;
    // The pipeline that ended last: whether it downloads, what it writes
    // when that is literal text, where it starts, and whether the compound
    // command around it has taken its output in yet.
    bool pipelineDownloads = false;
    QString previousOutput;
    size_t pipelineStart = 0;
    // A pipeline has ended but has not yet been folded into the group around it.
    bool pending = false;
    // Set when a command made only of reserved words was piped in, so the next command takes that
    // pipe over.
    bool pipeOnward = false;
    std::vector<Group> groups; // the compound commands open here
    int subshells = 0; // of them ( … )
    int outerSubshells = 0; // the subshells the command before sits in
    std::vector<Loop> loops; // the do … done blocks open here
    std::optional<Loop> opening; // the loop the next do opens
    // The pipeline that ended is all written by the compound command
    // around it, and everything it writes goes where the compound's does.
    const auto endPipeline = [&] {
        // Nothing to fold without a pending pipeline or an open group; the flag is cleared in both
        // branches.
        if (!pending || groups.empty()) {
            pending = false;
            return;
        }
        pending = false;
        Group& group = groups.back();
        group.downloads = group.downloads || pipelineDownloads;
        // A group whose output is not literal still gathers the download flag, which was set
        // above.
        if (!group.literal)
            return;
        // The count is a member, so it covers every group of every nested reading; it is clamped
        // so later additions keep exceeding the limit, while failed keeps the first reason only.
        m_writtenLength += previousOutput.size();
        if (m_writtenLength > maxWrittenLength) {
            m_writtenLength = maxWrittenLength;
            failed(QStringLiteral("its compound commands write more than %1 characters").arg(maxWrittenLength));
            group.literal = false;
        } else if (previousOutput.isNull()) {
            group.literal = false;
        } else {
            group.output += previousOutput;
        }
    };
    // The compound command ends: it is the pipeline's last command now.
    const auto endGroup = [&] {
        // The group's last pipeline must be folded in before the group's own output is read.
        endPipeline();
        Group& group = groups.back();
        if (group.kind == Group::body)
            previousOutput = QStringLiteral("");
        else
            previousOutput = group.literal ? (group.output.isNull() ? QStringLiteral("") : group.output) : QString();
        // A body's downloads are not counted for the pipeline it stands in.
        pipelineDownloads = group.kind != Group::body && group.downloads;
        pipelineStart = group.pipeline;
        if (group.kind == Group::subshell) {
            m_dir = group.dir; // a cd inside ( … ) ends with it
            --subshells;
        }
        groups.pop_back();
        // Pending again, so the next command that is not piped in folds the whole group into the
        // group around it.
        pending = true;
    };
    for (const SimpleCommand& command : commands) {
        if (m_stop)
            break;
        // Commands lie in one contiguous vector, so the address gives the index.
        const size_t index = size_t(&command - commands.data());
        // The subshells that closed before it, and what was open in them.
        const int closes = std::clamp(outerSubshells + command.opens - command.subshell, 0, subshells);
        outerSubshells = command.subshell;
        for (int closed = 0; closed < closes; ++closed) {
            // Groups left open inside the subshell, such as an unbalanced { or if, end along with
            // it; a subshell group exists because closes never exceeds subshells.
            while (groups.back().kind != Group::subshell)
                endGroup();
            endGroup();
        }
        // do opens the body of the loop before it; done closes it.
        size_t at = 0;
        int braces = 0;
        int conditionals = 0;
        // A do with no loop opened before it pushes an empty Loop, which keeps do and done paired.
        // The { and if words are counted here, and their groups are pushed only after the
        // command's input is chosen.
        for (; at < command.words.size(); ++at) {
            const QString& word = command.words[at].text;
            if (word == QLatin1String("do")) {
                loops.push_back(opening.value_or(Loop{}));
                opening.reset();
            } else if (!reservedBeforeCommand().contains(word)) {
                break;
            } else if (word == QLatin1String("{")) {
                ++braces;
            } else if (word == QLatin1String("if")) {
                ++conditionals;
            }
        }
        // When every word is reserved, `at` equals the word count and the keyword stays none.
        const QString& leading = at < command.words.size() ? command.words[at].text : command.words.front().text;
        // The length and first-letter checks turn most words away before any string is compared.
        const Keyword keyword = at < command.words.size() && !leading.isEmpty() && leading.size() <= maxKeywordLength
                && mayStartKeyword(leading.front())
            ? keywordOf(leading)
            : Keyword::none;
        std::optional<Group::Kind> opens;
        std::optional<Group::Kind> ends;
        switch (keyword) {
        case Keyword::forLoop:
            opening = loopOf(command, at);
            opens = Group::loop;
            break;
        case Keyword::whileLoop:
            // An empty Loop, so the do that follows still pushes a body for done to pop.
            opening = Loop{};
            opens = Group::loop;
            break;
        case Keyword::caseOpen:
            opens = Group::choice;
            break;
        case Keyword::done:
            // done pops the innermost body even when the loop group below does not match.
            if (!loops.empty())
                loops.pop_back();
            ends = Group::loop;
            break;
        case Keyword::braceClose:
            ends = Group::braces;
            break;
        case Keyword::fi:
            ends = Group::conditional;
            break;
        case Keyword::esac:
            ends = Group::choice;
            break;
        case Keyword::definition:
            // function f {, coproc {, coproc name {
            for (size_t k = at + 1; k < std::min(at + 3, command.words.size()); ++k) {
                if (command.words[k].text == QLatin1String("{")) {
                    opens = Group::body;
                    break;
                }
            }
            break;
        case Keyword::none:
            break;
        }
        // What a compound command writes is written by the whole of it,
        // into the pipe after it too: (a; b) | c.
        bool closesGroup = false;
        // A } that closes a function or coprocess body must match that body, not a braces group.
        if (ends == Group::braces && !groups.empty() && groups.back().kind == Group::body)
            ends = Group::body;
        // A closer that does not match the innermost group leaves the groups as they are.
        if (ends && !groups.empty() && groups.back().kind == *ends) {
            endGroup();
            closesGroup = true;
        } else if (closes > 0) {
            // A subshell that closed before this command keeps it in the same pipeline when the
            // command is only redirections.
            closesGroup = redirectsOnly(command); // ( … ) 2>/dev/null
        }
        // Reserved words alone ({ or do on a line of their own) hand the
        // pipe on to the command after them.
        const bool pipedIn = command.pipedIn || pipeOnward;
        pipeOnward = false;
        // A command that neither reads a pipe nor closes a group starts a new pipeline, so the
        // last one is folded in and its download flag dropped.
        if (!pipedIn && !closesGroup) {
            endPipeline();
            pipelineDownloads = false;
        }
        Input commandInput = input;
        // Here-text comes first. A pipe that started at an earlier command also passes that first
        // command and this one; any other pipe passes only the text and the download flag.
        if (!command.hereText.isNull())
            commandInput = {command.hereText, holdsDownload(command.hereText)};
        else if (pipedIn && pipelineStart < index)
            commandInput = {previousOutput, pipelineDownloads, &commands[pipelineStart], &command};
        else if (pipedIn)
            commandInput = {previousOutput, pipelineDownloads};
        // The compound commands that open with it.
        const size_t pipeline = pipedIn ? pipelineStart : index;
        // Pushed in order from outermost to innermost: subshells, then braces, then if, then the
        // keyword's own group. All are tied to the pipeline this command belongs to.
        for (int open = 0; open < command.opens; ++open)
            groups.push_back({Group::subshell, pipeline, m_dir});
        subshells += command.opens;
        for (; braces > 0; --braces)
            groups.push_back({Group::braces, pipeline});
        for (; conditionals > 0; --conditionals)
            groups.push_back({Group::conditional, pipeline});
        if (opens)
            groups.push_back({*opens, pipeline});
        // peelWords sets this when the command names a downloader; it is folded into the pipeline
        // below.
        m_downloads = false;
        // In a loop's body its variable stands for each of its words.
        std::vector<SimpleCommand> variants;
        // Each enclosing loop whose variable the command mentions multiplies the variants. Inside
        // "for a in 1 2" and "for b in x y", the command "echo $a$b" is read four times.
        for (const Loop& loop : loops) {
            if (loop.name.isEmpty() || !mentions(command, loop.name))
                continue;
            if (variants.empty())
                variants.push_back(command);
            std::vector<SimpleCommand> expanded;
            for (const SimpleCommand& variant : variants) {
                for (const QString& item : loop.items) {
                    m_expandedWords += qsizetype(variant.words.size());
                    // The count only grows, so once it passes the limit every later variant also
                    // stops at its first item.
                    if (m_expandedWords > maxExpandedWords) {
                        failed(QStringLiteral("its loops have more than %1 words to read for each item")
                                   .arg(maxExpandedWords));
                        break;
                    }
                    expanded.push_back(withItem(variant, loop.name, item));
                }
            }
            // Only the first maxExpansions variants are kept after the failure is noted.
            if (expanded.size() > size_t(maxExpansions)) {
                failed(QStringLiteral("a loop runs its body for more than %1 words").arg(maxExpansions));
                expanded.resize(maxExpansions);
            }
            // When every item was cut off, the variants from the loops before stay as they were.
            if (!expanded.empty())
                variants = std::move(expanded);
        }
        // A command that mentions no loop variable is peeled once, as written.
        if (variants.empty())
            peel(command, commandInput, depth);
        for (const SimpleCommand& variant : variants)
            peel(variant, commandInput, depth);
        pipelineDownloads = pipelineDownloads || m_downloads;
        // Reserved words alone start no pipeline; the end of a compound
        // command leaves it as the pipeline's last command.
        if (closesGroup)
            continue;
        if (at == command.words.size()) {
            // With no program, the command passes on any pipe it was given.
            pipeOnward = pipedIn;
            continue;
        }
        // The command now belongs to the pipeline, and its output is pending.
        pipelineStart = pipeline;
        pending = true;
        // tee and cat pass on what they read.
        const QString name = ShellCommandLines::baseName(command.words[at].text);
        QString output;
        // When reserved words stand before the program, only echo, printf, cat and tee are read
        // for output, on a copy that starts at the program word and keeps the here-text.
        if (at == 0) {
            output = literalOutput(command);
        } else if (name == QLatin1String("echo") || name == QLatin1String("printf") || name == QLatin1String("cat")
                   || name == QLatin1String("tee")) {
            SimpleCommand simple;
            simple.words.assign(command.words.begin() + qsizetype(at), command.words.end());
            simple.hereText = command.hereText;
            output = literalOutput(simple);
        }
        // For tee, or cat with no arguments, an unknown output keeps the text that came in. In
        // "echo x | cat | sh" the text x reaches sh.
        const bool passesInputOn = command.hereText.isNull()
            && (name == QLatin1String("tee") || (name == QLatin1String("cat") && command.words.size() == at + 1));
        if (!output.isNull() || !passesInputOn)
            previousOutput = output;
    }
    // Any cd in this script ends with it.
    m_dir = outerDir;
}

// ---- Commands and their paths ---------------------------------------------

QString ShellReader::hostPath(const QString& path) const
{
    // Device paths are never mapped.
    if (path.startsWith(QLatin1String("/dev/")))
        return path;
    const std::pair<QString, QString>* best = nullptr;
    // The longest mount point wins, and it must end on a path boundary: with "/data" mounted,
    // "/data/x" is under it but "/database" is not. "/" is under everything.
    for (const auto& mount : m_root.mounts) {
        const QString& inside = mount.first;
        const bool under = inside == QLatin1String("/") || path == inside
            || (path.startsWith(inside) && path.size() > inside.size() && path[inside.size()] == QLatin1Char('/'));
        if (under && (!best || inside.size() > best->first.size()))
            best = &mount;
    }
    if (best) {
        // With "/data" mounted from "/srv/d/", "/data/x" leaves the rest "/x"; the trailing slash
        // is trimmed and the result is "/srv/d/x".
        const QString rest = best->first == QLatin1String("/") ? path : path.mid(best->first.size());
        QString host = best->second;
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        host += rest;
        // A host of "/" trims to nothing, so a path equal to its mount point would come out empty
        // without this.
        return host.isEmpty() ? QStringLiteral("/") : host;
    }
    // Outside every mount, an isolated root marks the path as the container's own.
    return m_root.isolated ? QStringLiteral("container:") + path : path;
}

QString ShellReader::mapped(const QString& word) const
{
    // With no mounts and no isolation, every word stands as written.
    if (m_root.mounts.empty() && !m_root.isolated)
        return word;
    if (word.startsWith(QLatin1Char('/')))
        return hostPath(word);
    // In an isolated root the home folder is the container's own.
    if (m_root.isolated && (word.startsWith(QLatin1Char('~')) || word.startsWith(QLatin1String("$HOME"))
                            || word.startsWith(QLatin1String("${HOME"))))
        return QStringLiteral("container:") + word;
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    // An option value or assignment holding a path is mapped after its '=': "--out=/data/x" keeps
    // "--out=" and maps the rest.
    if (equals > 0 && word.mid(equals + 1).startsWith(QLatin1Char('/')))
        return word.left(equals + 1) + hostPath(word.mid(equals + 1));
    return word;
}

bool ShellReader::addCommand(const QStringList& args, const QStringList& redirects, const QString& input)
{
    // Every attempt counts, repeats included. m_stop halts all further reading, and the reason is
    // kept even while failed would skip it.
    if (++m_commandsRead > maxCommands) {
        if (reading.unreadable.isEmpty())
            reading.unreadable = QStringLiteral("it has more than %1 commands").arg(maxCommands);
        m_stop = true;
        return false;
    }
    Command command;
    command.words.reserve(args.size());
    for (const QString& arg : args)
        command.words.append(mapped(arg));
    command.redirects = redirects;
    // The list alternates operator and target; only the targets, at odd places, are mapped.
    for (qsizetype i = 1; i < command.redirects.size(); i += 2)
        command.redirects[i] = mapped(command.redirects[i]);
    // The folder is normalised before it is mapped; an empty m_dir means the folder is not known.
    const QString dir = m_dir.isEmpty() ? QString() : ShellCommandLines::resolvedPath(m_dir, {});
    command.dir = dir.isEmpty() ? QString() : mapped(dir);
    command.input = input;
    // The same command again (a | a | a …) tells the rules nothing new.
    if (!reading.commands.empty()) {
        const Command& last = reading.commands.back();
        if (last.words == command.words && last.redirects == command.redirects && last.dir == command.dir
            && last.input == command.input)
            return true;
    }
    reading.commands.push_back(std::move(command));
    return true;
}


// ---- Peeling ----------------------------------------------------------------

// What a shell reads on its standard input, read as its script.
void ShellReader::readInput(const Input& input, int depth)
{
    // A download fed to a shell's input is noted even when its text is not known.
    if (input.download)
        reading.runsDownload = true;
    if (!input.text.isNull())
        readScript(input.text, depth + 1);
}

void ShellReader::scriptWord(const QString& word, int depth, const Input& input)
{
    // A script word that holds a download is noted before it is read.
    if (holdsDownload(word))
        reading.runsDownload = true;
    readScript(word, depth + 1, input);
}
void ShellReader::peel(const SimpleCommand& command, const Input& input, int depth)
{
    QStringList args;
    QStringList redirects;
    for (size_t i = 0; i < command.words.size(); ++i) {
        if (command.words[i].isRedirect) {
            redirects.append(command.words[i].text);
            // A redirection with no plain word after it gets a null target, so operators and
            // targets stay paired.
            if (i + 1 < command.words.size() && !command.words[i + 1].isRedirect)
                redirects.append(command.words[++i].text);
            else
                redirects.append(QString());
        } else {
            args.append(command.words[i].text);
        }
    }
    // A command made only of redirections is still recorded, with no words.
    if (args.isEmpty() && !redirects.isEmpty())
        addCommand({}, redirects);
    // Input from a process substitution that downloads: bash < <(curl …).
    Input commandInput = input;
    // Only '<' feeds input. A later '<' overrides what an earlier one gave as text, but the
    // download flag, once set, stays set.
    for (qsizetype i = 0; i + 1 < redirects.size(); i += 2) {
        if (redirects[i] != QLatin1String("<"))
            continue;
        if (holdsDownload(redirects[i + 1]))
            commandInput.download = true;
        else if (const auto output = m_processOutputs.constFind(redirects[i + 1]); output != m_processOutputs.constEnd())
            commandInput.text = *output;
    }
    peelWords(args, redirects, commandInput, depth);
}

void ShellReader::changeDirectory(const QStringList& args)
{
    // The first word after cd's options is the target; with none, cd goes home.
    const qsizetype next = skipOptions(args, 1, {});
    const QString target = args.value(next, QStringLiteral("~"));
    // "cd -" and "cd +N" depend on folders that are not tracked, so the folder becomes unknown.
    if (target == QLatin1String("-") || target.startsWith(QLatin1Char('+'))) {
        m_dir.clear();
        return;
    }
    const QString resolved = ShellCommandLines::resolvedPath(target, m_dir);
    // Only an absolute or home-based result is kept; anything else leaves the folder unknown.
    m_dir = resolved.startsWith(QLatin1Char('/')) || resolved.startsWith(QLatin1Char('~')) ? resolved : QString();
}

void ShellReader::peelWords(QStringList args, const QStringList& redirects, Input input, int depth)
{
    // Each round peels one wrapper; args is a copy, cut down to the command that the wrapper runs.
    for (int peels = 0;; ++peels) {
        while (!args.isEmpty() && isAssignment(args.first()))
            args.removeFirst();
        if (args.isEmpty() || m_stop)
            return;
        if (peels == maxWrappers) {
            failed(QStringLiteral("a command runs through more than %1 other commands").arg(maxWrappers));
            return;
        }
        // Every layer is recorded as a command of its own, the wrapper included; a false result
        // means reading has stopped.
        if (!addCommand(args, redirects, input.text))
            return;
        const QString name = ShellCommandLines::baseName(args.first());
        if (isDownloaderName(name))
            m_downloads = true;
        const Program* program = programNamed(name);
        // A name missing from the program table may still be an interpreter, which gets its own
        // reading.
        if (!program) {
            if (const Language language = languageOf(name); language != Language::none)
                interpreter(language, args, input, depth);
            return;
        }
        // The programs whose input, expansions, paths or files matter to
        // the rules are read their own way; the rest by what they hand on.
        switch (program->runs) {
        case Runs::xargs:
            xargs(args, redirects, input, depth);
            return;
        case Runs::parallel:
            parallel(args, input, depth);
            return;
        case Runs::job:
            if (!hasShortOption(args, 1, args.size(), QLatin1Char('f')))
                readInput(input, depth);
            return;
        case Runs::capsh:
            // capsh runs what follows "--" as bash would.
            if (const qsizetype dashes = args.indexOf(QStringLiteral("--")); dashes > 0)
                shellScript(QStringList{QStringLiteral("bash")} + args.mid(dashes + 1), input, depth);
            return;
        case Runs::shell:
            shellScript(args, input, depth);
            return;
        case Runs::source: {
            const QString file = args.value(1);
            if (holdsDownload(file))
                reading.runsDownload = true;
            else if (file == QLatin1String("/dev/stdin") || file == QLatin1String("-"))
                readInput(input, depth);
            else
                readScriptFile(file, depth);
            return;
        }
        case Runs::find:
            findActions(args, redirects, depth);
            return;
        case Runs::cd:
            changeDirectory(args);
            return;
        case Runs::chroot:
            chroot(args, input, depth);
            return;
        case Runs::crontab:
            crontab(args, input, depth);
            return;
        case Runs::tmux:
            terminalMultiplexer(args, depth);
            return;
        case Runs::container:
            container(args, input, depth);
            return;
        case Runs::watch:
        case Runs::screen:
            // The cleared input then goes on to handedOn like any other program's.
            input = {}; // the command runs on a terminal of its own
            break;
        default:
            break;
        }
        const Handed handed = handedOn(*program, args);
        switch (handed.kind) {
        case Handed::nothing:
        case Handed::file:
            return;
        case Handed::input:
            readInput(input, depth);
            return;
        case Handed::script: {
            // env -S splits its text and the words after it into one command.
            const QStringList rest = program->runs == Runs::env ? args.mid(handed.at + 1) : QStringList();
            scriptWord((QStringList{args[handed.at].mid(handed.offset)} + rest).join(QLatin1Char(' ')), depth, input);
            return;
        }
        case Handed::words:
            // The handed-on words, an ssh command for example, are joined into one script.
            scriptWord(args.mid(handed.at).join(QLatin1Char(' ')), depth, input);
            return;
        case Handed::command:
            break;
        }
        if (program->runs == Runs::machinectl) {
            // A recursive call that starts its own round count.
            peelWords(args.mid(handed.at), redirects, input, depth);
            return;
        }
        args = args.mid(handed.at);
    }
}

} // namespace shell_reading

ShellCommandLines::Reading ShellCommandLines::read(const QString& text)
{
    using namespace shell_reading;
    // Longer text is flagged, but its first maxTextLength characters are still read.
    const QString readable = text.left(maxTextLength);
    ShellReader reader;
    if (text.size() > maxTextLength)
        reader.failed(QStringLiteral("it is longer than %1 characters").arg(maxTextLength));
    reader.readScript(readable, 0);
    // Without a # both readings would give the same commands, so one is enough.
    if (!readable.contains(QLatin1Char('#')))
        return reader.reading;
    // At an interactive zsh prompt # starts no comment: what follows it
    // runs there, so it is read too.
    ShellReader zsh(false);
    zsh.readScript(readable, 0);
    Reading& both = reader.reading;
    // The second reading's commands follow the first's, and any commands the two share appear
    // twice.
    both.commands.insert(both.commands.end(), std::make_move_iterator(zsh.reading.commands.begin()),
                         std::make_move_iterator(zsh.reading.commands.end()));
    both.scripts += zsh.reading.scripts;
    both.runsDownload = both.runsDownload || zsh.reading.runsDownload;
    return both;
}

QString ShellCommandLines::baseName(const QString& word)
{
    // With no slash, lastIndexOf gives -1 and the whole word is returned.
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ShellCommandLines::isBuiltin(const QString& word)
{
    // Built once, on first use.
    static const QSet<QString> builtins = [] {
        QSet<QString> names;
        for (const char* name :
             {"alias", "bg", "bind", "break", "builtin", "caller", "cd", "command", "compgen", "complete", "compopt",
              "continue", "declare", "dirs", "disown", "echo", "enable", "eval", "exec", "exit", "export", "false",
              "fc", "fg", "getopts", "hash", "help", "history", "jobs", "kill", "let", "local", "logout", "mapfile",
              "popd", "printf", "pushd", "pwd", "read", "readarray", "readonly", "return", "set", "shift", "shopt",
              "source", ".", "suspend", "test", "[", "times", "trap", "true", "type", "typeset", "ulimit", "umask",
              "unalias", "unset", "wait"})
            names.insert(QString::fromLatin1(name));
        return names;
    }();
    return builtins.contains(word);
}

QStringList ShellCommandLines::findStarts(const QStringList& args, qsizetype* next)
{
    // Steps over find's -H, -L and -P, then gathers the start paths up to the first option, "(" or
    // "!". With no start path given, find's default "." is used. *next receives where the
    // expression starts, and next must not be null.
    qsizetype i = 1;
    while (i < args.size() && (args[i] == QLatin1String("-H") || args[i] == QLatin1String("-L")
                               || args[i] == QLatin1String("-P")))
        ++i;
    QStringList starts;
    while (i < args.size() && !args[i].startsWith(QLatin1Char('-')) && args[i] != QLatin1String("(")
           && args[i] != QLatin1String("!"))
        starts.append(args[i++]);
    if (starts.isEmpty())
        starts.append(QStringLiteral("."));
    *next = i;
    return starts;
}

bool ShellCommandLines::matchesEverything(QStringView pattern)
{
    // Holds only for patterns made of '*', '?' and '.' with at least one '*', such as "*", "*.*"
    // or "?*"; an empty pattern gives false.
    bool wild = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            wild = true;
        else if (c != QLatin1Char('.') && c != QLatin1Char('?'))
            return false;
    }
    return wild;
}

QString ShellCommandLines::resolvedPath(const QString& word, const QString& dir, bool* startsEmptyable)
{
    if (startsEmptyable)
        *startsEmptyable = false;
    QString path = word;
    // The start: a home folder, or a variable.
    if (path.startsWith(QLatin1Char('~')) && path != QLatin1String("~") && !path.startsWith(QLatin1String("~/"))) {
        // "~bob/x" becomes "/home/bob/x", and "~root" becomes "/root".
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
        const QString rest = slash < 0 ? QString() : path.mid(slash);
        path = (user == QLatin1String("root") ? QStringLiteral("/root") : QStringLiteral("/home/") + user) + rest;
    } else if (path.startsWith(QLatin1Char('$')) && path.size() > 1 && path[1] != QLatin1Char('(')) {
        QString name;
        qsizetype end = 1;
        bool guarded = false;
        if (path[1] == QLatin1Char('{')) {
            const qsizetype close = path.indexOf(QLatin1Char('}'));
            if (close < 0)
                return word;
            qsizetype k = 2;
            while (k < close && shell_reading::isIdentifierChar(path[k]))
                ++k;
            name = path.mid(2, k - 2);
            const QChar op = k < close ? path[k] : QChar();
            const QChar op2 = k + 1 < close ? path[k + 1] : QChar();
            // ${x-d}, ${x:=d}, ${x?m} and the like give or stop on a value of their own, so the
            // word is handed back unchanged.
            guarded = op == QLatin1Char('?') || op == QLatin1Char('-') || op == QLatin1Char('=')
                || (op == QLatin1Char(':') && (op2 == QLatin1Char('?') || op2 == QLatin1Char('-') || op2 == QLatin1Char('=')));
            end = close + 1;
        } else {
            qsizetype k = 1;
            while (k < path.size() && shell_reading::isIdentifierChar(path[k]))
                ++k;
            name = path.mid(1, k - 1);
            end = k;
        }
        if (name == QLatin1String("HOME")) {
            path = QLatin1Char('~') + path.mid(end);
        } else if (name.isEmpty() || guarded) {
            return word;
        } else {
            // Any other variable followed by '/' is dropped and may be empty, so "$PREFIX/bin"
            // reads as "/bin" and the caller is told through startsEmptyable.
            path = path.mid(end);
            if (!path.startsWith(QLatin1Char('/')))
                return word;
            if (startsEmptyable)
                *startsEmptyable = true;
        }
    }
    if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('~'))) {
        // A relative path without a known folder cannot be placed, so the word comes back as it
        // was.
        if (dir.isEmpty())
            return word;
        path = dir + QLatin1Char('/') + path;
    }
    // Variables and substitutions inside stand for any name.
    QString plain;
    plain.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c == QLatin1Char('$') && i + 1 < path.size()) {
            const QChar d = path[i + 1];
            if (d == QLatin1Char('{') || d == QLatin1Char('(')) {
                const QChar close = d == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char(')');
                qsizetype k = path.indexOf(close, i + 2);
                i = k < 0 ? path.size() : k;
            } else {
                qsizetype k = i + 1;
                while (k < path.size() && shell_reading::isIdentifierChar(path[k]))
                    ++k;
                i = k - 1;
            }
            plain += QLatin1Char('*');
        } else if (c == QLatin1Char('`')) {
            const qsizetype k = path.indexOf(QLatin1Char('`'), i + 1);
            i = k < 0 ? path.size() : k;
            plain += QLatin1Char('*');
        } else {
            plain += c;
        }
    }
    // "." and "..", doubled and trailing slashes.
    const bool home = plain.startsWith(QLatin1Char('~'));
    QStringList parts;
    if (home)
        parts.append(QStringLiteral("~"));
    const QList<QStringView> pieces = QStringView(plain).mid(home ? 1 : 0).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QStringView piece : pieces) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // Going up from a home folder lands in "home": "~/../x" ends as "/home/x". A ".." at
            // the root is dropped.
            if (parts.size() == 1 && parts.first() == QLatin1String("~"))
                parts.first() = QStringLiteral("home"); // the folder that holds the homes
            else if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(piece.toString());
    }
    if (!parts.isEmpty() && parts.first() == QLatin1String("~"))
        return parts.join(QLatin1Char('/'));
    // When no parts are left, the result is "/".
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}
