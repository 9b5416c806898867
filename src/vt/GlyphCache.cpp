#include "vt/GlyphCache.h"

#include "vt/FontFamily.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Caches nobody holds that are kept for the next terminal.
constexpr int spareGlyphCaches = 2;
// Fallback fonts remembered for scripts, at most.
constexpr size_t knownScriptFonts = 64;
// Glyphs one laid-out cluster may keep between renders.
constexpr size_t placedGlyphsKept = 16;
// Combining marks a generation keeps per cluster, on average.
constexpr size_t marksPerGlyph = 4;

std::vector<std::shared_ptr<GlyphCache>>& glyphCacheRegistry()
{
    static std::vector<std::shared_ptr<GlyphCache>> registry;
    static bool cleanUpRegistered = false;
    if (!cleanUpRegistered && QCoreApplication::instance()) {
        // Fonts must be let go while the application that loaded them exists.
        qAddPostRoutine([] { glyphCacheRegistry().clear(); });
        cleanUpRegistered = true;
    }
    return registry;
}

// Makes room for `needed` elements without ever holding more than `limit`;
// needed <= limit.
template<typename T>
void reserveWithin(std::vector<T>& vector, size_t needed, size_t limit)
{
    if (needed <= vector.capacity())
        return;
    vector.reserve(std::min(limit, std::max(needed, 2 * vector.capacity())));
}

// Slots of the hash table of `glyphs` entries: a power of two, at least
// twice the entries.
size_t slotsFor(size_t glyphs)
{
    return std::max<size_t>(64, std::bit_ceil(2 * std::max<size_t>(glyphs, 1)));
}

size_t alignedToWord(size_t offset)
{
    return (offset + 3) & ~size_t(3);
}

// Whether `font` is a font to draw with. Where the system has no font for
// a character, Qt lays it out in a stand-in of its own: valid, but without
// a size, a name or tables, and claiming a glyph for every character.
// Nothing is drawn from that one: its characters get the replacement box.
bool isDrawable(const QRawFont& font)
{
    return font.isValid() && font.pixelSize() > 0;
}

// The glyph of one character in `font`, or 0.
quint32 glyphIndexOf(const QRawFont& font, char32_t ch)
{
    QChar chars[2];
    int length = 1;
    if (QChar::requiresSurrogates(ch)) {
        chars[0] = QChar(QChar::highSurrogate(ch));
        chars[1] = QChar(QChar::lowSurrogate(ch));
        length = 2;
    } else {
        chars[0] = QChar(char16_t(ch));
    }
    quint32 indexes[2] = {0, 0};
    int count = 2;
    if (!font.isValid() || !font.glyphIndexesForChars(chars, length, indexes, &count) || count != 1)
        return 0;
    return indexes[0];
}

QString clusterText(char32_t base, const char32_t* marks, size_t markCount)
{
    QString text = QString::fromUcs4(&base, 1);
    for (size_t i = 0; i < markCount; ++i)
        text += QString::fromUcs4(&marks[i], 1);
    return text;
}

} // namespace

bool GlyphCache::Setup::operator==(const Setup& other) const
{
    return font == other.font && cellWidth == other.cellWidth && cellHeight == other.cellHeight
        && ascent == other.ascent && devicePixelRatio == other.devicePixelRatio;
}

GlyphCache::GlyphCache(const Setup& setup)
    : m_setup(setup)
{
    QFont font = setup.font;
    font.setKerning(false);
    // Coverage masks are blended in the text colour later: glyphs are drawn
    // in grey levels, never with the colour fringes of subpixel antialiasing.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    for (int style = 0; style < 4; ++style) {
        QFont styled = font;
        if (style & bold)
            styled.setWeight(QFont::Bold);
        styled.setItalic(style & italic);
        m_fonts[size_t(style)] = styled;
        const QRawFont raw = QRawFont::fromFont(styled);
        if (isDrawable(raw)) {
            m_rawFonts[size_t(style)] = raw;
            m_families[size_t(style)] = vt::fontFamilyOf(raw);
        }
    }
    m_limits = limitsForScreens();
    const QSize box = boxSize(2);
    m_scratch.reserve(size_t(box.width()) * size_t(box.height()) * 4);
    m_placed.reserve(placedGlyphsKept);
    m_scriptFonts.reserve(knownScriptFonts);
    m_renderingFonts.reserve(knownScriptFonts);
}

GlyphCache::~GlyphCache() = default;

std::shared_ptr<GlyphCache> GlyphCache::forFont(const Setup& setup)
{
    std::vector<std::shared_ptr<GlyphCache>>& registry = glyphCacheRegistry();
    std::shared_ptr<GlyphCache> cache;
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if ((*it)->m_setup == setup) {
            cache = *it;
            registry.erase(it);
            break;
        }
    }
    if (!cache)
        cache = std::make_shared<GlyphCache>(setup);
    registry.push_back(cache);
    // Keep the most recently asked for of the caches nobody else holds.
    int spare = 0;
    for (size_t i = registry.size(); i-- > 0;) {
        if (registry[i].use_count() == 1 && ++spare > spareGlyphCaches)
            registry.erase(registry.begin() + qsizetype(i));
    }
    return cache;
}

// A generation holds as many clusters as all screens have cells (at least
// those of minimumScreenArea), and their pixels at a cell's size each: a
// screenful of plain glyphs fits whatever the script, wide characters
// included (half as many, twice the size), with room to spare for colour
// glyphs.
GlyphCache::Limits GlyphCache::limitsForScreens() const
{
    qreal area = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens())
            area += qreal(screen->geometry().width()) * qreal(screen->geometry().height());
    }
    area = std::max(area, minimumScreenArea);
    const qreal cellArea = std::max<qreal>(1, m_setup.cellWidth * m_setup.cellHeight);
    const QSize cell = boxSize(1);
    Limits limits;
    limits.glyphs = size_t(std::clamp<qreal>(std::ceil(area / cellArea), 1024, 1 << 20));
    limits.pixelBytes = limits.glyphs * size_t(cell.width()) * size_t(cell.height()) * 3 / 2;
    limits.marks = limits.glyphs * marksPerGlyph;
    return limits;
}

int GlyphCache::glyphCount() const
{
    return int(m_recent.size() + m_older.size());
}

qsizetype GlyphCache::byteCount() const
{
    return qsizetype(sizeof(GlyphCache)) + m_recent.bytes() + m_older.bytes() + qsizetype(m_asciiPixels.capacity())
        + m_canvas.sizeInBytes() + qsizetype(m_scratch.capacity())
        + qsizetype(m_placed.capacity() * sizeof(PlacedGlyph)) + qsizetype(m_scriptFonts.capacity() * sizeof(ScriptFont))
        + qsizetype(m_renderingFonts.capacity() * sizeof(RenderingFont))
        + qsizetype(m_emojiFont.isValid() ? sizeof(QRawFont) : 0);
}

qsizetype GlyphCache::byteBudget() const
{
    const QSize wide = boxSize(2);
    const qsizetype ascii = qsizetype(asciiPixelLimit());
    const qsizetype canvas = qsizetype(wide.width()) * wide.height() * 4;
    return qsizetype(sizeof(GlyphCache)) + 2 * Table::maximumBytes(m_limits) + ascii + 2 * canvas
        + qsizetype(placedGlyphsKept * sizeof(PlacedGlyph))
        + qsizetype(knownScriptFonts * (sizeof(ScriptFont) + sizeof(RenderingFont)))
        + qsizetype(sizeof(QRawFont));
}

GlyphCache::Picture GlyphCache::cluster(char32_t base, const char32_t* marks, size_t markCount, int style,
                                        int cells)
{
    const Table::Key key = Table::key(base, marks, markCount, style & 3, std::clamp(cells, 1, 2));
    if (const Stored* glyph = m_recent.find(key))
        return pictureOf(*glyph, m_recent.pixels());
    size_t bytes = 0;
    if (const Stored* old = m_older.find(key)) {
        // Still in use: it moves to the newer generation.
        m_picture = *old;
        m_picture.offset = 0;
        bytes = pixelBytes(*old);
        m_scratch.assign(m_older.pixels() + old->offset, m_older.pixels() + old->offset + bytes);
    } else {
        render(base, marks, markCount, key.style, key.cells);
        bytes = pixelBytes(m_picture);
    }
    if (!m_recent.hasRoom(key, bytes, m_limits)) {
        std::swap(m_recent, m_older);
        m_recent.clear();
        // Screens added meanwhile make the generations larger, never smaller,
        // so that what the tables hold stays within the budget.
        const Limits screens = limitsForScreens();
        m_limits.glyphs = std::max(m_limits.glyphs, screens.glyphs);
        m_limits.pixelBytes = std::max(m_limits.pixelBytes, screens.pixelBytes);
        m_limits.marks = std::max(m_limits.marks, screens.marks);
    }
    const Stored& kept = m_recent.insert(key, m_picture, m_scratch.data(), bytes, m_limits);
    return pictureOf(kept, m_recent.pixels());
}

void GlyphCache::renderAscii(size_t slot, char32_t ch, int style)
{
    const QRawFont& font = m_rawFonts[size_t(style)];
    const quint32 index = glyphIndexOf(font, ch & 127);
    if (index == 0) {
        render(ch & 127, nullptr, 0, style, 1);
    } else {
        m_placed.clear();
        m_placed.push_back({font, index, QPointF(0, m_setup.ascent)});
        draw(m_placed, false, 1);
    }
    const size_t bytes = pixelBytes(m_picture);
    const size_t offset = alignedToWord(m_asciiPixels.size());
    reserveWithin(m_asciiPixels, offset + bytes, asciiPixelLimit());
    m_asciiPixels.resize(offset + bytes);
    if (bytes > 0)
        std::memcpy(m_asciiPixels.data() + offset, m_scratch.data(), bytes);
    Stored& glyph = m_ascii[slot];
    glyph = m_picture;
    glyph.offset = quint32(offset);
    glyph.rendered = true;
}

size_t GlyphCache::asciiPixelLimit() const
{
    const QSize narrow = boxSize(1);
    return 4 * 128 * size_t(narrow.width()) * size_t(narrow.height()) * 4 + 4 * 128 * 3;
}

void GlyphCache::render(char32_t base, const char32_t* marks, size_t markCount, int style, int cells)
{
    ++m_renders;
    m_placed.clear();
    const bool found = layOut(base, marks, markCount, style, cells, &m_placed);
    draw(m_placed, !found, cells);
    if (m_placed.capacity() > placedGlyphsKept) {
        m_placed.clear();
        m_placed.shrink_to_fit();
        m_placed.reserve(placedGlyphsKept);
    }
}

// Draws the glyphs (or the replacement box) in white on the canvas and
// keeps the result in m_picture and m_scratch.
void GlyphCache::draw(const std::vector<PlacedGlyph>& glyphs, bool missing, int cells)
{
    QPainter& painter = canvas();
    if (missing) {
        // The replacement box: an outline inside the cells, from about the
        // height of a capital letter down to the baseline.
        const qreal width = cells * m_setup.cellWidth;
        const qreal line = 1.0 / m_setup.devicePixelRatio;
        const qreal top = std::max(line, std::round(m_setup.cellHeight * 0.15));
        const qreal bottom = std::min(m_setup.cellHeight - line, std::round(m_setup.ascent));
        painter.fillRect(QRectF(1, top, width - 2, bottom - top), Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRectF(1 + 1, top + 1, width - 4, bottom - top - 2), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        QGlyphRun run;
        for (const PlacedGlyph& placed : glyphs) {
            run.setRawFont(placed.font);
            run.setRawData(&placed.index, &placed.position, 1);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }
    keep(cells);
}

// Where the glyphs of a cluster go in its cells; false when some character
// has no glyph in any font. A render costs a layout only for what no known
// font has: a character of the terminal font, a mark composed with its
// letter, an emoji and a character of a script met before are placed
// straight from their font's glyph indexes.
bool GlyphCache::layOut(char32_t base, const char32_t* marks, size_t markCount, int style, int cells,
                        std::vector<PlacedGlyph>* glyphs)
{
    const QRawFont& raw = m_rawFonts[size_t(style)];
    const qreal ascent = m_setup.ascent;
    if (markCount == 0) {
        if (const quint32 index = glyphIndexOf(raw, base)) {
            glyphs->push_back({raw, index, QPointF(0, ascent)});
            return true;
        }
    }
    if (placeEmoji(base, marks, markCount, cells, glyphs))
        return true;
    if (markCount == 0) {
        // A character of a script whose fallback font a layout found before,
        // and that font has it: placed like that font's first character.
        const QChar::Script script = QChar::script(base);
        if (script > QChar::Script_Common) {
            for (const ScriptFont& known : m_scriptFonts) {
                if (known.script != script || known.style != style || known.cells != cells)
                    continue;
                if (const quint32 index = glyphIndexOf(known.font, base)) {
                    glyphs->push_back({known.font, index, known.position});
                    return true;
                }
            }
        }
        return layOutText(clusterText(base, marks, markCount), style, cells, glyphs);
    }
    // A letter with marks that the font has in one piece.
    const QString text = clusterText(base, marks, markCount);
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed.size() <= 2) {
        const QList<uint> codePoints = composed.toUcs4();
        if (codePoints.size() == 1) {
            if (const quint32 index = glyphIndexOf(raw, codePoints.first())) {
                glyphs->push_back({raw, index, QPointF(0, ascent)});
                return true;
            }
        }
    }
    return layOutText(text, style, cells, glyphs);
}

// A layout of the cluster by the text engine, which picks a fallback font
// for what the terminal font lacks and places marks over their letter.
bool GlyphCache::layOutText(const QString& text, int style, int cells, std::vector<PlacedGlyph>* glyphs)
{
    const QRawFont& raw = m_rawFonts[size_t(style)];
    const qreal cellsWidth = cells * m_setup.cellWidth;
    QTextLayout layout(text, m_fonts[size_t(style)]);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return false;
    line.setPosition(QPointF(0, 0));
    // The cluster's baseline on the terminal's baseline, whatever the ascent
    // of the font that drew it.
    const qreal shift = m_setup.ascent - line.ascent();
    bool missing = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont laidOut = run.rawFont();
        const bool drawable = isDrawable(laidOut);
        const QRawFont font = drawable ? renderingFont(laidOut, style) : QRawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            if (!drawable || indexes[i] == 0)
                missing = true;
            glyphs->push_back({font, indexes[i], positions[i] + QPointF(0, shift)});
        }
    }
    if (glyphs->empty() || missing)
        return false;

    // A mark its font puts beside the letter (a font without mark
    // positioning) goes over it: its box centred on the base's.
    const qreal baseX = glyphs->front().position.x();
    const qreal baseAdvance = glyphs->size() == 1 ? 0
        : glyphs->front().font.advancesForGlyphIndexes(QList<quint32>{glyphs->front().index}).value(0).x();
    for (size_t i = 1; i < glyphs->size(); ++i) {
        PlacedGlyph& mark = (*glyphs)[i];
        if (mark.position.x() < baseX + baseAdvance - 0.5 && mark.position.x() < cellsWidth - 0.5)
            continue;
        const qreal markAdvance = mark.font.advancesForGlyphIndexes(QList<quint32>{mark.index}).value(0).x();
        mark.position.setX(baseX + (baseAdvance - markAdvance) / 2);
    }
    // A narrower glyph in two cells (most CJK fonts) stands in their middle,
    // on whole device pixels.
    const qreal natural = line.naturalTextWidth();
    if (cells == 2 && natural < cellsWidth) {
        const qreal dpr = m_setup.devicePixelRatio;
        const qreal offset = std::round((cellsWidth - natural) / 2 * dpr) / dpr;
        for (PlacedGlyph& glyph : *glyphs)
            glyph.position.rx() += offset;
    }
    // Fonts of a script share their glyphs' advance and baseline: the next
    // character of this script skips the layout when this font has it.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() == 1 && glyphs->size() == 1 && glyphs->front().font != raw
        && m_scriptFonts.size() < knownScriptFonts) {
        const QChar::Script script = QChar::script(codePoints.first());
        if (script > QChar::Script_Common)
            m_scriptFonts.push_back({script, style, cells, glyphs->front().font, glyphs->front().position});
    }
    return true;
}

// The font glyphs from a fallback font are rendered with: the same font,
// hinted by its own instructions when it has some (TrueType programs, CFF
// hints), else not at all; never by FreeType's automatic hinter, which
// costs several times a glyph's rasterisation in the large scripts. The
// terminal font's own glyphs are rendered as the system asks, and so are
// those of a font that its family does not find again (a font without a
// name table, or one whose family names another face first).
QRawFont GlyphCache::renderingFont(const QRawFont& font, int style)
{
    if (font == m_rawFonts[size_t(style)])
        return font;
    for (const RenderingFont& known : m_renderingFonts) {
        if (known.laidOut == font)
            return known.rendering;
    }
    QRawFont rendering = font;
    const QString family = vt::fontFamilyOf(font);
    if (!family.isEmpty() && family != m_families[size_t(style)]) {
        const bool ownHints = !font.fontTable("fpgm").isEmpty() || !font.fontTable("prep").isEmpty()
            || !font.fontTable("CFF ").isEmpty() || !font.fontTable("CFF2").isEmpty();
        QFont styled = m_fonts[size_t(style)];
        styled.setFamilies({family});
        styled.setHintingPreference(ownHints ? QFont::PreferFullHinting : QFont::PreferNoHinting);
        const QRawFont hinted = QRawFont::fromFont(styled);
        // The same face (the same name table), at the same size.
        if (isDrawable(hinted) && hinted.pixelSize() == font.pixelSize()
            && hinted.fontTable("name") == font.fontTable("name"))
            rendering = hinted;
    }
    if (m_renderingFonts.size() < knownScriptFonts)
        m_renderingFonts.push_back({font, rendering});
    return rendering;
}

// An emoji (a character of the pictographic planes, or any character asking
// for the emoji presentation) from a colour emoji font when one has it (the
// general fallback may find a plain outline first), scaled to fit its cells
// and centred in them.
bool GlyphCache::placeEmoji(char32_t base, const char32_t* marks, size_t markCount, int cells,
                            std::vector<PlacedGlyph>* glyphs)
{
    const bool emoji = (base >= 0x1F000 && base <= 0x1FAFF) || std::find(marks, marks + markCount, 0xFE0F) != marks + markCount;
    if (!emoji)
        return false;
    if (!m_emojiFontSought) {
        m_emojiFontSought = true;
        QStringList colour, other;
        for (const QString& family : QFontDatabase::families()) {
            if (!family.contains(QLatin1String("emoji"), Qt::CaseInsensitive))
                continue;
            (family.contains(QLatin1String("color"), Qt::CaseInsensitive) ? colour : other).append(family);
        }
        for (const QString& family : colour + other) {
            QFont font(family);
            font.setPixelSize(std::max(1, int(std::round(m_rawFonts[0].pixelSize()))));
            m_emojiFont = QRawFont::fromFont(font);
            if (isDrawable(m_emojiFont))
                break;
            m_emojiFont = QRawFont();
        }
    }
    const quint32 index = glyphIndexOf(m_emojiFont, base);
    if (index == 0)
        return false;
    QRawFont raw = m_emojiFont;
    const qreal cellsWidth = cells * m_setup.cellWidth;
    const qreal advance = raw.advancesForGlyphIndexes(QList<quint32>{index}).value(0).x();
    const qreal height = raw.ascent() + raw.descent();
    qreal scale = 1;
    if (advance > cellsWidth)
        scale = cellsWidth / advance;
    if (height * scale > m_setup.cellHeight)
        scale = m_setup.cellHeight / height;
    if (scale != 1)
        raw.setPixelSize(raw.pixelSize() * scale);
    const qreal x = (cellsWidth - advance * scale) / 2;
    const qreal y = (m_setup.cellHeight - height * scale) / 2 + raw.ascent();
    glyphs->push_back({raw, index, QPointF(x, y)});
    return true;
}

// The box of `cells` cells in device pixels.
QSize GlyphCache::boxSize(int cells) const
{
    const qreal dpr = m_setup.devicePixelRatio;
    return QSize(std::max(1, int(std::ceil(cells * m_setup.cellWidth * dpr - 0.01))),
                 std::max(1, int(std::round(m_setup.cellHeight * dpr))));
}

// The painter of the canvas, which it clears: one painter for every glyph,
// so that its paint engine is made once.
QPainter& GlyphCache::canvas()
{
    if (!m_canvasPainter) {
        m_canvas = QImage(boxSize(2), QImage::Format_ARGB32_Premultiplied);
        m_canvas.setDevicePixelRatio(m_setup.devicePixelRatio);
        m_canvas.fill(Qt::transparent);
        m_canvasPainter = std::make_unique<QPainter>(&m_canvas);
        m_canvasPainter->setPen(Qt::white);
    }
    QPainter& painter = *m_canvasPainter;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, m_canvas.width() / m_setup.devicePixelRatio, m_canvas.height() / m_setup.devicePixelRatio),
                     Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return painter;
}

// Keeps what was drawn in white on the canvas, cut to the box around its
// ink, in m_picture and m_scratch: as a coverage mask when it came out in
// grey levels only, as it is when it has colours of its own, and as nothing
// when it has no ink.
void GlyphCache::keep(int cells)
{
    const QSize size = boxSize(cells);
    int left = size.width(), right = -1, top = size.height(), bottom = -1;
    bool colored = false;
    for (int y = 0; y < size.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(m_canvas.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = pixels[x];
            const int alpha = qAlpha(p);
            if (alpha == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
            // White at any coverage is grey: all three the same as alpha.
            if (!colored
                && (std::abs(qRed(p) - alpha) > 2 || std::abs(qGreen(p) - alpha) > 2 || std::abs(qBlue(p) - alpha) > 2))
                colored = true;
        }
    }
    m_picture = Stored();
    m_picture.rendered = true;
    m_scratch.clear();
    if (right < 0)
        return;
    m_picture.left = qint16(left);
    m_picture.top = qint16(top);
    m_picture.width = quint16(right - left + 1);
    m_picture.height = quint16(bottom - top + 1);
    m_picture.colored = colored;
    const size_t bytesPerPixel = colored ? 4 : 1;
    m_scratch.resize(size_t(m_picture.width) * m_picture.height * bytesPerPixel);
    uchar* out = m_scratch.data();
    for (int y = top; y <= bottom; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(m_canvas.constScanLine(y)) + left;
        if (colored) {
            std::memcpy(out, pixels, size_t(m_picture.width) * 4);
            out += size_t(m_picture.width) * 4;
        } else {
            for (int x = 0; x < m_picture.width; ++x)
                *out++ = uchar(qAlpha(pixels[x]));
        }
    }
}

// ---- Table --------------------------------------------------------------

GlyphCache::Table::Key GlyphCache::Table::key(char32_t base, const char32_t* marks, size_t markCount, int style,
                                              int cells)
{
    // A multiplicative mix of every code point; the low bits pick the slot.
    quint64 h = (quint64(base) << 3 | quint64(style) << 1 | quint64(cells - 1)) * 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < markCount; ++i)
        h = (h ^ marks[i]) * 0x9E3779B97F4A7C15ull;
    return {base, marks, markCount, style, cells, quint32(h >> 32)};
}

bool GlyphCache::Table::matches(const Entry& entry, const Key& key) const
{
    return entry.hash == key.hash && entry.base == key.base && entry.style == key.style && entry.cells == key.cells
        && entry.markCount == key.markCount
        && std::equal(key.marks, key.marks + key.markCount, m_marks.data() + entry.marks);
}

const GlyphCache::Stored* GlyphCache::Table::find(const Key& key) const
{
    if (m_entries.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
        const quint32 index = m_slots[slot];
        if (index == 0)
            return nullptr;
        if (matches(m_entries[index - 1], key))
            return &m_entries[index - 1].glyph;
    }
}

bool GlyphCache::Table::hasRoom(const Key& key, size_t pixelBytes, const Limits& limits) const
{
    return m_entries.size() + 1 <= limits.glyphs && m_marks.size() + key.markCount <= limits.marks
        && alignedToWord(m_pixels.size()) + pixelBytes <= limits.pixelBytes;
}

const GlyphCache::Stored& GlyphCache::Table::insert(const Key& key, Stored glyph, const uchar* pixels,
                                                    size_t pixelBytes, const Limits& limits)
{
    if (2 * (m_entries.size() + 1) > m_slots.size()) {
        std::vector<quint32>(std::min(slotsFor(limits.glyphs), std::max<size_t>(64, 2 * m_slots.size())), 0)
            .swap(m_slots);
        for (size_t i = 0; i < m_entries.size(); ++i)
            place(m_entries[i].hash, quint32(i + 1));
    }
    const size_t offset = alignedToWord(m_pixels.size());
    reserveWithin(m_pixels, offset + pixelBytes, limits.pixelBytes);
    m_pixels.resize(offset);
    m_pixels.insert(m_pixels.end(), pixels, pixels + pixelBytes);
    glyph.offset = quint32(offset);

    Entry entry;
    entry.hash = key.hash;
    entry.base = key.base;
    entry.style = quint8(key.style);
    entry.cells = quint8(key.cells);
    entry.marks = quint32(m_marks.size());
    entry.markCount = quint16(key.markCount);
    entry.glyph = glyph;
    reserveWithin(m_marks, m_marks.size() + key.markCount, limits.marks);
    m_marks.insert(m_marks.end(), key.marks, key.marks + key.markCount);
    reserveWithin(m_entries, m_entries.size() + 1, limits.glyphs);
    m_entries.push_back(entry);
    place(key.hash, quint32(m_entries.size()));
    return m_entries.back().glyph;
}

void GlyphCache::Table::place(quint32 hash, quint32 index)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = index;
}

qsizetype GlyphCache::Table::bytes() const
{
    return qsizetype(m_entries.capacity() * sizeof(Entry) + m_marks.capacity() * sizeof(char32_t)
                     + m_slots.capacity() * sizeof(quint32) + m_pixels.capacity());
}

qsizetype GlyphCache::Table::maximumBytes(const Limits& limits)
{
    return qsizetype(limits.glyphs * sizeof(Entry) + limits.marks * sizeof(char32_t)
                     + slotsFor(limits.glyphs) * sizeof(quint32) + limits.pixelBytes);
}

void GlyphCache::Table::clear()
{
    m_entries.clear();
    m_marks.clear();
    m_pixels.clear();
    std::fill(m_slots.begin(), m_slots.end(), 0);
}
