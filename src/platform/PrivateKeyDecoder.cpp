#include "platform/PrivateKeyDecoder.h"

#include <QList>

#include <libssh/libssh.h>

#include <cstring>

namespace {

// Supplies the given passphrase to the key parser. Without one it refuses,
// so that the parser never falls back to prompting on a terminal.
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
    const QByteArray body = keyText.mid(from + begin.size(), to - from - begin.size());
    const QByteArray blob = QByteArray::fromBase64(body.simplified().replace(' ', QByteArray()));
    static const QByteArray magic("openssh-key-v1\0", 15);
    if (!blob.startsWith(magic) || blob.size() < magic.size() + 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(blob.constData() + magic.size());
    const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (quint64(blob.size() - magic.size() - 4) < length)
        return std::nullopt;
    return blob.mid(magic.size() + 4, qsizetype(length));
}

} // namespace

bool PrivateKeyDecoder::isEncrypted(const QByteArray& keyText)
{
    if (const std::optional<QByteArray> cipher = openSSHCipher(keyText))
        return *cipher != "none";
    // PEM: "Proc-Type: 4,ENCRYPTED"; PKCS#8: "BEGIN ENCRYPTED PRIVATE KEY".
    return keyText.contains("ENCRYPTED");
}

ssh_key_struct* PrivateKeyDecoder::decode(const QByteArray& keyText, const std::optional<QString>& passphrase,
                                          Outcome* outcome)
{
    const auto report = [outcome](Outcome value) {
        if (outcome)
            *outcome = value;
    };
    if (keyText.contains('\0')) {
        report(Outcome::unreadable);
        return nullptr;
    }
    QByteArray secret;
    if (passphrase)
        secret = passphrase->toUtf8();
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(keyText.constData(), passphrase ? secret.constData() : nullptr,
                                                 passphraseCallback, passphrase ? &secret : nullptr, &key);
    wipe(secret);
    if (rc == SSH_OK && key) {
        report(Outcome::opened);
        return key;
    }
    if (key)
        ssh_key_free(key);
    if (!isEncrypted(keyText))
        report(Outcome::unreadable);
    else
        report(passphrase ? Outcome::wrongPassphrase : Outcome::passphraseRequired);
    return nullptr;
}

PrivateKeyDecoder::Outcome PrivateKeyDecoder::check(const QByteArray& keyText, const std::optional<QString>& passphrase)
{
    Outcome outcome = Outcome::unreadable;
    if (ssh_key key = decode(keyText, passphrase, &outcome))
        ssh_key_free(key);
    return outcome;
}
