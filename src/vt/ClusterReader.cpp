#include "vt/ClusterReader.h"

#include "platform/Utf8Scan.h"

#include <vterm.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace vt {

namespace {

// What libvterm makes of each character below this limit (the planes in
// use): not asked yet, one or two columns, a combining mark, or anything
// else (no width, or not a character of its own).
constexpr char32_t classifiedLimit = 0x40000;
enum Kind : uint8_t { unasked = 0, narrow = 1, wide = 2, combining = 3, other = 4 };
std::atomic<uint8_t> kinds[classifiedLimit];

// A terminal of libvterm's own, one row, asked once per character: printed
// after a letter, does it join the letter, and how wide is it?
class Lab
{
public:
    Lab()
    {
        m_vt = vterm_new(1, 8);
        vterm_set_utf8(m_vt, 1);
        m_state = vterm_obtain_state(m_vt);
        static const VTermStateCallbacks callbacks = {&Lab::putglyph, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr};
        vterm_state_set_callbacks(m_state, &callbacks, this);
        vterm_state_reset(m_state, 1);
    }
    ~Lab() { vterm_free(m_vt); }
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    Kind classify(char32_t c)
    {
        uint8_t bytes[12] = "\r\x1b[Ka";
        const uint8_t* end = utf8scan::put(bytes + 5, c);
        m_glyphs.clear();
        vterm_input_write(m_vt, reinterpret_cast<const char*>(bytes), size_t(end - bytes));
        if (m_glyphs.empty())
            return other;
        const Glyph& last = m_glyphs.back();
        if (last.chars[0] == 'a' && last.chars[1] == c && last.chars[2] == 0)
            return combining;
        if (m_glyphs.size() != 2 || last.chars[0] != c || last.chars[1] != 0)
            return other;
        return last.width == 1 ? narrow : last.width == 2 ? wide : other;
    }

private:
    struct Glyph
    {
        uint32_t chars[3];
        int width;
    };
    static int putglyph(VTermGlyphInfo* info, VTermPos, void* user)
    {
        Glyph g{{info->chars[0], 0, 0}, info->width};
        if (info->chars[0] != 0 && info->chars[1] != 0) {
            g.chars[1] = info->chars[1];
            g.chars[2] = info->chars[2];
        }
        static_cast<Lab*>(user)->m_glyphs.push_back(g);
        return 1;
    }

    VTerm* m_vt = nullptr;
    VTermState* m_state = nullptr;
    std::vector<Glyph> m_glyphs;
};

[[gnu::noinline]] uint8_t askLab(char32_t c)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    static Lab lab;
    const uint8_t kind = lab.classify(c);
    kinds[c].store(kind, std::memory_order_relaxed);
    return kind;
}

inline uint8_t kindOf(char32_t c)
{
    if (c >= classifiedLimit)
        return other;
    const uint8_t kind = kinds[c].load(std::memory_order_relaxed);
    return kind != unasked ? kind : askLab(c);
}

} // namespace

namespace {

inline bool continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

inline int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& out)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        out = b;
        return 1;
    }
    const ptrdiff_t left = end - p;
    if (b < 0xE0) {
        // Two bytes; below C2 it would be an overlong form, below U+00A0 a C1 control.
        if (b < 0xC2 || left < 2 || !continuation(p[1]))
            return 0;
        const char32_t c = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
        if (c < 0xA0)
            return 0;
        out = c;
        return 2;
    }
    if (b < 0xF0) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
            return 0;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F))   // overlong, surrogate
            return 0;
        out = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (b > 0xF4 || left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
        return 0;
    if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F))   // overlong, beyond U+10FFFF
        return 0;
    out = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    return 4;
}

inline bool readCluster(const unsigned char* p, const unsigned char* end, ClusterReader::Cluster& out)
{
    if (p >= end)
        return false;
    char32_t base = 0;
    int at = decodeUtf8(p, end, base);
    if (at == 0)
        return false;
    int width = 1;
    if (base >= 0x80) {
        const uint8_t kind = kindOf(base);
        if (kind != narrow && kind != wide)
            return false;
        width = kind;
    }
    out.base = base;
    out.width = width;
    out.markCount = 0;
    while (p + at < end && p[at] >= 0x80) {
        char32_t mark = 0;
        const int length = decodeUtf8(p + at, end, mark);
        if (length == 0)
            return false;   // cut off, or what libvterm replaces in a way of its own
        const uint8_t kind = kindOf(mark);
        if (kind == other)
            return false;
        if (kind != combining)
            break;
        if (out.markCount == ClusterReader::maxMarks)
            return false;   // libvterm drops the marks beyond
        out.marks[out.markCount++] = mark;
        at += length;
    }
    out.bytes = at;
    return true;
}

} // namespace

int ClusterReader::decode(const unsigned char* p, const unsigned char* end, char32_t& out)
{
    return decodeUtf8(p, end, out);
}

bool ClusterReader::read(const unsigned char* p, const unsigned char* end, Cluster& out)
{
    return readCluster(p, end, out);
}

void ClusterReader::readCells(const unsigned char* p, const unsigned char* end, int room, const Pen& pen,
                              Cell* cells, CellMarks* marks, int& markCount, size_t& bytes, int& columns)
{
    const Cell narrowCell{0, pen.fg, pen.bg, pen.attrs, pen.link};
    const Cell wideCell{0, pen.fg, pen.bg, uint16_t(pen.attrs | Attr::Wide), pen.link};
    const Cell tailCell{Cell::wideTail, pen.fg, pen.bg, pen.attrs, pen.link};
    // One character at a time. A base character is written to its cell at
    // once; its cluster counts when the next base shows that its marks are
    // all there (so the last one before end never counts). Counts are kept
    // in locals: the compiler cannot tell they are not among the cells.
    const unsigned char* q = p;
    const unsigned char* counted = q;   // the end of the clusters that count
    int column = 0;                     // of the cluster being read
    int width = 0;                      // of the cluster being read; 0 before the first
    int marked = 0;
    int found = 0;                      // marks of the cluster being read, in marks[marked]
    while (q < end) {
        char32_t c = *q;
        int length = 1;
        uint8_t kind = narrow;
        if (c >= 0x80) {
            length = decodeUtf8(q, end, c);
            if (length == 0)
                break;   // cut off, or what libvterm replaces in a way of its own
            kind = kindOf(c);
            if (kind == combining) {
                if (width == 0 || found == maxMarks)
                    break;   // libvterm drops marks beyond what a cell keeps
                marks[marked].marks[found++] = c;
                q += length;
                continue;
            }
            if (kind != narrow && kind != wide)
                break;
        }
        if (width != 0) {
            if (found > 0) {
                cells[column].attrs |= Attr::Combined;
                marks[marked].col = column;
                marks[marked++].count = found;
                found = 0;
            }
            column += width;
            counted = q;
        }
        if (column + kind > room)
            break;
        Cell& cell = cells[column];
        if (kind == wide) {
            cell = wideCell;
            cells[column + 1] = tailCell;
        } else {
            cell = narrowCell;
        }
        cell.ch = c;
        width = kind;
        q += length;
    }
    bytes = size_t(counted - p);
    columns = column;
    markCount = marked;
}

int ClusterReader::columnsOf(char32_t c)
{
    if (c < 0x80)
        return 1;   // as readCells reads ASCII, without asking
    switch (kindOf(c)) {
    case narrow:
        return 1;
    case wide:
        return 2;
    case combining:
        return 0;
    default:
        return -1;
    }
}

int ClusterReader::cellBytes(const Cell& cell, const CellMarks* marks, int markCount)
{
    int n = utf8scan::length(cell.ch);
    if ((cell.attrs & Attr::Combined) && markCount > 0) {
        const CellMarks& last = marks[markCount - 1];
        for (int i = 0; i < last.count; ++i)
            n += utf8scan::length(last.marks[i]);
    }
    return n;
}

} // namespace vt
