#include "ai/ShellBraceExpansion.h"

#include "ai/ShellSyntax.h"

#include <optional>
#include <vector>

namespace shell_reading {
namespace {

// Past a $(…), ${…} or `…` at `i` (braces there are no expansion), or
// past the one character.
qsizetype pastCharacterOrRegion(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (s[i] == QLatin1Char('`')) {
        const qsizetype end = s.indexOf(QLatin1Char('`'), i + 1);
        return end < 0 ? n : end + 1;
    }
    if (s[i] != QLatin1Char('$') || i + 1 >= n || (s[i + 1] != QLatin1Char('(') && s[i + 1] != QLatin1Char('{')))
        return i + 1;
    const QChar open = s[i + 1];
    const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
    int depth = 1;
    qsizetype j = i + 2;
    for (; j < n && depth > 0; ++j) {
        if (s[j] == open)
            ++depth;
        else if (s[j] == close)
            --depth;
    }
    return j;
}

struct BracePair
{
    qsizetype open = -1;
    qsizetype close = -1;
    std::vector<qsizetype> commas; // at the pair's own level
};

// The items of a sequence body "x..y" or "x..y..step" (numbers, with the
// width of a zero-padded end kept, or single letters); none when the body
// is no sequence. At most `limit` + 1 items are made.
std::optional<QStringList> sequenceItems(QStringView body, qsizetype limit)
{
    const QList<QStringView> parts = body.split(QStringLiteral(".."));
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    qint64 step = 1;
    if (parts.size() == 3) {
        bool ok = false;
        step = parts[2].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        step = step < 0 ? -step : step;
        step = step == 0 ? 1 : step;
    }
    QStringList items;
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = parts[0].toLongLong(&firstOk);
    const qint64 last = parts[1].toLongLong(&lastOk);
    if (firstOk && lastOk) {
        const auto padded = [](QStringView v) {
            const QStringView digits = v.startsWith(QLatin1Char('-')) ? v.mid(1) : v;
            return digits.size() > 1 && digits.startsWith(QLatin1Char('0'));
        };
        const qsizetype width = padded(parts[0]) || padded(parts[1]) ? std::max(parts[0].size(), parts[1].size()) : 0;
        const qint64 direction = first <= last ? step : -step;
        for (qint64 v = first; (direction > 0 ? v <= last : v >= last) && items.size() <= limit; v += direction) {
            QString item = QString::number(v < 0 ? -v : v).rightJustified(width - (v < 0 ? 1 : 0), QLatin1Char('0'));
            items.append(v < 0 ? QLatin1Char('-') + item : item);
        }
        return items;
    }
    const auto letter = [](QStringView v) {
        return v.size() == 1 && v[0].unicode() < 128 && v[0].isLetter();
    };
    if (!letter(parts[0]) || !letter(parts[1]))
        return std::nullopt;
    const int from = parts[0][0].unicode();
    const int to = parts[1][0].unicode();
    const int direction = from <= to ? int(step) : -int(step);
    for (int v = from; (direction > 0 ? v <= to : v >= to) && items.size() <= limit; v += direction)
        items.append(QChar(v));
    return items;
}

// A word with the characters of it that came quoted, escaped or
// substituted marked (quotedChar), for which braces and commas are text,
// and those an empty quoted string ('' or "") stands right before
// (emptyQuoteBefore).
constexpr char quotedChar = 1;
constexpr char emptyQuoteBefore = 2;

struct MarkedWord
{
    QString text;
    QByteArray literal;

    MarkedWord mid(qsizetype from, qsizetype size = -1) const
    {
        return {text.mid(from, size), literal.mid(from, size)};
    }
    MarkedWord operator+(const MarkedWord& other) const { return {text + other.text, literal + other.literal}; }
};

// Whether nothing between the braces came quoted: a sequence with any
// quoted part ({'1'..3}, {1..""3}) is text, though a list ({'a',b}) is not.
bool unquoted(const MarkedWord& word, const BracePair& pair)
{
    for (qsizetype i = pair.open + 1; i < pair.close; ++i) {
        if (word.literal[i])
            return false;
    }
    return !(word.literal[pair.close] & emptyQuoteBefore);
}

// The leftmost pair of braces that expands, with its alternatives.
std::optional<std::pair<BracePair, std::vector<MarkedWord>>> firstExpansion(const MarkedWord& word, qsizetype limit)
{
    const QStringView s = word.text;
    std::vector<BracePair> open;
    std::optional<std::pair<BracePair, std::vector<MarkedWord>>> best;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (word.literal[i] & quotedChar) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('{')) {
            open.push_back({i, -1, {}});
        } else if (c == QLatin1Char(',') && !open.empty()) {
            open.back().commas.push_back(i);
        } else if (c == QLatin1Char('}') && !open.empty()) {
            BracePair pair = std::move(open.back());
            open.pop_back();
            pair.close = i;
            if (!best || pair.open < best->first.open) {
                std::vector<MarkedWord> alternatives;
                if (!pair.commas.empty()) {
                    qsizetype from = pair.open + 1;
                    for (qsizetype comma : pair.commas) {
                        alternatives.push_back(word.mid(from, comma - from));
                        from = comma + 1;
                    }
                    alternatives.push_back(word.mid(from, pair.close - from));
                    best = std::make_pair(std::move(pair), std::move(alternatives));
                } else if (auto items = unquoted(word, pair)
                               ? sequenceItems(s.mid(pair.open + 1, pair.close - pair.open - 1), limit)
                               : std::nullopt) {
                    for (const QString& item : *items)
                        alternatives.push_back({item, QByteArray(item.size(), 0)});
                    best = std::make_pair(std::move(pair), std::move(alternatives));
                }
            }
        }
        i = c == QLatin1Char('$') || c == QLatin1Char('`') ? pastCharacterOrRegion(s, i) : i + 1;
    }
    return best;
}

// Characters looked at in all, so that nested braces cost no more than a
// few readings of a long text.
constexpr qsizetype maxBraceWork = 1 << 20;

void expand(const MarkedWord& word, QStringList& out, bool& tooMany, qsizetype& work)
{
    work += word.text.size();
    if (work > maxBraceWork) {
        tooMany = true;
        return;
    }
    const auto found = firstExpansion(word, maxBraceWords);
    if (!found) {
        out.append(word.text);
        return;
    }
    const MarkedWord before = word.mid(0, found->first.open);
    const MarkedWord after = word.mid(found->first.close + 1);
    // The words of a long sequence differ only in a number or a letter:
    // the first ones stand for the rest. Alternatives cut off are not read.
    const bool sequence = found->first.commas.empty();
    for (const MarkedWord& alternative : found->second) {
        if (out.size() >= maxBraceWords || tooMany) {
            tooMany = tooMany || !sequence;
            return;
        }
        expand(before + alternative + after, out, tooMany, work);
    }
}

} // namespace

QStringList braceExpansion(const QString& word, ScriptSink& sink, const QByteArray& literal)
{
    if (!word.contains(QLatin1Char('{')) || !word.contains(QLatin1Char('}')))
        return {word};
    QStringList words;
    bool tooMany = false;
    qsizetype work = 0;
    expand({word, literal.size() == word.size() ? literal : QByteArray(word.size(), 0)}, words, tooMany, work);
    if (tooMany)
        sink.failed(QStringLiteral("a brace expansion makes more than %1 words").arg(maxBraceWords));
    return words;
}

} // namespace shell_reading
