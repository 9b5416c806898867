#pragma once

// Reading strict UTF-8 one code point at a time, in place: for bytes that
// must not be copied into a QString (secrets), and for checks that need the
// code points themselves; and writing code points as UTF-8, for byte forms
// of our own (the terminal engine's cells, secrets built from typed text).

#include <QByteArrayView>

#include <cstdint>

namespace utf8scan {

// The code point that starts at `at` into *c, and its length in bytes; 0 for
// a sequence that is not strict UTF-8 (cut short, overlong, a surrogate,
// beyond U+10FFFF).
inline int read(QByteArrayView bytes, qsizetype at, char32_t* c)
{
    const auto byte = [&bytes](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(at);
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

// Whether the bytes are strict UTF-8 throughout.
inline bool isValid(QByteArrayView bytes)
{
    char32_t c = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = read(bytes, at, &c);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Bytes of c in UTF-8 (a code point beyond U+FFFF takes four).
constexpr int length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes c at p and returns the end. Any code point that is not a Unicode
// scalar value is written as U+FFFD.
[[gnu::always_inline]] inline uint8_t* put(uint8_t* p, char32_t c)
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
        p[0] = 0xEF; // U+FFFD
        p[1] = 0xBF;
        p[2] = 0xBD;
        p += 3;
    }
    return p;
}

} // namespace utf8scan
