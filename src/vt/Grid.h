#pragma once

#include "vt/Scrollback.h"
#include "vt/VtTypes.h"

#include <vector>

namespace vt {

// The cells of one screen. Rows are reached through an index table, so
// scrolling a full-width region (the whole screen, or a scroll region)
// moves row numbers, never cells. Combining marks live beside the cells,
// per row, and move with their row.
class Grid
{
public:
    Grid(int cols, int rows);

    int cols() const { return m_cols; }
    int rows() const { return m_rows; }

    // Read-only: every write goes through the methods below, which make the
    // row forget the text it noted (see noteText()) where they write.
    const Cell* row(int r) const { return m_cells.data() + size_t(m_index[r]) * m_cols; }
    const std::vector<CombiningMarks>& combining(int r) const { return m_combining[m_index[r]]; }
    bool isDoubleWidth(int r) const { return m_flags[m_index[r]] & DoubleWidthLine; }
    // Row r continues on row r + 1: the text ran past the right edge.
    bool isWrapped(int r) const { return m_flags[m_index[r]] & WrappedLine; }
    void setWrapped(int r, bool on) { setFlag(r, WrappedLine, on); }
    // Columns of row r that may hold anything but a plain empty cell; every
    // cell from here to the end is Cell() without marks.
    int usedWidth(int r) const { return m_used[m_index[r]]; }
    void setDoubleWidth(int r, bool on) { setFlag(r, DoubleWidthLine, on); }

    // Writes one glyph (width 1 or 2) at (r, c); marks may be empty.
    // A wide character partly overwritten is blanked, never left half.
    void putGlyph(int r, int c, char32_t ch, const char32_t* marks, int markCount, int width,
                  const Pen& pen, bool isProtected)
    {
        if (markCount == 0 && !isProtected && (width == 1 ? putNarrow(r, c, ch, pen) : putWide(r, c, ch, pen)))
            return;
        putGlyphSlow(r, c, ch, marks, markCount, width, pen, isProtected);
    }
    // A cell that is neither half of a wide character nor carries marks:
    // writing over it touches nothing else.
    static bool holdsOneNarrow(const Cell& cell)
    {
        return !(cell.attrs & (Attr::Wide | Attr::Combined)) && cell.ch != Cell::wideTail;
    }
    // The common case: one narrow, unprotected character without marks over
    // such a cell. Returns false, and writes nothing, for anything else.
    bool putNarrow(int r, int c, char32_t ch, const Pen& pen)
    {
        if (r < 0 || r >= m_rows || c < 0 || c >= m_cols)
            return false;
        const int storage = m_index[r];
        Cell& cell = m_cells[size_t(storage) * m_cols + c];
        if (!holdsOneNarrow(cell))
            return false;
        touchStorage(storage, c, c + 1);
        cell = Cell{ch, pen.fg, pen.bg, pen.attrs, pen.link};
        int& used = m_used[storage];
        if (used <= c)
            used = c + 1;
        return true;
    }

    // The same for a wide character over two such cells.
    bool putWide(int r, int c, char32_t ch, const Pen& pen)
    {
        if (r < 0 || r >= m_rows || c < 0 || c + 1 >= m_cols)
            return false;
        const int storage = m_index[r];
        Cell* cells = &m_cells[size_t(storage) * m_cols + c];
        if (!holdsOneNarrow(cells[0]) || !holdsOneNarrow(cells[1]))
            return false;
        touchStorage(storage, c, c + 2);
        cells[0] = Cell{ch, pen.fg, pen.bg, uint16_t(pen.attrs | Attr::Wide), pen.link};
        cells[1] = Cell{Cell::wideTail, pen.fg, pen.bg, pen.attrs, pen.link};
        int& used = m_used[storage];
        if (used <= c + 1)
            used = c + 2;
        return true;
    }
    // Writes n printable ASCII characters from (r, c) on, all on the row,
    // as n calls of putGlyph would.
    void putAscii(int r, int c, const char* text, int n, const Pen& pen);
    // The cells of row r from column c on when nothing was written there
    // yet (all plain, see usedWidth()), to be written in place and handed
    // to putCells; null otherwise.
    Cell* freshCells(int r, int c)
    {
        if (r < 0 || r >= m_rows || c < 0 || c >= m_cols || c < m_used[m_index[r]])
            return nullptr;
        touch(r, c, m_cols);
        return writableRow(r) + c;
    }
    // Writes n cells read from text (characters with their wide tails,
    // unprotected), from (r, c) on, all on the row, as putGlyph for each
    // character would; marks' columns count from cells[0].
    void putCells(int r, int c, const Cell* cells, int n, const CellMarks* marks, int markCount);

    // Remembers the text (`size` bytes) that cells [c0, c1) of row r were
    // just read from, for the scroll-back to keep as it is (see
    // Scrollback::StoredRun). A row remembers one such text, the last, until
    // anything writes to those cells or their marks.
    void noteText(int r, int c0, int c1, const uint8_t* bytes, size_t size);
    // The text row r remembers, if any; false otherwise.
    bool notedText(int r, Scrollback::StoredRun& out) const;

    // Fills row r with `blank` and forgets its marks, line attributes and wrap.
    void clearRow(int r, const Cell& blank);
    // Sets cells [c0, c1) of rows [r0, r1) to `blank`; a selective erase
    // keeps protected cells. A row erased to its end no longer wraps.
    void erase(int r0, int r1, int c0, int c1, const Cell& blank, bool selective);
    // Rotates rows [r0, r1) by n (n > 0: up, rows leaving the top come back
    // at the bottom; n < 0: down). The caller clears the rows that came round.
    void rotateRows(int r0, int r1, int n);
    // Copies the cell rectangle at src to dest (same size, may overlap).
    void moveRect(int destRow, int destCol, int srcRow, int srcCol, int height, int width);

    bool isRowBlank(int r) const;
    // Copies row r into a line (cells, marks, line attribute).
    void copyRow(int r, TerminalLine& out) const;
    // Replaces row r with a line (cut or padded with `blank` to cols()).
    void setRow(int r, const TerminalLine& line, const Cell& blank);

    // Keeps the top-left part; new cells are `blank`.
    void resize(int cols, int rows, const Cell& blank);
    void clear(const Cell& blank);

private:
    // For the writes above, each after touch() on what it writes.
    Cell* writableRow(int r) { return m_cells.data() + size_t(m_index[r]) * m_cols; }
    std::vector<CombiningMarks>& writableMarks(int r) { return m_combining[m_index[r]]; }
    enum LineFlag : uint8_t { DoubleWidthLine = 1, WrappedLine = 2 };
    void setFlag(int r, uint8_t flag, bool on)
    {
        uint8_t& f = m_flags[m_index[r]];
        f = on ? uint8_t(f | flag) : uint8_t(f & ~flag);
    }
    void putGlyphSlow(int r, int c, char32_t ch, const char32_t* marks, int markCount, int width,
                      const Pen& pen, bool isProtected);
    void removeMarks(int r, int c0, int c1);
    void setMarks(int r, int c, const char32_t* marks, int count);
    void blankCell(Cell* cells, int r, int c);

    int m_cols = 0;
    int m_rows = 0;
    std::vector<Cell> m_cells;
    std::vector<int> m_index;                           // logical row -> storage row
    std::vector<std::vector<CombiningMarks>> m_combining;  // per storage row
    std::vector<uint8_t> m_flags;                       // per storage row, LineFlag bits
    std::vector<int> m_used;                            // per storage row, see usedWidth()
    // Per storage row, see noteText(): the columns (none when c1 is not
    // after c0) and the text.
    struct NoteColumns
    {
        int c0 = 0;
        int c1 = 0;
    };
    std::vector<NoteColumns> m_noted;
    std::vector<std::vector<uint8_t>> m_notes;
    // Anything written to cells [c0, c1) of a row makes it forget its text
    // if that covers any of them.
    void touch(int r, int c0, int c1) { touchStorage(m_index[r], c0, c1); }
    void touchStorage(int storage, int c0, int c1)
    {
        NoteColumns& n = m_noted[size_t(storage)];
        if (c0 < n.c1 && c1 > n.c0)
            n.c1 = n.c0;
    }
};

} // namespace vt
