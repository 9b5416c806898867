#pragma once

#include "model/KeychainError.h"
#include "model/SSHCredential.h"
#include "platform/SecretStore.h"
#include "platform/SecureBuffer.h"
#include "platform/SerialWorker.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class ConnectionProfile;

// The one gateway to the desktop keyring (the Secret Service, through
// SecretStore). Every secret of the program lives there: the passwords of
// saved profiles, the local terminal's login password, imported private keys
// with their passphrases and the AI service key.
//
// Items are found by account name and by their synchronizable flag, which
// every query names: a synchronizable item is invisible to a query for a
// device-only one and the other way round. The flag is kept as an attribute
// of the item so that the two namespaces stay apart; the desktop keyring does
// not carry items to other machines.
//
// There is no biometry on this platform: `requireBiometry` stores the item
// as a device-only (not synchronizable) item with the keyring's ordinary
// protection (the keyring is unlocked with the user's login), and reading it
// asks nothing further.
//
// All operations run one at a time on the service's own thread and return at
// once with a future; continue it on the caller's thread with
// .then(context, ...) and catch KeychainError with .onFailed(context, ...).
// Nothing is cached: every operation asks the keyring.
class KeychainService
{
public:
    // "com.brisvane.password." + the profile's id (upper-case UUID text).
    static QString passwordAccount(const QUuid& profileID);
    static QString localTerminalPasswordAccount();
    static QString aiApiKeyAccount();
    // What a keyring manager shows for an item of the account, e.g.
    // "Brisvane password for deploy@example.org" when `subject` is given.
    static QString itemLabel(const QString& account, const QString& subject = QString());

    explicit KeychainService(const std::optional<QString>& accessGroup = std::nullopt,
                             int storeTimeoutMs = SecretStore::defaultTimeoutMs);
    ~KeychainService();

    KeychainService(const KeychainService&) = delete;
    KeychainService& operator=(const KeychainService&) = delete;

    // The program's instance, made on first use, without an access group.
    static KeychainService& shared();

    std::optional<QString> accessGroup() const { return m_accessGroup; }

    // Stores the bytes under the account, replacing the bytes of an existing
    // item with the same synchronizable value. requireBiometry makes the item
    // device-only whatever `synchronizable` says.
    QFuture<void> save(const QByteArray& data, const QString& account, bool requireBiometry,
                       bool synchronizable);
    // The item's bytes; itemNotFound when there is none.
    QFuture<QByteArray> load(const QString& account, bool synchronizable);
    // The same for a secret: the bytes only ever in secure memory, wiped
    // when the last holder of the result lets go.
    QFuture<SharedSecret> loadSecret(const QString& account, bool synchronizable);
    // True when an item was deleted, false when none existed.
    QFuture<bool> deleteItem(const QString& account, bool synchronizable);

    // The profile password, synchronizable, under passwordAccount(profileID);
    // `who` ("user@host") names it in keyring managers.
    QFuture<void> savePassword(const QString& password, const QUuid& profileID,
                               const QString& who = QString());
    // The local terminal's login password, device-only.
    QFuture<void> saveLocalTerminalPassword(const QString& password);
    // True when that item exists and holds UTF-8 text (empty counts); any
    // failure gives false.
    QFuture<bool> hasLocalTerminalPassword();

    // The key text under "com.brisvane.sshkey." + keyID and, when given (an
    // empty text counts), the passphrase under
    // "com.brisvane.sshkey.passphrase." + keyID; both device-only. A failure
    // of the key save throws before the passphrase is tried.
    // `keyName` names both items in keyring managers.
    QFuture<void> saveSSHKey(const QByteArray& keyData, const QUuid& keyID,
                             const std::optional<QString>& passphrase,
                             const QString& keyName = QString());
    // The stored passphrase; none on any failure or bytes that are not UTF-8.
    QFuture<std::optional<QString>> loadPassphrase(const QUuid& keyID);
    // Deletes a key's two items (key and passphrase). A missing item is no
    // error; any other failure throws deleteFailed after both were tried.
    QFuture<void> deleteSSHKey(const QUuid& keyID);

    // The sign-in data of a profile, by its sign-in type:
    // - password: the item named by keychainPasswordTag, synchronizable first,
    //   then device-only;
    // - sshKey: the imported key named by keychainKeyTag (a UUID) and its
    //   passphrase;
    // - local: like sshKey when keychainKeyTag is a UUID, else the
    //   device-only item named by keychainPasswordTag.
    // A missing tag throws itemNotFound; a key tag that is not a UUID throws
    // unexpectedData. The profile's fields are read when this is called, on
    // the caller's thread.
    QFuture<SSHCredential> credential(const ConnectionProfile& profile);

private:
    SecretStore::Query query(const QString& account, bool synchronizable) const;
    void saveNow(const QByteArray& data, const QString& account, bool requireBiometry,
                 bool synchronizable, const QString& subject = QString());
    QByteArray loadNow(const QString& account, bool synchronizable);
    SecureBuffer loadSecretNow(const QString& account, bool synchronizable);
    // The UTF-8 secret of the account, or none when it is no UTF-8 text.
    std::optional<SharedSecret> loadTextSecretNow(const QString& account, bool synchronizable);
    bool deleteNow(const QString& account, bool synchronizable);
    std::optional<QString> loadPassphraseNow(const QUuid& keyID);

    const std::optional<QString> m_accessGroup;
    SecretStore m_store;                   // used on the worker thread only
    std::unique_ptr<SerialWorker> m_worker; // last: stopped first
};
