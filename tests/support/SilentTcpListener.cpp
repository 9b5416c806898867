#include "support/SilentTcpListener.h"

#include <QTcpSocket>

SilentTcpListener::SilentTcpListener(QObject* parent) : QTcpServer(parent)
{
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection())
            m_accepted.append(socket); // kept open, never written to
    });
}

SilentTcpListener::~SilentTcpListener() = default;

quint16 SilentTcpListener::start()
{
    if (!listen(QHostAddress::LocalHost, 0))
        return 0;
    return serverPort();
}
