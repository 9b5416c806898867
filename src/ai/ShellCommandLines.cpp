#include "ai/ShellCommandLines.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace {

// Scripts inside scripts are read this deep and no deeper.
constexpr int maxScriptDepth = 8;
// A simple command is peeled at most this many times.
constexpr int maxPeels = 32;

struct ShellWord
{
    QString text;
    bool isRedirect = false; // an operator such as ">", "2>>" or "<<"
};

using SimpleCommand = std::vector<ShellWord>;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|')
        || c == QLatin1Char('(') || c == QLatin1Char(')');
}

class ShellReader
{
public:
    ShellCommandLines::Reading reading;

    void readScript(const QString& text, int depth)
    {
        if (depth > maxScriptDepth || text.trimmed().isEmpty())
            return;
        reading.scripts.append(text);
        const std::vector<SimpleCommand> commands = split(text, depth);
        for (const SimpleCommand& command : commands)
            peel(command, depth);
    }

private:
    // ---- Splitting --------------------------------------------------------

    // The text from `i` (just after an opening parenthesis) to the matching
    // closing one; `i` ends after it.
    static QString balanced(const QString& text, qsizetype& i)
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

    std::vector<SimpleCommand> split(const QString& text, int depth)
    {
        std::vector<SimpleCommand> commands;
        SimpleCommand current;
        QString word;
        bool inWord = false;
        QStringList hereDocuments; // delimiters waiting for the next line
        bool wantDelimiter = false;

        const auto endWord = [&] {
            if (!inWord)
                return;
            if (wantDelimiter) {
                hereDocuments.append(word);
                wantDelimiter = false;
            }
            current.push_back({word, false});
            word.clear();
            inWord = false;
        };
        const auto endCommand = [&] {
            endWord();
            if (!current.empty())
                commands.push_back(std::move(current));
            current.clear();
        };

        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text[i];
            if (isBlank(c)) {
                endWord();
                ++i;
            } else if (c == QLatin1Char('\n')) {
                endCommand();
                ++i;
                // Here-documents start on the next line and are data.
                for (const QString& delimiter : std::as_const(hereDocuments)) {
                    while (i < text.size()) {
                        qsizetype end = text.indexOf(QLatin1Char('\n'), i);
                        if (end < 0)
                            end = text.size();
                        const QString line = text.mid(i, end - i);
                        i = end + 1;
                        if (line.trimmed() == delimiter)
                            break;
                    }
                }
                hereDocuments.clear();
            } else if (c == QLatin1Char('#') && !inWord) {
                while (i < text.size() && text[i] != QLatin1Char('\n'))
                    ++i;
            } else if ((c == QLatin1Char('<') || c == QLatin1Char('>')) && i + 1 < text.size()
                       && text[i + 1] == QLatin1Char('(')) {
                word += substitution(text, i, depth);
                inWord = true;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')
                       || (c == QLatin1Char('&') && i + 1 < text.size() && text[i + 1] == QLatin1Char('>'))) {
                // A file descriptor number right before the operator is part of it.
                QString op;
                bool numbered = inWord && !word.isEmpty();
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
                while (i < text.size() && op.size() < 6
                       && (text[i] == QLatin1Char('>') || text[i] == QLatin1Char('<') || text[i] == QLatin1Char('&')
                           || text[i] == QLatin1Char('|') || text[i] == QLatin1Char('-'))) {
                    if (text[i] == QLatin1Char('-') && !op.endsWith(QLatin1String("<<")))
                        break;
                    op += text[i++];
                }
                current.push_back({op, true});
                wantDelimiter = op.startsWith(QLatin1String("<<")) && !op.startsWith(QLatin1String("<<<"));
            } else if (isSeparator(c)) {
                endCommand();
                ++i;
            } else if (c == QLatin1Char('\'')) {
                const qsizetype close = text.indexOf(QLatin1Char('\''), i + 1);
                const qsizetype end = close < 0 ? text.size() : close;
                word += text.mid(i + 1, end - i - 1);
                inWord = true;
                i = end + 1;
            } else if (c == QLatin1Char('$') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\'')) {
                i += 2;
                while (i < text.size() && text[i] != QLatin1Char('\'')) {
                    if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
                        ++i;
                    word += text[i++];
                }
                ++i;
                inWord = true;
            } else if (c == QLatin1Char('"')) {
                ++i;
                while (i < text.size() && text[i] != QLatin1Char('"')) {
                    const QChar d = text[i];
                    if (d == QLatin1Char('\\') && i + 1 < text.size()) {
                        const QChar e = text[i + 1];
                        if (e == QLatin1Char('\n')) {
                            i += 2;
                            continue;
                        }
                        if (QStringLiteral("$`\"\\").contains(e)) {
                            word += e;
                            i += 2;
                            continue;
                        }
                        word += d;
                        ++i;
                    } else if ((d == QLatin1Char('$') && i + 1 < text.size() && text[i + 1] == QLatin1Char('('))
                               || d == QLatin1Char('`')) {
                        word += substitution(text, i, depth);
                    } else {
                        word += d;
                        ++i;
                    }
                }
                ++i;
                inWord = true;
            } else if ((c == QLatin1Char('$') && i + 1 < text.size() && text[i + 1] == QLatin1Char('('))
                       || c == QLatin1Char('`')) {
                word += substitution(text, i, depth);
                inWord = true;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 < text.size() && text[i + 1] != QLatin1Char('\n')) {
                    word += text[i + 1];
                    inWord = true;
                }
                i += 2;
            } else {
                word += c;
                inWord = true;
                ++i;
            }
        }
        endCommand();
        return commands;
    }

    // ---- Peeling ----------------------------------------------------------

    static QString shown(const QString& word)
    {
        if (word.isEmpty())
            return QStringLiteral("''");
        QString out = word;
        for (QChar& c : out) {
            if (isBlank(c) || isSeparator(c) || c == QLatin1Char('\n') || c == QLatin1Char('`')
                || c == QLatin1Char('<') || c == QLatin1Char('>'))
                c = QLatin1Char('_');
        }
        return out;
    }

    void addLine(const QStringList& args, const QStringList& redirects)
    {
        QStringList words;
        for (const QString& arg : args)
            words.append(shown(arg));
        for (qsizetype i = 0; i < redirects.size(); i += 2)
            words << redirects[i] << shown(redirects.value(i + 1));
        reading.lines.append(words.join(QLatin1Char(' ')));
    }

    static bool isAssignment(const QString& word)
    {
        static const QRegularExpression assignment(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*\+?=)"));
        return assignment.match(word).hasMatch();
    }

    static QString baseName(const QString& word)
    {
        return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
    }

    // The index of the first word after the options that start at `i`.
    // `withValue` lists the short options that take the next word (or the
    // rest of their own) as a value; `longWithValue` the long ones written
    // with a space. A word "--" ends the options; so does the first word
    // that is no option, or one of `stopWords` (returned as -1).
    static qsizetype skipOptions(const QStringList& args, qsizetype i, const QString& withValue,
                                 const QStringList& longWithValue = {}, bool numberIsOption = false)
    {
        while (i < args.size()) {
            const QString& word = args[i];
            if (word == QLatin1String("--"))
                return i + 1;
            if (!word.startsWith(QLatin1Char('-')) || word.size() < 2)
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
            // Short options, possibly several in one word; the first that
            // takes a value takes the rest of the word or the next word.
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

    static bool hasShortOption(const QStringList& args, qsizetype from, qsizetype to, QChar option)
    {
        for (qsizetype i = from; i < to && i < args.size(); ++i) {
            const QString& word = args[i];
            if (word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--")) && word.contains(option))
                return true;
        }
        return false;
    }

    // The script a shell runs with -c, read as a script of its own.
    void shellScript(const QStringList& args, int depth)
    {
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString& word = args[i];
            if (!word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1Char('+')))
                return; // a script file: not read
            if (word == QLatin1String("-o") || word == QLatin1String("+o") || word == QLatin1String("-O")) {
                ++i;
                continue;
            }
            if (!word.startsWith(QLatin1String("--")) && word.contains(QLatin1Char('c'))) {
                // The first word after the options is the script.
                qsizetype s = i + 1;
                while (s < args.size() && args[s].startsWith(QLatin1Char('-')))
                    ++s;
                if (s < args.size())
                    readScript(args[s], depth + 1);
                return;
            }
        }
    }

    void suCommand(const QStringList& args, int depth)
    {
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString& word = args[i];
            if (word == QLatin1String("-c") || word == QLatin1String("--command")) {
                if (i + 1 < args.size())
                    readScript(args[i + 1], depth + 1);
                return;
            }
            if (word.startsWith(QLatin1String("--command="))) {
                readScript(word.mid(10), depth + 1);
                return;
            }
            if (word.startsWith(QLatin1String("-c")) && !word.startsWith(QLatin1String("--"))) {
                readScript(word.mid(2), depth + 1);
                return;
            }
        }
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
            } else if (optionsWithValue.contains(word)) {
                ++i;
            } else if (!globalOptions.contains(word)) {
                narrowed = true; // a test such as -name, -type or -mtime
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
            peelWords(command, redirects, depth);
        }
        if (deletes)
            peelWords(QStringList{QStringLiteral("rm"), QStringLiteral("-r")} + found, redirects, depth);
    }

    void peel(const SimpleCommand& command, int depth)
    {
        QStringList args;
        QStringList redirects;
        for (size_t i = 0; i < command.size(); ++i) {
            if (command[i].isRedirect) {
                redirects.append(command[i].text);
                if (i + 1 < command.size() && !command[i + 1].isRedirect)
                    redirects.append(command[++i].text);
                else
                    redirects.append(QString());
            } else {
                args.append(command[i].text);
            }
        }
        if (args.isEmpty() && !redirects.isEmpty())
            addLine({}, redirects);
        peelWords(args, redirects, depth);
    }

    void peelWords(QStringList args, const QStringList& redirects, int depth)
    {
        static const QSet<QString> keywords{
            QStringLiteral("!"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("then"),
            QStringLiteral("do"), QStringLiteral("else"), QStringLiteral("elif"), QStringLiteral("if"),
            QStringLiteral("while"), QStringLiteral("until"), QStringLiteral("builtin"), QStringLiteral("nohup")};
        static const QSet<QString> shells{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
                                          QStringLiteral("dash"), QStringLiteral("ksh"), QStringLiteral("ash"),
                                          QStringLiteral("mksh"), QStringLiteral("fish")};
        for (int peels = 0; peels < maxPeels; ++peels) {
            while (!args.isEmpty() && isAssignment(args.first()))
                args.removeFirst();
            if (args.isEmpty())
                return;
            addLine(args, redirects);
            const QString name = baseName(args.first());
            qsizetype next = -1; // where the wrapped command starts
            if (keywords.contains(name)) {
                next = 1;
            } else if (name == QLatin1String("time")) {
                next = skipOptions(args, 1, QString());
            } else if (name == QLatin1String("command")) {
                if (hasShortOption(args, 1, 2, QLatin1Char('v')) || hasShortOption(args, 1, 2, QLatin1Char('V')))
                    return; // only looks the name up
                next = skipOptions(args, 1, QString());
            } else if (name == QLatin1String("exec")) {
                next = skipOptions(args, 1, QStringLiteral("a"));
            } else if (name == QLatin1String("setsid")) {
                next = skipOptions(args, 1, QString());
            } else if (name == QLatin1String("sudo")) {
                next = skipOptions(args, 1, QStringLiteral("ugCDhprtTUc"),
                                   {QStringLiteral("user"), QStringLiteral("group"), QStringLiteral("chdir"),
                                    QStringLiteral("host"), QStringLiteral("prompt"), QStringLiteral("role"),
                                    QStringLiteral("type"), QStringLiteral("other-user"),
                                    QStringLiteral("close-from"), QStringLiteral("command-timeout")});
            } else if (name == QLatin1String("doas")) {
                next = skipOptions(args, 1, QStringLiteral("uC"));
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
                        readScript((QStringList{split} + args.mid(i + 1)).join(QLatin1Char(' ')), depth + 1);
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
            } else if (name == QLatin1String("nice")) {
                next = skipOptions(args, 1, QStringLiteral("n"), {QStringLiteral("adjustment")}, true);
            } else if (name == QLatin1String("ionice")) {
                next = skipOptions(args, 1, QStringLiteral("cnpPu"), {QStringLiteral("class"), QStringLiteral("classdata")});
                if (hasShortOption(args, 1, next, QLatin1Char('p')) || hasShortOption(args, 1, next, QLatin1Char('P')))
                    return; // changes running processes
            } else if (name == QLatin1String("timeout")) {
                next = skipOptions(args, 1, QStringLiteral("sk"), {QStringLiteral("signal"), QStringLiteral("kill-after")});
                if (next >= 0 && next < args.size())
                    ++next; // the duration
            } else if (name == QLatin1String("stdbuf")) {
                next = skipOptions(args, 1, QStringLiteral("ioe"),
                                   {QStringLiteral("input"), QStringLiteral("output"), QStringLiteral("error")});
            } else if (name == QLatin1String("chrt")) {
                next = skipOptions(args, 1, QStringLiteral("TPD"));
                if (hasShortOption(args, 1, next, QLatin1Char('p')))
                    return; // changes a running process
                if (next < args.size() && !args[next].isEmpty() && args[next][0].isDigit())
                    ++next; // the priority
            } else if (name == QLatin1String("taskset")) {
                next = skipOptions(args, 1, QString());
                if (hasShortOption(args, 1, next, QLatin1Char('p')))
                    return;
                if (next < args.size())
                    ++next; // the mask or the CPU list
            } else if (name == QLatin1String("busybox")) {
                next = 1;
            } else if (name == QLatin1String("xargs")) {
                next = skipOptions(args, 1, QStringLiteral("adEILnPs"),
                                   {QStringLiteral("arg-file"), QStringLiteral("delimiter"), QStringLiteral("max-args"),
                                    QStringLiteral("max-procs"), QStringLiteral("max-chars"),
                                    QStringLiteral("max-lines"), QStringLiteral("process-slot-var")});
            } else if (shells.contains(name)) {
                shellScript(args, depth);
                return;
            } else if (name == QLatin1String("su")) {
                suCommand(args, depth);
                return;
            } else if (name == QLatin1String("eval")) {
                readScript(args.mid(1).join(QLatin1Char(' ')), depth + 1);
                return;
            } else if (name == QLatin1String("find")) {
                findActions(args, redirects, depth);
                return;
            }
            if (next < 0 || next >= args.size())
                return;
            args = args.mid(next);
        }
    }
};

} // namespace

ShellCommandLines::Reading ShellCommandLines::read(const QString& text)
{
    ShellReader reader;
    reader.readScript(text, 0);
    return reader.reading;
}
