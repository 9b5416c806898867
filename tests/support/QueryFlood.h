#pragma once

// Header only: the support library itself links no session code, so only the
// test programs that include this (and link the session layer) compile it.

#include "session/TerminalNSView.h"
#include "session/TerminalViewModel.h"

#include <QtTest>

#include <algorithm>
#include <functional>

// What a flood of unread queries did to the session.
struct QueryFlood
{
    // Output bytes fed to the terminal meanwhile.
    qint64 fed = 0;
    // The most input bytes waiting to be written at any feed.
    qint64 mostUnwritten = 0;
    // The program said it was done within the minute.
    bool finished = false;
};

// Runs, in the session's bash, a program that turns its terminal raw and
// writes `rounds` rounds of queries (device attributes, cursor position and
// secondary attributes, 2,000 of each: about 22 KB a round, with about 50 KB
// of answers) without reading one answer, then says "FLOOD_5". `unwritten`
// tells how many input bytes wait to be written. Afterwards the program
// reads its input until a second passes without any, and says "DRAINED_7".
inline QueryFlood floodWithUnreadQueries(TerminalViewModel& viewModel, int rounds,
                                         const std::function<qint64()>& unwritten)
{
    QueryFlood flood;
    const QMetaObject::Connection watch =
        QObject::connect(&viewModel, &TerminalViewModel::outputFed, [&flood, &unwritten](qsizetype bytes) {
            flood.fed += bytes;
            flood.mostUnwritten = std::max(flood.mostUnwritten, unwritten());
        });
    viewModel.runCommand(
        QStringLiteral("stty raw -echo; q=$(printf '\\033[c\\033[6n\\033[>c%.0s' {1..2000}); "
                       "for i in {1..%1}; do printf %s \"$q\"; done; echo; echo FLOOD_$((2+3)); "
                       "while read -r -t 1 -n 4096 _; do :; done; stty sane; echo DRAINED_$((3+4))")
            .arg(rounds));
    flood.finished = QTest::qWaitFor(
        [&viewModel] {
            return viewModel.terminalSurface()->recentTerminalText(50).contains(QStringLiteral("FLOOD_5"));
        },
        60000);
    QObject::disconnect(watch);
    return flood;
}
