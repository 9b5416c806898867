#pragma once

// Checks shared by the redaction tests: the standard builder's output, and
// a secret gone whole (no word of it left) while the given words stay.

#include "ai/AIContextBuilder.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace redactionchecks {

inline QString redacted(const QString& text)
{
    return AIContextBuilder::standard().redact(text);
}

// The words of a secret: runs of three or more letters and digits.
inline QStringList secretWords(const QString& secret)
{
    QStringList words;
    for (const QString& word : secret.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), Qt::SkipEmptyParts)) {
        if (word.size() >= 3)
            words << word;
    }
    return words;
}

// The columns of a table of secrets: the input, the secret (no word of it
// may stay) and the words that stay, separated by blanks.
inline void addSecretColumns()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");
}

// The test of one row of such a table.
inline void checkSecretGoes()
{
    QFETCH(QString, input);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    const QString output = redacted(input);
    QVERIFY2(output.contains(AIContextBuilder::redactedText), qPrintable(output));
    for (const QString& word : secretWords(secret))
        QVERIFY2(!output.contains(word), qPrintable(word + QLatin1String(" stays in: ") + output));
    for (const QString& word : kept.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QVERIFY2(output.contains(word), qPrintable(word + QLatin1String(" is gone from: ") + output));
}

} // namespace redactionchecks
