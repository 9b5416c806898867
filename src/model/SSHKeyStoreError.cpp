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
    }
    return QString();
}
