#pragma once

// Generated output for the terminal benchmarks. Every generator is seeded, so
// a workload is the same bytes on every run and every machine.

#include <QByteArray>

#include <functional>

namespace bench {

// Lines of generated text: how much, how each line ends, and whether the
// text stops at a line end.
struct LineCorpus
{
    qsizetype bytes = 0;          // generated until at least this many
    QByteArray lineEnd = "\n";
    bool wholeLines = false;      // cut back to the last line end within `bytes`
    int lineColumns = 79;
};

// The scripts of the mixed corpus.
struct UnicodeMix
{
    bool ascii = false;           // ASCII letters and digits as a script of their own
    char32_t lastIdeograph = 0;   // CJK ideographs from U+4E00 up to this one,
    int ideographStep = 1;        // every ideographStep-th of them
    char32_t lastSyllable = 0xAC00 + 3 * 600;   // Hangul syllables from U+AC00 up to this one,
    int syllableStep = 3;                       // every syllableStep-th of them
};

struct UnicodeCorpus
{
    QByteArray text;
    int distinctClusters = 0;
    int distinctIdeographs = 0;
};

// Calls addLine until out holds at least `bytes` (with a bound on the calls).
QByteArray fill(qsizetype bytes, const std::function<void(QByteArray&)>& addLine);

// fill() of lines, cut back to whole lines when the corpus asks for it.
QByteArray fillLines(const LineCorpus& corpus, const std::function<void(QByteArray&)>& addLine);

// Lines of printable ASCII, lineColumns wide, about one character in three a
// space.
QByteArray asciiLines(const LineCorpus& corpus);

// The same lines with every character in its own 256-colour foreground, the
// next colour each time.
QByteArray colourfulLines(const LineCorpus& corpus);

// Lines of at most lineColumns columns of words, each word 2 to 8 character
// clusters of one script: Latin letters with one or two combining accents,
// CJK ideographs, kana, Hangul, Greek, Cyrillic, and ASCII when asked for.
UnicodeCorpus unicodeLines(const LineCorpus& corpus, const UnicodeMix& mix);

// Whole screens of columns x rows cells from the top left, every cell in the
// next 256-colour foreground.
QByteArray colourCells(int columns, int rows, qsizetype bytes);

} // namespace bench
