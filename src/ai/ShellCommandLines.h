#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Reads a shell command line the way a shell would run it, so the safety
// rules see the commands that would really run rather than the characters
// that spell them.
//
// The text is cut into simple commands by bash's grammar (ShellSyntax):
// quotes, $'…' with its escapes decoded, $(…), `…`, <(…), here-documents
// ended as bash ends them, case clauses, comments, and braces expanded as
// bash expands them (ShellBraceExpansion). Where shells differ at a
// prompt it is read both ways and both readings count: at an interactive
// zsh prompt # starts no comment. A substitution whose output is literal
// text (echo, printf, cat of a here-document) stands for that text, so
// eval "$(echo …)", sh -c "$(printf …)" and bash <(echo …) read the script
// they hand on. A loop's body is read with its variable standing for each
// of the loop's words (a glob stays a word).
//
// Each simple command is then peeled of the wrappers it runs through
// (ShellPrograms holds a row per program): variable assignments, keywords,
// function and coproc bodies, the runners that start another command (sudo,
// doas, pkexec, runuser, env, nice, timeout, xargs, watch, parallel, flock,
// chroot, systemd-run, nsenter, script -c, unbuffer, and their kin, with
// their options). Text a command hands on to be run is read as a script of
// its own:
//  - the script of a shell (sh -c, su -c, eval, trap, env -S, $(…), `…`,
//    <(…)) and what a shell reads on its standard input: a here-string, a
//    here-document, or the output of echo, printf or cat of literal text
//    piped into it (also into at, and the jobs of a table piped into
//    crontab);
//  - the command a remote shell or a container runs (ssh, ansible -a, docker
//    run or exec, kubectl exec, …); paths a container sees through a host
//    mount, and paths under chroot, are turned into the host's paths;
//  - the shell commands, tree deletions and writes to absolute paths of an
//    interpreter's one-liner (python -c, perl -e, awk '…', …);
//  - find's -exec commands and -delete, as the commands they amount to;
//  - xargs's command with the words of its input: literal text as its
//    words, the list a pipeline prints as that pipeline's substitution
//    (docker ps -q | xargs docker rm reads as docker rm $(docker ps -q)).
// What a compound command writes ((…), {…}, if, case, a loop) is written by
// all of its commands, into the pipe after it too: (echo a; echo b) | xargs
// hands on a and b. A pipe goes on over a line break and into a subshell.
// A cd to a known folder is followed, so later commands know where they run;
// one inside ( … ) ends with it.
//
// What the reader cannot read to its end (a script nested too deep, too many
// wrappers or loop items, a text too long, a quote never closed, more
// pipelines for xargs or more text written by compound commands than a text
// holds) is named in `unreadable`. Every step takes time in proportion to the
// text read.
class ShellCommandLines
{
public:
    struct Command
    {
        // The command's name and arguments, without their quotes and escapes.
        QStringList words;
        // Redirections in pairs: operator (">", "2>>", "<<<", …) and target.
        QStringList redirects;
        // The folder the command runs in when a cd before it said so, as
        // written there (see resolvedPath); empty when not known.
        QString dir;
        // What it reads on its standard input when that is literal text (a
        // here-document, a here-string, echo piped in); null otherwise.
        QString input;
    };

    struct Reading
    {
        // The simple commands, each at every stage of its peeling (one that
        // repeats the command right before it is kept once).
        std::vector<Command> commands;
        // The text given and every script found in it.
        QStringList scripts;
        // A shell or an interpreter runs what was just downloaded.
        bool runsDownload = false;
        // Why part of the text was not read, in a few plain words; empty
        // when the whole text was read.
        QString unreadable;
    };

    static Reading read(const QString& text);

    // `word` as the path a shell would reach from `dir`: "~" stands for the
    // home folder ("~/x" below it), "$HOME" and "${HOME…}" become "~",
    // "~user" becomes /home/user, "." and ".." are resolved, and a variable
    // or substitution inside a path stands for any name ("*"). A path that
    // starts with a variable that may be empty is read as if it were, and
    // `startsEmptyable` is set. A relative word with no known `dir` comes
    // back as written.
    static QString resolvedPath(const QString& word, const QString& dir, bool* startsEmptyable = nullptr);

    // The last part of a path: a program's name without its folder.
    static QString baseName(const QString& word);

    // A command word that runs a builtin of bash (a name without a folder).
    static bool isBuiltin(const QString& word);

    // A name pattern of wildcards alone ("*", ".*", "*.*"): every name.
    static bool matchesEverything(QStringView pattern);

    // The folders a find command (its words, program first) searches, "."
    // when it names none; `next` is set to the index of the first word after
    // them, its options and tests.
    static QStringList findStarts(const QStringList& args, qsizetype* next);
};
