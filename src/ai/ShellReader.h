#pragma once

#include "ai/ShellCommandLines.h"
#include "ai/ShellPrograms.h"
#include "ai/ShellSyntax.h"

#include <QHash>

#include <utility>
#include <vector>

// The reader behind ShellCommandLines::read: it reads the commands the
// splitter cuts a text into, peels each of the programs it runs through
// (by the program table) and reads the scripts they hand on. The peeling of
// the programs with a way of their own is in ShellRunners.cpp.
namespace shell_reading {

// A simple command is peeled at most this many times.
constexpr int maxWrappers = 32;
// Longer texts are read only this far.
constexpr qsizetype maxTextLength = 64 * 1024;
// Commands (every stage of every peeling) read in all.
constexpr qsizetype maxCommands = 20000;
// Commands xargs, parallel and loops are read for, one per argument.
constexpr qsizetype maxExpansions = 64;
// Words of loop bodies read once per item, in all.
constexpr qsizetype maxExpandedWords = 16 * 1024;

// What a command reads on its standard input, as far as the reader knows.
struct Input
{
    QString text; // null when not known
    bool download = false; // the output of a download
    // The commands of the pipeline before whose output it is, [from, to),
    // with the ( ), { } and other compound commands among them whole: a
    // list one of them prints (docker ps -q, pgrep x) that xargs hands on
    // is read as the substitution of that pipeline.
    const SimpleCommand* pipeFrom = nullptr;
    const SimpleCommand* pipeTo = nullptr;
};

// The substitutions that stand for the pipelines xargs reads are made this
// long in all, as long as a text read: a text holds few of them, and a
// pipeline of many xargs cannot make the reader copy it once for each.
constexpr qsizetype maxListedLength = maxTextLength;
// The literal text compound commands write is gathered this far in all
// (what a nested one writes is written again by each around it).
constexpr qsizetype maxWrittenLength = 4 * maxTextLength;

// A command of redirections alone: those after ( … ) are the subshell's.
bool redirectsOnly(const SimpleCommand& command);

// How the paths a command names reach the host's: under chroot, or inside
// a container with some host folders mounted.
struct PathRoot
{
    std::vector<std::pair<QString, QString>> mounts; // path inside, host path
    bool isolated = false; // other paths are the container's own
};

class ShellReader final : public ScriptSink
{
public:
    explicit ShellReader(bool comments = true) : m_comments(comments) {}

    ShellCommandLines::Reading reading;

    void readScript(const QString& text, int depth, const Input& input = {});
    void failed(const QString& why) override;

    void substitution(const QString& script, const std::vector<SimpleCommand>& commands, int depth) override;
    void processOutput(const QString& word, const QString& output) override;

private:
    bool m_comments;
    bool m_stop = false;
    qsizetype m_commandsRead = 0;
    // Above zero while reading text that only may be a script (the strings
    // of a one-liner): what cannot be read there is no fault of the command.
    int m_guessing = 0;
    bool m_downloads = false;
    qsizetype m_expandedWords = 0;
    // Characters of pipelines read as xargs' substitutions so far, and of
    // the text compound commands write.
    qsizetype m_listedLength = 0;
    qsizetype m_writtenLength = 0;
    QString m_dir;
    PathRoot m_root;
    // What the process substitutions of literal text write, by their word.
    QHash<QString, QString> m_processOutputs;

    // ShellCommandLines.cpp: commands, loops and peeling.
    void readCommands(const std::vector<SimpleCommand>& commands, const QString& text, int depth, const Input& input);
    void peel(const SimpleCommand& command, const Input& input, int depth);
    void peelWords(QStringList args, const QStringList& redirects, Input input, int depth);
    bool addCommand(const QStringList& args, const QStringList& redirects, const QString& input = {});
    void readInput(const Input& input, int depth);
    void scriptWord(const QString& word, int depth, const Input& input);
    // A file a command reads as a script, when its text is known.
    bool readScriptFile(const QString& word, int depth);
    void changeDirectory(const QStringList& args);
    QString hostPath(const QString& path) const;
    QString mapped(const QString& word) const;

    // ShellRunners.cpp: the programs with a way of their own.
    void shellScript(const QStringList& args, const Input& input, int depth);
    void findActions(const QStringList& args, const QStringList& redirects, int depth);
    void xargs(const QStringList& args, const QStringList& redirects, const Input& input, int depth);
    QString producerWord(const Input& input);
    void parallel(const QStringList& args, const Input& input, int depth);
    void inRoot(const PathRoot& root, const QString& dir, const QStringList& command, const Input& input, int depth);
    void chroot(const QStringList& args, const Input& input, int depth);
    void container(const QStringList& args, const Input& input, int depth);
    void crontab(const QStringList& args, const Input& input, int depth);
    void terminalMultiplexer(const QStringList& args, int depth);
    void interpreter(Language language, const QStringList& args, const Input& input, int depth);
    void oneLiner(Language language, const QString& code, int depth);
};

} // namespace shell_reading
