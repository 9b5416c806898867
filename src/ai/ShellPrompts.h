#pragma once

#include <QChar>
#include <QStringView>

// Shell prompts in terminal text: the one place that knows their shapes,
// for every rule that needs to know where a typed command starts.
//
// A prompt is a mark ("$", "#", "%", ">", "❯", "➜", "λ", "»", …) after
// what a prompt shows before it: nothing, "(venv)" groups, a bracketed
// "[user@host dir]", a shell's own "bash-5.2", or a few chunks naming a
// place or a user at a host ("me@host:~/src", "PS C:\"). A zsh "➜  dir"
// prompt also shows the folder (and its repository state) after the mark.
// bash's history lists a command after its number.
class ShellPrompts
{
public:
    struct Prompt
    {
        qsizetype command = -1; // where the command starts, or -1
        bool bareHash = false;  // a root prompt "# " alone, which a comment line resembles
    };

    // The prompt a terminal line starts with; `command` is the line's size
    // for a prompt with nothing typed after it.
    static Prompt of(QStringView line);
    // Where the command of a terminal line starts, or -1 without a prompt.
    static qsizetype commandAfter(QStringView line) { return of(line).command; }
    // Whether a line after a command's output starts the next command: a
    // prompt, but not a comment line of the output that a bare root prompt
    // would read as "# Secrets for …" unless what follows reads as a command,
    // nor a label of the output after a mark programs print too ("›   Warning: …").
    static bool startsCommand(QStringView line);
    // The same, for a line whose prompt was read already.
    static bool startsCommand(QStringView line, const Prompt& prompt);
    // Whether the line starts with a prompt that shows a word between its
    // mark and the command (zsh's "➜  dir"). Behind any other prompt the
    // word before the command ends in a mark, or is bash's history number.
    static bool showsFolder(QStringView line);
    // Whether a character is one that ends a prompt.
    static bool isMark(QChar c)
    {
        const char16_t u = c.unicode();
        // '#' 35, '$' 36, '%' 37, '>' 62: one test of a bit set.
        constexpr quint64 marks = (quint64(1) << '#') | (quint64(1) << '$') | (quint64(1) << '%') | (quint64(1) << '>');
        return u < 64 ? (marks >> u & 1) : u >= 128 && isWideMark(u);
    }
    // Whether a word of a line can end what a prompt shows before the
    // command: it ends in a mark, or in the repository state a zsh theme
    // shows ("✗", "✔").
    static bool endsPromptWord(QStringView word);

private:
    static bool isWideMark(char16_t c);
};
