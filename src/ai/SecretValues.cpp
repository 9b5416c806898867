#include "ai/SecretLabels.h"

#include "ai/SecretShapes.h"

// Whether the value a label names is a secret: not a reference, a path,
// code or a placeholder, and, under a weak label, one that looks secret.

namespace secretscan {

bool isHarmlessValue(QStringView value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value = trimmed(value);
    if (value.isEmpty())
        return true;
    static const WordList harmlessWords({"true", "false", "yes", "no", "on", "off", "null", "none", "nil", "undefined", "~",
                                "bearer", "basic", "digest", "negotiate", "ntlm",
                          "[redacted]", "redacted", "<redacted>", "hidden", "-", "stdin", "prompt",
                          "opaque"},   // a cluster secret's type
                                        Qt::CaseInsensitive);
    if (harmlessWords.contains(value))
        return true;
    // What a shell or a program prints after a name it could not use
    // ("-bash: sshpass: command not found", "DB_PASSWORD: unbound variable").
    static const WordList messages({"command not found", "not found", "unbound variable", "readonly variable",
                                    "parameter null or not set", "parameter not set", "bad substitution",
                                    "no such file or directory", "permission denied", "is a directory",
                                    "not a directory", "ambiguous redirect", "invalid option", "not set"},
                                   Qt::CaseInsensitive);
    if (messages.contains(value))
        return true;
    const QChar first = value.front();
    // "$VAR" and "${VAR}" are references; "$6$salt$hash" is a password hash.
    if (first == QChar(u'$')
        && (isPasswordHash(value) || (value.size() > 3 && (value[2] == QChar(u'$') || value[3] == QChar(u'$')))))
        return false;
    if (first == QChar(u'$') || first == QChar(u'!') || (first == QChar(u'{') && value.startsWith(u"{{"))
        || (first == QChar(u'%') && value.startsWith(u"%{"))
        || (first == QChar(u'%') && value.size() > 2 && value.back() == QChar(u'%')))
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

} // namespace secretscan
