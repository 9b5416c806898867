#pragma once

// What the redaction tests check of a redacted text: that no word of a
// secret stays and the words around it do.

#include "ai/AIContextBuilder.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

namespace secretchecks {

// The text as the standard builder sends it.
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

// Fails the test when `output` redacted nothing, keeps a word of `secret`
// or lost one of the words of `kept` (apart by blanks).
inline void verifySecretGone(const QString& output, const QString& secret, const QString& kept)
{
    QVERIFY2(output.contains(AIContextBuilder::redactedText), qPrintable(output));
    for (const QString& word : secretWords(secret))
        QVERIFY2(!output.contains(word), qPrintable(word + QLatin1String(" stays in: ") + output));
    for (const QString& word : kept.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QVERIFY2(output.contains(word), qPrintable(word + QLatin1String(" is gone from: ") + output));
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
    verifySecretGone(redacted(input), secret, kept);
}

} // namespace secretchecks
