#include "vt/ClusterReader.h"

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
        char bytes[12] = "\r\x1b[Ka";
        int n = 5;
        if (c < 0x800) {
            bytes[n++] = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            bytes[n++] = char(0xE0 | (c >> 12));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            bytes[n++] = char(0xF0 | (c >> 18));
            bytes[n++] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        }
        bytes[n++] = char(0x80 | (c & 0x3F));
        m_glyphs.clear();
        vterm_input_write(m_vt, bytes, size_t(n));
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

inline int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& out)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        out = b;
        return 1;
    }
    int length = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;   // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;   // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = p[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < 0xA0)   // C1 controls are not text
        return 0;
    out = c;
    return length;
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

int ClusterReader::readRun(const unsigned char* p, const unsigned char* end, int room, Cluster* out, int maxCount,
                           size_t& bytes, int& columns)
{
    int count = 0;
    while (count < maxCount) {
        const unsigned char* at = p + bytes;
        Cluster& c = out[count];
        if (at >= end || !readCluster(at, end, c) || at + c.bytes >= end || columns + c.width > room)
            break;
        columns += c.width;
        bytes += size_t(c.bytes);
        ++count;
    }
    return count;
}

} // namespace vt
