#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

// The shapes a secret has on its own, without a label before it: a run of
// characters that reads as random, a token with a known prefix, a JSON web
// token, a password hash. The secret scanner reads text with them.
namespace secretscan::shapes {

// A run of token characters that reads as random in one of its chunks
// (the parts between separators; with `path`, "/" separates too).
bool runLooksRandom(QStringView run, bool path);

// The rows of SecretForms::tokenPrefixes().
QList<SecretForms::TokenPrefix> buildPrefixes();
// The end of a token with a known prefix, or of a JSON web token, that
// starts at `at` in `text`; -1 when there is none.
qsizetype prefixedTokenEnd(QStringView text, qsizetype at);
qsizetype webTokenEnd(QStringView text, qsizetype at);

// A password hash: crypt's "$id$salt$hash" and its kin, or LDAP's "{SSHA}…".
bool isPasswordHash(QStringView word);

} // namespace secretscan::shapes

namespace secretscan {
using shapes::buildPrefixes;
using shapes::isPasswordHash;
using shapes::prefixedTokenEnd;
using shapes::runLooksRandom;
using shapes::webTokenEnd;
} // namespace secretscan
