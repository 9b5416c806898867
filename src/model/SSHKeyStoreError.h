#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

// A failure of the imported-key store: a key text of no supported kind, an
// encrypted key without the passphrase that opens it, or a key list that
// could not be written to its file.
class SSHKeyStoreError : public QException
{
public:
    enum class Kind { unrecognizedKeyFormat, fileWriteFailed, passphraseRequired, wrongPassphrase };

    static SSHKeyStoreError unrecognizedKeyFormat()
    {
        return SSHKeyStoreError(Kind::unrecognizedKeyFormat, QString());
    }
    // `reason` is the file system's account of the failure.
    static SSHKeyStoreError fileWriteFailed(const QString& reason)
    {
        return SSHKeyStoreError(Kind::fileWriteFailed, reason);
    }

    // An encrypted key imported without its passphrase, or with one that
    // does not open it.
    static SSHKeyStoreError passphraseRequired()
    {
        return SSHKeyStoreError(Kind::passphraseRequired, QString());
    }
    static SSHKeyStoreError wrongPassphrase()
    {
        return SSHKeyStoreError(Kind::wrongPassphrase, QString());
    }

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }

    // "Unrecognized SSH key format. Supported: ED25519, RSA, ECDSA." or
    // "The key list could not be saved: " followed by the reason.
    QString description() const;

    void raise() const override { throw *this; }
    SSHKeyStoreError* clone() const override { return new SSHKeyStoreError(*this); }
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const SSHKeyStoreError& a, const SSHKeyStoreError& b)
    {
        return a.m_kind == b.m_kind && a.m_reason == b.m_reason;
    }

private:
    SSHKeyStoreError(Kind kind, const QString& reason);

    Kind m_kind;
    QString m_reason;
    QByteArray m_what;
};
