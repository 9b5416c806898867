#include "ai/AIContextBuilder.h"

#include "ai/SecretForms.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <utility>

const QString AIContextBuilder::redactedText = QStringLiteral("[REDACTED]");

AIContextBuilder::AIContextBuilder(int tokenBudget, QList<QRegularExpression> sensitivePatterns)
    : m_tokenBudget(tokenBudget), m_patterns(std::move(sensitivePatterns))
{
}

QList<QRegularExpression> AIContextBuilder::basicPatterns()
{
    return {
        QRegularExpression(
            QStringLiteral(R"((?i)(?:password|passwd|pass|secret|token|api.?key)\s*[=:]\s*\S+)")),
        QRegularExpression(QStringLiteral(
            R"(-----BEGIN [A-Z ]+PRIVATE KEY-----[\s\S]+?-----END [A-Z ]+PRIVATE KEY-----)")),
        QRegularExpression(QStringLiteral(R"([A-Za-z0-9+/]{40,}={0,2})")),
    };
}

QList<QRegularExpression> AIContextBuilder::standardPatterns()
{
    return basicPatterns() + SecretForms::patterns();
}

AIContextBuilder AIContextBuilder::standard()
{
    return AIContextBuilder(2000, standardPatterns());
}

QString AIContextBuilder::redact(const QString& text) const
{
    QString result = text;
    for (const QRegularExpression& pattern : m_patterns)
        result.replace(pattern, redactedText);
    return result;
}

QString AIContextBuilder::truncateToBudget(const QString& text) const
{
    const qsizetype limit = qsizetype(m_tokenBudget) * 4;
    if (text.size() <= limit)
        return text; // never more graphemes than UTF-16 units
    // Walk back from the end over grapheme boundaries.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype count = 0;
    qsizetype start = text.size();
    while (count < limit) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text; // the whole text fits
        start = previous;
        ++count;
    }
    if (start == 0)
        return text;
    return QStringLiteral("\u2026\n") + text.mid(start);
}

QString AIContextBuilder::buildUserMessage(const AIContext& context) const
{
    QStringList sections;
    if (context.userPrompt && !context.userPrompt->isEmpty())
        sections << QStringLiteral("User request: ") + redact(*context.userPrompt);
    if (context.currentCommand && !context.currentCommand->isEmpty())
        sections << QStringLiteral("Current command: `") + redact(*context.currentCommand)
                        + QLatin1Char('`');
    if (context.selectedText && !context.selectedText->isEmpty())
        sections << QStringLiteral("Selected text:\n```\n") + redact(*context.selectedText)
                        + QStringLiteral("\n```");
    const QString output = truncateToBudget(redact(context.recentOutput));
    if (!output.isEmpty())
        sections << QStringLiteral("Recent terminal output:\n```\n") + output
                        + QStringLiteral("\n```");
    return sections.join(QStringLiteral("\n\n"));
}
