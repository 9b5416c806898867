#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

class QSslCertificate;
class QSslKey;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for streamed answers. Each accepted
// connection reads one whole request (head and Content-Length body), records
// it, and then plays the next queued script (or the default one): the status
// line and headers at once, then each step after its delay, once no more
// than heldBytes of the steps before wait to be written. The body goes
// chunked by default, so a connection cut before the last step is a failed
// body, not an early end.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        enum class Kind {
            send,  // write the bytes (as one chunk when chunked)
            reset, // drop the connection at once, mid-body
            hang,  // send nothing more; keep the connection until the client leaves
            pause, // wait until resume() is called, then go on
        };
        Kind kind = Kind::send;
        QByteArray bytes;
        int delayMs = 0;
    };

    struct Script
    {
        int status = 200;
        QByteArray contentType = "text/event-stream";
        bool chunked = true;
        QList<Step> steps;
        QByteArray extraHeaders; // further header lines, each ending in CR LF

        Script& send(const QByteArray& bytes, int delayMs = 0);
        Script& reset(int delayMs = 0);
        Script& hang(int delayMs = 0);
        Script& pause();
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;                  // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // One server-sent data line (with its blank line) carrying `content` as
    // the delta of a chat-completions chunk.
    static QByteArray contentEvent(const QString& content);
    static QByteArray doneEvent(); // "data: [DONE]\n\n"
    // The content of the user message (the second of "messages") of a
    // recorded chat request; empty when the body holds none.
    static QString userMessage(const Request& request);

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    // Listens on 127.0.0.1 on a free port; the port, 0 on failure.
    quint16 start();
    // The same over TLS, with this certificate and its key; url() is then https.
    quint16 startEncrypted(const QSslCertificate& certificate, const QSslKey& key);
    // http(s)://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString& path = QString()) const;

    // The script for the next connection; later ones get the next queued
    // script or, when none is left, the default script.
    void enqueue(const Script& script);
    void setDefaultScript(const Script& script);

    const QList<Request>& requests() const { return m_requests; }
    // Connections the client closed before their script had ended.
    int clientClosedCount() const { return m_clientClosed; }
    // Connections whose script has ended (sent in full, reset or closed).
    int finishedCount() const { return m_finished; }
    // Connections waiting at a pause step.
    int pausedCount() const;
    // Lets every connection waiting at a pause step go on.
    void resume();

private:
    struct Connection;

    quint16 listen(QTcpServer* server);
    void accept();
    void readRequest(Connection* connection);
    static constexpr qint64 heldBytes = 256 * 1024;

    void play(Connection* connection, int stepIndex);
    void playOnceWritten(Connection* connection, int stepIndex);
    void finish(Connection* connection);

    QTcpServer* m_server = nullptr; // a child, made by start()
    bool m_encrypted = false;
    QList<Script> m_queue;
    Script m_default;
    QList<Request> m_requests;
    QList<Connection*> m_connections;
    int m_clientClosed = 0;
    int m_finished = 0;
};
