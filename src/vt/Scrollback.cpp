#include "vt/Scrollback.h"

#include "platform/Utf8Scan.h"
#include "vt/ClusterReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vt {

namespace {

// Layout of one stored line: a flags byte (bit 0 double-width line, bit 1
// wrapped), then the runs of cells with equal attributes, one after the
// other. A run is its head followed by its cells; every run but the last
// ends with `runEnd`.
// A run's head: a kind byte (bits 0-1 foreground kind, 2-3 background kind,
//   bit 4 attributes present in 2 bytes, bit 6 in 1 byte, bit 5 link
//   present), the attributes without Wide and Combined (1 or 2 bytes), the
//   link (2 bytes), foreground and background (0, 1 or 3 bytes by kind).
// A cell: its character in UTF-8 (0x00 for an empty cell; `tailByte` for a
//   right half standing alone), behind `wideByte` when it is a double-width
//   character whose right half follows as usual (that half is not stored),
//   or behind `loneWideByte` when it is marked double-width but its right
//   half differs or is missing; then each combining mark as `markByte` and
//   the mark in UTF-8.
// Cells made by reading text (Scrollback::StoredRun) may instead be kept as
//   that text: `keptTextByte`, its length (varint) and the text, each character
//   a cell of the width ClusterReader gives it, a mark joining the cell
//   before.
// The marker bytes never occur in UTF-8, so every byte below 0x80 is a
// character of its own. Trailing empty cells without colour are not stored.
// In a block, each line is preceded by its length (varint).
constexpr uint8_t markByte = 0xF8;
constexpr uint8_t wideByte = 0xF9;
constexpr uint8_t loneWideByte = 0xFA;
constexpr uint8_t tailByte = 0xFB;
constexpr uint8_t runEnd = 0xFC;
constexpr uint8_t keptTextByte = 0xFD;

constexpr uint8_t wideAttrs = 0x10;
constexpr uint8_t hasLink = 0x20;
constexpr uint8_t narrowAttrs = 0x40;
constexpr uint32_t blockSize = 16 * 1024;
constexpr uint8_t doubleWidthFlag = 1;
constexpr uint8_t wrappedFlag = 2;
// Attribute bits a cell carries on its own, not as part of its run.
constexpr uint16_t cellAttrs = Attr::Wide | Attr::Combined;
// At most per cell: a run end, a run head (1 + 2 + 2 + 3 + 3), a wide
// marker and four bytes of UTF-8; per combining mark, its marker and four.
constexpr size_t maxCellBytes = 1 + 11 + 1 + 4;
constexpr size_t maxMarkBytes = 5;
constexpr size_t writeSlack = 1;   // putMarks() writes a second mark that may not be there

uint8_t* putVarint(uint8_t* p, uint32_t v)
{
    while (v >= 0x80) {
        *p++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *p++ = uint8_t(v);
    return p;
}

bool getVarint(const uint8_t*& p, const uint8_t* end, uint32_t& v)
{
    v = 0;
    for (int shift = 0; shift < 35 && p < end; shift += 7) {
        const uint8_t b = *p++;
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Writes a cell's combining marks. The usual accents, one or two marks of
// two UTF-8 bytes each, go without a branch on how many there are: their
// number changes from letter to letter in most text.
uint8_t* putMarks(uint8_t* p, const std::u32string& marks)
{
    const size_t n = marks.size();
    if (n - 1 < 2) {
        const char32_t a = marks[0];
        const char32_t b = marks.data()[1];   // the terminating zero if there is one mark
        if ((a - 0x80 < 0x780) & ((b - 0x80 < 0x780) | (n == 1))) {
            p[0] = markByte;
            p[1] = uint8_t(0xC0 | (a >> 6));
            p[2] = uint8_t(0x80 | (a & 0x3F));
            p[3] = markByte;
            p[4] = uint8_t(0xC0 | (b >> 6));
            p[5] = uint8_t(0x80 | (b & 0x3F));
            return p + 3 * n;
        }
    }
    for (char32_t m : marks) {
        *p++ = markByte;
        p = utf8scan::put(p, m);
    }
    return p;
}

char32_t getUtf8(const uint8_t*& p, const uint8_t* end)
{
    const uint8_t b = *p++;
    int extra = 0;
    char32_t c = b;
    if (b >= 0xF0) {
        extra = 3;
        c = b & 0x07;
    } else if (b >= 0xE0) {
        extra = 2;
        c = b & 0x0F;
    } else if (b >= 0xC0) {
        extra = 1;
        c = b & 0x1F;
    }
    for (int i = 0; i < extra && p < end; ++i)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

uint8_t* putColor(uint8_t* p, Color c)
{
    switch (c.kind()) {
    case Color::Default:
        break;
    case Color::Indexed:
        *p++ = c.index();
        break;
    case Color::Rgb:
        *p++ = c.red();
        *p++ = c.green();
        *p++ = c.blue();
        break;
    }
    return p;
}

bool getColor(const uint8_t*& p, const uint8_t* end, int kind, Color& c)
{
    switch (kind) {
    case Color::Default:
        c = Color();
        return true;
    case Color::Indexed:
        if (end - p < 1)
            return false;
        c = Color::indexed(p[0]);
        p += 1;
        return true;
    case Color::Rgb:
        if (end - p < 3)
            return false;
        c = Color::rgb(p[0], p[1], p[2]);
        p += 3;
        return true;
    default:
        return false;
    }
}

// What a run shares, read as two words: the colours, and the attributes
// with the link.
static_assert(offsetof(Cell, bg) == offsetof(Cell, fg) + sizeof(Color));
static_assert(offsetof(Cell, link) == offsetof(Cell, attrs) + sizeof(uint16_t));

uint64_t coloursOf(const Cell& c)
{
    uint64_t v;
    std::memcpy(&v, &c.fg, sizeof v);
    return v;
}

uint32_t attrsAndLinkOf(const Cell& c)
{
    uint32_t v;
    std::memcpy(&v, &c.attrs, sizeof v);
    return v;
}

// The bits of attrsAndLinkOf() for the given attributes and link.
uint32_t attrsAndLinkBits(uint16_t attrs, uint16_t link)
{
    Cell c;
    c.attrs = attrs;
    c.link = link;
    return attrsAndLinkOf(c);
}

// Whether `next` is the right half the double-width `wide` implies: its
// colours and link, its attributes without Wide and Combined.
bool isImpliedTail(const Cell& wide, const Cell& next)
{
    return next.ch == Cell::wideTail && coloursOf(next) == coloursOf(wide)
        && attrsAndLinkOf(next) == (attrsAndLinkOf(wide) & attrsAndLinkBits(uint16_t(~cellAttrs), 0xFFFF));
}

uint8_t* putRunHead(uint8_t* p, const Cell& first)
{
    const auto attrs = uint16_t(first.attrs & ~cellAttrs);
    uint8_t kind = uint8_t(first.fg.kind() | (first.bg.kind() << 2));
    if (attrs)
        kind |= attrs > 0xFF ? wideAttrs : narrowAttrs;
    if (first.link)
        kind |= hasLink;
    *p++ = kind;
    if (attrs) {
        *p++ = uint8_t(attrs);
        if (attrs > 0xFF)
            *p++ = uint8_t(attrs >> 8);
    }
    if (first.link) {
        *p++ = uint8_t(first.link);
        *p++ = uint8_t(first.link >> 8);
    }
    p = putColor(p, first.fg);
    return putColor(p, first.bg);
}

// Reads text kept as it was read (after `keptTextByte`) into cells from `col`
// on, in the pen of `plain`, as ClusterReader::readCells made them. False
// where the line ends: at `cols`, or at a broken length.
bool readText(const uint8_t*& p, const uint8_t* end, const Cell& plain, int cols, int& col, TerminalLine& out)
{
    uint32_t size = 0;
    if (!getVarint(p, end, size) || size > uint32_t(end - p))
        return false;
    const uint8_t* const textEnd = p + size;
    int cell = -1;   // of the last character, for the marks that follow it
    while (p < textEnd) {
        const char32_t c = getUtf8(p, textEnd);
        const int width = ClusterReader::columnsOf(c);
        if (width == 0 && cell >= 0) {
            Cell& base = out.cells[size_t(cell)];
            if (!(base.attrs & Attr::Combined)) {
                base.attrs |= Attr::Combined;
                out.combining.push_back(CombiningMarks{cell, {}});
            }
            out.combining.back().marks.push_back(c);
            continue;
        }
        if (col >= cols)
            return false;
        Cell& here = out.cells[size_t(col)];
        here = plain;
        here.ch = c;
        if (width == 2) {
            if (col + 1 >= cols) {   // no room for the right half
                here = Cell();
                here.bg = plain.bg;
                return false;
            }
            here.attrs |= Attr::Wide;
            out.cells[size_t(col) + 1] = Cell{Cell::wideTail, plain.fg, plain.bg, plain.attrs, plain.link};
        }
        cell = col;
        col += width == 2 ? 2 : 1;
    }
    return true;
}

bool isPlainBlank(const Cell& c)
{
    return c.ch == 0 && c.fg.isDefault() && c.bg.isDefault() && c.attrs == 0 && c.link == 0;
}

} // namespace

Scrollback::Scrollback(int capacity)
    : m_capacity(std::max(capacity, 0))
{
}

std::vector<uint8_t> Scrollback::encode(const Cell* cells, int cols,
                                        const std::vector<CombiningMarks>& combining, bool doubleWidth,
                                        bool wrapped)
{
    std::vector<uint8_t> out;
    out.resize(encodeInto(cells, cols, combining, doubleWidth, wrapped, out));
    return out;
}

size_t Scrollback::encodeInto(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
                              bool doubleWidth, bool wrapped, std::vector<uint8_t>& out, const StoredRun* known)
{
    int end = cols;
    while (end > 0 && isPlainBlank(cells[end - 1]))
        --end;
    if (known && !(known->from >= 0 && known->from < known->to && known->to <= end
                   && cells[known->from].ch != Cell::wideTail))
        known = nullptr;

    size_t markBytes = 0;
    for (const auto& m : combining)
        markBytes += m.marks.size() * maxMarkBytes;
    const size_t worst = 1 + size_t(end) * maxCellBytes + markBytes + (known ? 6 + known->size : 0) + writeSlack;
    if (out.size() < worst)
        out.resize(worst);
    uint8_t* const start = out.data();
    uint8_t* p = start;
    *p++ = uint8_t((doubleWidth ? doubleWidthFlag : 0) | (wrapped ? wrappedFlag : 0));
    if (end == 0)
        return 1;

    const uint32_t runMask = attrsAndLinkBits(uint16_t(~cellAttrs), 0xFFFF);
    const uint32_t wideBit = attrsAndLinkBits(Attr::Wide, 0);
    const uint32_t combinedBit = attrsAndLinkBits(Attr::Combined, 0);
    uint64_t colours = coloursOf(cells[0]);
    uint32_t attrsAndLink = attrsAndLinkOf(cells[0]) & runMask;
    p = putRunHead(p, cells[0]);
    auto samePen = [&](const Cell& cell, uint32_t own) {
        if (coloursOf(cell) == colours && (own & runMask) == attrsAndLink)
            return;
        *p++ = runEnd;
        p = putRunHead(p, cell);
        colours = coloursOf(cell);
        attrsAndLink = own & runMask;
    };

    // Plain ASCII, one byte a cell, as long as it lasts.
    const int knownFrom = known ? known->from : end;
    int k = 0;
    for (; k < knownFrom; ++k) {
        const Cell& cell = cells[k];
        const uint32_t own = attrsAndLinkOf(cell);
        samePen(cell, own);
        if (cell.ch >= 0x80 || (own & (wideBit | combinedBit)))
            break;
        *p++ = uint8_t(cell.ch);
    }

    // The rest, with other text.
    MarksCursor marks(combining);
    const Cell* const last = cells + end;
    const Cell* const knownCell = known ? cells + known->from : nullptr;
    for (const Cell* cell = cells + k; cell < last; ++cell) {
        if (cell == knownCell) {
            // Its cells are in one pen, and its first is no right half.
            samePen(*cell, attrsAndLinkOf(*cell));
            *p++ = keptTextByte;
            p = putVarint(p, uint32_t(known->size));
            std::memcpy(p, known->bytes, known->size);
            p += known->size;
            marks.skipTo(known->to);
            cell = cells + known->to - 1;
            continue;
        }
        const uint32_t own = attrsAndLinkOf(*cell);
        samePen(*cell, own);
        const char32_t ch = cell->ch;
        if (ch < 0x80 && !(own & (wideBit | combinedBit))) {
            *p++ = uint8_t(ch);
            continue;
        }
        const Cell* const here = cell;
        if (own & wideBit) {
            const bool impliedTail = cell + 1 < last && isImpliedTail(*cell, cell[1]);
            *p++ = impliedTail ? wideByte : loneWideByte;
            cell += impliedTail;
        }
        if (ch == Cell::wideTail)
            *p++ = tailByte;
        else
            p = utf8scan::put(p, ch);
        if (own & combinedBit) {
            if (const CombiningMarks* m = marks.at(int(here - cells)))
                p = putMarks(p, m->marks);
        }
    }
    return size_t(p - start);
}

void Scrollback::decode(const uint8_t* data, size_t size, int cols, TerminalLine& out)
{
    out.cells.assign(size_t(std::max(cols, 0)), Cell());
    out.combining.clear();
    out.doubleWidth = false;
    out.wrapped = false;
    if (size == 0 || cols <= 0)
        return;
    const uint8_t* end = data + size;
    const uint8_t* p = data;
    out.doubleWidth = (*p & doubleWidthFlag) != 0;
    out.wrapped = (*p++ & wrappedFlag) != 0;

    int col = 0;
    while (p < end) {
        // The run's head.
        const uint8_t kind = *p++;
        uint16_t attrs = 0;
        uint16_t link = 0;
        Color fg;
        Color bg;
        if (kind & wideAttrs) {
            if (end - p < 2)
                return;
            attrs = uint16_t(p[0] | (p[1] << 8));
            p += 2;
        } else if (kind & narrowAttrs) {
            if (end - p < 1)
                return;
            attrs = p[0];
            p += 1;
        }
        if (kind & hasLink) {
            if (end - p < 2)
                return;
            link = uint16_t(p[0] | (p[1] << 8));
            p += 2;
        }
        if (!getColor(p, end, kind & 3, fg) || !getColor(p, end, (kind >> 2) & 3, bg))
            return;
        attrs &= uint16_t(~cellAttrs);
        const Cell tail{Cell::wideTail, fg, bg, attrs, link};

        // Its cells.
        while (p < end) {
            uint8_t b = *p;
            if (b == runEnd) {
                ++p;
                break;
            }
            if (b == keptTextByte) {
                ++p;
                if (!readText(p, end, Cell{0, fg, bg, attrs, link}, cols, col, out))
                    return;
                continue;
            }
            if (col >= cols)
                return;
            Cell& cell = out.cells[size_t(col)];
            cell = Cell{0, fg, bg, attrs, link};
            bool impliedTail = false;
            if (b == wideByte || b == loneWideByte) {
                impliedTail = b == wideByte;
                cell.attrs |= Attr::Wide;
                if (++p == end)
                    return;
                b = *p;
            }
            if (b < 0x80) {
                cell.ch = b;
                ++p;
            } else if (b == tailByte) {
                cell.ch = Cell::wideTail;
                ++p;
            } else {
                cell.ch = getUtf8(p, end);
            }
            const bool cut = impliedTail && col + 1 >= cols;   // no room for the right half
            if (p < end && *p == markByte) {
                std::u32string marks;
                while (p < end && *p == markByte) {
                    ++p;
                    if (p < end)
                        marks.push_back(getUtf8(p, end));
                }
                if (!marks.empty() && !cut) {
                    cell.attrs |= Attr::Combined;
                    out.combining.push_back(CombiningMarks{col, std::move(marks)});
                }
            }
            if (cut) {
                cell = Cell();
                cell.bg = bg;
                return;
            }
            if (impliedTail) {
                out.cells[size_t(col) + 1] = tail;
                col += 2;
            } else {
                col += 1;
            }
        }
    }
}

uint8_t* Scrollback::lineData(const Slot& slot, uint32_t& size) const
{
    const Block& block = m_blocks[slot.block - m_firstBlock];
    const uint8_t* p = block.data.get() + slot.offset;
    const uint8_t* end = block.data.get() + block.used;
    if (!getVarint(p, end, size) || size > uint32_t(end - p))
        size = 0;
    return block.data.get() + (p - block.data.get());
}

void Scrollback::append(const uint8_t* data, uint32_t size, Slot& slot)
{
    uint8_t prefix[5];
    const auto prefixSize = uint32_t(putVarint(prefix, size) - prefix);
    const uint32_t need = prefixSize + size;
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < need) {
        Block block;
        if (m_spare.data && m_spare.size >= need) {
            block = std::move(m_spare);
            m_spare = Block();
        } else {
            block.size = std::max(blockSize, need);
            block.data.reset(new uint8_t[block.size]);
            m_bytes += block.size;
        }
        block.used = 0;
        block.lines = 0;
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    slot.block = m_firstBlock + uint32_t(m_blocks.size() - 1);
    slot.offset = block.used;
    std::memcpy(block.data.get() + block.used, prefix, prefixSize);
    if (size)
        std::memcpy(block.data.get() + block.used + prefixSize, data, size);
    block.used += need;
    ++block.lines;
}

void Scrollback::release(const Slot& slot, bool newest)
{
    Block& block = blockOf(slot);
    --block.lines;
    if (newest)
        block.used = slot.offset;   // it was the last line written there
    // Lines leave at the ends only, so do emptied blocks. One of the usual
    // size is kept for the next block.
    auto recycle = [this](Block& emptied) {
        if (!m_spare.data && emptied.size == blockSize) {
            m_spare = std::move(emptied);
        } else {
            m_bytes -= emptied.size;
            emptied = Block();
        }
    };
    while (m_blocks.size() > 1 && m_blocks.front().lines == 0) {
        recycle(m_blocks.front());
        m_blocks.pop_front();
        ++m_firstBlock;
    }
    while (m_blocks.size() > 1 && m_blocks.back().lines == 0) {
        recycle(m_blocks.back());
        m_blocks.pop_back();
    }
    if (m_blocks.size() == 1 && m_blocks.front().lines == 0)
        m_blocks.front().used = 0;
}

bool Scrollback::push(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
                      bool doubleWidth, bool wrapped, const StoredRun* known)
{
    if (m_capacity == 0)
        return true;
    if (m_slots.size() < size_t(m_capacity) && m_size == int(m_slots.size()))
        m_slots.resize(std::min<size_t>(size_t(m_capacity), std::max<size_t>(64, m_slots.size() * 2)));

    const size_t size = encodeInto(cells, cols, combining, doubleWidth, wrapped, m_scratch, known);

    bool dropped = false;
    size_t slot;
    if (m_size == m_capacity) {
        slot = size_t(m_head);
        release(m_slots[slot], false);
        m_head = (m_head + 1) % m_capacity;
        dropped = true;
    } else {
        slot = size_t((m_head + m_size) % m_capacity);
        ++m_size;
    }
    append(m_scratch.data(), uint32_t(size), m_slots[slot]);
    return dropped;
}

bool Scrollback::isWrapped(int index) const
{
    if (index < 0 || index >= m_size)
        return false;
    uint32_t size = 0;
    const uint8_t* data = lineData(slotAt(index), size);
    return size > 0 && (data[0] & wrappedFlag);
}

void Scrollback::setWrapped(int index, bool wrapped)
{
    if (index < 0 || index >= m_size)
        return;
    uint32_t size = 0;
    uint8_t* data = lineData(slotAt(index), size);
    if (size > 0)
        data[0] = wrapped ? uint8_t(data[0] | wrappedFlag) : uint8_t(data[0] & ~wrappedFlag);
}

void Scrollback::line(int index, int cols, TerminalLine& out) const
{
    if (index < 0 || index >= m_size) {
        out.cells.assign(size_t(std::max(cols, 0)), Cell());
        out.combining.clear();
        out.doubleWidth = false;
        out.wrapped = false;
        return;
    }
    uint32_t size = 0;
    const uint8_t* data = lineData(slotAt(index), size);
    decode(data, size, cols, out);
}

bool Scrollback::popNewest(int cols, TerminalLine& out)
{
    if (m_size == 0)
        return false;
    line(m_size - 1, cols, out);
    release(slotAt(m_size - 1), true);
    --m_size;
    if (m_size == 0)
        clear();
    return true;
}

void Scrollback::setCapacity(int capacity)
{
    capacity = std::max(capacity, 0);
    if (capacity == m_capacity)
        return;
    // The newest lines that fit, oldest first, in slots from 0.
    const int keep = std::min(m_size, capacity);
    for (; m_size > keep; --m_size) {
        release(slotAt(0), false);
        m_head = (m_head + 1) % m_capacity;
    }
    std::vector<Slot> kept(static_cast<size_t>(keep));
    for (int i = 0; i < keep; ++i)
        kept[size_t(i)] = slotAt(i);
    m_slots = std::move(kept);
    m_capacity = capacity;
    m_head = 0;
    if (m_size == 0)
        clear();
}

void Scrollback::clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_blocks.clear();
    m_spare = Block();
    m_firstBlock = 0;
    m_head = 0;
    m_size = 0;
    m_bytes = 0;
}

size_t Scrollback::memoryBytes() const
{
    // Each block also costs its record and the allocator's header.
    constexpr size_t allocatorOverhead = 16;
    const size_t blocks = m_blocks.size() + (m_spare.data ? 1 : 0);
    return m_bytes + blocks * (sizeof(Block) + allocatorOverhead) + m_slots.capacity() * sizeof(Slot);
}

} // namespace vt
