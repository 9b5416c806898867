/*
 * Turns a saved credential into a single sign-in method before any network traffic, and owns the
 * libssh key that parsing produces. A password credential is shared as it is. A key credential has
 * its bytes checked, is decoded, and is accepted only as Ed25519 or RSA. The move operations hand
 * the key's ownership over so that exactly one object frees it.
 */
#include "session/SSHAuthenticationMethod.h"

#include "platform/PrivateKeyDecoder.h"
#include "platform/Utf8Scan.h"
#include "session/SSHError.h"

#include <libssh/libssh.h>

#include <utility>

SSHAuthenticationMethod makeAuthenticationMethod(const SSHCredential& credential)
{
    SSHAuthenticationMethod method;
    method.m_username = credential.username();
    if (const SSHCredential::Password* password = credential.passwordPayload()) {
        method.m_kind = SSHAuthenticationMethod::Kind::password;
        // A password payload without a buffer gets an empty shared one, so the method still holds
        // a buffer to read.
        method.m_password = password->password ? password->password : shareSecret(SecureBuffer());
        return method;
    }
    const SSHCredential::PrivateKey* privateKey = credential.privateKeyPayload();
    if (!privateKey || !privateKey->pemData)
        throw SSHError::authenticationFailed();

    const SecureBuffer& pem = *privateKey->pemData;
    // Bytes that are not valid UTF-8, or that contain a NUL, fail as authenticationFailed before
    // the decoder sees them.
    if (!utf8scan::isValid(pem.view()) || pem.view().contains('\0'))
        throw SSHError::authenticationFailed();

    ssh_key key = PrivateKeyDecoder::decode(pem, privateKey->passphrase.get());
    if (!key)
        throw SSHError::authenticationFailed();
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519:
        method.m_kind = SSHAuthenticationMethod::Kind::ed25519Key;
        break;
    case SSH_KEYTYPE_RSA:
        method.m_kind = SSHAuthenticationMethod::Kind::rsaKey;
        break;
    // The method does not own the key yet, so it must be freed here before throwing or nothing
    // would release it.
    default:
        ssh_key_free(key);
        throw SSHError::connectionFailed(SSHError::ecdsaNotSupportedDetail());
    }
    method.m_key = key;
    return method;
}

SSHAuthenticationMethod::SSHAuthenticationMethod(SSHAuthenticationMethod&& other) noexcept
    : m_kind(other.m_kind),
      m_username(std::move(other.m_username)),
      m_password(std::move(other.m_password)),
      m_key(std::exchange(other.m_key, nullptr))
{
}

SSHAuthenticationMethod& SSHAuthenticationMethod::operator=(SSHAuthenticationMethod&& other) noexcept
{
    if (this != &other) {
        // This object's own key is released before it takes the other's. exchange() leaves the
        // other object null, so its destructor frees nothing.
        if (m_key)
            ssh_key_free(m_key);
        m_kind = other.m_kind;
        m_username = std::move(other.m_username);
        m_password = std::move(other.m_password);
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

SSHAuthenticationMethod::~SSHAuthenticationMethod()
{
    if (m_key)
        ssh_key_free(m_key);
}

const SecureBuffer& SSHAuthenticationMethod::password() const
{
    // With no password this returns a shared empty buffer, so the reference is always valid.
    static const SecureBuffer none;
    return m_password ? *m_password : none;
}
