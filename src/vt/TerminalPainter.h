#pragma once

#include "vt/TerminalPalette.h"
#include "vt/VtTypes.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointF>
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

    // Character clusters laid out and kept for reuse (for tests), at most
    // twice this many.
    static constexpr int clusterGeneration = 8192;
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
    // The glyphs of one cluster, borrowed from the cache until its next lookup.
    struct GlyphSpan
    {
        const ClusterGlyph* glyphs = nullptr;
        size_t count = 0;
        const ClusterGlyph* begin() const { return glyphs; }
        const ClusterGlyph* end() const { return glyphs + count; }
    };
    // Laid-out clusters of one generation, keyed by their code points and
    // style: an open-addressed table over flat arrays, so that a lookup
    // builds no string and a full generation is emptied without freeing.
    class ClusterTable
    {
    public:
        struct Key
        {
            char32_t base = 0;
            const char32_t* marks = nullptr;
            size_t markCount = 0;
            int style = 0;
            quint32 hash = 0;
        };
        static Key key(char32_t base, const char32_t* marks, size_t markCount, int style);

        // The cluster's glyphs, or none (count 0 and a null pointer) when it
        // is not in the table.
        GlyphSpan find(const Key& key) const;
        GlyphSpan insert(const Key& key, const ClusterGlyph* glyphs, size_t count);
        size_t size() const { return m_entries.size(); }
        void clear();

    private:
        struct Entry
        {
            quint32 hash = 0;
            char32_t base = 0;
            quint32 marks = 0;        // first mark in m_marks
            quint32 markCount = 0;
            quint32 glyphs = 0;       // first glyph in m_glyphs
            quint32 glyphCount = 0;
            int style = 0;
        };
        bool matches(const Entry& entry, const Key& key) const;
        GlyphSpan span(const Entry& entry) const;
        // Puts entry index + 1 in the first free slot from the hash's on.
        void place(quint32 hash, quint32 index);
        void grow();

        std::vector<Entry> m_entries;
        std::vector<char32_t> m_marks;
        std::vector<ClusterGlyph> m_glyphs;
        // Entry index + 1 for each slot, 0 for a free one; a power of two
        // at least twice the entries.
        std::vector<quint32> m_slots;
    };

    // A cluster's glyphs: from the newer generation, else copied over from
    // the older one, else laid out. When the newer generation is full it
    // becomes the older one and the oldest are forgotten.
    GlyphSpan glyphsForCluster(const ClusterTable::Key& key, const vt::TerminalLine& line, int column);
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
    ClusterTable m_recentClusters;
    ClusterTable m_olderClusters;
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
