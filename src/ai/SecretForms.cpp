#include "ai/SecretForms.h"

#include "ai/OutputLines.h"
#include "ai/SecretHolders.h"
#include "ai/SecretLabels.h"
#include "ai/SecretPhrases.h"
#include "ai/SecretReveals.h"
#include "ai/SecretScanner.h"
#include "ai/SecretShapes.h"

#include <algorithm>

const QList<SecretForms::TokenPrefix>& SecretForms::tokenPrefixes()
{
    static const QList<TokenPrefix> prefixes = secretscan::buildPrefixes();
    return prefixes;
}

QList<SecretForms::Span> SecretForms::find(QStringView text)
{
    // The lines and what is known of each, found once for every reader.
    outputlines::LineNotes notes(text);
    // The readers of commands read each line side by side, with its words
    // split once; the scanner's blocks take a few lines at a time.
    secretscan::Scanner scanner(text, notes);
    SecretReveals reveals(text, notes);
    int scanned = 0; // the line the scanner reads next
    for (int i = 0; i < notes.count(); ++i) {
        if (i >= scanned)
            scanned = scanner.readLine(i);
        reveals.readLine(i);
    }
    // Each reader's spans come in the order of the text: kept so, merged.
    QList<Span> spans = std::move(scanner.found());
    const auto before = [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; };
    for (const QList<Span>& more :
         {std::move(reveals.finish()), SecretHolders::find(text, notes), SecretPhrases::find(text, notes)}) {
        const qsizetype middle = spans.size();
        spans += more;
        if (std::is_sorted(spans.begin(), spans.begin() + middle, before)
            && std::is_sorted(spans.begin() + middle, spans.end(), before))
            std::inplace_merge(spans.begin(), spans.begin() + middle, spans.end(), before);
    }
    return spans;
}

SecretForms::Label SecretForms::label(QStringView name)
{
    return secretscan::classify(name);
}

bool SecretForms::looksRandom(QStringView token)
{
    return secretscan::runLooksRandom(token, false);
}

bool SecretForms::isHarmlessValue(QStringView value)
{
    return secretscan::isHarmlessValue(value);
}

bool SecretForms::mayNameSecret(QStringView name)
{
    return secretscan::mayNameSecret(name);
}

bool SecretForms::valueLooksSecret(QStringView value)
{
    return secretscan::looksSecret(value);
}
