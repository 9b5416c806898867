#pragma once

// Shared pieces of the SSHService tests: a recording harness around one
// service, a scripted host-key delegate and profile/credential makers.

#include "session/SSHConnectionProfile.h"
#include "session/SSHError.h"
#include "session/SSHHostKeyDelegate.h"
#include "session/SSHService.h"
#include "support/SshdFixture.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

// Answers every host-key question with `trust`, after `delayMs`.
class ScriptedHostKeyDelegate : public QObject, public SSHHostKeyDelegate
{
public:
    explicit ScriptedHostKeyDelegate(bool trust, int delayMs = 0) : m_trust(trust), m_delayMs(delayMs) {}

    QFuture<bool> confirmHostKey(const HostKeyInfo& hostKey) override
    {
        asked.append(hostKey);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        QTimer::singleShot(m_delayMs, this, [promise, trust = m_trust] {
            promise->addResult(trust);
            promise->finish();
        });
        return promise->future();
    }

    QList<HostKeyInfo> asked;

private:
    bool m_trust;
    int m_delayMs;
};

// How a finished connect future ended.
struct ConnectOutcome
{
    bool finished = false;
    bool cancelled = false;
    std::optional<QString> error; // SSHError::description()
    bool succeeded() const { return finished && !cancelled && !error; }
};

inline ConnectOutcome waitForConnect(QFuture<void> future, int timeoutMs = 15000)
{
    ConnectOutcome outcome;
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    outcome.finished = future.isFinished();
    if (!outcome.finished)
        return outcome;
    try {
        future.waitForFinished();
    } catch (const SSHError& error) {
        outcome.error = error.description();
    } catch (const QException&) {
        outcome.error = QStringLiteral("<unexpected exception>");
    }
    // A stored exception also marks a future cancelled: count only a true cancel.
    outcome.cancelled = future.isCanceled() && !outcome.error;
    return outcome;
}

// One service with its output and close reports recorded.
class ServiceHarness
{
public:
    ServiceHarness()
    {
        service.setOutputHandler([this](const QByteArray& chunk) { output += chunk; });
        service.setCloseHandler([this](const std::optional<QString>& message) { closeMessages.append(message); });
    }

    // Waits until the output holds `text`; answers whether it came.
    bool waitForOutput(const QByteArray& text, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!output.contains(text) && !deadline.hasExpired())
            QTest::qWait(5);
        return output.contains(text);
    }

    bool waitForClose(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (closeMessages.isEmpty() && !deadline.hasExpired())
            QTest::qWait(5);
        return !closeMessages.isEmpty();
    }

    // Sends a command line; the shell's echo of the marker's arithmetic does
    // not contain the computed marker, so waiting for it sees the result only.
    bool run(const QByteArray& command) { return service.send(command + "\r"); }

    SSHService service;
    QByteArray output;
    QList<std::optional<QString>> closeMessages;
};

inline SSHConnectionProfile trustedProfile(const SshdFixture& sshd)
{
    SSHConnectionProfile profile;
    profile.host = sshd.host();
    profile.port = sshd.port();
    profile.hostKeyFingerprint = sshd.hostKeyFingerprint();
    profile.hostKeyTrusted = true;
    return profile;
}

// A profile for 127.0.0.1 at `port`, with no host key trusted.
inline SSHConnectionProfile loopbackProfile(quint16 port)
{
    SSHConnectionProfile profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    return profile;
}

inline SSHConnectionProfile untrustedProfile(const SshdFixture& sshd)
{
    SSHConnectionProfile profile;
    profile.host = sshd.host();
    profile.port = sshd.port();
    return profile;
}

inline SSHCredential passwordCredential()
{
    return SSHCredential::password(SshdFixture::username(), SshdFixture::password());
}

