#pragma once

#include "vt/VtTypes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vt {

// Lines scrolled off the top of the primary screen, newest last, up to a
// fixed number of lines; the oldest falls out when a new one arrives.
//
// A line is kept compactly, not as cells: runs of equal attributes, each a
// few bytes (colours only as wide as they need) followed by its text in
// UTF-8; a double-width character takes one byte more than its text, and
// cells made by reading text may be kept as that text (see StoredRun).
// Trailing empty cells without colour are not stored. Lines lie back
// to back in blocks of 16 KiB, each behind its length, so a line costs its
// bytes and an 8-byte slot, no allocation of its own; a block is freed when
// its last line falls out. A 200-column line with a few dozen colour
// changes takes about 300 bytes.
class Scrollback
{
public:
    // Cells [from, to) of a line, all in one pen, made by reading text
    // (see ClusterReader::readCells): `size` bytes of UTF-8 at `bytes`, each
    // character a cell of its width, a combining mark joining the cell
    // before. Such a stretch is kept as the text itself.
    struct StoredRun
    {
        int from = 0;
        int to = 0;
        const uint8_t* bytes = nullptr;
        size_t size = 0;
    };

    explicit Scrollback(int capacity);

    int capacity() const { return m_capacity; }
    int size() const { return m_size; }
    // Changes how many lines are kept; a smaller capacity drops the oldest
    // lines that no longer fit.
    void setCapacity(int capacity);

    // Appends a line of `cols` cells. Returns true when the oldest line
    // was dropped to make room (always, with a capacity of 0).
    // `known`, when given, is kept as its text instead of cell by cell.
    bool push(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
              bool doubleWidth, bool wrapped = false, const StoredRun* known = nullptr);
    // Whether line `index` continues on the next line (a soft wrap).
    bool isWrapped(int index) const;
    void setWrapped(int index, bool wrapped);
    // Copies line `index` (0 = oldest) into `out`, cut or padded to `cols`.
    void line(int index, int cols, TerminalLine& out) const;
    // Removes the newest line into `out`. False when empty.
    bool popNewest(int cols, TerminalLine& out);
    void clear();

    // Heap bytes held by the stored lines, including the per-line overhead.
    size_t memoryBytes() const;

    // The compact form of one line, on its own (exposed for tests).
    static std::vector<uint8_t> encode(const Cell* cells, int cols,
                                       const std::vector<CombiningMarks>& combining, bool doubleWidth,
                                       bool wrapped = false);
    // Encodes into the front of `out`, which grows when it is too small
    // and never shrinks; returns the bytes written.
    static size_t encodeInto(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
                             bool doubleWidth, bool wrapped, std::vector<uint8_t>& out,
                             const StoredRun* known = nullptr);
    static void decode(const uint8_t* data, size_t size, int cols, TerminalLine& out);

private:
    // Where a line lies: a block (counted from the first block ever made)
    // and the offset of its length there.
    struct Slot
    {
        uint32_t block = 0;
        uint32_t offset = 0;
    };
    struct Block
    {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint32_t used = 0;
        uint32_t lines = 0;   // lines stored here and not yet dropped
    };
    const Slot& slotAt(int index) const { return m_slots[size_t((m_head + index) % m_capacity)]; }
    // The stored bytes of a line, behind its length.
    uint8_t* lineData(const Slot& slot, uint32_t& size) const;
    Block& blockOf(const Slot& slot) { return m_blocks[slot.block - m_firstBlock]; }
    void append(const uint8_t* data, uint32_t size, Slot& slot);
    // Forgets the line in `slot`, the oldest or the newest one stored.
    void release(const Slot& slot, bool newest);

    int m_capacity = 0;
    int m_head = 0;   // slot of the oldest line
    int m_size = 0;
    std::vector<Slot> m_slots;
    std::deque<Block> m_blocks;
    uint32_t m_firstBlock = 0;   // number of m_blocks.front()
    Block m_spare;               // an emptied block kept for the next one
    size_t m_bytes = 0;          // bytes of the blocks in m_blocks and m_spare
    std::vector<uint8_t> m_scratch;
};

} // namespace vt
