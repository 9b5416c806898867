#pragma once

#include <QColor>
#include <QRgb>

#include <array>

// The terminal's 256 indexed colours: sixteen named colours (eight normal,
// eight bright), a 6 × 6 × 6 colour cube (16-231) and a 24-step grey ramp
// (232-255), as xterm-compatible programs expect them. The default text and
// background colours are not part of the palette; the widget keeps them.
class TerminalPalette
{
public:
    TerminalPalette();

    // Colour of index 0-255; an index outside that range gives the default
    // palette's colour of the index modulo 256.
    QRgb color(int index) const;
    // Replaces one of the sixteen named colours (0-15); other indexes are ignored.
    void setNamedColor(int index, QRgb color);

    // The colour a fresh palette has at `index`.
    static QRgb defaultColor(int index);

private:
    std::array<QRgb, 256> m_colors;
};
