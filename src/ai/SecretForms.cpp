#include "ai/SecretForms.h"

#include "ai/CommandLineSecrets.h"
#include "ai/TextScan.h"
#include "ai/SecretHolders.h"
#include "ai/SecretPhrases.h"
#include "ai/SecretReveals.h"
#include "ai/SecretShapes.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <vector>

namespace secretscan {
namespace {

using Span = SecretForms::Span;
using Label = SecretForms::Label;

// ---- characters ---------------------------------------------------------------

using textscan::isAlnum;
using textscan::isDigit;
using textscan::isHex;
using textscan::isLower;
using textscan::isOneOf;
using textscan::isUpper;

bool isQuote(QChar c) { return c == QChar(u'"') || c == QChar(u'\''); }

// Classes of ASCII characters, looked up in one step.
enum CharClass : unsigned char { labelClass = 1, tokenClass = 2, base64Class = 4, blankClass = 16 };
constexpr std::array<unsigned char, 128> charClasses = [] {
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 128; ++c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '_' || c == '.' || c == '-')
            table[size_t(c)] |= labelClass;
        if (alnum || c == '+' || c == '/' || c == '=' || c == '_' || c == '.' || c == '~' || c == '-')
            table[size_t(c)] |= tokenClass;
        if (alnum || c == '+' || c == '/' || c == '=')
            table[size_t(c)] |= base64Class;
        if (c == ' ' || c == '\t' || c == '\r')
            table[size_t(c)] |= blankClass;
    }
    return table;
}();
bool hasClass(QChar c, CharClass cls) { return c.unicode() < 128 && (charClasses[c.unicode()] & cls); }
bool isBlank(QChar c) { return hasClass(c, blankClass); }
// Characters of a key, an option or a column name.
bool isLabelChar(QChar c) { return hasClass(c, labelClass); }
// Characters of a token: base64, base64url and the separators tokens use.
bool isTokenChar(QChar c) { return hasClass(c, tokenClass); }
bool isBase64Char(QChar c) { return hasClass(c, base64Class); }

using textscan::equalsAny;
using textscan::findChar;
using textscan::findLastChar;
using textscan::hasChar;

using textscan::countChar;

// The same in any letter case (the list in lower case).
bool equalsAnyNoCase(QStringView word, std::initializer_list<const char*> list)
{
    const char16_t* w = word.utf16();
    const qsizetype n = word.size();
    for (const char* item : list) {
        qsizetype i = 0;
        while (i < n && item[i] && (isUpper(w[i]) ? char16_t(w[i] + 32) : w[i]) == char16_t(uchar(item[i])))
            ++i;
        if (i == n && !item[i])
            return true;
    }
    return false;
}

// A fixed list of ASCII words, asked many times a line: the items are
// kept by first letter with the lengths they have, so that a word no item
// can be (the usual case) is turned away in two tests, and any other is
// compared only with the items of its letter.
class WordList
{
public:
    WordList(std::initializer_list<const char*> words, Qt::CaseSensitivity cs = Qt::CaseSensitive)
        : WordList(std::vector<const char*>(words), cs)
    {
    }
    WordList(const std::vector<const char*>& words, Qt::CaseSensitivity cs = Qt::CaseSensitive)
        : m_anyCase(cs == Qt::CaseInsensitive)
    {
        for (const char* word : words) {
            const QLatin1StringView item(word);
            Q_ASSERT(item.size() < 64);
            m_lengths |= quint64(1) << item.size();
            if (item.isEmpty())
                m_hasEmpty = true;
            else
                m_items.push_back(item);
        }
        const auto letter = [this](QLatin1StringView item) { return fold(char16_t(uchar(item.front().toLatin1()))); };
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&](QLatin1StringView a, QLatin1StringView b) { return letter(a) < letter(b); });
        size_t k = 0;
        for (char16_t c = 0; c < 128; ++c) {
            m_from[c] = quint16(k);
            while (k < m_items.size() && letter(m_items[k]) == c)
                ++k;
        }
        m_from[128] = quint16(k);
        Q_ASSERT(k == m_items.size()); // ASCII words only
    }

    // Whether the word is one of the items.
    bool contains(QStringView word) const
    {
        const qsizetype n = word.size();
        if (n >= 64 || !(m_lengths >> n & 1))
            return false;
        return n == 0 ? m_hasEmpty : anyItem(word, true);
    }

    // Whether the text starts with one of the items.
    bool startsOf(QStringView text) const { return !text.isEmpty() && anyItem(text, false); }

private:
    std::vector<QLatin1StringView> m_items; // by first letter
    std::array<quint16, 129> m_from{};      // where the items of each letter start
    quint64 m_lengths = 0;                  // bit n: an item has n characters
    bool m_hasEmpty = false;
    bool m_anyCase;

    char16_t fold(char16_t c) const { return m_anyCase && c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }
    // Whether an item of the text's first letter is the text (`whole`) or starts it.
    bool anyItem(QStringView text, bool whole) const
    {
        const char16_t* w = text.utf16();
        const char16_t c = fold(w[0]);
        if (c >= 128)
            return false;
        for (size_t k = m_from[c]; k < m_from[c + 1]; ++k) {
            const qsizetype n = m_items[k].size();
            if ((whole ? n == text.size() : n <= text.size()) && sameText(w, m_items[k]))
                return true;
        }
        return false;
    }
    // Whether `w` starts with the item.
    bool sameText(const char16_t* w, QLatin1StringView item) const
    {
        const char* a = item.data();
        for (qsizetype i = 0; i < item.size(); ++i) {
            if (fold(w[i]) != fold(char16_t(uchar(a[i]))))
                return false;
        }
        return true;
    }
};

QStringView trimmed(QStringView text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && isBlank(text[a]))
        ++a;
    while (b > a && isBlank(text[b - 1]))
        --b;
    return text.mid(a, b - a);
}

// ---- labels -------------------------------------------------------------------

// The last two words of a name: words end at "_", "-", ".", other
// punctuation and a change to upper case ("AccountKey", "HTTPToken");
// digits at the end of a word are dropped ("password2"). Compare them in
// any letter case.
struct LastWords
{
    QStringView last;
    QStringView previous;
};

LastWords lastWords(QStringView name)
{
    LastWords result;
    qsizetype start = -1;
    const auto finish = [&](qsizetype end) {
        if (start < 0)
            return;
        while (end > start && isDigit(name[end - 1]))
            --end;
        if (end > start) {
            result.previous = result.last;
            result.last = name.mid(start, end - start);
        }
        start = -1;
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (!isAlnum(c)) {
            finish(i);
            continue;
        }
        if (start >= 0 && isUpper(c)) {
            const QChar before = name[i - 1];
            const bool nextLower = i + 1 < name.size() && isLower(name[i + 1]);
            if (isLower(before) || isDigit(before) || (isUpper(before) && nextLower))
                finish(i);
        }
        if (start < 0)
            start = i;
    }
    finish(name.size());
    return result;
}

// Words a secret's label may end in on their own.
bool isStrongWord(QStringView word)
{
    static const WordList words({"password", "passwd", "passphrase", "passwords", "passphrases", "pass", "pw",
                            "pwd", "psk", "secret", "secrets", "token", "credential", "credentials",
                            "creds", "cookie", "bearer", "authorization", "passin", "passout", "passcode",
                            "apikey", "sessionid", "sessid", "jsessionid", "phpsessid", "privkey"},
                                Qt::CaseInsensitive);
    return words.contains(word);
}

// Words that name a secret only with a value that looks like one.
bool isWeakWord(QStringView word)
{
    static const WordList words({"key", "auth", "session", "private", "sig", "signature"}, Qt::CaseInsensitive);
    return words.contains(word);
}

// Words before "key" that make it a secret ("api key", "AccountKey").
const WordList secretKeyHeads({
    "api", "secret", "private", "access", "auth", "master", "signing", "encryption", "account", "shared",
    "preshared", "client", "app", "storage", "hmac", "subscription", "sas", "service", "license", "admin",
    "root", "session", "webhook", "crypt", "cipher", "aes", "decryption", "primary_access", "sign", "priv",
    "seed", "recovery", "consumer", "write", "read", "ingest", "deploy", "bot", "user", "openai", "stripe"}, Qt::CaseInsensitive);
// Words before "key" that name something public or a field ("primary key").
const WordList publicKeyHeads({
    "public", "pub", "host", "primary", "foreign", "partition", "sort", "hash", "range", "row", "cache",
    "lookup", "routing", "object", "idempotency", "dedup", "unique", "composite", "shard", "map", "dict",
    "hot", "short", "keyboard", "ssh", "gpg", "pgp", "default", "index", "group", "order", "name", "file",
    "sign_in", "license_key_file", "recv", "export", "import", "edit", "delete", "list", "gen", "generate"}, Qt::CaseInsensitive);
// Words before "token" that make it a secret.
const WordList secretTokenHeads({
    "api", "auth", "access", "refresh", "session", "bearer", "id", "csrf", "xsrf", "oauth", "bot", "app",
    "user", "admin", "root", "deploy", "service", "personal", "git", "hub", "github", "gitlab", "slack",
    "npm", "pypi", "security", "secret", "private", "client", "registry", "runner", "vault", "consul",
    "sas", "jwt", "identity", "install", "installation", "integration", "webhook", "ci", "job"}, Qt::CaseInsensitive);
// Words before "token" that name a tokenizer's or a pager's field.
const WordList fieldTokenHeads({
    "eos", "bos", "pad", "unk", "sep", "cls", "mask", "start", "end", "stop", "special", "next", "page",
    "continuation", "sync", "cancel", "cancellation", "max", "min", "num", "total", "prompt", "completion"}, Qt::CaseInsensitive);
// Heads of a joined word ending in "pass" ("SSHPASS", "storepass").
const WordList passHeads({
    "ssh", "pg", "redis", "mongo", "mysql", "smtp", "ftp", "mail", "ldap", "bind", "db", "root", "admin",
    "user", "vnc", "wifi", "store", "key", "srcstore", "deststore", "srckey", "destkey", "master", "sasl",
    "proxy", "http", "require", "new", "old", "auth", "priv", "sudo", "become", "vault", "rpc", "smb"}, Qt::CaseInsensitive);

// Heads of a joined word ending in "auth" ("proxyauth").
const WordList authHeads({"master", "basic", "http", "proxy", "sasl"}, Qt::CaseInsensitive);

bool endsWithHead(QStringView word, QStringView suffix, const WordList& heads)
{
    if (!word.endsWith(suffix, Qt::CaseInsensitive) || word.size() == suffix.size())
        return false;
    return heads.contains(word.left(word.size() - suffix.size()));
}

// Whether a name holds a part of a secret's word at all: a quick test
// before the name is taken apart.
bool mayNameSecret(QStringView name)
{
    const auto lower = [](QChar c) { return isUpper(c) ? char16_t(c.unicode() + 32) : c.unicode(); };
    const auto at = [&](qsizetype i, const char* part) {
        qsizetype k = 1;
        while (part[k] && i + k < name.size() && lower(name[i + k]) == char16_t(part[k]))
            ++k;
        return !part[k];
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        switch (lower(name[i])) {
        case 'p':
            if (at(i, "pass") || at(i, "pw") || at(i, "psk") || at(i, "priv"))
                return true;
            break;
        case 's':
            if (at(i, "secret") || at(i, "sess") || at(i, "sid") || at(i, "sig"))
                return true;
            break;
        case 't':
            if (at(i, "token"))
                return true;
            break;
        case 'c':
            if (at(i, "cred") || at(i, "cookie"))
                return true;
            break;
        case 'b':
            if (at(i, "bearer"))
                return true;
            break;
        case 'a':
            if (at(i, "auth"))
                return true;
            break;
        case 'k':
            if (at(i, "key"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

Label classify(QStringView name)
{
    if (name.isEmpty() || name.size() > 96 || !mayNameSecret(name))
        return Label::none;
    const LastWords words = lastWords(name);
    const QStringView last = words.last;
    const QStringView previous = words.previous;
    if (last.isEmpty())
        return Label::none;
    const auto is = []<size_t n>(QStringView word, const char (&value)[n]) {
        return word.size() == qsizetype(n - 1) && equalsAnyNoCase(word, {value});
    };
    if (is(last, "token") || is(last, "tokens")) {
        if (fieldTokenHeads.contains(previous))
            return Label::none;
        if (is(last, "tokens"))
            return secretTokenHeads.contains(previous) ? Label::strong : Label::none;
        return Label::strong;
    }
    if (is(last, "key") || is(last, "keys")) {
        if (secretKeyHeads.contains(previous))
            return Label::strong;
        if (publicKeyHeads.contains(previous) || is(last, "keys"))
            return Label::none;
        return Label::weak;
    }
    if (is(last, "id") && (is(previous, "session") || is(previous, "sess")))
        return Label::strong;
    if (isStrongWord(last))
        return Label::strong;
    if (isWeakWord(last))
        return Label::weak;
    // One word made of several ("PGPASSWORD", "clientsecret", "authtoken").
    for (const char16_t* suffix : {u"password", u"passwd", u"passphrase", u"secret"}) {
        if (last.endsWith(QStringView(suffix), Qt::CaseInsensitive) && !is(last, "topsecret"))
            return Label::strong;
    }
    if (endsWithHead(last, u"token", secretTokenHeads) || endsWithHead(last, u"key", secretKeyHeads)
        || endsWithHead(last, u"pass", passHeads) || endsWithHead(last, u"pw", passHeads)
        || endsWithHead(last, u"pwd", passHeads)
        || endsWithHead(last, u"auth", authHeads)
        || endsWithHead(last, u"tokens", secretTokenHeads) || endsWithHead(last, u"keys", secretKeyHeads))
        return Label::strong;
    return Label::none;
}

// Option names whose first word makes them a switch, not a value's label
// ("--no-password", "--ask-pass", "--recv-key").
bool isSwitchName(QStringView name)
{
    QStringView first = name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QChar(u'-') || name[i] == QChar(u'_')) {
            first = name.left(i);
            break;
        }
    }
    if (first.size() == name.size())
        return false;
    static const WordList switchWords({"no", "ask", "prompt", "read", "use", "require", "skip", "disable", "enable",
                             "with", "without", "allow", "show", "print", "generate", "gen", "random",
                             "force", "keep", "save", "remember", "check", "verify", "reset", "recv",
                             "receive", "sign", "edit", "delete", "export", "import", "list", "fetch",
                             "refresh", "revoke", "rotate", "send", "forget", "clear", "rm", "remove",
                             "expire", "set", "get", "lock", "unlock", "create", "change"});
    return switchWords.contains(first);
}

// ---- values -------------------------------------------------------------------

// A value that is not a secret though its label says so: empty, a switch,
// a mask or a placeholder, a reference ($VAR, {{ … }}, !Ref), a path, or
// code that reads the secret from elsewhere (os.environ.get(…)).
bool isHarmlessValue(QStringView value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value = trimmed(value);
    if (value.isEmpty())
        return true;
    static const WordList harmlessWords({"true", "false", "yes", "no", "on", "off", "null", "none", "nil", "undefined", "~",
                                "bearer", "basic", "digest", "negotiate", "ntlm",
                          "[redacted]", "redacted", "<redacted>", "hidden", "-", "stdin", "prompt"},
                                        Qt::CaseInsensitive);
    if (harmlessWords.contains(value))
        return true;
    const QChar first = value.front();
    // "$VAR" and "${VAR}" are references; "$6$salt$hash" is a password hash.
    if (first == QChar(u'$')
        && (isPasswordHash(value) || (value.size() > 3 && (value[2] == QChar(u'$') || value[3] == QChar(u'$')))))
        return false;
    if (first == QChar(u'$') || first == QChar(u'!') || value.startsWith(u"{{")
        || value.startsWith(u"%{") || (first == QChar(u'%') && value.size() > 2 && value.back() == QChar(u'%')))
        return true;
    if (first == QChar(u'<') && value.back() == QChar(u'>'))
        return true;
    if (value.size() >= 3 && std::all_of(value.begin(), value.end(), [](QChar c) {
            return isOneOf(c, "*xX.") || c.unicode() == 0x2022;
        }))
        return true;
    // A path (a key file, the working folder), not a key.
    static const WordList pathStarts({"/", "~/", "./", "../"});
    if (pathStarts.startsOf(value) && !hasChar(value, u' '))
        return true;
    // References of tools: openssl's env:/file:/fd:, Vault's and CI's variables.
    static const WordList referenceStarts({"env:", "file:", "fd:", "process.env", "import.meta.env", "os.environ", "os.getenv",
                              "ENV[", "ENV.", "env.", "secrets.", "vars.", "settings.", "config.", "self.",
                              "this.", "System.getenv", "Environment.GetEnvironmentVariable", "getenv(",
                              "env(", "std::getenv"});
    if (referenceStarts.startsOf(value))
        return true;
    // A call or an index: identifier(.identifier)* followed by ( or [.
    qsizetype i = 0;
    while (i < value.size()) {
        if (!(isAlnum(value[i]) || value[i] == QChar(u'_')) || (i == 0 && isDigit(value[i])))
            break;
        while (i < value.size() && (isAlnum(value[i]) || value[i] == QChar(u'_')))
            ++i;
        if (i < value.size() && (value[i] == QChar(u'(') || value[i] == QChar(u'[')))
            return true;
        if (i < value.size() && value[i] == QChar(u'.') && i + 1 < value.size() && !isDigit(value[i + 1]))
            ++i;
        else
            break;
    }
    return false;
}

// Whether a value reads as a secret by itself: letters mixed with digits,
// mixed case inside a word, a symbol, or a long run. A number, a word, a
// Title or a few plain words ("files systemd") do not.
bool looksSecret(QStringView value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value = trimmed(value);
    bool lower = false, upper = false, digit = false, symbol = false, space = false, innerUpper = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (isLower(c))
            lower = true;
        else if (isUpper(c)) {
            upper = true;
            if (i > 0 && isLower(value[i - 1]))
                innerUpper = true;
        } else if (isDigit(c))
            digit = true;
        else if (c == QChar(u' '))
            space = true;
        else if (!isOneOf(c, "-_./"))
            symbol = true; // "/" is a path's, not a secret's
    }
    if (space && !digit && !symbol)
        return false;
    // A size and its unit ("512 bits"): no word mixes letters and digits.
    if (space && !symbol) {
        bool mixed = false;
        for (const QStringView word : value.tokenize(QChar(u' '), Qt::SkipEmptyParts)) {
            mixed = mixed || (std::any_of(word.begin(), word.end(), isDigit)
                              && std::any_of(word.begin(), word.end(), [](QChar c) { return !isDigit(c); }));
        }
        if (!mixed)
            return false;
    }
    if (digit && !lower && !upper && !symbol)
        return false;
    if (value.size() >= 24)
        return true;
    return (digit && (lower || upper)) || innerUpper || symbol;
}

bool isSecretValue(QStringView value, Label strength)
{
    if (strength == Label::none || isHarmlessValue(value))
        return false;
    return strength == Label::strong || looksSecret(value);
}

// ---- the scanner ----------------------------------------------------------------

using Word = CommandLineSecrets::Word;

class Scanner
{
public:
    explicit Scanner(QStringView text) : t(text)
    {
        lines.reserve(size_t(t.count(QChar(u'\n')) + 1));
        for (qsizetype start = 0;;) {
            const qsizetype end = textscan::lineEnd(t, start);
            lines.push_back({start, end});
            if (end >= t.size())
                break;
            start = end + 1;
        }
    }

    QList<Span> run()
    {
        int i = 0;
        while (i < int(lines.size())) {
            lineChars = CharSet(lineView(i));
            int next = blockAt(i);
            if (next <= i)
                next = scanLine(i);
            i = std::max(next, i + 1);
        }
        return spans;
    }

private:
    // The ASCII characters of a line, found in one pass: most rules need one
    // of a few characters, and a line without them need not be read again.
    struct CharSet
    {
        std::array<quint64, 2> bits{};
        CharSet() = default;
        explicit CharSet(QStringView text)
        {
            for (const QChar c : text) {
                if (c.unicode() < 128)
                    bits[c.unicode() >> 6] |= quint64(1) << (c.unicode() & 63);
            }
        }
        bool has(char16_t c) const { return c < 128 && (bits[c >> 6] >> (c & 63) & 1); }
        bool hasAny(const char* set) const
        {
            for (; *set; ++set) {
                if (has(char16_t(uchar(*set))))
                    return true;
            }
            return false;
        }
    };
    using Line = Span;
    using OptionValue = CommandLineSecrets::OptionValue;

    QStringView t;
    std::vector<Line> lines;
    QList<Span> spans;
    // A table whose header named a secret column: the columns' cells.
    QList<int> pipeColumns;             // cell indexes of a table with "|"
    QList<qsizetype> spaceColumns;      // offsets of a table aligned with spaces
    int lastBlockEnd = -1;              // the last line a block took
    int foldCheckedUntil = -1;          // lines already looked at as a folded token
    QList<Word> wordsBuffer;            // the words of the line being read
    CharSet lineChars;                  // the characters of the line being read

    void add(qsizetype start, qsizetype end)
    {
        if (end > start)
            spans.append({start, end});
    }
    QStringView lineView(int i) const { return t.mid(lines[i].start, lines[i].end - lines[i].start); }
    qsizetype indentOf(int i) const
    {
        const QStringView line = lineView(i);
        qsizetype n = 0;
        while (n < line.size() && isBlank(line[n]))
            ++n;
        return n;
    }
    bool isBlankLine(int i) const { return trimmed(lineView(i)).isEmpty(); }

    // ---- blocks of lines ------------------------------------------------------

    // A block that starts at line i: returns the line after it, or i.
    int blockAt(int i)
    {
        const QStringView line = trimmed(lineView(i));
        if (line.isEmpty())
            return i;
        if (lineChars.has(u'-') && line.contains(u"-Lines:"))
            return puttyLines(i, line);
        return foldedToken(i);
    }

    // PuTTY key files: "Private-Lines: N" is followed by N lines of the key.
    int puttyLines(int i, QStringView line)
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
    int foldedToken(int i)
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

    // ---- one line ---------------------------------------------------------------

    int scanLine(int i)
    {
        const qsizetype ls = lines[i].start;
        const qsizetype le = lines[i].end;
        int next = i + 1;
        // Armour has dashes; shadow and .pgpass lines have colons, cookie jars tabs.
        if (const int armour = lineChars.has(u'-') ? armourIn(i) : i; armour > i)
            return armour;
        if (lineChars.has(u':') || lineChars.has(u'\t'))
            fieldLines(ls, le);
        const bool header = tables(i);
        labelsIn(i, next, header);
        const QStringView line = lineView(i);
        // A secret's word starts with one of these letters.
        const bool namesSecret = lineChars.hasAny("pPsStTcCbBaAkK") && mayNameSecret(line);
        if (namesSecret || lineChars.has(u'%') || lineChars.has(u'$') || lineChars.has(u'{')
            || CommandLineSecrets::namesKnownProgram(line)) {
            CommandLineSecrets::split(t, ls, le, wordsBuffer);
            wordForms(i, wordsBuffer, namesSecret, next);
        }
        shapesIn(ls, le);
        return next;
    }

    // Armour: "-----BEGIN … PRIVATE KEY-----", "---- BEGIN SSH2 … ----" and
    // their END. A private block goes whole, from its BEGIN to its END or,
    // without one, to its last line of key text; a public one (certificate,
    // public key) is skipped as it stands.
    int armourIn(int i)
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

    // Whether the line holds "----", as every armour boundary does.
    static bool hasDashes(QStringView line)
    {
        int run = 0;
        for (const QChar c : line) {
            run = c == QChar(u'-') ? run + 1 : 0;
            if (run == 4)
                return true;
        }
        return false;
    }

    static bool armourIsPrivate(QStringView line, qsizetype labelAt)
    {
        if (labelAt < 0)
            return false;
        QStringView label = line.mid(labelAt);
        const qsizetype dashes = label.indexOf(u"----");
        label = dashes < 0 ? label : label.left(dashes);
        if (label.contains(u"PRIVATE", Qt::CaseInsensitive) || label.contains(u"SECRET", Qt::CaseInsensitive))
            return true;
        return label.contains(u"KEY", Qt::CaseInsensitive) && !label.contains(u"PUBLIC", Qt::CaseInsensitive);
    }

    // The end of an END boundary in the line, from `from`, or -1.
    static qsizetype armourEnd(QStringView line, qsizetype from)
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
    static bool isArmourBody(QStringView line)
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

    // Lines of fields: /etc/shadow, .pgpass, a cookie jar.
    void fieldLines(qsizetype ls, qsizetype le)
    {
        const QStringView line = t.mid(ls, le - ls);
        const qsizetype colons = countChar(line, u':');
        if (colons >= 4 && !hasChar(line.left(findChar(line, u':')), u' ')) {
            const QList<QStringView> fields = line.split(QChar(u':'));
            // shadow: name:hash:lastchange:min:max:warn:inactive:expire:
            const bool numeric2 = std::all_of(fields[2].begin(), fields[2].end(), isDigit);
            if (colons == 8 && numeric2) {
                if (!fields[0].isEmpty() && !equalsAny(fields[1], {"", "*", "!", "!!", "x", "!*", "*LK*", "NP", "LK"})) {
                    const qsizetype at = ls + fields[0].size() + 1;
                    add(at, at + fields[1].size());
                }
                return;
            }
            // .pgpass: host:port:database:user:password
            const bool port = fields[1] == u"*"
                              || (!fields[1].isEmpty() && std::all_of(fields[1].begin(), fields[1].end(), isDigit));
            const bool hostLike = std::any_of(fields[0].begin(), fields[0].end(), [](QChar c) {
                return isLower(c) || isUpper(c) || isOneOf(c, "*.");
            });
            if (port && hostLike && !fields[2].isEmpty() && !fields[3].isEmpty()
                && !hasChar(line.left(fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 3),
                        u' ')) {
                const qsizetype at = ls + fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 4;
                add(at, le);
                return;
            }
        }
        // Netscape cookie jar: domain, flag, path, secure, expiry, name, value.
        if (countChar(line, u'\t') == 6) {
            const QList<QStringView> fields = line.split(QChar(u'\t'));
            if (equalsAny(fields[1], {"TRUE", "FALSE"}) && equalsAny(fields[3], {"TRUE", "FALSE"}))
                add(le - fields[6].size(), le);
        }
    }

    // Tables: a header that names a secret column; its cells below.
    // Returns true on a header line.
    bool tables(int i)
    {
        const QStringView line = lineView(i);
        const qsizetype ls = lines[i].start;
        if (trimmed(line).isEmpty()) {
            pipeColumns.clear();
            spaceColumns.clear();
            return false;
        }
        const auto isRule = [](QStringView l) {
            l = trimmed(l);
            return !l.isEmpty() && hasChar(l, u'-')
                   && std::all_of(l.begin(), l.end(), [](QChar c) { return isOneOf(c, "-+|:= "); });
        };
        if (isRule(line))
            return false;
        // Cells of a table drawn with "|".
        if (lineChars.has(u'|')) {
            // Only a table's header (over a rule) and its rows are cut into cells.
            const bool header = pipeColumns.isEmpty() && i + 1 < int(lines.size()) && isRule(lineView(i + 1));
            if (pipeColumns.isEmpty() && !header)
                return false;
            const QList<QStringView> cells = line.split(QChar(u'|'));
            if (!pipeColumns.isEmpty()) {
                qsizetype at = ls;
                for (int k = 0; k < cells.size(); ++k) {
                    if (pipeColumns.contains(k)) {
                        const QStringView cell = trimmed(cells[k]);
                        const qsizetype offset = cells[k].isEmpty() ? 0 : cell.data() - cells[k].data();
                        if (!isHarmlessValue(cell))
                            add(at + offset, at + offset + cell.size());
                    }
                    at += cells[k].size() + 1;
                }
                return false;
            }
            for (int k = 0; k < cells.size(); ++k) {
                const QStringView cell = trimmed(cells[k]);
                if (!cell.isEmpty() && std::all_of(cell.begin(), cell.end(), isLabelChar)
                    && classify(cell) == Label::strong && pipeColumns.size() < 16)
                    pipeColumns.append(k);
            }
            return true;
        }
        pipeColumns.clear();
        // A table aligned with spaces under an upper-case header (TOKEN  TTL).
        if (!spaceColumns.isEmpty()) {
            for (const qsizetype column : spaceColumns) {
                qsizetype at = column;
                if (at >= line.size())
                    continue;
                while (at > 0 && !isBlank(line[at - 1]))
                    --at;
                while (at < line.size() && isBlank(line[at]))
                    ++at;
                qsizetype end = at;
                while (end < line.size() && !isBlank(line[end]))
                    ++end;
                if (!isHarmlessValue(line.mid(at, end - at)))
                    add(ls + at, ls + end);
            }
            return false;
        }
        QList<qsizetype> secretColumns;
        int cells = 0;
        qsizetype k = 0;
        while (k < line.size()) {
            while (k < line.size() && isBlank(line[k]))
                ++k;
            if (k >= line.size())
                break;
            if (!isUpper(line[k])) // every cell of a header starts in upper case
                return false;
            const qsizetype start = k;
            while (k < line.size() && !(isBlank(line[k]) && (k + 1 >= line.size() || isBlank(line[k + 1]))))
                ++k;
            const QStringView cell = line.mid(start, k - start);
            if (!std::all_of(cell.begin(), cell.end(), [](QChar c) {
                    return isUpper(c) || isDigit(c) || isOneOf(c, " _-/");
                }) || !isUpper(cell.front()))
                return false;
            ++cells;
            if (classify(cell) == Label::strong && secretColumns.size() < 16)
                secretColumns.append(start);
        }
        if (cells < 2)
            return false;
        spaceColumns = secretColumns;
        return true;
    }

    // ---- labels: key = value, key: value, "key": value, key  value ------------

    void labelsIn(int i, int& next, bool header)
    {
        const qsizetype ls = lines[i].start;
        const qsizetype le = lines[i].end;
        QChar openQuote;
        bool flow = false; // inside { … } or [ … ] on this line
        qsizetype pos = ls;
        if (!header)
            firstCell(i);
        while (pos < le) {
            const QChar c = t[pos];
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
                pos = xmlElement(ls, le, pos);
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
    qsizetype labelAt(int i, qsizetype sep, QChar openQuote, bool flow, int& next)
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
        Label strength = classify(name);
        // key="ApiKey" value="…": the pair's value is the secret, its key a name.
        // Also "ParameterKey": "DBPassword", "OptionName": "DB_PASSWORD" with their "…Value".
        if (equalsAnyNoCase(lastWords(name).last, {"key", "name"}) && (c == QChar(u'=') || c == QChar(u':'))) {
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
        const QStringView lastWord = lastWords(name).last;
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
        if (isSecretValue(value, strength) && !isSigningKeyId(name, value))
            add(spanStart, valueEnd);
        return std::max(valueEnd, sep + 1);
    }

    // A line that is only NAME=value (env output, .env, .properties, INI, a
    // compose list's "- NAME=value") or a quoted item "NAME=value" of a list:
    // the value runs to the end of the line, before a comment, or of the
    // item. A shell name followed by a command (PGPASSWORD=x psql -h db)
    // keeps its one word. Returns -1 for neither.
    qsizetype wholeValueEnd(int i, qsizetype labelStart, qsizetype sep, qsizetype v, QChar openQuote, bool flow) const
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
            if (isOneOf(t[q], "|;&<>`(") || (isBlank(t[q - 1]) && (isOneOf(t[q], "-/~") || t.mid(q, 2) == u"./")))
                return -1;
        }
        return endBeforeLabel(word, end);
    }

    // The end of a value before the next label on its line ("a=x b=y",
    // "API_KEY=x apikey:y"): the start of the first later word that is a
    // name and "=" or ":".
    qsizetype endBeforeLabel(qsizetype from, qsizetype end) const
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

    // A signing key named by its id (git's user.signingkey=ABCDEF0123456789) is public.
    static bool isSigningKeyId(QStringView name, QStringView value)
    {
        const LastWords words = lastWords(name);
        const bool signing = words.last.compare(u"signingkey", Qt::CaseInsensitive) == 0
                             || (words.last.compare(u"key", Qt::CaseInsensitive) == 0
                                 && words.previous.compare(u"signing", Qt::CaseInsensitive) == 0);
        if (!signing)
            return false;
        if (value.startsWith(u"0x"))
            value = value.mid(2);
        if (value.endsWith(QChar(u'!')))
            value.chop(1);
        return (value.size() == 8 || value.size() == 16 || value.size() == 40)
               && std::all_of(value.begin(), value.end(), isHex);
    }

    // A call's pair of arguments, a quoted name and its quoted value:
    // define('DB_PASSWORD', '…'), config.set('auth', 'password', '…'),
    // os.environ.setdefault("API_TOKEN", "…"). Returns where to go on.
    qsizetype argumentPair(qsizetype ls, qsizetype le, qsizetype comma)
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
    qsizetype xmlElement(qsizetype ls, qsizetype le, qsizetype close)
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
        if (isSecretValue(t.mid(close + 1, end - close - 1), strength))
            add(close + 1, end);
        return std::max(close, end - 1);
    }

    // <add key="ApiKey" value="…"/>, {"name": "TOKEN", "value": "…"}: a pair
    // whose key names a secret; the value that follows on the line goes.
    bool namedValue(qsizetype from, qsizetype le)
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

    bool isBlockIndicator(qsizetype v, qsizetype le) const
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

    // The end of a quoted string at `at` (after its closing quote), or the
    // line's end when it does not close there.
    qsizetype closingQuote(qsizetype at, qsizetype le) const { return CommandLineSecrets::closingQuote(t, at, le); }

    // The closing bracket of the one at `at` on the line, or -1.
    qsizetype closingBracket(qsizetype at, qsizetype le) const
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
    qsizetype unquotedEnd(qsizetype v, qsizetype le, QChar sep, bool spaced, bool flow, QChar openQuote) const
    {
        qsizetype k = v;
        if (sep == QChar(u'=') && !spaced) {
            // Shell, URL query, connection string: one word.
            while (k < le && !isBlank(t[k]) && !isOneOf(t[k], "&;,\"')}]<>") && t[k] != openQuote)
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
    void cookieValues(qsizetype v, qsizetype end)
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
    int valueBelow(int i, qsizetype keyColumn, Label strength, bool blockScalar)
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

    static bool looksLikeKey(QStringView content)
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

    // A table row: a label, then two blanks, a tab or "|", then its value.
    void firstCell(int i)
    {
        const QStringView line = lineView(i);
        const qsizetype ls = lines[i].start;
        qsizetype k = 0;
        while (k < line.size() && isBlank(line[k]))
            ++k;
        if (k < line.size() && line[k] == QChar(u'|'))
            ++k;
        while (k < line.size() && isBlank(line[k]))
            ++k;
        const qsizetype start = k;
        while (k < line.size() && isLabelChar(line[k]))
            ++k;
        if (k == start || k >= line.size())
            return;
        const QStringView name = line.mid(start, k - start);
        qsizetype gap = k;
        while (gap < line.size() && isBlank(line[gap]))
            ++gap;
        bool bar = false;
        if (gap < line.size() && line[gap] == QChar(u'|')) {
            bar = true;
            ++gap;
            while (gap < line.size() && isBlank(line[gap]))
                ++gap;
        }
        const bool wide = bar || gap - k >= 2 || (gap > k && line[k] == QChar(u'\t'));
        if (!wide || gap >= line.size())
            return;
        const Label strength = classify(name);
        if (strength == Label::none)
            return;
        qsizetype end = gap;
        while (end < line.size() && line[end] != QChar(u'|')
               && !(isBlank(line[end]) && end + 1 < line.size() && isBlank(line[end + 1])) && line[end] != QChar(u'\t'))
            ++end;
        const QStringView value = line.mid(gap, end - gap);
        if (isSecretValue(value, strength))
            add(ls + gap, ls + end);
    }

    // ---- command lines --------------------------------------------------------------

    QStringView text(const Word& w) const { return t.mid(w.innerStart, w.innerEnd - w.innerStart); }
    void addWord(const Word& w) { add(w.start, w.end); }

    // Per word of the line: whether it names the program of its command.
    enum WordRole : unsigned char { programWord = 1 };
    std::vector<unsigned char> wordRoles;
    CommandLineSecrets commandLines{t, lines, spans};

    // The commands of the line, then the label and hash of each word.
    void wordForms(int i, const QList<Word>& words, bool namesSecret, int& next)
    {
        next = std::max(next, commandLines.read(i, words, namesSecret, wordRoles, lastBlockEnd));
        for (int k = 0; k < int(words.size()); ++k) {
            if (words[k].op)
                continue;
            optionWord(words, k);
            bareLabel(words, k);
            const QStringView w = text(words[k]);
            if (isPasswordHash(w))
                add(words[k].innerStart, words[k].innerEnd);
        }
    }

    OptionValue optionValue(const QList<Word>& words, int k, int to, int letters, bool attached, bool separate) const
    {
        return CommandLineSecrets::optionValue(t, words, k, to, letters, attached, separate);
    }

    // --password value, -storepass value (an option named after a secret),
    // -U user%password.
    void optionWord(const QList<Word>& words, int k)
    {
        const QStringView w = text(words[k]);
        if (!w.startsWith(QChar(u'-')) || words[k].quoted || w.size() < 2)
            return;
        // Only the next word can be the value.
        const int to = k + 1 < int(words.size()) && !words[k + 1].op ? k + 2 : k + 1;
        // user%password after -U / --user (smbclient, rpcclient, net).
        if (equalsAny(w, {"-U", "--user", "--username", "-u"}) || w.startsWith(u"--user=") || w.startsWith(u"-U")) {
            const OptionValue value = w.startsWith(u"--user=") ? optionValue(words, k, to, 6, true, false)
                                                               : optionValue(words, k, to, int(w.size() > 2 && !w.startsWith(u"--") ? 2 : w.size()), true, true);
            const qsizetype percent = findChar(value.text, u'%');
            if (percent > 0 && value.text[0] != QChar(u'+'))
                add(value.text.data() - t.data() + percent + 1, value.text.data() - t.data() + value.text.size());
        }
        QStringView name = w;
        while (name.startsWith(QChar(u'-')))
            name = name.mid(1);
        if (hasChar(name, u'=') || name.size() < 2)
            return;
        // One dash: a long option only in lower-case letters (-storepass);
        // -pS3cret is a short option with its value attached.
        if (w.size() - name.size() == 1 && !std::all_of(name.begin(), name.end(), isLower))
            return;
        if (isSwitchName(name))
            return;
        // An option named in a sentence ("with --load-privkey, the …").
        if (isOneOf(name.back(), ",.;"))
            return;
        const Label strength = classify(name);
        if (strength == Label::none || k + 1 >= to)
            return;
        const Word& v = words[k + 1];
        if (text(v).startsWith(QChar(u'-')) && !v.quoted)
            return;
        if (isSecretValue(text(v), strength) || (v.quoted && strength == Label::strong && !isHarmlessValue(text(v))))
            addWord(v);
    }

    // A label standing as a word before its value: "password 'x'", "psk X",
    // "IDENTIFIED BY 'x'", netrc's "login me password x", and SQL's
    // "SET PASSWORD … = 'x'".
    void bareLabel(const QList<Word>& words, int k)
    {
        const int count = int(words.size());
        // The program itself (wpa_passphrase, pure-pw) is no label.
        // A line of a key and its value ("bindpw x", .netrc's "password x")
        // has no program.
        const bool pairLine = k == 0 && count == 2 && !words[1].op && isPairKey(text(words[0]));
        if (k + 1 >= count || words[k + 1].op || words[k].quoted || ((wordRoles[k] & programWord) && !pairLine))
            return;
        // The value of an option before it ("-p OcPass9 https://…") is no label.
        if (k > 0 && !words[k - 1].op && text(words[k - 1]).startsWith(QChar(u'-')))
            return;
        const QStringView w = text(words[k]);
        if (w.isEmpty() || !std::all_of(w.begin(), w.end(), isLabelChar) || w.startsWith(QChar(u'-')))
            return;
        const Word& v = words[k + 1];
        const QStringView value = text(v);
        // SQL: IDENTIFIED BY 'x', IDENTIFIED WITH plugin BY 'x' / AS 'hash'.
        if (w.compare(u"BY", Qt::CaseInsensitive) == 0 || w.compare(u"AS", Qt::CaseInsensitive) == 0) {
            const bool identified = (k >= 1 && text(words[k - 1]).compare(u"IDENTIFIED", Qt::CaseInsensitive) == 0)
                                    || (k >= 3 && text(words[k - 3]).compare(u"IDENTIFIED", Qt::CaseInsensitive) == 0
                                        && text(words[k - 2]).compare(u"WITH", Qt::CaseInsensitive) == 0);
            if (identified) {
                int target = k + 1;
                if (value.compare(u"PASSWORD", Qt::CaseInsensitive) == 0 && target + 1 < count && !words[target + 1].op)
                    ++target;
                addWord(words[target]);
            }
            return;
        }
        if (w.compare(u"PASSWORD", Qt::CaseInsensitive) == 0 && k >= 1
            && text(words[k - 1]).compare(u"SET", Qt::CaseInsensitive) == 0) {
            for (int e = k + 1; e < count && e < k + 8 && !words[e].op; ++e) {
                const QStringView candidate = text(words[e]);
                if (candidate == u"=" && e + 1 < count && !words[e + 1].op) {
                    addWord(words[e + 1]);
                    return;
                }
                if (candidate.startsWith(QChar(u'=')) && candidate.size() > 1) {
                    add(words[e].start + 1, words[e].end);
                    return;
                }
            }
        }
        const Label strength = classify(w);
        // Messages that name a secret: secret "db-pass" not found, Unexpected token }.
        if (strength != Label::none
            && ((k + 2 < count && !words[k + 2].op
                 && equalsAnyNoCase(text(words[k + 2]), {"not", "does", "doesn't", "already", "cannot", "exists",
                                                         "deleted", "created", "configured", "unchanged", "was",
                                                         "has", "is"}))
                || (k > 0 && equalsAnyNoCase(text(words[k - 1]), {"unexpected", "such", "missing", "unknown", "no"}))
                || !std::any_of(value.begin(), value.end(), isAlnum)))
            return;
        if (strength == Label::none || value.startsWith(QChar(u'-')) || value.contains(u"=\"")
            || value.startsWith(QChar(u'=')) || value.startsWith(QChar(u':')))
            return;
        // A word that ends a sentence or a clause ("… password. This …")
        // labels nothing after it; after "to", "don't" and the like it is a
        // verb or a noun of prose ("don't pass NULL to …"); a word that links
        // prose ("legacy_session_id in …") is no value.
        if (isOneOf(w.back(), ".,") || (k > 0 && isProseBefore(text(words[k - 1]))) || (!v.quoted && isLinkWord(value)))
            return;
        if (isHarmlessValue(value) || value.endsWith(QChar(u':')))
            return;
        // A keyword (IDENTIFIED WITH mysql_native_password BY …) is no value.
        if (!v.quoted && value.size() <= 10 && std::all_of(value.begin(), value.end(), isUpper))
            return;
        // A name written as an identifier (wifi-sec.psk, aws_secret_access_key,
        // PASSWORD) is a label; an English word needs a value that looks secret.
        // A subcommand that acts on a password (change_password) names no value.
        if (isSwitchName(w))
            return;
        // A word that ends a clause ("a secret keyring, she said") is judged
        // without its comma or full stop, a possessive without its "'s".
        QStringView judged = value;
        if (!v.quoted && judged.size() > 2 && isOneOf(judged.back(), ",.;!?") && judged[judged.size() - 2].isLetter())
            judged.chop(1);
        if (judged.size() > 3 && judged.endsWith(u"'s") && judged[judged.size() - 3].isLetter())
            judged.chop(2);
        const bool identifier = hasChar(w, u'_') || hasChar(w, u'.') || hasChar(w, u'-')
                                || (w.size() > 3 && std::all_of(w.begin(), w.end(), [](QChar c) { return isUpper(c) || isDigit(c); }));
        // A plain word ending a sentence ("credentials structure.") is prose.
        const bool proseWord = !v.quoted && judged.size() < value.size()
                               && std::all_of(judged.begin(), judged.end(), [](QChar c) { return c.isLetter(); });
        const bool netrc = (k >= 2 && equalsAny(text(words[k - 2]), {"login", "machine", "account"}))
                           || (pairLine && !isStateWord(value) && !proseWord);
        bool secret = false;
        if (strength == Label::strong)
            secret = v.quoted || identifier || netrc || looksSecret(judged);
        else
            secret = identifier && looksSecret(judged);
        if (secret)
            addWord(v);
    }

    // Words after which a label's word is a verb or a noun of a sentence.
    static bool isProseBefore(QStringView word)
    {
        return equalsAnyNoCase(word, {"to", "don't", "doesn't", "didn't", "not", "can", "can't", "cannot", "will",
                                      "won't", "must", "should", "never", "please", "you"});
    }

    // Words that join the words of a sentence, never a value.
    static bool isLinkWord(QStringView word)
    {
        return equalsAnyNoCase(word, {"in", "on", "at", "of", "to", "for", "from", "with", "by", "and", "or", "the",
                                      "a", "an", "is", "are", "was", "if", "as"});
    }

    // A configuration file's key alone before its value ("bindpw", "db_passwd",
    // .netrc's "password"): lower case, digits, "_"; not a program that sets
    // or shows passwords (passwd, smbpasswd, pass), whose word after it is a
    // user or an entry.
    static bool isPairKey(QStringView word)
    {
        if (!std::all_of(word.begin(), word.end(), [](QChar c) { return isLower(c) || isDigit(c) || c == QChar(u'_'); }))
            return false;
        if ((word.endsWith(u"passwd") && !hasChar(word, u'_')) || word == u"pass")
            return false;
        return classify(word) == Label::strong;
    }

    // Words that tell a password's state in a short message ("password expired").
    static bool isStateWord(QStringView word)
    {
        return equalsAnyNoCase(word, {"required", "incorrect", "invalid", "expired", "changed", "updated", "reset",
                                      "accepted", "rejected", "missing", "empty", "mismatch", "failed", "set", "unset",
                                      "saved", "removed", "deleted", "cleared", "wrong", "ok", "denied", "needed"});
    }

    // ---- shapes: prefixes, web tokens, URL credentials, randomness -----------------

    void shapesIn(qsizetype ls, qsizetype le)
    {
        const QStringView line = t.mid(0, le);
        qsizetype k = ls;
        while (k < le) {
            const QChar c = t[k];
            if (c == QChar(u':') && k + 2 < le && t[k + 1] == QChar(u'/') && t[k + 2] == QChar(u'/')
                && k > ls && isAlnum(t[k - 1])) {
                k = urlAt(k, le);
                continue;
            }
            if (!isTokenChar(c)) {
                ++k;
                continue;
            }
            // A run of token characters; "=" inside one (not base64's
            // padding at its end) separates a name from its value.
            qsizetype end = k;
            while (end < le && isTokenChar(t[end])) {
                if (t[end] == QChar(u'=') && end > k && end + 1 < le && isTokenChar(t[end + 1])
                    && t[end + 1] != QChar(u'='))
                    break;
                ++end;
            }
            // Prefixed tokens and web tokens start a run or follow "/", "=", "-", "." in it.
            for (qsizetype p = k; p < end; ++p) {
                if (p > k && (isAlnum(t[p - 1]) || t[p - 1] == QChar(u'_')))
                    continue;
                qsizetype found = prefixedTokenEnd(line, p);
                if (found < 0 && t[p] == QChar(u'e'))
                    found = webTokenEnd(line, p);
                if (found > p) {
                    add(p, found);
                    p = found - 1;
                }
            }
            const bool path = t[k] == QChar(u'/') || (k > ls && t[k - 1] == QChar(u'@'))
                              || (k >= ls + 3 && t.mid(k - 3, 3) == u"://");
            if (end - k >= 16 && !isPublicForm(ls, k, end)) {
                if (!path) {
                    if (runLooksRandom(t.mid(k, end - k), false))
                        add(k, trimTokenEnd(k, end));
                } else {
                    // A path's or a URL's segments, each on its own.
                    qsizetype segment = k;
                    for (qsizetype p = k; p <= end; ++p) {
                        if (p < end && !isOneOf(t[p], "/=&"))
                            continue;
                        if (p - segment >= 16 && runLooksRandom(t.mid(segment, p - segment), false))
                            add(segment, trimTokenEnd(segment, p));
                        segment = p + 1;
                    }
                }
            }
            k = end < le && t[end] == QChar(u'=') ? end + 1 : end;
        }
    }

    qsizetype trimTokenEnd(qsizetype start, qsizetype end) const
    {
        while (end > start && isOneOf(t[end - 1], ".-~"))
            --end;
        return end;
    }

    // Public material: SSH public keys and fingerprints, checksums in the
    // forms package managers print, data URLs.
    bool isPublicForm(qsizetype ls, qsizetype start, qsizetype end) const
    {
        const QStringView run = t.mid(start, end - start);
        static const WordList checksums({"sha1-", "sha256-", "sha384-", "sha512-", "md5-"}, Qt::CaseInsensitive);
        if (checksums.startsOf(run))
            return true;
        if (run.startsWith(u"AAAA") && (run.mid(4, 12).contains(u"NzaC1") || run.mid(4, 12).contains(u"VjZHNh")))
            return true;
        const QStringView before = t.mid(ls, start - ls);
        if (before.endsWith(u"SHA256:", Qt::CaseInsensitive) || before.endsWith(u"SHA1:", Qt::CaseInsensitive)
            || before.endsWith(u"SHA512:", Qt::CaseInsensitive) || before.endsWith(u"MD5:", Qt::CaseInsensitive)
            || before.endsWith(u"h1:") || before.endsWith(u"base64,") || before.endsWith(u"sha256:"))
            return true;
        // The word before: an SSH key type ("ssh-ed25519 AAAA…").
        if (start == ls || !isBlank(t[start - 1]))
            return false;
        qsizetype wordEnd = start;
        while (wordEnd > ls && isBlank(t[wordEnd - 1]))
            --wordEnd;
        qsizetype wordStart = wordEnd;
        while (wordStart > ls && !isBlank(t[wordStart - 1]))
            --wordStart;
        const QStringView previous = t.mid(wordStart, wordEnd - wordStart);
        static const WordList keyTypes({"ssh-", "ecdsa-", "sk-ssh-", "sk-ecdsa-", "rsa-sha2-"});
        return wordEnd < start && keyTypes.startsOf(previous);
    }

    // scheme://user:password@host — the password, up to the authority's last
    // "@"; a user name that is a token goes too. Returns where to go on.
    qsizetype urlAt(qsizetype colon, qsizetype le)
    {
        const qsizetype authority = colon + 3;
        qsizetype end = authority;
        while (end < le && !isBlank(t[end]) && !isOneOf(t[end], "/?#\"'<>`"))
            ++end;
        const qsizetype at = findLastChar(t.mid(authority, end - authority), u'@');
        if (at < 0)
            return authority;
        const qsizetype atPos = authority + at;
        const qsizetype userColon = findChar(t.mid(authority, at), u':');
        if (userColon >= 0) {
            if (!isHarmlessValue(t.mid(authority + userColon + 1, atPos - authority - userColon - 1)))
                add(authority + userColon + 1, atPos);
        } else {
            const QStringView user = t.mid(authority, at);
            // "scheme://@host" has no user to look at.
            if (!user.isEmpty() && (prefixedTokenEnd(user, 0) == user.size() || runLooksRandom(user, false)))
                add(authority, atPos);
        }
        return atPos + 1;
    }
};

} // namespace
} // namespace secretscan

const QList<SecretForms::TokenPrefix>& SecretForms::tokenPrefixes()
{
    static const QList<TokenPrefix> prefixes = secretscan::buildPrefixes();
    return prefixes;
}

QList<SecretForms::Span> SecretForms::find(QStringView text)
{
    // Each reader's spans come in the order of the text: kept so, merged.
    QList<Span> spans = secretscan::Scanner(text).run();
    const auto before = [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; };
    for (const QList<Span>& more :
         {SecretReveals::find(text), SecretHolders::find(text), SecretPhrases::find(text)}) {
        const qsizetype middle = spans.size();
        spans += more;
        if (std::is_sorted(spans.begin(), spans.begin() + middle, before)
            && std::is_sorted(spans.begin() + middle, spans.end(), before))
            std::inplace_merge(spans.begin(), spans.begin() + middle, spans.end(), before);
    }
    return spans;
}

SecretForms::Label SecretForms::label(QStringView name)
{
    return secretscan::classify(name);
}

bool SecretForms::looksRandom(QStringView token)
{
    return secretscan::runLooksRandom(token, false);
}

bool SecretForms::isHarmlessValue(QStringView value)
{
    return secretscan::isHarmlessValue(value);
}

bool SecretForms::mayNameSecret(QStringView name)
{
    return secretscan::mayNameSecret(name);
}

bool SecretForms::valueLooksSecret(QStringView value)
{
    return secretscan::looksSecret(value);
}
