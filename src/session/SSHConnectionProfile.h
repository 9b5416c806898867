#pragma once

#include <QMap>
#include <QString>

#include <optional>

class ConnectionProfile;

// What SSHService::connect needs of a saved connection, copied from the
// profile just before connecting.
struct SSHConnectionProfile
{
    QString host;
    int port = 22;
    // The stored "SHA256:..." fingerprint of the server's host key.
    std::optional<QString> hostKeyFingerprint;
    // Whether hostKeyFingerprint must match; without a stored fingerprint
    // the profile counts as not trusted.
    bool hostKeyTrusted = false;
    // Variables requested on the shell channel, in ascending name order.
    QMap<QString, QString> environment;
    // Seconds between keep-alives while the connection is idle; 0: none.
    int keepaliveIntervalSeconds = 0;
    // The SSH agent to forward to the server (its socket path); none: no
    // forwarding is requested. Forwarding is requested only when something
    // listens at the path when the connection starts.
    std::optional<QString> agentSocketPath;

    static SSHConnectionProfile fromProfile(const ConnectionProfile& profile);

    // The fingerprint the server must present, or none.
    std::optional<QString> expectedFingerprint() const;
};
