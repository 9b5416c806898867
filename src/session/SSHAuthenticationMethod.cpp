#include "session/SSHAuthenticationMethod.h"

#include "session/SSHError.h"

#include <QStringDecoder>

#include <libssh/libssh.h>

#include <cstring>
#include <utility>

namespace {

// Supplies the stored passphrase to the key parser. Without a passphrase it
// refuses, so that the parser never falls back to prompting on a terminal.
int passphraseCallback(const char* /*prompt*/, char* buffer, size_t length, int /*echo*/, int /*verify*/,
                       void* userdata)
{
    const QByteArray* passphrase = static_cast<const QByteArray*>(userdata);
    if (!passphrase || passphrase->isNull() || length == 0 || size_t(passphrase->size()) >= length)
        return -1;
    std::memcpy(buffer, passphrase->constData(), size_t(passphrase->size()));
    buffer[passphrase->size()] = '\0';
    return 0;
}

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

    QByteArray passphrase;
    if (privateKey->passphrase)
        passphrase = privateKey->passphrase->toUtf8();
    const QByteArray keyText = privateKey->pemData;
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(keyText.constData(),
                                                 privateKey->passphrase ? passphrase.constData() : nullptr,
                                                 passphraseCallback, privateKey->passphrase ? &passphrase : nullptr,
                                                 &key);
    wipe(passphrase);
    if (rc != SSH_OK || !key) {
        if (key)
            ssh_key_free(key);
        throw SSHError::authenticationFailed();
    }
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
