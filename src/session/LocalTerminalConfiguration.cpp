/*
 * Reads and writes the local-terminal sign-in settings in the user defaults and builds local-shell
 * profiles from them. load() takes each key on its own, so a missing or unreadable value falls
 * back to its default without affecting the others. save() writes the same keys back and marks the
 * configuration as done. makeProfile() names the profile after an optional folder URL and attaches
 * the keyring tag that matches the sign-in method. The helpers in the anonymous namespace keep the
 * stored key-id text in one fixed form and trim folder paths.
 */
#include "session/LocalTerminalConfiguration.h"

#include "platform/UserDefaults.h"

#include <cctype>

#include <pwd.h>
#include <unistd.h>

namespace {

// Only the 36-character hyphenated form (either case) names a key.
std::optional<QUuid> uuidFromText(const QString& text)
{
    // Only exact 36-character text gets past this point, so braced text such as "{…}" (38
    // characters) or text of any other length gives no key.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // Hyphens must appear at offsets 8, 13, 18 and 23 and nowhere else; a hyphen elsewhere or
        // a missing one rejects the text.
        if (hyphenPlace != (c == QLatin1Char('-')))
            return std::nullopt;
        // toLatin1() gives 0 for a character outside Latin-1, and isxdigit rejects 0. The cast to
        // unsigned char keeps the call defined for bytes above 127.
        if (!hyphenPlace && !std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString uuidText(const QUuid& id)
{
    // Writes the same braceless 36-character form that uuidFromText() accepts, in upper case, so a
    // saved key id loads back unchanged.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The folder's name as a file URL gives it: trailing slashes do not count,
// the root folder is "/".
QString folderName(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    // Takes everything after the last slash. A path with no slash gives -1 + 1 = 0, which is the
    // whole text. Example: "/usr/local/src" gives "src".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The path of a folder URL without trailing slashes (the root stays "/").
QString folderPath(const QUrl& url)
{
    // A local file URL is turned into a local path with toLocalFile(); any other URL uses its path
    // part.
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    // Example: "/usr/local/src/" becomes "/usr/local/src", and "///" stops at "/" because a single
    // character is never chopped.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QList<LocalTerminalConfiguration::Authentication> LocalTerminalConfiguration::allAuthentications()
{
    return {Authentication::password, Authentication::sshKey};
}

QString LocalTerminalConfiguration::authenticationRawValue(Authentication authentication)
{
    switch (authentication) {
    case Authentication::password:
        return QStringLiteral("password");
    case Authentication::sshKey:
        return QStringLiteral("sshKey");
    }
    // Reached only for a value outside the enum's cases; it gives empty text.
    return QString();
}

std::optional<LocalTerminalConfiguration::Authentication>
LocalTerminalConfiguration::authenticationFromRawValue(const QString& rawValue)
{
    for (Authentication authentication : allAuthentications()) {
        if (authenticationRawValue(authentication) == rawValue)
            return authentication;
    }
    return std::nullopt;
}

QString LocalTerminalConfiguration::defaultUsername()
{
    // A USER variable that is set but empty still counts, so in that case the result is empty.
    if (qEnvironmentVariableIsSet("USER"))
        return qEnvironmentVariable("USER");
    // getpwuid may find no entry; in that case the result is empty text.
    if (const passwd* entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString();
}

LocalTerminalConfiguration LocalTerminalConfiguration::load(const UserDefaults& defaults)
{
    LocalTerminalConfiguration configuration;
    configuration.username = defaults.optionalString(usernameKey).value_or(defaultUsername());
    // Only the exact raw value "sshKey" chooses key sign-in. An absent value or any other text
    // gives password sign-in.
    configuration.authentication =
        defaults.optionalString(authenticationKey) == authenticationRawValue(Authentication::sshKey)
            ? Authentication::sshKey
            : Authentication::password;
    // Stored text that is not a well-formed key id leaves keyID empty instead of failing the load.
    if (const std::optional<QString> keyText = defaults.optionalString(keyIDKey))
        configuration.keyID = uuidFromText(*keyText);
    configuration.hostKeyFingerprint = defaults.optionalString(hostKeyFingerprintKey);
    configuration.isConfigured = defaults.boolValue(configuredKey, false);
    return configuration;
}

void LocalTerminalConfiguration::save(UserDefaults& defaults) const
{
    defaults.setString(usernameKey, username);
    defaults.setString(authenticationKey, authenticationRawValue(authentication));
    if (keyID)
        defaults.setString(keyIDKey, uuidText(*keyID));
    else
        defaults.remove(keyIDKey);
    if (hostKeyFingerprint)
        defaults.setString(hostKeyFingerprintKey, *hostKeyFingerprint);
    else
        defaults.remove(hostKeyFingerprintKey);
    // Because this is always true, load() reports the configuration as configured after any save.
    defaults.setBool(configuredKey, true);
}

ConnectionProfilePtr
LocalTerminalConfiguration::makeProfile(const std::optional<QUrl>& workingDirectory) const
{
    QString name = QStringLiteral("Local Shell");
    std::optional<QString> path;
    if (workingDirectory) {
        path = folderPath(*workingDirectory);
        name += QStringLiteral(" - ") + folderName(*path);
    }

    // A fresh id on each call, so two calls never produce the same profile.
    ConnectionProfilePtr profile = ConnectionProfile::create(QUuid::createUuid(), name, localHost,
                                                             localPort, username, AuthType::local);
    // Password sign-in uses the fixed keyring account. Key sign-in uses the key id's text as the
    // tag, and gets no tag when no key is chosen.
    if (authentication == Authentication::password) {
        profile->setKeychainPasswordTag(passwordAccount);
    } else if (keyID) {
        profile->setKeychainKeyTag(uuidText(*keyID));
    }
    profile->setHostKeyFingerprint(hostKeyFingerprint);
    profile->setHostKeyTrusted(hostKeyFingerprint.has_value());
    profile->setWorkingDirectory(path);
    // The profile keeps both the trimmed path and the URL exactly as given.
    profile->setWorkingDirectoryURL(workingDirectory);
    return profile;
}
