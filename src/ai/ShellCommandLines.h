#pragma once

#include <QString>
#include <QStringList>

// Reads a shell command line the way a shell would split it, so the safety
// rules see the commands that would really run rather than the characters
// that spell them.
//
// The text is cut into simple commands at ; & && | || ( ) and line breaks
// (quotes, escapes, comments and here-documents respected). Each simple
// command is then peeled of the wrappers a shell runs it through: variable
// assignments, keywords (!, {, then, do, else, time), command, builtin,
// exec, nohup, setsid, sudo and doas with their options, env with its
// options and assignments, nice, ionice, timeout, stdbuf, chrt, taskset,
// busybox and the command xargs runs. Commands handed to another shell as
// text (sh/bash/zsh -c, su -c, eval, env -S, $(…), `…`, <(…)) are read in
// turn, and find's -exec/-execdir/-ok commands and its -delete become the
// commands they amount to.
//
// Every stage of peeling is one line: "sudo nice rm -rf /" gives
// "sudo nice rm -rf /", "nice rm -rf /" and "rm -rf /". Words come without
// their quotes and escapes; characters a rule could read as a separator
// (; & | ( ) ` < > and white space) inside a word become "_", so a quoted
// argument never reads as a command of its own. Redirections follow the
// words as "> target", ">> target", "2> target" and so on.
class ShellCommandLines
{
public:
    struct Reading
    {
        // The simple commands, each at every stage of its peeling.
        QStringList lines;
        // The text given and every script found in it (for rules that read
        // a pipeline or a function definition as written).
        QStringList scripts;
    };

    static Reading read(const QString& text);
};
