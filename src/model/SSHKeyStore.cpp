#include "model/SSHKeyStore.h"

#include "model/KeychainService.h"
#include "platform/PrivateFiles.h"
#include "platform/PrivateKeyDecoder.h"
#include "platform/StaleFiles.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <utility>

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
    // A folder that cannot be made shows up later as a failed write. The
    // list and its kept-aside copies are the user's alone; what an earlier
    // version left open to others is narrowed.
    PrivateFiles::makeFolder(m_directory);
    PrivateFiles::narrow(m_directory);
    PrivateFiles::narrow(m_filePath);
    for (const QString& name :
         QDir(m_directory).entryList({fileName() + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden))
        PrivateFiles::narrow(QDir(m_directory).filePath(name));
    // Half-written copies of the list that a killed run left behind. Those
    // of earlier versions ("ssh_keys.json.AbCdEf") cannot be told from a
    // user's own copies and stay.
    StaleFiles::remove(m_directory, StaleFiles::temporaryNames(fileName()));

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
    int unreadable = 0;
    const bool isList = parseError.error == QJsonParseError::NoError && document.isArray();
    if (isList) {
        const QJsonArray array = document.array();
        for (const QJsonValue& value : array) {
            std::optional<SSHKey> key;
            if (value.isObject())
                key = SSHKey::fromJson(value.toObject());
            if (key)
                keys.append(*key);
            else
                ++unreadable;
        }
    }
    m_keys = keys;
    if (isList && unreadable == 0)
        return;

    m_fileUnreadable = true;
    m_keptAsidePath = keepAsideCopy();
    const QString what = isList ? (unreadable == 1 ? QStringLiteral("One saved SSH key could not be read and is not listed.")
                                                   : QStringLiteral("%1 saved SSH keys could not be read and are not listed.")
                                                         .arg(unreadable))
                                : QStringLiteral("The list of saved SSH keys could not be read.");
    const QString where = m_keptAsidePath.isEmpty()
        ? QStringLiteral("The original file \"%1\" is kept until the list is next saved.").arg(m_filePath)
        : QStringLiteral("The original file was kept as \"%1\".").arg(m_keptAsidePath);
    m_loadNotice = what + QLatin1Char(' ') + where;
    qCWarning(lcKeyStore).noquote() << *m_loadNotice;
}

QString SSHKeyStore::keepAsideCopy()
{
    const QByteArray original = WholeFile::read(m_filePath, 64 * 1024 * 1024).bytes.value_or(QByteArray());
    const QString prefix = fileName() + QStringLiteral(".unreadable-");
    const QStringList earlier = QDir(m_directory).entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QString& name : earlier) {
        const QString path = QDir(m_directory).filePath(name);
        if (WholeFile::read(path, original.size()).bytes == original)
            return path;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_filePath + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = m_filePath + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return WholeFile::write(target, original) ? target : QString();
}

QFuture<std::optional<QString>> SSHKeyStore::takeLoadNotice()
{
    return m_worker->run([this] { return std::exchange(m_loadNotice, std::nullopt); });
}

void SSHKeyStore::setAsideUnreadableFile()
{
    if (!QFileInfo::exists(m_filePath) || (!m_keptAsidePath.isEmpty() && QFileInfo::exists(m_keptAsidePath))) {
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

    PrivateFiles::makeFolder(m_directory);
    QString reason;
    if (!WholeFile::write(m_filePath, bytes, &reason))
        throw SSHKeyStoreError::fileWriteFailed(QStringLiteral("\"%1\": %2").arg(m_filePath, reason));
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
        for (const SSHKey& key : std::as_const(m_keys)) {
            if (key.id() == id)
                m_deletedNames.insert(id, key.name());
        }
        m_keys = keys;
        if (changed)
            Q_EMIT keysChanged(m_keys);
    });
}

QFuture<std::optional<QString>> SSHKeyStore::keyName(const QUuid& id)
{
    return m_worker->run([this, id]() -> std::optional<QString> {
        for (const SSHKey& key : std::as_const(m_keys)) {
            if (key.id() == id)
                return key.name();
        }
        if (const auto found = m_deletedNames.constFind(id); found != m_deletedNames.constEnd())
            return *found;
        return std::nullopt;
    });
}

QFuture<SSHKey> SSHKeyStore::importKey(const QString& pem, const QString& name,
                                       const std::optional<QString>& passphrase)
{
    return m_worker->run([this, pem, name, passphrase]() -> SSHKey {
        const QString trimmed = pem.trimmed();
        const SSHKey::KeyType type = detectKeyType(trimmed);
        const QByteArray bytes = trimmed.toUtf8();
        // Only a key that opens is stored (an encrypted one with the
        // passphrase that opens it); otherwise it would fail much later, at
        // a sign-in.
        switch (PrivateKeyDecoder::check(bytes, passphrase)) {
        case PrivateKeyDecoder::Outcome::passphraseRequired:
            throw SSHKeyStoreError::passphraseRequired();
        case PrivateKeyDecoder::Outcome::wrongPassphrase:
            throw SSHKeyStoreError::wrongPassphrase();
        case PrivateKeyDecoder::Outcome::unreadable:
            throw SSHKeyStoreError::unrecognizedKeyFormat();
        case PrivateKeyDecoder::Outcome::opened:
            break;
        }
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
            QFuture<void> saved = m_keychain.saveSSHKey(bytes, id, passphrase, name);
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
