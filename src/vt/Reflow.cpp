#include "vt/Reflow.h"

#include <algorithm>

namespace vt {

namespace {

// One line of text as the program wrote it: the cells of all the rows it
// wrapped onto, combining marks by their offset in `cells`.
struct LogicalLine
{
    std::vector<Cell> cells;
    std::vector<CombiningMarks> marks;
    bool doubleWidth = false;

    void clear()
    {
        cells.clear();
        marks.clear();
        doubleWidth = false;
    }
    bool isEmpty() const { return cells.empty() && marks.empty() && !doubleWidth; }
};

// A row of the old text followed to where its text lands: the row at
// absolute index `oldRow`, `col` cells into it.
struct Tracked
{
    int oldRow = -1;
    int col = 0;
    int offset = -1;   // in its logical line, once that is being built
    int newIndex = -1; // index of the new row among all new rows
    int newCol = 0;
};

void appendRow(LogicalLine& line, const TerminalLine& row, bool wrapped)
{
    int end = int(row.cells.size());
    if (wrapped) {
        if (endsInEdgeRoom(row))
            --end;
    } else {
        while (end > 0 && row.cells[size_t(end - 1)] == Cell())
            --end;
    }
    const int base = int(line.cells.size());
    line.cells.insert(line.cells.end(), row.cells.begin(), row.cells.begin() + end);
    for (const CombiningMarks& m : row.combining)
        if (m.col < end)
            line.marks.push_back(CombiningMarks{base + m.col, m.marks});
    line.doubleWidth = line.doubleWidth || row.doubleWidth;
}

// Cuts a logical line into rows of `cols` cells, every row but the last
// marked as wrapping. `rowStarts` gets the offset where each row begins.
void rewrap(LogicalLine& line, int cols, int minLength, std::vector<TerminalLine>& rows,
            std::vector<int>& rowStarts)
{
    rowStarts.clear();
    if (line.doubleWidth) {
        // A double-width line is not rewrapped; it is cut.
        TerminalLine row;
        row.cells.assign(size_t(cols), Cell());
        std::copy_n(line.cells.begin(), std::min<size_t>(line.cells.size(), size_t(cols)), row.cells.begin());
        for (const CombiningMarks& m : line.marks)
            if (m.col < cols)
                row.combining.push_back(m);
        row.doubleWidth = true;
        rows.push_back(std::move(row));
        rowStarts.push_back(0);
        return;
    }
    if (int(line.cells.size()) < minLength)
        line.cells.resize(size_t(minLength), Cell());
    const int length = int(line.cells.size());
    size_t mark = 0;
    int offset = 0;
    do {
        rowStarts.push_back(offset);
        TerminalLine row;
        row.cells.assign(size_t(cols), Cell());
        int c = 0;
        while (c < cols && offset < length) {
            const Cell& cell = line.cells[size_t(offset)];
            if (cell.ch == Cell::wideTail) {   // a right half without its left
                ++offset;
                continue;
            }
            const bool wide = cell.attrs & Attr::Wide;
            const bool hasTail = wide && offset + 1 < length && line.cells[size_t(offset) + 1].ch == Cell::wideTail;
            if (wide && c + 2 > cols) {
                if (c > 0)
                    break;   // on to the next row
                offset += hasTail ? 2 : 1;   // never fits: one column only
                continue;
            }
            while (mark < line.marks.size() && line.marks[mark].col < offset)
                ++mark;
            row.cells[size_t(c)] = cell;
            if (mark < line.marks.size() && line.marks[mark].col == offset)
                row.combining.push_back(CombiningMarks{c, line.marks[mark].marks});
            if (wide) {
                Cell tail = hasTail ? line.cells[size_t(offset) + 1] : cell;
                tail.ch = Cell::wideTail;
                tail.attrs = uint16_t(tail.attrs & ~(Attr::Wide | Attr::Combined));
                row.cells[size_t(c) + 1] = tail;
            }
            c += wide ? 2 : 1;
            offset += hasTail ? 2 : 1;
        }
        rows.push_back(std::move(row));
    } while (offset < length);
    for (size_t i = rows.size() - rowStarts.size(); i + 1 < rows.size(); ++i)
        rows[i].wrapped = true;
}

} // namespace

Reflow::Result Reflow::apply(Grid& screen, Scrollback& scrollback, int newCols, int newRows, Position cursor,
                             bool cursorOnScreen, int anchorRow)
{
    newCols = std::max(newCols, 1);
    newRows = std::max(newRows, 1);
    const int oldRows = screen.rows();
    const int history = scrollback.size();

    // The last screen row with text (or the cursor); blank rows below it go.
    int lastRow = cursorOnScreen ? std::clamp(cursor.row, 0, oldRows - 1) : -1;
    for (int r = oldRows - 1; r > lastRow; --r) {
        if (screen.usedWidth(r) > 0) {
            lastRow = r;
            break;
        }
    }

    enum { Anchor, ScreenTop, Cursor };
    Tracked tracked[3];
    tracked[Anchor].oldRow = anchorRow;
    tracked[ScreenTop].oldRow = history;
    if (cursorOnScreen) {
        tracked[Cursor].oldRow = history + cursor.row;
        tracked[Cursor].col = cursor.col;
    }

    Scrollback kept(scrollback.capacity());
    int pushed = 0;    // new rows that went into `kept`
    int dropped = 0;   // ... and the oldest of them that it could not hold
    std::vector<TerminalLine> screenPart;   // new rows from the first line that reaches the screen
    bool onScreen = false;

    LogicalLine line;
    std::vector<TerminalLine> rows;
    std::vector<int> rowStarts;
    TerminalLine row;
    auto finishLine = [&] {
        int minLength = 0;
        for (const Tracked& t : tracked)
            if (t.offset >= 0 && t.newIndex < 0)
                minLength = std::max(minLength, t.offset + t.col + 1);
        rows.clear();
        rewrap(line, newCols, minLength, rows, rowStarts);
        const int first = pushed + int(screenPart.size());
        for (Tracked& t : tracked) {
            if (t.offset < 0 || t.newIndex >= 0)
                continue;
            const int at = t.offset + t.col;
            const int r = int(std::upper_bound(rowStarts.begin(), rowStarts.end(), at) - rowStarts.begin()) - 1;
            t.newIndex = first + std::max(r, 0);
            t.newCol = std::clamp(at - rowStarts[size_t(std::max(r, 0))], 0, newCols - 1);
        }
        for (TerminalLine& r : rows) {
            if (onScreen) {
                screenPart.push_back(std::move(r));
            } else {
                ++pushed;
                if (kept.push(r.cells.data(), newCols, r.combining, r.doubleWidth, r.wrapped))
                    ++dropped;
            }
        }
        line.clear();
    };
    auto take = [&](int absolute, const TerminalLine& r) {
        for (Tracked& t : tracked)
            if (t.oldRow == absolute)
                t.offset = int(line.cells.size());
        appendRow(line, r, r.wrapped);
    };

    for (int i = 0; i < history; ++i) {
        scrollback.line(i, screen.cols(), row);
        take(i, row);
        if (!row.wrapped)
            finishLine();
    }
    // A line that wraps from the scroll-back onto the screen is rewrapped
    // with the screen's rows.
    onScreen = true;
    for (int r = 0; r <= lastRow; ++r) {
        screen.copyRow(r, row);
        if (r == lastRow)
            row.wrapped = false;
        take(history + r, row);
        if (!row.wrapped)
            finishLine();
    }
    if (!line.isEmpty())
        finishLine();

    // Where the new screen starts, as an index among all new rows.
    const int total = pushed + int(screenPart.size());
    int top;
    if (lastRow == oldRows - 1 || tracked[ScreenTop].newIndex < 0)
        top = total - newRows;
    else
        top = std::max(tracked[ScreenTop].newIndex, total - newRows);
    if (cursorOnScreen && tracked[Cursor].newIndex >= 0)
        top = std::min(top, tracked[Cursor].newIndex);
    top = std::max(top, dropped);

    // Rows above it go to the scroll-back; rows it takes back come from there.
    std::vector<TerminalLine> taken;
    const int firstScreenPart = total - int(screenPart.size());
    for (int i = firstScreenPart; i < top; ++i) {
        const TerminalLine& r = screenPart[size_t(i - firstScreenPart)];
        ++pushed;
        if (kept.push(r.cells.data(), newCols, r.combining, r.doubleWidth, r.wrapped))
            ++dropped;
    }
    while (pushed > top) {
        TerminalLine r;
        if (!kept.popNewest(newCols, r))
            break;
        taken.insert(taken.begin(), std::move(r));
        --pushed;
    }

    Grid fresh(newCols, newRows);
    for (int r = 0; r < newRows; ++r) {
        const int index = top + r;
        const TerminalLine* source = nullptr;
        if (index < firstScreenPart) {
            const int t = index - (firstScreenPart - int(taken.size()));
            if (t >= 0 && t < int(taken.size()))
                source = &taken[size_t(t)];
        } else if (index - firstScreenPart < int(screenPart.size())) {
            source = &screenPart[size_t(index - firstScreenPart)];
        }
        if (source)
            fresh.setRow(r, *source, Cell());
    }
    screen = std::move(fresh);
    scrollback = std::move(kept);

    Result result;
    if (cursorOnScreen && tracked[Cursor].newIndex >= 0)
        result.cursor = {std::clamp(tracked[Cursor].newIndex - top, 0, newRows - 1), tracked[Cursor].newCol};
    else
        result.cursor = {std::clamp(cursor.row, 0, newRows - 1), std::clamp(cursor.col, 0, newCols - 1)};
    if (tracked[Anchor].newIndex >= dropped)
        result.anchorRow = tracked[Anchor].newIndex - dropped;
    return result;
}

} // namespace vt
