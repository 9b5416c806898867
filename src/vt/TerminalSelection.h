#pragma once

#include <compare>

namespace vt {
class TerminalEmulator;
}

// A point between two cells of the terminal's text: `row` counts lines from the
// oldest scroll-back line (absolute), `column` is the caret position before
// the cell of that index (0 = line start, columns = line end).
struct TerminalTextPoint
{
    int row = 0;
    int column = 0;

    auto operator<=>(const TerminalTextPoint&) const = default;
};

// The text range selected with the mouse. A selection starts with an anchor
// span (a single point for a character selection, a word for a double-click,
// a whole line for a triple-click) and is extended by spans of the same kind
// under the pointer; the selected range runs from the smaller to the larger
// end of the two spans. spanAt() works out the span a click selects; the
// rest of the class keeps and orders them.
class TerminalSelection
{
public:
    enum class Unit { Character, Word, Line };

    // The span a click at `cell` selects in `terminal`'s lines: the caret
    // point itself, the word under it (on across the edge of a row that
    // wraps; a wide character is part of a word), or the whole line with
    // the rows it wraps onto.
    static void spanAt(const vt::TerminalEmulator& terminal, TerminalTextPoint cell, Unit unit,
                       TerminalTextPoint* from, TerminalTextPoint* to);

    void clear();
    // Starts a selection with the given anchor span (from <= to).
    void start(TerminalTextPoint from, TerminalTextPoint to, Unit unit);
    // Extends the selection with the span under the pointer.
    void extend(TerminalTextPoint from, TerminalTextPoint to);

    bool isStarted() const { return m_started; }
    // True when the selection covers at least one cell.
    bool hasSelection() const { return m_started && begin() < end(); }
    Unit unit() const { return m_unit; }

    TerminalTextPoint begin() const;
    TerminalTextPoint end() const;

    // Whether the cell at (row, column) lies inside the selection.
    bool containsCell(int row, int column) const;
    // First and last row touched, for repainting; both -1 without a selection.
    int firstRow() const;
    int lastRow() const;

    // Lines were removed from the top of the scroll-back: every row moves up
    // by `count`. A selection that loses its start row is cleared.
    void dropRows(int count);

private:
    bool m_started = false;
    Unit m_unit = Unit::Character;
    TerminalTextPoint m_anchorFrom;
    TerminalTextPoint m_anchorTo;
    TerminalTextPoint m_extentFrom;
    TerminalTextPoint m_extentTo;
};
