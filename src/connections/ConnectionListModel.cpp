/*
 * Keeps the store's connection profiles in natural name order, filters them by a search text, and
 * routes saves and deletes through the object store. loadProfiles is the single refresh path: the
 * constructor hooks it to the store's save and record-change signals, and saveProfile and
 * deleteProfile call it after a successful save. ObjectStoreError failures are caught and surfaced
 * only through setError, and a successful save or delete clears the error first. The helpers in
 * the anonymous namespace split names into digit and non-digit runs for nameLessThan.
 */
#include "connections/ConnectionListModel.h"

#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "platform/ObjectStore.h"
#include "platform/Observable.h"

#include <QCollator>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcConnectionList, "brisvane.connections")

namespace {

// Compares text runs case-insensitively (in the user's locale when the
// collator can, else by code point) and runs of digits by their value.
int compareText(QStringView a, QStringView b)
{
    // Built once, on first use, with the locale current at that moment; a later change of the
    // default locale does not reach it.
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int byCollator = collator.compare(a, b);
    if (byCollator != 0)
        return byCollator;
    // The collator can rank distinct strings as equal; the case-insensitive code-point compare
    // still orders them, so 0 comes back only for strings equal apart from case.
    return QStringView(a).compare(b, Qt::CaseInsensitive);
}

// Orders two digit runs by value without converting them, so runs of any length cannot overflow.
// Leading zeros are dropped, keeping one digit; then the longer run is larger, and runs of equal
// length compare digit by digit. Example: "007" vs "10" becomes "7" vs "10", length 1 < 2, so -1;
// "007" vs "7" gives 0.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Returns the index just past the run starting at from, where a run is consecutive characters that
// are all digits or all non-digits; from must be a valid index.
qsizetype runEnd(QStringView text, qsizetype from)
{
    const bool digits = text[from].isDigit();
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit() == digits)
        ++end;
    return end;
}

int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    // Walks both strings run by run. Example: "a 9" vs "a 10": the runs "a " and "a " tie, then
    // the digit runs "9" and "10" compare as numbers, giving -1.
    while (i < a.size() && j < b.size()) {
        const qsizetype endA = runEnd(a, i);
        const qsizetype endB = runEnd(b, j);
        const QStringView runA = a.mid(i, endA - i);
        const QStringView runB = b.mid(j, endB - j);
        int order = 0;
        // When only one side has a digit run here, the whole remainders are compared as text, so
        // the collator decides whether digits sort before letters.
        if (runA.front().isDigit() && runB.front().isDigit())
            order = compareNumbers(runA, runB);
        else if (runA.front().isDigit() != runB.front().isDigit())
            order = compareText(a.mid(i), b.mid(j));
        else
            order = compareText(runA, runB);
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    // All runs so far tied, so the string with characters left is the greater: "a" sorts before
    // "a1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

ConnectionListModel::ConnectionListModel(ObjectStore& store, KeychainService* keychain,
                                         QObject* parent)
    : QObject(parent), m_store(&store), m_keychain(keychain)
{
    connect(&store, &ObjectStore::didSave, this, &ConnectionListModel::loadProfiles);
    connect(&store, &ObjectStore::recordsChanged, this, &ConnectionListModel::loadProfiles);
}

ConnectionListModel::~ConnectionListModel() = default;

KeychainService& ConnectionListModel::keychain() const
{
    return m_keychain ? *m_keychain : KeychainService::shared();
}

void ConnectionListModel::setSearchText(const QString& text)
{
    // Emits only when assignIfChanged reports a change, so passing the same text again triggers no
    // rebuild in the views.
    if (assignIfChanged(m_searchText, text))
        Q_EMIT searchTextChanged();
}

void ConnectionListModel::setError(const std::optional<QString>& error)
{
    if (assignIfChanged(m_error, error))
        Q_EMIT errorChanged();
}

bool ConnectionListModel::nameLessThan(const QString& a, const QString& b)
{
    return naturalCompare(a, b) < 0;
}

QList<ConnectionProfilePtr> ConnectionListModel::filteredProfiles() const
{
    // An empty search returns the stored list itself; otherwise the matches keep the name order of
    // m_profiles.
    if (m_searchText.isEmpty())
        return m_profiles;
    QList<ConnectionProfilePtr> result;
    for (const ConnectionProfilePtr& profile : m_profiles) {
        if (profile->name().contains(m_searchText, Qt::CaseInsensitive)
            || profile->host().contains(m_searchText, Qt::CaseInsensitive))
            result.append(profile);
    }
    return result;
}

// Searches only the filtered list, so a loaded profile hidden by the current search text yields
// null.
ConnectionProfilePtr ConnectionListModel::profile(const QUuid& id) const
{
    for (const ConnectionProfilePtr& profile : filteredProfiles()) {
        if (profile->id() == id)
            return profile;
    }
    return nullptr;
}

void ConnectionListModel::loadProfiles()
{
    if (!m_store)
        return;
    try {
        QList<ConnectionProfilePtr> fetched = m_store->fetch<ConnectionProfile>();
        // stable_sort keeps the store's fetch order among profiles whose names compare equal.
        std::stable_sort(fetched.begin(), fetched.end(),
                         [](const ConnectionProfilePtr& a, const ConnectionProfilePtr& b) {
                             return nameLessThan(a->name(), b->name());
                         });
        // profilesChanged is emitted even when the new list equals the old one; a successful
        // reload does not clear an earlier error.
        m_profiles = fetched;
        Q_EMIT profilesChanged();
    } catch (const ObjectStoreError& e) {
        setError(e.description());
    }
}

bool ConnectionListModel::saveProfile(const ConnectionProfilePtr& profile)
{
    if (!m_store || !profile)
        return false;
    try {
        // A profile already attached to a store is only saved, not inserted again.
        if (!profile->objectStore())
            m_store->insert(profile);
        m_store->save();
    } catch (const ObjectStoreError& e) {
        setError(e.description());
        return false;
    }
    // The error is cleared before reloading, so a failing reload leaves its own text in error()
    // while this method still returns true.
    setError(std::nullopt);
    loadProfiles();
    return true;
}

bool ConnectionListModel::deleteProfile(const ConnectionProfilePtr& profile)
{
    if (!m_store || !profile)
        return false;
    try {
        m_store->remove(profile);
        m_store->save();
    } catch (const ObjectStoreError& e) {
        // Undo the pending delete so that no later save of another record
        // removes the profile behind the user's back.
        try {
            // A failed rollback is ignored so that the save's error, not the rollback's, is
            // reported.
            m_store->rollback(profile);
        } catch (const ObjectStoreError&) {
        }
        setError(e.description());
        return false;
    }
    setError(std::nullopt);
    // Runs only after the store saved the delete, so a failed delete keeps the password.
    deleteStoredPassword(*profile);
    loadProfiles();
    return true;
}

void ConnectionListModel::deleteStoredPassword(const ConnectionProfile& profile)
{
    const std::optional<QString> tag = profile.keychainPasswordTag();
    if (!tag || tag->isEmpty())
        return;
    // The password is stored synchronizable; an older device-only item under
    // the same account goes too.
    for (const bool synchronizable : {true, false}) {
        keychain()
            .deleteItem(*tag, synchronizable)
            .onFailed([](const KeychainError& e) {
                qCWarning(lcConnectionList) << "A deleted connection's password could not be removed:"
                                            << e.description();
                return false;
            });
    }
}
