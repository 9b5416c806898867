#pragma once

#include "vt/TerminalPalette.h"
#include "vt/VtTypes.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

class QPainter;
class QPaintDevice;

// Draws terminal lines and the cursor with QPainter: the font and its cell
// metrics, the colours (default text and background, the 256-colour palette,
// cursor and selection) and the glyph caches that keep shaping out of
// painting. It knows nothing of the engine's state; the view hands it one
// line at a time with the highlights (find matches, selection) on it.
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
        vt::CursorShape shape = vt::CursorShape::Block;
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

    void paintRow(QPainter& painter, int viewRow, const vt::TerminalLine& line, bool reverseScreen,
                  const std::vector<Highlight>& highlights);
    void paintCursor(QPainter& painter, const Cursor& cursor);

private:
    const QList<QGlyphRun>& glyphsForCluster(const QString& text, int style);

    TerminalPalette m_palette;
    QFont m_font;
    QFont m_boldFont;
    QFont m_italicFont;
    QFont m_boldItalicFont;
    // Glyphs of the four styles (regular, bold, italic, bold italic): the
    // printable ASCII glyphs of the terminal font, and every other character
    // cluster as laid out once (with fallback fonts) and then reused.
    std::array<QRawFont, 4> m_rawFonts;
    std::array<std::array<quint32, 128>, 4> m_asciiGlyphs{};
    std::array<QHash<QString, QList<QGlyphRun>>, 4> m_clusterGlyphs;
    struct GlyphBucket
    {
        QRgb color = 0;
        int style = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<GlyphBucket> m_buckets;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    QColor m_foreground{0xee, 0xee, 0xee};
    QColor m_background{0x11, 0x11, 0x11};
    QColor m_cursorColor{0xcc, 0xcc, 0xcc};
    QColor m_selectionColor{51, 102, 204, 102};
};
