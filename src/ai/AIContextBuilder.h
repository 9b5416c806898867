#pragma once

#include "ai/AIContext.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Turns a request's context into the one user message sent to the model:
// every part redacted, the terminal output cut to the budget.
class AIContextBuilder
{
public:
    static const QString redactedText; // "[REDACTED]"

    // With `secretForms`, the rules of SecretForms run on the text too, after
    // the patterns: what they find is redacted together with what the
    // patterns found.
    AIContextBuilder(int tokenBudget, QList<QRegularExpression> sensitivePatterns, bool secretForms = false);

    // Budget 2000 (8,000 characters), the three basic patterns, then the
    // secret forms.
    static AIContextBuilder standard();
    // The three basic secret patterns, in order: a password-like word with
    // its value, a PEM private-key block, a run of 40 or more base64
    // characters.
    static QList<QRegularExpression> basicPatterns();

    int tokenBudget() const { return m_tokenBudget; }
    const QList<QRegularExpression>& sensitivePatterns() const { return m_patterns; }
    bool findsSecretForms() const { return m_secretForms; }

    // Every match of every pattern, pattern by pattern, becomes "[REDACTED]";
    // then every secret form found in the original text, taking in the
    // "[REDACTED]" it overlaps or touches.
    QString redact(const QString& text) const;
    // `excerpt` (a selection) redacted as part of `source` (the lines it was
    // taken from): what is secret where the excerpt stands in the source,
    // at every place it occurs there, and in the excerpt alone, goes. So a
    // selection that cuts a label off its value still loses the value.
    // Each place is read with the budget's width of text around it, whole
    // lines where they fit; places past a few windows' reading are left to
    // the excerpt's own redaction.
    QString redactExcerpt(const QString& excerpt, const QString& source) const;
    // At most tokenBudget × 4 user-perceived characters: a longer text becomes
    // "…\n" and its last characters.
    QString truncateToBudget(const QString& text) const;
    // The part of terminal text that redaction reads before the budget cuts
    // it: the last windowBudgets × the budget's characters, starting where
    // no value is cut off its label (a line's start; in a line longer than
    // the window, past the word the cut fell in). Terminal text of any size
    // then costs about the same.
    static constexpr int windowBudgets = 4;
    QStringView recentWindow(QStringView text) const { return window(text, windowBudgets); }
    // The recent output as it is sent: its window redacted (read with the
    // lines above it that open what it starts in: a revealing command's
    // output, a key's armour, a secret YAML value, a here-document), then
    // cut to the budget. Where redaction took so much that what is shown starts less
    // than a budget into the window, the window is read again twice and four
    // times as wide; past that, what is shown loses its first line (in a
    // line, what stands before its first redaction), so that no value whose
    // label lay before the window is shown.
    QString recentOutputForBudget(const QString& text) const;
    // The sections "User request", "Current command", "Selected text" and
    // "Recent terminal output" that apply, joined by a blank line. The
    // selection is redacted as part of its source when the context has one.
    QString buildUserMessage(const AIContext& context) const;

private:
    // A part of the original text to replace; `fromPattern` marks a match
    // of a pattern, which keeps its own "[REDACTED]" beside another.
    struct Cut
    {
        qsizetype start;
        qsizetype end;
        bool fromPattern;
    };
    // Everything to replace, sorted and merged, in the original text.
    QList<Cut> cuts(const QString& text) const;
    // `part`, a window of `text`, redacted as it reads in the text: with the
    // lines above it that open what it starts in (WindowLead).
    QString redactWindow(QStringView text, QStringView part) const;
    // The cuts of `part`, a window of `text`, read as redactWindow reads it;
    // in the window's own offsets.
    QList<Cut> windowCuts(QStringView text, QStringView part) const;
    // The last `budgets` × the budget's characters of the text, from a clean start.
    QStringView window(QStringView text, int budgets) const;

    int m_tokenBudget;
    QList<QRegularExpression> m_patterns;
    bool m_secretForms = false;
};
