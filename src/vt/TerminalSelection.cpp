/*
 * Works out the cells a click covers: one character, a word that may run across wrapped rows, or a
 * whole logical line. A selection is kept as an anchor span set by start and an extent span
 * updated by extend while dragging. It runs from the earlier of their beginnings to the later of
 * their ends, with the end excluded. dropRows keeps it on the same text when scroll-back lines are
 * removed from the top.
 */
#include "vt/TerminalSelection.h"

#include "vt/TerminalEmulator.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace {

const QString wordCharacters = QStringLiteral("-._~/+@%#:?=&");

// A cell is part of a word when its first character is a letter or digit, a high surrogate, or one
// of wordCharacters, or when the cell is two columns wide. Missing rows, columns out of range and
// empty cells never count.
bool isWordCell(const vt::TerminalEmulator& terminal, vt::TerminalLine& line, int row, int column)
{
    if (!terminal.line(row, line) || column < 0 || column >= int(line.cells.size()))
        return false;
    const vt::Cell& cell = line.cells[size_t(column)];
    if (cell.isEmpty())
        return false;
    const QString text = line.cellText(column);
    if (text.isEmpty())
        return false;
    const QChar ch = text.at(0);
    return ch.isLetterOrNumber() || ch.isHighSurrogate() || wordCharacters.contains(ch)
           || cell.width() == 2;
}

} // namespace

void TerminalSelection::spanAt(const vt::TerminalEmulator& terminal, TerminalTextPoint cell, Unit unit,
                               TerminalTextPoint* from, TerminalTextPoint* to)
{
    switch (unit) {
    case Unit::Character:
        *from = *to = cell;
        return;
    case Unit::Line:
        // The whole line, with the rows it wraps onto.
        *from = {terminal.logicalLineStart(cell.row), 0};
        *to = {terminal.logicalLineEnd(cell.row), terminal.cols()};
        return;
    case Unit::Word:
        break;
    }
    const int cols = terminal.cols();
    vt::TerminalLine line;
    auto isTail = [&](TerminalTextPoint p) {
        // True on the right half of a wide character, which holds no text of its own.
        return terminal.line(p.row, line) && line.cells[size_t(p.column)].ch == vt::Cell::wideTail;
    };
    // A click past the last column is treated as a click on the last cell.
    TerminalTextPoint start{cell.row, std::min(cell.column, cols - 1)};
    // A click on the right half of a wide character means the character.
    if (start.column > 0 && isTail(start))
        --start.column;
    // A cell outside any word selects just that cell.
    if (!isWordCell(terminal, line, start.row, start.column)) {
        *from = start;
        *to = {start.row, start.column + 1};
        return;
    }
    // A word goes on across the edge of a row that wraps.
    auto previous = [&](TerminalTextPoint p) -> std::optional<TerminalTextPoint> {
        if (p.column > 0)
            return TerminalTextPoint{p.row, p.column - 1};
        // Steps back across the start of a row only when the row above wrapped onto it.
        if (p.row > 0 && terminal.isWrapped(p.row - 1))
            return TerminalTextPoint{p.row - 1, cols - 1};
        return std::nullopt;
    };
    auto next = [&](TerminalTextPoint p) -> std::optional<TerminalTextPoint> {
        if (p.column + 1 < cols)
            return TerminalTextPoint{p.row, p.column + 1};
        if (terminal.isWrapped(p.row))
            return TerminalTextPoint{p.row + 1, 0};
        return std::nullopt;
    };
    auto inWord = [&](TerminalTextPoint p) { return isWordCell(terminal, line, p.row, p.column) || isTail(p); };
    TerminalTextPoint end = start;
    // Grows the word backwards and then forwards while the cells stay in it. Wide-character tails
    // count as part of the word, so a wide character does not split it.
    for (auto p = previous(start); p && inWord(*p); p = previous(*p))
        start = *p;
    for (auto p = next(end); p && inWord(*p); p = next(*p))
        end = *p;
    *from = start;
    *to = {end.row, end.column + 1};
}

void TerminalSelection::clear()
{
    *this = TerminalSelection();
}

void TerminalSelection::start(TerminalTextPoint from, TerminalTextPoint to, Unit unit)
{
    m_started = true;
    m_unit = unit;
    // The span is ordered the same way whichever direction the drag went.
    m_anchorFrom = std::min(from, to);
    m_anchorTo = std::max(from, to);
    m_extentFrom = m_anchorFrom;
    m_extentTo = m_anchorTo;
}

void TerminalSelection::extend(TerminalTextPoint from, TerminalTextPoint to)
{
    // extend does nothing until start has been called.
    if (!m_started)
        return;
    m_extentFrom = std::min(from, to);
    m_extentTo = std::max(from, to);
}

TerminalTextPoint TerminalSelection::begin() const
{
    return std::min(m_anchorFrom, m_extentFrom);
}

TerminalTextPoint TerminalSelection::end() const
{
    return std::max(m_anchorTo, m_extentTo);
}

bool TerminalSelection::containsCell(int row, int column) const
{
    if (!m_started)
        return false;
    const TerminalTextPoint cell{row, column};
    // The end is exclusive: a selection from (2, 0) to (2, 3) holds columns 0-2.
    return begin() <= cell && cell < end();
}

int TerminalSelection::firstRow() const
{
    return m_started ? begin().row : -1;
}

int TerminalSelection::lastRow() const
{
    return m_started ? end().row : -1;
}

void TerminalSelection::dropRows(int count)
{
    if (!m_started || count <= 0)
        return;
    // When the first selected row would go above row 0, the whole selection is cleared rather than
    // cut down to the remaining rows.
    if (begin().row - count < 0) {
        clear();
        return;
    }
    for (TerminalTextPoint* p : {&m_anchorFrom, &m_anchorTo, &m_extentFrom, &m_extentTo})
        p->row -= count;
}
