#include "ai/SecretScanner.h"

#include <array>
#include <string>

// Secrets in what programs print of their data and their calls: a dump's
// key in brackets with its value after "=>" ("[password] => x" as print_r
// writes it, "["password"]=>" with the value on the next line as var_dump
// does), and the password argument of a connection call a stack frame or a
// traceback shows by its place ("PDO->__construct('mysql:…', 'root', 'x')").

namespace secretscan {
namespace {

// Calls that take a password as an argument by its place (from 0), as
// stack frames and tracebacks show them.
struct PasswordArgument
{
    const char* call; // the callee as it stands before "(", by its end
    int index;
};

constexpr PasswordArgument passwordArguments[] = {
    {"PDO->__construct", 2},
    {"PDO", 2}, // new PDO(…)
    {"mysqli->__construct", 2},
    {"mysqli->connect", 2},
    {"mysqli->real_connect", 2},
    {"mysqli", 2}, // new mysqli(…)
    {"mysqli_connect", 2},
    {"mysqli_real_connect", 3},
    {"mysql_connect", 2},
    {"ldap_bind", 2},
    {"ftp_login", 2},
    {"ssh2_auth_password", 2},
    {"imap_open", 2},
    {"pymysql.connect", 2},
    {"MySQLdb.connect", 2},
    {"DriverManager.getConnection", 2},
};

bool isCalleeChar(QChar c)
{
    return isLabelChar(c) || c == QChar(u'>') || c == QChar(u'\\') || c == QChar(u':');
}

// The end of the argument at `at`: the next comma or closing parenthesis
// outside quotes and brackets, or `le`.
qsizetype argumentEnd(QStringView t, qsizetype at, qsizetype le)
{
    int depth = 0;
    for (qsizetype k = at; k < le; ++k) {
        const QChar c = t[k];
        if (isQuote(c)) {
            qsizetype close = k + 1;
            while (close < le && t[close] != c)
                close += t[close] == QChar(u'\\') ? 2 : 1;
            k = std::min(close, le);
            continue;
        }
        if (c == QChar(u'(') || c == QChar(u'[') || c == QChar(u'{'))
            ++depth;
        else if ((c == QChar(u')') || c == QChar(u']') || c == QChar(u'}')) && depth-- == 0)
            return k;
        else if (c == QChar(u',') && depth == 0)
            return k;
    }
    return le;
}

// The next "(" of the line [ls, le) at or after `from`, or -1: a few
// characters are read in place, as most calls stand close together; a
// long run without one is left to the vectorised search.
qsizetype nextParen(QStringView t, qsizetype from, qsizetype le)
{
    const char16_t* chars = t.utf16();
    const qsizetype near = std::min(le, from + 32);
    for (qsizetype k = from; k < near; ++k) {
        if (chars[k] == u'(')
            return k;
    }
    if (near == le)
        return -1;
    const qsizetype found = t.mid(near, le - near).indexOf(QChar(u'('));
    return found < 0 ? -1 : near + found;
}

// Whether the callee ends with the row's call, compared in place.
bool endsWithCall(QStringView callee, const char* call, qsizetype size)
{
    if (callee.size() < size)
        return false;
    const char16_t* end = callee.utf16() + callee.size() - size;
    for (qsizetype k = 0; k < size; ++k) {
        if (end[k] != char16_t(uchar(call[k])))
            return false;
    }
    return true;
}

} // namespace

// A dump's line "[key] => value", "["key"]=>", "["key":protected]=>". Returns
// whether the line has that shape; its value goes when the key names a
// secret, on the line or, as var_dump prints it, on the next.
bool Scanner::dumpedKey(int i, int& next)
{
    const qsizetype ls = lines[i].start;
    const qsizetype le = lines[i].end;
    qsizetype k = ls;
    while (k < le && isBlank(t[k]))
        ++k;
    if (k >= le || t[k] != QChar(u'['))
        return false;
    ++k;
    qsizetype keyStart = k;
    qsizetype keyEnd = k;
    if (k < le && isQuote(t[k])) {
        keyStart = k + 1;
        keyEnd = keyStart;
        while (keyEnd < le && t[keyEnd] != t[k])
            ++keyEnd;
        k = keyEnd + 1;
    } else {
        while (keyEnd < le && isLabelChar(t[keyEnd]))
            ++keyEnd;
        k = keyEnd;
    }
    // A member's class and visibility: ":protected", ":"Config":private".
    for (int n = 0; n < 2 && k < le && t[k] == QChar(u':'); ++n) {
        ++k;
        if (k < le && isQuote(t[k])) {
            const qsizetype close = findChar(t.mid(k + 1, le - k - 1), t[k].unicode());
            if (close < 0)
                return false;
            k += close + 2;
        } else {
            while (k < le && (isLabelChar(t[k]) || t[k] == QChar(u'\\')))
                ++k;
        }
    }
    if (keyEnd == keyStart || keyEnd >= le || k >= le || t[k] != QChar(u']'))
        return false;
    ++k;
    while (k < le && isBlank(t[k]))
        ++k;
    if (k + 1 >= le || t[k] != QChar(u'=') || t[k + 1] != QChar(u'>'))
        return false;
    const Label strength = classify(t.mid(keyStart, keyEnd - keyStart));
    if (strength == Label::none)
        return true;
    k += 2;
    while (k < le && isBlank(t[k]))
        ++k;
    qsizetype end = le;
    while (end > k && isBlank(t[end - 1]))
        --end;
    if (end > k) {
        // print_r: the rest of the line; a nested array or object opens below.
        const QStringView value = t.mid(k, end - k);
        if (value != u"Array" && !value.endsWith(u" Object") && isSecretValue(value, strength))
            add(k, end);
        return true;
    }
    // var_dump: string(6) "value", int(1234) on the next line.
    if (i + 1 >= int(lines.size()))
        return true;
    const QStringView below = trimmed(lineView(i + 1));
    const qsizetype at = below.data() - t.data();
    const qsizetype open = findChar(below, u'(');
    if (open <= 0)
        return true;
    const QStringView type = below.left(open);
    if (type == u"string") {
        const qsizetype quote = findChar(below, u'"');
        const qsizetype close = findLastChar(below, u'"');
        if (quote > 0 && close > quote + 1)
            add(at + quote + 1, at + close);
    } else if (type == u"int" || type == u"float") {
        const qsizetype close = findChar(below, u')');
        if (close > open + 1)
            add(at + open + 1, at + close);
    } else {
        return true;
    }
    next = std::max(next, i + 2);
    return true;
}

// The password argument of a connection call, by its place.
void Scanner::connectionCalls(qsizetype ls, qsizetype le)
{
    for (qsizetype paren = nextParen(t, ls, le); paren >= 0;) {
        // The callee's last character is a row's: most calls are turned away.
        static constexpr std::array<bool, 128> lastChars = [] {
            std::array<bool, 128> chars{};
            for (const PasswordArgument& row : passwordArguments)
                chars[size_t(uchar(row.call[std::char_traits<char>::length(row.call) - 1]))] = true;
            return chars;
        }();
        if (paren == ls || t[paren - 1].unicode() >= 128 || !lastChars[t[paren - 1].unicode()]) {
            paren = nextParen(t, paren + 1, le);
            continue;
        }
        qsizetype calleeStart = paren;
        while (calleeStart > ls && paren - calleeStart < 96 && isCalleeChar(t[calleeStart - 1]))
            --calleeStart;
        const QStringView callee = t.mid(calleeStart, paren - calleeStart);
        for (const PasswordArgument& row : passwordArguments) {
            const qsizetype size = qsizetype(std::char_traits<char>::length(row.call));
            if (!endsWithCall(callee, row.call, size)
                || (callee.size() > size && isLabelChar(callee[callee.size() - size - 1])))
                continue;
            // A frame's arguments are short: read a few hundred characters.
            const qsizetype callEnd = std::min(le, paren + 512);
            qsizetype at = paren + 1;
            for (int index = 0; at < callEnd; ++index) {
                while (at < callEnd && isBlank(t[at]))
                    ++at;
                if (index == row.index) {
                    // A string; anything else (an object, NULL, a call) holds none.
                    if (at < callEnd && isQuote(t[at])) {
                        const qsizetype close = findChar(t.mid(at + 1, callEnd - at - 1), t[at].unicode());
                        if (close > 0 && !isHarmlessValue(t.mid(at + 1, close)))
                            add(at + 1, at + 1 + close);
                    }
                    break;
                }
                const qsizetype end = argumentEnd(t, at, callEnd);
                if (end >= callEnd || t[end] != QChar(u','))
                    break;
                at = end + 1;
            }
            break;
        }
        paren = nextParen(t, paren + 1, le);
    }
}

} // namespace secretscan
