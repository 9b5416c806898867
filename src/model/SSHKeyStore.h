#pragma once

#include "model/SSHKey.h"
#include "model/SSHKeyStoreError.h"
#include "platform/SerialWorker.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class KeychainService;

// The imported private keys. Key texts and passphrases go to the keychain;
// the store keeps each key's metadata (SSHKey) in memory and in
// "ssh_keys.json" in the application's data folder, a JSON array in import
// order, always written whole and atomically.
//
// Its work runs one operation at a time on the store's own thread; the
// operations return futures (continue them with .then(context, ...)). After
// each change the new list is announced with keysChanged.
//
// A key file that cannot be read whole at start gives the entries that can
// be read (none when it is not a JSON list); the original is copied at once
// beside it as "ssh_keys.json.unreadable-<UTC time>" (once: an identical
// copy is reused), so nothing in it is lost when the next write replaces it,
// and takeLoadNotice() tells the user once what happened and where the
// original is.
class SSHKeyStore : public QObject
{
    Q_OBJECT
public:
    static QString fileName() { return QStringLiteral("ssh_keys.json"); }

    // A store over `directory`/ssh_keys.json (empty: the application's data
    // folder), using `keychain` for the key texts. Reads the file on its
    // own thread; operations called meanwhile wait for that.
    explicit SSHKeyStore(KeychainService& keychain, const QString& directory = QString(),
                         QObject* parent = nullptr);
    ~SSHKeyStore() override;

    // The program's store, over the shared keychain; made on first use.
    static SSHKeyStore& shared();

    QString filePath() const { return m_filePath; }

    // The keys as they are now, import order.
    QFuture<QList<SSHKey>> keys();

    // Appends the key and writes the file. When the write fails the list is
    // left as it was and fileWriteFailed is thrown.
    QFuture<void> add(const SSHKey& key);

    // Deletes the key's keychain items (key text and passphrase), then removes
    // every record with that id and writes the file. A keychain failure is
    // thrown and leaves the list unchanged; a write failure is thrown after
    // the record has left the list.
    QFuture<void> deleteKey(const QUuid& id);

    // The name of the key with this id: of a key in the list, or of one
    // deleted from it while this store ran; none for an id never seen.
    QFuture<std::optional<QString>> keyName(const QUuid& id);

    // Imports pasted key text: trims white space at both ends, reads the key
    // type and refuses a text that does not open as a key
    // (unrecognizedKeyFormat, nothing stored), refuses an encrypted key
    // without the passphrase that opens it (passphraseRequired,
    // wrongPassphrase; nothing stored), saves the text and the
    // passphrase (given: even empty) in the keychain under a new id, then adds
    // the record. When the keychain or the file write fails, the keychain
    // items of this import are removed again and the list stays as it was.
    QFuture<SSHKey> importKey(const QString& pem, const QString& name,
                              const std::optional<QString>& passphrase);

    // What the user should be told about reading the key file at start (some
    // or all entries unreadable, and where the original was kept); answered
    // once, nothing afterwards.
    QFuture<std::optional<QString>> takeLoadNotice();

    // The type of a key text (see SSHKey::detectKeyType); throws
    // SSHKeyStoreError::unrecognizedKeyFormat for anything else.
    static SSHKey::KeyType detectKeyType(const QString& keyText);

Q_SIGNALS:
    // Emitted from the store's thread after the list changed; connections to
    // objects of other threads are queued.
    void keysChanged(const QList<SSHKey>& keys);

private:
    void loadNow();
    void writeNow(const QList<SSHKey>& keys);
    void setAsideUnreadableFile();
    // Copies the unreadable file aside (or finds an identical copy made
    // before); the copy's path, empty when it could not be made.
    QString keepAsideCopy();
    void addNow(const SSHKey& key);

    KeychainService& m_keychain;
    QString m_directory;
    QString m_filePath;
    // State of the store's thread.
    QList<SSHKey> m_keys;
    QHash<QUuid, QString> m_deletedNames; // id → name of the keys deleted since start
    bool m_fileUnreadable = false;
    QString m_keptAsidePath;
    std::optional<QString> m_loadNotice;
    std::unique_ptr<SerialWorker> m_worker; // last: stopped first
};
