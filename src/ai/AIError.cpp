/*
 * Gives each kind of AI failure the text the assistant shows. The UTF-8 form of that text is built
 * once, in the constructor, and what() returns a pointer into it. It is declared after the kind,
 * status and message fields, so description() runs only after they are set.
 */
#include "ai/AIError.h"

#include "ai/AIEndpointRules.h"

AIError::AIError(Kind kind, int status, const QString& message)
    : m_kind(kind), m_status(status), m_message(message), m_what(description().toUtf8())
{
}

QString AIError::description() const
{
    switch (m_kind) {
    case Kind::httpError:
        return QStringLiteral("AI API error (HTTP %1)").arg(m_status);
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from AI service");
    case Kind::apiKeyMissing:
        return QStringLiteral("AI API key not configured \u2014 add it in Settings");
    case Kind::transport:
        return m_message;
    case Kind::insecureBaseURL:
        return AIEndpointRules::insecureBaseURLMessage;
    case Kind::relayNotConfigured:
        return AIEndpointRules::relayNotConfiguredMessage;
    case Kind::invalidAPIKey:
        return AIEndpointRules::invalidAPIKeyMessage;
    case Kind::answerCutOff:
        return QStringLiteral("The answer was cut off.");
    case Kind::answerTooLarge:
        return m_message;
    case Kind::invalidBaseURL:
        return AIEndpointRules::invalidBaseURLMessage;
    case Kind::serverMessage:
        return QStringLiteral("AI service error: %1").arg(m_message);
    }
    // Reached only for a kind value outside the enum.
    return QString();
}

QString AIError::withDetail(const QString& message, const QString& detail)
{
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        return detail;
    // For example, "Decompression failed: " with "Bad data" gives "Decompression failed: bad
    // data". The detail's first letter is lowered so it reads on from the colon.
    if (trimmed.endsWith(QLatin1Char(':'))) {
        QString lowered = detail;
        if (!lowered.isEmpty())
            lowered[0] = lowered.at(0).toLower();
        return trimmed + QLatin1Char(' ') + lowered;
    }
    // A message that already has its detail is returned trimmed, and `detail` is dropped.
    return trimmed;
}
