#pragma once

#include <QString>
#include <QStringList>
#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <vector>

// What the command reader knows of programs: which ones run another command
// or a script, and how their options say where it is. Each program is a row
// of one table; ShellCommandLines reads a command by the row of its name.
namespace shell_reading {

// How a program runs what it is given.
enum class Runs {
    wrapped, // the command after its options and operands (sudo, nice, timeout, …)
    keyword, // the command right after it (!, {, then, do, …)
    function, // a function's body: function NAME { …; }
    coproc, // coproc [NAME] command
    command, // `command`, unless it only looks the name up
    env, // env's assignments and options, or its -S text as a script
    chrt, // a priority before the command, unless it changes a process
    xargs, // the command once per line of its input, when that is known
    watch, // its words as a script (or, with -x, as a command)
    parallel, // its command for each argument, or the arguments as commands
    flock, // the command after the lock file, or its -c script
    commandOption, // only the script of its -c / --command (script)
    job, // the script it reads on its input (at, batch), unless -f
    runuser, // a command as another user, or su's -c
    su, // the script of -c, or a shell on its input
    sg, // the script of -c, or its words
    capsh, // a shell's arguments after --
    shell, // sh -c, or the script on its input
    eval, // its words as a script
    trap, // its first word as a script
    source, // a file of commands: read when it is literal text
    find, // -exec commands and -delete
    cd, // changes the folder later commands run in
    chroot, // a command with paths under the new root
    crontab, // the jobs of a table read on its input
    tmux, // the shell command of a new session, window or pane, or keys typed
    screen, // the command of a new window, unless -X
    machinectl, // machinectl shell HOST COMMAND
    remote, // the command a remote shell runs
    container, // the command run in a container
};

struct Program
{
    Runs runs = Runs::wrapped;
    QString withValue; // short options that take a value
    QStringList longWithValue; // long options written with their value after a blank
    int operands = 0; // words before the command (a user, a duration, a host, …)
    QString processOptions; // options that act on a running process (or edit files) instead
    bool numberIsOption = false; // -5 is an option (nice)
    bool shellWhenBare = false; // with no command it starts a shell
};

// The row of a program's name (without its folder); null when the reader
// knows no way it runs anything.
const Program* programNamed(const QString& name);
const Program* programNamed(QStringView name);
// The ASCII characters that stand in such names, by their code: one no
// name of the table holds (true here) turns a word away before it is
// looked up. Every character past ASCII may stand in one.
const std::array<bool, 128>& programNameChars();

// What a program that runs something hands on, by the place of it among
// its words (program first).
struct Handed
{
    enum Kind {
        nothing, // it runs nothing its words name (a file, or it acts on a process)
        input,   // a shell that runs what it reads on its standard input
        command, // args[at…] are a command, to be read as one again
        script,  // args[at], from its character `offset` on, is a script
        words,   // args[at…] are joined into a script (watch, eval, ssh host cmd…)
        file,    // args[at] names a file it runs as a script
    };
    Kind kind = nothing;
    qsizetype at = -1;
    qsizetype offset = 0;
};

// A runner's words (program first) as handedOn reads them: a command's
// list of strings, or views of the text they stand in, read as bash reads
// them (the finder of commands in terminal text has no list to hand on).
class RunnerWords
{
public:
    explicit RunnerWords(const QStringList& words) : m_list(&words), m_count(words.size()) {}
    RunnerWords(const QStringView* words, qsizetype count) : m_views(words), m_count(count) {}
    qsizetype size() const { return m_count; }
    QStringView operator[](qsizetype i) const { return m_list ? QStringView((*m_list)[i]) : m_views[i]; }

private:
    const QStringList* m_list = nullptr;
    const QStringView* m_views = nullptr;
    qsizetype m_count;
};

// Where `program` (the row of args[0]) has the command or script it runs.
// The one reading of runners' options: the command reader peels by it, and
// so does the finder of commands in terminal text.
Handed handedOn(const Program& program, const QStringList& args);
Handed handedOn(const Program& program, const RunnerWords& args);

// The long options of docker/podman run and exec that take the next word,
// and the short letters that do.
const QStringList& containerOptionsWithValue();
QLatin1StringView containerLettersWithValue();

bool isShellName(const QString& name);
bool isDownloaderName(const QString& name);

// A word holding $(download …), <(download …) or `download …`.
bool holdsDownload(const QString& word);

enum class Language { none, python, perl, ruby, node, php, lua, r, awk };

// The language of an interpreter's name, with or without a version ("python3.12").
Language languageOf(const QString& name);
Language languageOf(QStringView name);

struct InterpreterOptions
{
    QString codeLetters; // short options whose value is code
    QString withValue; // other short options that take a value
    QStringList codeLong; // long options whose value is code
};

InterpreterOptions interpreterOptions(Language language);

// Options.
bool isOption(const QString& word);
// The index of the first word after the options that start at `i`.
// `withValue` lists the short options that take the next word (or the rest
// of their own) as a value; `longWithValue` the long ones written with a
// space. A word "--" ends the options; so does the first word that is no
// option.
qsizetype skipOptions(const QStringList& args, qsizetype i, const QString& withValue,
                      const QStringList& longWithValue = {}, bool numberIsOption = false);
bool hasShortOption(const QStringList& args, qsizetype from, qsizetype to, QChar option);
// The value of an option such as -c / --command anywhere in `args`: the
// word after it, or the rest of its own word. Null when there is none.
QString optionValue(const QStringList& args, qsizetype from, QChar shortName, const QString& longName);
// The same option by its place: the word that holds the value, and where
// in it the value starts (0: the whole word); -1 when there is none.
qsizetype optionIndex(const QStringList& args, qsizetype from, QChar shortName, const QString& longName,
                      qsizetype* offset);

QStringList blankSeparated(const QString& text);
bool containsAny(const QString& text, std::initializer_list<const char*> needles);

struct Literal
{
    QString text;
    bool afterWriteArrow = false; // right after a lone ">" (awk's print > "file")
    bool backquoted = false;
    bool joinsPrevious = false; // only commas and blanks since the one before
};

// The string literals of a one-liner, quotes removed.
std::vector<Literal> stringLiterals(const QString& code);

} // namespace shell_reading
