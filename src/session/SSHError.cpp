/*
 * Builds SSHError values for each kind through factory functions, each storing only the fields its
 * kind uses: a detail, the expected key, or the host key info. description() turns the kind and
 * those fields into the user-facing message, and what() gives that message as UTF-8. A few fixed
 * detail texts are shared so that callers throw and show the same wording.
 */
#include "session/SSHError.h"

SSHError SSHError::connectionFailed(const QString& detail)
{
    SSHError error(Kind::connectionFailed);
    error.m_detail = detail;
    return error;
}

SSHError SSHError::hostKeyMismatch(const QString& expected, const QString& received)
{
    SSHError error(Kind::hostKeyMismatch);
    error.m_expected = expected;
    // For a mismatch, m_detail holds the received fingerprint. description() shows it first, as
    // "Received", ahead of the expected one.
    error.m_detail = received;
    return error;
}

SSHError SSHError::hostKeyUnverified(const HostKeyInfo& info)
{
    SSHError error(Kind::hostKeyUnverified);
    error.m_hostKey = info;
    return error;
}

SSHError SSHError::channelError(const QString& detail)
{
    SSHError error(Kind::channelError);
    error.m_detail = detail;
    return error;
}

SSHError SSHError::authenticationFailed()
{
    return SSHError(Kind::authenticationFailed);
}

SSHError SSHError::networkUnavailable()
{
    return SSHError(Kind::networkUnavailable);
}

SSHError SSHError::timeout()
{
    return SSHError(Kind::timeout);
}

SSHError SSHError::credentialMissing()
{
    return SSHError(Kind::credentialMissing);
}

const QString& SSHError::closedBeforeReadyDetail()
{
    // Built on first use and kept for the life of the program, so every caller gets the same text.
    static const QString text = QStringLiteral("Connection closed before the shell was ready");
    return text;
}

const QString& SSHError::ecdsaNotSupportedDetail()
{
    static const QString text = QStringLiteral("ECDSA keys not yet supported. Use ED25519 or RSA.");
    return text;
}

QString SSHError::description() const
{
    // Kinds that carry a detail or host key add it to a fixed prefix; the rest use fixed text.
    switch (m_kind) {
    case Kind::connectionFailed:
        return QStringLiteral("Connection failed: ") + m_detail;
    case Kind::hostKeyMismatch:
        // Both keys, and the one way on: the user decides whether the change
        // was expected; nothing is trusted again without that.
        return QStringLiteral("Host key mismatch. Received: %1, expected: %2. The server's host key "
                              "has changed. If you know why (the server was reinstalled or "
                              "replaced), choose Forget Host Key in Edit Connection and connect "
                              "again to verify the new key.")
            .arg(m_detail, m_expected);
    case Kind::hostKeyUnverified:
        // The message is built from the host and fingerprint that hostKeyUnverified() stored.
        return QStringLiteral("Unknown host key for ") + m_hostKey.host() + QStringLiteral(": ")
               + m_hostKey.fingerprint();
    case Kind::channelError:
        return QStringLiteral("SSH channel error: ") + m_detail;
    case Kind::authenticationFailed:
        return QStringLiteral("Authentication failed — check credentials");
    case Kind::networkUnavailable:
        return QStringLiteral("Network is unavailable");
    case Kind::timeout:
        return QStringLiteral("Connection timed out");
    case Kind::credentialMissing:
        return QStringLiteral("Credentials not found — re-enter in connection settings");
    }
    // Reached only for a kind outside the enum.
    return QString();
}

const char* SSHError::what() const noexcept
{
    // The text is rebuilt into m_what on each call. The returned pointer stays valid until what()
    // is called again or the error is destroyed.
    m_what = description().toUtf8();
    return m_what.constData();
}
