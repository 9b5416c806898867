#pragma once

#include <QStringView>

// Log prefixes in terminal text: the one place that knows their shapes, for
// every reader that reads an output line by what it says, as ShellPrompts
// is for the commands typed after a prompt.
//
// A log line's message stands behind a prefix a logger, a collector or a
// tool puts there: a syslog or journal date with the host and the program
// ("Dec 14 02:11:09 web01 sshd[812]: "), an ISO time with levels, tags and
// numbers ("2026-01-02T03:04:05.123Z INFO [main] "), a kernel's uptime, a
// container's log column ("db-1  | "), a pod's ("[pod/web-1/app] "), a CI
// log's job and step columns before the time ("build\tRun tests\t2026-…Z "),
// a Ruby logger's severity, time, level and program name
// ("E, [2026-…456 #1234] ERROR -- app: ").
// The forms are rows of a table of parts; a column may stand before another
// form ("db-1  | 2026-01-02T03:04:05Z …").
class LogPrefixes
{
public:
    // Where the message of a terminal line starts after its log prefix, past
    // the blanks that follow it; 0 for a line without one.
    static qsizetype messageStart(QStringView line);
};
