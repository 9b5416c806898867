#pragma once

// Header only: the support library itself links no session code, so only the
// test programs that include this (and link the session layer) compile it.

#include "ai/ShellPrompts.h"
#include "session/AnswerBacklog.h"
#include "session/TerminalNSView.h"
#include "session/TerminalViewModel.h"

#include <QElapsedTimer>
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
// reads its input up to a "Z", which is typed once nothing waits to be
// written any more (no answer holds one), and says "DRAINED_7": a quiet
// second is no sign of the end on a loaded machine, where answers can
// still be on their way.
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
                       "IFS= read -r -d Z -t 120 _; stty sane; echo DRAINED_$((3+4))")
            .arg(rounds));
    flood.finished = QTest::qWaitFor(
        [&viewModel] {
            return viewModel.terminalSurface()->recentTerminalText(50).contains(QStringLiteral("FLOOD_5"));
        },
        60000);
    QObject::disconnect(watch);
    if (flood.finished && QTest::qWaitFor([&unwritten] { return unwritten() == 0; }, 60000))
        viewModel.sendInput(QByteArrayLiteral("Z"));
    return flood;
}

// The terminal line on which the shell echoed the typed `command`, the
// newest one, as the terminal shows it; empty when none shows it.
inline QString echoedLine(TerminalViewModel& viewModel, const QString& command)
{
    const QStringList lines = viewModel.terminalSurface()->recentTerminalText(200).split(QLatin1Char('\n'));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains(command))
            return lines[i];
    }
    return QString();
}

// Whether the line shows a prompt and right behind it `command`, nothing
// (no stray answer) between them.
inline bool echoedRightBehindPrompt(const QString& line, const QString& command)
{
    const qsizetype at = line.indexOf(command);
    return at > 0 && ShellPrompts::commandAfter(line) == at;
}

// Runs, in the session's bash and in the shell's own terminal modes, what
// a user runs by mistake: `yes` writing 3 MB of device-attribute queries
// through `head`, a program that ends without reading one answer, then
// "QUIT_9". The answers a real terminal's line discipline holds meanwhile
// reach the shell's line editor (and those the terminal gives while it
// catches up with the program's output); once the shell has read them,
// the user presses Ctrl+C and, at the fresh prompt, types a sentinel
// command. Each step within 30 seconds. Returns what went wrong, with the
// screen, or nothing: the answers waiting to be written stayed under the
// limit, what reached the shell's line is tens of kilobytes at most (not
// a backlog the shell reads for minutes), and the shell echoed the
// sentinel right behind its prompt and ran it.
inline QString floodAndQuit(TerminalViewModel& viewModel, const std::function<qint64()>& unwritten)
{
    constexpr int stepMs = 30000;
    const QString sentinel = QStringLiteral("echo SENTINEL_$((5+6))");
    TerminalNSView* view = viewModel.terminalSurface();
    QueryFlood flood;
    const QMetaObject::Connection watch =
        QObject::connect(&viewModel, &TerminalViewModel::outputFed, [&flood, &unwritten](qsizetype fed) {
            flood.fed += fed;
            flood.mostUnwritten = std::max(flood.mostUnwritten, unwritten());
        });
    viewModel.runCommand(QStringLiteral("yes $'\\e[c' | head -c 3000000; echo; echo QUIT_$((4+5))"));
    flood.finished = QTest::qWaitFor(
        [view] { return view->recentTerminalText(50).contains(QStringLiteral("QUIT_9")); }, 120000);
    QObject::disconnect(watch);
    if (!flood.finished)
        return QStringLiteral("the program did not end:\n") + view->recentTerminalText(20);
    if (flood.fed < 3000000)
        return QStringLiteral("only %1 bytes of output").arg(flood.fed);
    if (flood.mostUnwritten > AnswerBacklog::limitBytes)
        return QStringLiteral("%1 bytes waited to be written").arg(flood.mostUnwritten);
    // Ctrl+C cut into a stray answer would leave the line editor half way
    // through it. Once nothing waits to be written and the line has stood
    // still for two seconds, the shell has read them.
    QString line;
    QElapsedTimer still;
    still.start();
    const bool settled = QTest::qWaitFor(
        [&] {
            const QString now = view->logicalLineText(view->cursorLine());
            if (now != line || unwritten() != 0) {
                line = now;
                still.restart();
            }
            return still.elapsed() >= 2000;
        },
        stepMs);
    if (!settled)
        return QStringLiteral("the shell's line still changes:\n") + view->recentTerminalText(5).right(400);
    if (line.size() >= 100000)
        return QStringLiteral("%1 characters reached the shell's line").arg(line.size());
    viewModel.sendInput(QByteArrayLiteral("\x03"));
    const bool freshPrompt = QTest::qWaitFor(
        [view] {
            const QString recent = view->recentTerminalText(200);
            const QString now = view->logicalLineText(view->cursorLine());
            const ShellPrompts::Prompt prompt = ShellPrompts::of(now);
            return recent.lastIndexOf(QStringLiteral("^C")) > recent.lastIndexOf(QStringLiteral("QUIT_9"))
                && prompt.command > 0 && prompt.command == now.size();
        },
        stepMs);
    if (!freshPrompt)
        return QStringLiteral("no fresh prompt after Ctrl+C:\n") + view->recentTerminalText(20);
    viewModel.runCommand(sentinel);
    if (!QTest::qWaitFor([view] { return view->recentTerminalText(50).contains(QStringLiteral("SENTINEL_11")); },
                         stepMs))
        return QStringLiteral("the sentinel did not run:\n") + view->recentTerminalText(20);
    if (!echoedRightBehindPrompt(echoedLine(viewModel, sentinel), sentinel))
        return QStringLiteral("the sentinel was echoed as: ") + echoedLine(viewModel, sentinel);
    return QString();
}
