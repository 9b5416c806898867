#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

// Where the AI key may go and what a usable key looks like. Used by the chat
// service before every request and by the AI settings, so that the settings
// store and warn by the same rules the service applies.
class AIEndpointRules
{
public:
    static const QString insecureBaseURLMessage;
    static const QString invalidBaseURLMessage;
    static const QString relayNotConfiguredMessage;
    static const QString invalidAPIKeyMessage;

    // The key as it is stored and sent: white space and line breaks removed
    // from both ends.
    static QString cleanedAPIKey(const QString& key);
    // Why the cleaned key cannot be used, or none: a key that still holds a
    // control character (which would end or split the header) is refused.
    static std::optional<QString> apiKeyProblem(const QString& key);
    // The same two for the key's UTF-8 bytes as the keyring holds them, read
    // in place: the cleaned key is a view into them (none when they are not
    // UTF-8), and the problem is that of the view.
    static std::optional<QByteArrayView> cleanedAPIKey(QByteArrayView utf8);
    static std::optional<QString> apiKeyProblem(QByteArrayView cleanedUtf8);

    // C0 controls, DEL and C1 controls.
    static bool isControlCharacter(char32_t c);

    // True for localhost, 127.0.0.0/8 and ::1.
    static bool isLoopbackHost(const QString& host);
    // Why the key must not be sent to this base URL, or none: an address
    // without a scheme or host is no address at all; only https, or plain
    // http to this computer, carries the key.
    static std::optional<QString> baseURLProblem(const QUrl& baseURL);
    // Whether the address has a scheme and a host at all.
    static bool isCompleteURL(const QUrl& url);
    // Whether a relay address can be used at all: http or https with a host.
    static bool isUsableRelayURL(const QUrl& relayURL);
};
