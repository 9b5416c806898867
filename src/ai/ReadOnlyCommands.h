#pragma once

#include "ai/CommandWords.h"

// Commands that change nothing, so they may run at once even with
// administrator rights: programs that only show something (viewers and
// filters of files, listings, disk and process reports, a tool's status,
// show, list, get, describe or logs subcommands), and a tool's dry run or
// no-act option where the tool means it (rsync -n, apt-get -s,
// wipefs --no-act, terraform plan, …). Both are table rows: a program,
// the subcommands that only read, the options that make it read or change.
class ReadOnlyCommands
{
public:
    // The command only reads or shows (a redirection that writes a file
    // makes it change something).
    static bool onlyReads(const CommandWords& w);
    // The command only shows what it would do.
    static bool isDryRun(const CommandWords& w);
};
