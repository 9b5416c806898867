#include "platform/PrivateKeyDecoder.h"

#include "platform/SecureBuffer.h"

#include <QList>

#include <libssh/libssh.h>

#include <cstring>

namespace {

// Supplies the given passphrase to the key parser. Without one it refuses,
// so that the parser never falls back to prompting on a terminal.
int passphraseCallback(const char* /*prompt*/, char* buffer, size_t length, int /*echo*/, int /*verify*/,
                       void* userdata)
{
    const SecureBuffer* passphrase = static_cast<const SecureBuffer*>(userdata);
    if (!passphrase || length == 0 || size_t(passphrase->size()) >= length)
        return -1;
    std::memcpy(buffer, passphrase->constData(), size_t(passphrase->size()));
    buffer[passphrase->size()] = '\0';
    return 0;
}

// The cipher named by an "openssh-key-v1" key text, or none when the text is
// not one.
std::optional<QByteArray> openSSHCipher(const QByteArray& keyText)
{
    static const QByteArray begin("-----BEGIN OPENSSH PRIVATE KEY-----");
    static const QByteArray end("-----END OPENSSH PRIVATE KEY-----");
    const qsizetype from = keyText.indexOf(begin);
    const qsizetype to = keyText.indexOf(end);
    if (from < 0 || to < from)
        return std::nullopt;
    // The decoded blob holds the private key itself when it is not
    // encrypted: every copy is wiped before it is let go.
    QByteArray body = keyText.mid(from + begin.size(), to - from - begin.size());
    QByteArray compact = body.simplified().replace(' ', QByteArray());
    QByteArray blob = QByteArray::fromBase64(compact);
    SecureBuffer::wipe(body);
    SecureBuffer::wipe(compact);
    static const QByteArray magic("openssh-key-v1\0", 15);
    std::optional<QByteArray> cipher;
    if (blob.startsWith(magic) && blob.size() >= magic.size() + 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(blob.constData() + magic.size());
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        if (quint64(blob.size() - magic.size() - 4) >= length)
            cipher = blob.mid(magic.size() + 4, qsizetype(length));
    }
    SecureBuffer::wipe(blob);
    return cipher;
}

} // namespace

bool PrivateKeyDecoder::isEncrypted(const QByteArray& keyText)
{
    if (const std::optional<QByteArray> cipher = openSSHCipher(keyText))
        return *cipher != "none";
    // PEM: "Proc-Type: 4,ENCRYPTED"; PKCS#8: "BEGIN ENCRYPTED PRIVATE KEY".
    return keyText.contains("ENCRYPTED");
}

namespace {

// Reads the NUL-terminated key text with the passphrase (null: none).
ssh_key readKey(const char* keyText, qsizetype length, const SecureBuffer* passphrase,
                PrivateKeyDecoder::Outcome* outcome)
{
    const auto report = [outcome](PrivateKeyDecoder::Outcome value) {
        if (outcome)
            *outcome = value;
    };
    if (qstrlen(keyText) != size_t(length)) {
        report(PrivateKeyDecoder::Outcome::unreadable);
        return nullptr;
    }
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(keyText, passphrase ? passphrase->constData() : nullptr,
                                                 passphraseCallback,
                                                 const_cast<SecureBuffer*>(passphrase), &key);
    if (rc == SSH_OK && key) {
        report(PrivateKeyDecoder::Outcome::opened);
        return key;
    }
    if (key)
        ssh_key_free(key);
    if (!PrivateKeyDecoder::isEncrypted(QByteArray::fromRawData(keyText, length)))
        report(PrivateKeyDecoder::Outcome::unreadable);
    else
        report(passphrase ? PrivateKeyDecoder::Outcome::wrongPassphrase
                          : PrivateKeyDecoder::Outcome::passphraseRequired);
    return nullptr;
}

} // namespace

ssh_key_struct* PrivateKeyDecoder::decode(const QByteArray& keyText, const std::optional<QString>& passphrase,
                                          Outcome* outcome)
{
    std::optional<SecureBuffer> secret;
    if (passphrase)
        secret = SecureBuffer::fromText(*passphrase).value_or(SecureBuffer());
    return readKey(keyText.constData(), keyText.size(), secret ? &*secret : nullptr, outcome);
}

ssh_key_struct* PrivateKeyDecoder::decode(const SecureBuffer& keyText, const SecureBuffer* passphrase,
                                          Outcome* outcome)
{
    return readKey(keyText.constData(), keyText.size(), passphrase, outcome);
}

PrivateKeyDecoder::Outcome PrivateKeyDecoder::check(const QByteArray& keyText, const std::optional<QString>& passphrase)
{
    Outcome outcome = Outcome::unreadable;
    if (ssh_key key = decode(keyText, passphrase, &outcome))
        ssh_key_free(key);
    return outcome;
}
