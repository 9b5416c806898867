/*
 * Compares a server's host-key fingerprint with the one the profile expects, and builds that
 * fingerprint from a libssh key: the key is exported as base64, decoded back to its blob, hashed
 * and written unpadded.
 */
#include "session/HostKeyValidationDelegate.h"

#include <QCryptographicHash>

#include <libssh/libssh.h>

#include <utility>

HostKeyValidationDelegate::HostKeyValidationDelegate(std::optional<QString> expectedFingerprint)
    : m_expected(std::move(expectedFingerprint))
{
}

HostKeyValidationDelegate::Decision HostKeyValidationDelegate::validate(const QString& fingerprint) const
{
    // Nothing expected means nothing pinned, so the user decides rather than the key being
    // accepted.
    if (!m_expected)
        return Decision::ask;
    return *m_expected == fingerprint ? Decision::accept : Decision::mismatch;
}

QString HostKeyValidationDelegate::fingerprintOfBlob(const QByteArray& publicKeyBlob)
{
    const QByteArray digest = QCryptographicHash::hash(publicKeyBlob, QCryptographicHash::Sha256);
    QByteArray text = digest.toBase64(QByteArray::Base64Encoding);
    // The 32-byte digest gives 44 Base64 characters ending in one "="; dropping it leaves 43, plus
    // "SHA256:" makes 50.
    text.replace("=", "");
    return QStringLiteral("SHA256:") + QString::fromLatin1(text);
}

QString HostKeyValidationDelegate::hostKeyFingerprint(ssh_key_struct* key)
{
    // The key's base64 export is its SSH wire encoding, the public-key blob.
    char* base64 = nullptr;
    if (!key || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK || !base64)
        return QString();
    const QByteArray blob = QByteArray::fromBase64(QByteArray(base64));
    // Freed by libssh's own call once its text has been copied into the blob.
    ssh_string_free_char(base64);
    if (blob.isEmpty())
        return QString();
    return fingerprintOfBlob(blob);
}

QString HostKeyValidationDelegate::hostKeyAlgorithm(ssh_key_struct* key)
{
    const char* name = key ? ssh_key_type_to_char(ssh_key_type(key)) : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}
