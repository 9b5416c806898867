#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

// A failure of the AI chat service, with the text the assistant shows.
// Travels through the service's stream future.
class AIError : public QException
{
public:
    enum class Kind {
        httpError,          // a status other than 200
        invalidResponse,    // an answer that is not HTTP
        apiKeyMissing,      // no key item in the keyring
        transport,          // the network failed; the text says how
        insecureBaseURL,    // own key over plain http to another computer
        relayNotConfigured, // hosted mode without a usable relay address
        invalidAPIKey,      // a stored key that holds a control character
        answerCutOff,       // the body ended before the answer's end marker
        answerTooLarge,     // a line or the whole answer passed its cap; the text says which
        invalidBaseURL,     // the own provider's base URL is not a whole address
        serverMessage,      // a 200 answer that carried the server's own failure; the text is its message
    };

    static AIError httpError(int status) { return AIError(Kind::httpError, status, {}); }
    static AIError invalidResponse() { return AIError(Kind::invalidResponse, 0, {}); }
    static AIError apiKeyMissing() { return AIError(Kind::apiKeyMissing, 0, {}); }
    // `message`: shown as it stands, so never one that lacks its detail (see withDetail).
    static AIError transport(const QString& message) { return AIError(Kind::transport, 0, message); }
    static AIError insecureBaseURL() { return AIError(Kind::insecureBaseURL, 0, {}); }
    static AIError relayNotConfigured() { return AIError(Kind::relayNotConfigured, 0, {}); }
    static AIError invalidAPIKey() { return AIError(Kind::invalidAPIKey, 0, {}); }
    static AIError answerCutOff() { return AIError(Kind::answerCutOff, 0, {}); }
    static AIError answerTooLarge(const QString& message) { return AIError(Kind::answerTooLarge, 0, message); }
    static AIError invalidBaseURL() { return AIError(Kind::invalidBaseURL, 0, {}); }
    // `message`: one line of plain text, as the server wrote it.
    static AIError serverMessage(const QString& message) { return AIError(Kind::serverMessage, 0, message); }

    // `message` with `detail` in place of a detail it lacks: a text that is
    // empty, or ends in a colon with nothing after it ("Decompression
    // failed: "), never reaches the user as it stands.
    static QString withDetail(const QString& message, const QString& detail);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }

    // "AI API error (HTTP 401)", "AI API key not configured — add it in Settings", ...
    QString description() const;

    void raise() const override { throw *this; }
    AIError* clone() const override { return new AIError(*this); }
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const AIError& a, const AIError& b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_message == b.m_message;
    }

private:
    AIError(Kind kind, int status, const QString& message);

    Kind m_kind;
    int m_status;
    QString m_message;
    QByteArray m_what;
};
