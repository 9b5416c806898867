#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shell_reading {

class ScriptSink;

// Words are brace-expanded into at most this many.
constexpr qsizetype maxBraceWords = 256;

// The words bash makes of one word by brace expansion, left to right:
// a{b,c}d gives abd acd, {1..3} and {a..e..2} give their sequences, and
// braces with neither a comma nor a sequence at their top level ({}, {x},
// ${x}) stay as written, as do braces inside $(…), ${…} and `…`.
// `literal` marks (one byte a character) what the word's quotes, escapes
// and substitutions gave (1), and where an empty quoted string ('' or "")
// stood right before a character (2): quoting part of a word stops no
// expansion ("/"{etc,usr} gives /etc /usr, {'a',b} gives a b), but a
// quoted brace or comma is text ("{a,b}" and \{a,b} stay as they are), and
// so is a sequence with any quoted part ({'1'..3}, {1..""3}). Without it
// nothing is marked.
// A word that would make more than maxBraceWords words gives the first of
// them; unless what was left out are only more items of a sequence,
// `sink` is told that the rest was not read.
QStringList braceExpansion(const QString& word, ScriptSink& sink, const QByteArray& literal = {});

} // namespace shell_reading
