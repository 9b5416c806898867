#include "support/ScriptedHttpServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include <sys/socket.h>

// The state of one accepted socket; `socket` becomes null once Qt deletes the socket. Lambdas hold
// the raw pointer, which stays valid because Connections are deleted only by the destructor.
struct ScriptedHttpServer::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool requestRead = false;
    bool ended = false;
    int pausedAt = -1; // the pause step it waits at
    Script script;
};

// Each builder appends a step and returns the script, so calls chain, as in
// Script().send(a).send(b, 100).pause().
ScriptedHttpServer::Script& ScriptedHttpServer::Script::send(const QByteArray& bytes, int delayMs)
{
    steps.append({Step::Kind::send, bytes, delayMs});
    return *this;
}

ScriptedHttpServer::Script& ScriptedHttpServer::Script::reset(int delayMs)
{
    steps.append({Step::Kind::reset, {}, delayMs});
    return *this;
}

ScriptedHttpServer::Script& ScriptedHttpServer::Script::hang(int delayMs)
{
    steps.append({Step::Kind::hang, {}, delayMs});
    return *this;
}

ScriptedHttpServer::Script& ScriptedHttpServer::Script::pause()
{
    steps.append({Step::Kind::pause, {}, 0});
    return *this;
}

// Reads messages[1].content; a body that is not JSON or lacks any part yields an empty string
// through Qt's default values.
QString ScriptedHttpServer::userMessage(const Request& request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("messages"))
        .toArray()
        .at(1)
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

QByteArray ScriptedHttpServer::contentEvent(const QString& content)
{
    const QJsonObject chunk{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                {QStringLiteral("delta"),
                                 QJsonObject{{QStringLiteral("content"), content}}}}}}};
    // Compact output keeps the JSON on one line, as a single data line of an event stream needs.
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray ScriptedHttpServer::doneEvent()
{
    return "data: [DONE]\n\n";
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent) {}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Aborting drops each open socket at once instead of closing it in order; the Connection
    // structs are plain and freed here.
    for (Connection* connection : std::as_const(m_connections)) {
        if (connection->socket)
            connection->socket->abort();
        delete connection;
    }
}

quint16 ScriptedHttpServer::start()
{
    return listen(new QTcpServer(this));
}

quint16 ScriptedHttpServer::startEncrypted(const QSslCertificate& certificate, const QSslKey& key)
{
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    server->setSslConfiguration(configuration);
    m_encrypted = true;
    return listen(server);
}

quint16 ScriptedHttpServer::listen(QTcpServer* server)
{
    m_server = server;
    // A TLS connection is pending once its handshake is done.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &ScriptedHttpServer::accept);
    // Port 0 lets the system pick a free port, which serverPort then reports; 0 is returned when
    // listening fails.
    if (!server->listen(QHostAddress::LocalHost, 0))
        return 0;
    return server->serverPort();
}

QUrl ScriptedHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_encrypted ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_server ? m_server->serverPort() : 0)
                    .arg(path));
}

void ScriptedHttpServer::enqueue(const Script& script)
{
    m_queue.append(script);
}

void ScriptedHttpServer::setDefaultScript(const Script& script)
{
    m_default = script;
}

void ScriptedHttpServer::accept()
{
    // Drains every pending socket. Reparenting the socket to this object ties its life to the
    // server object.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* connection = new Connection;
        connection->socket = socket;
        socket->setParent(this);
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readRequest(connection); });
        // A close counts as the client's only after a request was read and before the script
        // ended. finish and reset set `ended` first, so closes the server makes are not counted.
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            if (connection->requestRead && !connection->ended) {
                connection->ended = true;
                ++m_clientClosed;
                ++m_finished;
            }
        });
    }
}

void ScriptedHttpServer::readRequest(Connection* connection)
{
    if (!connection->socket)
        return;
    // Bytes are still read after the request, which keeps the socket buffer drained; they are then
    // ignored.
    connection->buffer += connection->socket->readAll();
    if (connection->requestRead)
        return;
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    // trimmed drops each line's trailing CR; "POST /v1/chat HTTP/1.1" gives method POST and target
    // /v1/chat.
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped; a repeated header keeps its last
        // value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable Content-Length counts as 0. With the head ending at 100 and a length
    // of 20, the request is whole once 124 bytes are buffered.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (connection->buffer.size() < headEnd + 4 + length)
        return;
    request.body = connection->buffer.mid(headEnd + 4, length);
    connection->requestRead = true;
    m_requests.append(request);
    // Scripts are taken in the order requests complete, not the order connections arrive.
    connection->script = m_queue.isEmpty() ? m_default : m_queue.takeFirst();

    const Script& script = connection->script;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(script.status) + " Scripted\r\n";
    head += "Content-Type: " + script.contentType + "\r\n";
    // Without chunking, the body ends when the connection closes.
    head += script.chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n";
    head += script.extraHeaders;
    head += "\r\n";
    connection->socket->write(head);
    connection->socket->flush();
    play(connection, 0);
}

void ScriptedHttpServer::play(Connection* connection, int stepIndex)
{
    if (!connection->socket || connection->ended)
        return;
    const Script& script = connection->script;
    if (stepIndex >= script.steps.size()) {
        finish(connection);
        return;
    }
    // The step is copied so the timer's lambda does not depend on the script list.
    const Step step = script.steps.at(stepIndex);
    // Even a zero delay runs on a later turn of the event loop.
    QTimer::singleShot(step.delayMs, this, [this, connection, step, stepIndex] {
        if (!connection->socket || connection->ended)
            return;
        switch (step.kind) {
        case Step::Kind::send:
            if (step.bytes.isEmpty()) {
                // an empty chunk would end the body
            } else if (connection->script.chunked) {
                // The chunk size is in hex: 300 bytes go as "12c\r\n", the bytes, then "\r\n".
                connection->socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n"
                                          + step.bytes + "\r\n");
            } else {
                connection->socket->write(step.bytes);
            }
            connection->socket->flush();
            playOnceWritten(connection, stepIndex + 1);
            return;
        case Step::Kind::reset:
            // Marked ended before abort, so the disconnected handler does not also count a client
            // close.
            connection->ended = true;
            ++m_finished;
            {
                // Linger of zero: the peer gets a reset, not an orderly end.
                const struct linger hard{1, 0};
                ::setsockopt(int(connection->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                             &hard, sizeof hard);
            }
            connection->socket->abort();
            return;
        case Step::Kind::hang:
            // No later step runs; the client's eventual close then counts as a client close.
            return;
        case Step::Kind::pause:
            // resume() goes on at stepIndex + 1.
            connection->pausedAt = stepIndex;
            return;
        }
    });
}

void ScriptedHttpServer::playOnceWritten(Connection* connection, int stepIndex)
{
    QTcpSocket* socket = connection->socket;
    // With 256 KiB held back at most: after a 1 MB send with 900 KB still pending, the next step
    // waits for bytesWritten signals until 256 KiB or less remain.
    if (socket->bytesToWrite() <= heldBytes) {
        play(connection, stepIndex);
        return;
    }
    // A client that reads slowly is sent no faster than it reads: whatever
    // the speed of either side, the server holds little of a long answer.
    auto written = std::make_shared<QMetaObject::Connection>();
    *written = connect(socket, &QTcpSocket::bytesWritten, this, [this, connection, stepIndex, socket, written] {
        if (socket->bytesToWrite() > heldBytes)
            return;
        disconnect(*written);
        play(connection, stepIndex);
    });
}

int ScriptedHttpServer::pausedCount() const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(), [](const Connection* connection) {
        return connection->pausedAt >= 0 && connection->socket && !connection->ended;
    }));
}

void ScriptedHttpServer::resume()
{
    for (Connection* connection : std::as_const(m_connections)) {
        if (connection->pausedAt >= 0)
            play(connection, std::exchange(connection->pausedAt, -1) + 1);
    }
}

void ScriptedHttpServer::finish(Connection* connection)
{
    // A zero-size chunk ends a chunked body; disconnectFromHost closes only after pending bytes
    // are written.
    if (connection->script.chunked)
        connection->socket->write("0\r\n\r\n");
    connection->ended = true;
    ++m_finished;
    connection->socket->disconnectFromHost();
}
