#include "model/SSHKeyStoreError.h"

SSHKeyStoreError::SSHKeyStoreError(Kind kind, const QString& reason)
    : m_kind(kind), m_reason(reason), m_what(description().toUtf8())
{
}

QString SSHKeyStoreError::description() const
{
    switch (m_kind) {
    case Kind::unrecognizedKeyFormat:
        return QStringLiteral("Unrecognized SSH key format. Supported: ED25519, RSA, ECDSA.");
    case Kind::fileWriteFailed:
        return QStringLiteral("The key list could not be saved: ") + m_reason;
    case Kind::passphraseRequired:
        return QStringLiteral("This key is protected by a passphrase. Enter its passphrase to import it.");
    case Kind::wrongPassphrase:
        return QStringLiteral("The passphrase does not open this key. Check it and try again.");
    }
    return QString();
}
