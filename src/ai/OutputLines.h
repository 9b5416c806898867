#pragma once

#include "ai/LogPrefixes.h"
#include "ai/SecretForms.h"
#include "ai/ShellPrompts.h"
#include "ai/ShellSyntax.h"
#include "ai/TextScan.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The lines of terminal text as the secret readers read them, found once
// for all of them: each as [start, end) without its line feed, its start
// past the line's log prefix, so that a reader sees a log line's message
// as it sees a line printed bare.
namespace outputlines {

using Line = SecretForms::Span;

// Calls found(k) for each line feed of the text, at k, in order: eight
// characters at a time where the processor compares them so.
template<typename Found>
inline void forEachLineFeed(QStringView text, Found&& found)
{
    // Read through the view's own pointer: every index below is in range.
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype k = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16(u'\n');
    for (; k + 8 <= size; k += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + k));
        // Two bits a character: each feed's first is found, then both cleared.
        unsigned feeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, feed)));
        while (feeds) {
            const int bit = __builtin_ctz(feeds);
            found(k + bit / 2);
            feeds &= ~(3u << bit);
        }
    }
#endif
    for (; k < size; ++k) {
        if (chars[k] == u'\n')
            found(k);
    }
}

inline std::vector<Line> read(QStringView text)
{
    std::vector<Line> lines;
    // One allocation for the lines of a long text.
    lines.reserve(size_t(textscan::countChar(text, u'\n') + 1));
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {
        lines.push_back({start + LogPrefixes::messageStart(QStringView(text.utf16() + start, end - start)), end});
        start = end + 1;
    };
    forEachLineFeed(text, add);
    // The last line, empty after a final line feed.
    add(text.size());
    return lines;
}

// Where line i starts with its log prefix.
inline qsizetype wholeStart(const std::vector<Line>& lines, size_t i)
{
    return i == 0 ? 0 : lines[i - 1].end + 1;
}

// A line's words as every reader of commands reads them: with plain
// strings, so that what stands in a quoted string is never hidden from a
// rule by a reading that joins it to the words around it.
constexpr shell_reading::TerminalText plainWords = [] {
    shell_reading::TerminalText reading;
    reading.plainStrings = true;
    return reading;
}();

// What the secret readers know of each line of a text, found once for all
// of them: its bounds past its log prefix (read()), its prompt
// (ShellPrompts), and the words of the line being read (the shell's
// reader, with plain strings), from which the command finder
// (ShellCommandFinder) takes its commands. A prompt is found when a reader
// first asks for it and kept for the others; the readers that take a
// line's commands (the scanner's command lines, the revealing commands)
// read the lines side by side, one line before the next, so that the
// words of the line they read are split once.
class LineNotes
{
public:
    using Word = shell_reading::TextWord;

    explicit LineNotes(QStringView text) : m_text(text), m_lines(read(text)) {}

    const std::vector<Line>& lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    // Line i from its message on, without its line feed.
    QStringView message(int i) const
    {
        // The lines' bounds are the text's own.
        const Line& line = m_lines[size_t(i)];
        return QStringView(m_text.utf16() + line.start, line.end - line.start);
    }
    // Where line i starts with its log prefix.
    qsizetype wholeStart(int i) const { return outputlines::wholeStart(m_lines, size_t(i)); }

    // The prompt line i's message starts with (ShellPrompts::of).
    const ShellPrompts::Prompt& prompt(int i)
    {
        // Kept for every line once a first one is asked for: many texts
        // have none.
        if (m_prompts.empty())
            m_prompts.assign(m_lines.size(), ShellPrompts::Prompt{unread, false});
        ShellPrompts::Prompt& prompt = m_prompts[size_t(i)];
        if (prompt.command == unread)
            prompt = ShellPrompts::of(message(i));
        return prompt;
    }

    // The words of line i from its message on, as plainWords reads them.
    const QList<Word>& words(int i)
    {
        at(i);
        if (!m_wordsRead) {
            shell_reading::readWords(m_text, m_lines[size_t(i)].start, m_lines[size_t(i)].end, plainWords, m_words);
            m_wordsRead = true;
        }
        return m_words;
    }
    // The first of those words at or after `from` (a place in the text on
    // line i), when the words of the line from there on are those a reading
    // from `from` gives: no word runs across `from`. -1 otherwise.
    int firstWordFrom(int i, qsizetype from)
    {
        const QList<Word>& all = words(i);
        int k = 0;
        while (k < int(all.size()) && all[k].end <= from)
            ++k;
        return k < int(all.size()) && all[k].start < from ? -1 : k;
    }

    // The first of those words that starts at or after `from` (a place in
    // the text on line i), or their count.
    int firstWordAt(int i, qsizetype from)
    {
        const QList<Word>& all = words(i);
        return int(std::lower_bound(all.begin(), all.end(), from,
                                    [](const Word& word, qsizetype at) { return word.start < at; })
                   - all.begin());
    }

private:
    QStringView m_text;
    std::vector<Line> m_lines;
    static constexpr qsizetype unread = -2;
    std::vector<ShellPrompts::Prompt> m_prompts; // `unread` until asked for; empty before the first
    int m_line = -1; // the line whose words are kept
    bool m_wordsRead = false;
    QList<Word> m_words;

    void at(int i)
    {
        if (i == m_line)
            return;
        m_line = i;
        m_wordsRead = false;
    }
};

} // namespace outputlines
