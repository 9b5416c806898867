#include "ai/SecretLabels.h"

// The words of secrets' labels, and how strongly a name says secret.

namespace secretscan {

LastWords lastWords(QStringView name)
{
    LastWords result;
    // Read through the view's own pointer: every index below is in range.
    const QChar* d = name.data();
    qsizetype start = -1;
    const auto finish = [&](qsizetype end) {
        if (start < 0)
            return;
        while (end > start && isDigit(d[end - 1]))
            --end;
        if (end > start) {
            result.previous = result.last;
            result.last = name.mid(start, end - start);
        }
        start = -1;
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = d[i];
        if (!isAlnum(c)) {
            finish(i);
            continue;
        }
        if (start >= 0 && isUpper(c)) {
            const QChar before = d[i - 1];
            const bool nextLower = i + 1 < name.size() && isLower(d[i + 1]);
            if (isLower(before) || isDigit(before) || (isUpper(before) && nextLower))
                finish(i);
        }
        if (start < 0)
            start = i;
    }
    finish(name.size());
    return result;
}

namespace {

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

template<size_t n>
bool endsWithHead(QStringView word, const char16_t (&suffix)[n], const WordList& heads)
{
    const qsizetype length = qsizetype(n - 1);
    if (!endsWithNoCase(word, suffix) || word.size() == length)
        return false;
    return heads.contains(word.left(word.size() - length));
}

// The parts of a secret's words a name may hold, in lower case, by their
// first letter.
constexpr const char* secretWordParts[] = {"auth", "bearer", "cookie", "cred", "key", "pass", "priv",
                                           "psk",  "pw",     "secret", "sess", "sid", "sig",  "token"};

// The letter's place in the alphabet, in either case; 26 or more for any
// other character.
constexpr unsigned letterIndex(char16_t c)
{
    return unsigned(c | 0x20) - 'a';
}

// The parts' first two letters: bit b of entry a for the letters a, b.
constexpr std::array<quint32, 26> partStarts = [] {
    std::array<quint32, 26> starts{};
    for (const char* part : secretWordParts)
        starts[letterIndex(char16_t(part[0]))] |= quint32(1) << letterIndex(char16_t(part[1]));
    return starts;
}();

static_assert([] {
    for (size_t k = 1; k < std::size(secretWordParts); ++k) {
        if (letterIndex(char16_t(secretWordParts[k - 1][0])) > letterIndex(char16_t(secretWordParts[k][0])))
            return false;
    }
    return true;
}(), "the parts are kept by their first letter");

// Where the parts of each first letter start in the list (entry 26: its end).
constexpr std::array<quint8, 27> partsFrom = [] {
    std::array<quint8, 27> from{};
    unsigned k = 0;
    for (unsigned letter = 0; letter <= 26; ++letter) {
        while (k < std::size(secretWordParts) && letterIndex(char16_t(secretWordParts[k][0])) < letter)
            ++k;
        from[letter] = quint8(k);
    }
    return from;
}();

} // namespace

bool mayNameSecret(QStringView name)
{
    // Read through the view's own pointer: every index below is in range.
    const char16_t* w = name.utf16();
    const qsizetype n = name.size();
    const auto partAt = [&](qsizetype i, const char* part) {
        qsizetype k = 1;
        while (part[k] && i + k < n && letterIndex(w[i + k]) == letterIndex(char16_t(part[k])))
            ++k;
        return !part[k];
    };
    // Every part has two letters or more: only where two letters start one
    // are the parts compared.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const unsigned a = letterIndex(w[i]);
        if (a >= 26 || !partStarts[a])
            continue;
        const unsigned b = letterIndex(w[i + 1]);
        if (b >= 26 || !(partStarts[a] >> b & 1))
            continue;
        for (unsigned k = partsFrom[a]; k < partsFrom[a + 1]; ++k) {
            if (partAt(i, secretWordParts[k]))
                return true;
        }
    }
    return false;
}

Label classify(QStringView name)
{
    if (name.isEmpty() || name.size() > 96 || !mayNameSecret(name))
        return Label::none;
    return classify(name, lastWords(name));
}

Label classify(QStringView name, const LastWords& words)
{
    if (name.isEmpty() || name.size() > 96 || !mayNameSecret(name))
        return Label::none;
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
    if ((endsWithNoCase(last, u"password") || endsWithNoCase(last, u"passwd") || endsWithNoCase(last, u"passphrase")
         || endsWithNoCase(last, u"secret"))
        && !is(last, "topsecret"))
        return Label::strong;
    if (endsWithHead(last, u"token", secretTokenHeads) || endsWithHead(last, u"key", secretKeyHeads)
        || endsWithHead(last, u"pass", passHeads) || endsWithHead(last, u"pw", passHeads)
        || endsWithHead(last, u"pwd", passHeads)
        || endsWithHead(last, u"auth", authHeads)
        || endsWithHead(last, u"tokens", secretTokenHeads) || endsWithHead(last, u"keys", secretKeyHeads))
        return Label::strong;
    return Label::none;
}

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

} // namespace secretscan
