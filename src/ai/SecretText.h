#pragma once

// Small readers of terminal lines shared by the secret readers that go by
// a line's words (SecretPhrases, SecretHolders): characters, words and the
// spans a reader collects.

#include "ai/OutputLines.h"
#include "ai/SecretForms.h"
#include "ai/TextScan.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace secrettext {

inline bool isBlank(QChar c) { return c == QChar(u' ') || c == QChar(u'\t') || c == QChar(u'\r'); }
using textscan::isDigit;
using textscan::isOneOf;
using textscan::isQuote;

// Whether the word is one of the list's, in any letter case (the list in
// lower case); most items are turned away at their first letter.
inline bool isOneOfNoCase(QStringView word, std::initializer_list<const char*> list)
{
    const qsizetype n = word.size();
    for (const char* item : list) {
        qsizetype k = 0;
        while (k < n && item[k]) {
            const char16_t c = word[k].unicode();
            if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != char16_t(uchar(item[k])))
                break;
            ++k;
        }
        if (k == n && !item[k])
            return true;
    }
    return false;
}

// A word of a line: [start, end) in the text.
struct Word
{
    qsizetype start;
    qsizetype end;
};

// The blank-separated words of text[from, to); a quoted run is one word.
// The list is refilled in place, so that its storage serves every line.
inline const QList<Word>& wordsIn(QList<Word>& words, QStringView text, qsizetype from, qsizetype to, qsizetype most = 48)
{
    words.clear();
    qsizetype k = from;
    while (k < to && words.size() < most) {
        while (k < to && isBlank(text[k]))
            ++k;
        if (k >= to)
            break;
        const qsizetype start = k;
        if (isQuote(text[k])) {
            const QChar quote = text[k];
            ++k;
            while (k < to && text[k] != quote)
                k += text[k] == QChar(u'\\') ? 2 : 1;
            k = std::min(k + 1, to);
        }
        while (k < to && !isBlank(text[k]))
            ++k;
        words.append({start, k});
    }
    return words;
}

// The spans of one reader and the ways it adds them.
class SpanCollector
{
public:
    // Reads the lines of `notes`.
    SpanCollector(QStringView text, outputlines::LineNotes& notes) : t(text), notes(notes), lines(notes.lines()) {}

protected:
    QStringView t;
    outputlines::LineNotes& notes;
    const std::vector<SecretForms::Span>& lines;
    QList<SecretForms::Span> spans;
    QList<Word> buffer; // the words of the line being read

    void add(qsizetype start, qsizetype end)
    {
        while (end > start && isBlank(t[end - 1]))
            --end;
        if (end > start)
            spans.append({start, end});
    }
    QStringView text(const Word& w) const { return t.mid(w.start, w.end - w.start); }
    // A value word without its quotes and a sentence's last punctuation.
    void addValue(const Word& w)
    {
        qsizetype start = w.start;
        qsizetype end = w.end;
        if (end - start >= 2 && isQuote(t[start]) && t[end - 1] == t[start]) {
            ++start;
            --end;
        } else {
            while (end > start && isOneOf(t[end - 1], ".,;!)"))
                --end;
        }
        add(start, end);
    }
    // Each line of the text in turn: its number, [start, end) without its
    // line feed, from its message on past a log prefix, and the blanks it
    // starts with.
    template<typename Read>
    void eachLine(Read read)
    {
        for (int i = 0; i < int(lines.size()); ++i) {
            const SecretForms::Span& line = lines[size_t(i)];
            qsizetype indent = 0;
            while (line.start + indent < line.end && isBlank(t[line.start + indent]))
                ++indent;
            read(i, line.start, line.end, indent);
        }
    }
};

} // namespace secrettext
