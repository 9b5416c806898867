/*
 * Implements the grid's writes, erases, row moves, resizing and per-row noted text on top of the
 * storage-row index table. Each write calls touch() or touchStorage() on the columns it covers, so
 * a row forgets its noted text as soon as those cells change. The per-row used width lets clears
 * and scans stop early, and stays correct only because every write raises it to cover what it
 * wrote. Combining marks sit in a per-storage-row list ordered by column, which the writes keep in
 * order as they add, remove or move entries.
 */
#include "vt/Grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace vt {

// A plain cell is all zero bytes, so rows of them are cleared with memset.
static_assert(std::is_trivially_copyable_v<Cell>);
// clearRow() and erase() compare against Cell() and then zero memory directly, which is only right
// because of this.
static_assert(std::bit_cast<std::array<uint8_t, sizeof(Cell)>>(Cell()) == std::array<uint8_t, sizeof(Cell)>{});

Grid::Grid(int cols, int rows)
{
    // m_rows and m_cols start at 0, so resize() copies nothing and just builds every table, with
    // at least one row and one column.
    resize(cols, rows, Cell());
}

// Keeps only the old background colour. Its marks go first so the list holds no entry for a
// now-empty cell. Callers have already touched column c.
void Grid::blankCell(Cell* cells, int r, int c)
{
    Cell& cell = cells[c];
    if (cell.attrs & Attr::Combined)
        removeMarks(r, c, c + 1);
    Cell blank;
    blank.bg = cell.bg;
    cell = blank;
}

void Grid::putGlyphSlow(int r, int c, char32_t ch, const char32_t* marks, int markCount, int width,
                    const Pen& pen, bool isProtected)
{
    if (r < 0 || r >= m_rows || c < 0 || c >= m_cols)
        return;
    // A wide character at the last column is written narrow: with 80 columns, c = 79 gives width
    // 1.
    if (width == 2 && c + 1 >= m_cols)
        width = 1;
    touch(r, c - 1, c + width + 1);   // with the halves of wide characters it blanks
    Cell* cells = writableRow(r);
    // Keep wide characters whole: a half that is overwritten takes the other with it.
    if (cells[c].ch == Cell::wideTail && c > 0)
        blankCell(cells, r, c - 1);
    // last is the rightmost cell written. If it is a wide head, its tail sits beyond the write and
    // is blanked: width 2 at c = 3 over a head at 4 blanks the tail at 5.
    const int last = c + (width == 2 ? 1 : 0);
    if ((cells[last].attrs & Attr::Wide) && last + 1 < m_cols && cells[last + 1].ch == Cell::wideTail)
        blankCell(cells, r, last + 1);

    Cell& cell = cells[c];
    const bool hadMarks = cell.attrs & Attr::Combined;
    cell.ch = ch;
    cell.fg = pen.fg;
    cell.bg = pen.bg;
    cell.link = pen.link;
    uint16_t attrs = pen.attrs;
    if (isProtected)
        attrs |= Attr::Protected;
    if (width == 2)
        attrs |= Attr::Wide;
    if (markCount > 0) {
        attrs |= Attr::Combined;
        setMarks(r, c, marks, markCount);
    } else if (hadMarks) {
        removeMarks(r, c, c + 1);
    }
    cell.attrs = attrs;
    if (width == 2) {
        Cell& tail = cells[c + 1];
        if (tail.attrs & Attr::Combined)
            removeMarks(r, c + 1, c + 2);
        tail.ch = Cell::wideTail;
        tail.fg = pen.fg;
        tail.bg = pen.bg;
        tail.link = pen.link;
        // The tail never carries Wide or Combined; it is recognised by its ch alone.
        tail.attrs = uint16_t(attrs & ~(Attr::Wide | Attr::Combined));
    }
    // The used width only grows here.
    int& used = m_used[m_index[r]];
    used = std::max(used, c + width);
}

void Grid::putAscii(int r, int c, const char* text, int n, const Pen& pen)
{
    // A run that would not fit on the row is dropped whole, not cut.
    if (r < 0 || r >= m_rows || c < 0 || n <= 0 || c + n > m_cols)
        return;
    const int storage = m_index[r];
    touchStorage(storage, c, c + n);
    Cell* cells = m_cells.data() + size_t(storage) * m_cols;
    const Cell plain{0, pen.fg, pen.bg, pen.attrs, pen.link};
    for (int i = 0; i < n; ++i) {
        const auto ch = char32_t(static_cast<unsigned char>(text[i]));
        Cell& cell = cells[c + i];
        // A cell that is part of a wide pair or has marks goes through putGlyphSlow(). Going left
        // to right, a head written first blanks its tail before the loop reaches it.
        if (!holdsOneNarrow(cell)) {
            putGlyphSlow(r, c + i, ch, nullptr, 0, 1, pen, false);
            continue;
        }
        cell = plain;
        cell.ch = ch;
    }
    int& used = m_used[storage];
    used = std::max(used, c + n);
}

void Grid::putCells(int r, int c, const Cell* cells, int n, const CellMarks* marks, int markCount)
{
    if (r < 0 || r >= m_rows || c < 0 || n <= 0 || c + n > m_cols)
        return;
    const int storage = m_index[r];
    touchStorage(storage, c, c + n);
    Cell* dest = m_cells.data() + size_t(storage) * m_cols + c;
    // From usedWidth() on every cell is plain (a fresh line): nothing to look at.
    bool plain = true;
    // Only cells before the used width can be anything but plain. With used 10, c 8 and n 5, just
    // i = 0 and 1 are checked.
    for (int i = 0, used = m_used[storage] - c; i < used && i < n; ++i)
        plain &= holdsOneNarrow(dest[i]);
    if (!plain) {
        // Over wide characters or marks: one character at a time keeps them whole.
        int mark = 0;
        for (int i = 0; i < n; ++i) {
            const Cell& cell = cells[i];
            if (cell.ch == Cell::wideTail)
                continue;
            // Marks are matched by moving forward through the array, so they must come in column
            // order.
            const bool marked = (cell.attrs & Attr::Combined) && mark < markCount && marks[mark].col == i;
            const CellMarks* m = marked ? &marks[mark++] : nullptr;
            putGlyphSlow(r, c + i, cell.ch, m ? m->marks : nullptr, m ? m->count : 0, cell.width(), cell.pen(),
                         false);
        }
        return;
    }
    // freshCells() hands out the destination itself, so text written in place needs no copy.
    if (cells != dest)   // not written in place (freshCells)
        std::memcpy(static_cast<void*>(dest), cells, sizeof(Cell) * size_t(n));
    int& used = m_used[storage];
    used = std::max(used, c + n);
    if (markCount == 0)
        return;
    // None of the cells written over had marks: the new ones go in between.
    auto& list = m_combining[storage];
    // No overwritten cell had marks, so nothing is removed. The new entries are added one after
    // another from the position marksFrom() gives for column c.
    auto at = marksFrom(list, c);
    if (at == list.end()) {
        // The common case, marks after all others: built in place, a
        // character at a time (one or two, which a string keeps in itself).
        for (int i = 0; i < markCount; ++i) {
            CombiningMarks& added = list.emplace_back();
            added.col = c + marks[i].col;
            for (int k = 0; k < marks[i].count; ++k)
                added.marks.push_back(marks[i].marks[k]);
        }
        return;
    }
    size_t pos = size_t(at - list.begin());
    for (int i = 0; i < markCount; ++i, ++pos)
        list.insert(list.begin() + ptrdiff_t(pos),
                    CombiningMarks{c + marks[i].col, std::u32string(marks[i].marks, size_t(marks[i].count))});
}

// An entry already at column c is replaced; otherwise a new one goes before the entry `it` points
// at.
void Grid::setMarks(int r, int c, const char32_t* marks, int count)
{
    touch(r, c, c + 1);
    auto& list = writableMarks(r);
    auto it = marksFrom(list, c);
    if (it != list.end() && it->col == c)
        it->marks.assign(marks, size_t(count));
    else
        list.insert(it, CombiningMarks{c, std::u32string(marks, size_t(count))});
}

void Grid::removeMarks(int r, int c0, int c1)
{
    touch(r, c0, c1);
    auto& list = writableMarks(r);
    // remove_if keeps the remaining entries in their column order.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [c0, c1](const CombiningMarks& m) { return m.col >= c0 && m.col < c1; }),
               list.end());
}

void Grid::clearRow(int r, const Cell& blank)
{
    touch(r, 0, m_cols);
    Cell* cells = writableRow(r);
    int& used = m_used[m_index[r]];
    // Past the used width every cell is already zero, so only the used prefix is cleared. A
    // coloured blank fills the whole row and marks it fully used.
    if (blank == Cell()) {
        std::memset(static_cast<void*>(cells), 0, sizeof(Cell) * size_t(used));
        used = 0;
    } else {
        std::fill(cells, cells + m_cols, blank);
        used = m_cols;
    }
    writableMarks(r).clear();
    // Clears the double-width and wrap flags.
    m_flags[m_index[r]] = 0;
}

void Grid::erase(int r0, int r1, int c0, int c1, const Cell& blank, bool selective)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, m_rows);
    c0 = std::max(c0, 0);
    c1 = std::min(c1, m_cols);
    // An empty column range writes nothing, not even the wrap flag.
    if (c0 >= c1)
        return;
    for (int r = r0; r < r1; ++r) {
        touch(r, c0 - 1, c1 + 1);   // with the halves of wide characters it blanks
        Cell* cells = writableRow(r);
        if (!combining(r).empty())
            removeMarks(r, c0, c1);  // marks of protected cells are rare enough to lose
        // A tail at c0 means its head at c0 - 1 lies outside the range and is blanked. A tail at
        // c1 belongs to a head inside the range, and the tail itself is blanked.
        if (c0 > 0 && cells[c0].ch == Cell::wideTail)
            blankCell(cells, r, c0 - 1);
        if (c1 < m_cols && cells[c1].ch == Cell::wideTail)
            blankCell(cells, r, c1);
        if (c1 == m_cols && !selective)
            setWrapped(r, false);
        int& used = m_used[m_index[r]];
        if (!selective) {
            if (blank == Cell()) {
                // Beyond `used` every cell is already plain.
                const int end = std::min(c1, used);
                if (c0 < end)
                    std::fill(cells + c0, cells + end, blank);
                // The used width shrinks only when the erase reaches its end. With used 20,
                // erasing [5, 30) leaves 5, but erasing [5, 10) keeps 20.
                if (c1 >= used)
                    used = std::min(used, c0);
            } else {
                std::fill(cells + c0, cells + c1, blank);
                used = std::max(used, c1);
            }
        } else {
            // A selective erase writes blank cells that may not be plain, so the used width has to
            // cover them.
            used = std::max(used, c1);
            for (int c = c0; c < c1; ++c)
                if (!(cells[c].attrs & Attr::Protected))
                    cells[c] = blank;
        }
    }
}

void Grid::rotateRows(int r0, int r1, int n)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, m_rows);
    const int height = r1 - r0;
    if (height <= 0 || n == 0)
        return;
    // n is brought into [0, height): with height 5, n = -2 becomes 3, the same as moving down by
    // 2. Marks, flags and used widths follow because they are stored per storage row.
    n %= height;
    if (n < 0)
        n += height;
    std::rotate(m_index.begin() + r0, m_index.begin() + r0 + n, m_index.begin() + r1);
}

void Grid::moveRect(int destRow, int destCol, int srcRow, int srcCol, int height, int width)
{
    if (height <= 0 || width <= 0)
        return;
    auto copyOne = [&](int i) {
        touch(destRow + i, destCol, destCol + width);
        Cell* d = writableRow(destRow + i) + destCol;
        const Cell* s = row(srcRow + i) + srcCol;
        // Marks travel with their cells.
        std::vector<CombiningMarks> moved;
        for (const auto& m : combining(srcRow + i))
            if (m.col >= srcCol && m.col < srcCol + width)
                moved.push_back(CombiningMarks{m.col - srcCol + destCol, m.marks});
        std::memmove(static_cast<void*>(d), s, sizeof(Cell) * size_t(width));
        int& used = m_used[m_index[destRow + i]];
        used = std::max(used, destCol + width);
        auto& list = writableMarks(destRow + i);
        if (!list.empty())
            removeMarks(destRow + i, destCol, destCol + width);
        if (!moved.empty()) {
            list.insert(list.end(), moved.begin(), moved.end());
            // Appended entries can land among existing ones, so the list is sorted again to
            // restore column order.
            std::sort(list.begin(), list.end(),
                      [](const CombiningMarks& a, const CombiningMarks& b) { return a.col < b.col; });
        }
    };
    // When the destination is above the source, copying top-down reads each source row before it
    // can be overwritten. When it is below, copying bottom-up does the same.
    if (destRow <= srcRow) {
        for (int i = 0; i < height; ++i)
            copyOne(i);
    } else {
        for (int i = height - 1; i >= 0; --i)
            copyOne(i);
    }
}

// Only characters are checked, so a row of empty cells with a background colour still counts as
// blank.
bool Grid::isRowBlank(int r) const
{
    const Cell* cells = row(r);
    const int used = usedWidth(r);
    for (int c = 0; c < used; ++c)
        if (cells[c].ch != 0)
            return false;
    return true;
}

void Grid::copyRow(int r, TerminalLine& out) const
{
    const Cell* cells = row(r);
    // Copies all columns, not only the used ones.
    out.cells.assign(cells, cells + m_cols);
    out.combining = combining(r);
    out.doubleWidth = isDoubleWidth(r);
    out.wrapped = isWrapped(r);
}

void Grid::setRow(int r, const TerminalLine& line, const Cell& blank)
{
    touch(r, 0, m_cols);
    Cell* cells = writableRow(r);
    const int n = std::min<int>(m_cols, int(line.cells.size()));
    std::copy(line.cells.begin(), line.cells.begin() + n, cells);
    std::fill(cells + n, cells + m_cols, blank);
    // A wide head in the last kept column would have no tail, so it is blanked.
    if (n > 0 && (cells[n - 1].attrs & Attr::Wide))
        cells[n - 1] = blank;  // its right half did not fit
    m_used[m_index[r]] = blank == Cell() ? n : m_cols;
    auto& list = writableMarks(r);
    list.clear();
    for (const auto& m : line.combining)
        if (m.col < n)
            list.push_back(m);
    setDoubleWidth(r, line.doubleWidth);
    // The wrap survives only if the whole line fitted; a cut line does not continue on the next
    // row.
    setWrapped(r, line.wrapped && n == int(line.cells.size()));
}

void Grid::resize(int cols, int rows, const Cell& blank)
{
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    // The new storage is laid out in logical row order, so the index table is reset to identity
    // below. Rows and columns past the new size are dropped.
    std::vector<Cell> cells(size_t(cols) * size_t(rows), blank);
    std::vector<std::vector<CombiningMarks>> marks(static_cast<size_t>(rows));
    std::vector<uint8_t> flags(size_t(rows), 0);
    std::vector<int> used(size_t(rows), blank == Cell() ? 0 : cols);
    const int keepRows = std::min(rows, m_rows);
    const int keepCols = std::min(cols, m_cols);
    for (int r = 0; r < keepRows; ++r) {
        const Cell* src = row(r);
        Cell* dst = cells.data() + size_t(r) * cols;
        std::copy(src, src + keepCols, dst);
        if (keepCols > 0 && keepCols < m_cols && (dst[keepCols - 1].attrs & Attr::Wide))
            dst[keepCols - 1] = blank;
        for (const auto& m : combining(r))
            if (m.col < keepCols)
                marks[r].push_back(m);
        // Cutting columns removes the wrap, since the row's text no longer reaches its end.
        flags[r] = uint8_t(m_flags[m_index[r]] & (keepCols == m_cols ? 0xFF : ~WrappedLine));
        used[r] = blank == Cell() ? std::min(usedWidth(r), keepCols) : cols;
    }
    m_cells = std::move(cells);
    m_combining = std::move(marks);
    m_flags = std::move(flags);
    m_used = std::move(used);
    // Every row forgets its noted text.
    m_noted.assign(size_t(rows), NoteColumns());
    m_notes.resize(size_t(rows));
    m_cols = cols;
    m_rows = rows;
    m_index.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        m_index[r] = r;
}

void Grid::noteText(int r, int c0, int c1, const uint8_t* bytes, size_t size)
{
    if (r < 0 || r >= m_rows)
        return;
    const int storage = m_index[r];
    NoteColumns& n = m_noted[size_t(storage)];
    // Each call first forgets the previous text, so an invalid range leaves the row with none.
    n = NoteColumns();
    if (c0 < 0 || c1 > m_cols || c0 >= c1)
        return;
    m_notes[size_t(storage)].assign(bytes, bytes + size);
    n = NoteColumns{c0, c1};
}

bool Grid::notedText(int r, Scrollback::StoredRun& out) const
{
    if (r < 0 || r >= m_rows)
        return false;
    const int storage = m_index[r];
    const NoteColumns& n = m_noted[size_t(storage)];
    if (n.c0 >= n.c1)
        return false;
    const std::vector<uint8_t>& bytes = m_notes[size_t(storage)];
    // out points into the row's stored bytes rather than a copy of them.
    out = Scrollback::StoredRun{n.c0, n.c1, bytes.data(), bytes.size()};
    return true;
}

void Grid::clear(const Cell& blank)
{
    for (int r = 0; r < m_rows; ++r)
        clearRow(r, blank);
}

} // namespace vt
