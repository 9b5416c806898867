// Echo latency of a session: the time from sendInput() of one key to its
// echo being in the terminal's screen (fed to the terminal's grid), for a
// local shell and for an SSH session to a private sshd on loopback, beside
// the bare round trip of the same byte on the same kind of channel without
// the view model (LocalShellService::send -> its output callback;
// SSHService::send -> its output handler). The remote terminal runs
// `stty -icanon echo; cat > /dev/null`, so every key comes back as one byte
// echoed by the pseudo-terminal. Keys alternate between the bare channel and
// the session, so that both see the same load of the machine.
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
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int keyCount = 1000;
constexpr int warmupKeys = 50;
const char* const reexecMarker = "BRISVANE_ECHO_BENCH_KEYRING";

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

// One way of sending a key and counting what comes back.
struct Channel
{
    std::function<void(char)> send;
    std::function<qint64()> echoed;
    bool ready = false;
};

// Sends one key and measures until `echoed()` reports more than before;
// negative when the echo did not come within two seconds.
double roundTrip(Channel& channel, char key)
{
    const qint64 before = channel.echoed();
    QElapsedTimer timer;
    timer.start();
    channel.send(key);
    if (!waitUntil([&] { return channel.echoed() > before; }, 2000))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// warmupKeys + keyCount keys on each channel, alternating, so that both see the
// same load of the machine.
std::pair<Stats, Stats> measurePair(Channel& bare, Channel& session)
{
    std::vector<double> bareSamples;
    std::vector<double> sessionSamples;
    int bareFailures = 0;
    int sessionFailures = 0;
    for (int i = 0; i < warmupKeys + keyCount; ++i) {
        const char key = char('a' + i % 26);
        const double b = roundTrip(bare, key);
        const double v = roundTrip(session, key);
        bareFailures += b < 0;
        sessionFailures += v < 0;
        if (i < warmupKeys)
            continue;
        if (b >= 0)
            bareSamples.push_back(b);
        if (v >= 0)
            sessionSamples.push_back(v);
    }
    return {stats(bareSamples, bareFailures), stats(sessionSamples, sessionFailures)};
}

const QByteArray setupCommand = "stty -icanon echo; echo RE''ADY; exec cat > /dev/null\r";

struct BareLocal
{
    LocalShellService shell;
    QByteArray output;
    Channel channel;

    BareLocal()
    {
        shell.setOnOutput([this](const QByteArray& chunk) { output += chunk; });
        shell.start(QDir::homePath(), 80, 24);
        shell.send(setupCommand);
        channel.ready = waitUntil([this] { return output.contains("READY"); }, 10000);
        waitUntil([] { return false; }, 200);
        channel.send = [this](char key) { shell.send(QByteArray(1, key)); };
        channel.echoed = [this] { return qint64(output.size()); };
    }
    ~BareLocal() { shell.terminate(); }
};

struct BareSsh
{
    SSHService service;
    QByteArray output;
    Channel channel;

    explicit BareSsh(const SshdFixture& sshd)
    {
        service.setOutputHandler([this](const QByteArray& chunk) { output += chunk; });
        SSHConnectionProfile profile;
        profile.host = sshd.host();
        profile.port = sshd.port();
        profile.hostKeyFingerprint = sshd.hostKeyFingerprint();
        profile.hostKeyTrusted = true;
        QFuture<void> ready = service.connect(
            profile, SSHCredential::password(SshdFixture::username(), SshdFixture::password()), 30);
        if (!waitUntil([&ready] { return ready.isFinished(); }, 30000) || !service.isConnected())
            return;
        service.send(setupCommand);
        channel.ready = waitUntil([this] { return output.contains("READY"); }, 10000);
        waitUntil([] { return false; }, 200);
        channel.send = [this](char key) { service.send(QByteArray(1, key)); };
        channel.echoed = [this] { return qint64(output.size()); };
    }
    ~BareSsh()
    {
        QFuture<void> closed = service.disconnect();
        waitUntil([&closed] { return closed.isFinished(); }, 5000);
    }
};

struct ViewModelSession
{
    TerminalSession session;
    TerminalViewModel viewModel;
    qint64 fed = 0;
    Channel channel;

    ViewModelSession(const ConnectionProfilePtr& profile, KeychainService* keychain,
                     UserDefaults& defaults)
        : session(profile), viewModel(&session, nullptr, defaults, keychain)
    {
        viewModel.connectIfNeeded();
        waitUntil([this] { return session.status() == SessionStatus::connected()
                                  || session.status().kind() == SessionStatus::Kind::failed; },
                  30000);
        if (session.status() != SessionStatus::connected()) {
            std::fprintf(stderr, "session did not connect: %s\n",
                         qPrintable(session.status().message()));
            return;
        }
        QObject::connect(&viewModel, &TerminalViewModel::outputFed, &viewModel,
                         [this](qsizetype size) { fed += size; });
        viewModel.sendInput(setupCommand);
        TerminalNSView* terminal = viewModel.terminalSurface();
        channel.ready = waitUntil(
            [terminal] { return terminal->recentTerminalText(50).contains(QStringLiteral("READY")); },
            10000);
        waitUntil([] { return false; }, 200);
        channel.send = [this](char key) { viewModel.sendInput(QByteArray(1, key)); };
        channel.echoed = [this] { return fed; };
    }
    ~ViewModelSession()
    {
        QFuture<void> closed = viewModel.disconnect();
        waitUntil([&closed] { return closed.isFinished(); }, 5000);
    }
};

// Runs this program again in a private D-Bus session with an unlocked keyring
// and a private home, which is removed afterwards; returns its exit status.
int rerunWithKeyring(const QString& program)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/brisvane-bench-home.XXXXXX"));
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QString::fromLatin1(reexecMarker), QStringLiteral("1"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString script = QStringLiteral(
        "printf %s bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
        "i=0; while [ $i -lt 200 ]; do "
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
        "| grep -q 'boolean true' && break; sleep 0.05; i=$((i+1)); done; \"$0\"");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, program});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "dbus-run-session could not be started\n");
        return 1;
    }
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

void printRow(const char* path, const Stats& bare, const Stats& session)
{
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f %12.3f %8d\n", path, bare.p50, bare.p99,
                session.p50, session.p99, session.p99 - bare.p99, bare.failures + session.failures);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty(reexecMarker) && !KeyringFixture::secretServiceAvailable()) {
        QCoreApplication plain(argc, argv);
        return rerunWithKeyring(QCoreApplication::applicationFilePath());
    }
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

    std::printf("echo latency, %d keys after %d warm-up keys (ms)\n", keyCount, warmupKeys);
    std::printf("%-12s %10s %10s %10s %10s %12s %8s\n", "path", "bare_p50", "bare_p99", "vm_p50",
                "vm_p99", "p99_overhead", "lost");

    double worst = 0;
    int lost = 0;
    const auto run = [&](const char* name, Channel& bare, Channel& session) {
        if (!bare.ready || !session.ready) {
            std::fprintf(stderr, "%s: a channel could not be set up\n", name);
            lost += 2 * keyCount;
            return;
        }
        const auto [bareStats, sessionStats] = measurePair(bare, session);
        printRow(name, bareStats, sessionStats);
        worst = std::max(worst, sessionStats.p99 - bareStats.p99);
        lost += bareStats.failures + sessionStats.failures;
    };

    {
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local"),
                                                 QStringLiteral("127.0.0.1"), 22,
                                                 LocalShellService::loginName(), AuthType::local);
        profile->setWorkingDirectory(QDir::homePath());
        BareLocal bare;
        ViewModelSession session(profile, nullptr, defaults);
        run("local", bare.channel, session.channel);
    }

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
        {
            BareSsh bare(sshd);
            ViewModelSession session(profile, &keychain, defaults);
            run("ssh", bare.channel, session.channel);
        }
        QFuture<bool> removed = keychain.deleteItem(KeychainService::passwordAccount(id), true);
        removed.waitForFinished();
    }

    std::printf("summary: p99_overhead_ms=%.3f lost_keys=%d ssh=%s\n", worst, lost,
                haveSshd ? "yes" : "no");
    return lost == 0 ? 0 : 1;
}
