#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

// How QSettings' INI format spells keys, section headers and values, both
// ways, so that text made here reads in QSettings (and in earlier versions
// of this program) as the same keys and values, and text QSettings wrote
// reads here as it reads there.
namespace IniCodec {

// A key (or a section name) as it stands before '=' (or in "[...]"): '/' as
// '\', letters, digits and "_-." as they are, every other UTF-16 unit as
// %XX or %UXXXX.
QByteArray escapedKey(const QString& key);
QString unescapedKey(QByteArrayView bytes);

// "[General]" for keys outside any group, else "[name]" ("[%General]" for
// a group that is itself called General).
QByteArray sectionHeader(const QString& name);
// What keys under a header are prefixed with: "" for [General], else "name/".
QString sectionPrefix(QByteArrayView name);

// The bytes after "key=" for a value: text in UTF-8 with C escapes, quoted
// where it must be; lists as comma-separated entries; byte arrays, empty
// lists and other types in QSettings' "@ByteArray(...)", "@Invalid()" and
// "@Variant(...)" forms.
QByteArray encodedValue(const QVariant& value);
// The value the bytes after '=' stand for: quotes, escapes and, outside
// quotes, ',' between the entries of a list; unquoted text loses its spaces
// at both ends.
QVariant decodedValue(QByteArrayView raw);

} // namespace IniCodec
