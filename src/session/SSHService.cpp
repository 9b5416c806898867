/*
 * Runs the main-thread side of one SSH shell. Public calls become commands posted to an
 * SSHServiceWorker, and the worker's reports, made on its own thread, are queued back here through
 * QMetaObject::invokeMethod. Each connect() takes a fresh QUuid, and every report is dropped
 * unless isCurrent() still matches it, so a replaced or closed attempt cannot touch the new one.
 * m_readyPromise exists only while a connect is waiting: markShellReady finishes it,
 * handleConnectionEnded fails it, and disconnect cancels it. Disconnect promises are keyed by
 * m_operationGeneration and are finished in order once the worker reports that token closed.
 */
#include "session/SSHService.h"

#include <QFile>

#include "session/SSHHostKeyDelegate.h"

#include <QFutureWatcher>

#include <algorithm>
#include <utility>

// The worker starts its thread here and reports through this object's Listener side. The timer is
// single-shot because it runs once per attempt and is restarted by hand after a host-key pause.
SSHService::SSHService(QObject* parent) : QObject(parent)
{
    m_timeoutTimer.setSingleShot(true);
    QObject::connect(&m_timeoutTimer, &QTimer::timeout, this, &SSHService::handleTimeout);
    m_worker = std::make_unique<SSHServiceWorker>(static_cast<SSHServiceWorker::Listener*>(this));
}

SSHService::~SSHService()
{
    // Joins the worker first, so no report arrives for a half-destroyed service.
    m_worker.reset();
    // The pending connect and all disconnect futures are finished here, because no later worker
    // report can reach this object once it is destroyed.
    if (m_readyPromise) {
        m_readyPromise->future().cancel();
        m_readyPromise->finish();
    }
    for (const auto& promise : std::as_const(m_pendingDisconnects))
        promise->finish();
}

QFuture<void> SSHService::connect(const SSHConnectionProfile& profile, const SSHCredential& credential,
                                  int timeoutSeconds)
{
    // disconnect() queues the close of the old session before the start command below, and the
    // worker runs commands in order, so it closes first and starts second.
    disconnect();

    // The id ties every later worker report to this attempt. Reports that carry an older id are
    // ignored by isCurrent().
    const QUuid id = QUuid::createUuid();
    m_connectionID = id;
    m_lastSeenFingerprint.reset();
    m_inputOpen = true;
    m_queuedInputBytes = 0;

    m_readyPromise = std::make_unique<QPromise<void>>();
    m_readyPromise->start();
    QFuture<void> future = m_readyPromise->future();

    // A caller that cancels the future cancels the attempt.
    auto* watcher = new QFutureWatcher<void>(this);
    // The captured id makes a late cancel harmless once another connect() has replaced this
    // attempt. When disconnect() itself cancels the future, m_connectionID is already reset, so
    // nothing recurses.
    QObject::connect(watcher, &QFutureWatcherBase::canceled, this, [this, id] { cancelPendingConnect(id); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(future);

    m_pausedTimeoutMs = -1;
    // Example: a timeoutSeconds of 0 or -5 gives 1000 ms, and 30 gives 30000 ms.
    m_timeoutTimer.start(std::max(timeoutSeconds, 1) * 1000);

    // The current m_columns and m_rows go into the PTY request, and a negative keep-alive interval
    // becomes 0, which the worker treats as none. The agent socket path starts empty and is set
    // only for a non-empty path.
    SSHServiceWorker::Request request{id,
                                      profile.host,
                                      profile.port,
                                      credential,
                                      profile.expectedFingerprint(),
                                      profile.environment,
                                      m_columns,
                                      m_rows,
                                      std::max(profile.keepaliveIntervalSeconds, 0),
                                      std::nullopt};
    if (profile.agentSocketPath && !profile.agentSocketPath->isEmpty())
        request.agentSocketPath = QFile::encodeName(*profile.agentSocketPath);
    m_worker->start(std::move(request));
    return future;
}

QFuture<void> SSHService::disconnect()
{
    // Each call takes a new generation as its token. Because the worker runs commands in order,
    // the workerClosed report for this token also means that every earlier close has run, which
    // finishDisconnects relies on.
    ++m_operationGeneration;
    m_connectionID.reset();
    m_isConnected = false;
    if (m_readyPromise) {
        // The promise is moved out before it is cancelled, so m_readyPromise is already null when
        // anything reacts to the cancel.
        std::unique_ptr<QPromise<void>> promise = std::move(m_readyPromise);
        promise->future().cancel();
        promise->finish();
    }
    m_timeoutTimer.stop();
    m_pausedTimeoutMs = -1;
    // Input stays closed until the next connect(), so send() refuses everything meanwhile.
    m_inputOpen = false;
    m_queuedInputBytes = 0;

    const quint64 token = m_operationGeneration;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    m_pendingDisconnects.insert(token, promise);
    m_worker->close(token);
    return future;
}

bool SSHService::send(const QByteArray& bytes)
{
    // m_queuedInputBytes counts bytes handed to the worker that didWriteInput has not yet reported
    // as written.
    if (!m_isConnected || !m_inputOpen || !m_connectionID)
        return false;
    // The check is written as a subtraction so that the sum cannot overflow. Example: with 8 MiB
    // minus 10 bytes queued, an 11-byte chunk is refused whole and a 10-byte chunk is accepted.
    if (bytes.size() > maximumQueuedInputBytes - m_queuedInputBytes)
        return false;
    m_queuedInputBytes += bytes.size();
    m_worker->write(*m_connectionID, bytes);
    return true;
}

void SSHService::resize(int columns, int rows)
{
    // The size is stored even without a connection, so the next connect() puts it into the PTY
    // request.
    m_columns = std::max(1, columns);
    m_rows = std::max(1, rows);
    if (m_connectionID)
        m_worker->resize(*m_connectionID, m_columns, m_rows);
}

void SSHService::setKeepaliveInterval(int seconds)
{
    if (m_connectionID)
        m_worker->setKeepaliveInterval(*m_connectionID, std::max(seconds, 0));
}

void SSHService::setOutputHandler(OutputHandler handler)
{
    if (!handler) {
        m_outputHandler = nullptr;
        return;
    }
    // A plain handler is wrapped to return a default QFuture. deliverOutput treats that future as
    // already done and lets the worker read on at once.
    m_outputHandler = [handler = std::move(handler)](const QByteArray& chunk) {
        handler(chunk);
        return QFuture<void>();
    };
}

void SSHService::setAsyncOutputHandler(AsyncOutputHandler handler)
{
    m_outputHandler = std::move(handler);
}

void SSHService::setCloseHandler(CloseHandler handler)
{
    m_closeHandler = std::move(handler);
}

void SSHService::setHostKeyDelegate(SSHHostKeyDelegate* delegate)
{
    m_hostKeyDelegate = delegate;
    // dynamic_cast finds out whether the delegate is a QObject. If it is, the QPointer clears when
    // the delegate is destroyed, and hostKeyDelegate() then answers null instead of the stale raw
    // pointer.
    QObject* object = dynamic_cast<QObject*>(delegate);
    m_hostKeyDelegateObject = object;
    m_hostKeyDelegateIsObject = object != nullptr;
}

SSHHostKeyDelegate* SSHService::hostKeyDelegate() const
{
    if (m_hostKeyDelegateIsObject && !m_hostKeyDelegateObject)
        return nullptr;
    return m_hostKeyDelegate;
}

// --- worker reports, on the worker thread ---

void SSHService::workerAsksHostKey(const QUuid& id, const HostKeyInfo& hostKey)
{
    // Each report copies its arguments into a lambda queued to this object's thread, so service
    // state is touched only on the main thread.
    QMetaObject::invokeMethod(this, [this, id, hostKey] { askHostKey(id, hostKey); }, Qt::QueuedConnection);
}

void SSHService::workerShellReady(const QUuid& id)
{
    QMetaObject::invokeMethod(this, [this, id] { markShellReady(id); }, Qt::QueuedConnection);
}

void SSHService::workerOutput(const QUuid& id, const QByteArray& chunk)
{
    QMetaObject::invokeMethod(this, [this, id, chunk] { deliverOutput(id, chunk); }, Qt::QueuedConnection);
}

void SSHService::workerInputWritten(const QUuid& id, qint64 bytes)
{
    QMetaObject::invokeMethod(this, [this, id, bytes] { didWriteInput(id, bytes); }, Qt::QueuedConnection);
}

void SSHService::workerEnded(const QUuid& id, const std::optional<SSHError>& error)
{
    QMetaObject::invokeMethod(this, [this, id, error] { handleConnectionEnded(id, error); },
                              Qt::QueuedConnection);
}

void SSHService::workerClosed(quint64 token)
{
    QMetaObject::invokeMethod(this, [this, token] { finishDisconnects(token); }, Qt::QueuedConnection);
}

// --- on the main thread ---

void SSHService::askHostKey(const QUuid& id, const HostKeyInfo& hostKey)
{
    // Only an attempt whose connect future is still waiting gets asked.
    if (!isCurrent(id) || !m_readyPromise)
        return;
    // The time the user takes to answer does not count against the timeout.
    if (m_timeoutTimer.isActive()) {
        // Example: a timer with 12000 ms left is stopped and restarted by answerHostKey with 12000
        // ms. The floor of 1 ms keeps the saved value from being 0.
        m_pausedTimeoutMs = std::max(m_timeoutTimer.remainingTime(), 1);
        m_timeoutTimer.stop();
    }
    SSHHostKeyDelegate* delegate = hostKeyDelegate();
    const QString fingerprint = hostKey.fingerprint();
    if (!delegate) {
        // Without a delegate the worker is told no at once, which ends the attempt with
        // hostKeyUnverified.
        answerHostKey(id, fingerprint, false);
        return;
    }
    auto* watcher = new QFutureWatcher<bool>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, id, fingerprint, watcher] {
        watcher->deleteLater();
        const QFuture<bool> answer = watcher->future();
        // A cancelled future, a future with no result, or a result() that throws all count as a
        // refusal.
        bool trust = false;
        if (!answer.isCanceled() && answer.resultCount() > 0) {
            try {
                trust = answer.result();
            } catch (...) {
                trust = false;
            }
        }
        answerHostKey(id, fingerprint, trust);
    });
    // The watcher is connected before setFuture, so a future that is already finished still emits
    // finished.
    watcher->setFuture(delegate->confirmHostKey(hostKey));
}

void SSHService::answerHostKey(const QUuid& id, const QString& fingerprint, bool trust)
{
    // The id check drops answers for an attempt that was replaced or cancelled while the user was
    // deciding.
    if (!isCurrent(id) || !m_readyPromise)
        return;
    // Only a trusted key is recorded, for lastSeenFingerprint().
    if (trust)
        m_lastSeenFingerprint = fingerprint;
    // The timeout resumes with the time that was left when the question was asked.
    if (m_pausedTimeoutMs >= 0) {
        m_timeoutTimer.start(m_pausedTimeoutMs);
        m_pausedTimeoutMs = -1;
    }
    m_worker->answerHostKey(id, trust);
}

void SSHService::markShellReady(const QUuid& id)
{
    if (!isCurrent(id))
        return;
    // m_isConnected becomes true only here, which opens send(). The promise is moved out before
    // finish() so that m_readyPromise is null for anything the finish triggers.
    m_isConnected = true;
    m_timeoutTimer.stop();
    m_pausedTimeoutMs = -1;
    if (m_readyPromise) {
        std::unique_ptr<QPromise<void>> promise = std::move(m_readyPromise);
        promise->finish();
    }
}

void SSHService::deliverOutput(const QUuid& id, const QByteArray& chunk)
{
    // Every delivered chunk must be answered with outputConsumed, even a dropped one, because the
    // worker hands on no further output until then.
    if (!isCurrent(id) || !m_outputHandler) {
        m_worker->outputConsumed(id);
        return;
    }
    QFuture<void> done = m_outputHandler(chunk);
    // A finished or invalid future means the handler is done, so reading resumes at once.
    // Otherwise it resumes only when that future finishes.
    if (done.isFinished() || !done.isValid()) {
        m_worker->outputConsumed(id);
        return;
    }
    // A watcher owned by the service, unlike a continuation with a context,
    // is safe when the service goes away before the handler's future ends.
    auto* watcher = new QFutureWatcher<void>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        m_worker->outputConsumed(id);
    });
    watcher->setFuture(done);
}

void SSHService::didWriteInput(const QUuid& id, qint64 bytes)
{
    if (!isCurrent(id))
        return;
    // The count is clamped at 0. A report for an older connection is dropped by the isCurrent()
    // check, because connect() resets the count.
    m_queuedInputBytes = std::max<qint64>(m_queuedInputBytes - bytes, 0);
}

void SSHService::handleTimeout()
{
    // The timeout matters only while a connect is waiting. It is reported like a worker failure,
    // so the close handler is not called.
    if (m_connectionID && m_readyPromise)
        handleConnectionEnded(*m_connectionID, SSHError::timeout());
}

void SSHService::cancelPendingConnect(const QUuid& id)
{
    if (isCurrent(id))
        disconnect();
}

void SSHService::handleConnectionEnded(const QUuid& id, const std::optional<SSHError>& error)
{
    if (!isCurrent(id))
        return;
    // connectWaiting separates two cases that never overlap. An attempt that never became ready
    // fails its connect future, and a ready connection that ends is reported to the close handler.
    const bool connectWaiting = m_readyPromise != nullptr;
    std::optional<QString> message;
    if (error)
        message = error->description();
    if (connectWaiting) {
        std::unique_ptr<QPromise<void>> promise = std::move(m_readyPromise);
        // An end without an error before the shell was ready still fails the future, as a channel
        // error with closedBeforeReadyDetail.
        promise->setException(error ? *error : SSHError::channelError(SSHError::closedBeforeReadyDetail()));
        promise->finish();
    }
    // A copy is called, so the handler may call setCloseHandler or connect() from inside itself
    // without destroying the function that is running.
    const CloseHandler handler = m_closeHandler;
    // disconnect() runs before the handler, so the handler sees isConnected() false and may start
    // a new connect().
    disconnect();
    if (!connectWaiting && handler)
        handler(message);
}

void SSHService::finishDisconnects(quint64 token)
{
    // QMap keeps tokens sorted, so every pending disconnect with a token up to this one finishes,
    // oldest first. Example: with 3, 5 and 7 pending, token 5 finishes 3 and 5 and keeps 7.
    while (!m_pendingDisconnects.isEmpty() && m_pendingDisconnects.firstKey() <= token) {
        std::shared_ptr<QPromise<void>> promise = m_pendingDisconnects.take(m_pendingDisconnects.firstKey());
        promise->finish();
    }
}
