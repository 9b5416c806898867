#pragma once

#include "ai/ShellSyntax.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

// The commands of terminal text, by the places of their words: the one
// finder every redaction reader asks which program a command runs. Each
// simple command is found after operators and line breaks, inside ( ), { },
// if/while/for/case bodies, $( ), backquotes and process substitution (whose
// parentheses and backquotes the word reader makes operators), behind the
// keywords, assignments and runners before it (sudo, env, nice, timeout,
// watch, xargs, ssh host, docker exec, … as the program table reads their
// options: ShellPrograms' handedOn), and inside the scripts they hand on in
// a quoted string (sh -c '…', ssh host "…", su -c '…') or that a double
// quoted word substitutes ("$(…)"). Its program word is read as bash reads
// it: quotes and backslashes taken off (\mysql, "mysql").
namespace shell_reading {

// A simple command among a list of words.
struct FoundCommand
{
    int first = -1;   // its first word
    int end = -1;     // one past its last word
    int program = -1; // the word that names what it runs; -1 when none
    int runner = -1;  // the first runner it stands behind, or -1
    int script = -1;  // the word that holds the script its runner hands on (sh -c '…'), or -1
    qsizetype scriptOffset = 0; // where in that word the script starts (-cSCRIPT)
};

// The name of the program a word runs: the word as bash reads it, quotes
// and backslashes taken off, without its folder. A view of the text, or of
// `storage` when quotes had to come off.
QStringView programName(QStringView word, QString& storage);

// Whether an operator word ends a command: | & ; ( ) and a backquote.
bool endsCommand(QStringView op);

class CommandFinder
{
public:
    // Scripts in quoted strings are read this deep.
    static constexpr int maxDepth = 3;

    CommandFinder(QStringView text, const TerminalText& reading) : m_text(text), m_reading(reading) {}

    // The program word of the command whose words start at `from` (an
    // operator ends it before `to`), past keywords, assignments and
    // runners; -1 when none. `runner` gets the first runner, or -1.
    int programWord(const QList<TextWord>& words, int from, int to, int* runner = nullptr)
    {
        FoundCommand command;
        command.first = from;
        command.end = to;
        peel(words, command);
        if (runner)
            *runner = command.runner;
        return command.program;
    }
    // The same, noting the command's runner and script in `command`.
    void peel(const QList<TextWord>& words, FoundCommand& command);

    // Every command of words[from, to) and of the scripts inside it, in
    // their order, each handed to `visit(words, command, depth)` with the
    // word list it belongs to: `words` itself at depth 0, a script's own
    // list deeper.
    template <typename Visit>
    void find(const QList<TextWord>& words, int from, int to, Visit&& visit, int depth = 0)
    {
        find(words, from, to, [](const QList<TextWord>&, int, int) { return true; }, visit, depth);
    }

    // The same for the commands `wanted(words, first, end)` asks about: a
    // reader that needs one of a few words in a command passes over the
    // others before their runners are read.
    template <typename Wanted, typename Visit>
    void find(const QList<TextWord>& words, int from, int to, const Wanted& wanted, Visit&& visit, int depth = 0)
    {
        int first = -1;
        for (int k = from; k <= to; ++k) {
            const bool ends = k == to || (words[k].op && endsCommand(raw(words[k])));
            if (!ends) {
                if (first < 0 && !words[k].op)
                    first = k;
                continue;
            }
            if (first >= 0 && wanted(words, first, k)) {
                FoundCommand command;
                command.first = first;
                command.end = k;
                peel(words, command);
                visit(words, command, depth);
                if (depth + 1 < maxDepth)
                    scriptsOf(words, command, wanted, visit, depth);
            }
            first = -1;
        }
    }

private:
    QStringView m_text;
    TerminalText m_reading;
    QList<TextWord> m_nested[maxDepth];
    // A runner's words read to find what it runs: its options, operands
    // and the command's first words.
    static constexpr int maxRunnerWords = 40;
    // A runner's words as bash reads them: views of the text, or of
    // m_unquoted where quotes came off; the word of each of them.
    std::array<QStringView, maxRunnerWords> m_args;
    std::array<int, maxRunnerWords> m_argWords;
    std::array<QString, maxRunnerWords> m_unquoted;

    // A word of the text as a view (every word lies in the text).
    QStringView raw(const TextWord& w) const { return QStringView(m_text.data() + w.start, w.end - w.start); }
    QStringView inner(const TextWord& w) const
    {
        return QStringView(m_text.data() + w.innerStart, w.innerEnd - w.innerStart);
    }

    // Where the script a word holds stands in the text: a quoted string's
    // inside (from `offset` of the word's text on); empty when it holds no
    // script, or only what the word itself is.
    void scriptSpan(const TextWord& w, qsizetype offset, bool handed, qsizetype& from, qsizetype& to) const;
    // The scripts a command holds: what its runner hands on in a quoted
    // word, and the substitutions of its double-quoted words.
    template <typename Wanted, typename Visit>
    void scriptsOf(const QList<TextWord>& words, const FoundCommand& command, const Wanted& wanted, Visit& visit,
                   int depth)
    {
        for (int k = command.first; k < command.end; ++k) {
            if (words[k].op || !words[k].quoted)
                continue;
            qsizetype from = 0;
            qsizetype to = 0;
            scriptSpan(words[k], k == command.script ? command.scriptOffset : 0, k == command.script, from, to);
            if (to <= from)
                continue;
            // Deeper scripts are read into the lists below this one: this
            // list stays as it is while its commands are visited.
            QList<TextWord>& nested = m_nested[depth + 1];
            readWords(m_text, from, to, m_reading, nested);
            find(nested, 0, int(nested.size()), wanted, visit, depth + 1);
        }
    }
};

} // namespace shell_reading
