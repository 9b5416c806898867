/*
 * Carries CommandLineRequests from a later start of the program to the running one over a local
 * socket inside a private runtime folder. The running side listens, keeps a read buffer per client
 * plus their arrival order, and reads one frame per client: a four-byte big-endian length, then
 * JSON. It answers each complete frame with an ok or error reply and emits requestReceived only
 * for requests that parse and validate. send is the other end: it connects, writes one frame and
 * blocks for the reply frame. Clients are capped at maxClients, the oldest dropped first, and each
 * is dropped after defaultTimeoutMs.
 */
#include "app/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int headerSize = 4;

// lstat does not follow a symlink, so a link to a folder counts as not a folder; mode 0700 passes,
// while any group or other bit such as in 0755 fails.
bool isPrivateFolder(const QString& path, QString* reason)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *reason = QStringLiteral("%1 is not a folder.").arg(path);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("%1 belongs to another user.").arg(path);
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        *reason = QStringLiteral("%1 is open to other users.").arg(path);
        return false;
    }
    return true;
}

// A socket file of this user that nobody answers on: left by an instance that ended.
bool isStaleSocket(const QString& path)
{
    // Only this user's socket is ever called stale, so listen removes nothing another user owns;
    // the probe waits up to one second for an answer.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool alive = probe.waitForConnected(1000);
    probe.abort();
    return !alive;
}

bool isOwnerOnlySocket(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Checked once the server is listening, on the file it actually created.
    return S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QByteArray replyOk()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}}).toJson(QJsonDocument::Compact);
}

QByteArray replyError(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}})
        .toJson(QJsonDocument::Compact);
}

// Reads exactly n bytes before the deadline.
bool readExactly(QLocalSocket& socket, qsizetype n, QByteArray* out, const QDeadlineTimer& deadline)
{
    // Loops because read may return fewer bytes than asked; qMax keeps each wait at least 1 ms.
    while (out->size() < n) {
        if (socket.bytesAvailable() == 0) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
        }
        out->append(socket.read(n - out->size()));
    }
    return true;
}

} // namespace

std::optional<QString> InstanceChannel::defaultSocketPath(QString* reason)
{
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    std::optional<QString> result;
    // result stays empty when the runtime folder is unset, relative or not private; reason is
    // empty on success.
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        why = QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path.");
    else if (isPrivateFolder(runtime, &why))
        result = QDir(runtime).filePath(QStringLiteral("brisvane.sock"));
    if (reason)
        *reason = why;
    return result;
}

InstanceChannel::InstanceChannel(const QString& socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPath)
{
    qRegisterMetaType<CommandLineRequest>();
}

InstanceChannel::~InstanceChannel()
{
    close();
}

bool InstanceChannel::listen(QString* error)
{
    QString why;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        close();
        return false;
    };
    if (isListening())
        return true;
    // The folder that will hold the socket must be private before anything is created in it.
    if (!isPrivateFolder(QFileInfo(m_socketPath).absolutePath(), &why))
        return fail(why);

    // With access options, QLocalServer binds elsewhere and renames the socket
    // into place, which would replace whatever is there: look first.
    struct stat existing {};
    // An existing path is refused unless it is a socket nobody answers on, which is removed before
    // binding.
    if (::lstat(QFile::encodeName(m_socketPath).constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return fail(QStringLiteral("%1 exists and is not a socket.").arg(m_socketPath));
        if (!isStaleSocket(m_socketPath))
            return fail(QStringLiteral("Another Brisvane is already serving %1.").arg(m_socketPath));
        QLocalServer::removeServer(m_socketPath);
    }

    m_server = new QLocalServer(this);
    // Limits access to the owning user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(maxClients);
    if (!m_server->listen(m_socketPath))
        return fail(m_server->errorString());
    if (!isOwnerOnlySocket(m_socketPath))
        return fail(QStringLiteral("The socket %1 is open to other users.").arg(m_socketPath));
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

bool InstanceChannel::isListening() const
{
    return m_server && m_server->isListening();
}

void InstanceChannel::close()
{
    // Each socket is detached first so its disconnected signal does not reenter drop while the map
    // is being walked.
    for (QLocalSocket* socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_buffers.clear();
    m_arrivalOrder.clear();
    if (m_server) {
        m_server->close(); // also removes the socket file
        delete m_server;
        m_server = nullptr;
    }
}

QByteArray InstanceChannel::frame(const QByteArray& payload)
{
    QByteArray bytes(headerSize, Qt::Uninitialized);
    // A 300-byte payload gets the header 00 00 01 2C.
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Evicts the oldest arrivals until there is room, so a full set of clients loses its first
        // one to each newcomer.
        while (m_buffers.size() >= maxClients && !m_arrivalOrder.isEmpty())
            drop(m_arrivalOrder.first());
        m_buffers.insert(socket, {});
        m_arrivalOrder.append(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // A client that does not finish its message in time is dropped.
        QTimer::singleShot(defaultTimeoutMs, socket, [this, socket] { drop(socket); });
        // Data may already be waiting before the readyRead connection was made.
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray& buffer = *it;
    // Never reads past one header plus the largest message, so a buffer cannot grow beyond that;
    // bytes after the first frame are never read.
    buffer.append(socket->read(headerSize + maxMessageSize - buffer.size()));
    if (buffer.size() < headerSize)
        return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // An oversized length is dropped without a reply.
    if (length > quint32(maxMessageSize)) {
        drop(socket);
        return;
    }
    if (buffer.size() < headerSize + qsizetype(length))
        return;
    const std::optional<CommandLineRequest> request =
        CommandLineRequest::fromJson(buffer.mid(headerSize, length));
    // An unreadable message still gets an error reply rather than a silent drop.
    if (!request) {
        answer(socket, replyError(QStringLiteral("Brisvane could not read the request.")));
        return;
    }
    if (const std::optional<QString> problem = request->validate()) {
        answer(socket, replyError(*problem));
        return;
    }
    // The reply is queued and the socket has left both maps before the signal, so a later
    // readyRead or timer for it does nothing.
    answer(socket, replyOk());
    Q_EMIT requestReceived(*request);
}

void InstanceChannel::answer(QLocalSocket* socket, const QByteArray& payload)
{
    m_buffers.remove(socket);
    m_arrivalOrder.removeOne(socket);
    // Removes the readyRead, disconnected and timeout handlers this object set up.
    socket->disconnect(this);
    socket->write(frame(payload));
    socket->disconnectFromServer(); // sends what is buffered, then closes
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A socket that is already unconnected will not signal disconnected again, so it is deleted
    // directly.
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

void InstanceChannel::drop(QLocalSocket* socket)
{
    // remove returns the number removed; zero means the socket was already answered or dropped, so
    // the repeated calls from the timer and the disconnected signal are harmless.
    if (!m_buffers.remove(socket))
        return;
    m_arrivalOrder.removeOne(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

InstanceChannel::SendResult InstanceChannel::send(const QString& socketPath, const CommandLineRequest& request,
                                                  int timeoutMs)
{
    // One deadline covers writing and reading; connecting has its own full timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        // Nothing listening at the path, or a refused connection, is reported as noInstance with
        // no text; other errors carry the socket's message.
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            return {SendStatus::noInstance, {}};
        return {SendStatus::failed, socket.errorString()};
    }
    socket.write(frame(request.toJson()));
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return {SendStatus::failed, QStringLiteral("The running Brisvane did not take the request.")};
    }
    QByteArray header;
    if (!readExactly(socket, headerSize, &header, deadline))
        return {SendStatus::failed, QStringLiteral("The running Brisvane did not answer.")};
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    QByteArray payload;
    if (length > quint32(maxMessageSize) || !readExactly(socket, length, &payload, deadline))
        return {SendStatus::failed, QStringLiteral("The running Brisvane gave an unreadable answer.")};
    // A payload that is not an object reads as an empty one, so it counts as refused with the
    // general text.
    const QJsonObject reply = QJsonDocument::fromJson(payload).object();
    if (reply.value(QStringLiteral("ok")).toBool())
        return {SendStatus::delivered, {}};
    const QString text = reply.value(QStringLiteral("error")).toString();
    return {SendStatus::refused,
            text.isEmpty() ? QStringLiteral("The running Brisvane refused the request.") : text};
}
