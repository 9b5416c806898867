/*
 * Builds the 256 default colours from the sixteen-entry table, the cube levels and a grey ramp. A
 * palette copies them when it is constructed, and afterwards only its first sixteen entries can be
 * replaced.
 */
#include "vt/TerminalPalette.h"

namespace {

// Chosen to stay readable on both dark and light default backgrounds.
constexpr QRgb namedColors[16] = {
    qRgb(0x00, 0x00, 0x00), qRgb(0xcd, 0x31, 0x31), qRgb(0x19, 0xb4, 0x6e), qRgb(0xd8, 0xc0, 0x1c),
    qRgb(0x2f, 0x6f, 0xd0), qRgb(0xb8, 0x44, 0xbc), qRgb(0x1a, 0xa2, 0xc4), qRgb(0xd8, 0xd8, 0xd8),
    qRgb(0x6e, 0x6e, 0x6e), qRgb(0xf0, 0x55, 0x55), qRgb(0x33, 0xd6, 0x8e), qRgb(0xf2, 0xe2, 0x48),
    qRgb(0x5c, 0x9a, 0xf2), qRgb(0xd9, 0x74, 0xdc), qRgb(0x3d, 0xc8, 0xe4), qRgb(0xff, 0xff, 0xff),
};

constexpr int cubeLevels[6] = {0, 95, 135, 175, 215, 255};

} // namespace

QRgb TerminalPalette::defaultColor(int index)
{
    // Masking maps any int into 0-255, so -1 becomes 255 and 256 becomes 0.
    index &= 0xff;
    if (index < 16)
        return namedColors[index];
    if (index < 232) {
        const int i = index - 16;
        // Index 196 gives i = 180, which picks cubeLevels[5], cubeLevels[0] and cubeLevels[0],
        // giving (255, 0, 0).
        return qRgb(cubeLevels[i / 36], cubeLevels[(i / 6) % 6], cubeLevels[i % 6]);
    }
    // Index 232 gives 8 and index 255 gives 8 + 23 × 10 = 238.
    const int grey = 8 + (index - 232) * 10;
    return qRgb(grey, grey, grey);
}

TerminalPalette::TerminalPalette()
{
    for (int i = 0; i < 256; ++i)
        m_colors[size_t(i)] = defaultColor(i);
}

QRgb TerminalPalette::color(int index) const
{
    return m_colors[size_t(index & 0xff)];
}

void TerminalPalette::setNamedColor(int index, QRgb color)
{
    if (index >= 0 && index < 16)
        m_colors[size_t(index)] = color;
}
