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

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int viewColumns = 120;
constexpr int viewRows = 40;
constexpr int lineColumns = 79;
constexpr qsizetype sliceBytes = 16384;
constexpr qsizetype workloadBytes = 4 * 1000 * 1000;
constexpr int rounds = 3;
constexpr qint64 roundMs = 1200;

// Counts the time spent drawing: every paint and backing-store update the
// application delivers, outermost only.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Paint && type != QEvent::UpdateRequest) || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        paintNanos += timer.nsecsElapsed();
        --m_depth;
        return result;
    }

    qint64 paintNanos = 0;

private:
    int m_depth = 0;
};

QByteArray fill(const std::function<void(QByteArray&)>& addLine)
{
    QByteArray out;
    out.reserve(workloadBytes + 4096);
    for (int guard = 0; out.size() < workloadBytes && guard < 10'000'000; ++guard)
        addLine(out);
    return out;
}

QByteArray asciiLines()
{
    QRandomGenerator rng(7);
    return fill([&](QByteArray& out) {
        for (int c = 0; c < lineColumns; ++c)
            out += char(rng.bounded(3) == 0 ? ' ' : '!' + rng.bounded(94));
        out += "\r\n";
    });
}

// One character cluster of a script and the columns it takes.
struct Cluster
{
    QString text;
    int width;
};

// The clusters of the mixed corpus, each distinct.
std::vector<std::vector<Cluster>> unicodeScripts()
{
    std::vector<std::vector<Cluster>> scripts;
    auto range = [](std::vector<Cluster>& into, char32_t first, char32_t last, int width, int step = 1) {
        for (char32_t c = first; c <= last; c += char32_t(step))
            into.push_back({QString::fromUcs4(&c, 1), width});
    };
    // Latin letters with one or two combining accents.
    std::vector<Cluster> latin;
    const char16_t accents[] = {0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308,
                                0x030A, 0x030B, 0x030C, 0x0323, 0x0327, 0x0328, 0x0331};
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (QChar letter : letters) {
        for (char16_t first : accents) {
            latin.push_back({QString(letter) + QChar(first), 1});
            for (char16_t second : {char16_t(0x0301), char16_t(0x0323)}) {
                if (second != first)
                    latin.push_back({QString(letter) + QChar(first) + QChar(second), 1});
            }
        }
    }
    scripts.push_back(latin);
    std::vector<Cluster> cjk;
    range(cjk, 0x4E00, 0x4E00 + 2 * 1200, 2, 2);
    scripts.push_back(cjk);
    std::vector<Cluster> kana;
    range(kana, 0x3041, 0x3096, 2);
    range(kana, 0x30A1, 0x30FA, 2);
    scripts.push_back(kana);
    std::vector<Cluster> hangul;
    range(hangul, 0xAC00, 0xAC00 + 3 * 600, 2, 3);
    scripts.push_back(hangul);
    std::vector<Cluster> greek;
    range(greek, 0x0391, 0x03A9, 1);
    range(greek, 0x03B1, 0x03C9, 1);
    scripts.push_back(greek);
    std::vector<Cluster> cyrillic;
    range(cyrillic, 0x0410, 0x044F, 1);
    scripts.push_back(cyrillic);
    return scripts;
}

// Words of one script each, separated by spaces, at most 79 columns a line.
QByteArray unicodeLines(int* distinctClusters)
{
    const std::vector<std::vector<Cluster>> scripts = unicodeScripts();
    QRandomGenerator rng(11);
    QSet<QString> seen;
    QByteArray out = fill([&](QByteArray& out) {
        QString line;
        int columns = 0;
        while (true) {
            const std::vector<Cluster>& script = scripts[size_t(rng.bounded(int(scripts.size())))];
            const int letters = 2 + rng.bounded(7);
            QString word;
            int wordColumns = 0;
            for (int i = 0; i < letters; ++i) {
                const Cluster& cluster = script[size_t(rng.bounded(int(script.size())))];
                word += cluster.text;
                wordColumns += cluster.width;
                seen.insert(cluster.text);
            }
            if (columns + wordColumns + 1 > lineColumns)
                break;
            line += word + QLatin1Char(' ');
            columns += wordColumns + 1;
        }
        out += line.toUtf8() + "\r\n";
    });
    *distinctClusters = int(seen.size());
    return out;
}

QByteArray colourLines()
{
    QRandomGenerator rng(13);
    return fill([&](QByteArray& out) {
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

QByteArray colourCells()
{
    int n = 0;
    return fill([&](QByteArray& out) {
        out += "\x1b[H";
        for (int i = 0; i < viewColumns * viewRows; ++i) {
            ++n;
            out += "\x1b[38;5;" + QByteArray::number(n % 256) + "m" + char('a' + n % 26);
        }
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
    const QSizeF cell = view->cellSize();
    QSize size(int(std::ceil(viewColumns * cell.width())) + 20, int(std::ceil(viewRows * cell.height())));
    view->resize(size);
    view->show();
    QApplication::processEvents();
    // Settle the size in cells (the scroll bar's width is the style's business).
    for (int i = 0; i < 20 && (view->columns() != viewColumns || view->rows() != viewRows); ++i) {
        size.rwidth() += int(std::ceil((viewColumns - view->columns()) * cell.width()));
        size.rheight() += int(std::ceil((viewRows - view->rows()) * cell.height()));
        view->resize(size);
        QApplication::processEvents();
    }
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

    int distinct = 0;
    struct Workload
    {
        const char* name;
        QByteArray data;
    };
    std::vector<Workload> workloads = {
        {"ascii", asciiLines()},
        {"unicode", unicodeLines(&distinct)},
        {"colour lines", colourLines()},
        {"colour cells", colourCells()},
    };
    std::printf("unicode corpus: %d distinct character clusters\n", distinct);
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
