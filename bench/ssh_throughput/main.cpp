// Output throughput and time to a ready shell of SSHService against the
// OpenSSH client, both talking to the same private sshd on loopback with the
// same cipher and the same Ed25519 key, both through a PTY on the server.
//
// (a) SSHService: the shell runs `head -c 268435456 /dev/zero`; a counting
//     output handler takes every chunk.
// (b) ssh -tt ... 'head -c 268435456 /dev/zero' > /dev/null; its data time is
//     its whole run less the whole run of the same command with `true`.
// Time to ready: from the start of the connection to the first byte of shell
// output (the prompt) for both.

#include "model/SSHCredential.h"
#include "session/SSHConnectionProfile.h"
#include "session/SSHError.h"
#include "session/SSHService.h"
#include "support/SshdFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr qint64 payloadBytes = 268435456; // 256 MiB
constexpr int runCount = 3;
const char* const cipherName = "chacha20-poly1305@openssh.com";

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double mbPerSecond(qint64 bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0;
}

// Runs the event loop until done() holds or timeoutMs pass, sleeping while idle.
template <typename Predicate>
void waitUntil(Predicate done, int timeoutMs, QEventLoop& loop)
{
    if (done())
        return;
    QDeadlineTimer deadline(timeoutMs);
    QTimer recheck; // handlers quit the loop at once; this catches the rest
    QObject::connect(&recheck, &QTimer::timeout, &loop, &QEventLoop::quit);
    recheck.start(10);
    while (!done() && !deadline.hasExpired())
        loop.exec();
}

// The cipher sshd reports for the most recent connection after `mark`.
QString negotiatedCipher(const SshdFixture& sshd, qint64 mark)
{
    static const QRegularExpression pattern(QStringLiteral("kex: client->server cipher: (\\S+)"));
    QString cipher;
    auto it = pattern.globalMatch(sshd.logText(mark));
    while (it.hasNext())
        cipher = it.next().captured(1);
    return cipher.isEmpty() ? QStringLiteral("?") : cipher;
}

struct ServiceRun
{
    double readySeconds = 0;
    double dataSeconds = 0;
    double cpuSeconds = 0; // this process, during the data phase
    qint64 chunks = 0;     // output handler calls during the data phase
    qint64 bytes = 0;
    bool ok = false;
};

ServiceRun runService(const SshdFixture& sshd, const SSHCredential& credential)
{
    ServiceRun run;
    SSHService service;
    QEventLoop loop;
    qint64 received = 0;
    bool sawEnd = false;
    bool firstOutput = false;
    QElapsedTimer clock;
    qint64 chunks = 0;
    service.setOutputHandler([&](const QByteArray& chunk) {
        received += chunk.size();
        ++chunks;
        if (!firstOutput) {
            firstOutput = true;
            loop.quit();
        }
        if (chunk.contains("END-42")) {
            sawEnd = true;
            loop.quit();
        }
    });

    SSHConnectionProfile profile;
    profile.host = sshd.host();
    profile.port = sshd.port();
    profile.hostKeyFingerprint = sshd.hostKeyFingerprint();
    profile.hostKeyTrusted = true;

    clock.start();
    QFuture<void> ready = service.connect(profile, credential, 20);
    waitUntil([&] { return firstOutput; }, 20000, loop);
    if (!firstOutput) {
        std::fprintf(stderr, "SSHService did not become ready\n");
        return run;
    }
    run.readySeconds = clock.nsecsElapsed() / 1e9;
    QTimer::singleShot(50, &loop, &QEventLoop::quit); // let the prompt settle
    loop.exec();
    received = 0;
    chunks = 0;

    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    clock.restart();
    service.send(QByteArrayLiteral("head -c 268435456 /dev/zero; echo END-$((40+2))\r"));
    waitUntil([&] { return sawEnd; }, 120000, loop);
    run.dataSeconds = clock.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    run.bytes = received;
    run.chunks = chunks;
    run.ok = sawEnd && received >= payloadBytes;
    QFuture<void> closed = service.disconnect();
    waitUntil([&] { return closed.isFinished(); }, 3000, loop);
    return run;
}

QStringList opensshArguments(const SshdFixture& sshd, const QString& keyPath)
{
    return {QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-i"), keyPath,
            QStringLiteral("-p"), QString::number(sshd.port()), QStringLiteral("-o"),
            QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"),
            QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR"), QStringLiteral("-c"), QString::fromLatin1(cipherName),
            QStringLiteral("-tt"), SshdFixture::username() + QStringLiteral("@") + sshd.host()};
}

// Whole run of `ssh -tt host command` with its output thrown away; *cpu
// gets the client process's CPU time (the sshd it talks to is not reaped by us).
std::optional<double> runOpensshCommand(const SshdFixture& sshd, const QString& keyPath, const QString& command,
                                        double* cpu = nullptr)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ssh;
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    ssh.start(QStringLiteral("ssh"), opensshArguments(sshd, keyPath) << command);
    if (!ssh.waitForStarted(5000) || !ssh.waitForFinished(120000) || ssh.exitCode() != 0)
        return std::nullopt;
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (cpu)
        *cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return seconds;
}

// From the start of `ssh -tt host` to the first byte of the shell's output.
std::optional<double> runOpensshReady(const SshdFixture& sshd, const QString& keyPath)
{
    QProcess ssh;
    ssh.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    ssh.start(QStringLiteral("ssh"), opensshArguments(sshd, keyPath));
    if (!ssh.waitForStarted(5000))
        return std::nullopt;
    std::optional<double> ready;
    if (ssh.waitForReadyRead(20000) && ssh.bytesAvailable() > 0)
        ready = clock.nsecsElapsed() / 1e9;
    ssh.write("exit\n");
    ssh.closeWriteChannel();
    if (!ssh.waitForFinished(5000)) {
        ssh.kill();
        ssh.waitForFinished(2000);
    }
    return ready;
}

double highest(const QList<double>& values)
{
    return values.isEmpty() ? 0.0 : *std::max_element(values.cbegin(), values.cend());
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    SshdFixture sshd;
    QString error;
    if (!sshd.start(&error)) {
        std::printf("ssh_throughput: %s\n", qPrintable(sshd.isSkipped() ? sshd.skipReason() : error));
        std::printf("summary: skipped=1\n");
        return sshd.isSkipped() ? 0 : 1;
    }
    const SshdFixture::ClientKey key = sshd.makeClientKey(QStringLiteral("ed25519"));
    if (key.privateKey.isEmpty() || !sshd.authorizeKey(key.publicKey)) {
        std::printf("ssh_throughput: could not make a client key\nsummary: skipped=1\n");
        return 1;
    }
    const SSHCredential credential = SSHCredential::privateKey(SshdFixture::username(), key.privateKey, std::nullopt);

    QList<double> oursReady, oursRate, sshReady, sshRate, oursCpu, sshCpu, oursChunk;
    QString oursCipher, sshCipher;
    for (int i = 0; i < runCount; ++i) {
        const qint64 mark = sshd.logSize();
        const ServiceRun run = runService(sshd, credential);
        if (!run.ok) {
            std::printf("ssh_throughput: SSHService run %d failed (%lld bytes)\nsummary: failed=1\n", i + 1,
                        static_cast<long long>(run.bytes));
            return 1;
        }
        oursCipher = negotiatedCipher(sshd, mark);
        oursReady << run.readySeconds;
        oursRate << mbPerSecond(payloadBytes, run.dataSeconds);
        oursCpu << run.cpuSeconds;
        oursChunk << (run.chunks > 0 ? double(run.bytes) / double(run.chunks) : 0.0);

        const qint64 sshMark = sshd.logSize();
        const auto ready = runOpensshReady(sshd, key.path);
        double emptyCpu = 0, fullCpu = 0;
        const auto empty = runOpensshCommand(sshd, key.path, QStringLiteral("true"), &emptyCpu);
        const auto full = runOpensshCommand(sshd, key.path, QStringLiteral("head -c 268435456 /dev/zero"), &fullCpu);
        if (!ready || !empty || !full) {
            std::printf("ssh_throughput: OpenSSH client run %d failed\nsummary: failed=1\n", i + 1);
            return 1;
        }
        sshCipher = negotiatedCipher(sshd, sshMark);
        sshReady << *ready;
        sshRate << mbPerSecond(payloadBytes, std::max(*full - *empty, 1e-6));
        sshCpu << std::max(fullCpu - emptyCpu, 0.0);
    }

    const double oursMb = median(oursRate);
    const double sshMb = median(sshRate);
    const double oursReadyS = median(oursReady);
    const double sshReadyS = median(sshReady);
    const double throughputRatio = sshMb > 0 ? oursMb / sshMb : 0.0;
    const double readyRatio = sshReadyS > 0 ? oursReadyS / sshReadyS : 0.0;

    const double oursCpuS = median(oursCpu);
    const double sshCpuS = median(sshCpu);
    std::printf("256 MiB of shell output over loopback through the server's PTY, median of %d runs\n", runCount);
    std::printf("(client CPU: seconds of client CPU time for the 256 MiB; the server's PTY\n"
                " usually bounds MB/s for both clients, CPU time shows the clients' own cost)\n");
    std::printf("%-12s %-30s %9s %10s %10s %12s\n", "client", "cipher", "MB/s", "best MB/s", "client CPU",
                "ready ms");
    std::printf("%-12s %-30s %9.1f %10.1f %10.2f %12.1f\n", "SSHService", qPrintable(oursCipher), oursMb,
                highest(oursRate), oursCpuS, oursReadyS * 1000.0);
    std::printf("%-12s %-30s %9.1f %10.1f %10.2f %12.1f\n", "OpenSSH ssh", qPrintable(sshCipher), sshMb,
                highest(sshRate), sshCpuS, sshReadyS * 1000.0);
    std::printf("SSHService handed its output on in chunks of %.0f bytes on average\n", median(oursChunk));
    std::printf("summary: throughput_ratio=%.3f ready_ratio=%.3f cpu_ratio=%.3f ours_mb_s=%.1f openssh_mb_s=%.1f "
                "ours_ready_ms=%.1f openssh_ready_ms=%.1f\n",
                throughputRatio, readyRatio, sshCpuS > 0 ? oursCpuS / sshCpuS : 0.0, oursMb, sshMb,
                oursReadyS * 1000.0, sshReadyS * 1000.0);
    return 0;
}
