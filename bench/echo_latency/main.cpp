// Echo latency of a session: the time from sendInput() of one key to its
// echo being in the terminal's screen (fed to the terminal's grid), for a
// local shell and for an SSH session to a private sshd on loopback, beside
// the bare round trip of the same byte on the same kind of channel without
// the view model (LocalShellService::send -> its output callback;
// SSHService::send -> its output handler). The remote terminal runs
// `stty -icanon echo; cat > /dev/null`, so every key comes back as one byte
// echoed by the pseudo-terminal.
//
// The SSH session's password goes through the keyring like a real session's:
// without a Secret Service on the session bus the program runs itself again
// inside a private D-Bus session with an unlocked gnome-keyring.

#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/SSHCredential.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SSHConnectionProfile.h"
#include "session/SSHService.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/KeyringFixture.h"
#include "support/SshdFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kKeys = 1000;
constexpr int kWarmup = 50;
const char* const kReexecMarker = "BRISVANE_ECHO_BENCH_KEYRING";

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Stats
{
    double p50 = 0;
    double p99 = 0;
    int failures = 0;
};

Stats stats(std::vector<double> samples, int failures)
{
    Stats s;
    s.failures = failures;
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double q) {
        const size_t index = std::min(samples.size() - 1, size_t(q * double(samples.size() - 1) + 0.5));
        return samples[index];
    };
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    return s;
}

// Sends kWarmup + kKeys keys one at a time through `send` and measures until
// `echoed()` reports one more byte than before.
Stats measure(const std::function<void(char)>& send, const std::function<qint64()>& echoed)
{
    std::vector<double> samples;
    int failures = 0;
    QElapsedTimer timer;
    for (int i = 0; i < kWarmup + kKeys; ++i) {
        const char key = char('a' + i % 26);
        const qint64 before = echoed();
        timer.start();
        send(key);
        if (!waitUntil([&] { return echoed() > before; }, 2000)) {
            ++failures;
            continue;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i >= kWarmup)
            samples.push_back(ms);
    }
    return stats(samples, failures);
}

const QByteArray kSetup = "stty -icanon echo; echo RE''ADY; exec cat > /dev/null\r";

Stats bareLocal()
{
    LocalShellService shell;
    QByteArray output;
    shell.setOnOutput([&output](const QByteArray& chunk) { output += chunk; });
    shell.start(QDir::homePath(), 80, 24);
    shell.send(kSetup);
    if (!waitUntil([&] { return output.contains("READY"); }, 10000)) {
        std::fprintf(stderr, "local shell did not answer\n");
        return Stats{0, 0, kKeys};
    }
    waitUntil([] { return false; }, 200);
    output.clear();
    const Stats s = measure([&shell](char key) { shell.send(QByteArray(1, key)); },
                            [&output] { return qint64(output.size()); });
    shell.terminate();
    return s;
}

Stats viewModelSession(const ConnectionProfilePtr& profile, KeychainService* keychain,
                       UserDefaults& defaults)
{
    TerminalSession session(profile);
    TerminalViewModel viewModel(&session, nullptr, defaults, keychain);
    viewModel.connectIfNeeded();
    if (!waitUntil([&] { return session.status() == SessionStatus::connected()
                                || session.status().kind() == SessionStatus::Kind::failed; },
                   20000)
        || session.status() != SessionStatus::connected()) {
        std::fprintf(stderr, "session did not connect: %s\n", qPrintable(session.status().message()));
        return Stats{0, 0, kKeys};
    }
    qint64 fed = 0;
    QObject::connect(&viewModel, &TerminalViewModel::outputFed, &viewModel,
                     [&fed](qsizetype size) { fed += size; });
    viewModel.sendInput(kSetup);
    TerminalNSView* terminal = viewModel.terminalSurface();
    if (!waitUntil([&] { return terminal->recentTerminalText(50).contains(QStringLiteral("READY")); },
                   10000)) {
        std::fprintf(stderr, "session shell did not answer\n");
        return Stats{0, 0, kKeys};
    }
    waitUntil([] { return false; }, 200);
    const Stats s = measure([&viewModel](char key) { viewModel.sendInput(QByteArray(1, key)); },
                            [&fed] { return fed; });
    QFuture<void> closed = viewModel.disconnect();
    waitUntil([&closed] { return closed.isFinished(); }, 5000);
    return s;
}

Stats bareSsh(const SshdFixture& sshd)
{
    SSHService service;
    QByteArray output;
    service.setOutputHandler([&output](const QByteArray& chunk) { output += chunk; });
    SSHConnectionProfile profile;
    profile.host = sshd.host();
    profile.port = sshd.port();
    profile.hostKeyFingerprint = sshd.hostKeyFingerprint();
    profile.hostKeyTrusted = true;
    QFuture<void> ready = service.connect(
        profile, SSHCredential::password(SshdFixture::username(), SshdFixture::password()), 30);
    if (!waitUntil([&ready] { return ready.isFinished(); }, 30000) || !service.isConnected()) {
        std::fprintf(stderr, "bare SSH connection failed\n");
        return Stats{0, 0, kKeys};
    }
    service.send(kSetup);
    if (!waitUntil([&] { return output.contains("READY"); }, 10000)) {
        std::fprintf(stderr, "bare SSH shell did not answer\n");
        return Stats{0, 0, kKeys};
    }
    waitUntil([] { return false; }, 200);
    output.clear();
    const Stats s = measure([&service](char key) { service.send(QByteArray(1, key)); },
                            [&output] { return qint64(output.size()); });
    QFuture<void> closed = service.disconnect();
    waitUntil([&closed] { return closed.isFinished(); }, 5000);
    return s;
}

// Runs this program again in a private D-Bus session with an unlocked keyring.
int rerunWithKeyring(char* program)
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/brisvane-bench-home.XXXXXX"));
    const QByteArray homePath = QFile::encodeName(home.path());
    const QByteArray runtime = homePath + "/run";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", homePath);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv(kReexecMarker, "1");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const char* script =
        "printf %s bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
        "i=0; while [ $i -lt 200 ]; do "
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
        "| grep -q 'boolean true' && break; sleep 0.05; i=$((i+1)); done; exec \"$0\"";
    std::fflush(stdout);
    execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", script, program,
           static_cast<char*>(nullptr));
    std::perror("dbus-run-session");
    return 1;
}

void printRow(const char* path, const Stats& bare, const Stats& session)
{
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f %12.3f %8d\n", path, bare.p50, bare.p99,
                session.p50, session.p99, session.p99 - bare.p99, bare.failures + session.failures);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty(kReexecMarker) && !KeyringFixture::secretServiceAvailable())
        return rerunWithKeyring(argv[0]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));

    SshdFixture sshd;
    QString error;
    const bool haveSshd = sshd.start(&error);
    if (!haveSshd)
        std::fprintf(stderr, "no sshd: %s\n", qPrintable(error));

    std::printf("echo latency, %d keys after %d warm-up keys (ms)\n", kKeys, kWarmup);
    std::printf("%-12s %10s %10s %10s %10s %12s %8s\n", "path", "bare_p50", "bare_p99", "vm_p50",
                "vm_p99", "p99_overhead", "lost");

    const Stats localBare = bareLocal();
    auto localProfile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local"),
                                                  QStringLiteral("127.0.0.1"), 22,
                                                  LocalShellService::loginName(), AuthType::local);
    localProfile->setWorkingDirectory(QDir::homePath());
    const Stats localSession = viewModelSession(localProfile, nullptr, defaults);
    printRow("local", localBare, localSession);
    double worst = localSession.p99 - localBare.p99;
    int lost = localBare.failures + localSession.failures;

    if (haveSshd) {
        KeychainService keychain;
        const QUuid id = QUuid::createUuid();
        auto profile = ConnectionProfile::create(id, QStringLiteral("Fixture"), sshd.host(),
                                                 sshd.port(), SshdFixture::username(),
                                                 AuthType::password);
        profile->setKeychainPasswordTag(KeychainService::passwordAccount(id));
        profile->setHostKeyFingerprint(sshd.hostKeyFingerprint());
        profile->setHostKeyTrusted(true);
        QFuture<void> saved = keychain.savePassword(SshdFixture::password(), id);
        saved.waitForFinished();

        const Stats sshBare = bareSsh(sshd);
        const Stats sshSession = viewModelSession(profile, &keychain, defaults);
        printRow("ssh", sshBare, sshSession);
        worst = std::max(worst, sshSession.p99 - sshBare.p99);
        lost += sshBare.failures + sshSession.failures;
        QFuture<bool> removed = keychain.deleteItem(KeychainService::passwordAccount(id), true);
        removed.waitForFinished();
    }

    std::printf("summary: p99_overhead_ms=%.3f lost_keys=%d ssh=%s\n", worst, lost,
                haveSshd ? "yes" : "no");
    std::fflush(stdout);
    // The private home made for the rerun.
    const QString home = QDir::homePath();
    if (!qEnvironmentVariableIsEmpty(kReexecMarker) && home.contains(QStringLiteral("/brisvane-bench-home.")))
        QDir(home).removeRecursively();
    return lost == 0 ? 0 : 1;
}
