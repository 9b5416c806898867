#include "vt/TerminalPainter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TerminalPainter::TerminalPainter() = default;

void TerminalPainter::setFont(const QFont& font, const QPaintDevice* device)
{
    m_font = font;
    m_font.setKerning(false);
    m_font.setStyleStrategy(QFont::PreferAntialias);
    m_boldFont = m_font;
    m_boldFont.setWeight(QFont::Bold);
    m_italicFont = m_font;
    m_italicFont.setItalic(true);
    m_boldItalicFont = m_boldFont;
    m_boldItalicFont.setItalic(true);
    const QFont* fonts[] = {&m_font, &m_boldFont, &m_italicFont, &m_boldItalicFont};
    m_fonts.clear();
    m_bucketIndex.clear();
    m_lastBucketKey = ~quint64(0);
    m_usedBuckets = 0;
    m_recentClusters.clear();
    m_olderClusters.clear();
    for (size_t style = 0; style < 4; ++style) {
        m_fonts.push_back(QRawFont::fromFont(*fonts[style]));
        m_asciiGlyphs[style].fill(0);
        for (char16_t ch = 0x21; ch < 0x7f; ++ch) {
            const QList<quint32> glyphs = m_fonts[style].glyphIndexesForString(QString(QChar(ch)));
            if (glyphs.size() == 1 && m_fonts[style].supportsCharacter(QChar(ch)))
                m_asciiGlyphs[style][ch] = glyphs.first();
        }
    }
    const QFontMetricsF metrics(m_font, const_cast<QPaintDevice*>(device));
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max<qreal>(1, std::ceil(metrics.height()));
    m_ascent = metrics.ascent();
}

QRectF TerminalPainter::cellRect(int viewRow, int column, int width) const
{
    const qreal left = std::round(column * m_cellWidth);
    const qreal right = std::round((column + width) * m_cellWidth);
    return QRectF(left, viewRow * m_cellHeight, right - left, m_cellHeight);
}

void TerminalPainter::setDefaultColors(const QColor& foreground, const QColor& background)
{
    m_foreground = foreground;
    m_background = background;
}

QColor TerminalPainter::findMatchColor(bool current)
{
    return current ? QColor(255, 200, 0, 220) : QColor(255, 220, 80, 90);
}

// Faint text: the colour halfway to its background.
QColor TerminalPainter::dimmed(const QColor& color, const QColor& background)
{
    return QColor((color.red() + background.red()) / 2, (color.green() + background.green()) / 2,
                  (color.blue() + background.blue()) / 2);
}

void TerminalPainter::paintRow(QPainter& painter, int viewRow, const vt::TerminalLine& line, bool reverseScreen,
                               const std::vector<Highlight>& highlights)
{
    const int cols = int(line.cells.size());
    const QRgb defaultFg = (reverseScreen ? m_background : m_foreground).rgba();
    const QRgb defaultBg = (reverseScreen ? m_foreground : m_background).rgba();

    auto resolve = [&](vt::Color color, QRgb fallback) -> QRgb {
        switch (color.kind()) {
        case vt::Color::Indexed:
            return m_palette.color(color.index());
        case vt::Color::Rgb:
            return qRgb(color.red(), color.green(), color.blue());
        default:
            return fallback;
        }
    };
    // The colours of a cell; neighbours mostly share theirs, so the last
    // answer is kept.
    vt::Color lastFg = vt::Color::indexed(0), lastBg = vt::Color::indexed(0);
    bool lastReverse = false;
    bool haveLast = false;
    QRgb fg = 0, bg = 0;
    auto cellColors = [&](const vt::Cell& cell) {
        const bool reverse = cell.attrs & vt::Attr::Reverse;
        if (haveLast && cell.fg == lastFg && cell.bg == lastBg && reverse == lastReverse)
            return;
        haveLast = true;
        lastFg = cell.fg;
        lastBg = cell.bg;
        lastReverse = reverse;
        fg = resolve(cell.fg, defaultFg);
        bg = resolve(cell.bg, defaultBg);
        if (reverse)
            std::swap(fg, bg);
    };

    const qreal y = viewRow * m_cellHeight;
    // Backgrounds, merged into runs of one colour.
    {
        int runStart = 0;
        QRgb runColor = defaultBg;
        auto flush = [&](int end) {
            if (end > runStart && runColor != defaultBg)
                painter.fillRect(cellRect(viewRow, runStart, end - runStart), QColor::fromRgba(runColor));
        };
        for (int c = 0; c < cols; ++c) {
            cellColors(line.cells[size_t(c)]);
            if (bg != runColor) {
                flush(c);
                runStart = c;
                runColor = bg;
            }
        }
        flush(cols);
    }

    // Find matches and the selection, over the backgrounds.
    for (const Highlight& highlight : highlights) {
        if (highlight.length > 0)
            painter.fillRect(cellRect(viewRow, highlight.column, highlight.length), highlight.color);
    }

    // Decorations now, the text queued. Glyphs of the terminal font for
    // ASCII come straight from a table; other character clusters (fallback
    // fonts, combining marks) are laid out once and then reused. Nothing is
    // shaped while painting unless a cluster is new.
    const qreal baseline = y + m_ascent;
    vt::MarksCursor lineMarks(line.combining);
    for (int c = 0; c < cols; ++c) {
        const vt::Cell& cell = line.cells[size_t(c)];
        if (cell.ch == vt::Cell::wideTail)
            continue;
        if (cell.attrs & vt::Attr::Hidden)
            continue;   // concealed: not drawn, but selected and copied as usual
        const bool blank = cell.isEmpty() || cell.ch == U' ';
        const bool decorated = cell.underline() != 0 || (cell.attrs & (vt::Attr::Strike | vt::Attr::Overline));
        if (blank && !decorated)
            continue;
        cellColors(cell);
        QRgb textColor = fg;
        if (cell.attrs & vt::Attr::Dim)
            textColor = dimmed(QColor::fromRgba(fg), QColor::fromRgba(bg)).rgba();
        const int width = cell.width();

        // Underline, strike-through and overline.
        if (decorated) {
            const QColor color = QColor::fromRgba(textColor);
            const QRectF rect = cellRect(viewRow, c, std::max(width, 1));
            const qreal thickness = std::max<qreal>(1, std::round(m_cellHeight / 16));
            if (cell.underline() != 0) {
                const qreal underlineY = std::min(baseline + thickness + 1, rect.bottom() - thickness);
                painter.fillRect(QRectF(rect.left(), underlineY, rect.width(), thickness), color);
                if (cell.underline() == 2)
                    painter.fillRect(QRectF(rect.left(), underlineY - 2 * thickness, rect.width(), thickness), color);
            }
            if (cell.attrs & vt::Attr::Strike)
                painter.fillRect(QRectF(rect.left(), y + m_cellHeight / 2, rect.width(), thickness), color);
            if (cell.attrs & vt::Attr::Overline)
                painter.fillRect(QRectF(rect.left(), y, rect.width(), thickness), color);
        }

        if (blank)
            continue;
        const int style = ((cell.attrs & vt::Attr::Bold) ? 1 : 0) | ((cell.attrs & vt::Attr::Italic) ? 2 : 0);
        const qreal x = std::round(c * m_cellWidth);
        if (cell.ch < 0x7f && !(cell.attrs & vt::Attr::Combined)) {
            const quint32 glyph = m_asciiGlyphs[size_t(style)][cell.ch];
            if (glyph != 0) {
                queueGlyph(textColor, style, glyph, QPointF(x, baseline));
                continue;
            }
        }
        const char32_t* marks = nullptr;
        size_t markCount = 0;
        if (cell.attrs & vt::Attr::Combined) {
            if (const vt::CombiningMarks* m = lineMarks.at(c)) {
                marks = m->marks.data();
                markCount = m->marks.size();
            }
        }
        const ClusterTable::Key key = ClusterTable::key(cell.ch, marks, markCount, style);
        for (const ClusterGlyph& g : glyphsForCluster(key, line, c))
            queueGlyph(textColor, g.font, g.glyph, QPointF(x, y) + g.offset);
    }
}

void TerminalPainter::queueGlyph(QRgb color, int font, quint32 glyph, const QPointF& position)
{
    const quint64 key = quint64(color) << 32 | quint32(font);
    if (key != m_lastBucketKey) {
        auto it = m_bucketIndex.constFind(key);
        if (it != m_bucketIndex.cend()) {
            m_lastBucket = *it;
        } else {
            if (m_usedBuckets == m_buckets.size())
                m_buckets.emplace_back();
            GlyphBucket& bucket = m_buckets[m_usedBuckets];
            bucket.color = color;
            bucket.font = font;
            m_lastBucket = m_usedBuckets++;
            m_bucketIndex.insert(key, m_lastBucket);
        }
        m_lastBucketKey = key;
    }
    GlyphBucket& bucket = m_buckets[m_lastBucket];
    bucket.glyphs.push_back(glyph);
    bucket.positions.push_back(position);
}

void TerminalPainter::flushText(QPainter& painter)
{
    QGlyphRun run;
    for (size_t i = 0; i < m_usedBuckets; ++i) {
        GlyphBucket& bucket = m_buckets[i];
        if (!bucket.glyphs.empty()) {
            // The run borrows the arrays; it is done with them before they change.
            run.setRawFont(m_fonts[size_t(bucket.font)]);
            run.setRawData(bucket.glyphs.data(), bucket.positions.data(), int(bucket.glyphs.size()));
            painter.setPen(QColor::fromRgba(bucket.color));
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        bucket.glyphs.clear();
        bucket.positions.clear();
    }
    // Keep the buckets of the common colours from frame to frame, but not
    // an unbounded number of them.
    if (m_usedBuckets > 1024) {
        m_buckets.resize(1024);
        m_buckets.shrink_to_fit();
        m_usedBuckets = 0;
        m_bucketIndex.clear();
        m_lastBucketKey = ~quint64(0);
    }
}

int TerminalPainter::cachedClusterCount() const
{
    return int(m_recentClusters.size() + m_olderClusters.size());
}

TerminalPainter::GlyphSpan TerminalPainter::glyphsForCluster(const ClusterTable::Key& key,
                                                             const vt::TerminalLine& line, int column)
{
    if (const GlyphSpan found = m_recentClusters.find(key); found.glyphs)
        return found;
    if (m_recentClusters.size() >= size_t(clusterGeneration)) {
        std::swap(m_recentClusters, m_olderClusters);
        m_recentClusters.clear();
    }
    if (const GlyphSpan old = m_olderClusters.find(key); old.glyphs)
        return m_recentClusters.insert(key, old.glyphs, old.count);
    const ClusterGlyphs glyphs = layOutCluster(line.cellText(column), key.style);
    return m_recentClusters.insert(key, glyphs.data(), glyphs.size());
}

TerminalPainter::ClusterTable::Key TerminalPainter::ClusterTable::key(char32_t base, const char32_t* marks,
                                                                      size_t markCount, int style)
{
    // A multiplicative mix of every code point; the top bits pick the slot.
    quint64 h = (quint64(base) << 2 | quint64(style)) * 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < markCount; ++i)
        h = (h ^ marks[i]) * 0x9E3779B97F4A7C15ull;
    return {base, marks, markCount, style, quint32(h >> 32)};
}

bool TerminalPainter::ClusterTable::matches(const Entry& entry, const Key& key) const
{
    return entry.hash == key.hash && entry.base == key.base && entry.style == key.style
        && entry.markCount == key.markCount
        && std::equal(key.marks, key.marks + key.markCount, m_marks.data() + entry.marks);
}

TerminalPainter::GlyphSpan TerminalPainter::ClusterTable::find(const Key& key) const
{
    if (m_slots.empty())
        return {};
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
        const quint32 index = m_slots[slot];
        if (index == 0)
            return {};
        const Entry& entry = m_entries[index - 1];
        if (matches(entry, key))
            return span(entry);
    }
}

TerminalPainter::GlyphSpan TerminalPainter::ClusterTable::insert(const Key& key, const ClusterGlyph* glyphs,
                                                                 size_t count)
{
    if (2 * (m_entries.size() + 1) > m_slots.size())
        grow();
    Entry entry;
    entry.hash = key.hash;
    entry.base = key.base;
    entry.style = key.style;
    entry.marks = quint32(m_marks.size());
    entry.markCount = quint32(key.markCount);
    m_marks.insert(m_marks.end(), key.marks, key.marks + key.markCount);
    entry.glyphs = quint32(m_glyphs.size());
    entry.glyphCount = quint32(count);
    m_glyphs.insert(m_glyphs.end(), glyphs, glyphs + count);
    m_entries.push_back(entry);
    place(key.hash, quint32(m_entries.size()));
    return span(entry);
}

void TerminalPainter::ClusterTable::place(quint32 hash, quint32 index)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = index;
}

TerminalPainter::GlyphSpan TerminalPainter::ClusterTable::span(const Entry& entry) const
{
    // A cluster without glyphs still needs a pointer that says it was found.
    static const ClusterGlyph none;
    return {entry.glyphCount ? m_glyphs.data() + entry.glyphs : &none, entry.glyphCount};
}

void TerminalPainter::ClusterTable::grow()
{
    m_slots.assign(std::max<size_t>(64, 2 * m_slots.size()), 0);
    for (size_t i = 0; i < m_entries.size(); ++i)
        place(m_entries[i].hash, quint32(i + 1));
}

void TerminalPainter::ClusterTable::clear()
{
    m_entries.clear();
    m_marks.clear();
    m_glyphs.clear();
    std::fill(m_slots.begin(), m_slots.end(), 0);
}

TerminalPainter::ClusterGlyphs TerminalPainter::layOutCluster(const QString& text, int style)
{
    const QFont& font = style == 3 ? m_boldItalicFont : style == 2 ? m_italicFont : style == 1 ? m_boldFont : m_font;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    ClusterGlyphs glyphs;
    if (!textLine.isValid())
        return glyphs;
    textLine.setPosition(QPointF(0, 0));
    // Put the cluster's baseline on the terminal's baseline, whatever the
    // ascent of the fallback font that drew it.
    const qreal shift = m_ascent - textLine.ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const int index = fontIndex(run.rawFont());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            glyphs.push_back({index, indexes[i], positions[i] + QPointF(0, shift)});
    }
    return glyphs;
}

// The index of a font in m_fonts, added when new. The list stays short: it
// holds the few fallback fonts the text needed, at most every installed font.
int TerminalPainter::fontIndex(const QRawFont& font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == font)
            return int(i);
    }
    m_fonts.push_back(font);
    return int(m_fonts.size() - 1);
}

void TerminalPainter::paintCursor(QPainter& painter, const Cursor& cursor)
{
    const QRectF rect = cellRect(cursor.viewRow, cursor.column, cursor.width);
    const qreal thickness = std::max<qreal>(2, std::round(m_cellHeight / 10));

    switch (cursor.shape) {
    case CursorStyle::block:
        if (!cursor.focused) {
            painter.setPen(QPen(m_cursorColor, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        painter.fillRect(rect, m_cursorColor);
        if (!cursor.text.isEmpty()) {
            painter.setFont(cursor.bold ? m_boldFont : m_font);
            painter.setPen(cursor.reverseScreen ? m_foreground : m_background);
            painter.drawText(QPointF(rect.left(), cursor.viewRow * m_cellHeight + m_ascent), cursor.text);
        }
        break;
    case CursorStyle::underline:
        painter.fillRect(QRectF(rect.left(), rect.bottom() - thickness, rect.width(), thickness), m_cursorColor);
        break;
    case CursorStyle::bar:
        painter.fillRect(QRectF(rect.left(), rect.top(), thickness, rect.height()), m_cursorColor);
        break;
    }
}
