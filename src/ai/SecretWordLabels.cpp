#include "ai/SecretScanner.h"

#include "ai/SecretShapes.h"

// The words of a command line: its commands (CommandLineSecrets), options
// named after a secret, labels standing as words before their values.

namespace secretscan {
namespace {

// Words after which a label's word is a verb or a noun of a sentence.
bool isProseBefore(QStringView word)
{
    return equalsAnyNoCase(word, {"to", "don't", "doesn't", "didn't", "not", "can", "can't", "cannot", "will",
                                  "won't", "must", "should", "never", "please", "you",
                                  // "the key 'password' in secret 'db'": an object's name
                                  "in", "from"});
}

// Words that join the words of a sentence, never a value.
bool isLinkWord(QStringView word)
{
    return equalsAnyNoCase(word, {"in", "on", "at", "of", "to", "for", "from", "with", "by", "and", "or", "the",
                                  "a", "an", "is", "are", "was", "if", "as"});
}

// A tool's subcommand after a secret's name (dotnet user-secrets set, gh
// secret list) acts on secrets and is none.
bool isSubcommand(QStringView word)
{
    static const WordList subcommands({"set", "get", "list", "ls", "show", "create", "delete", "rm", "remove", "add",
                                       "init", "clear", "update", "edit", "rotate", "describe", "view"});
    return subcommands.contains(word);
}

// A configuration file's key alone before its value ("bindpw", "db_passwd",
// .netrc's "password"): lower case, digits, "_"; not a program that sets
// or shows passwords (passwd, smbpasswd, pass), whose word after it is a
// user or an entry.
bool isPairKey(QStringView word)
{
    if (!std::all_of(word.begin(), word.end(), [](QChar c) { return isLower(c) || isDigit(c) || c == QChar(u'_'); }))
        return false;
    if ((word.endsWith(u"passwd") && !hasChar(word, u'_')) || word == u"pass")
        return false;
    return classify(word) == Label::strong;
}

// Words that tell a password's state in a short message ("password expired").
bool isStateWord(QStringView word)
{
    return equalsAnyNoCase(word, {"required", "incorrect", "invalid", "expired", "changed", "updated", "reset",
                                  "accepted", "rejected", "missing", "empty", "mismatch", "failed", "set", "unset",
                                  "saved", "removed", "deleted", "cleared", "wrong", "ok", "denied", "needed"});
}

} // namespace

// The commands of the line, then the label and hash of each word.
void Scanner::wordForms(int i, const QList<Word>& words, bool namesSecret, int namesProgram, int& next)
{
    next = std::max(next, commandLines.read(i, words, namesSecret, namesProgram, wordRoles, lastBlockEnd));
    // A password hash has a "$" or starts with "{".
    const bool mayHoldHash = lineChars.hasAny("${");
    for (int k = 0; k < int(words.size()); ++k) {
        if (words[k].op)
            continue;
        optionWord(words, k);
        bareLabel(words, k);
        const QStringView w = text(words[k]);
        if (mayHoldHash && isPasswordHash(w))
            add(words[k].innerStart, words[k].innerEnd);
    }
    if (namesSecret && (lineChars.has(u'\'') || lineChars.has(u'"')) && lineChars.has(u'e')) {
        const QStringView line = lineView(i);
        if (line.contains(u"echo") || line.contains(u"printf"))
            quotedLines(words);
    }
    // What a command hands to another language (a client's statement, an
    // interpreter's code) is read as the lines of that text.
    if (namesSecret) {
        for (const Span& text : commandLines.handedTexts())
            labelsInText(text.start, text.end);
    }
}

// A quoted string echo or printf writes into a file holds that file's lines:
// "machine h login me password x", "bindpw x", lines apart at a written "\n".
void Scanner::quotedLines(const QList<Word>& words)
{
    bool printed = false; // after echo or printf
    for (const Word& word : words) {
        if (!printed && !word.op && !word.quoted
            && textscan::equalsAny(CommandLineSecrets::program(text(word)), {"echo", "printf"}))
            printed = true;
        if (word.op || !word.quoted || !printed || word.innerEnd - word.innerStart < 8)
            continue;
        const QStringView inner = t.mid(word.innerStart, word.innerEnd - word.innerStart);
        if (!hasChar(inner, u' ') || !mayNameSecret(inner))
            continue;
        labelsInText(word.innerStart, word.innerEnd);
    }
}

// The labels of a text inside a line (a quoted string's inside), each of
// its lines apart at a written "\n" read as a line of its own.
void Scanner::labelsInText(qsizetype textStart, qsizetype textEnd)
{
    std::vector<unsigned char> roles = std::move(wordRoles);
    qsizetype from = textStart;
    while (from < textEnd) {
        const qsizetype newline = t.mid(from, textEnd - from).indexOf(u"\\n");
        const qsizetype to = newline < 0 ? textEnd : from + newline;
        CommandLineSecrets::split(t, from, to, quotedWordsBuffer);
        // A program that starts a command in the string ("`wpa_passphrase
        // net pw`") is no label.
        wordRoles.assign(size_t(quotedWordsBuffer.size()), 0);
        for (int k = 0; k < int(quotedWordsBuffer.size()); ++k) {
            if (!quotedWordsBuffer[k].op && (k == 0 || quotedWordsBuffer[k - 1].op)
                && CommandLineSecrets::namesKnownProgram(text(quotedWordsBuffer[k])))
                wordRoles[size_t(k)] = programWord;
        }
        for (int k = 0; k < int(quotedWordsBuffer.size()); ++k) {
            if (!quotedWordsBuffer[k].op)
                bareLabel(quotedWordsBuffer, k);
        }
        from = to + 2;
    }
    wordRoles = std::move(roles);
}

// --password value, -storepass value (an option named after a secret),
// -U user%password.
void Scanner::optionWord(const QList<Word>& words, int k)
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
    // One dash: a long option only in lower-case letters (-storepass), or
    // a PowerShell parameter (-Password, -ApiKey); -pS3cret is a short
    // option with its value attached.
    if (w.size() - name.size() == 1 && !std::all_of(name.begin(), name.end(), isLower)
        && !(isUpper(name.front()) && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetter(); })))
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
void Scanner::bareLabel(const QList<Word>& words, int k)
{
    const int count = int(words.size());
    // The program itself (wpa_passphrase, pure-pw) is no label.
    // A line of a key and its value ("bindpw x", .netrc's "password x")
    // has no program.
    const bool pairLine = k == 0 && count == 2 && !words[1].op && isPairKey(text(words[0]));
    if (k + 1 >= count || words[k + 1].op || words[k].quoted || ((wordRoles[k] & programWord) && !pairLine))
        return;
    QStringView w = text(words[k]);
    // A key under a registry's scope ("//registry.example.com/:_authToken",
    // as npm writes one) is the key after the scope.
    if (const qsizetype scope = w.lastIndexOf(u"/:"); scope >= 0)
        w = w.mid(scope + 2);
    // The value of an option before it ("-p OcPass9 https://…") is no label.
    // A long option that holds its value (--location=user) takes no word,
    // and a key written as an identifier after a long one is no option's
    // value but a setting's name ("git config --global user.password x").
    // fish's "set -gx NAME value" takes switches only.
    if (k > 0 && !words[k - 1].op) {
        const QStringView previous = text(words[k - 1]);
        const bool longOption = previous.startsWith(u"--");
        if (previous.startsWith(QChar(u'-')) && !(longOption && hasChar(previous, u'='))
            && !(longOption && (hasChar(w, u'.') || hasChar(w, u'_')))
            && !(k >= 2 && !longOption && text(words[k - 2]) == u"set"))
            return;
    }
    if (w.isEmpty() || !std::all_of(w.begin(), w.end(), isLabelChar) || w.startsWith(QChar(u'-')))
        return;
    const Word& v = words[k + 1];
    const QStringView value = text(v);
    // SQL: IDENTIFIED BY 'x', IDENTIFIED WITH plugin BY 'x' / AS 'hash'.
    if (sameNoCase(w, u"BY") || sameNoCase(w, u"AS")) {
        const bool identified = (k >= 1 && sameNoCase(text(words[k - 1]), u"IDENTIFIED"))
                                || (k >= 3 && sameNoCase(text(words[k - 3]), u"IDENTIFIED")
                                    && sameNoCase(text(words[k - 2]), u"WITH"));
        if (identified) {
            int target = k + 1;
            if (sameNoCase(value, u"PASSWORD") && target + 1 < count && !words[target + 1].op)
                ++target;
            addWord(words[target]);
        }
        return;
    }
    if (sameNoCase(w, u"PASSWORD") && k >= 1
        && sameNoCase(text(words[k - 1]), u"SET")) {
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
    if (isOneOf(w.back(), ".,") || (k > 0 && isProseBefore(text(words[k - 1])))
        || (!v.quoted && (isLinkWord(value) || isSubcommand(value))))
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

} // namespace secretscan
