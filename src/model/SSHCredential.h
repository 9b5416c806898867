#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// What a connection signs in with: a user name and either a password or the
// text of a private key with its optional passphrase. Made by the keychain
// service from a profile and handed to the SSH layer; never stored, logged or
// shown.
class SSHCredential
{
public:
    struct Password
    {
        QString password;
    };

    struct PrivateKey
    {
        QByteArray pemData;                // the key's text exactly as stored
        std::optional<QString> passphrase; // none: the key was imported without one
    };

    using Payload = std::variant<Password, PrivateKey>;

    SSHCredential(QString username, Payload payload)
        : m_username(std::move(username)), m_payload(std::move(payload))
    {
    }

    static SSHCredential password(QString username, QString password)
    {
        return SSHCredential(std::move(username), Password{std::move(password)});
    }

    static SSHCredential privateKey(QString username, QByteArray pemData,
                                    std::optional<QString> passphrase)
    {
        return SSHCredential(std::move(username),
                             PrivateKey{std::move(pemData), std::move(passphrase)});
    }

    const QString& username() const { return m_username; }
    const Payload& payload() const { return m_payload; }

    bool isPassword() const { return std::holds_alternative<Password>(m_payload); }
    bool isPrivateKey() const { return std::holds_alternative<PrivateKey>(m_payload); }

    // The payload's parts; nullptr when the payload is of the other kind.
    const Password* passwordPayload() const { return std::get_if<Password>(&m_payload); }
    const PrivateKey* privateKeyPayload() const { return std::get_if<PrivateKey>(&m_payload); }

private:
    QString m_username;
    Payload m_payload;
};
