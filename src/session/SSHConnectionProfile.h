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

    static SSHConnectionProfile fromProfile(const ConnectionProfile& profile);

    // The fingerprint the server must present, or none.
    std::optional<QString> expectedFingerprint() const;
};
