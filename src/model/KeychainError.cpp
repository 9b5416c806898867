/*
 * Turns each keyring failure kind into its user-facing text and keeps that text's UTF-8 bytes, so
 * what() can hand out a stable pointer.
 */
#include "model/KeychainError.h"

// description() reads m_kind and m_status, which are declared before m_what and so are already set
// when m_what is built here.
KeychainError::KeychainError(Kind kind, int status)
    : m_kind(kind), m_status(status), m_what(description().toUtf8())
{
}

QString KeychainError::description() const
{
    switch (m_kind) {
    case Kind::saveFailed:
        return QStringLiteral("Keyring save failed: ") + QString::number(m_status);
    case Kind::loadFailed:
        return QStringLiteral("Keyring load failed: ") + QString::number(m_status);
    case Kind::deleteFailed:
        return QStringLiteral("Keyring delete failed: ") + QString::number(m_status);
    case Kind::itemNotFound:
        return QStringLiteral("Keyring item not found");
    case Kind::unexpectedData:
        return QStringLiteral("Unexpected data format in keyring");
    case Kind::authFailed:
        return QStringLiteral("Biometric authentication failed");
    }
    return QString();
}

const char* KeychainError::what() const noexcept
{
    return m_what.constData();
}
