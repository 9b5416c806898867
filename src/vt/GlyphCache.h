#pragma once

#include <QChar>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Rendered glyphs of one terminal font at one device pixel ratio: every
// character cluster (a base character with its combining marks) in each of
// the four styles (bold and italic bits), drawn once, from the terminal font
// or whichever fallback font has it, into the box of its one or two cells,
// then only blended onto the screen. A cluster no font has draws a
// replacement box. A plain glyph is kept as one coverage mask (a byte a
// pixel) that the painter blends in any text colour; a colour glyph (emoji)
// keeps its own colours. Only the box around a glyph's ink is kept.
//
// One cache serves every terminal with the same font, cell size and device
// pixel ratio (see forFont()). Its size is counted in glyphs: a generation
// holds as many clusters as the screens have cells at this cell size, so
// that a screenful of any script stays cached at any ratio. Glyphs live in
// two generations; when the newer one is full the older one is forgotten
// and the newer one is kept. Every byte the cache keeps (pixels, tables,
// the canvas it draws on) counts against byteBudget(). Used on the GUI
// thread only.
class GlyphCache
{
public:
    enum Style { regular = 0, bold = 1, italic = 2 };

    // What decides a cache's pixels besides the clusters: the font and its
    // cell metrics (logical pixels), and the device pixel ratio.
    struct Setup
    {
        QFont font;
        qreal cellWidth = 8;
        qreal cellHeight = 16;
        qreal ascent = 12;
        qreal devicePixelRatio = 1;
        bool operator==(const Setup& other) const;
    };

    // A rendered glyph: the box around its ink in device pixels, from the
    // top left corner of its cells, and its pixels row after row: coverage
    // bytes of a plain glyph (drawn in the text colour), premultiplied ARGB
    // words of a colour glyph (drawn as they are). Empty when the glyph has
    // no ink. The pixels stay valid until the next call of ascii() or
    // cluster().
    struct Picture
    {
        const uchar* pixels = nullptr;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool colored = false;
        bool isEmpty() const { return width <= 0; }
        int bytesPerLine() const { return colored ? 4 * width : width; }
    };

    // The fewest screen cells a generation is sized for: those of a
    // 1920 x 1200 screen, whatever screens there are.
    static constexpr qreal minimumScreenArea = 1920.0 * 1200.0;

    explicit GlyphCache(const Setup& setup);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The cache for this setup, shared by every caller that asks for the same
    // one. Caches nobody holds are kept for a while (the most recent two), so
    // a new terminal starts with the glyphs the last one drew.
    static std::shared_ptr<GlyphCache> forFont(const Setup& setup);

    const Setup& setup() const { return m_setup; }

    // The picture of a printable ASCII character.
    Picture ascii(char32_t ch, int style)
    {
        const size_t slot = size_t(style & 3) * 128 + size_t(ch & 127);
        const Stored& glyph = m_ascii[slot];
        if (!glyph.rendered)
            renderAscii(slot, ch, style);
        return pictureOf(m_ascii[slot], m_asciiPixels.data());
    }
    // The picture of a cluster `cells` wide (1 or 2).
    Picture cluster(char32_t base, const char32_t* marks, size_t markCount, int style, int cells);

    // Clusters one generation holds; the cache holds up to twice as many.
    int glyphCapacity() const { return int(m_limits.glyphs); }
    // What the cache may keep at most, in bytes, and what it keeps now.
    qsizetype byteBudget() const;
    qsizetype byteCount() const;
    // Clusters held now, and how many were rendered so far (for tests and
    // benchmarks).
    int glyphCount() const;
    quint64 renderCount() const { return m_renders; }

private:
    // A glyph as kept: its picture's place in the pixels of its table.
    struct Stored
    {
        quint32 offset = 0;
        quint16 width = 0;
        quint16 height = 0;
        qint16 left = 0;
        qint16 top = 0;
        bool colored = false;
        bool rendered = false;
    };
    // What one generation may hold.
    struct Limits
    {
        size_t glyphs = 0;
        size_t pixelBytes = 0;
        size_t marks = 0;
    };
    // One generation: an open-addressed table over flat arrays, and the
    // pixels of its glyphs in one block. Its arrays never grow past the
    // limits they are given.
    class Table
    {
    public:
        struct Key
        {
            char32_t base = 0;
            const char32_t* marks = nullptr;
            size_t markCount = 0;
            int style = 0;
            int cells = 1;
            quint32 hash = 0;
        };
        static Key key(char32_t base, const char32_t* marks, size_t markCount, int style, int cells);

        const Stored* find(const Key& key) const;
        bool hasRoom(const Key& key, size_t pixelBytes, const Limits& limits) const;
        // Keeps a glyph and its pixels; there must be room.
        const Stored& insert(const Key& key, Stored glyph, const uchar* pixels, size_t pixelBytes,
                             const Limits& limits);
        const uchar* pixels() const { return m_pixels.data(); }
        size_t size() const { return m_entries.size(); }
        // The bytes its arrays hold (their capacity, not their use).
        qsizetype bytes() const;
        // The most bytes() can reach under these limits.
        static qsizetype maximumBytes(const Limits& limits);
        void clear();

    private:
        struct Entry
        {
            quint32 hash = 0;
            char32_t base = 0;
            quint32 marks = 0;        // first mark in m_marks
            quint16 markCount = 0;
            quint8 style = 0;
            quint8 cells = 1;
            Stored glyph;
        };
        bool matches(const Entry& entry, const Key& key) const;
        void place(quint32 hash, quint32 index);

        std::vector<Entry> m_entries;
        std::vector<char32_t> m_marks;
        std::vector<quint32> m_slots;  // entry index + 1, 0 for a free slot
        std::vector<uchar> m_pixels;
    };

    // One glyph of a laid-out cluster, from the cell's top left corner.
    struct PlacedGlyph
    {
        QRawFont font;
        quint32 index = 0;
        QPointF position;
    };

    static Picture pictureOf(const Stored& glyph, const uchar* pixels)
    {
        Picture picture;
        if (glyph.width == 0)
            return picture;
        picture.pixels = pixels + glyph.offset;
        picture.left = glyph.left;
        picture.top = glyph.top;
        picture.width = glyph.width;
        picture.height = glyph.height;
        picture.colored = glyph.colored;
        return picture;
    }

    // Bytes of a stored glyph's pixels.
    static size_t pixelBytes(const Stored& glyph)
    {
        return size_t(glyph.width) * glyph.height * (glyph.colored ? 4 : 1);
    }

    void renderAscii(size_t slot, char32_t ch, int style);
    // The most bytes the ASCII glyphs' pixels take: every style of the 128
    // codes, colour at the most.
    size_t asciiPixelLimit() const;
    // Renders a cluster into m_picture / m_scratch.
    void render(char32_t base, const char32_t* marks, size_t markCount, int style, int cells);
    void draw(const std::vector<PlacedGlyph>& glyphs, bool missing, int cells);
    bool layOut(char32_t base, const char32_t* marks, size_t markCount, int style, int cells,
                std::vector<PlacedGlyph>* glyphs);
    bool layOutText(const QString& text, int style, int cells, std::vector<PlacedGlyph>* glyphs);
    QRawFont renderingFont(const QRawFont& font, int style);
    bool placeEmoji(char32_t base, const char32_t* marks, size_t markCount, int cells,
                    std::vector<PlacedGlyph>* glyphs);
    QSize boxSize(int cells) const;
    QPainter& canvas();
    void keep(int cells);
    Limits limitsForScreens() const;

    Setup m_setup;
    std::array<QFont, 4> m_fonts;
    // The terminal font in each style (invalid where the system has none),
    // and its family as its name table gives it.
    std::array<QRawFont, 4> m_rawFonts;
    std::array<QString, 4> m_families;
    // The printable ASCII glyphs of each style, kept apart.
    std::array<Stored, 4 * 128> m_ascii;
    std::vector<uchar> m_asciiPixels;
    Limits m_limits;
    Table m_recent;
    Table m_older;
    quint64 m_renders = 0;
    // What glyphs are drawn on, with its painter kept open; the glyph last
    // drawn, and its pixels.
    QImage m_canvas;
    std::unique_ptr<QPainter> m_canvasPainter;
    Stored m_picture;
    std::vector<uchar> m_scratch;
    std::vector<PlacedGlyph> m_placed;
    // The fallback font a layout chose for the characters of a script, and
    // where it put them in their cells.
    struct ScriptFont
    {
        QChar::Script script = QChar::Script_Unknown;
        int style = 0;
        int cells = 1;
        QRawFont font;
        QPointF position;
    };
    std::vector<ScriptFont> m_scriptFonts;
    // Fallback fonts as a layout gives them, and as their glyphs are drawn.
    struct RenderingFont
    {
        QRawFont laidOut;
        QRawFont rendering;
    };
    std::vector<RenderingFont> m_renderingFonts;
    // The colour emoji font, once looked for.
    bool m_emojiFontSought = false;
    QRawFont m_emojiFont;
};
