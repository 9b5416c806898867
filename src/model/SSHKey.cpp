#include "model/SSHKey.h"

#include "model/UuidText.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the origin of
// the stored creation times.
constexpr double referenceDateOffset = 978307200.0;

const QString beginOpenSSH = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----");
const QString endOpenSSH = QStringLiteral("-----END OPENSSH PRIVATE KEY-----");
const QString beginRSA = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----");
const QString endRSA = QStringLiteral("-----END RSA PRIVATE KEY-----");
const QString beginEC = QStringLiteral("-----BEGIN EC PRIVATE KEY-----");
const QString endEC = QStringLiteral("-----END EC PRIVATE KEY-----");

// Reads the SSH wire format: big-endian 32-bit lengths before each string.
class BlobReader
{
public:
    explicit BlobReader(const QByteArray& data) : m_data(data) {}

    bool skip(qsizetype count)
    {
        if (count < 0 || m_data.size() - m_pos < count)
            return false;
        m_pos += count;
        return true;
    }

    std::optional<quint32> uint32()
    {
        if (m_data.size() - m_pos < 4)
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData() + m_pos);
        m_pos += 4;
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }

    std::optional<QByteArray> string()
    {
        const auto length = uint32();
        if (!length || quint64(m_data.size() - m_pos) < *length)
            return std::nullopt;
        QByteArray value = m_data.mid(m_pos, qsizetype(*length));
        m_pos += qsizetype(*length);
        return value;
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

std::optional<SSHKey::KeyType> keyTypeFromAlgorithmName(const QByteArray& name)
{
    if (name == "ssh-ed25519")
        return SSHKey::KeyType::ed25519;
    if (name == "ssh-rsa")
        return SSHKey::KeyType::rsa;
    if (name == "ecdsa-sha2-nistp256" || name == "ecdsa-sha2-nistp384"
        || name == "ecdsa-sha2-nistp521")
        return SSHKey::KeyType::ecdsa;
    return std::nullopt;
}

// The type name of the first public key of an "openssh-key-v1" blob. The
// public keys stand before the (possibly encrypted) private part, so this
// works without the passphrase.
std::optional<SSHKey::KeyType> openSSHBlobKeyType(const QByteArray& blob)
{
    static const QByteArray magic("openssh-key-v1\0", 15);
    if (!blob.startsWith(magic))
        return std::nullopt;
    BlobReader reader(blob);
    reader.skip(magic.size());
    const auto cipher = reader.string();
    const auto kdf = reader.string();
    const auto kdfOptions = reader.string();
    const auto count = reader.uint32();
    if (!cipher || !kdf || !kdfOptions || !count || *count < 1)
        return std::nullopt;
    const auto publicKey = reader.string();
    if (!publicKey)
        return std::nullopt;
    BlobReader keyReader(*publicKey);
    const auto typeName = keyReader.string();
    if (!typeName)
        return std::nullopt;
    return keyTypeFromAlgorithmName(*typeName);
}

// Lines of the text without their line endings, blank ones kept.
QStringList lines(const QString& text)
{
    QStringList result = text.split(QLatin1Char('\n'));
    for (QString& line : result) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return result;
}

} // namespace

QList<SSHKey::KeyType> SSHKey::allKeyTypes()
{
    return {KeyType::ed25519, KeyType::rsa, KeyType::ecdsa};
}

QString SSHKey::keyTypeRawValue(KeyType type)
{
    switch (type) {
    case KeyType::ed25519:
        return QStringLiteral("ed25519");
    case KeyType::rsa:
        return QStringLiteral("rsa");
    case KeyType::ecdsa:
        return QStringLiteral("ecdsa");
    }
    return QString();
}

std::optional<SSHKey::KeyType> SSHKey::keyTypeFromRawValue(const QString& rawValue)
{
    for (KeyType type : allKeyTypes()) {
        if (keyTypeRawValue(type) == rawValue)
            return type;
    }
    return std::nullopt;
}

QString SSHKey::keychainAccount(const QUuid& keyID)
{
    return QStringLiteral("com.brisvane.sshkey.") + uuidText(keyID);
}

QString SSHKey::passphraseKeychainAccount(const QUuid& keyID)
{
    return QStringLiteral("com.brisvane.sshkey.passphrase.") + uuidText(keyID);
}

SSHKey::SSHKey(const QString& name, KeyType keyType, const QString& keychainTag,
               bool hasPassphrase, const std::optional<QString>& publicKeyComment)
    : SSHKey(QUuid::createUuid(), name, keyType, keychainTag, hasPassphrase, publicKeyComment,
             QDateTime::currentDateTimeUtc())
{
}

SSHKey::SSHKey(const QUuid& id, const QString& name, KeyType keyType, const QString& keychainTag,
               bool hasPassphrase, const std::optional<QString>& publicKeyComment,
               const QDateTime& createdAt)
    : m_id(id),
      m_name(name),
      m_keyType(keyType),
      m_keychainTag(keychainTag),
      m_hasPassphrase(hasPassphrase),
      m_publicKeyComment(publicKeyComment),
      m_createdAt(createdAt)
{
}

bool operator==(const SSHKey& a, const SSHKey& b)
{
    return a.m_id == b.m_id && a.m_name == b.m_name && a.m_keyType == b.m_keyType
        && a.m_keychainTag == b.m_keychainTag && a.m_hasPassphrase == b.m_hasPassphrase
        && a.m_publicKeyComment == b.m_publicKeyComment
        && a.m_createdAt.toMSecsSinceEpoch() == b.m_createdAt.toMSecsSinceEpoch();
}

QJsonObject SSHKey::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidText(m_id));
    object.insert(QStringLiteral("name"), m_name);
    object.insert(QStringLiteral("keyType"), keyTypeRawValue(m_keyType));
    object.insert(QStringLiteral("keychainTag"), m_keychainTag);
    object.insert(QStringLiteral("hasPassphrase"), m_hasPassphrase);
    if (m_publicKeyComment)
        object.insert(QStringLiteral("publicKeyComment"), *m_publicKeyComment);
    object.insert(QStringLiteral("createdAt"),
                  double(m_createdAt.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset);
    return object;
}

std::optional<SSHKey> SSHKey::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue keyType = object.value(QStringLiteral("keyType"));
    const QJsonValue keychainTag = object.value(QStringLiteral("keychainTag"));
    const QJsonValue hasPassphrase = object.value(QStringLiteral("hasPassphrase"));
    const QJsonValue comment = object.value(QStringLiteral("publicKeyComment"));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));

    if (!id.isString() || !name.isString() || !keyType.isString() || !keychainTag.isString()
        || !hasPassphrase.isBool() || !createdAt.isDouble())
        return std::nullopt;
    if (!(comment.isUndefined() || comment.isNull() || comment.isString()))
        return std::nullopt;

    const auto uuid = uuidFromText(id.toString());
    const auto type = keyTypeFromRawValue(keyType.toString());
    const double seconds = createdAt.toDouble();
    if (!uuid || !type || !std::isfinite(seconds))
        return std::nullopt;
    const double msecs = std::round((seconds + referenceDateOffset) * 1000.0);
    if (std::fabs(msecs) > 8.64e18)
        return std::nullopt;

    std::optional<QString> publicKeyComment;
    if (comment.isString())
        publicKeyComment = comment.toString();
    return SSHKey(*uuid, name.toString(), *type, keychainTag.toString(), hasPassphrase.toBool(),
                  publicKeyComment, QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC));
}

std::optional<SSHKey::KeyType> SSHKey::detectKeyType(const QString& keyText)
{
    const QStringList all = lines(keyText.trimmed());
    if (all.isEmpty())
        return std::nullopt;
    const QString first = all.first().trimmed();

    const auto endIndex = [&](const QString& endLine) -> qsizetype {
        for (qsizetype i = 1; i < all.size(); ++i) {
            if (all.at(i).trimmed() == endLine)
                return i;
        }
        return -1;
    };

    if (first == beginRSA)
        return endIndex(endRSA) > 1 ? std::optional(KeyType::rsa) : std::nullopt;
    if (first == beginEC)
        return endIndex(endEC) > 1 ? std::optional(KeyType::ecdsa) : std::nullopt;
    if (first != beginOpenSSH)
        return std::nullopt;

    const qsizetype end = endIndex(endOpenSSH);
    if (end < 2)
        return std::nullopt;
    QByteArray base64;
    for (qsizetype i = 1; i < end; ++i)
        base64 += all.at(i).trimmed().toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return openSSHBlobKeyType(*decoded);
}
