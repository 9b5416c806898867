#pragma once

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Small searches the redaction rules run on every word of a line, by plain
// loops: QStringView's own search by a character, and comparisons with a
// QLatin1StringView, cost far more on the short words these rules read.
namespace textscan {

// ASCII character tests, as the redaction rules read characters.
inline bool isLower(QChar c) { return c.unicode() >= 'a' && c.unicode() <= 'z'; }
inline bool isUpper(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }
inline bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
inline bool isAlnum(QChar c) { return isLower(c) || isUpper(c) || isDigit(c); }
inline bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return isDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
inline bool isQuote(QChar c) { return c == QChar(u'"') || c == QChar(u'\''); }
inline bool isOneOf(QChar c, const char* set)
{
    for (; *set; ++set) {
        if (c.unicode() == char16_t(*set))
            return true;
    }
    return false;
}

inline qsizetype findChar(QStringView text, char16_t c, qsizetype from = 0)
{
    for (qsizetype k = std::max<qsizetype>(from, 0); k < text.size(); ++k) {
        if (text[k].unicode() == c)
            return k;
    }
    return -1;
}

// How many times `c` stands in the text: eight characters at a time where
// the processor compares them so (a whole text's line feeds are counted
// so before its lines are read).
inline qsizetype countChar(QStringView text, char16_t c)
{
    // Read through the view's own pointer: every index below is in range.
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype count = 0;
    qsizetype k = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    while (k + 8 <= size) {
        // Each lane counts down by one a match, for at most 32767 blocks.
        __m128i lanes = _mm_setzero_si128();
        const qsizetype end = std::min(size - 7, k + 8 * 32767);
        for (; k < end; k += 8)
            lanes = _mm_add_epi16(lanes, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + k)), wanted));
        alignas(16) qint16 counts[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(counts), lanes);
        for (const qint16 lane : counts)
            count -= lane;
    }
#endif
    for (; k < size; ++k)
        count += chars[k] == c;
    return count;
}

inline qsizetype findLastChar(QStringView text, char16_t c)
{
    for (qsizetype k = text.size() - 1; k >= 0; --k) {
        if (text[k].unicode() == c)
            return k;
    }
    return -1;
}

// The end of the line that starts at `from`: the next newline, or the
// text's size. Most terminal lines are short, where a plain loop beats the
// cost of calling a search; a long line is left to the vectorised one.
inline qsizetype lineEnd(QStringView text, qsizetype from)
{
    // Read through the view's own pointer: every index below is in range.
    const char16_t* p = text.utf16();
    const qsizetype near = std::min(text.size(), from + 64);
    for (qsizetype k = from; k < near; ++k) {
        if (p[k] == u'\n')
            return k;
    }
    if (near == text.size())
        return near;
    const qsizetype end = text.indexOf(QChar(u'\n'), near);
    return end < 0 ? text.size() : end;
}

// A blank of a terminal line: a space or a tab.
inline bool isLineBlank(QChar c) { return c == QChar(u' ') || c == QChar(u'\t'); }

// A terminal line without the blanks around it and a carriage return at
// its end.
inline QStringView trimmedLine(QStringView text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && isLineBlank(text[a]))
        ++a;
    while (b > a && (isLineBlank(text[b - 1]) || text[b - 1] == QChar(u'\r')))
        --b;
    return text.mid(a, b - a);
}

inline bool hasChar(QStringView text, char16_t c) { return findChar(text, c) >= 0; }

// Whether the word is one of the ASCII items, compared in place: no string
// is measured or made, and most items differ in their first character.
inline bool equalsAny(QStringView word, std::initializer_list<const char*> list)
{
    // Read through the view's own pointer: every index below is in range.
    const char16_t* w = word.utf16();
    const qsizetype n = word.size();
    for (const char* item : list) {
        qsizetype i = 0;
        while (i < n && item[i] && w[i] == char16_t(uchar(item[i])))
            ++i;
        if (i == n && !item[i])
            return true;
    }
    return false;
}

} // namespace textscan
