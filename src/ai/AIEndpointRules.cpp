#include "ai/AIEndpointRules.h"

#include <QHostAddress>

const QString AIEndpointRules::insecureBaseURLMessage = QStringLiteral(
    "Use an https:// address for the AI service; plain http is allowed only for this computer.");
const QString AIEndpointRules::invalidBaseURLMessage = QStringLiteral(
    "The base URL is not a complete address. Enter it with https:// and the host, "
    "such as https://api.openai.com/v1, in Settings \u2192 AI.");
const QString AIEndpointRules::relayNotConfiguredMessage = QStringLiteral(
    "No AI relay is configured. Choose \"My own API key\" in Settings \u2192 AI.");
const QString AIEndpointRules::invalidAPIKeyMessage = QStringLiteral(
    "The API key contains a control character. Paste the key again in Settings \u2192 AI.");

bool AIEndpointRules::isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

QString AIEndpointRules::cleanedAPIKey(const QString& key)
{
    return key.trimmed();
}

std::optional<QString> AIEndpointRules::apiKeyProblem(const QString& key)
{
    const QString cleaned = cleanedAPIKey(key);
    for (char32_t c : cleaned.toUcs4()) {
        if (isControlCharacter(c))
            return invalidAPIKeyMessage;
    }
    return std::nullopt;
}

bool AIEndpointRules::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    return address.setAddress(bare) && address.isLoopback();
}

bool AIEndpointRules::isCompleteURL(const QUrl& url)
{
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

std::optional<QString> AIEndpointRules::baseURLProblem(const QUrl& baseURL)
{
    if (!isCompleteURL(baseURL))
        return invalidBaseURLMessage;
    const QString scheme = baseURL.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    if (scheme == QLatin1String("http") && isLoopbackHost(baseURL.host()))
        return std::nullopt;
    return insecureBaseURLMessage;
}

bool AIEndpointRules::isUsableRelayURL(const QUrl& relayURL)
{
    const QString scheme = relayURL.scheme().toLower();
    return relayURL.isValid() && !relayURL.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}
