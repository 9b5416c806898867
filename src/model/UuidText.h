#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The canonical text of a UUID used in keychain accounts and stored files:
// 36 characters, hyphenated, upper case, no braces.
QString uuidText(const QUuid& id);

// Reads exactly the 36-character hyphenated form (either case); braces,
// other lengths, misplaced hyphens or non-hex digits give no value.
std::optional<QUuid> uuidFromText(const QString& text);
