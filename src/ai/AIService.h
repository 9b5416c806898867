#pragma once

#include "ai/AIMessage.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkRequest>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

class KeychainService;
class QObject;

// Where the next request goes: the user's own provider with the key from the
// keyring, or the hosted relay (named by its base URL, identified by the
// installation identifier, no key). An empty relay URL means none is set.
struct AIServiceMode
{
    enum class Kind { bringYourOwnKey, hostedBackend };

    Kind kind = Kind::bringYourOwnKey;
    QUrl baseURL;           // hosted only
    QString installationID; // hosted only

    static AIServiceMode bringYourOwnKey() { return {}; }
    static AIServiceMode hostedBackend(const QUrl& baseURL, const QString& installationID)
    {
        return {Kind::hostedBackend, baseURL, installationID};
    }

    friend bool operator==(const AIServiceMode&, const AIServiceMode&) = default;
};

// The one component that talks to a language model. Each request is one
// streamed POST; the answer's text arrives as the results of the returned
// future, in order, as the server sends it: the pieces of the events that
// one read of the body brings are joined into one result.
//
// The service's network work runs on its own thread with its own network
// access manager; a request with the key gets a manager of its own, torn
// down when it ends, and memory freed while its head goes out is wiped
// (FreedMemoryWipe). The key is read from the keyring for every request. Its
// settings (base URL, model, mode) may be changed from any thread; a request
// copies the mode when it starts and reads the rest when it is built.
//
// Cancelling a request's future aborts its HTTP exchange at once, so no
// answer keeps streaming that nobody reads. Failures end the future with an
// AIError (HTTP status, transport, address rules) or a KeychainError. An
// answer is complete with its end marker ("[DONE]" or a finish reason): the
// request then ends at once and the connection is closed, even if the server
// would keep it open. A body that stops short ends in answerCutOff; a 200
// answer that carries the server's own failure (an error event, or a body
// that is no event stream at all) ends in serverMessage with its text; a
// line or an answer over its cap ends in answerTooLarge, with the
// connection closed. Comment lines alone do not hold off the idle time-out,
// and events without text do not hold off the time-out for text.
class AIService
{
public:
    static constexpr int defaultMaxTokens = 1024;
    static constexpr int ownKeyIdleTimeoutMs = 30000;
    static constexpr int hostedIdleTimeoutMs = 60000;
    // An answer whose events carry no text for this long ends as timed out,
    // however many events keep coming.
    static constexpr int noTextTimeoutMs = 60000;
    // An answer longer than this (in characters) ends the request with an error.
    static constexpr qsizetype maxAnswerCharacters = 4 * 1024 * 1024;

    // `keychain` null means KeychainService::shared(), looked up when needed.
    explicit AIService(KeychainService* keychain = nullptr,
                       const QString& apiKeyTag = QStringLiteral("com.brisvane.aiApiKey"));
    // Aborts every running exchange and stops the thread.
    ~AIService();

    AIService(const AIService&) = delete;
    AIService& operator=(const AIService&) = delete;

    QUrl baseURL() const;
    void setBaseURL(const QUrl& url);
    QString model() const;
    void setModel(const QString& model);
    AIServiceMode mode() const;
    void setMode(const AIServiceMode& mode);
    int maxTokens() const { return defaultMaxTokens; }
    QString apiKeyTag() const { return m_apiKeyTag; }

    // The idle time-outs of the two modes: an exchange fails when nothing
    // arrives for that long; a long answer that keeps coming is never cut.
    void setIdleTimeouts(int ownKeyMs, int hostedMs);
    // How long events that carry no text may keep an answer going.
    void setNoTextTimeout(int ms);

    // Starts the request at once. Results: the text pieces of the answer.
    QFuture<QString> streamChat(const QList<AIMessage_API>& messages);

    // The stored key as it is in the keyring (the synchronizable item first,
    // then the device-only one); fails with AIError apiKeyMissing when
    // neither exists, or with the keyring's error. What requests use, so a
    // settings view can tell whether a key is set the same way.
    QFuture<QString> loadAPIKey();

    // The own-key request: POST to <baseURL>/chat/completions with the
    // authorization header's value ("Bearer " and the key) and {model,
    // messages, max_tokens, stream: true}. The value is set as given: a raw
    // QByteArray over secure memory stays the only copy of the key.
    // The base URL is the one the caller has read (and checked) already.
    QNetworkRequest makeDirectRequest(const QUrl& baseURL, const QByteArray& authorization, QByteArray* body,
                                      const QList<AIMessage_API>& messages) const;
    // The relay request: POST to <relay>/v1/ai/stream with
    // {installationId, model, messages} and no authorization.
    QNetworkRequest makeHostedRequest(const QUrl& relayURL, const QString& installationID,
                                      QByteArray* body, const QList<AIMessage_API>& messages) const;

    // `path` appended to the URL's path with exactly one slash between them.
    static QUrl appendingPath(const QUrl& base, const QString& path);

private:
    class Worker;

    KeychainService& keychain() const;
    // A setting read or written under m_mutex.
    template <typename T>
    T readLocked(const T& setting) const
    {
        QMutexLocker lock(&m_mutex);
        return setting;
    }
    template <typename T>
    void writeLocked(T& setting, const T& value)
    {
        QMutexLocker lock(&m_mutex);
        setting = value;
    }

    KeychainService* const m_keychain;
    const QString m_apiKeyTag;

    mutable QMutex m_mutex; // guards the settings below
    QUrl m_baseURL;
    QString m_model;
    AIServiceMode m_mode;
    int m_ownKeyTimeoutMs = ownKeyIdleTimeoutMs;
    int m_hostedTimeoutMs = hostedIdleTimeoutMs;
    int m_noTextTimeoutMs = noTextTimeoutMs;

    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
};
