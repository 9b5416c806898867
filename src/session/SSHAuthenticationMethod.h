#pragma once

#include "model/SSHCredential.h"

#include <QByteArray>
#include <QString>

struct ssh_key_struct;

// The one way a connection signs in, made from a credential before any
// network traffic: a password, or a parsed Ed25519 or RSA private key.
// The key's real type, as the key parser reads it, decides the route.
// Holds secrets: never log it, and let it go once signed in (it shares the
// credential's password; the parsed key is freed, and libssh wipes its
// private parts). Move-only (owns the parsed key).
class SSHAuthenticationMethod
{
public:
    enum class Kind { password, ed25519Key, rsaKey };

    SSHAuthenticationMethod(SSHAuthenticationMethod&& other) noexcept;
    SSHAuthenticationMethod& operator=(SSHAuthenticationMethod&& other) noexcept;
    SSHAuthenticationMethod(const SSHAuthenticationMethod&) = delete;
    SSHAuthenticationMethod& operator=(const SSHAuthenticationMethod&) = delete;
    ~SSHAuthenticationMethod();

    Kind kind() const { return m_kind; }
    const QString& username() const { return m_username; }
    // password only: the UTF-8 password (NUL-terminated), in the credential's
    // secure memory.
    const SecureBuffer& password() const;
    // keys only: the parsed private key, owned by this object.
    ssh_key_struct* key() const { return m_key; }

private:
    friend SSHAuthenticationMethod makeAuthenticationMethod(const SSHCredential& credential);
    SSHAuthenticationMethod() = default;

    Kind m_kind = Kind::password;
    QString m_username;
    SharedSecret m_password;
    ssh_key_struct* m_key = nullptr;
};

// Throws SSHError: authenticationFailed for key bytes that are not UTF-8 or a
// key that cannot be read (damaged, or its passphrase missing or wrong);
// connectionFailed(ecdsaNotSupportedDetail()) for any key type other than
// Ed25519 and RSA. Runs before any network traffic.
SSHAuthenticationMethod makeAuthenticationMethod(const SSHCredential& credential);
