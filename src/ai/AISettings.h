#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;

// The assistant's preferences as they are read before every request. The
// settings tab writes the same keys; an absent key, or one of another type,
// reads as its default.
struct AISettings
{
    static const QString enabledKey;               // "aiEnabled", Boolean, true
    static const QString hostedBackendEnabledKey;  // "aiHostedBackendEnabled", Boolean, true
    static const QString baseURLKey;               // "aiBaseURL", text
    static const QString modelKey;                 // "aiModel", text
    static const QString backendURLKey;            // "aiBackendURL", text, no default
    static const QString hostedModelKey;           // "aiHostedModel", text
    static const QString installationIDKey;        // "aiFennopsInstallationID"

    static constexpr bool defaultEnabled = true;
    static constexpr bool defaultHostedBackendEnabled = true;
    static const QString defaultBaseURL;      // "https://api.openai.com/v1"
    static const QString defaultModel;        // "gpt-4o-mini"
    static const QString defaultHostedModel;  // "openai/gpt-oss-120b"

    bool enabled = defaultEnabled;
    bool hostedBackendEnabled = defaultHostedBackendEnabled;
    // The own provider's base URL: the default when none is stored, an empty
    // URL (which the chat service refuses) when the stored text does not parse.
    QUrl baseURL;
    QString model;
    // The relay's base URL. There is no built-in relay: empty unless the
    // settings file names one that parses.
    QUrl backendURL;
    QString hostedModel;

    static AISettings read(const UserDefaults& defaults);

    // A stored text parsed as a URL; none when it does not parse.
    static std::optional<QUrl> parseURL(const QString& text);

    // The installation identifier sent to the relay: the stored one, or a new
    // upper-case UUID (stored at once) when there is none or it is empty.
    static QString loadOrCreateInstallationID(UserDefaults& defaults);
};
