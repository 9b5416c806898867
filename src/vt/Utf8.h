#pragma once

// Writing code points as UTF-8, for the engine's own byte forms.

#include <cstdint>

namespace vt {

// Bytes of c in UTF-8 (a code point beyond U+FFFF takes four).
constexpr int utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes c at p and returns the end. Any code point that is not a Unicode
// scalar value is written as U+FFFD.
[[gnu::always_inline]] inline uint8_t* putUtf8(uint8_t* p, char32_t c)
{
    if (c < 0x80) {
        *p++ = uint8_t(c);
    } else if (c < 0x800) {
        p[0] = uint8_t(0xC0 | (c >> 6));
        p[1] = uint8_t(0x80 | (c & 0x3F));
        p += 2;
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        p[0] = uint8_t(0xE0 | (c >> 12));
        p[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        p[2] = uint8_t(0x80 | (c & 0x3F));
        p += 3;
    } else if (c <= 0x10FFFF) {
        p[0] = uint8_t(0xF0 | (c >> 18));
        p[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        p[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        p[3] = uint8_t(0x80 | (c & 0x3F));
        p += 4;
    } else {
        p[0] = 0xEF;   // U+FFFD
        p[1] = 0xBF;
        p[2] = 0xBD;
        p += 3;
    }
    return p;
}

} // namespace vt
