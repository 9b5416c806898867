#include "vt/GlyphCache.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Caches nobody holds that are kept for the next terminal.
constexpr int spareGlyphCaches = 2;
// Clusters of one generation, at most, whatever their size.
constexpr size_t glyphGenerationEntries = 16384;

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
    // Coverage masks are tinted later: glyphs are drawn in grey levels, never
    // with the colour fringes of subpixel antialiasing.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    for (int style = 0; style < 4; ++style) {
        QFont styled = font;
        if (style & bold)
            styled.setWeight(QFont::Bold);
        styled.setItalic(style & italic);
        m_fonts[size_t(style)] = styled;
        m_rawFonts[size_t(style)] = QRawFont::fromFont(styled);
    }
}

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

int GlyphCache::glyphCount() const
{
    return int(m_recent.size() + m_older.size());
}

qsizetype GlyphCache::byteCount() const
{
    return m_recent.bytes + m_older.bytes;
}

const QImage* GlyphCache::cluster(char32_t base, const char32_t* marks, size_t markCount, int style, int cells,
                                  QRgb color)
{
    const Table::Key key = Table::key(base, marks, markCount, style & 3, std::clamp(cells, 1, 2));
    if (Glyph* glyph = m_recent.find(key))
        return tinted(*glyph, color, true);
    if (m_recent.bytes > byteBudget / 2 || m_recent.size() >= glyphGenerationEntries) {
        std::swap(m_recent, m_older);
        m_recent.clear();
    }
    if (Glyph* old = m_older.find(key)) {
        // Pictures are shared, not copied.
        Glyph& glyph = m_recent.insert(key, *old);
        m_recent.bytes += bytesOf(glyph);
        return tinted(glyph, color, true);
    }
    QString text = QString::fromUcs4(&base, 1);
    for (size_t i = 0; i < markCount; ++i)
        text += QString::fromUcs4(&marks[i], 1);
    Glyph& glyph = m_recent.insert(key, render(text, key.style, key.cells));
    m_recent.bytes += bytesOf(glyph);
    return tinted(glyph, color, true);
}

const QImage* GlyphCache::tinted(Glyph& glyph, QRgb color, bool counted)
{
    if (glyph.colored)
        return &glyph.image;
    if (glyph.mask.isNull())
        return nullptr;
    for (Tint& tint : glyph.tints) {
        if (tint.color == color && !tint.image.isNull())
            return &tint.image;
    }
    Tint& tint = glyph.tints[size_t(glyph.nextTint)];
    glyph.nextTint = (glyph.nextTint + 1) % tintsPerGlyph;
    if (counted)
        m_recent.bytes -= bytesOf(tint.image);
    // Premultiplied colour times coverage: drawn over any background, it
    // blends the text colour in by the glyph's coverage.
    const QImage& mask = glyph.mask;
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(mask.devicePixelRatio());
    const QRgb opaque = color | 0xff000000u;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            out[x] = in[x] == 0 ? 0 : in[x] == 255 ? opaque : qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), in[x]));
    }
    tint.color = color;
    tint.image = image;
    if (counted)
        m_recent.bytes += bytesOf(tint.image);
    return &tint.image;
}

void GlyphCache::renderAscii(Glyph& glyph, char32_t ch, int style)
{
    const QRawFont& font = m_rawFonts[size_t(style)];
    const QChar character(char16_t(ch & 127));
    quint32 index = 0;
    int count = 1;
    if (!font.supportsCharacter(character) || !font.glyphIndexesForChars(&character, 1, &index, &count)
        || count != 1 || index == 0) {
        glyph = render(QString(character), style, 1);
        return;
    }
    {
        QPainter painter(&canvas());
        painter.setPen(Qt::white);
        QGlyphRun run;
        run.setRawFont(font);
        const QPointF position(0, m_setup.ascent);
        run.setRawData(&index, &position, 1);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    keep(glyph, 1);
}

GlyphCache::Glyph GlyphCache::render(const QString& text, int style, int cells)
{
    Glyph glyph;
    bool missing = false;
    const std::vector<PlacedGlyph> glyphs = layOut(text, style, cells, &missing);
    {
        QPainter painter(&canvas());
        if (missing) {
            // The replacement box: an outline inside the cells, from about
            // the height of a capital letter down to the baseline.
            const qreal width = cells * m_setup.cellWidth;
            const qreal line = 1.0 / m_setup.devicePixelRatio;
            const qreal top = std::max(line, std::round(m_setup.cellHeight * 0.15));
            const qreal bottom = std::min(m_setup.cellHeight - line, std::round(m_setup.ascent));
            painter.fillRect(QRectF(1, top, width - 2, bottom - top), Qt::white);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(QRectF(1 + 1, top + 1, width - 4, bottom - top - 2), Qt::transparent);
        } else {
            painter.setPen(Qt::white);
            QGlyphRun run;
            for (const PlacedGlyph& placed : glyphs) {
                run.setRawFont(placed.font);
                run.setRawData(&placed.index, &placed.position, 1);
                painter.drawGlyphRun(QPointF(0, 0), run);
            }
        }
    }
    keep(glyph, cells);
    return glyph;
}

std::vector<GlyphCache::PlacedGlyph> GlyphCache::layOut(const QString& text, int style, int cells, bool* missing)
{
    std::vector<PlacedGlyph> glyphs;
    const QRawFont& raw = m_rawFonts[size_t(style)];
    const qreal cellsWidth = cells * m_setup.cellWidth;
    // One character the terminal font has, or a letter with marks that the
    // font has in one piece: no layout needed.
    QString single = text;
    if (text.size() > 1 && !(text.size() == 2 && text.at(0).isHighSurrogate()))
        single = text.normalized(QString::NormalizationForm_C);
    const QList<uint> codePoints = single.toUcs4();
    if (codePoints.size() == 1 && raw.supportsCharacter(codePoints.first())) {
        const QList<quint32> indexes = raw.glyphIndexesForString(single);
        if (indexes.size() == 1 && indexes.first() != 0) {
            glyphs.push_back({raw, indexes.first(), QPointF(0, m_setup.ascent)});
            return glyphs;
        }
    }

    if (placeEmoji(text, cells, &glyphs))
        return glyphs;

    // A character of a script whose fallback font a layout has found before,
    // and that font has it: placed like that font's first character.
    const bool lone = codePoints.size() == 1 && text.toUcs4().size() == 1;
    const QChar::Script script = QChar::script(codePoints.first());
    const bool ownScript = script > QChar::Script_Common;
    if (lone && ownScript) {
        for (const ScriptFont& known : m_scriptFonts) {
            if (known.script != script || known.style != style || known.cells != cells
                || !known.font.supportsCharacter(codePoints.first()))
                continue;
            const QList<quint32> indexes = known.font.glyphIndexesForString(text);
            if (indexes.size() != 1 || indexes.first() == 0)
                break;
            glyphs.push_back({known.font, indexes.first(), known.position});
            return glyphs;
        }
    }

    QTextLayout layout(text, m_fonts[size_t(style)]);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        *missing = true;
        return glyphs;
    }
    line.setPosition(QPointF(0, 0));
    // The cluster's baseline on the terminal's baseline, whatever the ascent
    // of the font that drew it.
    const qreal shift = m_setup.ascent - line.ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            if (!font.isValid() || indexes[i] == 0)
                *missing = true;
            glyphs.push_back({font, indexes[i], positions[i] + QPointF(0, shift)});
        }
    }
    if (glyphs.empty())
        *missing = true;
    if (*missing)
        return glyphs;

    // A mark its font puts beside the letter (a font without mark
    // positioning) goes over it: its box centred on the base's.
    const qreal baseX = glyphs.front().position.x();
    const qreal baseAdvance = glyphs.size() == 1 ? 0
        : glyphs.front().font.advancesForGlyphIndexes(QList<quint32>{glyphs.front().index}).value(0).x();
    for (size_t i = 1; i < glyphs.size(); ++i) {
        PlacedGlyph& mark = glyphs[i];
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
        for (PlacedGlyph& glyph : glyphs)
            glyph.position.rx() += offset;
    }
    // Fonts of a script share their glyphs' advance and baseline: the next
    // character of this script skips the layout when this font has it.
    if (lone && ownScript && glyphs.size() == 1 && glyphs.front().font != raw && m_scriptFonts.size() < 64)
        m_scriptFonts.push_back({script, style, cells, glyphs.front().font, glyphs.front().position});
    return glyphs;
}

// Whether a cluster is shown as an emoji picture: a character drawn so by
// default (the pictographic planes) or any character asking for it with the
// emoji variation selector.
bool GlyphCache::isEmoji(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.isEmpty())
        return false;
    const uint base = codePoints.first();
    if (base >= 0x1F000 && base <= 0x1FAFF)
        return true;
    return codePoints.contains(0xFE0F);
}

// An emoji from a colour emoji font when one has it (the general fallback
// may find a plain outline first), scaled to fit its cells and centred in
// them.
bool GlyphCache::placeEmoji(const QString& text, int cells, std::vector<PlacedGlyph>* glyphs) const
{
    if (!isEmoji(text))
        return false;
    static const QStringList families = [] {
        QStringList colour, other;
        for (const QString& family : QFontDatabase::families()) {
            if (!family.contains(QLatin1String("emoji"), Qt::CaseInsensitive))
                continue;
            (family.contains(QLatin1String("color"), Qt::CaseInsensitive) ? colour : other).append(family);
        }
        return colour + other;
    }();
    const uint base = text.toUcs4().first();
    const qreal cellsWidth = cells * m_setup.cellWidth;
    for (const QString& family : families) {
        QFont font(family);
        font.setPixelSize(std::max(1, int(std::round(m_rawFonts[0].pixelSize()))));
        QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid() || !raw.supportsCharacter(base))
            continue;
        const QList<quint32> indexes = raw.glyphIndexesForString(text.left(QChar::requiresSurrogates(base) ? 2 : 1));
        if (indexes.isEmpty() || indexes.first() == 0)
            continue;
        const qreal advance = raw.advancesForGlyphIndexes(indexes).value(0).x();
        const qreal height = raw.ascent() + raw.descent();
        qreal scale = 1;
        if (advance > cellsWidth)
            scale = cellsWidth / advance;
        if (height * scale > m_setup.cellHeight)
            scale = m_setup.cellHeight / height;
        raw.setPixelSize(raw.pixelSize() * scale);
        const qreal x = (cellsWidth - advance * scale) / 2;
        const qreal y = (m_setup.cellHeight - height * scale) / 2 + raw.ascent();
        glyphs->push_back({raw, indexes.first(), QPointF(x, y)});
        return true;
    }
    return false;
}

QSize GlyphCache::pictureSize(int cells) const
{
    const qreal dpr = m_setup.devicePixelRatio;
    return QSize(std::max(1, int(std::ceil(cells * m_setup.cellWidth * dpr - 0.01))),
                 std::max(1, int(std::round(m_setup.cellHeight * dpr))));
}

// The picture glyphs are drawn on, cleared: one for every glyph, so that its
// paint engine is made once.
QImage& GlyphCache::canvas()
{
    if (m_canvas.isNull()) {
        m_canvas = QImage(pictureSize(2), QImage::Format_ARGB32_Premultiplied);
        m_canvas.setDevicePixelRatio(m_setup.devicePixelRatio);
    }
    m_canvas.fill(Qt::transparent);
    return m_canvas;
}

// Keeps the glyph drawn in white on the canvas: as a coverage mask when it
// came out in grey levels only, as it is when it has colours of its own, and
// not at all when it has no ink.
void GlyphCache::keep(Glyph& glyph, int cells)
{
    glyph.rendered = true;
    const QSize size = pictureSize(cells);
    bool ink = false;
    bool colored = false;
    for (int y = 0; y < size.height() && !colored; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(m_canvas.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = pixels[x];
            if (qAlpha(p) == 0)
                continue;
            ink = true;
            // White at any coverage is grey: all three the same as alpha.
            if (std::abs(qRed(p) - qAlpha(p)) > 2 || std::abs(qGreen(p) - qAlpha(p)) > 2
                || std::abs(qBlue(p) - qAlpha(p)) > 2) {
                colored = true;
                break;
            }
        }
    }
    if (colored) {
        glyph.colored = true;
        glyph.image = m_canvas.copy(QRect(QPoint(0, 0), size));
        glyph.image.setDevicePixelRatio(m_setup.devicePixelRatio);
    } else if (ink) {
        glyph.mask = QImage(size, QImage::Format_Alpha8);
        glyph.mask.setDevicePixelRatio(m_setup.devicePixelRatio);
        for (int y = 0; y < size.height(); ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(m_canvas.constScanLine(y));
            uchar* out = glyph.mask.scanLine(y);
            for (int x = 0; x < size.width(); ++x)
                out[x] = uchar(qAlpha(pixels[x]));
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

GlyphCache::Glyph* GlyphCache::Table::find(const Key& key)
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
        const quint32 index = m_slots[slot];
        if (index == 0)
            return nullptr;
        if (matches(m_entries[index - 1], key))
            return &m_glyphs[index - 1];
    }
}

GlyphCache::Glyph& GlyphCache::Table::insert(const Key& key, Glyph glyph)
{
    if (2 * (m_entries.size() + 1) > m_slots.size())
        grow();
    Entry entry;
    entry.hash = key.hash;
    entry.base = key.base;
    entry.style = key.style;
    entry.cells = key.cells;
    entry.marks = quint32(m_marks.size());
    entry.markCount = quint32(key.markCount);
    m_marks.insert(m_marks.end(), key.marks, key.marks + key.markCount);
    m_entries.push_back(entry);
    m_glyphs.push_back(std::move(glyph));
    place(key.hash, quint32(m_entries.size()));
    return m_glyphs.back();
}

void GlyphCache::Table::place(quint32 hash, quint32 index)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = index;
}

void GlyphCache::Table::grow()
{
    m_slots.assign(std::max<size_t>(64, 2 * m_slots.size()), 0);
    for (size_t i = 0; i < m_entries.size(); ++i)
        place(m_entries[i].hash, quint32(i + 1));
}

void GlyphCache::Table::clear()
{
    m_entries.clear();
    m_glyphs.clear();
    m_marks.clear();
    std::fill(m_slots.begin(), m_slots.end(), 0);
    bytes = 0;
}
