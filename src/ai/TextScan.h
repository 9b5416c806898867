#pragma once

#include <QStringView>

#include <algorithm>
#include <initializer_list>

// Small searches the redaction rules run on every word of a line, by plain
// loops: QStringView's own search by a character, and comparisons with a
// QLatin1StringView, cost far more on the short words these rules read.
namespace textscan {

inline qsizetype findChar(QStringView text, char16_t c, qsizetype from = 0)
{
    for (qsizetype k = std::max<qsizetype>(from, 0); k < text.size(); ++k) {
        if (text[k].unicode() == c)
            return k;
    }
    return -1;
}

inline qsizetype findLastChar(QStringView text, char16_t c)
{
    for (qsizetype k = text.size() - 1; k >= 0; --k) {
        if (text[k].unicode() == c)
            return k;
    }
    return -1;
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
