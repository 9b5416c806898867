#pragma once

#include "vt/GlyphCache.h"
#include "vt/TerminalPalette.h"
#include "vt/VtTypes.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

// Draws terminal lines and the cursor: the font and its cell metrics, the
// colours (default text and background, the 256-colour palette, cursor and
// selection), backgrounds and decorations with QPainter, and text from a
// cache of rendered glyphs (GlyphCache), so that nothing is laid out or
// rasterised while painting unless a cluster is new. Each glyph's coverage
// mask is blended in its text colour straight into the frame's pixels when
// the painter draws on an image in memory (a window's backing store, a
// picture); on any other device it goes through QPainter. It knows nothing
// of the engine's state; the view hands it one line at a time with the
// highlights (find matches, selection) on it.
class TerminalPainter
{
public:
    // Cells [column, column + length) filled with `color` over the
    // backgrounds and under the text.
    struct Highlight
    {
        int column = 0;
        int length = 0;
        QColor color;
    };

    struct Cursor
    {
        int viewRow = 0;
        int column = 0;
        int width = 1;            // 2 over a wide character
        CursorStyle shape = CursorStyle::block;
        bool focused = true;      // an unfocused block is drawn hollow
        bool reverseScreen = false;
        QString text;             // the character under a block cursor, or empty
        bool bold = false;
    };

    TerminalPainter();

    // Sets the font of every style; metrics are taken for `device`.
    void setFont(const QFont& font, const QPaintDevice* device);
    const QFont& font() const { return m_font; }
    qreal cellWidth() const { return m_cellWidth; }
    qreal cellHeight() const { return m_cellHeight; }
    qreal ascent() const { return m_ascent; }
    // The pixel rectangle of `width` cells from (viewRow, column), on whole
    // pixels horizontally so that neighbouring cells neither gap nor overlap.
    QRectF cellRect(int viewRow, int column, int width = 1) const;

    void setDefaultColors(const QColor& foreground, const QColor& background);
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    void setCursorColor(const QColor& color) { m_cursorColor = color; }
    QColor cursorColor() const { return m_cursorColor; }
    void setSelectionColor(const QColor& color) { m_selectionColor = color; }
    QColor selectionColor() const { return m_selectionColor; }
    static QColor findMatchColor(bool current);
    static QColor dimmed(const QColor& color, const QColor& background);
    const TerminalPalette& palette() const { return m_palette; }
    // The screen's background (the text colour under reverse video).
    QColor screenBackground(bool reverseScreen) const { return reverseScreen ? m_foreground : m_background; }

    // Draws a line: its backgrounds, highlights, decorations and text. Each
    // glyph is blended from the glyph cache into its cells and stays inside
    // them, so rows may be drawn in any order.
    void paintRow(QPainter& painter, int viewRow, const vt::TerminalLine& line, bool reverseScreen,
                  const std::vector<Highlight>& highlights);
    void paintCursor(QPainter& painter, const Cursor& cursor);

    // The rendered glyphs this painter draws from (shared with every
    // painter of the same font and device pixel ratio).
    GlyphCache& glyphCache() const { return *m_glyphs; }

private:
    // The pixels a painter draws on, when glyphs can be blended into them
    // directly: an image in memory in a 32-bit RGB format, drawn on at the
    // glyph cache's device pixel ratio and whole-pixel offsets. Only what
    // the painter may touch (its clip) is written.
    class Frame
    {
    public:
        // Whether `painter` paints on such pixels; else glyphs go through it.
        bool attach(QPainter& painter, qreal devicePixelRatio);
        // Blends a glyph whose cells start at the logical point (x, y).
        void blend(qreal x, qreal y, const GlyphCache::Picture& glyph, QRgb color) const;

    private:
        uchar* m_bits = nullptr;
        qsizetype m_bytesPerLine = 0;
        qreal m_scale = 1;
        int m_dx = 0;
        int m_dy = 0;
        std::vector<QRect> m_clip;   // device pixels
    };

    // The glyph cache for `devicePixelRatio`, taken anew when it changed.
    void useDevicePixelRatio(qreal devicePixelRatio);
    // Draws a glyph at the logical point (x, y) of the painter's device.
    void drawGlyph(QPainter& painter, bool direct, qreal x, qreal y, const GlyphCache::Picture& glyph, QRgb color);

    TerminalPalette m_palette;
    QFont m_font;
    std::shared_ptr<GlyphCache> m_glyphs;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    QColor m_foreground{0xee, 0xee, 0xee};
    QColor m_background{0x11, 0x11, 0x11};
    QColor m_cursorColor{0xcc, 0xcc, 0xcc};
    QColor m_selectionColor{51, 102, 204, 102};
    Frame m_frame;
    // A glyph in its colour for devices that are not drawn on directly.
    QImage m_tinted;
};
