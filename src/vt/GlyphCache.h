#pragma once

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRgb>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Rendered glyphs of one terminal font at one device pixel ratio: every
// character cluster (a base character with its combining marks) in each of
// the four styles (bold and italic bits), drawn once, from the terminal font
// or whichever fallback font has it, into a picture the size of its one or
// two cells, then only copied onto the screen. A cluster no font has draws a
// replacement box. Plain glyphs are kept as coverage masks and tinted per
// text colour (a few colours a glyph are kept); colour glyphs (emoji) keep
// their own colours.
//
// One cache serves every terminal with the same font, cell size and device
// pixel ratio (see forFont()). Its memory is bounded: glyphs live in two
// generations, and when the newer one fills up the older one is forgotten.
// Used on the GUI thread only.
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

    // Memory of one cache's cluster pictures, at most (two generations); the
    // printable ASCII glyphs are kept apart, a few hundred pictures at most.
    static constexpr qsizetype byteBudget = 24 * 1024 * 1024;
    // Distinct text colours kept for one glyph.
    static constexpr int tintsPerGlyph = 4;

    explicit GlyphCache(const Setup& setup);

    // The cache for this setup, shared by every caller that asks for the same
    // one. Caches nobody holds are kept for a while (the most recent two), so
    // a new terminal starts with the glyphs the last one drew.
    static std::shared_ptr<GlyphCache> forFont(const Setup& setup);

    const Setup& setup() const { return m_setup; }

    // The picture of a printable ASCII character in `color`, to be drawn at
    // its cell's top left corner; null when it has no ink. It is valid until
    // the next call.
    const QImage* ascii(char32_t ch, int style, QRgb color)
    {
        Glyph& glyph = m_ascii[size_t(style & 3)][size_t(ch & 127)];
        if (!glyph.rendered)
            renderAscii(glyph, ch, style);
        return tinted(glyph, color, false);
    }
    // The picture of a cluster `cells` wide (1 or 2); the same contract.
    const QImage* cluster(char32_t base, const char32_t* marks, size_t markCount, int style, int cells, QRgb color);

    // Clusters and bytes held now (for tests and benchmarks).
    int glyphCount() const;
    qsizetype byteCount() const;

private:
    struct Tint
    {
        QRgb color = 0;
        QImage image;
    };
    struct Glyph
    {
        bool rendered = false;
        bool colored = false;   // keeps its own colours: `image` is drawn as it is
        QImage mask;            // coverage (Alpha8), null when the glyph has no ink
        QImage image;           // the colour glyph
        std::array<Tint, tintsPerGlyph> tints;
        int nextTint = 0;
    };
    // One generation: an open-addressed table over flat arrays.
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

        Glyph* find(const Key& key);
        Glyph& insert(const Key& key, Glyph glyph);
        size_t size() const { return m_entries.size(); }
        void clear();
        qsizetype bytes = 0;

    private:
        struct Entry
        {
            quint32 hash = 0;
            char32_t base = 0;
            quint32 marks = 0;        // first mark in m_marks
            quint32 markCount = 0;
            int style = 0;
            int cells = 1;
        };
        bool matches(const Entry& entry, const Key& key) const;
        void place(quint32 hash, quint32 index);
        void grow();

        std::vector<Entry> m_entries;
        std::vector<Glyph> m_glyphs;   // one a entry
        std::vector<char32_t> m_marks;
        std::vector<quint32> m_slots;  // entry index + 1, 0 for a free slot
    };

    // One glyph of a laid-out cluster, from the cell's top left corner.
    struct PlacedGlyph
    {
        QRawFont font;
        quint32 index = 0;
        QPointF position;
    };

    const QImage* tinted(Glyph& glyph, QRgb color, bool counted);
    void renderAscii(Glyph& glyph, char32_t ch, int style);
    Glyph render(const QString& text, int style, int cells);
    std::vector<PlacedGlyph> layOut(const QString& text, int style, int cells, bool* missing);
    static bool isEmoji(const QString& text);
    bool placeEmoji(const QString& text, int cells, std::vector<PlacedGlyph>* glyphs) const;
    QSize pictureSize(int cells) const;
    QImage& canvas();
    void keep(Glyph& glyph, int cells);
    static qsizetype bytesOf(const QImage& image) { return image.sizeInBytes(); }
    // What a glyph's pictures take: mask, colour image and the tints kept.
    static qsizetype bytesOf(const Glyph& glyph)
    {
        qsizetype bytes = bytesOf(glyph.mask) + bytesOf(glyph.image);
        for (const Tint& tint : glyph.tints)
            bytes += bytesOf(tint.image);
        return bytes;
    }

    Setup m_setup;
    std::array<QFont, 4> m_fonts;
    std::array<QRawFont, 4> m_rawFonts;
    std::array<std::array<Glyph, 128>, 4> m_ascii;
    Table m_recent;
    Table m_older;
    QImage m_canvas;
    // The fallback font a layout chose for a character of a script, with
    // where it put that character.
    struct ScriptFont
    {
        QChar::Script script = QChar::Script_Unknown;
        int style = 0;
        int cells = 1;
        QRawFont font;
        QPointF position;
    };
    std::vector<ScriptFont> m_scriptFonts;
};
