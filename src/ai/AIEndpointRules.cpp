/*
 * Checks an AI key and the address it is sent to, and returns the texts those checks show. The
 * QString overloads convert the key to UTF-8 and pass it through the byte-view overloads, so
 * stored and typed keys follow the same rules. Cleaning comes before the problem check, and the
 * check sees only the cleaned view. Base URLs must have a scheme and host and use https, or plain
 * http to a loopback host. Relay addresses need only a host and an http or https scheme.
 */
#include "ai/AIEndpointRules.h"

#include "platform/Utf8Scan.h"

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
    // The cleaned view points into `bytes`, so it is turned into a QString in this same statement,
    // while `bytes` still exists.
    const QByteArray bytes = key.toUtf8();
    return QString::fromUtf8(cleanedAPIKey(QByteArrayView(bytes)).value_or(QByteArrayView()));
}

std::optional<QString> AIEndpointRules::apiKeyProblem(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    // Bytes that fail to decode give an empty view here, which has no problem.
    return apiKeyProblem(cleanedAPIKey(QByteArrayView(bytes)).value_or(QByteArrayView()));
}

std::optional<QByteArrayView> AIEndpointRules::cleanedAPIKey(QByteArrayView utf8)
{
    // `begin` stays -1 until the first non-space character is found. `end` moves past each later
    // non-space character, so spaces inside the key are kept. For example, " ab\n" gives begin 1
    // and end 3, which is "ab".
    qsizetype begin = -1;
    qsizetype end = 0;
    char32_t c = 0;
    for (qsizetype at = 0; at < utf8.size();) {
        const int length = utf8scan::read(utf8, at, &c);
        // A length of zero from the scanner ends the scan with none.
        if (length == 0)
            return std::nullopt;
        if (!QChar::isSpace(c)) {
            if (begin < 0)
                begin = at;
            end = at + length;
        }
        at += length;
    }
    // A key made only of white space gives an empty view, not none.
    return begin < 0 ? utf8.first(0) : utf8.sliced(begin, end - begin);
}

std::optional<QString> AIEndpointRules::apiKeyProblem(QByteArrayView cleanedUtf8)
{
    char32_t c = 0;
    for (qsizetype at = 0; at < cleanedUtf8.size();) {
        const int length = utf8scan::read(cleanedUtf8, at, &c);
        // An undecodable sequence is refused the same way as a control character.
        if (length == 0 || isControlCharacter(c))
            return invalidAPIKeyMessage;
        at += length;
    }
    return std::nullopt;
}

bool AIEndpointRules::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString bare = host;
    // Strips brackets in case a host arrives in URL form, so "[::1]" is read as "::1".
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
    // The completeness check comes first, so a missing scheme or host gets the invalid-address
    // text rather than the insecure one.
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
