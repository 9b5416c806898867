/*
 * Builds the text of a logical line from terminal rows and keeps, in m_cellOf, the cell of each
 * UTF-16 unit plus one entry after the text. indexAt() and rangeOf() map between text indices and
 * cells through that table. Each of the three loaders ends in loadRows(), which resets every
 * field.
 */
#include "vt/LogicalLineText.h"

#include "vt/TerminalEmulator.h"

#include <algorithm>

namespace vt {

void LogicalLineText::load(const TerminalEmulator& terminal, int row)
{
    if (!terminal.hasLine(row)) {
        m_text.clear();
        // Even with no row, the trailing entry is kept so that cellOf(0) and indexAt() stay valid;
        // m_last = row - 1 marks that no rows were read.
        m_cellOf.assign(1, TextPosition{row, 0});
        m_first = row;
        m_last = row - 1;
        m_cols = terminal.cols();
        return;
    }
    loadFrom(terminal, terminal.logicalLineStart(row));
}

int LogicalLineText::loadFrom(const TerminalEmulator& terminal, int first)
{
    const int last = terminal.logicalLineEnd(first);
    loadRows(terminal, first, last, false);
    return last;
}

void LogicalLineText::loadAround(const TerminalEmulator& terminal, int row, int reach)
{
    if (!terminal.hasLine(row)) {
        load(terminal, row);
        return;
    }
    int first = row;
    // Goes back while the row above wraps into this one, at most `reach` rows: with reach 2 from
    // row 10, it stops at row 8.
    while (first > 0 && row - first < reach && terminal.isWrapped(first - 1))
        --first;
    int last = row;
    const int end = terminal.totalLines() - 1;
    while (last < end && last - row < reach && terminal.isWrapped(last))
        ++last;
    // When the cut ends on a wrapping row, loadRows() still drops the edge room of that row.
    loadRows(terminal, first, last, last < end && terminal.isWrapped(last));
}

void LogicalLineText::loadRows(const TerminalEmulator& terminal, int first, int last, bool lastWraps)
{
    m_first = first;
    m_last = last;
    m_cols = terminal.cols();
    m_text.clear();
    m_cellOf.clear();
    for (int row = first; row <= last; ++row) {
        terminal.line(row, m_row);
        const bool wraps = row < last || lastWraps;
        const int end = int(m_row.cells.size()) - (wraps && endsInEdgeRoom(m_row) ? 1 : 0);
        for (int c = 0; c < end; ++c) {
            // A plain character is taken as it is, without a string of its
            // own: a search reads every cell of the scroll-back this way.
            const Cell& cell = m_row.cells[size_t(c)];
            const qsizetype before = m_text.size();
            if (!(cell.attrs & Attr::Combined) && cell.ch != Cell::wideTail && cell.ch <= 0xFFFF)
                m_text.append(QChar(cell.ch == 0 ? u' ' : char16_t(cell.ch)));
            else
                m_text.append(m_row.cellText(c));
            // Every unit appended (both halves of a surrogate pair, say) gets the same cell, so
            // m_cellOf stays one longer than the text.
            m_cellOf.insert(m_cellOf.end(), size_t(m_text.size() - before), TextPosition{row, c});
        }
    }
    m_cellOf.push_back(TextPosition{last, m_cols});
}

qsizetype LogicalLineText::indexAt(TextPosition p) const
{
    // Cells never go back along the text.
    const auto it = std::lower_bound(m_cellOf.begin(), m_cellOf.end() - 1, p);
    return qsizetype(it - m_cellOf.begin());
}

TextRange LogicalLineText::rangeOf(qsizetype index, qsizetype length) const
{
    const TextPosition start = cellOf(index);
    const TextPosition last = cellOf(index + length - 1);
    TextPosition end = cellOf(index + length);
    // When the text ends at the last unit of a row, the end is clamped to that row's edge.
    if (end.row != last.row)
        end = TextPosition{last.row, m_cols};
    // With zero length or an unordered end, the range covers one cell.
    if (!(start < end))
        end = TextPosition{start.row, start.col + 1};
    return TextRange{start, end};
}

} // namespace vt
