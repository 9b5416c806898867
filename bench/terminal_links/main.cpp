// What finding the link under the pointer costs (each mouse move while Ctrl
// is held asks for it), in milliseconds, on a logical line of a megabyte at
// 80 and 400 columns: on a URL in its middle, on plain text beside it, and
// on an OSC 8 link, against a short line.
// Last line: summary: worst_hover_ms=<slowest of the long-line cases>
//   ratio_to_short_line=<that, over the same case on a short line>

#include "vt/TerminalEmulator.h"
#include "vt/TerminalLinks.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 measureMs = 400;

// Milliseconds per linkAt() at `cell`, the best of three rounds.
double hoverMs(const vt::TerminalEmulator& terminal, vt::TextPosition cell, QString* found)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        int calls = 0;
        while (timer.elapsed() < measureMs / 3 || calls == 0) {
            *found = vt::TerminalLinks::linkAt(terminal, cell);
            ++calls;
        }
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6 / calls);
    }
    return best;
}

struct Case
{
    const char* name;
    qsizetype offset;   // in the line, of the cell hovered
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString url = QStringLiteral("https://example.com/docs/page?q=1");
    const QString osc8 = QStringLiteral("\x1b]8;;https://example.com/marked\x1b\\marked\x1b]8;;\x1b\\");
    std::printf("%-10s %-8s %-12s %10s  %s\n", "line", "columns", "pointer on", "ms/hover", "link");
    double worst = 0;
    double worstShort = 0;
    for (const int cols : {80, 400}) {
        for (const qsizetype length : {qsizetype(200), qsizetype(1024 * 1024)}) {
            const qsizetype middle = length / 2;
            QString line = QString(length, u'x');
            line.replace(middle, url.size() + 2, u' ' + url + u' ');
            vt::TerminalEmulator terminal(cols, 24, int(length / cols) + 100);
            terminal.feed(line.toUtf8() + " " + osc8.toUtf8() + "\r\n");
            const int first = terminal.logicalLineStart(terminal.scrollbackLines() + terminal.cursorRow() - 1);
            const auto cellAt = [&](qsizetype offset) {
                return vt::TextPosition{first + int(offset / cols), int(offset % cols)};
            };
            const Case cases[] = {{"URL", middle + 5}, {"plain text", middle - 100}, {"OSC 8 link", length + 3}};
            for (const Case& c : cases) {
                QString found;
                const double ms = hoverMs(terminal, cellAt(c.offset), &found);
                std::printf("%-10s %-8d %-12s %10.3f  %s\n", length > 1000 ? "1 MiB" : "200 chars", cols, c.name, ms,
                            qPrintable(found));
                (length > 1000 ? worst : worstShort) = std::max(length > 1000 ? worst : worstShort, ms);
            }
        }
    }
    std::printf("summary: worst_hover_ms=%.3f ratio_to_short_line=%.1f\n", worst, worst / std::max(worstShort, 1e-6));
    return 0;
}
