#pragma once

#include "model/SSHCredential.h"
#include "session/SSHConnectionProfile.h"
#include "session/SSHError.h"
#include "session/SSHServiceWorker.h"

#include <QByteArray>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class SSHHostKeyDelegate;

// One SSH shell connection of one terminal session, used again for every
// reconnect. Lives on the main thread; its own worker thread owns the libssh
// session and does all network work. Handlers run on the main thread.
//
// connect() verifies the server's host key against the profile (or asks the
// host-key delegate), signs in, requests an "xterm-256color" PTY of the
// current size and the profile's environment, starts the shell and finishes
// its future once the shell is ready. Its future fails with SSHError, or is
// cancelled by a later connect() or disconnect() or by the caller.
//
// After that, output arrives through the output handler one chunk at a time:
// the next chunk is read only after the handler (or the future it returns)
// has finished, so a flood cannot pile up in memory. The close handler is
// told once when a connection that had become ready ends: no message for a
// clean end of the shell, else the failure's text.
class SSHService : public QObject, private SSHServiceWorker::Listener
{
    Q_OBJECT
public:
    using OutputHandler = std::function<void(const QByteArray&)>;
    // The next output chunk is read once the returned future has finished.
    using AsyncOutputHandler = std::function<QFuture<void>(const QByteArray&)>;
    using CloseHandler = std::function<void(const std::optional<QString>& message)>;

    // The bound on input accepted by send() and not yet written.
    static constexpr qint64 maximumQueuedInputBytes = 8388608;

    explicit SSHService(QObject* parent = nullptr);
    ~SSHService() override;

    // timeoutSeconds below 1 counts as 1. The timeout covers everything up
    // to the ready shell except the time the host-key delegate takes to answer.
    QFuture<void> connect(const SSHConnectionProfile& profile, const SSHCredential& credential,
                          int timeoutSeconds = 30);
    // Ends the current connection attempt or connection without telling the
    // close handler; the future finishes once the old session is closed.
    QFuture<void> disconnect();

    // Queues the whole chunk for the shell, in order; refuses it whole (false)
    // when not connected or when the unwritten input would pass 8 MiB.
    bool send(const QByteArray& bytes);
    // Stores the size (each at least 1) and sends a window change to a running
    // shell; a size set before the shell starts goes into its PTY request.
    void resize(int columns, int rows);
    // Changes the keep-alive interval (seconds, 0: none) of the current
    // connection or attempt at once; a later connect uses its profile's.
    void setKeepaliveInterval(int seconds);

    void setOutputHandler(OutputHandler handler);
    void setAsyncOutputHandler(AsyncOutputHandler handler);
    void setCloseHandler(CloseHandler handler);
    // Held weakly when the delegate is a QObject. Without a delegate an
    // unknown host key fails the connection.
    void setHostKeyDelegate(SSHHostKeyDelegate* delegate);
    SSHHostKeyDelegate* hostKeyDelegate() const;

    bool isConnected() const { return m_isConnected; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // The fingerprint of a key trusted through the delegate on this connection.
    std::optional<QString> lastSeenFingerprint() const { return m_lastSeenFingerprint; }
    std::optional<QUuid> connectionID() const { return m_connectionID; }
    quint64 operationGeneration() const { return m_operationGeneration; }
    qint64 queuedInputBytes() const { return m_queuedInputBytes; }

private:
    // Worker reports (worker thread): each is handed on to the main thread.
    void workerAsksHostKey(const QUuid& id, const HostKeyInfo& hostKey) override;
    void workerShellReady(const QUuid& id) override;
    void workerOutput(const QUuid& id, const QByteArray& chunk) override;
    void workerInputWritten(const QUuid& id, qint64 bytes) override;
    void workerEnded(const QUuid& id, const std::optional<SSHError>& error) override;
    void workerClosed(quint64 token) override;

    bool isCurrent(const QUuid& id) const { return m_connectionID && *m_connectionID == id; }
    void askHostKey(const QUuid& id, const HostKeyInfo& hostKey);
    void answerHostKey(const QUuid& id, const QString& fingerprint, bool trust);
    void markShellReady(const QUuid& id);
    void deliverOutput(const QUuid& id, const QByteArray& chunk);
    void didWriteInput(const QUuid& id, qint64 bytes);
    void handleTimeout();
    void cancelPendingConnect(const QUuid& id);
    void handleConnectionEnded(const QUuid& id, const std::optional<SSHError>& error);
    void finishDisconnects(quint64 token);

    bool m_isConnected = false;
    int m_columns = 80;
    int m_rows = 24;
    std::optional<QString> m_lastSeenFingerprint;
    SSHHostKeyDelegate* m_hostKeyDelegate = nullptr;
    QPointer<QObject> m_hostKeyDelegateObject;
    bool m_hostKeyDelegateIsObject = false;
    AsyncOutputHandler m_outputHandler;
    CloseHandler m_closeHandler;
    bool m_inputOpen = false;
    qint64 m_queuedInputBytes = 0;
    std::optional<QUuid> m_connectionID;
    quint64 m_operationGeneration = 0;
    std::unique_ptr<QPromise<void>> m_readyPromise;
    QTimer m_timeoutTimer;
    int m_pausedTimeoutMs = -1;
    QMap<quint64, std::shared_ptr<QPromise<void>>> m_pendingDisconnects;
    std::unique_ptr<SSHServiceWorker> m_worker;
};
