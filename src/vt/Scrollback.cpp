#include "vt/Scrollback.h"

#include <algorithm>
#include <cstring>

namespace vt {

namespace {

// Layout of one stored line:
//   flags (1 byte: bit 0 double-width line, bit 1 wrapped), run count (varint), the runs,
//   then the text: per stored cell its character in UTF-8 (0x00 for an empty
//   cell), each combining mark as 0x01 followed by its UTF-8. Right halves
//   of wide characters are not stored.
// A run: a kind byte (bits 0-1 foreground kind, 2-3 background kind, bit 4
//   attributes present in 2 bytes, bit 6 in 1 byte, bit 5 link present), the
//   cell count (varint), the attributes (1 or 2 bytes), the link (2 bytes),
//   foreground and background (0, 1 or 3 bytes by kind).
// In a block, each line is preceded by its length (varint).
constexpr uint8_t markPrefix = 0x01;
constexpr uint8_t wideAttrs = 0x10;
constexpr uint8_t hasLink = 0x20;
constexpr uint8_t narrowAttrs = 0x40;
constexpr uint32_t blockSize = 16 * 1024;
constexpr uint8_t doubleWidthFlag = 1;
constexpr uint8_t wrappedFlag = 2;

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

uint8_t* putUtf8(uint8_t* p, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        *p++ = uint8_t(c);
    } else if (c < 0x800) {
        *p++ = uint8_t(0xC0 | (c >> 6));
        *p++ = uint8_t(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = uint8_t(0xE0 | (c >> 12));
        *p++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
        *p++ = uint8_t(0x80 | (c & 0x3F));
    } else {
        *p++ = uint8_t(0xF0 | (c >> 18));
        *p++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
        *p++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
        *p++ = uint8_t(0x80 | (c & 0x3F));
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

bool sameRun(const Cell& a, const Cell& b)
{
    return a.fg == b.fg && a.bg == b.bg && ((a.attrs ^ b.attrs) & ~Attr::Combined) == 0 && a.link == b.link;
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
    std::vector<uint8_t> text;
    encodeInto(cells, cols, combining, doubleWidth, out, text, wrapped);
    return out;
}

void Scrollback::encodeInto(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
                            bool doubleWidth, std::vector<uint8_t>& out, std::vector<uint8_t>& text,
                            bool wrapped)
{
    int end = cols;
    while (end > 0 && isPlainBlank(cells[end - 1]))
        --end;

    // Worst cases: a run per cell (1 + 5 + 2 + 2 + 3 + 3 bytes), four bytes
    // per character, five per combining mark.
    size_t markBytes = 0;
    for (const auto& m : combining)
        markBytes += m.marks.size() * 5;
    out.resize(6 + size_t(end) * 16);
    text.resize(size_t(end) * 4 + markBytes);
    uint8_t* runs = out.data() + 6;
    uint8_t* t = text.data();

    uint32_t runCount = 0;
    size_t markIndex = 0;
    int c = 0;
    while (c < end) {
        const Cell& first = cells[c];
        if (first.ch == Cell::wideTail) {  // orphaned half: not stored
            ++c;
            continue;
        }
        // Gather one run of cells with the same attributes.
        uint32_t count = 0;
        int k = c;
        for (; k < end; ++k) {
            const Cell& cell = cells[k];
            if (cell.ch == Cell::wideTail)
                continue;
            if (!sameRun(cell, first))
                break;
            ++count;
            const char32_t ch = cell.ch;
            if (ch < 0x80) {
                *t++ = uint8_t(ch);
            } else {
                t = putUtf8(t, ch);
            }
            if (cell.attrs & Attr::Combined) {
                while (markIndex < combining.size() && combining[markIndex].col < k)
                    ++markIndex;
                if (markIndex < combining.size() && combining[markIndex].col == k) {
                    for (char32_t m : combining[markIndex].marks) {
                        *t++ = markPrefix;
                        t = putUtf8(t, m);
                    }
                }
            }
        }
        const uint16_t attrs = uint16_t(first.attrs & ~Attr::Combined);
        uint8_t kind = uint8_t(first.fg.kind() | (first.bg.kind() << 2));
        if (attrs)
            kind |= attrs > 0xFF ? wideAttrs : narrowAttrs;
        if (first.link)
            kind |= hasLink;
        *runs++ = kind;
        runs = putVarint(runs, count);
        if (attrs) {
            *runs++ = uint8_t(attrs);
            if (attrs > 0xFF)
                *runs++ = uint8_t(attrs >> 8);
        }
        if (first.link) {
            *runs++ = uint8_t(first.link);
            *runs++ = uint8_t(first.link >> 8);
        }
        runs = putColor(runs, first.fg);
        runs = putColor(runs, first.bg);
        ++runCount;
        c = k;
    }

    // Header right before the runs: flags and run count.
    uint8_t header[6];
    uint8_t* h = header;
    *h++ = uint8_t((doubleWidth ? doubleWidthFlag : 0) | (wrapped ? wrappedFlag : 0));
    h = putVarint(h, runCount);
    const size_t headerSize = size_t(h - header);
    const size_t skip = 6 - headerSize;
    std::memcpy(out.data() + skip, header, headerSize);
    const size_t runBytes = size_t(runs - out.data()) - skip;
    const size_t textBytes = size_t(t - text.data());
    // Move everything to the front, then the text behind the runs.
    if (skip)
        std::memmove(out.data(), out.data() + skip, runBytes);
    out.resize(runBytes + textBytes);
    if (textBytes)
        std::memcpy(out.data() + runBytes, text.data(), textBytes);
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
    uint32_t runCount = 0;
    if (!getVarint(p, end, runCount))
        return;

    // First pass over the runs to find where the text starts.
    struct Run { uint32_t count; uint16_t attrs; uint16_t link; Color fg; Color bg; };
    std::vector<Run> runs;
    runs.reserve(std::min<uint32_t>(runCount, 1024));
    for (uint32_t i = 0; i < runCount; ++i) {
        if (p >= end)
            return;
        const uint8_t kind = *p++;
        Run run{};
        if (!getVarint(p, end, run.count))
            return;
        if (kind & wideAttrs) {
            if (end - p < 2)
                return;
            run.attrs = uint16_t(p[0] | (p[1] << 8));
            p += 2;
        } else if (kind & narrowAttrs) {
            if (end - p < 1)
                return;
            run.attrs = p[0];
            p += 1;
        }
        if (kind & hasLink) {
            if (end - p < 2)
                return;
            run.link = uint16_t(p[0] | (p[1] << 8));
            p += 2;
        }
        if (!getColor(p, end, kind & 3, run.fg) || !getColor(p, end, (kind >> 2) & 3, run.bg))
            return;
        runs.push_back(run);
    }

    int col = 0;
    for (const Run& run : runs) {
        for (uint32_t i = 0; i < run.count; ++i) {
            if (p >= end || col >= cols)
                return;
            char32_t ch = (*p == 0) ? (++p, char32_t(0)) : getUtf8(p, end);
            std::u32string marks;
            while (p < end && *p == markPrefix) {
                ++p;
                if (p < end)
                    marks.push_back(getUtf8(p, end));
            }
            Cell cell;
            cell.ch = ch;
            cell.fg = run.fg;
            cell.bg = run.bg;
            cell.link = run.link;
            cell.attrs = run.attrs;
            const bool wide = (run.attrs & Attr::Wide) != 0;
            if (wide && col + 1 >= cols) {  // no room for the right half
                cell = Cell();
                cell.bg = run.bg;
                marks.clear();
            }
            if (!marks.empty()) {
                cell.attrs |= Attr::Combined;
                out.combining.push_back(CombiningMarks{col, std::move(marks)});
            }
            out.cells[size_t(col)] = cell;
            if (cell.attrs & Attr::Wide) {
                Cell tail = cell;
                tail.ch = Cell::wideTail;
                tail.attrs = uint16_t(cell.attrs & ~(Attr::Wide | Attr::Combined));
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
                      bool doubleWidth, bool wrapped)
{
    if (m_capacity == 0)
        return true;
    if (m_slots.size() < size_t(m_capacity) && m_size == int(m_slots.size()))
        m_slots.resize(std::min<size_t>(size_t(m_capacity), std::max<size_t>(64, m_slots.size() * 2)));

    encodeInto(cells, cols, combining, doubleWidth, m_scratch, m_scratchText, wrapped);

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
    append(m_scratch.data(), uint32_t(m_scratch.size()), m_slots[slot]);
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
