// Throughput of terminal output, in MiB/s, for fixed workloads at 80 x 24
// and 200 x 50, through
//   view     - TerminalWidget offscreen, fed in 16 KiB slices with the event
//              loop running between slices, so it paints at its own cadence
//   emulator - TerminalEmulator alone (parser, state, our grid, scroll-back)
//   parser   - libvterm's state layer with callbacks that do nothing: the
//              ceiling of any terminal built on it
//   screen   - libvterm's own screen layer
// then the bytes the scroll-back holds per 200-column coloured line.
// Last line: summary: min_ratio_to_parser=<lowest view/parser>
//   min_speedup_scrolling=<lowest view/screen over the scrolling workloads>
//   bytes_per_line=<scroll-back bytes per 200-column coloured line>

#include "vt/TerminalEmulator.h"
#include "vt/TerminalWidget.h"

#include "BenchCorpus.h"
#include "BenchTerminal.h"

#include <vterm.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Workloads are fed in pieces of at most this many bytes, and the view turns its event loop after
// each one.
constexpr qsizetype sliceBytes = 16384;
// Each engine is measured in several short rounds, taken in turns, and its
// best round counts: other work on the machine then distorts the ratios less.
constexpr int rounds = 3;
// measure() repeats whole passes until at least this long has passed, and it cuts a pass short
// once maxMeasureMs is exceeded.
constexpr qint64 minMeasureMs = 250;
constexpr qint64 maxMeasureMs = 1500;
constexpr qsizetype workloadBytes = 2 * 1024 * 1024;

// A workload generator. scrolls marks the workloads that feed min_speedup_scrolling, and make gets
// the size, which some generators ignore.
struct Workload
{
    const char* name;
    bool scrolls;
    std::function<QByteArray(int cols, int rows)> make;
};

// Short numbered lines in colours 31 to 36, each followed by a reset: n = 7 gives ESC[32m, then 7,
// ESC[0m and CR LF.
QByteArray shortColouredLines(int, int)
{
    int n = 0;
    return bench::fill(workloadBytes, [&](QByteArray& out) {
        ++n;
        out += "\x1b[3" + QByteArray::number(1 + n % 6) + "m" + QByteArray::number(n) + "\x1b[0m\r\n";
    });
}

// Each line is cols-1 characters, '!' plus (c+n) mod 90, shifting one place per line; the last
// column stays empty, so CR LF alone moves the cursor down.
QByteArray fullLines(int cols, int)
{
    int n = 0;
    return bench::fill(workloadBytes, [&](QByteArray& out) {
        ++n;
        QByteArray line(cols - 1, ' ');
        for (int c = 0; c < cols - 1; ++c)
            line[c] = char('!' + (c + n) % 90);
        out += line + "\r\n";
    });
}

// Every screen starts at home, so this workload never scrolls.
QByteArray denseColourCells(int cols, int rows)
{
    return bench::colourCells(cols, rows, workloadBytes);
}

QByteArray wideAndCombining(int cols, int)
{
    // 漢, 字, か and な take 2 columns each, and the accented e and n take 1 each; with 3 spaces, that
    // makes 13.
    const QByteArray unit = QStringLiteral("漢字かな e\u0301 n\u0303 ").toUtf8();   // 13 columns
    int n = 0;
    return bench::fill(workloadBytes, [&](QByteArray& out) {
        ++n;
        // Adds whole units while one more would still leave room: 6 units (78 columns) plus the
        // digit at 80 columns, and 15 units (195) plus the digit at 200.
        for (int c = 0; c + 13 < cols; c += 13)
            out += unit;
        out += QByteArray::number(n % 10) + "\r\n";
    });
}

QByteArray fullScreenRedraw(int cols, int rows)
{
    QRandomGenerator rng(42);
    // Alternate screen, home and clear, prepended once to the body; each pass of measure() replays
    // it.
    QByteArray start = "\x1b[?1049h\x1b[H\x1b[2J";
    QByteArray body = bench::fill(workloadBytes, [&](QByteArray& out) {
        // One redraw: every text row rewritten, a few words recoloured, status line.
        for (int r = 1; r < rows; ++r) {
            out += "\x1b[" + QByteArray::number(r) + ";1H";
            int c = 0;
            // A word is at most 8 columns but c steps by 12, so 80 columns give 6 words per row,
            // and ESC[K clears the rest of the row.
            while (c + 12 < cols) {
                out += "\x1b[3" + QByteArray::number(rng.bounded(8)) + "mword" + QByteArray::number(rng.bounded(1000))
                    + "\x1b[0m ";
                c += 12;
            }
            out += "\x1b[K";
        }
        // Ten bold yellow "hit" marks land at random rows 1 to rows-1 and columns 1 to cols-8.
        for (int i = 0; i < 10; ++i)
            out += "\x1b[" + QByteArray::number(1 + rng.bounded(rows - 1)) + ";"
                + QByteArray::number(1 + rng.bounded(cols - 8)) + "H\x1b[1;33mhit\x1b[0m";
        // The status line goes on the last row in reverse video.
        out += "\x1b[" + QByteArray::number(rows) + ";1H\x1b[7m main.cpp  line "
            + QByteArray::number(rng.bounded(5000)) + " \x1b[K\x1b[0m";
    });
    return start + body;
}

// Feeds the workload round after round until enough time has passed; MiB/s.
double measure(const QByteArray& data, const std::function<void(const char*, qsizetype)>& feedSlice,
               const std::function<void()>& afterSlice = {}, const std::function<void()>& finish = {})
{
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    // Passes are capped at 1000. Only bytes actually fed are counted, so a pass cut short counts
    // just its part.
    for (int round = 0; round < 1000; ++round) {
        for (qsizetype pos = 0; pos < data.size(); pos += sliceBytes) {
            const qsizetype n = std::min(sliceBytes, data.size() - pos);
            feedSlice(data.constData() + pos, n);
            if (afterSlice)
                afterSlice();
            bytes += n;
            if (timer.elapsed() > maxMeasureMs)
                break;
        }
        // Checked after each pass, so a run ends on a whole pass unless the 1500 ms break hit, and
        // that break always passes this test too.
        if (timer.elapsed() >= minMeasureMs)
            break;
    }
    // finish runs inside the timed span, so the view's wait for its last frame counts against its
    // rate: for example, 4 MiB over 0.5 s gives 8 MiB/s.
    if (finish)
        finish();
    const double seconds = std::max(timer.nsecsElapsed() / 1e9, 1e-9);
    return bytes / (1024.0 * 1024.0) / seconds;
}

// ---- libvterm's state layer with callbacks that do nothing ----------------

int nopGlyph(VTermGlyphInfo*, VTermPos, void*) { return 1; }
// Like nopGlyph, every state callback only returns 1, so only libvterm's parsing and state upkeep
// are timed.
int nopMoveCursor(VTermPos, VTermPos, int, void*) { return 1; }
int nopScroll(VTermRect, int, int, void*) { return 1; }
int nopMoveRect(VTermRect, VTermRect, void*) { return 1; }
int nopErase(VTermRect, int, void*) { return 1; }
int nopInitPen(void*) { return 1; }
int nopPenAttr(VTermAttr, VTermValue*, void*) { return 1; }
int nopTermProp(VTermProp, VTermValue*, void*) { return 1; }
int nopBell(void*) { return 1; }
int nopResize(int, int, VTermPos*, void*) { return 1; }
int nopLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }
// Replies libvterm would send back to the host are dropped.
void nopOutput(const char*, size_t, void*) {}

// One engine under measurement: feeds a slice; optionally runs the event
// loop after it and finishes a round.
struct Engine
{
    // Passed to measure() as feedSlice.
    std::function<void(const char*, qsizetype)> feed;
    // Empty except for the view; measure() skips an empty function.
    std::function<void()> afterSlice;
    // Passed to measure() as finish and run once per round.
    std::function<void()> finishRound;
    // Frees the engine after all rounds of a workload.
    std::function<void()> cleanup;
};

Engine parserEngine(int cols, int rows)
{
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &nopOutput, nullptr);
    VTermState* state = vterm_obtain_state(vt);
    // Static so the table outlives this function while vt uses it; the entries follow the order of
    // VTermStateCallbacks.
    static const VTermStateCallbacks callbacks = {
        &nopGlyph, &nopMoveCursor, &nopScroll, &nopMoveRect, &nopErase, &nopInitPen,
        &nopPenAttr, &nopTermProp, &nopBell, &nopResize, &nopLineInfo,
    };
    vterm_state_set_callbacks(state, &callbacks, nullptr);
    // Hard reset before any input.
    vterm_state_reset(state, 1);
    return {[vt](const char* d, qsizetype n) { vterm_input_write(vt, d, size_t(n)); }, {}, {},
            [vt] { vterm_free(vt); }};
}

// Fills VTermScreenCallbacks' seventh slot, sb_pushline, below: every line scrolled off the top is
// accepted and dropped.
int keepLine(int, const VTermScreenCell*, void*) { return 1; }

Engine screenEngine(int cols, int rows)
{
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &nopOutput, nullptr);
    VTermScreen* screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &keepLine, nullptr,
    };
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    // With the alternate screen enabled, the redraw workload's ESC[?1049h switches to a second
    // screen here.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    return {[vt](const char* d, qsizetype n) { vterm_input_write(vt, d, size_t(n)); }, {}, {},
            [vt] { vterm_free(vt); }};
}

Engine emulatorEngine(int cols, int rows)
{
    auto* term = new vt::TerminalEmulator(cols, rows, vt::TerminalEmulator::defaultScrollbackLines);
    // Clears each damage report as it is raised, without drawing.
    term->onDamage = [term] { term->takeDamage(); };
    return {[term](const char* d, qsizetype n) { term->feed(d, size_t(n)); }, {}, {}, [term] { delete term; }};
}

Engine viewEngine(int cols, int rows, bool& sizeMatched, quint64*& frames)
{
    auto* view = new TerminalWidget(cols, rows, vt::TerminalEmulator::defaultScrollbackLines);
    bench::showInCells(*view, cols, rows);
    sizeMatched = view->columns() == cols && view->rows() == rows;
    // One static counter: each call resets it to the new view's count and points frames at it, so
    // main reads frames without holding the view; it serves one view at a time, as main creates
    // them.
    static quint64 painted = 0;
    painted = view->paintedFrames();
    frames = &painted;
    // afterSlice turns the event loop once after each slice, which is when the view can paint.
    return {[view](const char* d, qsizetype n) { view->feed(d, n); },
            [] { QApplication::processEvents(); },
            [view] {
                // Let the last frame be drawn.
                const quint64 before = view->paintedFrames();
                QElapsedTimer wait;
                wait.start();
                // Waits up to 100 ms, 1 ms a turn, for one more frame; painted then records
                // whatever count was reached.
                while (view->paintedFrames() == before && wait.elapsed() < 100) {
                    QApplication::processEvents();
                    QThread::msleep(1);
                }
                painted = view->paintedFrames();
            },
            [view] { delete view; }};
}

// Scroll-back cost per line: 3500 lines at 200 x 50, each 25 words with a colour change per word.
double scrollbackBytesPerLine()
{
    const int cols = 200;
    vt::TerminalEmulator term(cols, 50, vt::TerminalEmulator::defaultScrollbackLines);
    QByteArray out;
    for (int n = 0; n < 3500; ++n) {
        // A colour change every word, as in listings and compiler output.
        for (int word = 0; word < cols / 8; ++word) {
            // Cycles through bold with colours 31 to 37, a 24-bit foreground whose red is word*9
            // (0 to 216), and a reset.
            switch (word % 3) {
            case 0: out += "\x1b[1;3" + QByteArray::number(1 + word % 7) + "m"; break;
            case 1: out += "\x1b[38;2;" + QByteArray::number(word * 9) + ";120;200m"; break;
            default: out += "\x1b[0m"; break;
            }
            // Seven letters from offset 0 to 18 plus a space; 25 words fill exactly 200 columns.
            out += QByteArray("abcdefghijklmnopqrstuvwxyz").mid((n + word) % 19, 7) + ' ';
        }
        out += "\x1b[0m\r\n";
    }
    term.feed(out);
    // Divides total scroll-back bytes by the lines held, dividing by at least 1.
    return double(term.scrollbackMemoryBytes()) / std::max(term.scrollbackLines(), 1);
}

} // namespace

int main(int argc, char* argv[])
{
    // Sets offscreen only when the variable is unset, so a caller can choose another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::vector<Workload> workloads = {
        {"short coloured lines", true, shortColouredLines},
        {"full-width lines", true, fullLines},
        {"dense colour cells", false, denseColourCells},
        {"wide and combining", true, wideAndCombining},
        {"full-screen redraw", false, fullScreenRedraw},
    };
    const std::vector<std::pair<int, int>> sizes = {{80, 24}, {200, 50}};

    std::printf("%-22s %-7s %10s %10s %10s %10s %7s %7s %8s\n", "workload", "size", "view", "emulator",
                "parser", "screen", "a/b", "a/c", "frames/s");
    std::printf("%-22s %-7s %10s %10s %10s %10s %7s %7s %8s\n", "", "", "MiB/s", "MiB/s", "MiB/s", "MiB/s", "", "",
                "");
    // Start high so that the first workload's values replace them.
    double minRatio = 1e9;
    double minSpeedup = 1e9;
    bool sizesMatched = true;
    for (const auto& [cols, rows] : sizes) {
        for (const Workload& w : workloads) {
            const QByteArray data = w.make(cols, rows);
            bool matched = false;
            quint64* frames = nullptr;
            // Fresh engines for each workload and size. The view comes first, so ratio and speedup
            // below read best[0] against best[2] (parser) and best[3] (screen).
            std::vector<Engine> engines = {viewEngine(cols, rows, matched, frames), emulatorEngine(cols, rows),
                                           parserEngine(cols, rows), screenEngine(cols, rows)};
            sizesMatched = sizesMatched && matched;
            std::vector<double> best(engines.size(), 0.0);
            QElapsedTimer viewTime;
            qint64 viewNanos = 0;
            // Read after viewEngine has set the counter for this view.
            const quint64 framesBefore = *frames;
            // Engines take turns within each round, so load changes on the machine hit them alike,
            // and each keeps its best rate.
            for (int round = 0; round < rounds; ++round) {
                for (size_t i = 0; i < engines.size(); ++i) {
                    // Restarted for every engine, but only the view's time is summed.
                    viewTime.start();
                    const double rate = measure(data, engines[i].feed, engines[i].afterSlice, engines[i].finishRound);
                    if (i == 0)
                        viewNanos += viewTime.nsecsElapsed();
                    best[i] = std::max(best[i], rate);
                }
            }
            // Frames the view drew over the total time measure() spent on it in all rounds: for
            // example, 150 frames over 3 s gives 50.
            const double framesPerSecond = (*frames - framesBefore) / std::max(viewNanos / 1e9, 1e-9);
            for (auto& e : engines)
                e.cleanup();
            const double ratio = best[0] / best[2];
            const double speedup = best[0] / best[3];
            minRatio = std::min(minRatio, ratio);
            // Only scrolling workloads count towards min_speedup_scrolling; dense colour cells and
            // full-screen redraw are left out.
            if (w.scrolls)
                minSpeedup = std::min(minSpeedup, speedup);
            const QByteArray sizeText = QByteArray::number(cols) + "x" + QByteArray::number(rows);
            std::printf("%-22s %-7s %10.1f %10.1f %10.1f %10.1f %7.2f %7.2f %8.1f\n", w.name, sizeText.constData(),
                        best[0], best[1], best[2], best[3], ratio, speedup, framesPerSecond);
            std::fflush(stdout);
        }
    }
    if (!sizesMatched)
        std::printf("note: the view could not be laid out at exactly the requested size in cells\n");
    const double bytesPerLine = scrollbackBytesPerLine();
    // 200 times libvterm's cell size, for comparison with the bytes per line above.
    std::printf("scroll-back bytes per 200-column coloured line: %.0f (libvterm cells: %d)\n", bytesPerLine,
                int(200 * sizeof(VTermScreenCell)));
    std::printf("summary: min_ratio_to_parser=%.2f min_speedup_scrolling=%.2f bytes_per_line=%.0f\n", minRatio,
                minSpeedup, bytesPerLine);
    return 0;
}
