// Resident memory added per open session: 20 local-shell sessions, each with
// its terminal at least 200 columns wide and a full scroll-back (as long as
// the settings' default keeps) of coloured 200-column lines fed through the
// view model's output path. One session is
// opened and filled first so that one-time costs (fonts, the engine's tables)
// are not counted.
//
// The terminals share one window, one shown at a time, as tabs do in the
// app: a terminal in a hidden tab has no pixels of its own, and the one
// window's back buffer is no cost of a session.

#include "model/ConnectionProfile.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionSettings.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int sessionCount = 20;
constexpr int lineColumns = 200;

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Lines of 200 characters in runs of 10, each run in another 256-colour
// foreground and every other run on a coloured background.
QByteArray colouredLines(int count)
{
    QByteArray out;
    for (int line = 0; line < count; ++line) {
        for (int run = 0; run < lineColumns / 10; ++run) {
            out += "\x1b[38;5;" + QByteArray::number((line + run) % 256) + 'm';
            if (run % 2)
                out += "\x1b[48;5;" + QByteArray::number((line * 7 + run) % 256) + 'm';
            for (int i = 0; i < 10; ++i)
                out += char('!' + (line + run + i) % 90);
            out += "\x1b[0m";
        }
        out += "\r\n";
    }
    return out;
}

struct OpenSession
{
    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<TerminalViewModel> viewModel;
};

bool open(OpenSession& s, QStackedWidget& window, UserDefaults& defaults, const QByteArray& output,
          int scrollbackLines)
{
    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local"),
                                             QStringLiteral("127.0.0.1"), 22,
                                             LocalShellService::loginName(), AuthType::local);
    profile->setWorkingDirectory(QDir::homePath());
    s.session = std::make_unique<TerminalSession>(profile);
    s.viewModel = std::make_unique<TerminalViewModel>(s.session.get(), nullptr, defaults);
    TerminalNSView* terminal = s.viewModel->terminalSurface();
    window.addWidget(terminal);
    window.setCurrentWidget(terminal);
    const QSizeF cell = terminal->cellSize();
    window.resize(int(cell.width() * (lineColumns + 2)) + 40, int(cell.height() * 40));
    window.show();
    waitUntil([terminal] { return terminal->columns() >= lineColumns; }, 2000);
    s.viewModel->connectIfNeeded();
    if (s.session->status() != SessionStatus::connected())
        return false;
    QFuture<void> fed = s.viewModel->handleOutput(output, s.viewModel->connectionEpoch());
    return waitUntil([&fed] { return fed.isFinished(); }, 60000)
           && terminal->scrollbackLineCount() == scrollbackLines;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    const int scrollbackLines = SessionSettings::scrollbackLines(defaults);
    const QByteArray output = colouredLines(scrollbackLines + 100);
    QStackedWidget window;

    OpenSession warmup;
    if (!open(warmup, window, defaults, output, scrollbackLines)) {
        std::fprintf(stderr, "the first session could not be opened and filled\n");
        return 1;
    }
    waitUntil([] { return false; }, 300);
    const double before = residentMegabytes();

    std::vector<OpenSession> sessions(sessionCount);
    std::printf("resident memory of open sessions, %d columns, %d lines of scroll-back each\n",
                lineColumns, scrollbackLines);
    std::printf("%8s %12s %14s\n", "sessions", "rss_mb", "mb_per_session");
    for (int i = 0; i < sessionCount; ++i) {
        if (!open(sessions[size_t(i)], window, defaults, output, scrollbackLines)) {
            std::fprintf(stderr, "session %d could not be opened and filled\n", i + 1);
            return 1;
        }
        if ((i + 1) % 5 == 0) {
            const double now = residentMegabytes();
            std::printf("%8d %12.1f %14.2f\n", i + 1, now, (now - before) / (i + 1));
        }
    }
    waitUntil([] { return false; }, 300);
    const double after = residentMegabytes();
    const double perSession = (after - before) / sessionCount;
    std::printf("columns %d, scroll-back lines %d\n", sessions.front().viewModel->terminalSurface()->columns(),
                sessions.front().viewModel->terminalSurface()->scrollbackLineCount());

    for (OpenSession& s : sessions) {
        QFuture<void> closed = s.viewModel->disconnect();
        waitUntil([&closed] { return closed.isFinished(); }, 5000);
    }
    QFuture<void> closed = warmup.viewModel->disconnect();
    waitUntil([&closed] { return closed.isFinished(); }, 5000);

    std::printf("summary: mb_per_session=%.2f scrollback_lines=%d sessions=%d rss_before_mb=%.1f rss_after_mb=%.1f\n",
                perSession, scrollbackLines, sessionCount, before, after);
    return 0;
}
