#include "session/SSHAuthenticationMethod.h"

#include "platform/PrivateKeyDecoder.h"
#include "session/SSHError.h"

#include <QStringDecoder>

#include <libssh/libssh.h>

#include <cstring>
#include <utility>

namespace {

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

} // namespace

SSHAuthenticationMethod makeAuthenticationMethod(const SSHCredential& credential)
{
    SSHAuthenticationMethod method;
    method.m_username = credential.username();
    if (const SSHCredential::Password* password = credential.passwordPayload()) {
        method.m_kind = SSHAuthenticationMethod::Kind::password;
        method.m_password = password->password.toUtf8();
        return method;
    }
    const SSHCredential::PrivateKey* privateKey = credential.privateKeyPayload();
    if (!privateKey)
        throw SSHError::authenticationFailed();

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(privateKey->pemData);
    if (decoder.hasError() || privateKey->pemData.contains('\0'))
        throw SSHError::authenticationFailed();

    ssh_key key = PrivateKeyDecoder::decode(privateKey->pemData, privateKey->passphrase);
    if (!key)
        throw SSHError::authenticationFailed();
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519:
        method.m_kind = SSHAuthenticationMethod::Kind::ed25519Key;
        break;
    case SSH_KEYTYPE_RSA:
        method.m_kind = SSHAuthenticationMethod::Kind::rsaKey;
        break;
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
        if (m_key)
            ssh_key_free(m_key);
        wipe(m_password);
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
    wipe(m_password);
}
