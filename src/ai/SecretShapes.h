#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QString>
#include <QStringView>

// The shapes a secret has on its own, without a label before it: a run of
// characters that reads as random, a token with a known prefix, a JSON web
// token, a password hash. The secret scanner reads text with them.
namespace secretscan::shapes {

// Hex digits only, "0x" and "-" allowed (a hash, a UUID): not random.
bool isHexRun(QStringView text);
// One chunk of a run, with no separators in it, that mixes letters and
// digits the way random keys do.
bool chunkLooksRandom(QStringView chunk);
// A run of token characters random in one of its chunks.
bool runLooksRandom(QStringView run, bool path);

// The rows of SecretForms::tokenPrefixes().
QList<SecretForms::TokenPrefix> buildPrefixes();
bool inRanges(QChar c, const QString& ranges);
qsizetype prefixedTokenEnd(QStringView text, qsizetype at);
qsizetype webTokenEnd(QStringView text, qsizetype at);

bool isPasswordHash(QStringView word);

} // namespace secretscan::shapes

namespace secretscan {
using shapes::buildPrefixes;
using shapes::isPasswordHash;
using shapes::prefixedTokenEnd;
using shapes::runLooksRandom;
using shapes::webTokenEnd;
} // namespace secretscan
