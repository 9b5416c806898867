#pragma once

#include <QList>
#include <QTcpServer>

class QTcpSocket;

// A loopback TCP listener that accepts connections and never sends a byte
// (a server that hangs before its SSH banner), or only a fixed greeting
// (a hostile version line). The kernel completes the handshake even while no
// event loop runs; accepted sockets stay open until the listener is
// destroyed.
class SilentTcpListener : public QTcpServer
{
    Q_OBJECT
public:
    explicit SilentTcpListener(QObject* parent = nullptr, const QByteArray& greeting = QByteArray());
    ~SilentTcpListener() override;

    // Listens on 127.0.0.1 on a free port; answers the port, 0 on failure.
    quint16 start();
    // The connections accepted so far.
    qsizetype acceptedCount() const { return m_accepted.size(); }

private:
    QByteArray m_greeting;
    QList<QTcpSocket*> m_accepted;
};
