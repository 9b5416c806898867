/*
 * Reads the assistant's stored preferences into an AISettings value, using a built-in default for
 * each key that is absent, and keeps a per-installation identifier in the same store. Both URL
 * fields go through parseURL, so stored text that does not parse becomes an empty QUrl, not the
 * default.
 */
#include "ai/AISettings.h"

#include "platform/UserDefaults.h"

#include <QUuid>

const QString AISettings::enabledKey = QStringLiteral("aiEnabled");
const QString AISettings::hostedBackendEnabledKey = QStringLiteral("aiHostedBackendEnabled");
const QString AISettings::baseURLKey = QStringLiteral("aiBaseURL");
const QString AISettings::modelKey = QStringLiteral("aiModel");
const QString AISettings::backendURLKey = QStringLiteral("aiBackendURL");
const QString AISettings::hostedModelKey = QStringLiteral("aiHostedModel");
const QString AISettings::installationIDKey = QStringLiteral("aiFennopsInstallationID");

const QString AISettings::defaultBaseURL = QStringLiteral("https://api.openai.com/v1");
const QString AISettings::defaultModel = QStringLiteral("gpt-4o-mini");
const QString AISettings::defaultHostedModel = QStringLiteral("openai/gpt-oss-120b");

std::optional<QUrl> AISettings::parseURL(const QString& text)
{
    // Empty text, text that strict-mode parsing rejects, and text without a scheme all give none.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

AISettings AISettings::read(const UserDefaults& defaults)
{
    AISettings settings;
    settings.enabled = defaults.optionalBool(enabledKey).value_or(defaultEnabled);
    settings.hostedBackendEnabled =
        defaults.optionalBool(hostedBackendEnabledKey).value_or(defaultHostedBackendEnabled);
    // A stored text that is no address stays no address: the request then
    // fails with a message, and the key never goes to the default provider.
    settings.baseURL =
        parseURL(defaults.optionalString(baseURLKey).value_or(defaultBaseURL)).value_or(QUrl());
    settings.model = defaults.optionalString(modelKey).value_or(defaultModel);
    // There is no default: with the key absent, the empty text makes parseURL return none, so
    // backendURL stays an empty QUrl.
    settings.backendURL =
        parseURL(defaults.optionalString(backendURLKey).value_or(QString())).value_or(QUrl());
    settings.hostedModel = defaults.optionalString(hostedModelKey).value_or(defaultHostedModel);
    return settings;
}

QString AISettings::loadOrCreateInstallationID(UserDefaults& defaults)
{
    const QString stored = defaults.optionalString(installationIDKey).value_or(QString());
    // An empty stored identifier counts as missing and is replaced, so an empty identifier is
    // never returned.
    if (!stored.isEmpty())
        return stored;
    // WithoutBraces gives the 36-character hyphenated form, which is stored before returning so
    // that later calls read the same identifier.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setString(installationIDKey, made);
    return made;
}
