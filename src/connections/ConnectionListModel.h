#pragma once

#include "model/ConnectionProfile.h"
#include "platform/ObjectStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class KeychainService;

// The saved connections of the object store as the sidebar lists them: every
// profile in natural name order ("a 9" before "a 10", case ignored), the
// search text and the profiles that match it. Saves and deletes go through
// the store; the list reloads after each of them and whenever the store
// saves or changes which records it holds, so a profile saved anywhere (in
// another window or sheet) shows up here.
//
// A failed save or delete never throws: its text lands in error(). A failed
// delete is undone in the store at once, so that the next unrelated save
// cannot write it. Deleting a profile also deletes its stored password from
// the keyring; an imported key it used stays (other profiles may use it).
//
// Main thread only. Setters emit only on a change; profilesChanged is
// emitted by every successful reload.
class ConnectionListModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
public:
    // `keychain` null means KeychainService::shared(). Nothing is fetched
    // until loadProfiles().
    explicit ConnectionListModel(ObjectStore& store, KeychainService* keychain = nullptr,
                                 QObject* parent = nullptr);
    ~ConnectionListModel() override;

    ObjectStore* objectStore() const { return m_store; }
    // The keyring deletes go to (null: the shared one).
    void setKeychain(KeychainService* keychain) { m_keychain = keychain; }

    const QList<ConnectionProfilePtr>& profiles() const { return m_profiles; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString>& error);

    // The profiles whose name, or else host, holds the search text (case
    // ignored, the text used as typed); all of them for an empty text.
    QList<ConnectionProfilePtr> filteredProfiles() const;
    // The first profile of filteredProfiles() with the id, or null.
    ConnectionProfilePtr profile(const QUuid& id) const;

    // Fetches every profile, sorted by name. A failure keeps the old list.
    void loadProfiles();
    // Inserts a profile that is in no store yet, saves the store and
    // reloads; true when the store saved. A failed save changes nothing of
    // the list and leaves the change pending for the caller to retry or undo.
    bool saveProfile(const ConnectionProfilePtr& profile);
    // Deletes the profile, saves and reloads; true when it is gone. On
    // failure the delete is undone and the profile stays listed.
    bool deleteProfile(const ConnectionProfilePtr& profile);

    // The sidebar's name order: case-insensitive, runs of digits compared by
    // their value.
    static bool nameLessThan(const QString& a, const QString& b);

Q_SIGNALS:
    void profilesChanged();
    void searchTextChanged();
    void errorChanged();

private:
    KeychainService& keychain() const;
    void deleteStoredPassword(const ConnectionProfile& profile);

    QPointer<ObjectStore> m_store;
    KeychainService* m_keychain;
    QList<ConnectionProfilePtr> m_profiles;
    QString m_searchText;
    std::optional<QString> m_error;
};
