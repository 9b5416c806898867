#include "ai/AIContextBuilder.h"

#include "ai/SecretForms.h"

#include <QStringList>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

const QString AIContextBuilder::redactedText = QStringLiteral("[REDACTED]");

AIContextBuilder::AIContextBuilder(int tokenBudget, QList<QRegularExpression> sensitivePatterns,
                                   bool secretForms)
    : m_tokenBudget(tokenBudget), m_patterns(std::move(sensitivePatterns)), m_secretForms(secretForms)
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

AIContextBuilder AIContextBuilder::standard()
{
    return AIContextBuilder(2000, basicPatterns(), true);
}

namespace {

bool isPrivateKeyBlock(const QRegularExpression& pattern)
{
    static const QString block = AIContextBuilder::basicPatterns()[1].pattern();
    return pattern.pattern() == block;
}

// How much of the text the private-key block pattern needs to see: up to
// the line of the last END boundary of a private key. A BEGIN after it can
// find no END, and reading on from each such BEGIN to the end of the text
// would take time that grows with the square of the text.
qsizetype privateKeyBlockReach(QStringView text)
{
    static const QRegularExpression endBoundary(QStringLiteral(R"(\A-----END [A-Z ]+PRIVATE KEY-----)"));
    qsizetype at = text.size();
    while (at > 0) {
        at = text.lastIndexOf(QLatin1StringView("-----END "), at - 1);
        if (at < 0)
            return 0;
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
        const QStringView line = text.mid(at, (lineEnd < 0 ? text.size() : lineEnd) - at);
        if (endBoundary.match(line).hasMatch())
            return lineEnd < 0 ? text.size() : lineEnd;
    }
    return 0;
}

} // namespace

QList<AIContextBuilder::Cut> AIContextBuilder::cuts(const QString& text) const
{
    // The patterns run one after the other on the text the previous ones
    // left; each match is kept as the part of the original text it covers
    // (a match that takes in an earlier "[REDACTED]" covers what that one
    // covered).
    QList<Cut> cuts;
    QString work = text;
    std::vector<qsizetype> origin; // per character of `work`: its start and end in `text`
    const auto startOf = [&](qsizetype at) {
        if (origin.empty())
            return at;
        return at < work.size() ? origin[size_t(2 * at)] : text.size();
    };
    const auto endOf = [&](qsizetype at) {
        if (origin.empty())
            return at;
        return at > 0 ? origin[size_t(2 * at - 1)] : qsizetype(0);
    };
    for (const QRegularExpression& pattern : m_patterns) {
        QStringView subject(work);
        if (isPrivateKeyBlock(pattern))
            subject = subject.left(privateKeyBlockReach(subject));
        QList<Cut> found;
        QRegularExpressionMatchIterator it = pattern.globalMatch(subject);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart();
            const qsizetype end = match.capturedEnd();
            found.append({startOf(start), end > start ? endOf(end) : startOf(start), true});
        }
        if (found.isEmpty())
            continue;
        // Earlier cuts inside a new one become part of it.
        QList<Cut> merged = found;
        for (const Cut& cut : std::as_const(cuts)) {
            const auto cover = std::lower_bound(found.cbegin(), found.cend(), cut.end,
                                                [](const Cut& f, qsizetype at) { return f.end < at; });
            if (cover == found.cend() || cover->start > cut.start)
                merged.append(cut);
        }
        std::sort(merged.begin(), merged.end(), [](const Cut& x, const Cut& y) { return x.start < y.start; });
        cuts = merged;
        // The text the next pattern reads, and where its characters came from.
        work.clear();
        origin.clear();
        qsizetype at = 0;
        const auto copy = [&](qsizetype from, qsizetype to) {
            work += QStringView(text).mid(from, to - from);
            for (qsizetype k = from; k < to; ++k) {
                origin.push_back(k);
                origin.push_back(k + 1);
            }
        };
        for (const Cut& cut : std::as_const(cuts)) {
            copy(at, cut.start);
            work += redactedText;
            for (qsizetype k = 0; k < redactedText.size(); ++k) {
                origin.push_back(cut.start);
                origin.push_back(cut.end);
            }
            at = cut.end;
        }
        copy(at, text.size());
    }
    if (!m_secretForms)
        return cuts;

    for (const SecretForms::Span& span : SecretForms::find(text))
        cuts.append({span.start, span.end, false});
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    // A form's cut takes in what it overlaps or touches; two pattern
    // matches side by side stay two.
    QList<Cut> merged;
    for (const Cut& cut : std::as_const(cuts)) {
        if (!merged.isEmpty()) {
            Cut& last = merged.back();
            const bool touching = cut.start == last.end && (!cut.fromPattern || !last.fromPattern);
            if (cut.start < last.end || touching) {
                last.end = std::max(last.end, cut.end);
                last.fromPattern = last.fromPattern && cut.fromPattern;
                continue;
            }
        }
        merged.append(cut);
    }
    return merged;
}

QString AIContextBuilder::redact(const QString& text) const
{
    const QList<Cut> list = cuts(text);
    if (list.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    for (const Cut& cut : list) {
        result += QStringView(text).mid(at, cut.start - at);
        result += redactedText;
        at = cut.end;
    }
    result += QStringView(text).mid(at);
    return result;
}

QString AIContextBuilder::redactExcerpt(const QString& excerpt, const QString& source) const
{
    if (excerpt.isEmpty())
        return excerpt;
    std::vector<char> secret(size_t(excerpt.size()), 0);
    const auto mark = [&](const QList<Cut>& list, qsizetype offset) {
        // Cuts are sorted and disjoint: start at the first that ends inside.
        auto it = std::lower_bound(list.begin(), list.end(), offset,
                                   [](const Cut& cut, qsizetype at) { return cut.end <= at; });
        for (; it != list.end() && it->start < offset + excerpt.size(); ++it) {
            const qsizetype from = std::max(it->start, offset) - offset;
            const qsizetype to = std::min(it->end, offset + excerpt.size()) - offset;
            std::fill(secret.begin() + from, secret.begin() + std::max(from, to), char(1));
        }
    };
    mark(cuts(excerpt), 0);
    if (!source.isEmpty()) {
        const QList<Cut> sourceCuts = cuts(source);
        constexpr int maxPlaces = 64;
        qsizetype at = source.indexOf(excerpt);
        for (int places = 0; at >= 0 && places < maxPlaces; ++places) {
            mark(sourceCuts, at);
            at = source.indexOf(excerpt, at + 1);
        }
    }
    QString result;
    result.reserve(excerpt.size());
    for (qsizetype k = 0; k < excerpt.size();) {
        if (!secret[size_t(k)]) {
            result += excerpt[k++];
            continue;
        }
        result += redactedText;
        while (k < excerpt.size() && secret[size_t(k)])
            ++k;
    }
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
