#pragma once

#include "vt/VtTypes.h"

#include <QString>

#include <vector>

namespace vt {

class TerminalEmulator;

// The text of one logical line (the rows of a line that wraps, joined) with
// the cell every UTF-16 unit of it comes from: the one reading of the
// terminal's lines that search, link detection and copying share, so that
// what is found, opened and copied is what the screen shows.
//   - A cell reads as its character with its combining marks; the right
//     half of a wide character adds nothing (its character belongs to the
//     left half).
//   - An erased cell reads as a space,
//   - except the last cell of a row that wraps when it is left blank: room
//     left at the edge by a wide character that did not fit there
//     (endsInEdgeRoom()). It is no text; the next row's text follows on
//     directly, as it does when the line is rewrapped to another width.
//   - The last row is read to its last column, blanks as spaces; the cell
//     after the text is one past that column.
class LogicalLineText
{
public:
    // Loads the logical line that row `row` belongs to; empty when there is
    // no such row.
    void load(const TerminalEmulator& terminal, int row);
    // Loads the logical line that starts at row `first` (as
    // TerminalEmulator::logicalLineStart() gives). Returns its last row.
    int loadFrom(const TerminalEmulator& terminal, int first);
    // Loads the part of the logical line of row `row` that lies at most
    // `reach` rows before it and after it: what is read around one cell,
    // however long its line.
    void loadAround(const TerminalEmulator& terminal, int row, int reach);

    const QString& text() const { return m_text; }
    int firstRow() const { return m_first; }
    int lastRow() const { return m_last; }
    // The cell of the unit at `index`; for text().size(), the cell after
    // the text: (lastRow(), the number of columns).
    TextPosition cellOf(qsizetype index) const { return m_cellOf[size_t(index)]; }
    // The first unit whose cell is at or after `p` (text().size() when none).
    qsizetype indexAt(TextPosition p) const;
    // The cells of `length` units from `index`: from the first one's cell
    // to the end of the last one's (with the right half of a wide
    // character), at most to the edge of its row.
    TextRange rangeOf(qsizetype index, qsizetype length) const;

private:
    // lastWraps: the line goes on after `last` (a part cut from it).
    void loadRows(const TerminalEmulator& terminal, int first, int last, bool lastWraps);

    QString m_text;
    std::vector<TextPosition> m_cellOf;   // one a unit, and one for the cell after the text
    TerminalLine m_row;
    int m_first = 0;
    int m_last = -1;
    int m_cols = 0;
};

} // namespace vt
