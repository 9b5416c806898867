#pragma once

// What the secret scanner's units share: the characters of labels and
// tokens, fixed lists of words, and the reading of a label and its value:
// how strongly a name says secret, and whether a value under it is one.
// Internal to the scanner's own files.

#include "ai/SecretForms.h"
#include "ai/TextScan.h"

#include <QLatin1StringView>
#include <QStringView>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace secretscan {

using Span = SecretForms::Span;
using Label = SecretForms::Label;

// ---- characters ---------------------------------------------------------------

using textscan::isAlnum;
using textscan::isDigit;
using textscan::isHex;
using textscan::isLower;
using textscan::isOneOf;
using textscan::isUpper;

using textscan::isQuote;

// Classes of ASCII characters, looked up in one step.
enum CharClass : unsigned char { labelClass = 1, tokenClass = 2, base64Class = 4, blankClass = 16, wordEndClass = 32,
                               chunkEndClass = 64 };
inline constexpr std::array<unsigned char, 128> charClasses = [] {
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
        for (const char* end = "&;,\"')}]<>"; *end; ++end) {
            if (c == *end)
                table[size_t(c)] |= wordEndClass;
        }
        for (const char* end = "._~:-"; *end; ++end) {
            if (c == *end)
                table[size_t(c)] |= chunkEndClass;
        }
    }
    return table;
}();
inline bool hasClass(QChar c, CharClass cls) { return c.unicode() < 128 && (charClasses[c.unicode()] & cls); }
inline bool isBlank(QChar c) { return hasClass(c, blankClass); }
// Characters of a key, an option or a column name.
inline bool isLabelChar(QChar c) { return hasClass(c, labelClass); }
// Characters of a token: base64, base64url and the separators tokens use.
inline bool isTokenChar(QChar c) { return hasClass(c, tokenClass); }
inline bool isBase64Char(QChar c) { return hasClass(c, base64Class); }
// Characters that end a value of one word (a shell's, a URL query's, a
// connection string's) besides a blank.
inline bool isWordEnd(QChar c) { return hasClass(c, wordEndClass); }
// Characters that join the chunks of a token's run ("._~:-").
inline bool isChunkEnd(QChar c) { return hasClass(c, chunkEndClass); }

using textscan::equalsAny;
using textscan::findChar;
using textscan::findLastChar;
using textscan::hasChar;

using textscan::countChar;

// The character in lower case when it is an ASCII capital.
inline char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The same in any letter case (the list in lower case).
inline bool equalsAnyNoCase(QStringView word, std::initializer_list<const char*> list)
{
    const char16_t* w = word.utf16();
    const qsizetype n = word.size();
    // Most items differ in their first letter: turned away in one test.
    const char16_t first = n > 0 ? asciiLower(w[0]) : u'\0';
    for (const char* item : list) {
        if (char16_t(uchar(item[0])) != first)
            continue;
        qsizetype i = 0;
        while (i < n && item[i] && asciiLower(w[i]) == char16_t(uchar(item[i])))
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

    char16_t fold(char16_t c) const { return m_anyCase ? asciiLower(c) : c; }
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

// Whether the word is the ASCII item in any letter case, as Qt compares
// them: a word of another length never is; one of ASCII characters alone
// is compared in place, any other by Qt, whose case folding holds a few
// letters outside ASCII ("ſ" is an "s").
template<size_t n>
bool sameNoCase(QStringView word, const char16_t (&item)[n])
{
    const qsizetype length = qsizetype(n - 1);
    if (word.size() != length)
        return false;
    const char16_t* w = word.utf16();
    for (qsizetype k = 0; k < length; ++k) {
        if (w[k] >= 128)
            return word.compare(QStringView(item), Qt::CaseInsensitive) == 0;
        if (asciiLower(w[k]) != asciiLower(item[k]))
            return false;
    }
    return true;
}

// Whether the word ends with the ASCII item in any letter case, as Qt
// finds it.
template<size_t n>
bool endsWithNoCase(QStringView word, const char16_t (&item)[n])
{
    const qsizetype length = qsizetype(n - 1);
    return word.size() >= length && sameNoCase(word.right(length), item);
}

// Whether the text holds the ASCII word in any letter case, as Qt finds it:
// text of ASCII characters alone is read in place, other text by Qt, whose
// case folding holds a few letters outside ASCII.
template<size_t n>
bool containsNoCase(QStringView text, const char16_t (&word)[n])
{
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
        return text.contains(QStringView(word), Qt::CaseInsensitive);
    const char16_t* w = text.utf16();
    const qsizetype length = qsizetype(n - 1);
    for (qsizetype at = 0; at + length <= text.size(); ++at) {
        qsizetype k = 0;
        while (k < length && asciiLower(w[at + k]) == asciiLower(word[k]))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

inline QStringView trimmed(QStringView text)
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
LastWords lastWords(QStringView name);

// Whether a name holds a part of a secret's word at all: a quick test
// before the name is taken apart.
bool mayNameSecret(QStringView name);
// How strongly a name says secret, by its last words; the second form
// takes the words a reader has already taken apart.
Label classify(QStringView name);
Label classify(QStringView name, const LastWords& words);
// Option names whose first word makes them a switch, not a value's label
// ("--no-password", "--ask-pass", "--recv-key").
bool isSwitchName(QStringView name);

// ---- values -------------------------------------------------------------------

// A value that is not a secret though its label says so: empty, a switch,
// a mask or a placeholder, a reference ($VAR, {{ … }}, !Ref), a path, or
// code that reads the secret from elsewhere (os.environ.get(…)).
bool isHarmlessValue(QStringView value);
// Whether a value reads as a secret by itself: letters mixed with digits,
// mixed case inside a word, a symbol, or a long run.
bool looksSecret(QStringView value);
// Whether a value under a label of that strength is a secret.
bool isSecretValue(QStringView value, Label strength);

} // namespace secretscan
