#include "vt/DirectText.h"

#include "vt/ClusterReader.h"
#include "vt/Grid.h"

#include <algorithm>
#include <string>

namespace vt {

namespace {

// Runs of text at least this long are written into the grid directly;
// shorter ones are not worth the detour.
constexpr size_t minDirectRun = 16;

// Bytes of text: printable ASCII and anything of UTF-8.
constexpr bool textByte(unsigned char b)
{
    return b >= 0x20 && b != 0x7F;
}

// Whether the ASCII of the run from `from` on, starting at column `col`,
// reaches the last of `cols` columns with UTF-8 after it in the run. libvterm
// reads ASCII that leads a piece of text apart from the UTF-8 after it, and
// then a mark right after that ASCII joins its letter only short of the
// last column.
bool asciiLeadReachesEdge(const unsigned char* p, size_t from, size_t size, int col, int cols)
{
    size_t ascii = 0;
    while (from + ascii < size && p[from + ascii] < 0x80)
        ++ascii;
    return from + ascii < size && col + int(ascii) >= cols;
}

} // namespace

void DirectText::noteProbe(const VTermGlyphInfo* info, VTermPos pos)
{
    const bool samePlace = m_probe.glyphs == 0 || (pos.row == m_probe.pos.row && pos.col == m_probe.pos.col);
    m_probe.plain = (m_probe.glyphs == 0 || m_probe.plain) && samePlace && !info->protected_cell && !info->dwl
        && !info->dhl;
    ++m_probe.glyphs;
    m_probe.pos = pos;
    m_probe.width = info->width;
    int i = 0;
    for (; i < VTERM_MAX_CHARS_PER_CELL && info->chars[i] != 0; ++i)
        m_probe.chars[i] = info->chars[i];
    for (; i < VTERM_MAX_CHARS_PER_CELL; ++i)
        m_probe.chars[i] = 0;
}

// Output on its way to libvterm. Long runs of text (printable ASCII and
// UTF-8) take the short way into the grid (printRun()); the rest goes to
// libvterm as it is.
void DirectText::write(const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t handed = 0;   // bytes before this one are with libvterm
    size_t i = 0;
    while (i < size) {
        if (m_text.readingText() && textByte(bytes[i])) {
            size_t end = i + 1;
            while (end < size && textByte(bytes[end]))
                ++end;
            size_t firstHigh = i;
            while (firstHigh < end && bytes[firstHigh] < 0x80)
                ++firstHigh;
            // libvterm's UTF-8 decoders must wait for nothing before the
            // run and after it: a sequence cut short makes them read what
            // comes next in ways of their own. The run goes to libvterm in
            // pieces, so both decoders may read part of it; ASCII alone only
            // meets the decoder of pieces that start with ASCII.
            const bool hasUtf8 = firstHigh < end;
            const bool cleanBefore = end - i >= minDirectRun && m_enabled && m_text.decodersClean(hasUtf8);
            m_text.afterText(bytes + i, end - i, hasUtf8);
            if (cleanBefore && m_text.decodersClean(hasUtf8)
                && m_text.asciiPrintsAsItself() && !m_text.specialModesMayBeOn()) {
                vterm_input_write(m_vt, data + handed, i - handed);
                handed = i + printRun(data + i, end - i, firstHigh - i);
            }
            i = end;
            continue;
        }
        i += m_text.observeSome(bytes + i, size - i);
    }
    vterm_input_write(m_vt, data + handed, size - handed);
}

// Prints a run of text as libvterm would, most of it written into the grid
// directly. libvterm prints the first character (with its marks) itself,
// which shows where the run starts and that it is plain text in the current
// pen (not the parameters of a sequence, not on a double-width line, not
// shifting anything along in insert mode, not protected). Its cursor is then
// moved over the characters written here, all short of the last column;
// the rest of the run is left to it, in one write with what follows (as it
// would have read it), so that its cursor, its pending wrap and the glyph
// it remembers for combining marks end as if it had printed all. Returns
// how many bytes of the run libvterm has been given or moved over.
// firstHigh: the offset of the first byte of UTF-8 in the run (from there
// libvterm reads the run as UTF-8, ASCII too).
size_t DirectText::printRun(const char* run, size_t size, size_t firstHigh)
{
    const auto* p = reinterpret_cast<const unsigned char*>(run);
    const unsigned char* end = p + size;
    ClusterReader::Cluster first;
    if (!ClusterReader::read(p, end, first) || size_t(first.bytes) >= size)
        return 0;
    // The first cluster goes to libvterm apart from the rest, which then
    // starts a piece of its own. Where G0 is designated, ASCII leading it
    // is read apart from UTF-8 after it, where read on with the cluster's
    // UTF-8 it would not have been: such a run is left to libvterm whole
    // when that ASCII may reach the edge.
    if (firstHigh < size_t(first.bytes) && m_text.asciiLedPiecesSplit()) {
        VTermPos before;
        vterm_state_get_cursorpos(m_state, &before);
        if (asciiLeadReachesEdge(p, size_t(first.bytes), size, before.col + first.width, m_host.textGrid().cols()))
            return 0;
    }
    m_probe = Probe();
    const unsigned effectsBefore = m_sideEffects;
    m_probing = true;
    vterm_input_write(m_vt, run, size_t(first.bytes));
    m_probing = false;
    const size_t given = size_t(first.bytes);
    bool same = m_probe.glyphs > 0 && m_probe.plain && m_probe.width == first.width
        && m_probe.chars[0] == first.base && m_sideEffects == effectsBefore && !m_host.replayingGlyph();
    for (int m = 0; same && m < first.markCount; ++m)
        same = m_probe.chars[1 + m] == first.marks[m];
    // A cell full of marks has no 0 after its last character.
    if (same && 1 + first.markCount < VTERM_MAX_CHARS_PER_CELL)
        same = m_probe.chars[1 + first.markCount] == 0;
    Grid& g = m_host.textGrid();
    const int row = m_probe.pos.row;
    const int col = m_probe.pos.col + first.width;
    if (!same || row < 0 || row >= g.rows())
        return given;
    // The characters written here end one short of the last column at most:
    // the one that reaches it is libvterm's, for its pending wrap; so is the
    // last cluster of the run, for marks that may follow it.
    const int room = g.cols() - 1 - col;
    int columns = 0;
    size_t bytes = 0;
    int marked = 0;   // marks of the cells read, in m_marks
    const bool plainAscii = firstHigh >= size;
    // Where the cells are read to: m_cells, or on a part of the row that
    // nothing was written to yet, the row itself. Cells read there but not
    // kept are made plain again, as that part of a row must be.
    Cell* cells = nullptr;
    Cell* fresh = nullptr;
    int readTo = 0;   // columns of the row written from col on
    const auto keepFresh = [&](int kept) {
        if (fresh && readTo > kept)
            std::fill(fresh + kept, fresh + readTo, Cell());
    };
    if (plainAscii) {
        // ASCII alone: a character a column, no marks to look for.
        columns = std::max(std::min(int(size - given) - 1, room), 0);
        bytes = size_t(columns);
    } else {
        if (m_cells.size() < size_t(g.cols())) {
            m_cells.resize(size_t(g.cols()));
            m_marks.resize(size_t(g.cols()));
        }
        fresh = g.freshCells(row, col);
        cells = fresh ? fresh : m_cells.data();
        ClusterReader::readCells(p + given, end, room, m_host.textPen(), cells, m_marks.data(), marked, bytes,
                                 columns);
        // The cluster read last, not kept, may have written two cells more.
        readTo = std::min(columns + 2, g.cols() - col);
        // From the first UTF-8 on, libvterm reads the run as UTF-8. Where the
        // rest it is given starts with ASCII, it reads that part apart, and
        // a mark right after it joins its letter only short of the last
        // column: there the rest must start with UTF-8.
        while (columns > 0 && given + bytes > firstHigh && p[given + bytes] < 0x80
               && asciiLeadReachesEdge(p, given + bytes, size, col + columns, g.cols())) {
            const int head = cells[columns - 1].ch == Cell::wideTail ? columns - 2 : columns - 1;
            const Cell& last = cells[head];
            bytes -= size_t(ClusterReader::cellBytes(last, m_marks.data(), marked));
            if (last.attrs & Attr::Combined)
                --marked;
            columns = head;
        }
    }
    if (columns < 4) {
        keepFresh(0);
        return given;
    }
    const std::string forward = "\x1b[" + std::to_string(columns) + "C";
    vterm_input_write(m_vt, forward.data(), forward.size());
    VTermPos cursor;
    vterm_state_get_cursorpos(m_state, &cursor);
    if (cursor.row != row || cursor.col != col + columns) {
        // libvterm stopped short: back to where the run goes on.
        if (cursor.row == row && cursor.col > col) {
            const std::string back = "\x1b[" + std::to_string(cursor.col - col) + "D";
            vterm_input_write(m_vt, back.data(), back.size());
        }
        keepFresh(0);
        return given;
    }
    const int lastWidth = plainAscii || cells[columns - 1].ch != Cell::wideTail ? 1 : 2;
    if (plainAscii) {
        g.putAscii(row, col, run + given, columns, m_host.textPen());
    } else {
        keepFresh(columns);
        g.putCells(row, col, cells, columns, m_marks.data(), marked);
        // The text as read is what the scroll-back keeps of these cells.
        if (fresh && m_host.keepsRowText())
            g.noteText(row, col, col + columns, p + given, bytes);
    }
    // As after libvterm's glyphs: the last one may leave a wrap waiting.
    m_host.textPrinted(row, col + columns - lastWidth, lastWidth);
    return given + bytes;
}

} // namespace vt
