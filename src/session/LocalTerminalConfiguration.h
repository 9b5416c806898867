#pragma once

#include "model/ConnectionProfile.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class UserDefaults;

// The settings of the SSH route to this computer (127.0.0.1, port 22), kept
// in the user defaults, and the builder of every local-shell profile. When
// the program may spawn processes the built profile only carries the title
// and the folder; when it may not, the local shell signs in to this
// computer's SSH server with the user name, method and key kept here.
struct LocalTerminalConfiguration
{
    // How to sign in. Stored by its raw value.
    enum class Authentication { password, sshKey };

    static inline const QString usernameKey = QStringLiteral("localTerminal.username");
    static inline const QString authenticationKey = QStringLiteral("localTerminal.authentication");
    static inline const QString keyIDKey = QStringLiteral("localTerminal.keyID");
    static inline const QString hostKeyFingerprintKey =
        QStringLiteral("localTerminal.hostKeyFingerprint");
    static inline const QString configuredKey = QStringLiteral("localTerminal.configured");
    // Keyring account of the password for signing in to this computer.
    static inline const QString passwordAccount =
        QStringLiteral("com.brisvane.localTerminal.password");
    static inline const QString localHost = QStringLiteral("127.0.0.1");
    static constexpr qint64 localPort = 22;

    // Every case, in declaration order.
    static QList<Authentication> allAuthentications();
    static QString authenticationRawValue(Authentication authentication);
    // Exact and case-sensitive: any other text gives no value.
    static std::optional<Authentication> authenticationFromRawValue(const QString& rawValue);

    // Reads the five keys; each absent or unusable value gives its default:
    // the user name of this process's USER variable (else the account's
    // login name), password sign-in, no key, no fingerprint, not configured.
    // A stored user name is taken as it is, even when empty.
    static LocalTerminalConfiguration load(const UserDefaults& defaults);

    // Writes the five keys in order; the key and the fingerprint are removed
    // when absent, and the configured flag is always written as true.
    void save(UserDefaults& defaults) const;

    // A new, unsaved profile of the local shell: "Local Shell" (or
    // "Local Shell - <folder name>"), 127.0.0.1 port 22, this configuration's
    // user name, keyring tags and host key (trusted exactly when there is a
    // fingerprint), and the folder's path when one is given.
    ConnectionProfilePtr makeProfile(const std::optional<QUrl>& workingDirectory = std::nullopt) const;

    // The user name used when none is stored.
    static QString defaultUsername();

    QString username;
    Authentication authentication = Authentication::password;
    std::optional<QUuid> keyID;
    std::optional<QString> hostKeyFingerprint;
    bool isConfigured = false;

    friend bool operator==(const LocalTerminalConfiguration&, const LocalTerminalConfiguration&) = default;
};
