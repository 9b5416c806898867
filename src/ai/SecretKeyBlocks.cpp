#include "ai/SecretScanner.h"

#include "ai/SecretShapes.h"

// Keys that span lines: armoured blocks, PuTTY key files and a token
// hard-wrapped over lines of one width.

namespace secretscan {
namespace {

// Whether the line holds "----", as every armour boundary does.
bool hasDashes(QStringView line)
{
    int run = 0;
    for (const QChar c : line) {
        run = c == QChar(u'-') ? run + 1 : 0;
        if (run == 4)
            return true;
    }
    return false;
}

bool armourIsPrivate(QStringView line, qsizetype labelAt)
{
    if (labelAt < 0)
        return false;
    QStringView label = line.mid(labelAt);
    const qsizetype dashes = label.indexOf(u"----");
    label = dashes < 0 ? label : label.left(dashes);
    if (containsNoCase(label, u"PRIVATE") || containsNoCase(label, u"SECRET"))
        return true;
    return containsNoCase(label, u"KEY") && !containsNoCase(label, u"PUBLIC");
}

// The end of an END boundary in the line, from `from`, or -1.
qsizetype armourEnd(QStringView line, qsizetype from)
{
    for (const char16_t* marker : {u"-----END ", u"---- END "}) {
        const qsizetype at = line.indexOf(QStringView(marker), from);
        if (at < 0)
            continue;
        const qsizetype close = line.indexOf(u"----", at + 9);
        if (close < 0)
            continue;
        qsizetype end = close;
        while (end < line.size() && line[end] == QChar(u'-'))
            ++end;
        return end;
    }
    return -1;
}

// A line of an armoured block: base64, or a header ("Proc-Type: …",
// "Comment: …", one continued by a backslash).
bool isArmourBody(QStringView line)
{
    line = trimmed(line);
    if (line.isEmpty())
        return false;
    if (std::all_of(line.begin(), line.end(), isBase64Char))
        return true;
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    if (colon > 0 && std::all_of(line.begin(), line.begin() + colon, [](QChar c) {
            return isAlnum(c) || c == QChar(u'-');
        }))
        return true;
    return line.endsWith(QChar(u'\\')) || line.endsWith(QChar(u'"'));
}

} // namespace

// PuTTY key files: "Private-Lines: N" is followed by N lines of the key.
int Scanner::puttyLines(int i, QStringView line)
{
    const qsizetype colon = line.indexOf(u"-Lines:");
    if (colon < 0)
        return i;
    bool ok = false;
    const int count = trimmed(line.mid(colon + 7)).toInt(&ok);
    if (!ok || count <= 0)
        return i;
    const bool isPrivate = line.left(colon).contains(u"Private", Qt::CaseInsensitive);
    int last = i;
    while (last + 1 < int(lines.size()) && last - i < count) {
        const QStringView body = trimmed(lineView(last + 1));
        if (body.isEmpty() || !std::all_of(body.begin(), body.end(), isBase64Char))
            break;
        ++last;
    }
    if (last == i)
        return i;
    if (isPrivate)
        add(lines[i + 1].start, lines[last].end);
    lastBlockEnd = last;
    return last + 1;
}

// A token hard-wrapped over lines of one width (fold -w N): lines of
// token characters alone, all as long as the first but the last.
int Scanner::foldedToken(int i)
{
    const QStringView first = lineView(i);
    const auto tokenLine = [](QStringView line) {
        return line.size() >= 8 && line.size() <= 512 && std::all_of(line.begin(), line.end(), [](QChar c) {
                   return isAlnum(c) || isOneOf(c, "+/_-");
               });
    };
    if (i <= foldCheckedUntil || !tokenLine(first) || i + 1 >= int(lines.size()))
        return i;
    int last = i;
    while (last + 1 < int(lines.size()) && lineView(last + 1).size() == first.size()
           && tokenLine(lineView(last + 1)) && last - i < 256)
        ++last;
    if (last + 1 < int(lines.size()) && lineView(last + 1).size() < first.size()
        && !lineView(last + 1).isEmpty()
        && std::all_of(lineView(last + 1).begin(), lineView(last + 1).end(), isBase64Char))
        ++last;
    if (last == i)
        return i;
    QString joined;
    for (int k = i; k <= last; ++k)
        joined += lineView(k);
    const QStringView whole(joined);
    const bool secret = prefixedTokenEnd(whole, 0) == whole.size() || webTokenEnd(whole, 0) == whole.size()
                        || runLooksRandom(whole, false);
    if (!secret) {
        foldCheckedUntil = last; // its lines are read one by one, once
        return i;
    }
    add(lines[i].start, lines[last].end);
    lastBlockEnd = last;
    return last + 1;
}

// Armour: "-----BEGIN … PRIVATE KEY-----", "---- BEGIN SSH2 … ----" and
// their END. A private block goes whole, from its BEGIN to its END or,
// without one, to its last line of key text; a public one (certificate,
// public key) is skipped as it stands.
int Scanner::armourIn(int i)
{
    const QStringView line = lineView(i);
    const qsizetype ls = lines[i].start;
    if (!hasDashes(line))
        return i;
    qsizetype begin = line.indexOf(u"-----BEGIN ");
    if (begin < 0)
        begin = line.indexOf(u"---- BEGIN ");
    if (begin < 0) {
        const qsizetype end = armourEnd(line, 0);
        if (end < 0 || !armourIsPrivate(line, line.indexOf(u"END ")))
            return i;
        // The tail of a key whose BEGIN scrolled away.
        int first = i;
        while (first - 1 > lastBlockEnd && isArmourBody(lineView(first - 1)))
            --first;
        add(first < i ? lines[first].start : ls + line.indexOf(u"-"), ls + end);
        lastBlockEnd = i;
        return i + 1;
    }
    const bool isPrivate = armourIsPrivate(line, begin + 6);
    // BEGIN and END on one line (a key in a JSON string with "\n").
    if (const qsizetype end = armourEnd(line, begin + 10); end >= 0) {
        if (isPrivate)
            add(ls + begin, ls + end);
        return i; // the rest of the line is read as usual
    }
    int last = i;
    bool ended = false;
    while (last + 1 < int(lines.size())) {
        const QStringView body = lineView(last + 1);
        if (armourEnd(body, 0) >= 0) {
            ++last;
            ended = true;
            break;
        }
        // A blank line only between headers and the key (PGP).
        const bool blankInside = trimmed(body).isEmpty() && last + 2 < int(lines.size())
                                 && isArmourBody(lineView(last + 2));
        if (!isArmourBody(body) && !blankInside)
            break;
        ++last;
    }
    if (isPrivate) {
        const qsizetype end = ended ? lines[last].start + armourEnd(lineView(last), 0) : lines[last].end;
        add(ls + begin, end);
    }
    lastBlockEnd = last;
    return last + 1;
}

} // namespace secretscan
