// Throughput of the terminal as users see it on screen: `cat` of a file on a
// pseudo-terminal (forkpty), its output read as a local shell's is and fed to
// a real TerminalWidget in slices of at most 16 KiB with a turn of the event
// loop between slices, drawn on a real X display through the xcb platform
// (an Xvfb of its own when DISPLAY is not set), 120 x 40 cells, DejaVu Sans
// Mono 11. Workloads (files of about the same size):
//   ascii    - 79-column lines of printable ASCII
//   color    - the same lines with every character in its own 256-colour
//              foreground
//   unicode  - lines of at most 79 columns of words from a generated corpus
//              larger than the glyph cache: ASCII words, Latin letters with
//              one or two combining accents, the whole CJK unified ideographs
//              and Hangul syllables blocks, kana, Greek and Cyrillic, each
//              cluster drawn uniformly from its script (tens of thousands of
//              distinct clusters)
// A run starts `cat` in a fresh terminal and ends when the terminal has read
// everything and drawn the frame that shows the last line, and the display
// has taken that frame. MB/s is the file's size (10^6 bytes) over that time;
// ms/frame is the time spent drawing (paint and backing-store updates) per
// frame drawn; renders is the number of clusters the glyph cache rendered
// during the run; cpu s is this process's processor time for the run (not
// that of cat or the X server), steadier than the wall clock on a busy
// machine.
// The workloads run in turns, several rounds. The first round of a workload
// is its cold round: it starts with no glyph of its own rendered yet (the
// glyph cache keeps what earlier rounds drew, as a terminal opened after
// another does). Each one's cold round and its median round are reported
// (the best round favours the shorter runs on a busy machine, which are the
// likelier to miss every stall).
// With an argument, only the workloads whose names contain it run (for
// profiling one of them).
// The fallback fonts the app would use must be installed for this to mean
// anything (scripts/setup test installs a CJK and an emoji font).
// Last line: summary: unicode_to_ascii=<median ratio> color_to_ascii=<median
//   ratio> unicode_cold_to_ascii=<cold round over the ASCII median>
//   color_cold_to_ascii=<the same> ascii_mb_s=<MB/s> color_mb_s=<MB/s>
//   unicode_mb_s=<MB/s> unicode_cold_mb_s=<MB/s> color_cold_mb_s=<MB/s>

#include "vt/TerminalPainter.h"
#include "vt/TerminalWidget.h"

#include "BenchCorpus.h"
#include "BenchTerminal.h"
#include "TimingApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int viewColumns = 120;
constexpr int viewRows = 40;
constexpr int lineColumns = 79;
constexpr qsizetype fileBytes = 12 * 1000 * 1000;
constexpr qsizetype sliceBytes = 16384;
constexpr qsizetype readBytes = 64 * 1024;
constexpr int readsPerWakeUp = 4;
constexpr int rounds = 5;
constexpr qint64 runLimitMs = 120'000;

// ---- The X display ------------------------------------------------------

// An Xvfb of this program's own, on the first free display number.
class OwnDisplay
{
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            close(fds[0]);
            const QByteArray fd = QByteArray::number(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1600x1000x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it takes connections.
        QByteArray number;
        char buffer[32];
        for (int guard = 0; guard < 100; ++guard) {
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got > 0) {
                number.append(buffer, got);
                if (number.contains('\n'))
                    break;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        close(fds[0]);
        number = number.trimmed();
        if (number.isEmpty())
            return false;
        qputenv("DISPLAY", ":" + number);
        return true;
    }

    ~OwnDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

// ---- Corpora ------------------------------------------------------------

// The mixed corpus's scripts: ASCII too, and the whole blocks of unified
// ideographs and Hangul syllables.
const bench::UnicodeMix unicodeMix{true, 0x9FFF, 1, 0xD7A3, 1};

// ---- One run ------------------------------------------------------------

// The glyph cache the view draws from: shared by every painter of the same
// font on the same display, and kept by the caches' registry after the
// probe that looks it up is gone.
GlyphCache& glyphCacheOf(TerminalWidget* view)
{
    TerminalPainter probe;
    probe.setFont(view->terminalFont(), view->viewport());
    return probe.glyphCache();
}

TerminalWidget* makeView()
{
    auto* view = new TerminalWidget(viewColumns, viewRows, 10000);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(11);
    view->setTerminalFont(font);
    bench::showInCells(*view, viewColumns, viewRows);
    // Wait until the window is on the display and has drawn itself once.
    QElapsedTimer wait;
    wait.start();
    while ((!view->isVisible() || view->paintedFrames() == 0) && wait.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QGuiApplication::sync();
    static bool told = false;
    if (!told) {
        told = true;
        const GlyphCache& glyphs = glyphCacheOf(view);
        std::printf("glyph cache: %d clusters a generation, budget %.1f MB\n", glyphs.glyphCapacity(),
                    glyphs.byteBudget() / 1e6);
    }
    return view;
}

// Clusters rendered so far by the glyph cache the view draws from.
quint64 renderCount(TerminalWidget* view)
{
    return glyphCacheOf(view).renderCount();
}

struct Run
{
    bool ok = false;
    QString failure;
    double mbPerSecond = 0;
    double seconds = 0;
    quint64 frames = 0;
    double paintMsPerFrame = 0;
    double cpuSeconds = 0;
    quint64 renders = 0;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// `cat` of the file on a pseudo-terminal of the view's size, fed to the view
// the way a local shell's output is.
Run catInto(TimingApplication& app, TerminalWidget* view, const QString& path, qsizetype bytes)
{
    Run run;
    const qint64 paintBefore = app.paintNanos;
    const double cpuBefore = processCpuSeconds();
    winsize size{};
    size.ws_col = viewColumns;
    size.ws_row = viewRows;
    const QByteArray file = QFile::encodeName(path);
    QElapsedTimer timer;
    const quint64 framesBefore = view->paintedFrames();
    const quint64 rendersBefore = renderCount(view);
    timer.start();
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        run.failure = QStringLiteral("forkpty failed");
        return run;
    }
    if (pid == 0) {
        execlp("cat", "cat", file.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    std::deque<QByteArray> queue;
    qsizetype queueOffset = 0;
    bool ended = false;
    quint64 framesAtLastFeed = 0;
    QTimer sliceTimer;
    sliceTimer.setSingleShot(true);
    sliceTimer.setInterval(0);
    auto feedSlice = [&] {
        if (queue.empty())
            return;
        QByteArray& front = queue.front();
        const qsizetype n = std::min(sliceBytes, front.size() - queueOffset);
        view->feed(front.constData() + queueOffset, n);
        framesAtLastFeed = view->paintedFrames();
        queueOffset += n;
        if (queueOffset >= front.size()) {
            queue.pop_front();
            queueOffset = 0;
        }
        if (!queue.empty())
            sliceTimer.start();
    };
    QObject::connect(&sliceTimer, &QTimer::timeout, feedSlice);
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QByteArray buffer(readBytes, Qt::Uninitialized);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        for (int i = 0; i < readsPerWakeUp; ++i) {
            const ssize_t got = read(master, buffer.data(), size_t(buffer.size()));
            if (got > 0) {
                const bool wasEmpty = queue.empty();
                queue.emplace_back(buffer.constData(), qsizetype(got));
                if (wasEmpty && !sliceTimer.isActive())
                    feedSlice();
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            ended = true;   // EIO: cat is gone
            notifier.setEnabled(false);
            return;
        }
    });

    while (!(ended && queue.empty()) && timer.elapsed() < runLimitMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The frame that shows the last line, then a round trip to the display.
    const quint64 fed = framesAtLastFeed;
    while (view->paintedFrames() == fed && timer.elapsed() < runLimitMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QGuiApplication::sync();
    const qint64 nanos = timer.nsecsElapsed();
    run.cpuSeconds = processCpuSeconds() - cpuBefore;

    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended || !queue.empty())
        run.failure = QStringLiteral("the output did not end within %1 s").arg(runLimitMs / 1000);
    else if (view->paintedFrames() == fed)
        run.failure = QStringLiteral("no frame was drawn after the output");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.failure = QStringLiteral("cat failed (status %1)").arg(status);
    run.ok = run.failure.isEmpty();
    run.seconds = nanos / 1e9;
    run.mbPerSecond = bytes / 1e6 / std::max(run.seconds, 1e-9);
    run.frames = view->paintedFrames() - framesBefore;
    run.renders = renderCount(view) - rendersBefore;
    run.paintMsPerFrame = run.frames ? (app.paintNanos - paintBefore) / 1e6 / double(run.frames) : 0;
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    OwnDisplay display;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !display.start()) {
        std::printf("error: DISPLAY is not set and Xvfb could not be started\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TimingApplication app(argc, argv);
    const QStringList families = QFontDatabase::families();
    if (!families.contains(QStringLiteral("DejaVu Sans Mono")))
        std::printf("note: DejaVu Sans Mono is not installed; another fixed-pitch font draws\n");
    if (!std::any_of(families.begin(), families.end(),
                     [](const QString& f) { return f.contains(QStringLiteral("WenQuanYi")) || f.contains(QStringLiteral("CJK")); }))
        std::printf("note: no CJK font is installed; ideographs draw as boxes (scripts/setup test)\n");

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::printf("error: no temporary folder\n");
        return 1;
    }
    struct Workload
    {
        const char* name;
        QString path;
        qsizetype bytes = 0;
        std::vector<double> rates;
    };
    std::vector<Workload> workloads = {{"ascii", dir.filePath(QStringLiteral("ascii.txt")), 0, {}},
                                       {"color", dir.filePath(QStringLiteral("color.txt")), 0, {}},
                                       {"unicode", dir.filePath(QStringLiteral("unicode.txt")), 0, {}}};
    const bench::LineCorpus lines{fileBytes, "\n", true, lineColumns};
    const bench::UnicodeCorpus corpus = bench::unicodeLines(lines, unicodeMix);
    const QByteArray data[] = {bench::asciiLines(lines), bench::colourfulLines(lines), corpus.text};
    for (size_t i = 0; i < workloads.size(); ++i) {
        QFile out(workloads[i].path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data[i]) != data[i].size()) {
            std::printf("error: cannot write %s\n", qPrintable(workloads[i].path));
            return 1;
        }
        workloads[i].bytes = data[i].size();
    }
    std::printf("display %s, unicode corpus: %d distinct character clusters, %d distinct ideographs\n",
                qgetenv("DISPLAY").constData(), corpus.distinctClusters,
                corpus.distinctIdeographs);

    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::printf("%-8s %5s %9s %9s %8s %9s %8s %7s\n", "workload", "round", "MB/s", "seconds", "frames", "ms/frame",
                "renders", "cpu s");
    for (int round = 0; round < rounds; ++round) {
        for (Workload& w : workloads) {
            if (!QString::fromLatin1(w.name).contains(only))
                continue;
            TerminalWidget* view = makeView();
            if (view->columns() != viewColumns || view->rows() != viewRows)
                std::printf("note: the view is %d x %d cells, not %d x %d\n", view->columns(), view->rows(),
                            viewColumns, viewRows);
            const Run r = catInto(app, view, w.path, w.bytes);
            delete view;
            QApplication::processEvents();
            if (!r.ok) {
                std::printf("error: %s: %s\n", w.name, qPrintable(r.failure));
                return 1;
            }
            std::printf("%-8s %5d %9.1f %9.2f %8llu %9.2f %8llu %7.2f\n", w.name, round + 1, r.mbPerSecond, r.seconds,
                        static_cast<unsigned long long>(r.frames), r.paintMsPerFrame,
                        static_cast<unsigned long long>(r.renders), r.cpuSeconds);
            std::fflush(stdout);
            w.rates.push_back(r.mbPerSecond);
        }
    }
    auto median = [](std::vector<double> rates) {
        if (rates.empty())
            return 0.0;
        std::sort(rates.begin(), rates.end());
        const size_t middle = rates.size() / 2;
        return rates.size() % 2 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2;
    };
    auto cold = [](const std::vector<double>& rates) { return rates.empty() ? 0.0 : rates.front(); };
    const double ascii = median(workloads[0].rates);
    const double color = median(workloads[1].rates);
    const double unicode = median(workloads[2].rates);
    const double colorCold = cold(workloads[1].rates);
    const double unicodeCold = cold(workloads[2].rates);
    const double base = std::max(ascii, 1e-9);
    std::printf("%-8s %9s %9s\n", "workload", "cold MB/s", "median");
    for (const Workload& w : workloads)
        std::printf("%-8s %9.1f %9.1f\n", w.name, cold(w.rates), median(w.rates));
    std::printf("summary: unicode_to_ascii=%.2f color_to_ascii=%.2f unicode_cold_to_ascii=%.2f "
                "color_cold_to_ascii=%.2f ascii_mb_s=%.1f color_mb_s=%.1f unicode_mb_s=%.1f unicode_cold_mb_s=%.1f "
                "color_cold_mb_s=%.1f\n",
                unicode / base, color / base, unicodeCold / base, colorCold / base, ascii, color, unicode, unicodeCold,
                colorCold);
    return 0;
}
