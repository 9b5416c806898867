#pragma once

#include "ai/AIContext.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

// Turns a request's context into the one user message sent to the model:
// every part redacted, the terminal output cut to the budget.
class AIContextBuilder
{
public:
    static const QString redactedText; // "[REDACTED]"

    AIContextBuilder(int tokenBudget, QList<QRegularExpression> sensitivePatterns);

    // Budget 2000 (8,000 characters) and the standard patterns.
    static AIContextBuilder standard();
    // The three basic secret patterns (a password-like word with its value,
    // a PEM private-key block, a run of 40 or more base64 characters), then
    // the common secret forms of SecretForms, in that order.
    static QList<QRegularExpression> standardPatterns();
    static QList<QRegularExpression> basicPatterns();

    int tokenBudget() const { return m_tokenBudget; }
    const QList<QRegularExpression>& sensitivePatterns() const { return m_patterns; }

    // Every match of every pattern, pattern by pattern, becomes "[REDACTED]".
    QString redact(const QString& text) const;
    // At most tokenBudget × 4 user-perceived characters: a longer text becomes
    // "…\n" and its last characters.
    QString truncateToBudget(const QString& text) const;
    // The sections "User request", "Current command", "Selected text" and
    // "Recent terminal output" that apply, joined by a blank line.
    QString buildUserMessage(const AIContext& context) const;

private:
    int m_tokenBudget;
    QList<QRegularExpression> m_patterns;
};
