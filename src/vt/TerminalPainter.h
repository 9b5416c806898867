#pragma once

#include "vt/TerminalPalette.h"
#include "vt/VtTypes.h"

#include <QColor>
#include <QFont>
#include <QHash>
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
// painting. Text is drawn a frame at a time: one glyph run for each colour
// and font, however the cells are spread over the rows. It knows nothing of the engine's state; the view hands it one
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

    // Draws a line's backgrounds, highlights and decorations at once and
    // queues its text; flushText() draws the queued text of every row since
    // the last flush, one glyph run for each colour and font.
    void paintRow(QPainter& painter, int viewRow, const vt::TerminalLine& line, bool reverseScreen,
                  const std::vector<Highlight>& highlights);
    void flushText(QPainter& painter);
    void paintCursor(QPainter& painter, const Cursor& cursor);

    // Character clusters laid out and kept for reuse (for tests).
    int cachedClusterCount() const;

private:
    // One glyph of a laid-out cluster: the font that has it (an index into
    // m_fonts) and its position from the cell's top left corner.
    struct ClusterGlyph
    {
        int font = 0;
        quint32 glyph = 0;
        QPointF offset;
    };
    using ClusterGlyphs = std::vector<ClusterGlyph>;
    // Laid-out clusters of one style, bounded: when the newer half is full
    // it becomes the older half and the oldest are forgotten; a cluster
    // found in the older half moves back to the newer one.
    struct ClusterCache
    {
        QHash<QString, ClusterGlyphs> recent;
        QHash<QString, ClusterGlyphs> older;
        void clear()
        {
            recent.clear();
            older.clear();
        }
    };
    static constexpr int clusterCacheHalf = 4096;

    const ClusterGlyphs& glyphsForCluster(const QString& text, int style);
    ClusterGlyphs layOutCluster(const QString& text, int style);
    int fontIndex(const QRawFont& font);
    void queueGlyph(QRgb color, int font, quint32 glyph, const QPointF& position);

    TerminalPalette m_palette;
    QFont m_font;
    QFont m_boldFont;
    QFont m_italicFont;
    QFont m_boldItalicFont;
    // The fonts glyphs are drawn from: the terminal font in its four styles
    // (regular, bold, italic, bold italic) first, then the fallback fonts
    // that laid-out clusters turned out to need.
    std::vector<QRawFont> m_fonts;
    // The printable ASCII glyphs of the terminal font in each style, drawn
    // without any layout.
    std::array<std::array<quint32, 128>, 4> m_asciiGlyphs{};
    std::array<ClusterCache, 4> m_clusterGlyphs;
    // Queued text: the glyphs of one colour and font with their positions.
    struct GlyphBucket
    {
        QRgb color = 0;
        int font = 0;
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
    };
    // One queue serves every terminal: painting happens on one thread and a
    // frame's queue is drawn before the frame ends, so its arrays are kept
    // once, not once for each open terminal.
    static inline std::vector<GlyphBucket> m_buckets;
    static inline size_t m_usedBuckets = 0;
    static inline QHash<quint64, size_t> m_bucketIndex;
    static inline quint64 m_lastBucketKey = ~quint64(0);
    static inline size_t m_lastBucket = 0;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    QColor m_foreground{0xee, 0xee, 0xee};
    QColor m_background{0x11, 0x11, 0x11};
    QColor m_cursorColor{0xcc, 0xcc, 0xcc};
    QColor m_selectionColor{51, 102, 204, 102};
};
