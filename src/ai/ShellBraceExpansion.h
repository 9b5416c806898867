#pragma once

#include <QString>
#include <QStringList>

namespace shell_reading {

class ScriptSink;

// Words are brace-expanded into at most this many.
constexpr qsizetype maxBraceWords = 256;

// The words bash makes of one unquoted word by brace expansion, left to
// right: a{b,c}d gives abd acd, {1..3} and {a..e..2} give their sequences,
// and braces with neither a comma nor a sequence at their top level ({},
// {x}, ${x}) stay as written, as do braces inside $(…), ${…} and `…`.
// A word that would make more than maxBraceWords words gives the first of
// them; unless what was left out are only more items of a sequence,
// `sink` is told that the rest was not read.
QStringList braceExpansion(const QString& word, ScriptSink& sink);

} // namespace shell_reading
