#pragma once

#include <QMetaType>
#include <QString>

#include <utility>

// A server's host key as a session knows it: its "SHA256:..." fingerprint,
// the key's algorithm name and the host and port that presented it.
class HostKeyInfo
{
public:
    HostKeyInfo() = default;
    HostKeyInfo(QString fingerprint, QString algorithm, QString host, int port)
        : m_fingerprint(std::move(fingerprint)),
          m_algorithm(std::move(algorithm)),
          m_host(std::move(host)),
          m_port(port)
    {
    }

    const QString& fingerprint() const { return m_fingerprint; }
    const QString& algorithm() const { return m_algorithm; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; }

    friend bool operator==(const HostKeyInfo&, const HostKeyInfo&) = default;

private:
    QString m_fingerprint;
    QString m_algorithm;
    QString m_host;
    int m_port = 0;
};

Q_DECLARE_METATYPE(HostKeyInfo)
