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
    // Each reader's spans come in the order of the text: kept so, merged.
    const std::vector<Span> lines = outputlines::read(text);
    QList<Span> spans = secretscan::Scanner(text, lines).run();
    const auto before = [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; };
    for (const QList<Span>& more :
         {SecretReveals::find(text), SecretHolders::find(text, lines), SecretPhrases::find(text, lines)}) {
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
