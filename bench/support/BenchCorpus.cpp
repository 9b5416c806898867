/*
 * Generates benchmark output as bytes from fixed-seed generators, so each call yields the same
 * corpus. fill() calls a callback that appends one line or one screen until a byte target is met,
 * and fillLines() may then cut the result back to the last line end. Each generator hands one of
 * them a closure that writes a line or a screen. unicodeLines() first builds per-script cluster
 * tables with unicodeScripts(), then draws a script for every word and a cluster for every letter,
 * tallying the distinct clusters and ideographs it drew.
 */
#include "BenchCorpus.h"

#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <vector>

namespace bench {

namespace {

// One character cluster of a script and the columns it takes.
struct Cluster
{
    QString text;
    // Columns the cluster takes, which unicodeLines() sums to keep a line within lineColumns: 1
    // for ASCII, accented Latin, Greek and Cyrillic, and 2 for ideographs, kana and Hangul.
    int width;
};

struct Scripts
{
    std::vector<std::vector<Cluster>> clusters;
    size_t ideographs = 0;   // which of them holds the CJK ideographs
};

// The clusters of the mixed corpus, each distinct.
Scripts unicodeScripts(const UnicodeMix& mix)
{
    Scripts scripts;
    // Adds first, first+step and so on while not past last, so last is included only when a step
    // lands on it; the header's default Hangul range, 0xAC00 to 0xAC00+1800 in steps of 3, gives
    // 601 syllables.
    auto range = [](std::vector<Cluster>& into, char32_t first, char32_t last, int width, int step = 1) {
        for (char32_t c = first; c <= last; c += char32_t(step))
            into.push_back({QString::fromUcs4(&c, 1), width});
    };
    if (mix.ascii) {
        std::vector<Cluster> ascii;
        range(ascii, U'a', U'z', 1);
        range(ascii, U'A', U'Z', 1);
        range(ascii, U'0', U'9', 1);
        scripts.clusters.push_back(ascii);
    }
    std::vector<Cluster> latin;
    const char16_t accents[] = {0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308,
                                0x030A, 0x030B, 0x030C, 0x0323, 0x0327, 0x0328, 0x0331};
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (QChar letter : letters) {
        for (char16_t first : accents) {
            latin.push_back({QString(letter) + QChar(first), 1});
            // The second mark is U+0301 or U+0323, skipped when it repeats the first, so each
            // letter gives 15 one-mark and 28 two-mark clusters: 43 per letter, 2236 for the 52
            // letters.
            for (char16_t second : {char16_t(0x0301), char16_t(0x0323)}) {
                if (second != first)
                    latin.push_back({QString(letter) + QChar(first) + QChar(second), 1});
            }
        }
    }
    scripts.clusters.push_back(latin);
    std::vector<Cluster> cjk;
    range(cjk, 0x4E00, mix.lastIdeograph, 2, mix.ideographStep);
    // Taken before the push, so it is the index the CJK vector lands at: 2 with ASCII, 1 without.
    scripts.ideographs = scripts.clusters.size();
    scripts.clusters.push_back(cjk);
    std::vector<Cluster> kana;
    range(kana, 0x3041, 0x3096, 2);
    range(kana, 0x30A1, 0x30FA, 2);
    scripts.clusters.push_back(kana);
    std::vector<Cluster> hangul;
    range(hangul, 0xAC00, mix.lastSyllable, 2, mix.syllableStep);
    scripts.clusters.push_back(hangul);
    std::vector<Cluster> greek;
    range(greek, 0x0391, 0x03A9, 1);
    range(greek, 0x03B1, 0x03C9, 1);
    scripts.clusters.push_back(greek);
    std::vector<Cluster> cyrillic;
    range(cyrillic, 0x0410, 0x044F, 1);
    scripts.clusters.push_back(cyrillic);
    return scripts;
}

} // namespace

// Stops at the first call that brings out to bytes or more, so the result can overshoot by one
// call's output, which the extra reserved bytes leave room for; the guard ends a callback that
// appends nothing, and bytes of 0 calls nothing.
QByteArray fill(qsizetype bytes, const std::function<void(QByteArray&)>& addLine)
{
    QByteArray out;
    out.reserve(bytes + 4096);
    for (int guard = 0; out.size() < bytes && guard < 10'000'000; ++guard)
        addLine(out);
    return out;
}

QByteArray fillLines(const LineCorpus& corpus, const std::function<void(QByteArray&)>& addLine)
{
    QByteArray out = fill(corpus.bytes, addLine);
    // Keeps everything through the last occurrence of lineEnd's last byte at or before index
    // bytes-1: with bytes 100 and 80-byte lines, fill() returns 160 bytes and 80 are kept. With no
    // such byte, lastIndexOf gives -1 and the result is empty.
    if (corpus.wholeLines && !corpus.lineEnd.isEmpty())
        out.truncate(out.lastIndexOf(corpus.lineEnd.back(), corpus.bytes - 1) + 1);
    return out;
}

QByteArray asciiLines(const LineCorpus& corpus)
{
    QRandomGenerator rng(7);
    return fillLines(corpus, [&](QByteArray& out) {
        for (int c = 0; c < corpus.lineColumns; ++c)
            out += char(rng.bounded(3) == 0 ? ' ' : '!' + rng.bounded(94));
        out += corpus.lineEnd;
    });
}

QByteArray colourfulLines(const LineCorpus& corpus)
{
    QRandomGenerator rng(7);
    int n = 0;
    return fillLines(corpus, [&](QByteArray& out) {
        for (int c = 0; c < corpus.lineColumns; ++c) {
            out += "\x1b[38;5;" + QByteArray::number(n++ % 256) + "m";
            out += char(rng.bounded(3) == 0 ? ' ' : '!' + rng.bounded(94));
        }
        out += "\x1b[0m" + corpus.lineEnd;
    });
}

UnicodeCorpus unicodeLines(const LineCorpus& corpus, const UnicodeMix& mix)
{
    const Scripts scripts = unicodeScripts(mix);
    QRandomGenerator rng(11);
    QSet<QString> seen;
    QSet<QString> ideographs;
    UnicodeCorpus result;
    result.text = fillLines(corpus, [&](QByteArray& out) {
        QString line;
        int columns = 0;
        while (true) {
            const size_t which = size_t(rng.bounded(int(scripts.clusters.size())));
            const std::vector<Cluster>& script = scripts.clusters[which];
            const int letters = 2 + rng.bounded(7);
            QString word;
            int wordColumns = 0;
            for (int i = 0; i < letters; ++i) {
                const Cluster& cluster = script[size_t(rng.bounded(int(script.size())))];
                word += cluster.text;
                wordColumns += cluster.width;
                seen.insert(cluster.text);
                if (which == scripts.ideographs)
                    ideographs.insert(cluster.text);
            }
            // The word is drawn and tallied before this test, so the counts include the word that
            // ends the line unwritten. With 79 columns, 70 used and an 8-column word, 70+8+1 = 79
            // still fits; the next word then ends the line, which keeps its trailing space.
            if (columns + wordColumns + 1 > corpus.lineColumns)
                break;
            line += word + QLatin1Char(' ');
            columns += wordColumns + 1;
        }
        out += line.toUtf8() + corpus.lineEnd;
    });
    result.distinctClusters = int(seen.size());
    result.distinctIdeographs = int(ideographs.size());
    return result;
}

// Each call draws one full screen: cursor home, then columns*rows cells, each in the next of 256
// colours with a letter from n mod 26; n runs on across screens.
QByteArray colourCells(int columns, int rows, qsizetype bytes)
{
    int n = 0;
    return fill(bytes, [&](QByteArray& out) {
        out += "\x1b[H";
        for (int i = 0; i < columns * rows; ++i) {
            ++n;
            out += "\x1b[38;5;" + QByteArray::number(n % 256) + "m" + char('a' + n % 26);
        }
    });
}

} // namespace bench
