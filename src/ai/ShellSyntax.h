#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// The shell's grammar, as bash reads a command line: words and their
// quoting, substitutions, here-documents, case clauses, comments, and the
// operators that cut a line into simple commands. One routine reads a
// quoted or substituted region wherever one stands. The command reader
// (ShellCommandLines) is built on it, and so is the reading of terminal
// text by the places of its words (readWords) that the command finder of
// terminal text (ShellCommandFinder) and redaction's readers use; nothing
// else knows these rules.
namespace shell_reading {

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
    // How many of them open right before it: (a); (b) are two.
    int opens = 0;
};

// Scripts inside scripts (substitutions, a shell's -c, …) are read this
// deep and no deeper.
constexpr int maxScriptDepth = 8;

// Who reads the scripts the splitter finds inside a text.
class ScriptSink
{
public:
    // The script of a substitution ($(…), `…`, <(…), >(…)), already cut
    // into commands, found at script depth `depth`.
    virtual void substitution(const QString& script, const std::vector<SimpleCommand>& commands, int depth) = 0;
    // A process substitution <(…) whose output is literal text: a program
    // that opens the word reads that text.
    virtual void processOutput(const QString& word, const QString& output) = 0;
    // Part of the text cannot be read as bash would.
    virtual void failed(const QString& why) = 0;

protected:
    ~ScriptSink() = default;
};

// Cuts `text` into simple commands at ; & && | || ( ) and line breaks,
// handing every substitution to `sink` as it is met. `comments` says
// whether a word starting with # starts a comment (it does not at an
// interactive zsh prompt). Takes time in proportion to the text.
std::vector<SimpleCommand> splitCommands(const QString& text, ScriptSink& sink, int depth, bool comments = true);

// What a command writes on its standard output when that is its own
// literal text (echo, printf, cat of a here-document); null otherwise.
QString literalOutput(const SimpleCommand& command);

// What a list of commands writes when each writes literal text (echo a;
// echo b), as a substitution would give it: trailing line breaks removed.
// Null when any writes something else.
QString literalOutput(const std::vector<SimpleCommand>& commands);

// The backslash escapes of $'…', echo -e and printf decoded: \n \t \e \a
// \b \f \r \v \\ \' \" \? \xHH \uHHHH \UHHHHHHHH \NNN (\0NNN for echo)
// and \cX. `stop` (echo and printf's \c) is set where output ends.
QString decodedEscapes(QStringView text, bool echoOctal = false, bool* stop = nullptr);

// A word of terminal text by its place in the text, or one of its
// operators. A plain struct, so that a line's thousands of words copy as
// bytes.
struct TextWord
{
    qsizetype start;
    qsizetype end;
    qsizetype innerStart; // without the quotes of a word that is one quoted string
    qsizetype innerEnd;
    bool op;     // | || & && ; ( ) < > ` and their runs
    bool quoted; // holds a quoted string: '…', "…" or $'…'
};

// Terminal text is read as the shell reads it, with leniencies for what
// else a terminal line holds: prose, prompts, other languages' strings. A
// quote that never closes ends where the text read ends, as every region
// that is never closed does.
struct TerminalText
{
    // An apostrophe between two letters ("doesn't") is a letter of a
    // sentence, not a quote.
    bool apostrophes = true;
    // A quote doubled inside a string ('it''s', as SQL and YAML write one)
    // stands for itself instead of ending the string.
    bool doubledQuotes = true;
    // A backquote is an operator, so that what follows it is a command
    // whether it closes or not ("why does `mysql -pX` fail").
    bool backquoteCommands = true;
    // A bare $( or ${ is read in line: the commands of a substitution or
    // of a default value are words of the line, their parentheses
    // operators. Inside double quotes a substitution stays a region.
    bool scriptsInLine = true;
    // Strings are read without the scripts inside them: escapes alone in
    // "…", $'…' as '…', as the reader also reads a text that bash would
    // leave with a region open. For words that no reading may join to the
    // words around them, and for a quoted value of text that is no script
    // (a configuration line, JSON).
    bool plainStrings = false;
};

// The words of text[from, to): blanks part them, quoted strings, escapes
// and substitutions hold them together, operators stand alone. Takes time
// in proportion to the text and builds nothing but the list. True when the
// words were read otherwise than plain strings would read them.
bool readWords(QStringView text, qsizetype from, qsizetype to, const TerminalText& lenient, QList<TextWord>& words);
// The quoted strings ('…', "…", $'…') of the word text[from, to), each as
// its place and its text's inside, read as readWords reads the word.
void readStrings(QStringView text, qsizetype from, qsizetype to, const TerminalText& lenient,
                 QList<TextWord>& strings);
// The end of the quoted string ('…' or "…") at `at` (after its closing
// quote), or `to` when it does not close before.
qsizetype quotedEnd(QStringView text, qsizetype at, qsizetype to, const TerminalText& lenient);

// Inline: the readers ask it of every character they pass.
inline bool isShellBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}
bool isIdentifierChar(QChar c);
// NAME=value or NAME+=value. Read in line, as the command finder asks it
// of every command's first words: ASCII letters, digits and "_" by a table,
// any other character as isIdentifierChar answers it.
inline bool isAssignment(QStringView word)
{
    static constexpr std::array<unsigned char, 128> ascii = [] {
        std::array<unsigned char, 128> table{};
        for (int c = 0; c < 128; ++c) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
                table[size_t(c)] = 2; // may start a name
            else if (c >= '0' && c <= '9')
                table[size_t(c)] = 1;
        }
        return table;
    }();
    const char16_t* chars = word.utf16();
    const qsizetype n = word.size();
    if (n < 2 || !(chars[0] < 128 ? ascii[chars[0]] == 2 : QChar(chars[0]).isLetter()))
        return false;
    qsizetype i = 1;
    while (i < n && (chars[i] < 128 ? ascii[chars[i]] != 0 : isIdentifierChar(QChar(chars[i]))))
        ++i;
    if (i < n && chars[i] == u'+')
        ++i;
    return i < n && chars[i] == u'=';
}
bool isAssignment(const QString& word);

} // namespace shell_reading

Q_DECLARE_TYPEINFO(shell_reading::TextWord, Q_PRIMITIVE_TYPE);
