#include "model/SSHKeyStore.h"

#include "model/KeychainService.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcKeyStore, "brisvane.keystore")

QString defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

SSHKeyStore::SSHKeyStore(KeychainService& keychain, const QString& directory, QObject* parent)
    : QObject(parent),
      m_keychain(keychain),
      m_directory(directory.isEmpty() ? defaultDirectory() : directory),
      m_filePath(QDir(m_directory).filePath(fileName())),
      m_worker(std::make_unique<SerialWorker>(QStringLiteral("SSHKeyStore")))
{
    m_worker->run([this] { loadNow(); });
}

SSHKeyStore::~SSHKeyStore()
{
    m_worker.reset();
}

SSHKeyStore& SSHKeyStore::shared()
{
    static SSHKeyStore instance(KeychainService::shared());
    return instance;
}

SSHKey::KeyType SSHKeyStore::detectKeyType(const QString& keyText)
{
    const std::optional<SSHKey::KeyType> type = SSHKey::detectKeyType(keyText);
    if (!type)
        throw SSHKeyStoreError::unrecognizedKeyFormat();
    return *type;
}

void SSHKeyStore::loadNow()
{
    // A folder that cannot be made shows up later as a failed write.
    QDir().mkpath(m_directory);

    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_fileUnreadable = true;
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    QList<SSHKey> keys;
    bool readable = parseError.error == QJsonParseError::NoError && document.isArray();
    if (readable) {
        const QJsonArray array = document.array();
        for (const QJsonValue& value : array) {
            std::optional<SSHKey> key;
            if (value.isObject())
                key = SSHKey::fromJson(value.toObject());
            if (!key) {
                readable = false;
                break;
            }
            keys.append(*key);
        }
    }
    if (!readable) {
        m_fileUnreadable = true;
        return;
    }
    m_keys = keys;
}

void SSHKeyStore::setAsideUnreadableFile()
{
    if (!QFileInfo::exists(m_filePath)) {
        m_fileUnreadable = false;
        return;
    }
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_filePath + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = m_filePath + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-')
            + QString::number(n);
    if (!QFile::rename(m_filePath, target))
        throw SSHKeyStoreError::fileWriteFailed(
            QStringLiteral("the unreadable key file could not be kept aside"));
    qCWarning(lcKeyStore) << "The key file could not be read; it was kept as" << target;
    m_fileUnreadable = false;
}

void SSHKeyStore::writeNow(const QList<SSHKey>& keys)
{
    if (m_fileUnreadable)
        setAsideUnreadableFile();

    QJsonArray array;
    for (const SSHKey& key : keys)
        array.append(key.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);

    QDir().mkpath(m_directory);
    QString reason;
    if (!WholeFile::write(m_filePath, bytes, &reason))
        throw SSHKeyStoreError::fileWriteFailed(reason);
}

void SSHKeyStore::addNow(const SSHKey& key)
{
    QList<SSHKey> keys = m_keys;
    keys.append(key);
    writeNow(keys);
    m_keys = keys;
    Q_EMIT keysChanged(m_keys);
}

QFuture<QList<SSHKey>> SSHKeyStore::keys()
{
    return m_worker->run([this] { return m_keys; });
}

QFuture<void> SSHKeyStore::add(const SSHKey& key)
{
    return m_worker->run([this, key] { addNow(key); });
}

QFuture<void> SSHKeyStore::deleteKey(const QUuid& id)
{
    return m_worker->run([this, id] {
        // The list file first: a failed write (a full disk) throws with the
        // list, the file and the keychain as they were. Then the keychain:
        // its error puts the record back in the file, so the user can try
        // again.
        QList<SSHKey> keys = m_keys;
        keys.removeIf([&id](const SSHKey& key) { return key.id() == id; });
        const bool changed = keys.size() != m_keys.size();
        writeNow(keys);
        try {
            QFuture<void> removal = m_keychain.deleteSSHKey(id);
            removal.waitForFinished();
        } catch (...) {
            try {
                writeNow(m_keys);
            } catch (const SSHKeyStoreError&) {
                // The keychain's failure is the one to report.
            }
            throw;
        }
        m_keys = keys;
        if (changed)
            Q_EMIT keysChanged(m_keys);
    });
}

QFuture<SSHKey> SSHKeyStore::importKey(const QString& pem, const QString& name,
                                       const std::optional<QString>& passphrase)
{
    return m_worker->run([this, pem, name, passphrase]() -> SSHKey {
        const QString trimmed = pem.trimmed();
        const SSHKey::KeyType type = detectKeyType(trimmed);
        const QByteArray bytes = trimmed.toUtf8();
        const QUuid id = QUuid::createUuid();

        const auto removeStoredItems = [this, &id] {
            QFuture<void> cleanup = m_keychain.deleteSSHKey(id);
            try {
                cleanup.waitForFinished();
            } catch (const QException&) {
                // The original failure is the one to report.
            }
        };

        try {
            QFuture<void> saved = m_keychain.saveSSHKey(bytes, id, passphrase);
            saved.waitForFinished();
        } catch (...) {
            removeStoredItems();
            throw;
        }

        const SSHKey key(id, name, type, SSHKey::keychainAccount(id), passphrase.has_value(),
                         std::nullopt, QDateTime::currentDateTimeUtc());
        try {
            addNow(key);
        } catch (...) {
            removeStoredItems();
            throw;
        }
        return key;
    });
}
