#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// The metadata of one imported private key. The key text itself and its
// passphrase live in the keychain under accounts named after `id`; this
// record is what the imported-key file "ssh_keys.json" holds.
class SSHKey
{
public:
    enum class KeyType { ed25519, rsa, ecdsa };

    static QList<KeyType> allKeyTypes();
    static QString keyTypeRawValue(KeyType type);
    // Exact and case-sensitive: any other text gives no value.
    static std::optional<KeyType> keyTypeFromRawValue(const QString& rawValue);

    // Keychain account of a key's text and of its passphrase.
    static QString keychainAccount(const QUuid& keyID);
    static QString passphraseKeychainAccount(const QUuid& keyID);

    // A key with a new random id, created now, named and typed as given.
    SSHKey(const QString& name, KeyType keyType, const QString& keychainTag, bool hasPassphrase,
           const std::optional<QString>& publicKeyComment = std::nullopt);
    SSHKey(const QUuid& id, const QString& name, KeyType keyType, const QString& keychainTag,
           bool hasPassphrase, const std::optional<QString>& publicKeyComment,
           const QDateTime& createdAt);

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    KeyType keyType() const { return m_keyType; }
    QString keychainTag() const { return m_keychainTag; }
    bool hasPassphrase() const { return m_hasPassphrase; }
    std::optional<QString> publicKeyComment() const { return m_publicKeyComment; }
    QDateTime createdAt() const { return m_createdAt; }

    void setId(const QUuid& id) { m_id = id; }
    void setName(const QString& name) { m_name = name; }
    void setKeyType(KeyType type) { m_keyType = type; }
    void setKeychainTag(const QString& tag) { m_keychainTag = tag; }
    void setHasPassphrase(bool has) { m_hasPassphrase = has; }
    void setPublicKeyComment(const std::optional<QString>& comment) { m_publicKeyComment = comment; }
    void setCreatedAt(const QDateTime& at) { m_createdAt = at; }

    // Field-by-field comparison (times to the millisecond).
    friend bool operator==(const SSHKey& a, const SSHKey& b);

    // The JSON object of the key file: "id" (upper-case UUID text), "name",
    // "keyType" (raw value), "keychainTag", "hasPassphrase", "publicKeyComment"
    // (left out when there is none) and "createdAt" (seconds since
    // 2001-01-01 00:00:00 UTC, with fractions).
    QJsonObject toJson() const;
    // Every key but "publicKeyComment" (missing or null: none) is required;
    // an unknown key type, a malformed id or a value of the wrong kind gives
    // no value. Unknown keys are ignored.
    static std::optional<SSHKey> fromJson(const QJsonObject& object);

    // The type of a private key read from the key itself: the marker line
    // "-----BEGIN RSA PRIVATE KEY-----" or "-----BEGIN EC PRIVATE KEY-----",
    // or, for "-----BEGIN OPENSSH PRIVATE KEY-----", the type name of the
    // first public key inside the key blob (readable even when the private
    // part is encrypted). Leading and trailing white space is ignored. Any
    // other text, a damaged blob or another key type gives no value.
    static std::optional<KeyType> detectKeyType(const QString& keyText);

private:
    QUuid m_id;
    QString m_name;
    KeyType m_keyType = KeyType::ed25519;
    QString m_keychainTag;
    bool m_hasPassphrase = false;
    std::optional<QString> m_publicKeyComment;
    QDateTime m_createdAt;
};

Q_DECLARE_METATYPE(SSHKey)
