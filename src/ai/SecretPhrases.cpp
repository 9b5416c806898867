#include "ai/SecretPhrases.h"

#include "ai/SecretText.h"

#include <QString>

#include <array>

namespace secretphrase {
namespace {

using namespace secrettext;

class Reader : public SpanCollector
{
public:
    using SpanCollector::SpanCollector;

    QList<SecretForms::Span> run()
    {
        eachLine([this](int, qsizetype start, qsizetype end, qsizetype indent) { line(start, end, indent); });
        return spans;
    }

private:
    // An expect script's send after a password prompt: lines left to find it.
    int sendWithin = 0;
    // SMTP's AUTH LOGIN: answers left to take.
    int loginAnswers = 0;
    // A line that ended by announcing a secret ("… the following password
    // to proceed:"): the lone word on the next line that is not blank.
    bool announced = false;
    // Lines since FTP's or POP3's USER, which PASS follows.
    int sinceUser = 100;

    void line(qsizetype ls, qsizetype le, qsizetype indent)
    {
        const QStringView whole = t.mid(ls, le - ls);
        const QStringView content = whole.mid(indent);
        if (content.isEmpty())
            return;
        if (announced) {
            announced = false;
            // A name that itself names a secret (a function's) is no value.
            if (!textscan::hasChar(content, u' ') && !SecretForms::isHarmlessValue(content)
                && SecretForms::valueLooksSecret(content) && SecretForms::label(content) == SecretForms::Label::none)
                add(ls + indent, le);
        }
        const qsizetype typed = sessionPrompt(content);
        session(ls + indent + typed, le, content.mid(typed));
        expectSend(ls + indent, le, content);
        deviceConfig(ls + indent, le, content);
        // A configuration line quoted in a sentence ("why does `enable
        // secret x` fail?") is read as the line it quotes; a backquote that
        // never closes quotes the rest of the line.
        for (qsizetype open = textscan::findChar(whole, u'`'); open >= 0;) {
            const qsizetype found = textscan::findChar(whole, u'`', open + 1);
            const qsizetype close = found < 0 ? whole.size() : found;
            qsizetype start = open + 1;
            while (start < close && isBlank(whole[start]))
                ++start;
            if (start < close)
                deviceConfig(ls + start, ls + close, whole.mid(start, close - start));
            open = found < 0 ? -1 : textscan::findChar(whole, u'`', close + 1);
        }
        // A secret word, a link and a value: three words at least.
        if (hasThreeWords(whole) && mentionsSecretWord(whole))
            prose(ls, le, whole);
    }

    static bool isLinkingVerb(QStringView word) { return isSetVerb(word) || isWillVerb(word) || isIsVerb(word); }
    static bool isSetVerb(QStringView word)
    {
        return isOneOfNoCase(word, {"set", "changed", "reset", "updated", "initialized"});
    }
    static bool isWillVerb(QStringView word) { return isOneOfNoCase(word, {"will", "would", "shall"}); }
    static bool isIsVerb(QStringView word) { return isOneOfNoCase(word, {"is", "was", "are", "remains"}); }
    // Words that say which secret it is: "the new admin password".
    static bool isQualifier(QStringView word)
    {
        return isOneOfNoCase(word, {"temporary", "initial", "new", "generated", "default", "random", "one-time",
                                    "admin", "root", "your"});
    }

    // ---- sessions -----------------------------------------------------------------

    // A client's short prompt before what the user typed: "smtp> ", "C: ",
    // "---> ", "> ". Returns where the typed text starts.
    static qsizetype sessionPrompt(QStringView content)
    {
        qsizetype k = 0;
        while (k < content.size() && k < 12 && !isBlank(content[k]))
            ++k;
        if (k == 0 || k >= 12 || k + 1 >= content.size() || !isOneOf(content[k - 1], ">:"))
            return 0;
        while (k < content.size() && isBlank(content[k]))
            ++k;
        return k;
    }

    // The ftp client's "user name password".
    [[gnu::noinline]] void ftpUser(qsizetype from, qsizetype le)
    {
        const QList<Word>& words = wordsIn(buffer, t, from, le, 4);
        if (words.size() == 3 && !isCommonWord(text(words[1])) && !SecretForms::isHarmlessValue(text(words[2]))
            && SecretForms::valueLooksSecret(text(words[2])))
            addValue(words[2]);
    }

    void session(qsizetype from, qsizetype le, QStringView content)
    {
        if (loginAnswers > 0) {
            // Between the server's "334 …" challenges, the client's answers.
            if (content.size() >= 4 && isDigit(content[0]) && isDigit(content[1]) && isDigit(content[2])) {
                if (!content.startsWith(u"334"))
                    loginAnswers = 0;
            } else {
                add(from, le);
                --loginAnswers;
            }
            return;
        }
        ++sinceUser;
        if (content.size() < 6)
            return;
        const QChar first = content[0];
        if ((first == QChar(u'U') || first == QChar(u'u')) && (content.startsWith(u"USER ") || content.startsWith(u"user "))) {
            sinceUser = 0;
            if (first == QChar(u'u'))
                ftpUser(from, le);
            return;
        }
        // PASS after USER; a test runner's "PASS src/app.test.js" has none.
        if ((first == QChar(u'P') || first == QChar(u'p')) && (content.startsWith(u"PASS ") || content.startsWith(u"pass "))
            && sinceUser <= 4) {
            add(from + 5, le);
            return;
        }
        // AUTH …, or IMAP's tag and LOGIN.
        qsizetype tagEnd = 0;
        while (tagEnd < content.size() && tagEnd < 16 && !isBlank(content[tagEnd]))
            ++tagEnd;
        const bool imap = tagEnd + 6 < content.size() && content[tagEnd + 1] == QChar(u'L')
                          && content.mid(tagEnd + 1).startsWith(u"LOGIN ");
        if (!imap && !((content[0] == QChar(u'A') || content[0] == QChar(u'a'))
                       && content.startsWith(u"AUTH", Qt::CaseInsensitive)))
            return;
        const QList<Word>& words = wordsIn(buffer, t, from, le, 6);
        if (words.size() >= 2 && text(words[0]).compare(u"AUTH", Qt::CaseInsensitive) == 0) {
            const QStringView mechanism = text(words[1]);
            if (mechanism.compare(u"PLAIN", Qt::CaseInsensitive) == 0 && words.size() >= 3)
                add(words[2].start, le);
            else if (mechanism.compare(u"LOGIN", Qt::CaseInsensitive) == 0)
                loginAnswers = words.size() >= 3 ? 1 : 2;
            return;
        }
        // IMAP: a1 LOGIN user password
        if (words.size() == 4 && text(words[1]) == u"LOGIN")
            addValue(words[3]);
    }

    // expect "*assword*" … send "…": the text sent after a password prompt.
    void expectSend(qsizetype from, qsizetype le, QStringView content)
    {
        if (!(sendWithin > 0 || (content[0] == QChar(u'e') && content.startsWith(u"expect"))))
            return;
        const QList<Word>& words = wordsIn(buffer, t, from, le, 24);
        if (words.isEmpty())
            return;
        qsizetype k = 0;
        if (text(words[0]) == u"expect" && words.size() >= 2) {
            sendWithin = 0;
            for (k = 1; k < words.size(); ++k) {
                const QStringView pattern = text(words[k]);
                if (pattern.startsWith(QChar(u'-')) || pattern == u"{")
                    continue;
                // A prompt for a password, a passphrase, a secret, a token or a PIN.
                if (mentionsSecretWord(pattern) || pattern.contains(u"assword") || pattern.contains(u"PIN"))
                    sendWithin = 3;
                break;
            }
            if (sendWithin == 0)
                return;
        }
        for (; k < words.size(); ++k) {
            if (text(words[k]) != u"send")
                continue;
            qsizetype v = k + 1;
            while (v < words.size() && text(words[v]).startsWith(QChar(u'-')))
                ++v;
            if (v < words.size() && !SecretForms::isHarmlessValue(text(words[v])))
                addValue(words[v]);
            sendWithin = 0;
            return;
        }
        if (sendWithin > 0 && text(words[0]) != u"expect")
            --sendWithin;
    }

    // ---- device configuration -----------------------------------------------------

    void deviceConfig(qsizetype from, qsizetype le, QStringView content)
    {
        if (content.size() < 8 || !isOneOf(content.front(), "uesktpcriaw"))
            return;
        static const std::initializer_list<const char*> leads = {
            "username", "enable", "snmp-server", "key-string", "pre-shared-key", "crypto", "tacacs-server",
            "radius-server", "key", "ip", "authentication-key", "wpa-psk", "ppp", "secret", "password", "set"};
        qsizetype firstEnd = 0;
        while (firstEnd < content.size() && !isBlank(content[firstEnd]))
            ++firstEnd;
        if (firstEnd == content.size() || !isOneOfNoCase(content.left(firstEnd), leads))
            return;
        const QList<Word>& words = wordsIn(buffer, t, from, le, 24);
        static const std::initializer_list<const char*> keywords = {
            "secret", "password", "community", "key-string", "key", "pre-shared-key", "authentication-key",
            "wpa-psk", "md5"};
        for (qsizetype k = 0; k < words.size(); ++k) {
            if (!isOneOfNoCase(text(words[k]), keywords))
                continue;
            qsizetype v = k + 1;
            // A line that starts with the keyword is a device's only with an
            // encryption type after it ("password 7 …"), not prose.
            const bool typed = v + 1 < words.size() && text(words[v]).size() == 1 && isDigit(t[words[v].start]);
            if (k == 0 && isOneOfNoCase(text(words[0]), {"password", "secret", "key"}) && !typed)
                return;
            // An encryption type ("7", "5") or an encoding ("ascii") first.
            if (v + 1 < words.size() && ((text(words[v]).size() == 1 && isDigit(t[words[v].start]))
                                         || isOneOfNoCase(text(words[v]), {"ascii", "hex", "encrypted", "plaintext"})))
                ++v;
            if (v + 1 < words.size() && text(words[v]).size() == 1 && isDigit(t[words[v].start]))
                ++v;
            if (v >= words.size())
                return;
            const QStringView value = text(words[v]);
            if (isOneOfNoCase(value, keywords)) {
                k = v - 1; // "md5 1 key X": the next keyword names it
                continue;
            }
            if (!SecretForms::isHarmlessValue(value))
                addValue(words[v]);
            return;
        }
    }

    // ---- prose --------------------------------------------------------------------

    static bool hasThreeWords(QStringView text)
    {
        int gaps = 0;
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (isBlank(text[i]) && !isBlank(text[i - 1]) && ++gaps == 2)
                return i + 1 < text.size();
        }
        return false;
    }

    // Whether a part of a secret's word ("pass", "secret", "token", "key",
    // any case) starts at `i`.
    static bool secretWordAt(QStringView text, qsizetype i)
    {
        const auto at = [&](const char* rest) {
            for (qsizetype k = 0; rest[k]; ++k) {
                if (i + 1 + k >= text.size() || (text[i + 1 + k].unicode() | 0x20) != char16_t(rest[k]))
                    return false;
            }
            return true;
        };
        switch (text[i].unicode() | 0x20) {
        case u'p':
            return at("ass");
        case u's':
            return at("ecret");
        case u't':
            return at("oken");
        case u'k':
            return at("ey");
        default:
            return false;
        }
    }

    // Whether the text holds a part of a secret's word: one pass over it.
    static bool mentionsSecretWord(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (secretWordAt(text, i))
                return true;
        }
        return false;
    }

    // A secret word, a few words, a link ("is", "is:", "set to"), the value.
    void prose(qsizetype ls, qsizetype le, QStringView whole)
    {
        const QList<Word>& words = wordsIn(buffer, t, ls, le);
        const bool endsWithColon = whole.trimmed().endsWith(QChar(u':')) && words.size() > 1;
        // A value is linked to a secret's word by a word that ends in ':' or
        // by a verb ("is", "set to", "will be"), or announced by a line that
        // ends in ':': asked once, at the first word that may name a secret.
        const auto anyWord = [&](auto test) {
            return std::any_of(words.begin(), words.end(), [&](const Word& w) { return test(text(w)); });
        };
        const auto mayLink = [&] {
            return endsWithColon || anyWord([](QStringView w) { return w.endsWith(QChar(u':')); })
                   || anyWord([](QStringView w) {
                          return isLinkingVerb(w)
                                 || (w.size() == 2 && (w[0].unicode() | 0x20) == u'a' && (w[1].unicode() | 0x20) == u's');
                      });
        };
        bool linkAsked = false;
        for (qsizetype k = 0; k < words.size(); ++k) {
            QStringView word = text(words[k]);
            // A sentence that ends at the secret's word links no value after
            // it, only one before it.
            const bool endsSentence = !word.isEmpty() && isOneOf(word.back(), ",.;");
            if (endsSentence && !linkBefore(words, k))
                continue;
            while (!word.isEmpty() && isOneOf(word.back(), ":,."))
                word.chop(1);
            // A word of a sentence, not a key, a path or a quoted name; one
            // that holds no part of a secret's word is no label.
            if (word.isEmpty() || !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); })
                || !SecretForms::mayNameSecret(word))
                continue;
            if (!linkAsked) {
                linkAsked = true;
                if (!mayLink())
                    return;
            }
            SecretForms::Label label = SecretForms::label(word);
            // "key" alone names a secret only with the word before ("API key").
            if (label == SecretForms::Label::weak) {
                const QStringView before = k > 0 ? text(words[k - 1]) : QStringView();
                std::array<char16_t, 64> joined{};
                label = SecretForms::Label::none;
                if (!before.isEmpty() && before.size() + word.size() < qsizetype(joined.size())) {
                    std::copy(before.utf16(), before.utf16() + before.size(), joined.begin());
                    joined[size_t(before.size())] = u'_';
                    std::copy(word.utf16(), word.utf16() + word.size(), joined.begin() + before.size() + 1);
                    label = SecretForms::label(QStringView(joined.data(), before.size() + 1 + word.size()));
                }
            }
            if (label != SecretForms::Label::strong)
                continue;
            // "hashed passwords remains …": the secret's word names no secret.
            if (k > 0 && isOneOfNoCase(text(words[k - 1]), {"hashed", "hashing", "encrypted"}))
                continue;
            if (endsWithColon && !endsSentence) {
                announced = true;
                return;
            }
            const bool qualified = k > 0 && isQualifier(text(words[k - 1]));
            if ((!endsSentence && linkedValue(words, k, label == SecretForms::Label::strong, qualified))
                || valueBefore(words, k))
                return;
        }
    }

    // Whether "as", "is" or "was" stands among the few words before word k.
    bool linkBefore(const QList<Word>& words, qsizetype k)
    {
        for (qsizetype b = k - 1; b >= 1 && b >= k - 4; --b) {
            if (isOneOfNoCase(text(words[b]), {"as", "is", "was"}))
                return true;
        }
        return false;
    }

    // "Use 'X' as the admin password", "'X' is your new password": a value
    // named before the secret's word, quoted or shaped like a secret. After
    // "is" the word needs an article or an owner ("X is secret" says what X is).
    bool valueBefore(const QList<Word>& words, qsizetype secretWord)
    {
        if (secretWord + 1 < words.size() && isCompoundHead(text(words[secretWord + 1])))
            return false;
        qsizetype k = secretWord - 1;
        bool determined = false;
        while (k >= 0 && secretWord - k <= 3) {
            const QStringView w = text(words[k]);
            const bool determiner = isOneOfNoCase(w, {"the", "a", "an", "my", "our", "your"});
            if (!determiner && !isQualifier(w))
                break;
            determined = determined || determiner;
            --k;
        }
        if (k < 1)
            return false;
        const QStringView link = text(words[k]);
        if (!(isOneOfNoCase(link, {"as"}) || (determined && isOneOfNoCase(link, {"is", "was"}))))
            return false;
        const Word& value = words[k - 1];
        const QStringView candidate = text(value);
        if (!(isQuote(candidate.front()) || SecretForms::valueLooksSecret(candidate))
            || SecretForms::isHarmlessValue(candidate) || SecretForms::mayNameSecret(candidate))
            return false;
        addValue(value);
        return true;
    }

    bool linkedValue(const QList<Word>& words, qsizetype secretWord, bool strong, bool qualified)
    {
        // "password hashing algorithm is …", "password prompt: …": the
        // sentence is about something the secret's word qualifies.
        if (secretWord + 1 < words.size()) {
            QStringView next = text(words[secretWord + 1]);
            if (next.endsWith(QChar(u':')))
                next.chop(1);
            if (isCompoundHead(next))
                return false;
        }
        for (qsizetype k = secretWord + 1; k < words.size() && k <= secretWord + 6; ++k) {
            const QStringView w = text(words[k]);
            enum { none, colon, setTo, willBe, is } link = none;
            // A new clause ("Pass CI check if branches are …") has a subject of its own.
            if (isOneOfNoCase(w, {"if", "when", "because", "while", "unless", "since", "but", "although", "whether"}))
                return false;
            if (w.endsWith(QChar(u':')) && w.size() > 1 && w.front().isLetter())
                link = colon;
            else if (k + 1 < words.size() && isSetVerb(w) && isOneOfNoCase(text(words[k + 1]), {"to", "to:"}))
                link = setTo;
            else if (k + 1 < words.size() && isWillVerb(w) && text(words[k + 1]) == u"be")
                link = willBe;
            else if (isIsVerb(w))
                link = is;
            else if (w.endsWith(QChar(u'.')) || w.endsWith(QChar(u';')) || w.endsWith(QChar(u',')))
                return false; // the sentence goes on without a value
            if (link == none)
                continue;
            qsizetype v = k + (link == setTo || link == willBe ? 2 : 1);
            if (link == is && v < words.size() && isOneOfNoCase(text(words[v]), {"now", "still"}))
                ++v;
            if (v >= words.size())
                return false;
            const Word& value = words[v];
            QStringView candidate = text(value);
            const bool quoted = isQuote(candidate.front());
            while (!quoted && candidate.size() > 1 && isOneOf(candidate.back(), ".,;!)"))
                candidate.chop(1);
            // "A temporary password is generated for root@localhost: X": the
            // value follows the one it is made for.
            if (link == is && !quoted && isOneOfNoCase(candidate, {"generated", "created", "set", "reset", "changed"}))
                continue;
            if (SecretForms::isHarmlessValue(candidate) || isCommonWord(candidate))
                return false;
            // A constant's name (GNUTLS_E_DECRYPTION_FAILED) names an outcome.
            if (!quoted && textscan::hasChar(candidate, u'_')
                && std::all_of(candidate.begin(), candidate.end(), [](QChar c) {
                       return (c.unicode() >= 'A' && c.unicode() <= 'Z') || isDigit(c) || c == QChar(u'_');
                   }))
                return false;
            // A size and its unit: "Cipher key: 512 bits".
            if (v + 1 < words.size() && std::all_of(candidate.begin(), candidate.end(), isDigit))
                return false;
            // "a new secret is derived and installed": a state, the sentence goes on.
            if (!quoted && v + 1 < words.size() && std::all_of(candidate.begin(), candidate.end(), [](QChar c) { return c.unicode() >= 'a' && c.unicode() <= 'z'; })
                && isOneOfNoCase(text(words[v + 1]), {"and", "or", "by", "from", "with", "when", "if", "as", "for"}))
                return false;
            bool secret = false;
            if (link == is || link == willBe)
                secret = quoted || SecretForms::valueLooksSecret(candidate) || (qualified && strong);
            else
                secret = strong || quoted || SecretForms::valueLooksSecret(candidate);
            if (secret)
                addValue(value);
            return secret;
        }
        return false;
    }

    // Nouns a secret's word qualifies ("password policy", "token format").
    static bool isCompoundHead(QStringView word)
    {
        // Kept for the whole run: the list is not built again at each call.
        static const std::initializer_list<const char*> words = {"hashing", "hash", "algorithm", "policy", "length",
            "manager", "prompt", "prompts", "field", "format", "scheme", "strength", "complexity", "expiry",
            "expiration", "requirements", "rules", "type", "store", "storage", "history", "quality", "cache",
            "helper", "agent", "derivation", "rotation", "lifetime", "size"};
        return isOneOfNoCase(word, words);
    }

    // Words a secret's state or a sentence goes on with, never a value.
    static bool isCommonWord(QStringView word)
    {
        // Kept for the whole run: the list is not built again at each call.
        static const std::initializer_list<const char*> words = {"a", "an", "the", "not", "no", "too", "be", "been",
            "being", "required", "incorrect", "invalid", "wrong", "expired", "missing", "empty", "set", "correct",
            "needed", "weak", "strong", "valid", "changed", "locked", "disabled", "enabled", "stored", "saved",
            "shown", "hidden", "secret", "unknown", "unset", "revoked", "ok", "okay", "good", "bad", "short", "long",
            "blank", "mandatory", "optional", "case-sensitive", "sensitive", "used", "reused", "same", "different",
            "your", "my", "its", "their", "this", "that", "what", "which", "now", "still", "only", "also", "always",
            "never", "in", "on", "at", "of", "for", "to", "and", "or", "generated", "encrypted", "hashed", "asked",
            "prompted", "sent", "printed", "displayed", "updated", "reset", "accepted", "rejected", "due", "about",
            "even"};
        return isOneOfNoCase(word, words);
    }
};

} // namespace
} // namespace secretphrase

QList<SecretForms::Span> SecretPhrases::find(QStringView text, outputlines::LineNotes& notes)
{
    return secretphrase::Reader(text, notes).run();
}
