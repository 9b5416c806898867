#include "ai/AIService.h"

#include "ai/AIEndpointRules.h"
#include "ai/AIError.h"
#include "ai/AIStreamReader.h"
#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "platform/FreedMemoryWipe.h"
#include "platform/FutureWatch.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf8Scan.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Promise = std::shared_ptr<QPromise<QString>>;

const QString timedOutMessage = QStringLiteral("The request timed out.");
const QString lineTooLongMessage = QStringLiteral(
    "The AI service sent a line of more than 4 MB; the answer was stopped.");
const QString answerTooLargeMessage =
    QStringLiteral("The answer grew past 4 MB and was stopped.");

// The network's own text for a failed exchange, never without its detail.
QString transportMessage(const QNetworkReply* reply)
{
    QString detail;
    switch (reply->error()) {
    case QNetworkReply::UnknownContentError: // e.g. a compressed answer that does not decompress
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        detail = QStringLiteral("The answer of the AI service could not be read.");
        break;
    default:
        detail = QStringLiteral("The connection to the AI service failed (network error %1).")
                     .arg(int(reply->error()));
        break;
    }
    return AIError::withDetail(reply->errorString(), detail);
}

void fail(const Promise& promise, const QException& error)
{
    promise->setException(error);
    promise->finish();
}

void failWith(const Promise& promise, std::exception_ptr error)
{
    promise->setException(error);
    promise->finish();
}

QJsonArray messagesJson(const QList<AIMessage_API>& messages)
{
    QJsonArray array;
    for (const AIMessage_API& message : messages) {
        array.append(QJsonObject{{QStringLiteral("role"), message.role},
                                 {QStringLiteral("content"), message.content}});
    }
    return array;
}

QNetworkRequest jsonPost(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // An idle time-out: reset by every byte that arrives.
    request.setTransferTimeout(timeoutMs);
    // The key goes only where the settings say: a redirect is an answer, not
    // a new destination.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    return request;
}

// The authorization header of one request, in a secure buffer that Qt's
// copies of the request read in place (see SecureBuffer::rawBytes): a header
// value Qt copied itself would stay in freed memory. One of those copies may
// live on in the network thread after the exchange has ended, so a released
// buffer is zeroed but never unmapped or moved: it waits, empty, for a later
// request whose header fits in it.
class AuthorizationHeader
{
public:
    explicit AuthorizationHeader(QByteArrayView cleanedKey) : m_buffer(acquire(scheme.size() + cleanedKey.size()))
    {
        m_buffer->append(scheme);
        m_buffer->append(cleanedKey);
    }
    ~AuthorizationHeader()
    {
        m_buffer->clear();
        std::lock_guard<std::mutex> lock(poolMutex());
        pool().push_back(m_buffer);
    }
    AuthorizationHeader(const AuthorizationHeader&) = delete;
    AuthorizationHeader& operator=(const AuthorizationHeader&) = delete;

    QByteArray value() const { return m_buffer->rawBytes(); }

private:
    static std::mutex& poolMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Never destroyed: an exchange that ends while the program exits still
    // has a pool to return its buffer to, and the buffers stay reachable.
    static std::vector<SecureBuffer*>& pool()
    {
        static auto* buffers = new std::vector<SecureBuffer*>;
        return *buffers;
    }
    static SecureBuffer* acquire(qsizetype size)
    {
        {
            std::lock_guard<std::mutex> lock(poolMutex());
            std::vector<SecureBuffer*>& buffers = pool();
            for (auto it = buffers.begin(); it != buffers.end(); ++it) {
                if ((*it)->capacity() >= size) {
                    SecureBuffer* buffer = *it;
                    buffers.erase(it);
                    return buffer;
                }
            }
        }
        auto* buffer = new SecureBuffer;
        buffer->reserve(size);
        return buffer;
    }

    static constexpr QByteArrayView scheme{"Bearer "};

    SecureBuffer* m_buffer;
};

// One HTTP exchange and the stream it feeds. Lives on the service's thread.
//
// An exchange that carries the key holds a FreedMemoryWipe until Qt has sent
// the request's head: Qt's HTTP thread writes the head (with the
// authorization header) into buffers of its own and frees them, and they
// are wiped as they go. The first sign that the head is out ends the window:
// the whole request uploaded, the answer's head or first bytes, the end of
// the exchange, or its failure. The answer never streams under it.
//
// Such an exchange also has a network access manager of its own: the network
// stack keeps the last head it wrote in a buffer it reuses (a TLS socket's
// write buffer), alive until the connection is destroyed, so the exchange
// destroys it, under a wipe, when it ends.
class Exchange : public QObject
{
public:
    Exchange(QNetworkReply* reply, Promise promise, int noTextTimeoutMs,
             std::unique_ptr<FreedMemoryWipe> headWipe, QNetworkAccessManager* ownNetwork, QObject* parent)
        : QObject(parent)
        , m_reply(reply)
        , m_promise(std::move(promise))
        , m_headWipe(std::move(headWipe))
        , m_ownNetwork(ownNetwork)
    {
        reply->setParent(this);
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this] {
            headSent();
            read();
        });
        QObject::connect(reply, &QNetworkReply::finished, this, [this] {
            headSent();
            finished();
        });
        QObject::connect(reply, &QNetworkReply::errorOccurred, this, [this] { headSent(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (total > 0 && sent >= total)
                headSent();
        });
        QObject::connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] { cancel(); });
        m_watcher.setFuture(m_promise->future());
        // The idle time-out counts from the last sign of work: bytes of the
        // request going out, the answer's head, or a line of the answer that
        // is no comment. A relay that only sends ": keep-alive" times out.
        // (The request's own transfer time-out, reset by any byte, stays as
        // the bound of a silent connection.)
        m_idle.setSingleShot(true);
        m_idle.setInterval(reply->request().transferTimeout());
        QObject::connect(&m_idle, &QTimer::timeout, this,
                         [this] { stop(AIError::transport(timedOutMessage)); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, this, [this] { stillWorking(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            headSent();
            stillWorking();
        });
        if (m_idle.interval() > 0)
            m_idle.start();
        // Events that carry no text are work for the idle time-out, but an
        // endless run of them is a service that sends nothing.
        m_noText.setSingleShot(true);
        m_noText.setInterval(noTextTimeoutMs);
        QObject::connect(&m_noText, &QTimer::timeout, this,
                         [this] { stop(AIError::transport(timedOutMessage)); });
        if (noTextTimeoutMs > 0)
            m_noText.start();
    }

    ~Exchange() override
    {
        if (!m_ownNetwork)
            return;
        // The reply first: the manager outlives its replies. Deleting the
        // manager ends its network thread, which frees every buffer it kept.
        FreedMemoryWipe wipe;
        delete m_reply;
        delete m_ownNetwork;
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    void cancel()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_promise->finish();
        closeReply();
    }

private:
    // Stops the exchange: the reply is let go, which closes its connection.
    // (Not abort(): a reply whose failure is already on its way from the
    // network thread would then be failed twice.)
    void closeReply()
    {
        headSent();
        if (m_closed)
            return;
        m_closed = true;
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        deleteLater(); // the reply is a child
    }

    // Memory freed from now on is no longer wiped.
    void headSent() { m_headWipe.reset(); }

    void stillWorking()
    {
        if (!m_ended && m_idle.interval() > 0)
            m_idle.start();
    }

    void end()
    {
        m_ended = true;
        m_idle.stop();
        m_noText.stop();
        m_promise->finish();
    }

    void endWith(const QException& error)
    {
        m_ended = true;
        m_idle.stop();
        m_noText.stop();
        fail(m_promise, error);
    }

    // Whether the answer is a 200; ends the stream otherwise.
    bool statusAccepted()
    {
        if (m_statusChecked)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            stop(AIError::invalidResponse());
            return false;
        }
        if (status.toInt() != 200) {
            // The body of a refused answer is not read.
            stop(AIError::httpError(status.toInt()));
            return false;
        }
        m_statusChecked = true;
        return true;
    }

    void deliver(const AIStreamReader::Output& output)
    {
        if (output.progress)
            stillWorking();
        if (!output.pieces.isEmpty()) {
            // The pieces of one read go on as one: a fast model's thousands
            // of one-character events cost the consumer one step, not thousands.
            QString text = output.pieces.size() == 1 ? output.pieces.first() : output.pieces.join(QString());
            m_answerSize += text.size();
            if (m_answerSize > AIService::maxAnswerCharacters) {
                stop(AIError::answerTooLarge(answerTooLargeMessage));
                return;
            }
            if (!text.isEmpty() && m_noText.interval() > 0)
                m_noText.start();
            m_promise->addResult(std::move(text));
        }
        if (output.lineTooLong) {
            stop(AIError::answerTooLarge(lineTooLongMessage));
            return;
        }
        if (output.serverError) {
            stop(AIError::serverMessage(*output.serverError));
            return;
        }
        if (output.done) {
            // "[DONE]" or a finish reason: the answer is whole now, whether
            // or not the server closes the connection; the rest is not read.
            end();
            closeReply();
        }
    }

    // Ends the stream with `error` and closes the connection; nothing more is read.
    void stop(const QException& error)
    {
        endWith(error);
        closeReply();
    }

    void read()
    {
        if (m_ended || !statusAccepted())
            return;
        deliver(m_reader.feed(m_reply->readAll()));
    }

    void finished()
    {
        deleteLater();
        if (m_ended)
            return;
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error != QNetworkReply::NoError) {
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && status.toInt() != 200 && !m_statusChecked) {
                endWith(AIError::httpError(status.toInt()));
            } else if (error == QNetworkReply::OperationCanceledError
                       || error == QNetworkReply::TimeoutError) {
                // Not our cancel (that ended the stream already): the idle time-out.
                endWith(AIError::transport(timedOutMessage));
            } else {
                endWith(AIError::transport(transportMessage(m_reply)));
            }
            return;
        }
        if (!statusAccepted())
            return;
        deliver(m_reader.feed(m_reply->readAll()));
        if (m_ended)
            return;
        deliver(m_reader.finish());
        if (m_ended)
            return;
        // Still open: the body stopped before the end marker (or a finish
        // reason) and carried no message of the server's, so it was cut: by
        // a reset, a closed connection or a server that gave up.
        endWith(AIError::answerCutOff());
    }

    QNetworkReply* m_reply;
    Promise m_promise;
    std::unique_ptr<FreedMemoryWipe> m_headWipe; // while the request's head goes out
    QNetworkAccessManager* m_ownNetwork; // a keyed exchange's own, or null
    QFutureWatcher<QString> m_watcher;
    QTimer m_idle;
    QTimer m_noText; // since the last piece of text
    AIStreamReader m_reader;
    qsizetype m_answerSize = 0; // characters handed on so far
    bool m_statusChecked = false;
    bool m_ended = false;
    bool m_closed = false;
};

} // namespace

// The service's thread: loads the key and runs the exchanges.
class AIService::Worker : public QObject
{
public:
    explicit Worker(AIService* service) : m_service(service) {}

    void start(const Promise& promise, const QList<AIMessage_API>& messages,
               const AIServiceMode& mode, KeychainService* keychain)
    {
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        if (mode.kind == AIServiceMode::Kind::hostedBackend) {
            if (!AIEndpointRules::isUsableRelayURL(mode.baseURL)) {
                fail(promise, AIError::relayNotConfigured());
                return;
            }
            QByteArray body;
            const QNetworkRequest request =
                m_service->makeHostedRequest(mode.baseURL, mode.installationID, &body, messages);
            send(promise, request, body);
            return;
        }
        loadKey(
            *keychain, [this, promise, messages](const SharedSecret& key) { useKey(promise, messages, key); },
            [promise](std::exception_ptr error) { failWith(promise, error); });
    }

    void abortAll()
    {
        const QList<QPointer<Exchange>> exchanges = std::exchange(m_exchanges, {});
        for (const QPointer<Exchange>& exchange : exchanges) {
            if (exchange) {
                exchange->cancel();
                delete exchange.data(); // before the network access manager
            }
        }
        delete m_network;
        m_network = nullptr;
    }

private:
    QNetworkAccessManager* network()
    {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        return m_network;
    }

    // The key's UTF-8 bytes: the synchronizable item first, then the
    // device-only one. They stay in secure memory, never in a QString.
    void loadKey(KeychainService& keychain, std::function<void(const SharedSecret&)> onKey,
                 std::function<void(std::exception_ptr)> onFailure)
    {
        const QString account = m_service->apiKeyTag();
        FutureWatch::onFinished(
            this, keychain.loadSecret(account, true),
            [this, account, store = &keychain, onKey, onFailure](QFuture<SharedSecret> first) {
                if (!FutureWatch::failure(first)) {
                    if (const SharedSecret key = first.result(); utf8scan::isValid(key->view())) {
                        onKey(key);
                        return;
                    }
                }
                FutureWatch::onFinished(
                    this, store->loadSecret(account, false),
                    [onKey, onFailure](QFuture<SharedSecret> second) {
                        if (std::exception_ptr error = FutureWatch::failure(second)) {
                            try {
                                std::rethrow_exception(error);
                            } catch (const KeychainError& keychainError) {
                                if (keychainError.kind() == KeychainError::Kind::itemNotFound)
                                    onFailure(std::make_exception_ptr(AIError::apiKeyMissing()));
                                else
                                    onFailure(error);
                            } catch (...) {
                                onFailure(error);
                            }
                            return;
                        }
                        if (const SharedSecret key = second.result(); utf8scan::isValid(key->view()))
                            onKey(key);
                        else
                            onFailure(std::make_exception_ptr(KeychainError::unexpectedData()));
                    });
            });
    }

public:
    void loadKeyInto(const std::shared_ptr<QPromise<QString>>& promise, KeychainService& keychain)
    {
        loadKey(
            keychain,
            [promise](const SharedSecret& key) {
                promise->addResult(QString::fromUtf8(key->view()));
                promise->finish();
            },
            [promise](std::exception_ptr error) { failWith(promise, error); });
    }

private:
    void useKey(const Promise& promise, const QList<AIMessage_API>& messages, const SharedSecret& key)
    {
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        const QByteArrayView cleanedKey = AIEndpointRules::cleanedAPIKey(key->view()).value_or(QByteArrayView());
        if (AIEndpointRules::apiKeyProblem(cleanedKey)) {
            fail(promise, AIError::invalidAPIKey());
            return;
        }
        // Read once: the address that is checked is the address that is used.
        const QUrl baseURL = m_service->baseURL();
        if (AIEndpointRules::baseURLProblem(baseURL)) {
            fail(promise, AIEndpointRules::isCompleteURL(baseURL) ? AIError::insecureBaseURL()
                                                                  : AIError::invalidBaseURL());
            return;
        }
        // Every copy Qt makes of the header from here until the head is sent
        // is wiped when freed.
        auto headWipe = std::make_unique<FreedMemoryWipe>();
        auto authorization = std::make_shared<AuthorizationHeader>(cleanedKey);
        QByteArray body;
        const QNetworkRequest request =
            m_service->makeDirectRequest(baseURL, authorization->value(), &body, messages);
        send(promise, request, body, std::move(authorization), std::move(headWipe));
    }

    // `authorization`, when given, is released (and zeroed) with the
    // exchange, which then runs on a network access manager of its own;
    // `headWipe` is held until the request's head is sent.
    void send(const Promise& promise, const QNetworkRequest& request, const QByteArray& body,
              std::shared_ptr<AuthorizationHeader> authorization = nullptr,
              std::unique_ptr<FreedMemoryWipe> headWipe = nullptr)
    {
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        QNetworkAccessManager* ownNetwork = authorization ? new QNetworkAccessManager : nullptr;
        QNetworkReply* reply = (ownNetwork ? ownNetwork : network())->post(request, body);
        m_exchanges.removeAll(nullptr);
        const int noTextTimeoutMs = m_service->readLocked(m_service->m_noTextTimeoutMs);
        auto* exchange =
            new Exchange(reply, promise, noTextTimeoutMs, std::move(headWipe), ownNetwork, this);
        m_exchanges.append(exchange);
        if (authorization)
            QObject::connect(exchange, &QObject::destroyed, [authorization]() mutable { authorization.reset(); });
    }

    AIService* const m_service;
    QNetworkAccessManager* m_network = nullptr;
    QList<QPointer<Exchange>> m_exchanges;
};

AIService::AIService(KeychainService* keychain, const QString& apiKeyTag)
    : m_keychain(keychain)
    , m_apiKeyTag(apiKeyTag)
    , m_baseURL(QStringLiteral("https://api.openai.com/v1"))
    , m_model(QStringLiteral("gpt-4o-mini"))
{
    m_thread.setObjectName(QStringLiteral("AIService"));
    m_worker = new Worker(this);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

AIService::~AIService()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->abortAll(); },
                              Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

KeychainService& AIService::keychain() const
{
    return m_keychain ? *m_keychain : KeychainService::shared();
}

QUrl AIService::baseURL() const
{
    return readLocked(m_baseURL);
}

void AIService::setBaseURL(const QUrl& url)
{
    writeLocked(m_baseURL, url);
}

QString AIService::model() const
{
    return readLocked(m_model);
}

void AIService::setModel(const QString& model)
{
    writeLocked(m_model, model);
}

AIServiceMode AIService::mode() const
{
    return readLocked(m_mode);
}

void AIService::setMode(const AIServiceMode& mode)
{
    writeLocked(m_mode, mode);
}

void AIService::setIdleTimeouts(int ownKeyMs, int hostedMs)
{
    QMutexLocker lock(&m_mutex);
    m_ownKeyTimeoutMs = ownKeyMs;
    m_hostedTimeoutMs = hostedMs;
}

void AIService::setNoTextTimeout(int ms)
{
    writeLocked(m_noTextTimeoutMs, ms);
}

QFuture<QString> AIService::streamChat(const QList<AIMessage_API>& messages)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const AIServiceMode modeNow = mode();
    // The shared keyring service is made on the caller's thread, never on ours.
    KeychainService* keychainService =
        modeNow.kind == AIServiceMode::Kind::bringYourOwnKey ? &keychain() : nullptr;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, promise, messages, modeNow,
                                         keychainService] {
        worker->start(promise, messages, modeNow, keychainService);
    });
    return future;
}

QFuture<QString> AIService::loadAPIKey()
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    KeychainService* keychainService = &keychain();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, promise, keychainService] {
        worker->loadKeyInto(promise, *keychainService);
    });
    return future;
}

QUrl AIService::appendingPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = base.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    return url;
}

QNetworkRequest AIService::makeDirectRequest(const QUrl& baseURL, const QByteArray& authorization,
                                             QByteArray* body,
                                             const QList<AIMessage_API>& messages) const
{
    QMutexLocker lock(&m_mutex);
    QNetworkRequest request =
        jsonPost(appendingPath(baseURL, QStringLiteral("chat/completions")), m_ownKeyTimeoutMs);
    request.setRawHeader("Authorization", authorization);
    // HTTP/2 would keep the header in the connection's compression table, a
    // copy of the key outside the caller's buffer for as long as the
    // connection lives; HTTP/1.1 sends the buffer's bytes as they are.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QJsonObject json{{QStringLiteral("model"), m_model},
                           {QStringLiteral("messages"), messagesJson(messages)},
                           {QStringLiteral("max_tokens"), defaultMaxTokens},
                           {QStringLiteral("stream"), true}};
    *body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    return request;
}

QNetworkRequest AIService::makeHostedRequest(const QUrl& relayURL, const QString& installationID,
                                             QByteArray* body,
                                             const QList<AIMessage_API>& messages) const
{
    QMutexLocker lock(&m_mutex);
    QNetworkRequest request =
        jsonPost(appendingPath(relayURL, QStringLiteral("v1/ai/stream")), m_hostedTimeoutMs);
    const QJsonObject json{{QStringLiteral("installationId"), installationID},
                           {QStringLiteral("model"), m_model},
                           {QStringLiteral("messages"), messagesJson(messages)}};
    *body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    return request;
}
