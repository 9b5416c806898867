#pragma once

#include <QByteArray>
#include <QString>

class SecureBuffer;

#include <optional>

// The program's items in the desktop's Secret Service (gnome-keyring,
// KWallet's provider and the like), through libsecret.
//
// Every item carries the schema "com.brisvane.Keychain" with the attributes
// `account` (text), `synchronizable` (a boolean, always named: an item stored
// with one value is invisible to a query with the other) and, only when the
// caller uses one, `accessGroup`. An item is found by those attributes
// alone; its label is what a keyring manager shows a person (the account
// name when the caller gives none) and is never used to find it. The secret
// is kept as raw bytes.
//
// Results are status codes in the numbering of a classic keychain API: 0 for
// success, `duplicateItem` and `itemNotFound` for the two answers callers act
// on, and a small stable set of negative codes for everything else (see
// Status). The calls block the calling thread until the service answers or
// the timeout passes, so they belong on a worker thread, never on the UI
// thread. A missing or unresponsive Secret Service ends the call with
// `serviceUnavailable` or `timedOut`, never with a hang.
class SecretStore
{
public:
    enum Status : int {
        success = 0,
        duplicateItem = -25299,
        itemNotFound = -25300,
        // No Secret Service: no session bus, or no provider of
        // org.freedesktop.secrets on it.
        serviceUnavailable = -25291,
        // The collection is locked or an unlock prompt was dismissed.
        interactionNotAllowed = -25308,
        // The service did not answer within the timeout.
        timedOut = -25297,
        // The service rejected the request or answered something unreadable.
        internalError = -26276,
    };

    struct Query
    {
        QString account;
        bool synchronizable = false;
        std::optional<QString> accessGroup;
    };

    // Long enough for the user to answer the desktop's unlock prompt of a
    // locked keyring; a service that does not answer at all fails after it.
    static constexpr int defaultTimeoutMs = 30000;

    explicit SecretStore(int timeoutMs = defaultTimeoutMs);

    int timeoutMs() const { return m_timeoutMs; }

    // Adds an item; `duplicateItem` when one with the same attributes exists.
    // `label` is what keyring managers show (the account when empty).
    int add(const Query& query, const QByteArray& data, const QString& label = QString());
    // Replaces the bytes (and the label) of the existing item; `itemNotFound`
    // when none.
    int update(const Query& query, const QByteArray& data, const QString& label = QString());
    // The bytes of the matching item into *data, which is the only copy the
    // program keeps: the service's own copy lives in libsecret's secure
    // memory and is wiped when the item is let go.
    int load(const Query& query, SecureBuffer* data);
    // The same into an ordinary QByteArray, for data that is no secret.
    int load(const Query& query, QByteArray* data);
    // Deletes the matching item; `itemNotFound` when there was none.
    int remove(const Query& query);

    // Readable text of the last failure of this object's calls (for logs;
    // never contains a secret). Empty after a success.
    QString lastErrorMessage() const { return m_lastError; }

private:
    int exists(const Query& query);
    int store(const Query& query, const QByteArray& data, const QString& label);

    int m_timeoutMs;
    QString m_lastError;
};
