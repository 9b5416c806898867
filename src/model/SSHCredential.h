#pragma once

#include "platform/SecureBuffer.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// What a connection signs in with: a user name and either a password or the
// text of a private key with its optional passphrase. Made by the keychain
// service from a profile and handed to the SSH layer; never stored, logged or
// shown.
//
// The secret parts live in secure memory (SecureBuffer) shared by every copy
// of the credential: copying one through futures and threads copies no
// secret, and the bytes are wiped when the last copy lets go of them.
class SSHCredential
{
public:
    struct Password
    {
        SharedSecret password; // UTF-8
    };

    struct PrivateKey
    {
        SharedSecret pemData;    // the key's text exactly as stored
        SharedSecret passphrase; // UTF-8; null: the key was imported without one
    };

    using Payload = std::variant<Password, PrivateKey>;

    SSHCredential(QString username, Payload payload)
        : m_username(std::move(username)), m_payload(std::move(payload))
    {
    }

    static SSHCredential password(QString username, SharedSecret utf8Password)
    {
        return SSHCredential(std::move(username), Password{std::move(utf8Password)});
    }

    // A password typed by the user. Text with an unpaired surrogate has no
    // UTF-8 form and becomes an empty password, which no server accepts.
    static SSHCredential password(QString username, const QString& password)
    {
        return SSHCredential::password(std::move(username),
                                       shareSecret(SecureBuffer::fromText(password).value_or(SecureBuffer())));
    }

    static SSHCredential privateKey(QString username, SharedSecret pemData, SharedSecret passphrase)
    {
        return SSHCredential(std::move(username), PrivateKey{std::move(pemData), std::move(passphrase)});
    }

    static SSHCredential privateKey(QString username, const QByteArray& pemData,
                                    const std::optional<QString>& passphrase)
    {
        SharedSecret phrase;
        if (passphrase)
            phrase = shareSecret(SecureBuffer::fromText(*passphrase).value_or(SecureBuffer()));
        return privateKey(std::move(username), shareSecret(SecureBuffer(pemData)), std::move(phrase));
    }

    const QString& username() const { return m_username; }
    const Payload& payload() const { return m_payload; }

    bool isPassword() const { return std::holds_alternative<Password>(m_payload); }
    bool isPrivateKey() const { return std::holds_alternative<PrivateKey>(m_payload); }

    // The payload's parts; nullptr when the payload is of the other kind.
    const Password* passwordPayload() const { return std::get_if<Password>(&m_payload); }
    const PrivateKey* privateKeyPayload() const { return std::get_if<PrivateKey>(&m_payload); }

    // Lets go of this copy's share of the secret (the bytes are wiped once no
    // other copy holds them); the user name and the kind stay.
    void forgetSecret()
    {
        if (isPassword())
            m_payload = Password{};
        else
            m_payload = PrivateKey{};
    }

private:
    QString m_username;
    Payload m_payload;
};
