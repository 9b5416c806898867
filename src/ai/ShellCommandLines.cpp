#include "ai/ShellCommandLines.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace shell_reading {
namespace {

// Scripts inside scripts are read this deep and no deeper.
constexpr int maxScriptDepth = 8;
// A simple command is peeled at most this many times.
constexpr int maxWrappers = 32;
// Longer texts are read only this far.
constexpr qsizetype maxTextLength = 64 * 1024;
// Commands (every stage of every peeling) read in all.
constexpr qsizetype maxCommands = 20000;
// Commands xargs and parallel are read for, one per argument.
constexpr qsizetype maxExpansions = 64;

using Command = ShellCommandLines::Command;

struct ShellWord
{
    QString text;
    bool isRedirect = false;
};

struct SimpleCommand
{
    std::vector<ShellWord> words;
    // Its standard input is the output of the command before it.
    bool pipedIn = false;
    // A here-string's word or a here-document's text; null when none.
    QString hereText;
    // How many ( ) subshells it sits in.
    int subshell = 0;
};

// What a command reads on its standard input, as far as the reader knows.
struct Input
{
    QString text; // null when not known
    bool download = false; // the output of a download
};

// How the paths a command names reach the host's: under chroot, or inside
// a container with some host folders mounted.
struct PathRoot
{
    std::vector<std::pair<QString, QString>> mounts; // path inside, host path
    bool isolated = false; // other paths are the container's own
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isAssignment(const QString& word)
{
    if (word.isEmpty() || !(word[0].isLetter() || word[0] == QLatin1Char('_')))
        return false;
    qsizetype i = 1;
    while (i < word.size() && isIdentifierChar(word[i]))
        ++i;
    if (i < word.size() && word[i] == QLatin1Char('+'))
        ++i;
    return i < word.size() && word[i] == QLatin1Char('=');
}

QStringList blankSeparated(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}

bool isOption(const QString& word)
{
    return word.size() > 1 && word[0] == QLatin1Char('-');
}

// The index of the first word after the options that start at `i`.
// `withValue` lists the short options that take the next word (or the rest
// of their own) as a value; `longWithValue` the long ones written with a
// space. A word "--" ends the options; so does the first word that is no
// option.
qsizetype skipOptions(const QStringList& args, qsizetype i, const QString& withValue,
                      const QStringList& longWithValue = {}, bool numberIsOption = false)
{
    while (i < args.size()) {
        const QString& word = args[i];
        if (word == QLatin1String("--"))
            return i + 1;
        if (!isOption(word))
            return i;
        if (word.startsWith(QLatin1String("--"))) {
            ++i;
            if (!word.contains(QLatin1Char('=')) && longWithValue.contains(word.mid(2)))
                ++i;
            continue;
        }
        if (numberIsOption && word.mid(1).toInt() != 0) {
            ++i;
            continue;
        }
        // Short options, possibly several in one word; the first that takes
        // a value takes the rest of the word or the next word.
        bool takesNext = false;
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (withValue.contains(word[k])) {
                takesNext = k == word.size() - 1;
                break;
            }
        }
        i += takesNext ? 2 : 1;
    }
    return i;
}

bool hasShortOption(const QStringList& args, qsizetype from, qsizetype to, QChar option)
{
    for (qsizetype i = from; i < to && i < args.size(); ++i) {
        const QString& word = args[i];
        if (isOption(word) && !word.startsWith(QLatin1String("--")) && word.contains(option))
            return true;
    }
    return false;
}

// The value of an option such as -c / --command anywhere in `args`: the
// word after it, or the rest of its own word. Null when there is none.
QString optionValue(const QStringList& args, qsizetype from, QChar shortName, const QString& longName)
{
    for (qsizetype i = from; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("--"))
            break;
        if (!longName.isEmpty() && word.startsWith(QLatin1String("--") + longName)) {
            const QString rest = word.mid(2 + longName.size());
            if (rest.isEmpty())
                return args.value(i + 1, QStringLiteral(""));
            if (rest.startsWith(QLatin1Char('=')))
                return rest.mid(1);
            continue;
        }
        if (shortName.isNull() || !isOption(word) || word.startsWith(QLatin1String("--")))
            continue;
        // Alone, or the last of a bundle of letters (-qc), or followed by
        // its value (-cVALUE).
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (word[k] == shortName)
                return k + 1 < word.size() ? word.mid(k + 1) : args.value(i + 1, QStringLiteral(""));
            if (!word[k].isLetter())
                break;
        }
    }
    return {};
}

const QSet<QString>& shellNames()
{
    static const QSet<QString> names{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
                                     QStringLiteral("dash"), QStringLiteral("ksh"), QStringLiteral("ash"),
                                     QStringLiteral("mksh"), QStringLiteral("fish"), QStringLiteral("yash"),
                                     QStringLiteral("posh"), QStringLiteral("csh"), QStringLiteral("tcsh"),
                                     QStringLiteral("rbash"), QStringLiteral("ksh93")};
    return names;
}

const QSet<QString>& downloaderNames()
{
    static const QSet<QString> names{QStringLiteral("curl"), QStringLiteral("wget"), QStringLiteral("wget2"),
                                     QStringLiteral("fetch"), QStringLiteral("aria2c"), QStringLiteral("http"),
                                     QStringLiteral("https"), QStringLiteral("xh"), QStringLiteral("curlie"),
                                     QStringLiteral("lwp-request"), QStringLiteral("GET")};
    return names;
}

// A word holding $(download …), <(download …) or `download …`.
bool holdsDownload(const QString& word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        qsizetype start = -1;
        if (c == QLatin1Char('`'))
            start = i + 1;
        else if ((c == QLatin1Char('$') || c == QLatin1Char('<')) && i + 1 < word.size()
                 && word[i + 1] == QLatin1Char('('))
            start = i + 2;
        if (start < 0)
            continue;
        while (start < word.size() && word[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < word.size() && !word[end].isSpace() && word[end] != QLatin1Char(')')
               && word[end] != QLatin1Char('`') && word[end] != QLatin1Char('|') && word[end] != QLatin1Char(';'))
            ++end;
        if (downloaderNames().contains(ShellCommandLines::baseName(word.mid(start, end - start))))
            return true;
    }
    return false;
}

// Options that run a command of their own for a runner, and where it starts.
struct Runner
{
    Runner(QString withValue = {}, QStringList longWithValue = {}, int operands = 0, QString processOptions = {},
           bool numberIsOption = false, bool shellWhenBare = false)
        : withValue(std::move(withValue)), longWithValue(std::move(longWithValue)), operands(operands),
          processOptions(std::move(processOptions)), numberIsOption(numberIsOption), shellWhenBare(shellWhenBare)
    {
    }

    QString withValue; // short options that take a value
    QStringList longWithValue;
    int operands = 0; // words before the command (a user, a duration, …)
    QString processOptions; // options that act on a running process (or edit files) instead
    bool numberIsOption = false;
    bool shellWhenBare = false; // with no command it starts a shell
};

const QHash<QString, Runner>& runners()
{
    static const QHash<QString, Runner> table = [] {
        QHash<QString, Runner> t;
        const QStringList sudoLong{QStringLiteral("user"), QStringLiteral("group"), QStringLiteral("chdir"),
                                   QStringLiteral("host"), QStringLiteral("prompt"), QStringLiteral("role"),
                                   QStringLiteral("type"), QStringLiteral("other-user"),
                                   QStringLiteral("close-from"), QStringLiteral("command-timeout")};
        t[QStringLiteral("sudo")] = {QStringLiteral("ugCDhprtTUc"), sudoLong, 0, QStringLiteral("e"), false, true};
        t[QStringLiteral("sudo-rs")] = t[QStringLiteral("sudo")];
        t[QStringLiteral("doas")] = {QStringLiteral("uC"), {}, 0, {}, false, true};
        t[QStringLiteral("pkexec")] = {{}, {QStringLiteral("user")}, 0, {}, false, true};
        t[QStringLiteral("run0")] = {QStringLiteral("ugDE"),
                                     {QStringLiteral("user"), QStringLiteral("group"), QStringLiteral("chdir"),
                                      QStringLiteral("setenv"), QStringLiteral("property"),
                                      QStringLiteral("description"), QStringLiteral("slice"), QStringLiteral("nice"),
                                      QStringLiteral("machine"), QStringLiteral("unit")},
                                     0, {}, false, true};
        t[QStringLiteral("time")] = {QStringLiteral("fo"), {QStringLiteral("format"), QStringLiteral("output")}};
        t[QStringLiteral("exec")] = {QStringLiteral("a")};
        t[QStringLiteral("nice")] = {QStringLiteral("n"), {QStringLiteral("adjustment")}, 0, {}, true};
        t[QStringLiteral("ionice")] = {QStringLiteral("cnpPu"), {QStringLiteral("class"), QStringLiteral("classdata")},
                                       0, QStringLiteral("pPu")};
        t[QStringLiteral("timeout")] = {QStringLiteral("sk"), {QStringLiteral("signal"), QStringLiteral("kill-after")}, 1};
        t[QStringLiteral("stdbuf")] = {QStringLiteral("ioe"),
                                       {QStringLiteral("input"), QStringLiteral("output"), QStringLiteral("error")}};
        t[QStringLiteral("taskset")] = {{}, {}, 1, QStringLiteral("p")};
        t[QStringLiteral("busybox")] = {};
        t[QStringLiteral("toybox")] = {};
        t[QStringLiteral("cpulimit")] = {QStringLiteral("lpe"), {QStringLiteral("limit")}, 0, QStringLiteral("pe")};
        t[QStringLiteral("prlimit")] = {QStringLiteral("p"), {}, 0, QStringLiteral("p")};
        t[QStringLiteral("strace")] = {QStringLiteral("oepsuEIaPSXU"), {}, 0, QStringLiteral("p")};
        t[QStringLiteral("ltrace")] = {QStringLiteral("oepsuEIaPSXUnAlwx"), {}, 0, QStringLiteral("p")};
        t[QStringLiteral("systemd-run")] = {
            QStringLiteral("upEHM"),
            {QStringLiteral("unit"), QStringLiteral("property"), QStringLiteral("setenv"), QStringLiteral("host"),
             QStringLiteral("machine"), QStringLiteral("description"), QStringLiteral("slice"), QStringLiteral("uid"),
             QStringLiteral("gid"), QStringLiteral("nice"), QStringLiteral("working-directory"),
             QStringLiteral("on-active"), QStringLiteral("on-boot"), QStringLiteral("on-startup"),
             QStringLiteral("on-unit-active"), QStringLiteral("on-unit-inactive"), QStringLiteral("on-calendar"),
             QStringLiteral("timer-property"), QStringLiteral("path-property"), QStringLiteral("socket-property"),
             QStringLiteral("service-type")}};
        t[QStringLiteral("systemd-inhibit")] = {{}, {QStringLiteral("what"), QStringLiteral("who"),
                                                    QStringLiteral("why"), QStringLiteral("mode")}};
        t[QStringLiteral("nsenter")] = {QStringLiteral("tSG"), {QStringLiteral("target"), QStringLiteral("setuid"),
                                                                QStringLiteral("setgid")}};
        t[QStringLiteral("unshare")] = {QStringLiteral("SGRw")};
        t[QStringLiteral("numactl")] = {QStringLiteral("CNmpiP")};
        t[QStringLiteral("cgexec")] = {QStringLiteral("g")};
        t[QStringLiteral("trickle")] = {QStringLiteral("udwtl")};
        t[QStringLiteral("fakeroot")] = {QStringLiteral("lisb"), {QStringLiteral("lib"), QStringLiteral("faked")}};
        t[QStringLiteral("proxychains")] = {QStringLiteral("f")};
        t[QStringLiteral("proxychains4")] = {QStringLiteral("f")};
        t[QStringLiteral("sshpass")] = {QStringLiteral("pfdP")};
        t[QStringLiteral("ssh-agent")] = {QStringLiteral("aEPt")};
        t[QStringLiteral("xvfb-run")] = {QStringLiteral("nsfepw")};
        t[QStringLiteral("chpst")] = {QStringLiteral("uUbenlmdofcpr")};
        t[QStringLiteral("flatpak-spawn")] = {};
        t[QStringLiteral("schroot")] = {QStringLiteral("cudn"), {QStringLiteral("chroot"), QStringLiteral("user"),
                                                                 QStringLiteral("directory")}};
        for (const char* plain : {"setsid", "unbuffer", "chronic", "ifne", "eatmydata", "nocache", "catchsegv",
                                  "dumb-init", "tini", "torsocks", "torify", "tsocks", "fakechroot", "firejail",
                                  "dbus-run-session", "dbus-launch", "valgrind", "setpriv", "caffeinate", "nohup"})
            t[QString::fromLatin1(plain)] = {};
        for (const char* asUser : {"gosu", "su-exec", "setuidgid", "s6-setuidgid"})
            t[QString::fromLatin1(asUser)] = {{}, {}, 1};
        return t;
    }();
    return table;
}

enum class Language { none, python, perl, ruby, node, php, lua, r, awk };

Language languageOf(const QString& name)
{
    // The name, or the name with a version such as "3.12".
    const auto startsWith = [&](const char* prefix) {
        const QLatin1String start(prefix);
        if (!name.startsWith(start))
            return false;
        for (qsizetype i = start.size(); i < name.size(); ++i) {
            if (!name[i].isDigit() && name[i] != QLatin1Char('.'))
                return false;
        }
        return true;
    };
    if (startsWith("python") || startsWith("pypy"))
        return Language::python;
    if (startsWith("perl"))
        return Language::perl;
    if (startsWith("ruby"))
        return Language::ruby;
    if (name == QLatin1String("node") || name == QLatin1String("nodejs") || name == QLatin1String("bun")
        || name == QLatin1String("deno"))
        return Language::node;
    if (startsWith("php"))
        return Language::php;
    if (startsWith("lua"))
        return Language::lua;
    if (name == QLatin1String("Rscript"))
        return Language::r;
    if (name == QLatin1String("awk") || name == QLatin1String("gawk") || name == QLatin1String("mawk")
        || name == QLatin1String("nawk"))
        return Language::awk;
    return Language::none;
}

struct Literal
{
    QString text;
    bool afterWriteArrow = false; // right after a lone ">" (awk's print > "file")
    bool backquoted = false;
    bool joinsPrevious = false; // only commas and blanks since the one before
};

// The string literals of a one-liner, quotes removed.
std::vector<Literal> stringLiterals(const QString& code)
{
    std::vector<Literal> literals;
    qsizetype lastEnd = -1;
    for (qsizetype i = 0; i < code.size();) {
        const QChar quote = code[i];
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"') && quote != QLatin1Char('`')) {
            ++i;
            continue;
        }
        Literal literal;
        literal.backquoted = quote == QLatin1Char('`');
        qsizetype before = i - 1;
        while (before >= 0 && isBlank(code[before]))
            --before;
        literal.afterWriteArrow = before >= 0 && code[before] == QLatin1Char('>')
            && (before == 0 || code[before - 1] != QLatin1Char('>'));
        if (lastEnd >= 0) {
            literal.joinsPrevious = true;
            for (qsizetype k = lastEnd; k < i && literal.joinsPrevious; ++k)
                literal.joinsPrevious = isBlank(code[k]) || code[k] == QLatin1Char(',') || code[k] == QLatin1Char('[')
                    || code[k] == QLatin1Char(']') || code[k] == QLatin1Char('(') || code[k] == QLatin1Char(')')
                    || code[k] == QLatin1Char('+');
        }
        qsizetype j = i + 1;
        while (j < code.size() && code[j] != quote) {
            if (code[j] == QLatin1Char('\\') && j + 1 < code.size()) {
                literal.text += code[j + 1] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : code[j + 1];
                j += 2;
                continue;
            }
            literal.text += code[j++];
        }
        i = j + 1;
        lastEnd = i;
        literals.push_back(std::move(literal));
    }
    return literals;
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

class ShellReader
{
public:
    ShellCommandLines::Reading reading;

    void readScript(const QString& text, int depth, const Input& input = {})
    {
        if (m_stop || text.trimmed().isEmpty())
            return;
        if (depth > maxScriptDepth) {
            failed(QStringLiteral("scripts are nested more than %1 levels deep").arg(maxScriptDepth));
            return;
        }
        reading.scripts.append(text);
        const QString outerDir = m_dir;
        const std::vector<SimpleCommand> commands = split(text, depth);
        bool pipelineDownloads = false;
        QString previousOutput;
        std::vector<QString> subshellDirs;
        for (const SimpleCommand& command : commands) {
            if (m_stop)
                break;
            // A cd inside ( … ) ends with it.
            while (subshellDirs.size() < size_t(command.subshell))
                subshellDirs.push_back(m_dir);
            while (subshellDirs.size() > size_t(command.subshell)) {
                m_dir = subshellDirs.back();
                subshellDirs.pop_back();
            }
            Input commandInput = input;
            if (!command.hereText.isNull())
                commandInput = {command.hereText, holdsDownload(command.hereText)};
            else if (command.pipedIn)
                commandInput = {previousOutput, pipelineDownloads};
            if (!command.pipedIn)
                pipelineDownloads = false;
            m_downloads = false;
            peel(command, commandInput, depth);
            pipelineDownloads = pipelineDownloads || m_downloads;
            // tee and cat pass on what they read.
            const QString output = literalOutput(command);
            if (!output.isNull() || !passesInputOn(command))
                previousOutput = output;
        }
        m_dir = outerDir;
    }

    void failed(const QString& why)
    {
        if (reading.unreadable.isEmpty() && m_guessing == 0)
            reading.unreadable = why;
    }

private:
    bool m_stop = false;
    qsizetype m_commandsRead = 0;
    // Above zero while reading text that only may be a script (the strings
    // of a one-liner): what cannot be read there is no fault of the command.
    int m_guessing = 0;
    bool m_downloads = false;
    QString m_dir;
    PathRoot m_root;

    // ---- Splitting --------------------------------------------------------

    // The text from `i` (just after an opening parenthesis) to the matching
    // closing one; `i` ends after it.
    QString balanced(const QString& text, qsizetype& i)
    {
        const qsizetype start = i;
        int depth = 1;
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype close = text.indexOf(c, i + 1);
                i = close < 0 ? text.size() : close + 1;
                continue;
            }
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth == 0)
                return text.mid(start, i++ - start);
            ++i;
        }
        failed(QStringLiteral("a $( is never closed"));
        i = text.size();
        return text.mid(start);
    }

    // A command substitution at `i` ("$(", "<(", ">(" or a backquote):
    // its script is read, and its text returned for the word it stands in.
    QString substitution(const QString& text, qsizetype& i, int depth)
    {
        const qsizetype start = i;
        QString script;
        if (text[i] == QLatin1Char('`')) {
            qsizetype close = i + 1;
            while (close < text.size() && text[close] != QLatin1Char('`'))
                close += text[close] == QLatin1Char('\\') ? 2 : 1;
            if (close >= text.size())
                failed(QStringLiteral("a backquote is never closed"));
            script = text.mid(i + 1, std::min(close, text.size()) - i - 1);
            i = std::min(close + 1, text.size());
        } else {
            const bool arithmetic = text.mid(i, 3) == QLatin1String("$((");
            i += 2;
            script = balanced(text, i);
            if (arithmetic)
                return text.mid(start, i - start);
        }
        readScript(script, depth + 1);
        return text.mid(start, i - start);
    }

    // The substitutions in a here-document whose delimiter was not quoted:
    // the shell runs them while it reads the text.
    void hereDocumentSubstitutions(const QString& body, int depth)
    {
        for (qsizetype i = 0; i < body.size();) {
            const QChar c = body[i];
            if (c == QLatin1Char('\\')) {
                i += 2;
            } else if (c == QLatin1Char('`')
                       || (c == QLatin1Char('$') && i + 1 < body.size() && body[i + 1] == QLatin1Char('('))) {
                substitution(body, i, depth);
            } else {
                ++i;
            }
        }
    }

    std::vector<SimpleCommand> split(const QString& text, int depth)
    {
        std::vector<SimpleCommand> commands;
        SimpleCommand current;
        QString word;
        bool inWord = false;
        bool wordQuoted = false;
        struct HereDocument
        {
            size_t command;
            QString delimiter;
            bool expands;
        };
        std::vector<HereDocument> hereDocuments; // waiting for the next line
        bool wantDelimiter = false;
        bool wantHereString = false;
        int subshell = 0;

        const auto endWord = [&] {
            if (!inWord)
                return;
            if (wantDelimiter) {
                hereDocuments.push_back({commands.size(), word, !wordQuoted});
                wantDelimiter = false;
            } else if (wantHereString) {
                current.hereText = word;
                wantHereString = false;
            }
            current.words.push_back({word, false});
            word.clear();
            inWord = false;
            wordQuoted = false;
        };
        const auto endCommand = [&](bool pipeAfter) {
            endWord();
            if (!current.words.empty())
                commands.push_back(std::move(current));
            current = SimpleCommand{};
            current.pipedIn = pipeAfter;
            current.subshell = subshell;
        };

        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            const QChar c = text[i];
            if (isBlank(c)) {
                endWord();
                ++i;
            } else if (c == QLatin1Char('\n')) {
                endCommand(false);
                ++i;
                // Here-documents start on the next line.
                for (const HereDocument& document : hereDocuments) {
                    QString body;
                    while (i < n) {
                        qsizetype end = text.indexOf(QLatin1Char('\n'), i);
                        if (end < 0)
                            end = n;
                        const QStringView line = QStringView(text).mid(i, end - i);
                        i = std::min(end + 1, n);
                        if (line.trimmed() == document.delimiter)
                            break;
                        body += line;
                        body += QLatin1Char('\n');
                    }
                    if (document.command < commands.size())
                        commands[document.command].hereText = body;
                    if (document.expands)
                        hereDocumentSubstitutions(body, depth);
                }
                hereDocuments.clear();
            } else if (c == QLatin1Char('#') && !inWord) {
                while (i < n && text[i] != QLatin1Char('\n'))
                    ++i;
            } else if ((c == QLatin1Char('<') || c == QLatin1Char('>')) && i + 1 < n
                       && text[i + 1] == QLatin1Char('(')) {
                word += substitution(text, i, depth);
                inWord = true;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')
                       || (c == QLatin1Char('&') && i + 1 < n && text[i + 1] == QLatin1Char('>'))) {
                // A file descriptor number right before the operator is part of it.
                QString op;
                bool numbered = inWord && !word.isEmpty() && !wordQuoted;
                for (QChar d : std::as_const(word))
                    numbered = numbered && d.isDigit();
                if (numbered) {
                    op = word;
                    word.clear();
                    inWord = false;
                } else {
                    endWord();
                }
                op += c;
                ++i;
                while (i < n && op.size() < 6
                       && (text[i] == QLatin1Char('>') || text[i] == QLatin1Char('<') || text[i] == QLatin1Char('&')
                           || text[i] == QLatin1Char('|') || text[i] == QLatin1Char('-'))) {
                    if (text[i] == QLatin1Char('-') && !op.endsWith(QLatin1String("<<")))
                        break;
                    op += text[i++];
                }
                current.words.push_back({op, true});
                wantHereString = op.startsWith(QLatin1String("<<<"));
                wantDelimiter = op.startsWith(QLatin1String("<<")) && !wantHereString;
            } else if (c == QLatin1Char('|')) {
                bool pipe = true;
                ++i;
                if (i < n && text[i] == QLatin1Char('|')) {
                    pipe = false;
                    ++i;
                } else if (i < n && text[i] == QLatin1Char('&')) {
                    ++i;
                }
                endCommand(pipe);
            } else if (c == QLatin1Char('&') || c == QLatin1Char(';')) {
                endCommand(false);
                ++i;
            } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
                subshell = std::max(0, subshell + (c == QLatin1Char('(') ? 1 : -1));
                endCommand(false);
                ++i;
            } else if (c == QLatin1Char('\'')) {
                const qsizetype close = text.indexOf(QLatin1Char('\''), i + 1);
                if (close < 0)
                    failed(QStringLiteral("a quote is never closed"));
                const qsizetype end = close < 0 ? n : close;
                word += QStringView(text).mid(i + 1, end - i - 1);
                inWord = true;
                wordQuoted = true;
                i = end + 1;
            } else if (c == QLatin1Char('$') && i + 1 < n && text[i + 1] == QLatin1Char('\'')) {
                i += 2;
                while (i < n && text[i] != QLatin1Char('\'')) {
                    if (text[i] == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    word += text[i++];
                }
                if (i >= n)
                    failed(QStringLiteral("a quote is never closed"));
                ++i;
                inWord = true;
                wordQuoted = true;
            } else if (c == QLatin1Char('"')) {
                ++i;
                while (i < n && text[i] != QLatin1Char('"')) {
                    const QChar d = text[i];
                    if (d == QLatin1Char('\\') && i + 1 < n) {
                        const QChar e = text[i + 1];
                        if (e == QLatin1Char('\n')) {
                            i += 2;
                            continue;
                        }
                        if (e == QLatin1Char('$') || e == QLatin1Char('`') || e == QLatin1Char('"')
                            || e == QLatin1Char('\\')) {
                            word += e;
                            i += 2;
                            continue;
                        }
                        word += d;
                        ++i;
                    } else if ((d == QLatin1Char('$') && i + 1 < n && text[i + 1] == QLatin1Char('('))
                               || d == QLatin1Char('`')) {
                        word += substitution(text, i, depth);
                    } else {
                        word += d;
                        ++i;
                    }
                }
                if (i >= n)
                    failed(QStringLiteral("a quote is never closed"));
                ++i;
                inWord = true;
                wordQuoted = true;
            } else if ((c == QLatin1Char('$') && i + 1 < n && text[i + 1] == QLatin1Char('('))
                       || c == QLatin1Char('`')) {
                word += substitution(text, i, depth);
                inWord = true;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 < n && text[i + 1] != QLatin1Char('\n')) {
                    word += text[i + 1];
                    inWord = true;
                    wordQuoted = true;
                }
                i += 2;
            } else {
                word += c;
                inWord = true;
                ++i;
            }
        }
        endCommand(false);
        return commands;
    }

    // What a command writes on its standard output when that is its own
    // literal text (echo, printf, cat of a here-document); null otherwise.
    static QString literalOutput(const SimpleCommand& command)
    {
        QStringList args;
        for (const ShellWord& word : command.words) {
            if (word.isRedirect)
                break;
            if (args.isEmpty() && isAssignment(word.text))
                continue;
            args.append(word.text);
        }
        if (args.isEmpty())
            return {};
        const QString name = ShellCommandLines::baseName(args.first());
        if (name == QLatin1String("echo")) {
            qsizetype i = 1;
            while (i < args.size() && isOption(args[i]) && args[i].size() <= 4)
                ++i;
            return args.mid(i).join(QLatin1Char(' ')).replace(QLatin1String("\\n"), QLatin1String("\n"));
        }
        if (name == QLatin1String("printf"))
            return args.mid(1).join(QLatin1Char('\n')).replace(QLatin1String("\\n"), QLatin1String("\n"));
        if ((name == QLatin1String("cat") || name == QLatin1String("tee")) && args.size() == 1)
            return command.hereText;
        return {};
    }

    static bool passesInputOn(const SimpleCommand& command)
    {
        if (command.words.empty() || !command.hereText.isNull())
            return false;
        const QString name = ShellCommandLines::baseName(command.words.front().text);
        return name == QLatin1String("tee") || (name == QLatin1String("cat") && command.words.size() == 1);
    }

    // ---- Commands and their paths -----------------------------------------

    QString hostPath(const QString& path) const
    {
        if (path.startsWith(QLatin1String("/dev/")))
            return path;
        const std::pair<QString, QString>* best = nullptr;
        for (const auto& mount : m_root.mounts) {
            const QString& inside = mount.first;
            const bool under = inside == QLatin1String("/") || path == inside
                || (path.startsWith(inside) && path.size() > inside.size() && path[inside.size()] == QLatin1Char('/'));
            if (under && (!best || inside.size() > best->first.size()))
                best = &mount;
        }
        if (best) {
            const QString rest = best->first == QLatin1String("/") ? path : path.mid(best->first.size());
            QString host = best->second;
            while (host.endsWith(QLatin1Char('/')))
                host.chop(1);
            host += rest;
            return host.isEmpty() ? QStringLiteral("/") : host;
        }
        return m_root.isolated ? QStringLiteral("container:") + path : path;
    }

    QString mapped(const QString& word) const
    {
        if (m_root.mounts.empty() && !m_root.isolated)
            return word;
        if (word.startsWith(QLatin1Char('/')))
            return hostPath(word);
        if (m_root.isolated && (word.startsWith(QLatin1Char('~')) || word.startsWith(QLatin1String("$HOME"))
                                || word.startsWith(QLatin1String("${HOME"))))
            return QStringLiteral("container:") + word;
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        if (equals > 0 && word.mid(equals + 1).startsWith(QLatin1Char('/')))
            return word.left(equals + 1) + hostPath(word.mid(equals + 1));
        return word;
    }

    bool addCommand(const QStringList& args, const QStringList& redirects, const QString& input = {})
    {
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
        for (qsizetype i = 1; i < command.redirects.size(); i += 2)
            command.redirects[i] = mapped(command.redirects[i]);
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

    // ---- Peeling ----------------------------------------------------------

    // What a shell reads on its standard input, read as its script.
    void readInput(const Input& input, int depth)
    {
        if (input.download)
            reading.runsDownload = true;
        if (!input.text.isNull())
            readScript(input.text, depth + 1);
    }

    void scriptWord(const QString& word, int depth, const Input& input)
    {
        if (holdsDownload(word))
            reading.runsDownload = true;
        readScript(word, depth + 1, input);
    }

    // A shell: the script it runs with -c, or what it reads on its input.
    void shellScript(const QStringList& args, const Input& input, int depth)
    {
        bool readsInput = false; // -s
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString& word = args[i];
            const bool script = !word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1Char('+'));
            if (script || word == QLatin1String("-") || word == QLatin1String("--")) {
                if (readsInput)
                    break;
                const QString file = word == QLatin1String("--") ? args.value(i + 1) : word;
                if (file.isEmpty() || file == QLatin1String("-") || file == QLatin1String("/dev/stdin"))
                    break;
                if (holdsDownload(file))
                    reading.runsDownload = true;
                return; // a script file: not read
            }
            if (word == QLatin1String("-o") || word == QLatin1String("+o") || word == QLatin1String("-O")
                || word == QLatin1String("--rcfile") || word == QLatin1String("--init-file")) {
                ++i;
                continue;
            }
            if (word.startsWith(QLatin1String("--")))
                continue;
            if (word.contains(QLatin1Char('c'))) {
                // The first word after the options is the script.
                qsizetype s = i + 1;
                while (s < args.size() && args[s].startsWith(QLatin1Char('-')))
                    ++s;
                if (s < args.size())
                    scriptWord(args[s], depth, input);
                return;
            }
            if (word.contains(QLatin1Char('s')))
                readsInput = true;
        }
        readInput(input, depth);
    }

    // su, runuser and sg: the command of -c, or a shell on the input.
    void userShell(const QStringList& args, const Input& input, int depth)
    {
        const QString script = optionValue(args, 1, QLatin1Char('c'), QStringLiteral("command"));
        if (!script.isNull())
            scriptWord(script, depth, input);
        else
            readInput(input, depth);
    }

    // find's -exec commands and -delete, with "{}" standing for the start
    // folders when no test narrows what is found.
    void findActions(const QStringList& args, const QStringList& redirects, int depth)
    {
        static const QSet<QString> globalOptions{
            QStringLiteral("-depth"), QStringLiteral("-d"), QStringLiteral("-xdev"), QStringLiteral("-mount"),
            QStringLiteral("-follow"), QStringLiteral("-noleaf"), QStringLiteral("-daystart"),
            QStringLiteral("-ignore_readdir_race"), QStringLiteral("-warn"), QStringLiteral("-nowarn"),
            QStringLiteral("-print"), QStringLiteral("-print0"), QStringLiteral("-delete")};
        static const QSet<QString> optionsWithValue{QStringLiteral("-maxdepth"), QStringLiteral("-mindepth"),
                                                    QStringLiteral("-regextype")};
        // Tests that let everything through: a name pattern of wildcards
        // alone, or a file type.
        static const QSet<QString> nameTests{QStringLiteral("-name"), QStringLiteral("-iname"),
                                             QStringLiteral("-path"), QStringLiteral("-ipath"),
                                             QStringLiteral("-wholename"), QStringLiteral("-iwholename")};
        static const QSet<QString> execActions{QStringLiteral("-exec"), QStringLiteral("-execdir"),
                                               QStringLiteral("-ok"), QStringLiteral("-okdir")};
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

        bool narrowed = false;
        std::vector<QStringList> execs;
        bool deletes = false;
        for (; i < args.size(); ++i) {
            const QString& word = args[i];
            if (execActions.contains(word)) {
                QStringList exec;
                for (++i; i < args.size() && args[i] != QLatin1String(";") && args[i] != QLatin1String("+"); ++i)
                    exec.append(args[i]);
                execs.push_back(exec);
            } else if (word == QLatin1String("-delete")) {
                deletes = true;
            } else if (optionsWithValue.contains(word) || word == QLatin1String("-type")
                       || word == QLatin1String("-xtype")) {
                ++i;
            } else if (nameTests.contains(word) && i + 1 < args.size() && ShellCommandLines::matchesEverything(args[i + 1])) {
                ++i;
            } else if (!globalOptions.contains(word)) {
                narrowed = true; // a test such as -name, -size or -mtime
            }
        }
        const QStringList found = narrowed ? QStringList{QStringLiteral("{}")} : starts;
        for (const QStringList& exec : execs) {
            QStringList command;
            for (const QString& word : exec) {
                if (word == QLatin1String("{}"))
                    command.append(found);
                else
                    command.append(word);
            }
            peelWords(command, redirects, {}, depth);
        }
        if (deletes)
            peelWords(QStringList{QStringLiteral("rm"), QStringLiteral("-r")} + found, redirects, {}, depth);
    }

    // xargs: the command with the words of its input, when they are known.
    void xargs(const QStringList& args, const QStringList& redirects, const Input& input, int depth)
    {
        const qsizetype next = skipOptions(args, 1, QStringLiteral("adEILnPs"),
                                           {QStringLiteral("arg-file"), QStringLiteral("delimiter"),
                                            QStringLiteral("max-args"), QStringLiteral("max-procs"),
                                            QStringLiteral("max-chars"), QStringLiteral("max-lines"),
                                            QStringLiteral("process-slot-var")});
        QStringList command = args.mid(next);
        if (command.isEmpty())
            command.append(QStringLiteral("echo"));
        QString replace = optionValue(args.mid(0, next), 1, QLatin1Char('I'), QStringLiteral("replace"));
        if (replace.isNull() && hasShortOption(args, 1, next, QLatin1Char('i')))
            replace = QStringLiteral("{}");
        if (input.text.isNull() || input.download) {
            peelWords(command, redirects, {}, depth);
            return;
        }
        if (replace.isEmpty()) {
            peelWords(command + blankSeparated(input.text), redirects, {}, depth);
            return;
        }
        const QStringList items = input.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (items.size() > maxExpansions)
            failed(QStringLiteral("xargs runs its command for more than %1 inputs").arg(maxExpansions));
        for (const QString& item : items.mid(0, maxExpansions)) {
            QStringList one;
            for (const QString& word : command)
                one.append(QString(word).replace(replace, item));
            peelWords(one, redirects, {}, depth);
        }
    }

    // GNU parallel: its command for each argument given after :::, or the
    // arguments as commands.
    void parallel(const QStringList& args, const Input& input, int depth)
    {
        const qsizetype next = skipOptions(args, 1, QStringLiteral("jSadIEnNL"),
                                           {QStringLiteral("jobs"), QStringLiteral("sshlogin"),
                                            QStringLiteral("arg-file"), QStringLiteral("delimiter"),
                                            QStringLiteral("colsep"), QStringLiteral("max-args"),
                                            QStringLiteral("max-lines"), QStringLiteral("delay"),
                                            QStringLiteral("timeout"), QStringLiteral("joblog"),
                                            QStringLiteral("results"), QStringLiteral("tmpdir"),
                                            QStringLiteral("halt"), QStringLiteral("memfree"),
                                            QStringLiteral("load"), QStringLiteral("retries"),
                                            QStringLiteral("workdir"), QStringLiteral("basefile"),
                                            QStringLiteral("env"), QStringLiteral("tagstring"),
                                            QStringLiteral("block")});
        QStringList command;
        QStringList values;
        bool inValues = false;
        for (qsizetype i = next; i < args.size(); ++i) {
            if (args[i].startsWith(QLatin1String(":::"))) {
                inValues = true;
                continue;
            }
            (inValues ? values : command).append(args[i]);
        }
        if (!inValues && !input.text.isNull())
            values = input.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (command.isEmpty()) {
            if (!inValues && input.download)
                reading.runsDownload = true;
            for (const QString& value : values.mid(0, maxExpansions))
                readScript(value, depth + 1);
        } else {
            const QString script = command.join(QLatin1Char(' '));
            if (!script.contains(QLatin1Char('{'))) {
                readScript(script + QLatin1Char(' ') + values.join(QLatin1Char(' ')), depth + 1);
                return;
            }
            for (const QString& value : values.mid(0, maxExpansions))
                readScript(QString(script).replace(QLatin1String("{}"), value), depth + 1);
            if (values.isEmpty())
                readScript(script, depth + 1);
        }
        if (values.size() > maxExpansions)
            failed(QStringLiteral("parallel runs its command for more than %1 arguments").arg(maxExpansions));
    }

    // flock: the command after the lock file, or its -c script.
    void flock(const QStringList& args, const QStringList& redirects, const Input& input, int depth)
    {
        const QString script = optionValue(args, 1, QLatin1Char('c'), QStringLiteral("command"));
        if (!script.isNull()) {
            scriptWord(script, depth, input);
            return;
        }
        const qsizetype file = skipOptions(args, 1, QStringLiteral("wE"),
                                           {QStringLiteral("timeout"), QStringLiteral("conflict-exit-code")});
        const qsizetype next = skipOptions(args, file + 1, QStringLiteral("wE"),
                                           {QStringLiteral("timeout"), QStringLiteral("conflict-exit-code")});
        if (file < args.size() && next < args.size())
            peelWords(args.mid(next), redirects, input, depth);
    }

    // chroot and containers: the command with its paths turned into the
    // host's.
    void inRoot(const PathRoot& root, const QString& dir, const QStringList& command, const Input& input, int depth)
    {
        const PathRoot outerRoot = m_root;
        const QString outerDir = m_dir;
        m_root = root;
        m_dir = dir;
        if (command.isEmpty())
            readInput(input, depth);
        else
            peelWords(command, {}, input, depth);
        m_root = outerRoot;
        m_dir = outerDir;
    }

    void chroot(const QStringList& args, const Input& input, int depth)
    {
        const qsizetype next = skipOptions(args, 1, {}, {QStringLiteral("userspec"), QStringLiteral("groups")});
        if (next >= args.size())
            return;
        const QString newRoot = ShellCommandLines::resolvedPath(args[next], m_dir);
        PathRoot root;
        const QString host = newRoot.startsWith(QLatin1Char('/')) ? hostPath(newRoot) : newRoot;
        if (host.startsWith(QLatin1Char('/')))
            root.mounts.push_back({QStringLiteral("/"), host});
        else
            root.isolated = true;
        inRoot(root, QStringLiteral("/"), args.mid(next + 1), input, depth);
    }

    // docker/podman run and exec, kubectl exec and the like.
    void container(const QStringList& args, const Input& input, int depth)
    {
        static const QSet<QString> engines{QStringLiteral("docker"), QStringLiteral("podman"),
                                           QStringLiteral("nerdctl")};
        const QString name = ShellCommandLines::baseName(args.first());
        qsizetype i = skipOptions(args, 1, QStringLiteral("cHnl"), {QStringLiteral("context"), QStringLiteral("host"),
                                                                  QStringLiteral("config"), QStringLiteral("namespace"),
                                                                  QStringLiteral("kubeconfig")});
        if (i < args.size() && args[i] == QLatin1String("container"))
            ++i;
        const QString verb = args.value(i);
        PathRoot root;
        root.isolated = true;
        if (engines.contains(name) && (verb == QLatin1String("run") || verb == QLatin1String("exec"))) {
            static const QStringList longWithValue{
                QStringLiteral("add-host"), QStringLiteral("attach"), QStringLiteral("cap-add"),
                QStringLiteral("cap-drop"), QStringLiteral("cgroup-parent"), QStringLiteral("cidfile"),
                QStringLiteral("cpus"), QStringLiteral("cpu-shares"), QStringLiteral("cpuset-cpus"),
                QStringLiteral("device"), QStringLiteral("dns"), QStringLiteral("entrypoint"), QStringLiteral("env"),
                QStringLiteral("env-file"), QStringLiteral("expose"), QStringLiteral("gpus"),
                QStringLiteral("group-add"), QStringLiteral("hostname"), QStringLiteral("ip"), QStringLiteral("ipc"),
                QStringLiteral("label"), QStringLiteral("log-driver"), QStringLiteral("log-opt"),
                QStringLiteral("memory"), QStringLiteral("mount"), QStringLiteral("name"), QStringLiteral("network"),
                QStringLiteral("net"), QStringLiteral("pid"), QStringLiteral("platform"), QStringLiteral("publish"),
                QStringLiteral("pull"), QStringLiteral("restart"), QStringLiteral("runtime"),
                QStringLiteral("security-opt"), QStringLiteral("shm-size"), QStringLiteral("stop-signal"),
                QStringLiteral("tmpfs"), QStringLiteral("ulimit"), QStringLiteral("user"), QStringLiteral("userns"),
                QStringLiteral("uts"), QStringLiteral("volume"), QStringLiteral("volumes-from"),
                QStringLiteral("workdir"), QStringLiteral("detach-keys")};
            qsizetype k = i + 1;
            QString workdir;
            while (k < args.size() && isOption(args[k]) && args[k] != QLatin1String("--")) {
                const QString& word = args[k];
                QString option = word;
                QString value;
                const qsizetype equals = word.indexOf(QLatin1Char('='));
                bool takesNext = false;
                if (word.startsWith(QLatin1String("--"))) {
                    if (equals > 0) {
                        option = word.left(equals);
                        value = word.mid(equals + 1);
                    } else if (longWithValue.contains(word.mid(2))) {
                        takesNext = true;
                    }
                } else {
                    for (qsizetype c = 1; c < word.size(); ++c) {
                        if (QStringLiteral("aevwpuhlmc").contains(word[c])) {
                            option = QLatin1Char('-') + word[c];
                            value = word.mid(c + 1);
                            takesNext = value.isEmpty();
                            break;
                        }
                    }
                }
                if (takesNext)
                    value = args.value(++k);
                if (option == QLatin1String("-v") || option == QLatin1String("--volume")) {
                    const QStringList parts = value.split(QLatin1Char(':'));
                    if (parts.size() >= 2 && parts[0].startsWith(QLatin1Char('/')))
                        root.mounts.push_back({parts[1], hostPath(parts[0])});
                } else if (option == QLatin1String("--mount")) {
                    QString source;
                    QString target;
                    for (const QString& field : value.split(QLatin1Char(','))) {
                        const QString key = field.section(QLatin1Char('='), 0, 0);
                        const QString fieldValue = field.section(QLatin1Char('='), 1);
                        if (key == QLatin1String("source") || key == QLatin1String("src"))
                            source = fieldValue;
                        else if (key == QLatin1String("target") || key == QLatin1String("dst")
                                 || key == QLatin1String("destination"))
                            target = fieldValue;
                    }
                    if (source.startsWith(QLatin1Char('/')) && !target.isEmpty())
                        root.mounts.push_back({target, hostPath(source)});
                } else if (option == QLatin1String("-w") || option == QLatin1String("--workdir")) {
                    workdir = value;
                }
                ++k;
            }
            if (k < args.size() && args[k] == QLatin1String("--"))
                ++k;
            // The image or the container, then its command.
            inRoot(root, workdir, args.mid(k + 1), input, depth);
            return;
        }
        if (verb == QLatin1String("exec") || (name == QLatin1String("multipass") && verb == QLatin1String("exec"))) {
            const qsizetype dashes = args.indexOf(QStringLiteral("--"), i);
            if (dashes < 0)
                return;
            if (name == QLatin1String("multipass"))
                root.isolated = false; // a whole machine of its own
            inRoot(root, {}, args.mid(dashes + 1), input, depth);
        }
    }

    // crontab installing a table it reads on its input: each job's command.
    void crontab(const QStringList& args, const Input& input, int depth)
    {
        const qsizetype next = skipOptions(args, 1, QStringLiteral("u"));
        if (input.text.isNull() || (next < args.size() && args[next] != QLatin1String("-")))
            return;
        for (const QString& line : input.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = blankSeparated(line);
            if (fields.isEmpty() || fields.first().startsWith(QLatin1Char('#')) || isAssignment(fields.first()))
                continue;
            const qsizetype schedule = fields.first().startsWith(QLatin1Char('@')) ? 1 : 5;
            readScript(fields.mid(schedule).join(QLatin1Char(' ')), depth + 1);
        }
    }

    // tmux: the shell command of a new session, window or pane, of
    // run-shell, and the keys typed into a pane.
    void terminalMultiplexer(const QStringList& args, int depth)
    {
        static const QSet<QString> runners{QStringLiteral("new-session"), QStringLiteral("new"),
                                           QStringLiteral("new-window"), QStringLiteral("neww"),
                                           QStringLiteral("split-window"), QStringLiteral("splitw"),
                                           QStringLiteral("respawn-pane"), QStringLiteral("respawnp"),
                                           QStringLiteral("respawn-window"), QStringLiteral("respawnw"),
                                           QStringLiteral("run-shell"), QStringLiteral("run"),
                                           QStringLiteral("send-keys"), QStringLiteral("send")};
        const qsizetype verb = skipOptions(args, 1, QStringLiteral("cfLST"));
        if (verb >= args.size() || !runners.contains(args[verb]))
            return;
        const qsizetype next = skipOptions(args, verb + 1, QStringLiteral("censtxyFlLbBwW"));
        QStringList words = args.mid(next);
        if (args[verb].startsWith(QLatin1String("send"))) {
            static const QSet<QString> keys{QStringLiteral("Enter"), QStringLiteral("C-m"), QStringLiteral("KPEnter"),
                                            QStringLiteral("C-j")};
            QStringList typed;
            for (const QString& word : std::as_const(words)) {
                if (!keys.contains(word))
                    typed.append(word);
            }
            words = typed;
        }
        if (!words.isEmpty())
            readScript(words.join(QLatin1Char(' ')), depth + 1);
    }

    // ssh and other remote shells: the command they send, read as a script.
    void remote(const QStringList& args, const Input& input, int depth)
    {
        const QString name = ShellCommandLines::baseName(args.first());
        if (name == QLatin1String("ansible")) {
            const QString module = optionValue(args, 1, QLatin1Char('m'), QStringLiteral("module-name"));
            const QString moduleName = module.section(QLatin1Char('.'), -1);
            if (!module.isNull() && moduleName != QLatin1String("command") && moduleName != QLatin1String("shell")
                && moduleName != QLatin1String("raw"))
                return;
            const QString script = optionValue(args, 1, QLatin1Char('a'), QStringLiteral("args"));
            if (!script.isNull())
                scriptWord(script, depth, input);
            return;
        }
        if (name.startsWith(QLatin1String("salt"))) {
            for (qsizetype i = 1; i + 1 < args.size(); ++i) {
                if (args[i] == QLatin1String("cmd.run") || args[i] == QLatin1String("cmd.shell")) {
                    scriptWord(args[i + 1], depth, input);
                    return;
                }
            }
            return;
        }
        if (name == QLatin1String("gcloud") || name == QLatin1String("vagrant")) {
            const QString script = optionValue(args, 1, name == QLatin1String("vagrant") ? QLatin1Char('c') : QChar(),
                                               QStringLiteral("command"));
            if (!script.isNull() && args.contains(QStringLiteral("ssh")))
                scriptWord(script, depth, input);
            return;
        }
        if (name == QLatin1String("mosh")) {
            const qsizetype dashes = args.indexOf(QStringLiteral("--"));
            if (dashes > 0)
                readScript(args.mid(dashes + 1).join(QLatin1Char(' ')), depth + 1, input);
            return;
        }
        QString withValue = QStringLiteral("BbcDEeFIiJLlmOopQRSWw");
        if (name == QLatin1String("autossh"))
            withValue += QLatin1Char('M');
        else if (name == QLatin1String("pdsh"))
            withValue = QStringLiteral("wxlRtufgX");
        else if (name == QLatin1String("clush"))
            withValue = QStringLiteral("wxgXlofut");
        else if (name == QLatin1String("pssh") || name == QLatin1String("parallel-ssh"))
            withValue = QStringLiteral("hHlpoetOxX");
        const bool hostIsOption = name != QLatin1String("ssh") && name != QLatin1String("autossh");
        qsizetype next = skipOptions(args, 1, withValue);
        if (!hostIsOption)
            ++next; // the host
        if (next > args.size())
            return;
        QStringList command = args.mid(next);
        if (!command.isEmpty() && command.first() == QLatin1String("--"))
            command.removeFirst();
        if (command.isEmpty()) {
            readInput(input, depth);
            return;
        }
        const QString script = command.join(QLatin1Char(' '));
        scriptWord(script, depth, input);
    }

    // An interpreter: its one-liner, or the program it reads on its input.
    void interpreter(Language language, const QStringList& args, const Input& input, int depth)
    {
        QString codeLetters;
        QString withValue;
        QStringList codeLong;
        switch (language) {
        case Language::python: codeLetters = QStringLiteral("c"); withValue = QStringLiteral("WXQ"); break;
        case Language::perl: codeLetters = QStringLiteral("eE"); break;
        case Language::ruby: codeLetters = QStringLiteral("e"); withValue = QStringLiteral("Ir"); break;
        case Language::node:
            codeLetters = QStringLiteral("ep");
            withValue = QStringLiteral("r");
            codeLong = {QStringLiteral("eval"), QStringLiteral("print")};
            break;
        case Language::php: codeLetters = QStringLiteral("rRBE"); withValue = QStringLiteral("cdz"); break;
        case Language::lua: codeLetters = QStringLiteral("e"); withValue = QStringLiteral("l"); break;
        case Language::r: codeLetters = QStringLiteral("e"); break;
        case Language::awk: codeLetters = QStringLiteral("e"); withValue = QStringLiteral("Fvfil"); codeLong = {QStringLiteral("source")}; break;
        case Language::none: return;
        }
        QStringList code;
        bool programFile = false;
        qsizetype i = 1;
        if (ShellCommandLines::baseName(args.first()) == QLatin1String("deno")) {
            if (args.value(1) != QLatin1String("eval"))
                return;
            i = 2;
        }
        for (; i < args.size(); ++i) {
            const QString& word = args[i];
            if (word == QLatin1String("--")) {
                ++i;
                break;
            }
            if (!isOption(word))
                break;
            if (word.startsWith(QLatin1String("--"))) {
                const QString option = word.mid(2).section(QLatin1Char('='), 0, 0);
                if (codeLong.contains(option)) {
                    code.append(word.contains(QLatin1Char('=')) ? word.section(QLatin1Char('='), 1) : args.value(++i));
                }
                continue;
            }
            if (language == Language::python && word.contains(QLatin1Char('m')))
                return; // runs a module
            if (language == Language::awk && word.startsWith(QLatin1String("-f")))
                programFile = true;
            for (qsizetype k = 1; k < word.size(); ++k) {
                if (codeLetters.contains(word[k])) {
                    code.append(k + 1 < word.size() ? word.mid(k + 1) : args.value(++i));
                    break;
                }
                if (withValue.contains(word[k])) {
                    if (k + 1 == word.size())
                        ++i;
                    break;
                }
            }
        }
        if (code.isEmpty() && !programFile) {
            const QString first = args.value(i);
            if (language == Language::awk) {
                if (i < args.size())
                    code.append(first);
            } else if (i >= args.size() || first == QLatin1String("-") || first == QLatin1String("/dev/stdin")) {
                if (input.download)
                    reading.runsDownload = true;
                if (!input.text.isNull())
                    code.append(input.text);
            } else if (holdsDownload(first)) {
                reading.runsDownload = true;
            }
        }
        for (const QString& one : std::as_const(code)) {
            if (holdsDownload(one))
                reading.runsDownload = true;
            oneLiner(language, one, depth);
        }
    }

    // What a one-liner does that a shell would: the commands it hands to a
    // shell, the trees it deletes and the absolute paths it writes.
    void oneLiner(Language language, const QString& code, int depth)
    {
        const std::vector<Literal> literals = stringLiterals(code);
        const bool backquotesRun = language == Language::perl || language == Language::ruby
            || language == Language::php;
        bool callsShell = containsAny(code, {"system", "popen", "exec", "spawn", "subprocess", "passthru",
                                             "proc_open", "Open3", "%x", "qx", "shell", "execute", "check_output",
                                             "check_call", "getoutput", "child_process"});
        for (const Literal& literal : literals)
            callsShell = callsShell || shellNames().contains(ShellCommandLines::baseName(literal.text));
        const bool deletesTree = containsAny(code, {"rmtree", "rm_rf", "rm_r", "remove_tree", "rmSync", "rimraf",
                                                    "deleteRecursively", "rmdirSync", "fs.rm", "RemoveAll"})
            || (code.contains(QLatin1String("recursive")) && containsAny(code, {"unlink", "rm", "remove", "delete"}));
        bool writes = containsAny(code, {"write", "truncate", "copy", "move", "rename", "replace", "put_contents",
                                         "symlink"});
        for (const Literal& literal : literals) {
            // A file opened for writing: open(path, "w").
            writes = writes || literal.text == QLatin1String("w") || literal.text == QLatin1String("wb")
                || literal.text == QLatin1String("w+") || literal.text == QLatin1String("wt");
        }
        const bool deletesFiles = containsAny(code, {"unlink", "remove", "delete"});
        QString group;
        ++m_guessing;
        const auto readGroup = [&] {
            if (callsShell && !group.isEmpty())
                readScript(group, depth + 1);
            group.clear();
        };
        for (const Literal& literal : literals) {
            if (literal.backquoted && backquotesRun)
                readScript(literal.text, depth + 1);
            if (!literal.joinsPrevious)
                readGroup();
            group += (group.isEmpty() ? QString() : QStringLiteral(" ")) + literal.text;
            if ((deletesTree || deletesFiles) && !literal.text.isEmpty()) {
                const QString target = literal.text == QLatin1String("HOME") ? QStringLiteral("~") : literal.text;
                if (deletesTree)
                    addCommand({QStringLiteral("rm"), QStringLiteral("-r"), target}, {});
                else
                    addCommand({QStringLiteral("rm"), target}, {});
            }
            QString path = literal.text;
            bool overwrite = literal.afterWriteArrow;
            if (path.startsWith(QLatin1String("+>")) || (path.startsWith(QLatin1Char('>')) && !path.startsWith(QLatin1String(">>")))) {
                path = path.mid(path.indexOf(QLatin1Char('>')) + 1).trimmed();
                overwrite = true;
            }
            if ((overwrite || writes) && (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~'))))
                addCommand({}, {QStringLiteral(">"), path});
        }
        readGroup();
        --m_guessing;
    }

    void peel(const SimpleCommand& command, const Input& input, int depth)
    {
        QStringList args;
        QStringList redirects;
        for (size_t i = 0; i < command.words.size(); ++i) {
            if (command.words[i].isRedirect) {
                redirects.append(command.words[i].text);
                if (i + 1 < command.words.size() && !command.words[i + 1].isRedirect)
                    redirects.append(command.words[++i].text);
                else
                    redirects.append(QString());
            } else {
                args.append(command.words[i].text);
            }
        }
        if (args.isEmpty() && !redirects.isEmpty())
            addCommand({}, redirects);
        // Input from a process substitution that downloads: bash < <(curl …).
        Input commandInput = input;
        for (qsizetype i = 0; i + 1 < redirects.size(); i += 2) {
            if (redirects[i] == QLatin1String("<") && holdsDownload(redirects[i + 1]))
                commandInput.download = true;
        }
        peelWords(args, redirects, commandInput, depth);
    }

    void changeDirectory(const QStringList& args)
    {
        const qsizetype next = skipOptions(args, 1, {});
        const QString target = args.value(next, QStringLiteral("~"));
        if (target == QLatin1String("-") || target.startsWith(QLatin1Char('+'))) {
            m_dir.clear();
            return;
        }
        const QString resolved = ShellCommandLines::resolvedPath(target, m_dir);
        m_dir = resolved.startsWith(QLatin1Char('/')) || resolved.startsWith(QLatin1Char('~')) ? resolved : QString();
    }

    void peelWords(QStringList args, const QStringList& redirects, Input input, int depth)
    {
        static const QSet<QString> keywords{
            QStringLiteral("!"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("then"),
            QStringLiteral("do"), QStringLiteral("else"), QStringLiteral("elif"), QStringLiteral("if"),
            QStringLiteral("while"), QStringLiteral("until"), QStringLiteral("builtin")};
        static const QSet<QString> remotes{QStringLiteral("ssh"), QStringLiteral("autossh"), QStringLiteral("mosh"),
                                           QStringLiteral("pdsh"), QStringLiteral("clush"), QStringLiteral("pssh"),
                                           QStringLiteral("parallel-ssh"), QStringLiteral("ansible"),
                                           QStringLiteral("salt"), QStringLiteral("salt-ssh"),
                                           QStringLiteral("salt-call"), QStringLiteral("gcloud"),
                                           QStringLiteral("vagrant")};
        static const QSet<QString> containers{QStringLiteral("docker"), QStringLiteral("podman"),
                                              QStringLiteral("nerdctl"), QStringLiteral("kubectl"),
                                              QStringLiteral("oc"), QStringLiteral("lxc"), QStringLiteral("incus"),
                                              QStringLiteral("multipass")};
        for (int peels = 0;; ++peels) {
            while (!args.isEmpty() && isAssignment(args.first()))
                args.removeFirst();
            if (args.isEmpty() || m_stop)
                return;
            if (peels == maxWrappers) {
                failed(QStringLiteral("a command runs through more than %1 other commands").arg(maxWrappers));
                return;
            }
            if (!addCommand(args, redirects, input.text))
                return;
            const QString name = ShellCommandLines::baseName(args.first());
            if (downloaderNames().contains(name))
                m_downloads = true;
            qsizetype next = -1; // where the wrapped command starts
            const auto runner = runners().constFind(name);
            if (keywords.contains(name)) {
                next = 1;
            } else if (runner != runners().constEnd()) {
                next = skipOptions(args, 1, runner->withValue, runner->longWithValue, runner->numberIsOption);
                for (QChar option : runner->processOptions) {
                    if (hasShortOption(args, 1, next, option))
                        return; // acts on a running process or edits files
                }
                if (runner->shellWhenBare && next >= args.size()) {
                    readInput(input, depth);
                    return;
                }
                next = std::min(next + runner->operands, args.size());
            } else if (name == QLatin1String("command")) {
                if (hasShortOption(args, 1, 2, QLatin1Char('v')) || hasShortOption(args, 1, 2, QLatin1Char('V')))
                    return; // only looks the name up
                next = skipOptions(args, 1, QString());
            } else if (name == QLatin1String("env")) {
                qsizetype i = 1;
                while (i < args.size()) {
                    const QString& word = args[i];
                    QString split; // the text of -S / --split-string
                    if (word == QLatin1String("-S") || word == QLatin1String("--split-string"))
                        split = args.value(++i);
                    else if (word.startsWith(QLatin1String("--split-string=")))
                        split = word.mid(15);
                    else if (word.startsWith(QLatin1String("-S")))
                        split = word.mid(2);
                    if (!split.isNull()) {
                        readScript((QStringList{split} + args.mid(i + 1)).join(QLatin1Char(' ')), depth + 1, input);
                        return;
                    }
                    if (word == QLatin1String("-u") || word == QLatin1String("-C") || word == QLatin1String("--unset")
                        || word == QLatin1String("--chdir"))
                        i += 2;
                    else if (isAssignment(word) || word.startsWith(QLatin1Char('-')))
                        ++i;
                    else
                        break;
                }
                next = i;
            } else if (name == QLatin1String("chrt")) {
                next = skipOptions(args, 1, QStringLiteral("TPD"));
                if (hasShortOption(args, 1, next, QLatin1Char('p')))
                    return; // changes a running process
                if (next < args.size() && !args[next].isEmpty() && args[next][0].isDigit())
                    ++next; // the priority
            } else if (name == QLatin1String("xargs")) {
                xargs(args, redirects, input, depth);
                return;
            } else if (name == QLatin1String("watch")) {
                next = skipOptions(args, 1, QStringLiteral("n"), {QStringLiteral("interval")});
                if (!hasShortOption(args, 1, next, QLatin1Char('x')) && !args.mid(1, next).contains(QStringLiteral("--exec"))) {
                    readScript(args.mid(next).join(QLatin1Char(' ')), depth + 1);
                    return;
                }
                input = {};
            } else if (name == QLatin1String("parallel")) {
                parallel(args, input, depth);
                return;
            } else if (name == QLatin1String("flock")) {
                flock(args, redirects, input, depth);
                return;
            } else if (name == QLatin1String("script")) {
                const QString script = optionValue(args, 1, QLatin1Char('c'), QStringLiteral("command"));
                if (!script.isNull())
                    scriptWord(script, depth, input);
                return;
            } else if (name == QLatin1String("at") || name == QLatin1String("batch")) {
                if (!hasShortOption(args, 1, args.size(), QLatin1Char('f')))
                    readInput(input, depth);
                return;
            } else if (name == QLatin1String("runuser")) {
                const QString user = optionValue(args, 1, QLatin1Char('u'), QStringLiteral("user"));
                if (user.isNull() || !optionValue(args, 1, QLatin1Char('c'), QStringLiteral("command")).isNull()) {
                    userShell(args, input, depth);
                    return;
                }
                next = skipOptions(args, 1, QStringLiteral("ugGw"),
                                   {QStringLiteral("user"), QStringLiteral("group"), QStringLiteral("supp-group"),
                                    QStringLiteral("whitelist-environment")});
            } else if (name == QLatin1String("su")) {
                userShell(args, input, depth);
                return;
            } else if (name == QLatin1String("sg")) {
                const QString script = optionValue(args, 1, QLatin1Char('c'), QString());
                if (!script.isNull())
                    scriptWord(script, depth, input);
                else if (args.size() > 2)
                    scriptWord(args.mid(2).join(QLatin1Char(' ')), depth, input);
                return;
            } else if (name == QLatin1String("capsh")) {
                const qsizetype dashes = args.indexOf(QStringLiteral("--"));
                if (dashes > 0)
                    shellScript(QStringList{QStringLiteral("bash")} + args.mid(dashes + 1), input, depth);
                return;
            } else if (shellNames().contains(name)) {
                shellScript(args, input, depth);
                return;
            } else if (name == QLatin1String("eval")) {
                scriptWord(args.mid(1).join(QLatin1Char(' ')), depth, input);
                return;
            } else if (name == QLatin1String("trap")) {
                if (args.size() > 2 && !isOption(args[1]))
                    readScript(args[1], depth + 1);
                return;
            } else if (name == QLatin1String("source") || name == QLatin1String(".")) {
                const QString file = args.value(1);
                if (holdsDownload(file))
                    reading.runsDownload = true;
                else if (file == QLatin1String("/dev/stdin") || file == QLatin1String("-"))
                    readInput(input, depth);
                return;
            } else if (name == QLatin1String("find")) {
                findActions(args, redirects, depth);
                return;
            } else if (name == QLatin1String("cd") || name == QLatin1String("pushd")) {
                changeDirectory(args);
                return;
            } else if (name == QLatin1String("chroot")) {
                chroot(args, input, depth);
                return;
            } else if (name == QLatin1String("crontab")) {
                crontab(args, input, depth);
                return;
            } else if (name == QLatin1String("tmux")) {
                terminalMultiplexer(args, depth);
                return;
            } else if (name == QLatin1String("screen")) {
                next = skipOptions(args, 1, QStringLiteral("cehpsStTX"));
                if (hasShortOption(args, 1, next, QLatin1Char('X')))
                    return;
                input = {};
            } else if (name == QLatin1String("machinectl")) {
                if (args.value(1) == QLatin1String("shell") && args.size() > 3)
                    peelWords(args.mid(3), redirects, input, depth);
                return;
            } else if (remotes.contains(name)) {
                remote(args, input, depth);
                return;
            } else if (containers.contains(name)) {
                container(args, input, depth);
                return;
            } else if (const Language language = languageOf(name); language != Language::none) {
                interpreter(language, args, input, depth);
                return;
            }
            if (next < 0 || next >= args.size())
                return;
            args = args.mid(next);
        }
    }
};

} // namespace
} // namespace shell_reading

ShellCommandLines::Reading ShellCommandLines::read(const QString& text)
{
    shell_reading::ShellReader reader;
    if (text.size() > shell_reading::maxTextLength)
        reader.failed(QStringLiteral("it is longer than %1 characters").arg(shell_reading::maxTextLength));
    reader.readScript(text.left(shell_reading::maxTextLength), 0);
    return reader.reading;
}

QString ShellCommandLines::baseName(const QString& word)
{
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ShellCommandLines::matchesEverything(QStringView pattern)
{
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
            path = path.mid(end);
            if (!path.startsWith(QLatin1Char('/')))
                return word;
            if (startsEmptyable)
                *startsEmptyable = true;
        }
    }
    if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('~'))) {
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
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}
