/*
 * Implements the keyring gateway. It builds account names and item labels. Synchronous *Now steps
 * call SecretStore and turn its status codes into KeychainError. Public methods queue those steps
 * on the serial worker and return futures. Secrets given as text become secure UTF-8 bytes on the
 * caller's thread before the job is queued, while every *Now call runs inside a worker job, so
 * m_store is only used there. Bytes loaded as text are checked for valid UTF-8 before anything
 * treats them as text.
 */
#include "model/KeychainService.h"

#include "model/ConnectionProfile.h"
#include "model/SSHKey.h"
#include "model/UuidText.h"
#include "platform/Utf8Scan.h"

#include <QLoggingCategory>
#include <QStringDecoder>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "brisvane.keychain")

// The text of bytes that are valid UTF-8 throughout; none otherwise.
std::optional<QString> strictUtf8Decode(const QByteArray& bytes)
{
    // Validating first means a bad byte gives none instead of text with replacement characters.
    if (!utf8scan::isValid(bytes))
        return std::nullopt;
    // With ConvertInitialBom, a leading byte order mark stays in the text as U+FEFF instead of
    // being dropped, so the secret comes back exactly as stored.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// The UTF-8 bytes of a text in secure memory; none when it holds an unpaired
// surrogate, which has no UTF-8 form.
std::optional<SharedSecret> secretOfText(const QString& text)
{
    // An unpaired surrogate gives none here, and the callers turn that into unexpectedData inside
    // their jobs.
    std::optional<SecureBuffer> bytes = SecureBuffer::fromText(text);
    if (!bytes)
        return std::nullopt;
    return shareSecret(std::move(*bytes));
}

} // namespace

QString KeychainService::passwordAccount(const QUuid& profileID)
{
    return QStringLiteral("com.brisvane.password.") + uuidText(profileID);
}

QString KeychainService::localTerminalPasswordAccount()
{
    return QStringLiteral("com.brisvane.localTerminal.password");
}

QString KeychainService::aiApiKeyAccount()
{
    return QStringLiteral("com.brisvane.aiApiKey");
}

// Order matters: the passphrase prefix begins with the key prefix, so it must be tested first.
// Otherwise passphrase items would be labelled as keys. Unknown accounts fall back to "Brisvane "
// + account.
QString KeychainService::itemLabel(const QString& account, const QString& subject)
{
    // An empty subject drops the joint as well, so there is never a trailing " for ". For example,
    // "deploy@host" gives "Brisvane password for deploy@host", and a key subject gives "Brisvane
    // SSH key “work”".
    const auto named = [&subject](const QString& what, const QString& joint = QStringLiteral(" for ")) {
        return subject.isEmpty() ? what : what + joint + subject;
    };
    if (account == localTerminalPasswordAccount())
        return QStringLiteral("Brisvane local terminal password");
    if (account == aiApiKeyAccount())
        return QStringLiteral("Brisvane AI service key");
    if (account.startsWith(QStringLiteral("com.brisvane.password.")))
        return named(QStringLiteral("Brisvane password"));
    if (account.startsWith(QStringLiteral("com.brisvane.sshkey.passphrase.")))
        return named(QStringLiteral("Brisvane SSH key passphrase"));
    if (account.startsWith(QStringLiteral("com.brisvane.sshkey.")))
        return named(QStringLiteral("Brisvane SSH key"), QStringLiteral(" "));
    return named(QStringLiteral("Brisvane ") + account);
}

KeychainService::KeychainService(const std::optional<QString>& accessGroup, int storeTimeoutMs)
    : m_accessGroup(accessGroup),
      m_store(storeTimeoutMs),
      m_worker(std::make_unique<SerialWorker>(QStringLiteral("KeychainService")))
{
}

// Members are destroyed in reverse order, so m_worker, whose queued jobs capture this and use
// m_store, goes before m_store.
KeychainService::~KeychainService() = default;

KeychainService& KeychainService::shared()
{
    // A function-local static: it is built on the first call, and C++ makes that construction
    // thread-safe. It uses the default timeout.
    static KeychainService instance;
    return instance;
}

// Every lookup carries the access group, so instances with different groups see separate items.
SecretStore::Query KeychainService::query(const QString& account, bool synchronizable) const
{
    return SecretStore::Query{account, synchronizable, m_accessGroup};
}

void KeychainService::saveNow(const QByteArray& data, const QString& account,
                              bool requireBiometry, bool synchronizable, const QString& subject)
{
    // Without biometry here, an item that would need it is kept on this
    // machine only.
    const SecretStore::Query q = query(account, requireBiometry ? false : synchronizable);
    const QString label = itemLabel(account, subject);
    // This is an upsert. Adding an existing item gives duplicateItem, and then the same query
    // updates its bytes and label in place.
    int status = m_store.add(q, data, label);
    if (status == SecretStore::duplicateItem)
        status = m_store.update(q, data, label);
    // Any other status, including a failed update, is logged with the store's message and thrown
    // with its numeric code.
    if (status != SecretStore::success) {
        qCWarning(lcKeychain) << "Saving an item failed:" << status << m_store.lastErrorMessage();
        throw KeychainError::saveFailed(status);
    }
}

namespace {

// Throws the keychain's error for a failed load.
void checkLoadStatus(int status, const SecretStore& store)
{
    // Absence gets its own kind, without a status, so callers can tell "nothing stored" from a
    // real failure.
    if (status == SecretStore::itemNotFound)
        throw KeychainError::itemNotFound();
    if (status != SecretStore::success) {
        qCWarning(lcKeychain) << "Reading an item failed:" << status << store.lastErrorMessage();
        throw KeychainError::loadFailed(status);
    }
}

} // namespace

QByteArray KeychainService::loadNow(const QString& account, bool synchronizable)
{
    QByteArray data;
    // load fills data only on success. On any failure checkLoadStatus throws and data is
    // discarded.
    checkLoadStatus(m_store.load(query(account, synchronizable), &data), m_store);
    return data;
}

SecureBuffer KeychainService::loadSecretNow(const QString& account, bool synchronizable)
{
    SecureBuffer data;
    // The SecureBuffer overload of load is used, so the secret never passes through an ordinary
    // QByteArray.
    checkLoadStatus(m_store.load(query(account, synchronizable), &data), m_store);
    return data;
}

std::optional<SharedSecret> KeychainService::loadTextSecretNow(const QString& account, bool synchronizable)
{
    SecureBuffer data = loadSecretNow(account, synchronizable);
    // The bytes are checked in place and never decoded to a QString. Invalid UTF-8 gives none, and
    // the loaded buffer is dropped.
    if (!utf8scan::isValid(data.view()))
        return std::nullopt;
    return shareSecret(std::move(data));
}

bool KeychainService::deleteNow(const QString& account, bool synchronizable)
{
    // A missing item gives false rather than an error, so deleting twice is harmless.
    const int status = m_store.remove(query(account, synchronizable));
    if (status == SecretStore::success)
        return true;
    if (status == SecretStore::itemNotFound)
        return false;
    qCWarning(lcKeychain) << "Deleting an item failed:" << status << m_store.lastErrorMessage();
    throw KeychainError::deleteFailed(status);
}

std::optional<QString> KeychainService::loadPassphraseNow(const QUuid& keyID)
{
    // Device-only, matching saveSSHKey. Every keyring error, not found included, becomes none, as
    // does non-UTF-8 data.
    try {
        return strictUtf8Decode(loadNow(SSHKey::passphraseKeychainAccount(keyID), false));
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

QFuture<void> KeychainService::save(const QByteArray& data, const QString& account,
                                    bool requireBiometry, bool synchronizable)
{
    // Arguments are captured by value, so the caller's objects may go once this returns. this is
    // captured too, so the service must outlive the job.
    return m_worker->run([this, data, account, requireBiometry, synchronizable] {
        saveNow(data, account, requireBiometry, synchronizable);
    });
}

QFuture<QByteArray> KeychainService::load(const QString& account, bool synchronizable)
{
    return m_worker->run([this, account, synchronizable] { return loadNow(account, synchronizable); });
}

QFuture<SharedSecret> KeychainService::loadSecret(const QString& account, bool synchronizable)
{
    return m_worker->run(
        [this, account, synchronizable] { return shareSecret(loadSecretNow(account, synchronizable)); });
}

QFuture<bool> KeychainService::deleteItem(const QString& account, bool synchronizable)
{
    return m_worker->run(
        [this, account, synchronizable] { return deleteNow(account, synchronizable); });
}

QFuture<void> KeychainService::savePassword(const QString& password, const QUuid& profileID,
                                            const QString& who)
{
    // Conversion happens before queuing, and only the secure bytes are captured, not the QString.
    // A conversion failure is thrown from inside the job, so it arrives through the future like
    // any keyring error.
    const std::optional<SharedSecret> bytes = secretOfText(password);
    return m_worker->run([this, bytes, profileID, who] {
        if (!bytes)
            throw KeychainError::unexpectedData();
        // A synchronizable, non-biometric item. credential() reads password profiles with
        // synchronizable true first.
        saveNow((*bytes)->rawBytes(), passwordAccount(profileID), false, true, who);
    });
}

QFuture<void> KeychainService::saveLocalTerminalPassword(const QString& password)
{
    const std::optional<SharedSecret> bytes = secretOfText(password);
    return m_worker->run([this, bytes] {
        if (!bytes)
            throw KeychainError::unexpectedData();
        // Device-only, with no subject, so the label is the fixed local-terminal text.
        saveNow((*bytes)->rawBytes(), localTerminalPasswordAccount(), false, false);
    });
}

QFuture<bool> KeychainService::hasLocalTerminalPassword()
{
    return m_worker->run([this] {
        try {
            // Non-UTF-8 data (none) and any KeychainError both give false. A stored empty password
            // counts as present.
            return loadTextSecretNow(localTerminalPasswordAccount(), false).has_value();
        } catch (const KeychainError&) {
            return false;
        }
    });
}

QFuture<void> KeychainService::saveSSHKey(const QByteArray& keyData, const QUuid& keyID,
                                          const std::optional<QString>& passphrase,
                                          const QString& keyName)
{
    // The outer optional is empty when no passphrase was given. If it is set but the inner one is
    // empty, a passphrase was given but could not be encoded; that is checked before anything is
    // written.
    std::optional<std::optional<SharedSecret>> passphraseBytes;
    if (passphrase)
        passphraseBytes = secretOfText(*passphrase);
    // The trimmed name goes in curly quotes, so "  work " becomes "“work”". A blank name gives no
    // subject, and the labels are then bare.
    const QString subject = keyName.trimmed().isEmpty() ? QString() : QStringLiteral("“%1”").arg(keyName.trimmed());
    return m_worker->run([this, keyData, keyID, passphraseBytes, subject] {
        if (passphraseBytes && !*passphraseBytes)
            throw KeychainError::unexpectedData();
        // The key is saved first. If that throws, the passphrase is never written. If the
        // passphrase save then fails, the key item stays stored.
        saveNow(keyData, SSHKey::keychainAccount(keyID), true, false, subject);
        if (passphraseBytes)
            saveNow((**passphraseBytes)->rawBytes(), SSHKey::passphraseKeychainAccount(keyID), true, false, subject);
    });
}

QFuture<std::optional<QString>> KeychainService::loadPassphrase(const QUuid& keyID)
{
    return m_worker->run([this, keyID] { return loadPassphraseNow(keyID); });
}

QFuture<void> KeychainService::deleteSSHKey(const QUuid& keyID)
{
    return m_worker->run([this, keyID] {
        // Both deletions always run. Missing items return false without error, and only the first
        // real failure is kept and rethrown after the loop.
        std::optional<KeychainError> failure;
        for (const QString& account :
             {SSHKey::keychainAccount(keyID), SSHKey::passphraseKeychainAccount(keyID)}) {
            try {
                deleteNow(account, false);
            } catch (const KeychainError& error) {
                if (!failure)
                    failure = error;
            }
        }
        if (failure)
            throw *failure;
    });
}

QFuture<SSHCredential> KeychainService::credential(const ConnectionProfile& profile)
{
    // Fields are copied now, so the job works only on these copies and never touches the profile
    // later.
    const AuthType authType = profile.authType();
    const std::optional<QString> passwordTag = profile.keychainPasswordTag();
    const std::optional<QString> keyTag = profile.keychainKeyTag();
    const QString username = profile.username();

    return m_worker->run([this, authType, passwordTag, keyTag, username]() -> SSHCredential {
        // Errors loading the key propagate, itemNotFound included. Any passphrase failure, or text
        // that is not UTF-8, leaves passphrase null, and the key is offered without one.
        const auto keyCredential = [&](const QUuid& keyID) {
            SharedSecret key = shareSecret(loadSecretNow(SSHKey::keychainAccount(keyID), false));
            SharedSecret passphrase;
            try {
                passphrase = loadTextSecretNow(SSHKey::passphraseKeychainAccount(keyID), false).value_or(nullptr);
            } catch (const KeychainError&) {
                // No passphrase stored (or none readable): the key is tried without one.
            }
            return SSHCredential::privateKey(username, std::move(key), std::move(passphrase));
        };
        // A missing item propagates itemNotFound from loadSecretNow. Stored bytes that are not
        // UTF-8 become unexpectedData.
        const auto devicePassword = [&](const QString& account) {
            std::optional<SharedSecret> text = loadTextSecretNow(account, false);
            if (!text)
                throw KeychainError::unexpectedData();
            return SSHCredential::password(username, std::move(*text));
        };

        switch (authType) {
        case AuthType::password: {
            if (!passwordTag)
                throw KeychainError::itemNotFound();
            // The tag is used directly as the account name. Both a keyring error and non-UTF-8
            // text in the synchronizable item fall back to the device-only item.
            try {
                if (std::optional<SharedSecret> text = loadTextSecretNow(*passwordTag, true))
                    return SSHCredential::password(username, std::move(*text));
            } catch (const KeychainError&) {
                // Fall through to the device-only item of the same account.
            }
            return devicePassword(*passwordTag);
        }
        case AuthType::sshKey: {
            if (!keyTag)
                throw KeychainError::itemNotFound();
            // The tag must parse as a UUID; for example, "abc" throws unexpectedData before the
            // keyring is asked.
            const std::optional<QUuid> keyID = uuidFromText(*keyTag);
            if (!keyID)
                throw KeychainError::unexpectedData();
            return keyCredential(*keyID);
        }
        case AuthType::local: {
            // Unlike sshKey, an unparsable key tag is passed over silently, and the password tag
            // is tried instead.
            if (keyTag) {
                if (const std::optional<QUuid> keyID = uuidFromText(*keyTag))
                    return keyCredential(*keyID);
            }
            if (!passwordTag)
                throw KeychainError::itemNotFound();
            return devicePassword(*passwordTag);
        }
        }
        // Reached only for an authType value outside the three declared cases.
        throw KeychainError::unexpectedData();
    });
}
