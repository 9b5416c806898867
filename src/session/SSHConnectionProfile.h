#pragma once

#include <QMap>
#include <QProcessEnvironment>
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

    // The profile's part, with this program's locale in `environment`.
    static SSHConnectionProfile fromProfile(const ConnectionProfile& profile);

    // The locale variables a session asks the server for, as the usual
    // client configuration sends them (SendEnv LANG LC_*): LANG and every
    // LC_* variable set in `local`. The terminal speaks UTF-8, so the
    // variable that decides the character set (LC_ALL, else LC_CTYPE, else
    // LANG) must name a UTF-8 locale: when it names another one, or none is
    // set, it becomes `utf8Locale`. A server may refuse any of them.
    static QMap<QString, QString> localeEnvironment(const QProcessEnvironment& local, const QString& utf8Locale);

    // The fingerprint the server must present, or none.
    std::optional<QString> expectedFingerprint() const;
};
