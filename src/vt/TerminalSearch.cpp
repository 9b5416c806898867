/*
 * Searches an emulator's lines one logical line at a time. Each line is loaded into
 * LogicalLineText, its joined text is searched with QString, and text indexes are mapped back to
 * cells. findAll collects every match for the find bar, and find looks for a single match from a
 * position, wrapping round once. The member functions keep the find bar's match list and current
 * index in step with new search text, new output, and scroll-back removed from the top.
 */
#include "vt/TerminalSearch.h"

#include "vt/LogicalLineText.h"
#include "vt/TerminalEmulator.h"

#include <algorithm>

namespace vt {

QList<TerminalSearch::Match> TerminalSearch::findAll(const TerminalEmulator& terminal, const QString& needle,
                                                     bool caseSensitive, int limit)
{
    QList<Match> matches;
    const int total = terminal.totalLines();
    if (needle.isEmpty() || limit <= 0)
        return matches;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int cols = terminal.cols();
    LogicalLineText line;
    for (int first = 0; first < total;) {
        // loadFrom returns the last row of the logical line, so the next line starts on the row
        // after it.
        const int last = line.loadFrom(terminal, first);
        const QString& text = line.text();
        qsizetype i = text.indexOf(needle, 0, cs);
        while (i >= 0) {
            const TextRange range = line.rangeOf(i, needle.size());
            // The length counts cells across wrapped rows: a match from (3, 78) to (4, 2) with 80
            // columns gives (4 − 3) × 80 + 2 − 78 = 4.
            matches.append({range.start.row, range.start.col,
                            (range.end.row - range.start.row) * cols + range.end.col - range.start.col});
            if (matches.size() >= limit)
                return matches;
            // The next match starts in a later cell, not inside this one.
            qsizetype next = i + 1;
            // Skips every text index whose cell is not after this match's start, so two matches
            // never start in the same cell.
            while (next < text.size() && !(range.start < line.cellOf(next)))
                ++next;
            i = text.indexOf(needle, next, cs);
        }
        first = last + 1;
    }
    return matches;
}

std::optional<TextRange> TerminalSearch::find(const TerminalEmulator& terminal, const QString& needle,
                                              TextPosition from, bool forward, bool caseSensitive)
{
    const int total = terminal.totalLines();
    if (needle.isEmpty() || total == 0)
        return std::nullopt;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A row past the buffer is pulled back to the last row. An empty buffer has already returned
    // above, so total − 1 is never negative.
    from.row = std::clamp(from.row, 0, total - 1);
    LogicalLineText line;

    // Logical lines in order from the one holding `from`, round the buffer
    // and back to it.
    const int home = terminal.logicalLineStart(from.row);
    int start = home;
    // There are at most total + 1 steps: enough to visit every logical line once and come back to
    // `home`.
    for (int step = 0; step <= total; ++step) {
        // On the second visit to the first line, only the part not searched on the first visit
        // counts. Forward, that is a match starting before `from`; backward, a match starting at
        // or after it.
        const bool again = step > 0 && start == home;
        line.loadFrom(terminal, start);
        const QString& text = line.text();
        if (forward) {
            const qsizetype begin = step == 0 ? line.indexAt(from) : 0;
            const qsizetype i = text.indexOf(needle, begin, cs);
            if (i >= 0 && !(again && !(line.cellOf(i) < from)))
                return line.rangeOf(i, needle.size());
        } else {
            // Last match that ends before `from`.
            const qsizetype limit = step == 0 ? line.indexAt(from) - needle.size() : text.size() - needle.size();
            if (limit >= 0) {
                const qsizetype i = text.lastIndexOf(needle, limit, cs);
                if (i >= 0 && !(again && line.cellOf(i) < from))
                    return line.rangeOf(i, needle.size());
            }
        }
        if (again)
            break;
        if (forward) {
            const int next = terminal.logicalLineEnd(start) + 1;
            // Going past the last line wraps round to row 0.
            start = next >= total ? 0 : next;
        } else {
            // Going before row 0 wraps round to the logical line holding the last row.
            start = terminal.logicalLineStart(start > 0 ? start - 1 : total - 1);
        }
    }
    return std::nullopt;
}

// ---- The find bar's matches ---------------------------------------------

std::optional<TerminalSearch::Match> TerminalSearch::current() const
{
    if (m_current < 0 || m_current >= int(m_matches.size()))
        return std::nullopt;
    return m_matches[m_current];
}

void TerminalSearch::search(const TerminalEmulator& terminal, const QString& text)
{
    m_text = text;
    m_stale = false;
    m_matches = findAll(terminal, text);
    // The index is kept only while it is in range; otherwise no match is current.
    if (m_current >= int(m_matches.size()))
        m_current = -1;
}

void TerminalSearch::restart(const TerminalEmulator& terminal, const QString& text)
{
    m_current = -1;
    search(terminal, text);
}

void TerminalSearch::refresh(const TerminalEmulator& terminal, const QString& text)
{
    const std::optional<Match> was = current();
    search(terminal, text);
    // Finds the old match again by equal row, column and length. It becomes -1 when new output
    // moved or removed it.
    m_current = was ? int(m_matches.indexOf(*was)) : -1;
}

bool TerminalSearch::step(const TerminalEmulator& terminal, const QString& text, int direction, int topRow)
{
    if (text != m_text)
        restart(terminal, text);
    else if (m_stale)
        refresh(terminal, text);
    if (m_matches.isEmpty()) {
        m_current = -1;
        return false;
    }
    const int count = int(m_matches.size());
    if (m_current < 0) {
        // A new search starts from the latest output and goes up; "next"
        // starts at the top of the view.
        if (direction < 0) {
            m_current = count - 1;
        } else {
            m_current = 0;
            for (int i = 0; i < count; ++i) {
                if (m_matches[i].row >= topRow) {
                    m_current = i;
                    break;
                }
            }
        }
    } else {
        // Wraps in both directions: with current 0, direction -1 and 5 matches, (0 − 1 + 5) % 5 =
        // 4.
        m_current = (m_current + direction + count) % count;
    }
    return true;
}

void TerminalSearch::clear()
{
    m_matches.clear();
    m_current = -1;
}

void TerminalSearch::dropRows(int count)
{
    if (count <= 0)
        return;
    for (Match& match : m_matches)
        match.row -= count;
    // Matches are in order: the ones dropped are the first.
    const auto kept = std::find_if(m_matches.cbegin(), m_matches.cend(), [](const Match& m) { return m.row >= 0; });
    // Rows 0, 2 and 5 with count 3 become -3, -1 and 2, so 2 are dropped. A current index of 1
    // becomes -1, and a current index of 2 becomes 0.
    const int dropped = int(kept - m_matches.cbegin());
    m_matches.remove(0, dropped);
    // The current match stays the same match, or none when it was dropped.
    m_current = m_current < dropped ? -1 : m_current - dropped;
}

} // namespace vt
