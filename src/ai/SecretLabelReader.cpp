#include "ai/SecretScanner.h"

// Labels and their values on a line: key = value, key: value, "key": value,
// a call's quoted pair, an XML element, a value on the lines below.

namespace secretscan {
namespace {

// A signing key named by its id (git's user.signingkey=ABCDEF0123456789) is public.
bool isSigningKeyId(const LastWords& words, QStringView value)
{
    const bool signing = sameNoCase(words.last, u"signingkey")
                         || (sameNoCase(words.last, u"key") && sameNoCase(words.previous, u"signing"));
    if (!signing)
        return false;
    if (value.startsWith(u"0x"))
        value = value.mid(2);
    if (value.endsWith(QChar(u'!')))
        value.chop(1);
    return (value.size() == 8 || value.size() == 16 || value.size() == 40)
           && std::all_of(value.begin(), value.end(), isHex);
}

bool looksLikeKey(QStringView content)
{
    qsizetype k = 0;
    if (k < content.size() && isQuote(content[k]))
        ++k;
    const qsizetype start = k;
    while (k < content.size() && isLabelChar(content[k]))
        ++k;
    if (k == start)
        return false;
    if (k < content.size() && isQuote(content[k]))
        ++k;
    while (k < content.size() && isBlank(content[k]))
        ++k;
    return k < content.size() && content[k] == QChar(u':')
           && (k + 1 >= content.size() || isBlank(content[k + 1]));
}

} // namespace

void Scanner::labelsIn(int i, int& next, bool header)
{
    const qsizetype ls = lines[i].start;
    const qsizetype le = lines[i].end;
    QChar openQuote;
    bool flow = false; // inside { … } or [ … ] on this line
    qsizetype pos = ls;
    // A row's label and its cell are apart by blanks or a bar.
    if (!header && lineChars.hasAny(" \t\r|"))
        firstCell(i);
    // A label ends at "=", ":" or "(" (a call's pair has its "(" too), an
    // element at ">": a line without any of them holds none.
    if (!lineChars.hasAny("=:(>"))
        return;
    // Read through the view's own pointer: every index below is in range.
    const QChar* d = t.data();
    while (pos < le) {
        const QChar c = d[pos];
        if (c == QChar(u'\\')) {
            pos += 2;
            continue;
        }
        if (isQuote(c)) {
            if (openQuote.isNull())
                openQuote = c;
            else if (openQuote == c)
                openQuote = QChar();
        } else if (c == QChar(u'{') || c == QChar(u'[')) {
            flow = true;
        } else if (c == QChar(u'>') && openQuote.isNull()) {
            pos = xmlElement(i, ls, le, pos);
        } else if (c == QChar(u',') && openQuote.isNull() && lineChars.has(u'(')) {
            const qsizetype after = argumentPair(ls, le, pos);
            if (after > pos) {
                pos = after;
                continue;
            }
        } else if (c == QChar(u'=') || c == QChar(u':') || c == QChar(u'(')) {
            const qsizetype after = labelAt(i, pos, openQuote, flow, next);
            if (after > pos) {
                pos = after;
                continue;
            }
        }
        ++pos;
    }
}

// The label that ends before the separator at `sep`, its value, and
// where to go on; `sep` itself when there is none.
qsizetype Scanner::labelAt(int i, qsizetype sep, QChar openQuote, bool flow, int& next)
{
    const qsizetype ls = lines[i].start;
    const qsizetype le = lines[i].end;
    const QChar c = t[sep];
    const QChar before = sep > ls ? t[sep - 1] : QChar();
    const QChar after = sep + 1 < le ? t[sep + 1] : QChar();
    qsizetype valueStart = sep + 1;
    if (c == QChar(u'=')) {
        // Comparisons, not assignments.
        if (isOneOf(before, "=!<>~") || after == QChar(u'=') || after == QChar(u'~'))
            return sep;
        if (after == QChar(u'>'))
            ++valueStart;
    } else if (c == QChar(u':')) {
        if (before == QChar(u':') || after == QChar(u'='))
            return sep;
        if (after == QChar(u'/') && sep + 2 < le && t[sep + 2] == QChar(u'/'))
            return sep; // a URL's scheme
        if (after == QChar(u':')) {
            if (sep + 2 < le && !isBlank(t[sep + 2]))
                return sep; // C++'s or IPv6's "::"
            ++valueStart;   // LDIF's "attr:: base64"
        }
    } else {
        // SQL's PASSWORD('…'): only with a quoted argument.
        if (!(isQuote(after)))
            return sep;
    }
    // The label: label characters right before, past a closing quote and blanks.
    qsizetype labelEnd = sep;
    if (c == QChar(u'=') && labelEnd > ls && isOneOf(t[labelEnd - 1], ":+?"))
        --labelEnd;
    while (labelEnd > ls && isBlank(t[labelEnd - 1]) && sep - labelEnd < 8)
        --labelEnd;
    // A subscript names the value: $cfg['password'] = …, os.environ["DB_PASSWORD"] = ….
    if (c == QChar(u'=') && labelEnd > ls + 2 && t[labelEnd - 1] == QChar(u']') && isQuote(t[labelEnd - 2]))
        --labelEnd;
    bool quotedKey = false;
    if (labelEnd > ls && isQuote(t[labelEnd - 1])) {
        --labelEnd;
        quotedKey = true;
    }
    qsizetype labelStart = labelEnd;
    while (labelStart > ls && isLabelChar(t[labelStart - 1]) && labelEnd - labelStart < 128)
        --labelStart;
    while (labelStart < labelEnd && isOneOf(t[labelStart], ".-"))
        ++labelStart;
    if (labelStart == labelEnd)
        return sep;
    const QStringView name = t.mid(labelStart, labelEnd - labelStart);
    const LastWords words = lastWords(name);
    Label strength = classify(name, words);
    const QStringView lastWord = words.last;
    // key="ApiKey" value="…": the pair's value is the secret, its key a name.
    // Also "ParameterKey": "DBPassword", "OptionName": "DB_PASSWORD" with their "…Value".
    // A key that is a secret itself (secret_key, private_key) holds its
    // value, whatever the value reads like.
    if (strength != Label::strong && equalsAnyNoCase(lastWord, {"key", "name"})
        && (c == QChar(u'=') || c == QChar(u':'))) {
        qsizetype v = valueStart;
        while (v < le && isBlank(t[v]))
            ++v;
        if (v < le && (isQuote(t[v]) || isLabelChar(t[v]))) {
            const bool quoted = isQuote(t[v]);
            qsizetype end = v;
            if (quoted)
                end = closingQuote(v, le);
            else
                while (end < le && isLabelChar(t[end]))
                    ++end;
            const QStringView held = quoted ? t.mid(v + 1, std::max<qsizetype>(0, end - v - 2)) : t.mid(v, end - v);
            // A name or a path of names ("/app/db/password").
            if (std::all_of(held.begin(), held.end(), [](QChar ch) { return isLabelChar(ch) || ch == QChar(u'/'); })
                && classify(held) != Label::none) {
                // On this line, or on the next (YAML's "- name: X" then "value: …").
                if (!namedValue(end, le) && i + 1 < int(lines.size()))
                    namedValue(lines[i + 1].start, lines[i + 1].end);
                return end;
            }
        }
    }
    // Windows-style options: /p:secret, /password:secret.
    if (c == QChar(u':') && labelStart > ls && t[labelStart - 1] == QChar(u'/')
        && (labelStart - 1 == ls || isBlank(t[labelStart - 2])) && equalsAny(name, {"p", "pass", "pw"}))
        strength = Label::strong;
    if (strength == Label::none)
        return sep;
    // "passwd:" names the account database (nsswitch.conf), not a value.
    if (c == QChar(u':') && equalsAnyNoCase(lastWord, {"passwd"}))
        strength = Label::weak;
    const bool spaced = c != QChar(u'(')
                        && ((sep > ls && isBlank(t[sep - 1])) || (valueStart < le && isBlank(t[valueStart])));
    qsizetype v = valueStart;
    if (c == QChar(u'('))
        v = sep + 1;
    while (v < le && isBlank(t[v]))
        ++v;
    const qsizetype keyColumn = labelStart - ls - (quotedKey ? 1 : 0);
    // Nothing after "key:" on the line: the value is on the lines below.
    if (v >= le || t[v] == QChar(u'#') || isBlockIndicator(v, le)
        || ((t[v] == QChar(u'[') || t[v] == QChar(u'{')) && closingBracket(v, le) < 0)) {
        if (c == QChar(u':') || (c == QChar(u'=') && v < le))
            next = std::max(next, valueBelow(i, keyColumn, strength, v < le && isBlockIndicator(v, le)));
        return le;
    }
    qsizetype valueEnd = le;
    qsizetype spanStart = v;
    const QChar first = t[v];
    if (isQuote(first) && first != openQuote) {
        valueEnd = closingQuote(v, le);
    } else if (first == QChar(u'[')) {
        valueEnd = closingBracket(v, le) + 1;
    } else if (first == QChar(u'{')) {
        return v; // an object: its own keys decide
    } else {
        // "key:value" without a blank (pass:x, /p:x) is one word, as "key=value" is.
        const bool oneWord = c == QChar(u':') && v == sep + 1;
        valueEnd = unquotedEnd(v, le, oneWord ? QChar(u'=') : c, spaced && !oneWord, flow || quotedKey, openQuote);
        if (c == QChar(u'=') && !spaced)
            valueEnd = std::max(valueEnd, wholeValueEnd(i, labelStart, sep, v, openQuote, flow));
        // A placeholder with text after it ("<set to the key 'password' in
        // secret 'db'>  Optional: false") is the value alone.
        if (first == QChar(u'<')) {
            const qsizetype close = findChar(t.mid(v, valueEnd - v), u'>');
            if (close > 0 && (v + close + 1 == valueEnd || isBlank(t[v + close + 1])))
                valueEnd = v + close + 1;
        }
        if (equalsAnyNoCase(lastWord, {"authorization"})) {
            // Keep the scheme: "Authorization: Bearer [REDACTED]".
            qsizetype scheme = v;
            while (scheme < valueEnd && (isLower(t[scheme]) || isUpper(t[scheme]) || t[scheme] == QChar(u'-')))
                ++scheme;
            if (scheme < valueEnd && scheme > v && isBlank(t[scheme])) {
                spanStart = scheme;
                while (spanStart < valueEnd && isBlank(t[spanStart]))
                    ++spanStart;
            }
        } else if (equalsAnyNoCase(lastWord, {"cookie"}) && c == QChar(u':')) {
            cookieValues(v, valueEnd);
            return valueEnd;
        }
    }
    // Trailing blanks and a line's last comma stay.
    while (valueEnd > spanStart && isBlank(t[valueEnd - 1]))
        --valueEnd;
    const QStringView value = t.mid(spanStart, valueEnd - spanStart);
    if (isSecretValue(value, strength) && !isSigningKeyId(words, value))
        add(spanStart, valueEnd);
    return std::max(valueEnd, sep + 1);
}

// A line that is only NAME=value (env output, .env, .properties, INI, a
// compose list's "- NAME=value") or a quoted item "NAME=value" of a list:
// the value runs to the end of the line, before a comment, or of the
// item. A shell name followed by a command (PGPASSWORD=x psql -h db)
// keeps its one word. Returns -1 for neither.
qsizetype Scanner::wholeValueEnd(int i, qsizetype labelStart, qsizetype sep, qsizetype v, QChar openQuote, bool flow) const
{
    const qsizetype ls = lines[i].start;
    const qsizetype le = lines[i].end;
    if (!openQuote.isNull()) {
        if (!flow || labelStart == ls || t[labelStart - 1] != openQuote)
            return -1;
        const qsizetype close = findChar(t.mid(v, le - v), openQuote.unicode());
        return close < 0 ? -1 : v + close;
    }
    qsizetype k = ls;
    while (k < labelStart && isBlank(t[k]))
        ++k;
    if (k + 1 < labelStart && t[k] == QChar(u'-') && isBlank(t[k + 1])) {
        k += 2;
        while (k < labelStart && isBlank(t[k]))
            ++k;
    }
    if (k != labelStart)
        return -1;
    qsizetype end = v;
    while (end < le && !(t[end] == QChar(u'#') && end > v && isBlank(t[end - 1])))
        ++end;
    while (end > v && isBlank(t[end - 1]))
        --end;
    const bool shellName = !isDigit(t[labelStart]) && std::all_of(t.begin() + labelStart, t.begin() + sep, [](QChar ch) {
        return isAlnum(ch) || ch == QChar(u'_');
    });
    qsizetype word = v;
    while (word < end && !isBlank(t[word]))
        ++word;
    for (qsizetype q = word; q < end && shellName; ++q) {
        if (isOneOf(t[q], "|;&<>`(")
            || (isBlank(t[q - 1]) && (isOneOf(t[q], "-/~") || (t[q] == QChar(u'.') && t.mid(q, 2) == u"./"))))
            return -1;
    }
    return endBeforeLabel(word, end);
}

// The end of a value before the next label on its line ("a=x b=y",
// "API_KEY=x apikey:y"): the start of the first later word that is a
// name and "=" or ":".
qsizetype Scanner::endBeforeLabel(qsizetype from, qsizetype end) const
{
    qsizetype k = from;
    while (k < end) {
        while (k < end && isBlank(t[k]))
            ++k;
        const qsizetype start = k;
        while (k < end && isLabelChar(t[k]))
            ++k;
        qsizetype sep = k;
        while (sep < end && isBlank(t[sep]) && sep - k < 2)
            ++sep;
        if (sep < end && (t[sep] == QChar(u'=') || t[sep] == QChar(u':')) && k > start
            && classify(t.mid(start, k - start)) != Label::none) {
            qsizetype valueEnd = start;
            while (valueEnd > from && isBlank(t[valueEnd - 1]))
                --valueEnd;
            return valueEnd;
        }
        while (k < end && !isBlank(t[k]))
            ++k;
    }
    return end;
}

// A call's pair of arguments, a quoted name and its quoted value:
// define('DB_PASSWORD', '…'), config.set('auth', 'password', '…'),
// os.environ.setdefault("API_TOKEN", "…"). Returns where to go on.
qsizetype Scanner::argumentPair(qsizetype ls, qsizetype le, qsizetype comma)
{
    qsizetype nameEnd = comma;
    while (nameEnd > ls && isBlank(t[nameEnd - 1]))
        --nameEnd;
    if (nameEnd - ls < 3 || !isQuote(t[nameEnd - 1]))
        return comma;
    const QChar quote = t[nameEnd - 1];
    --nameEnd;
    qsizetype nameStart = nameEnd;
    while (nameStart > ls && isLabelChar(t[nameStart - 1]) && nameEnd - nameStart < 96)
        --nameStart;
    if (nameStart <= ls || t[nameStart - 1] != quote || nameStart == nameEnd)
        return comma;
    // Inside a call's parentheses, not a list of names.
    qsizetype open = nameStart - 1;
    while (open > ls && !isOneOf(t[open - 1], "([{;=") && nameStart - open < 256)
        --open;
    if (open <= ls || t[open - 1] != QChar(u'(') || open - 1 == ls || !isLabelChar(t[open - 2]))
        return comma;
    const QStringView name = t.mid(nameStart, nameEnd - nameStart);
    if (classify(name) != Label::strong)
        return comma;
    qsizetype v = comma + 1;
    while (v < le && isBlank(t[v]))
        ++v;
    if (v >= le || !isQuote(t[v]))
        return comma;
    const qsizetype end = closingQuote(v, le);
    const qsizetype valueEnd = end > v + 1 && t[end - 1] == t[v] ? end - 1 : end;
    const QStringView value = t.mid(v + 1, valueEnd - v - 1);
    if (!isHarmlessValue(value) && (classify(value) == Label::none || looksSecret(value)))
        add(v + 1, valueEnd);
    return end;
}

// <password>value</password>: an element named after a secret. Returns
// where to go on.
qsizetype Scanner::xmlElement(int i, qsizetype ls, qsizetype le, qsizetype close)
{
    qsizetype open = close;
    while (open > ls && close - open < 128 && t[open - 1] != QChar(u'<') && !isBlank(t[open - 1]))
        --open;
    if (open <= ls || t[open - 1] != QChar(u'<') || open == close)
        return close;
    const QStringView name = t.mid(open, close - open);
    if (!std::all_of(name.begin(), name.end(), [](QChar ch) { return isLabelChar(ch) || ch == QChar(u':'); }))
        return close;
    const Label strength = classify(name);
    if (strength == Label::none)
        return close;
    qsizetype end = close + 1;
    while (end < le && t[end] != QChar(u'<'))
        ++end;
    const QStringView content = t.mid(close + 1, end - close - 1);
    // <key>Password</key><string>…</string>, as a property list writes it:
    // the element after a key named after a secret, on its line or the next.
    // A key that names something else (KeepAlive, ProgramArguments) is a
    // name, not a value.
    if (name.size() == 3 && name.compare(u"key", Qt::CaseInsensitive) == 0) {
        const Label named = classify(content);
        if (named == Label::strong && !keyedElementValue(end, le) && i + 1 < int(lines.size()))
            keyedElementValue(lines[i + 1].start, lines[i + 1].end);
        if (named != Label::none || std::all_of(content.begin(), content.end(), [](QChar c) { return c.isLetter(); }))
            return std::max(close, end - 1);
    }
    if (isSecretValue(content, strength))
        add(close + 1, end);
    return std::max(close, end - 1);
}

// The text of the first element at `from` (after the key's closing tag).
bool Scanner::keyedElementValue(qsizetype from, qsizetype le)
{
    qsizetype k = from;
    if (k + 1 < le && t[k] == QChar(u'<') && t[k + 1] == QChar(u'/')) {
        while (k < le && t[k] != QChar(u'>'))
            ++k;
        ++k;
    }
    while (k < le && isBlank(t[k]))
        ++k;
    if (k + 1 >= le || t[k] != QChar(u'<') || t[k + 1] == QChar(u'/'))
        return false;
    while (k < le && t[k] != QChar(u'>'))
        ++k;
    const qsizetype v = k + 1;
    qsizetype end = v;
    while (end < le && t[end] != QChar(u'<'))
        ++end;
    if (v >= le || end == le)
        return false;
    if (!isHarmlessValue(t.mid(v, end - v)))
        add(v, end);
    return true;
}

// <add key="ApiKey" value="…"/>, {"name": "TOKEN", "value": "…"}: a pair
// whose key names a secret; the value that follows on the line goes.
bool Scanner::namedValue(qsizetype from, qsizetype le)
{
    for (qsizetype k = from; k + 5 < le; ++k) {
        // "value", or a name's last word "Value" ("ParameterValue").
        const bool wordStart = k == 0 || !isLabelChar(t[k - 1]) || (isLower(t[k - 1]) && t[k] == QChar(u'V'));
        if (!(t[k] == QChar(u'v') || t[k] == QChar(u'V')) || !wordStart
            || t.mid(k, 5).compare(u"value", Qt::CaseInsensitive) != 0)
            continue;
        qsizetype v = k + 5;
        if (v < le && isQuote(t[v]))
            ++v;
        while (v < le && isBlank(t[v]))
            ++v;
        if (v >= le || !(t[v] == QChar(u'=') || t[v] == QChar(u':')))
            continue;
        const QChar separator = t[v];
        ++v;
        while (v < le && isBlank(t[v]))
            ++v;
        qsizetype end = v < le && isQuote(t[v]) ? closingQuote(v, le)
                                                : unquotedEnd(v, le, separator, separator == QChar(u':'), true, QChar());
        while (end > v && isBlank(t[end - 1]))
            --end;
        if (!isHarmlessValue(t.mid(v, end - v)))
            add(v, end);
        return true;
    }
    return false;
}

bool Scanner::isBlockIndicator(qsizetype v, qsizetype le) const
{
    if (v >= le || !(t[v] == QChar(u'|') || t[v] == QChar(u'>')))
        return false;
    qsizetype k = v + 1;
    while (k < le && (isDigit(t[k]) || t[k] == QChar(u'+') || t[k] == QChar(u'-')))
        ++k;
    while (k < le && isBlank(t[k]))
        ++k;
    return k >= le || t[k] == QChar(u'#');
}

// The closing bracket of the one at `at` on the line, or -1.
qsizetype Scanner::closingBracket(qsizetype at, qsizetype le) const
{
    int depth = 0;
    for (qsizetype k = at; k < le; ++k) {
        const QChar c = t[k];
        if (isQuote(c)) {
            k = closingQuote(k, le) - 1;
            continue;
        }
        if (c == QChar(u'[') || c == QChar(u'{'))
            ++depth;
        else if ((c == QChar(u']') || c == QChar(u'}')) && --depth == 0)
            return k;
    }
    return -1;
}

// Where an unquoted value ends.
qsizetype Scanner::unquotedEnd(qsizetype v, qsizetype le, QChar sep, bool spaced, bool flow, QChar openQuote) const
{
    qsizetype k = v;
    if (sep == QChar(u'=') && !spaced) {
        // Shell, URL query, connection string: one word.
        while (k < le && !isBlank(t[k]) && !isWordEnd(t[k]) && t[k] != openQuote)
            ++k;
        return k;
    }
    // INI, YAML, a header: the rest of the line, up to a comment, and in
    // a JSON or flow object up to its next comma or bracket.
    while (k < le) {
        const QChar c = t[k];
        if (!openQuote.isNull() && c == openQuote)
            break;
        if (flow && isOneOf(c, ",}]"))
            break;
        if ((c == QChar(u'#') || (c == QChar(u'/') && k + 1 < le && t[k + 1] == QChar(u'/')))
            && k > v && isBlank(t[k - 1]))
            break;
        if (c == QChar(u';') && sep == QChar(u'='))
            break;
        ++k;
    }
    return k;
}

// Cookie: a=b; c=d and Set-Cookie: a=b; Path=/ — the values go.
void Scanner::cookieValues(qsizetype v, qsizetype end)
{
    qsizetype k = v;
    bool firstPair = true;
    while (k < end) {
        const qsizetype eq = findChar(t.mid(k, end - k), u'=');
        if (eq < 0)
            break;
        const qsizetype valueAt = k + eq + 1;
        qsizetype valueEnd = valueAt;
        while (valueEnd < end && t[valueEnd] != QChar(u';'))
            ++valueEnd;
        const QStringView name = trimmed(t.mid(k, eq));
        // Set-Cookie's attributes (Path, Domain, Expires, …) stay.
        if (firstPair || !equalsAnyNoCase(name, {"path", "domain", "expires", "max-age", "samesite"}))
            add(valueAt, valueEnd);
        firstPair = false;
        k = valueEnd + 1;
    }
}

// The value of a key whose line ends after its separator: the lines
// below indented deeper (a YAML block scalar, a plain scalar, a list,
// a JSON value or array on the next line). A nested mapping is left to
// its own keys. Returns the line to go on from.
int Scanner::valueBelow(int i, qsizetype keyColumn, Label strength, bool blockScalar)
{
    int first = i + 1;
    while (first < int(lines.size()) && isBlankLine(first))
        ++first;
    if (first >= int(lines.size()) || indentOf(first) <= keyColumn)
        return i + 1;
    const QStringView content = trimmed(lineView(first));
    if (!blockScalar && looksLikeKey(content))
        return i + 1;
    if (isHarmlessValue(content) || (strength == Label::weak && !blockScalar && !looksSecret(content)))
        return i + 1;
    int last = first;
    while (last + 1 < int(lines.size())
           && (isBlankLine(last + 1) || indentOf(last + 1) > keyColumn))
        ++last;
    while (last > first && isBlankLine(last))
        --last;
    add(lines[first].start + indentOf(first), lines[last].end);
    lastBlockEnd = last;
    return last + 1;
}

} // namespace secretscan
