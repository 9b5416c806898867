/*
 * Turns setting keys, section names and values into the text of a QSettings-style INI file and
 * back. Keys are escaped byte by byte by escapedKey and read back by unescapedKey; section headers
 * reuse that key escaping. A value goes through settingsString, which gives typed values an '@'
 * form, and then through appendEscaped, which adds C-style escapes and quotes. decodedValue
 * reverses both steps: it scans the raw bytes for escapes, quotes and list commas, and then
 * variantOf or listVariantOf turns '@' forms back into variants. No state is shared; each function
 * stands alone.
 */
#include "platform/IniCodec.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace {

// Only space and tab count as blanks; a raw line break inside a value is kept as text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Gives -1 for anything that is not a hex digit, and every caller tests for >= 0.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// '/' is written as '\', letters, digits and "_-." as they are, every other
// UTF-16 unit as %XX or %UXXXX.
} // namespace

// Example: "a/b c" becomes a\b%20c, since the space is 0x20; 'é' (0xE9) becomes %E9, and '€'
// (0x20AC) becomes %U20AC.
QByteArray IniCodec::escapedKey(const QString& key)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(key.size());
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(c >> shift) & 0xF];
        }
    }
    return out;
}

// Undoes escapedKey. A '%' that is not followed by two hex digits (or by 'U' and four) stays a
// literal '%' and scanning goes on after it, so "%zz" and a trailing "%" come back unchanged while
// "%41" gives "A".
QString IniCodec::unescapedKey(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == text.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        // This index is always valid, because a '%' in the last position was handled just above.
        const bool wide = text.at(i + 1) == u'U';
        const qsizetype first = wide ? i + 2 : i + 1;
        const int count = wide ? 4 : 2;
        bool ok = false;
        const ushort code = first + count <= text.size() ? QStringView(text).sliced(first, count).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + count;
    }
    return out;
}

// An empty name is the General section. A name whose escaped form is "general" in any case is
// written as [%General], so that it is not read back as the empty name.
QByteArray IniCodec::sectionHeader(const QString& name)
{
    if (name.isEmpty())
        return "[General]";
    const QByteArray escaped = escapedKey(name);
    if (escaped.compare("general", Qt::CaseInsensitive) == 0)
        return "[%General]";
    return '[' + escaped + ']';
}

// Returns the prefix that is put before the section's keys. "general" gives none, and "%general"
// keeps its own case without the '%', so "%General" gives "General/".
QString IniCodec::sectionPrefix(QByteArrayView name)
{
    const QByteArray bytes = name.toByteArray();
    if (bytes.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (bytes.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(bytes.mid(1)) + u'/';
    return unescapedKey(name) + u'/';
}

namespace {


// A value as the text QSettings stores for it, before escaping.
QString settingsString(const QVariant& value)
{
    // Strings and numbers are written as their plain text. A leading '@' is doubled ("@home"
    // becomes "@@home"), so the reader does not take the string for a typed value.
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + u')';
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default:
        break;
    }
    // The stream version is picked by type here and picked the same way in variantOf; the two
    // choices must stay in step, or streamed values will not read back.
    const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        out.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        out << value;
    }
    // fromLatin1 maps each streamed byte to one character, and appendEscaped, seeing the prefix,
    // writes each character back as a single byte.
    return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QString::fromLatin1(stream) + u')';
}

// Escapes `text` onto `out`: control characters and quotes as C escapes,
// text in UTF-8 (the bytes of a byte array or a streamed variant, above
// 0x7E, as \x escapes), all in double quotes when it holds ';', ',' or '='
// or starts or ends with a space.
void appendEscaped(QByteArray& out, const QString& text)
{
    // In these forms each character stands for one byte, so characters at 0x7F and above are
    // written as \x escapes instead of being UTF-8 encoded.
    const bool bytes = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                       || text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = out.size();
    bool quote = false;
    bool hexPending = false; // a hex digit right after \x.. must not join it
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=')
            quote = true;
        // After a \0 or \x escape, a following hex digit would be read as more digits of the same
        // number. Example: a NUL followed by '5' written as "\05" reads back as one character of
        // value 5, so the '5' is written as \x35 instead, and so on while hex digits follow.
        if (hexPending && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        hexPending = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            hexPending = true;
            break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // Control characters become lowercase hex, so 0x1B is written as \x1b.
            if (c <= 0x1F || (c >= 0x7F && bytes)) {
                out += "\\x" + QByteArray::number(c, 16);
                hexPending = true;
            } else if (!bytes) {
                out += toUtf8(QStringView(&qc, 1));
            } else {
                out += char(c);
            }
        }
    }
    // The quote is inserted at this value's own start, so list items written earlier into `out`
    // stay outside it. The leading and trailing space test looks at the escaped bytes.
    if (quote || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Splits the text after the opening parenthesis at single spaces, and the ')' adds the last item.
// Example: "@Size(3 4)" with open 5 gives ["3", "4"].
QStringList arguments(const QString& text, qsizetype open)
{
    QStringList result;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u')') {
            result.append(item);
        } else if (c == u' ') {
            result.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return result;
}

// Undoes settingsString. The '@' forms are recognized only with a closing ')'. A Rect, Size or
// Point with the wrong number of arguments, or any unknown '@' text, falls through to the end:
// "@@x" loses one '@', and other text is returned as it stands.
QVariant variantOf(const QString& text)
{
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return QStringView(text).sliced(8).chopped(1).toString();
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
            // The second character tells "@DateTime(" from "@Variant(", and it also sets how long
            // the prefix is that gets skipped.
            const bool dateTime = text.at(1) == u'D';
            QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream in(&bytes, QIODevice::ReadOnly);
            in.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            in >> result;
            return result;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = arguments(text, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

// Items that start with "@@" lose one '@', and the result is a QStringList. As soon as one item
// starts with a single '@', every original item goes through variantOf instead. Example: ["a",
// "@@b"] gives ["a", "@b"], and ["a", "@Size(1 2)"] gives a variant list ending in QSize(1, 2).
QVariant listVariantOf(const QStringList& items)
{
    QStringList plain = items;
    for (QString& item : plain) {
        if (!item.startsWith(u'@'))
            continue;
        if (item.size() < 2 || item.at(1) != u'@') {
            QVariantList variants;
            for (const QString& original : items)
                variants.append(variantOf(original));
            return variants;
        }
        item.remove(0, 1);
    }
    return plain;
}

} // namespace

// Example: `a , "b c" ` gives ["a", "b c"]. The blank before the comma is dropped because that
// part was not quoted, and the blank after the closing quote is skipped, so the quoted text keeps
// its inner space.
QVariant IniCodec::decodedValue(QByteArrayView raw)
{
    static const char simpleEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                            {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                            {'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
    QString current;
    QStringList items;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    bool atEnd = false; // an escape cut by the end: the end keeps its spaces
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const qsizetype size = raw.size();
    qsizetype i = 0;
    // Reset after every escape, so whitespace that came from an escape survives: "a\t" keeps its
    // tab, and only spaces and tabs of raw text after it are dropped.
    qsizetype keepFrom = 0; // trailing spaces are dropped back to here only
    const auto skipSpaces = [&] {
        while (i < size && isBlank(raw.at(i)))
            ++i;
        keepFrom = current.size();
    };
    const auto dropTrailingSpaces = [&] {
        while (current.size() > keepFrom && (current.back() == u' ' || current.back() == u'\t'))
            current.chop(1);
    };
    // \x and octal escapes: digits while they last, in 16 bits.
    const auto numberEscape = [&](char16_t value, int base) {
        for (; i < size; ++i) {
            const int digit = base == 16 ? hexValue(raw.at(i)) : octalValue(raw.at(i));
            if (digit < 0)
                break;
            value = char16_t(value * base + digit);
        }
        current += QChar(value);
        atEnd = i >= size;
        keepFrom = current.size();
    };

    skipSpaces();
    while (i < size && !atEnd) {
        const char c = raw.at(i);
        if (c == '\\') {
            // A backslash as the last byte ends the value and adds nothing.
            if (++i >= size) {
                atEnd = true;
                break;
            }
            const char e = raw.at(i++);
            bool simple = false;
            for (const auto& pair : simpleEscapes) {
                if (e == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    simple = true;
                    break;
                }
            }
            if (simple) {
                keepFrom = current.size();
            } else if (e == 'x') {
                if (i >= size) {
                    atEnd = true;
                } else if (hexValue(raw.at(i)) >= 0) {
                    numberEscape(0, 16);
                } else {
                    keepFrom = current.size();
                }
            } else if (octalValue(e) >= 0) {
                numberEscape(char16_t(octalValue(e)), 8);
            } else {
                // A line break (continuing the line) or an unknown escape: skipped.
                if ((e == '\n' || e == '\r') && i < size) {
                    const char next = raw.at(i);
                    // A "\r\n" or "\n\r" pair after a backslash is consumed as one line break.
                    if ((next == '\n' || next == '\r') && next != e)
                        ++i;
                }
                keepFrom = current.size();
            }
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                dropTrailingSpaces();
            isList = true;
            items.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            // A comma inside quotes stops this run too, but on the next pass it is not a list
            // separator and falls back here as text.
            qsizetype j = i + 1;
            while (j < size && raw.at(j) != '\\' && raw.at(j) != '"' && raw.at(j) != ',')
                ++j;
            current += fromUtf8(raw.sliced(i, j - i));
            i = j;
        }
    }
    // Trailing spaces are kept when any part of the value was quoted or when the input ended
    // inside a number escape.
    if (!atEnd && !quoted)
        dropTrailingSpaces();
    if (isList) {
        items.append(current);
        return listVariantOf(items);
    }
    return variantOf(current);
}

// An empty list is written as "@Invalid()", which reads back as an empty variant. Lists of several
// items are written as escaped items separated by ", ", and each item keeps its own quoting.
QByteArray IniCodec::encodedValue(const QVariant& value)
{
    QByteArray out;
    const int type = value.metaType().id();
    // A one-entry variant list is streamed whole, as QSettings does.
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return "@Invalid()";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i != 0)
                out += ", ";
            appendEscaped(out, settingsString(list.at(i)));
        }
        return out;
    }
    appendEscaped(out, settingsString(value));
    return out;
}
