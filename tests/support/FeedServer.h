#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// Serves one fixed JSON answer (an update feed) on 127.0.0.1 to every
// request, with a Content-Length, and closes the connection after it.
class FeedServer : public QTcpServer
{
public:
    QByteArray status = "200 OK";
    QByteArray body;
    int requests = 0; // answered so far

    FeedServer();
    QString url() const; // http://127.0.0.1:<port>/feed.json
};
