#pragma once

#include "app/CommandLineRequest.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// The single-instance channel: the first running Brisvane listens on a local
// socket in the user's runtime folder, and a later start hands its command
// line to it there and exits.
//
// Protocol: each message is a 4-byte big-endian length followed by that many
// bytes of UTF-8 JSON, at most maxMessageSize. The client sends one request
// (CommandLineRequest::toJson()); the server answers with one message,
// {"ok": true} or {"ok": false, "error": "<text for the user>"}, and closes.
// The server checks every request again (existing folders only) before it
// accepts it. The socket is readable and writable by this user only, inside a
// runtime folder that must belong to this user and be closed to others.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageSize = 64 * 1024;
    static constexpr int defaultTimeoutMs = 5000;
    // Connections served at the same time. Each has its own deadline
    // (defaultTimeoutMs) to send its request; a new connection beyond the
    // limit closes the one that has waited longest, so peers that connect
    // and stay silent never keep a real start from being served.
    static constexpr int maxClients = 16;

    // "$XDG_RUNTIME_DIR/brisvane.sock", when the runtime folder is usable: an
    // absolute path to a folder owned by this user with no access for
    // anyone else. Otherwise none, with the reason in *reason.
    static std::optional<QString> defaultSocketPath(QString* reason = nullptr);

    explicit InstanceChannel(const QString& socketPath, QObject* parent = nullptr);
    ~InstanceChannel() override;

    QString socketPath() const { return m_socketPath; }

    // Starts serving. A socket file left behind by an instance that is gone
    // is replaced; a live instance on it makes this fail. On failure *error
    // says why.
    bool listen(QString* error = nullptr);
    bool isListening() const;
    void close();

    enum class SendStatus {
        delivered, // the running instance took the request
        refused,   // it answered with an error (in message)
        noInstance,// nobody listens: this process is the first
        failed,    // something listens but the exchange did not complete
    };
    struct SendResult
    {
        SendStatus status = SendStatus::failed;
        QString message;
    };

    // Hands the request to the instance listening on the socket and waits
    // for its answer. Blocks for at most about timeoutMs: call it before
    // this process has windows, or from a worker thread.
    static SendResult send(const QString& socketPath, const CommandLineRequest& request,
                           int timeoutMs = defaultTimeoutMs);

    // Frames one message: the 4-byte big-endian length, then the bytes.
    static QByteArray frame(const QByteArray& payload);

Q_SIGNALS:
    // A request from another start of the program, already checked.
    void requestReceived(const CommandLineRequest& request);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& payload);
    void drop(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, QByteArray> m_buffers;
    QList<QLocalSocket*> m_arrivalOrder; // the connections of m_buffers, oldest first
};
