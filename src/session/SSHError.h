#pragma once

#include "model/HostKeyInfo.h"

#include <QException>
#include <QString>

// A failure of an SSH connection, with the text the user sees. Crosses
// QFutures: catch it with .onFailed(context, [](const SSHError& e) {...}).
class SSHError : public QException
{
public:
    enum class Kind {
        connectionFailed,     // "Connection failed: " + detail
        hostKeyMismatch,      // "Host key mismatch. Received: " + received + the expected key and the way on
        hostKeyUnverified,    // "Unknown host key for " + host + ": " + fingerprint
        channelError,         // "SSH channel error: " + detail
        authenticationFailed, // "Authentication failed — check credentials"
        networkUnavailable,   // "Network is unavailable"
        timeout,              // "Connection timed out"
        credentialMissing,    // "Credentials not found — re-enter in connection settings"
    };

    static SSHError connectionFailed(const QString& detail);
    static SSHError hostKeyMismatch(const QString& expected, const QString& received);
    static SSHError hostKeyUnverified(const HostKeyInfo& info);
    static SSHError channelError(const QString& detail);
    static SSHError authenticationFailed();
    static SSHError networkUnavailable();
    static SSHError timeout();
    static SSHError credentialMissing();

    // The reason why the shell never became ready although nothing failed.
    static const QString& closedBeforeReadyDetail();
    // The key types this program does not sign in with yet.
    static const QString& ecdsaNotSupportedDetail();

    Kind kind() const { return m_kind; }
    // connectionFailed, channelError: the detail; hostKeyMismatch: the
    // received fingerprint; otherwise empty.
    const QString& detail() const { return m_detail; }
    const QString& expectedFingerprint() const { return m_expected; }
    const HostKeyInfo& hostKeyInfo() const { return m_hostKey; }

    QString description() const;
    const char* what() const noexcept override;

    void raise() const override { throw *this; }
    SSHError* clone() const override { return new SSHError(*this); }

private:
    explicit SSHError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_detail;
    QString m_expected;
    HostKeyInfo m_hostKey;
    mutable QByteArray m_what;
};
