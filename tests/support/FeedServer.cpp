/*
 * Answers HTTP requests on a loopback port with the `status` and `body` fields, counting each
 * answer in `requests` and closing the connection after it. Both fields are read when a request
 * arrives, so a test may change them between requests.
 */
#include "support/FeedServer.h"

#include <QHostAddress>
#include <QTcpSocket>

FeedServer::FeedServer()
{
    // Port 0 lets the system pick a free port, which url() reads back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request is answered once a read holds the blank line that ends its headers;
                // the "answered" property stops a second answer on the same socket.
                if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                ++requests;
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString FeedServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(serverPort());
}
