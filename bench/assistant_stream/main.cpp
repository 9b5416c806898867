// What a long answer costs the UI thread: an answer streamed from a local
// HTTP server (on a thread of its own) through the assistant into a shown
// assistant panel, 340 pixels wide, run under QT_QPA_PLATFORM=offscreen.
//   unbroken - 4,000,000 characters without a space or a line break
//   words    - 1,000,000 characters of ordinary words in one paragraph
//   blocks   - 4,000 fenced code blocks (about 128 KB)
//   cjk      - 1,000,000 characters of Chinese with an emoji now and then,
//              drawn from the fallback fonts
// Each workload runs in a process of its own. Figures:
//   stall_ms - the longest gap between two turns of a 5 ms heartbeat timer on
//              the UI thread, from the request until the panel has settled
//              after the answer (what the user waits for a click or a key)
//   peak_mb  - the most memory taken above the panel's own before the request
//   cpu_ms   - the most CPU time the UI thread spent on one event (steadier
//              than stall_ms on a busy machine, where the thread also waits
//              for a core)
//   kept_mb  - the memory still taken once the answer has settled
//   total_s  - from the request until the answer stands in the conversation
//   cards    - the command cards the panel holds
// A workload that takes longer than its limit is stopped and shown as such.
// The machine's load average shows above the table: wall-clock figures grow
// with it. Last line: summary: <workload>_stall_ms=… _cpu_ms=… _peak_mb=… for each.

#include "ai/AIAssistantViewModel.h"
#include "ai/AISettings.h"
#include "assistant/AIAssistantPanel.h"
#include "assistant/PanelMessageBubble.h"
#include "model/ConnectionProfile.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/ScriptedHttpServer.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int heartbeatMs = 5;
constexpr int settleMs = 1500;
constexpr int limitMs = 120000;

struct Workload
{
    const char* name;
    const char* description;
};

const Workload workloads[] = {
    {"unbroken", "4,000,000 characters, no break"},
    {"words", "1,000,000 characters of words"},
    {"blocks", "4,000 code blocks"},
    {"cjk", "1,000,000 CJK characters, emoji"},
};

// The answer of a workload, cut into the pieces the server sends.
QStringList answerPieces(const QString& name)
{
    QStringList pieces;
    if (name == QLatin1String("unbroken")) {
        const QString piece = QString(QStringLiteral("abcdefghij")).repeated(200);
        for (int i = 0; i < 2000; ++i)
            pieces << piece;
    } else if (name == QLatin1String("words")) {
        static const char* const words[] = {"the", "server", "answered", "with", "a", "list", "of", "files",
                                            "and", "their", "sizes,", "then", "closed", "connection."};
        QString piece;
        qsizetype total = 0;
        for (int i = 0; total < 1000000; ++i) {
            piece += QLatin1String(words[(i * 7 + i / 13) % std::size(words)]) + QLatin1Char(' ');
            if (piece.size() >= 200) {
                total += piece.size();
                pieces << std::exchange(piece, QString());
            }
        }
    } else if (name == QLatin1String("cjk")) {
        const QString sentence = QStringLiteral("服务器返回了文件列表和它们的大小，然后关闭了连接。\U0001F4C1 ");
        const QString piece = sentence.repeated(200 / sentence.size() + 1);
        for (qsizetype total = 0; total < 1000000; total += piece.size())
            pieces << piece;
    } else {
        for (int i = 0; i < 4000; ++i)
            pieces << QStringLiteral("Step %1:\n```bash\n").arg(i) << QStringLiteral("echo step %1\n```\n").arg(i);
    }
    return pieces;
}

qint64 procStatusKb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts the peak count again from the memory taken now.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the longest event the UI thread handled: what it went to and how long it took.
class WatchedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpuStart);
        if (ns > longestNs) {
            longestNs = ns;
            const QObject* owner = receiver->parent();
            longest = QStringLiteral("%1 of %2, event type %3")
                          .arg(QLatin1String(receiver->metaObject()->className()),
                               QLatin1String(owner ? owner->metaObject()->className() : "nothing"))
                          .arg(int(event->type()));
        }
        if (ns > 40000000 && qEnvironmentVariableIsSet("BENCH_SHOW_STALLS"))
            std::fprintf(stderr, "  %.1f ms: %s of %s, event type %d\n", double(ns) / 1e6,
                         receiver->metaObject()->className(),
                         receiver->parent() ? receiver->parent()->metaObject()->className() : "nothing",
                         int(event->type()));
        --m_depth;
        return result;
    }

    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
    QString longest;

private:
    int m_depth = 0;
};

// The server, on a thread of its own so its writes cost the UI thread nothing.
class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QUrl start(const ScriptedHttpServer::Script& script)
    {
        QUrl url;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_server = new ScriptedHttpServer;
                if (m_server->start() != 0)
                    url = m_server->url(QStringLiteral("/relay"));
                m_server->setDefaultScript(script);
            },
            Qt::BlockingQueuedConnection);
        return url;
    }

private:
    QThread m_thread;
    QObject m_context;
    ScriptedHttpServer* m_server = nullptr;
};

int runWorkload(const QString& name)
{
    ScriptedHttpServer::Script script;
    for (const QString& piece : answerPieces(name))
        script.send(ScriptedHttpServer::contentEvent(piece));
    script.send(ScriptedHttpServer::doneEvent());

    ServerThread server;
    const QUrl url = server.start(script);
    if (url.isEmpty()) {
        std::printf("result: failed=server\n");
        return 1;
    }
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("ai.conf")));
    defaults.setString(AISettings::backendURLKey, url.toString());
    TerminalSession session(ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local Shell"),
                                                      QStringLiteral("127.0.0.1"), 22,
                                                      LocalShellService::loginName(), AuthType::local));
    TerminalViewModel viewModel(&session, nullptr, defaults);
    viewModel.terminalSurface()->resize(800, 400);

    viewModel.setIsAIPanelVisible(true);
    AIAssistantPanel panel(viewModel);
    panel.resize(340, 760);
    panel.show();
    waitUntil([] { return false; }, 300);

    QElapsedTimer beat;
    qint64 longestGapNs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(heartbeatMs);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, beat.nsecsElapsed());
        beat.start();
    });

    auto* watched = static_cast<WatchedApplication*>(QCoreApplication::instance());
    watched->longestNs = 0;
    watched->longestCpuNs = 0;
    const qint64 baseKb = procStatusKb("VmRSS:");
    resetPeak();
    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start();
    panel.runQuickAction(AIAction::summarize);
    AIAssistantViewModel& assistant = *viewModel.aiViewModel();
    const bool ended = waitUntil(
        [&] {
            const auto kind = assistant.state().kind;
            return (kind == AIAssistantState::Kind::result || kind == AIAssistantState::Kind::error)
                && !panel.messageBubbles().isEmpty();
        },
        limitMs);
    const double totalS = double(total.nsecsElapsed()) / 1e9;
    waitUntil([] { return false; }, settleMs);
    heartbeat.stop();
    const qint64 peakKb = procStatusKb("VmHWM:");
    const qint64 keptKb = procStatusKb("VmRSS:");
    const bool failed = !ended || assistant.state().kind != AIAssistantState::Kind::result;
    std::printf("result: stall_ms=%.1f cpu_ms=%.1f peak_mb=%.1f kept_mb=%.1f total_s=%.2f cards=%d shown=%lld "
                "failed=%d\n",
                double(longestGapNs) / 1e6, double(watched->longestCpuNs) / 1e6, double(peakKb - baseKb) / 1024,
                double(keptKb - baseKb) / 1024, totalS,
                int(panel.commandCards().size()),
                panel.messageBubbles().isEmpty() ? 0LL : qint64(panel.messageBubbles().last()->content().size()),
                failed ? 1 : 0);
    std::fprintf(stderr, "%s: longest event %.1f ms, %s\n", qPrintable(name), double(watched->longestNs) / 1e6,
                 qPrintable(watched->longest));
    std::fflush(stdout);
    return failed ? 1 : 0;
}

// key=value pairs of a workload's result line.
QMap<QString, QString> resultOf(const QByteArray& output)
{
    QMap<QString, QString> values;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("result: "))
            continue;
        for (const QByteArray& pair : line.mid(8).split(' ')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0)
                values.insert(QString::fromUtf8(pair.left(equals)), QString::fromUtf8(pair.mid(equals + 1)));
        }
    }
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WatchedApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--workload"))
        return runWorkload(arguments[2]);

    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("load average: %s (%d cores)\n", load.readAll().split(' ').value(0).constData(),
                        QThread::idealThreadCount());
    }
    std::printf("%-10s %-32s %10s %8s %9s %9s %8s %6s\n", "workload", "answer", "stall_ms", "cpu_ms", "peak_mb",
                "kept_mb", "total_s", "cards");
    QString summary;
    int status = 0;
    for (const Workload& workload : workloads) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--workload"), QLatin1String(workload.name)});
        const bool finished = child.waitForFinished(limitMs + 30000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        const QMap<QString, QString> r = resultOf(child.readAllStandardOutput());
        if (!finished || r.isEmpty()) {
            std::printf("%-10s %-32s %10s\n", workload.name, workload.description,
                        finished ? "failed" : "over limit");
            summary += QStringLiteral(" %1_stall_ms=%2").arg(QLatin1String(workload.name),
                                                             finished ? QStringLiteral("failed")
                                                                      : QStringLiteral(">%1").arg(limitMs));
            status = 1;
            continue;
        }
        std::printf("%-10s %-32s %10s %8s %9s %9s %8s %6s%s\n", workload.name, workload.description,
                    qPrintable(r.value(QStringLiteral("stall_ms"))), qPrintable(r.value(QStringLiteral("cpu_ms"))),
                    qPrintable(r.value(QStringLiteral("peak_mb"))),
                    qPrintable(r.value(QStringLiteral("kept_mb"))), qPrintable(r.value(QStringLiteral("total_s"))),
                    qPrintable(r.value(QStringLiteral("cards"))),
                    r.value(QStringLiteral("failed")) == QLatin1String("1") ? "  (did not end in a result)" : "");
        summary += QStringLiteral(" %1_stall_ms=%2 %1_cpu_ms=%3 %1_peak_mb=%4")
                       .arg(QLatin1String(workload.name), r.value(QStringLiteral("stall_ms")),
                            r.value(QStringLiteral("cpu_ms")), r.value(QStringLiteral("peak_mb")));
    }
    std::printf("summary:%s\n", qPrintable(summary));
    return status;
}
