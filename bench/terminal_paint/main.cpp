// Throughput of the terminal as users see it: output fed to a real
// TerminalWidget (offscreen, 120 x 40 cells, DejaVu Sans Mono 11) in 16 KiB
// slices, as a session hands it over, with the event loop running between
// slices, so the widget draws its frames at its own cadence. Workloads:
//   ascii        - 79-column lines of printable ASCII
//   unicode      - lines of at most 79 columns drawn from a generated corpus
//                  of several thousand distinct character clusters (Latin
//                  with one or two combining accents, CJK, kana, Hangul,
//                  Greek, Cyrillic)
//   colour lines - listing-like lines with a colour change every word
//   colour cells - every cell of the screen in its own 256-colour colour
// For each: MB/s (10^6 bytes), frames drawn per second, milliseconds per
// frame, and the share of the time spent painting. Each workload is measured
// in several rounds taken in turns; its best round counts.
// With an argument, only the workloads whose names contain it run (for
// profiling one of them); the summary then needs ascii and unicode.
// Last line: summary: unicode_to_ascii=<unicode/ascii MB/s, same run>
//   ascii_mb_s=<ascii MB/s> paint_share=<painting's share over all workloads>

#include "vt/TerminalEmulator.h"
#include "vt/TerminalWidget.h"

#include "BenchCorpus.h"
#include "BenchTerminal.h"
#include "TimingApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int viewColumns = 120;
constexpr int viewRows = 40;
constexpr int lineColumns = 79;
constexpr qsizetype sliceBytes = 16384;
constexpr qsizetype workloadBytes = 4 * 1000 * 1000;
constexpr int rounds = 3;
constexpr qint64 roundMs = 1200;

// The mixed corpus's scripts, with ideographs from a dense run of the block.
const bench::UnicodeMix unicodeMix{false, 0x4E00 + 2 * 1200, 2};

QByteArray colourLines()
{
    QRandomGenerator rng(13);
    return bench::fill(workloadBytes, [&](QByteArray& out) {
        int columns = 0;
        while (columns + 9 <= lineColumns) {
            switch (rng.bounded(4)) {
            case 0: out += "\x1b[1;3" + QByteArray::number(1 + rng.bounded(7)) + "m"; break;
            case 1: out += "\x1b[38;5;" + QByteArray::number(rng.bounded(256)) + "m"; break;
            case 2: out += "\x1b[38;2;" + QByteArray::number(rng.bounded(256)) + ";120;200m"; break;
            default: out += "\x1b[0m"; break;
            }
            for (int i = 0; i < 8; ++i)
                out += char('a' + rng.bounded(26));
            out += ' ';
            columns += 9;
        }
        out += "\x1b[0m\r\n";
    });
}

struct Result
{
    double mbPerSecond = 0;
    double framesPerSecond = 0;
    double msPerFrame = 0;
    double paintShare = 0;
    qint64 nanos = 0;
    qint64 paintNanos = 0;
};

TerminalWidget* makeView()
{
    auto* view = new TerminalWidget(viewColumns, viewRows, vt::TerminalEmulator::defaultScrollbackLines);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(11);
    view->setTerminalFont(font);
    bench::showInCells(*view, viewColumns, viewRows);
    view->hide();
    return view;
}

// Feeds the workload from where the last round stopped, for one round.
Result measureRound(TimingApplication& app, TerminalWidget* view, const QByteArray& data, qsizetype& pos)
{
    QElapsedTimer timer;
    const qint64 paintBefore = app.paintNanos;
    const quint64 framesBefore = view->paintedFrames();
    qint64 bytes = 0;
    timer.start();
    while (timer.elapsed() < roundMs) {
        if (pos >= data.size())
            pos = 0;
        const qsizetype n = std::min(sliceBytes, data.size() - pos);
        view->feed(data.constData() + pos, n);
        pos += n;
        bytes += n;
        QApplication::processEvents();
    }
    // The last frame belongs to the round.
    QElapsedTimer wait;
    wait.start();
    const quint64 fed = view->paintedFrames();
    while (view->paintedFrames() == fed && wait.elapsed() < 100) {
        QApplication::processEvents();
        QThread::usleep(200);
    }
    Result r;
    r.nanos = timer.nsecsElapsed();
    r.paintNanos = app.paintNanos - paintBefore;
    const double seconds = std::max(r.nanos / 1e9, 1e-9);
    const quint64 frames = view->paintedFrames() - framesBefore;
    r.mbPerSecond = bytes / 1e6 / seconds;
    r.framesPerSecond = frames / seconds;
    r.msPerFrame = frames ? r.paintNanos / 1e6 / double(frames) : 0;
    r.paintShare = double(r.paintNanos) / double(std::max<qint64>(r.nanos, 1));
    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono")))
        std::printf("note: DejaVu Sans Mono is not installed; another fixed-pitch font draws\n");

    const bench::LineCorpus lines{workloadBytes, "\r\n", false, lineColumns};
    const bench::UnicodeCorpus unicode = bench::unicodeLines(lines, unicodeMix);
    struct Workload
    {
        const char* name;
        QByteArray data;
    };
    std::vector<Workload> workloads = {
        {"ascii", bench::asciiLines(lines)},
        {"unicode", unicode.text},
        {"colour lines", colourLines()},
        {"colour cells", bench::colourCells(viewColumns, viewRows, workloadBytes)},
    };
    std::printf("unicode corpus: %d distinct character clusters\n", unicode.distinctClusters);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    std::vector<TerminalWidget*> views;
    std::vector<qsizetype> positions(workloads.size(), 0);
    for (size_t i = 0; i < workloads.size(); ++i)
        views.push_back(makeView());
    if (views.front()->columns() != viewColumns || views.front()->rows() != viewRows)
        std::printf("note: the view is %d x %d cells, not %d x %d\n", views.front()->columns(),
                    views.front()->rows(), viewColumns, viewRows);

    std::vector<Result> best(workloads.size());
    qint64 allNanos = 0;
    qint64 allPaintNanos = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < workloads.size(); ++i) {
            if (!QString::fromLatin1(workloads[i].name).contains(only))
                continue;
            // Only the view under measurement is shown, so only it paints.
            views[i]->show();
            const Result r = measureRound(app, views[i], workloads[i].data, positions[i]);
            views[i]->hide();
            allNanos += r.nanos;
            allPaintNanos += r.paintNanos;
            if (r.mbPerSecond > best[i].mbPerSecond)
                best[i] = r;
        }
    }

    std::printf("%-14s %9s %9s %9s %11s\n", "workload", "MB/s", "frames/s", "ms/frame", "paint share");
    for (size_t i = 0; i < workloads.size(); ++i) {
        std::printf("%-14s %9.1f %9.1f %9.2f %11.2f\n", workloads[i].name, best[i].mbPerSecond,
                    best[i].framesPerSecond, best[i].msPerFrame, best[i].paintShare);
    }
    for (TerminalWidget* view : views)
        delete view;
    std::printf("summary: unicode_to_ascii=%.2f ascii_mb_s=%.1f paint_share=%.2f\n",
                best[1].mbPerSecond / std::max(best[0].mbPerSecond, 1e-9), best[0].mbPerSecond,
                double(allPaintNanos) / double(std::max<qint64>(allNanos, 1)));
    return 0;
}
