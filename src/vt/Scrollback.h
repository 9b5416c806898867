#pragma once

#include "vt/VtTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vt {

// Lines scrolled off the top of the primary screen, newest last, up to a
// fixed number of lines; the oldest falls out when a new one arrives.
//
// A line is kept compactly, not as cells: one allocation holding the runs of
// equal attributes (a few bytes each, colours only as wide as they need)
// followed by the text in UTF-8. Trailing empty cells without colour are not
// stored. A 200-column line with a few dozen colour changes takes well under
// a kilobyte.
class Scrollback
{
public:
    explicit Scrollback(int capacity);

    int capacity() const { return m_capacity; }
    int size() const { return m_size; }
    // Changes how many lines are kept; a smaller capacity drops the oldest
    // lines that no longer fit.
    void setCapacity(int capacity);

    // Appends a line of `cols` cells. Returns true when the oldest line
    // was dropped to make room (always, with a capacity of 0).
    bool push(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
              bool doubleWidth, bool wrapped = false);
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
    static void encodeInto(const Cell* cells, int cols, const std::vector<CombiningMarks>& combining,
                           bool doubleWidth, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch,
                           bool wrapped = false);
    static void decode(const uint8_t* data, size_t size, int cols, TerminalLine& out);

private:
    struct Line
    {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint32_t capacity = 0;
    };
    const Line& at(int index) const { return m_lines[size_t((m_head + index) % m_capacity)]; }
    Line& at(int index) { return m_lines[size_t((m_head + index) % m_capacity)]; }

    int m_capacity = 0;
    int m_head = 0;   // storage slot of the oldest line
    int m_size = 0;
    size_t m_bytes = 0;
    std::vector<Line> m_lines;
    std::vector<uint8_t> m_scratch;
    std::vector<uint8_t> m_scratchText;
};

} // namespace vt
