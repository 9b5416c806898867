#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

// A failure of the keychain service. Travels through QFutures; the status of
// the three "failed" cases is the store's status code in decimal.
class KeychainError : public QException
{
public:
    enum class Kind { saveFailed, loadFailed, deleteFailed, itemNotFound, unexpectedData, authFailed };

    static KeychainError saveFailed(int status) { return KeychainError(Kind::saveFailed, status); }
    static KeychainError loadFailed(int status) { return KeychainError(Kind::loadFailed, status); }
    static KeychainError deleteFailed(int status) { return KeychainError(Kind::deleteFailed, status); }
    static KeychainError itemNotFound() { return KeychainError(Kind::itemNotFound, 0); }
    static KeychainError unexpectedData() { return KeychainError(Kind::unexpectedData, 0); }
    // Kept for callers that name it; the keychain here never asks for biometry.
    static KeychainError authFailed() { return KeychainError(Kind::authFailed, 0); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }

    // The user-facing text, e.g. "Keyring save failed: -25291".
    QString description() const;

    void raise() const override { throw *this; }
    KeychainError* clone() const override { return new KeychainError(*this); }
    const char* what() const noexcept override;

    friend bool operator==(const KeychainError& a, const KeychainError& b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status;
    }

private:
    KeychainError(Kind kind, int status);

    Kind m_kind;
    int m_status;
    QByteArray m_what;
};
