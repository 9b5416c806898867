/*
 * Accepts loopback connections, writes the optional greeting once on each, and then holds the
 * socket open without reading, so the client under test waits on a peer that says nothing more.
 */
#include "support/SilentTcpListener.h"

#include <QTcpSocket>

SilentTcpListener::SilentTcpListener(QObject* parent, const QByteArray& greeting)
    : QTcpServer(parent)
    , m_greeting(greeting)
{
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several queued connections, so the loop drains
        // every one of them.
        while (QTcpSocket* socket = nextPendingConnection()) {
            if (!m_greeting.isEmpty())
                socket->write(m_greeting);
            m_accepted.append(socket); // kept open, never read
        }
    });
}

SilentTcpListener::~SilentTcpListener() = default;

quint16 SilentTcpListener::start()
{
    if (!listen(QHostAddress::LocalHost, 0))
        return 0;
    return serverPort();
}
