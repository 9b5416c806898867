#pragma once

#include <QString>

#include <vector>

// The shell's grammar, as bash reads a command line: words and their
// quoting, substitutions, here-documents, case clauses, comments, and the
// operators that cut a line into simple commands. The command reader
// (ShellCommandLines) is built on it; nothing else knows these rules.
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

bool isShellBlank(QChar c);
bool isIdentifierChar(QChar c);
// NAME=value or NAME+=value.
bool isAssignment(const QString& word);

} // namespace shell_reading
