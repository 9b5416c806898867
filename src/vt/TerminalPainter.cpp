#include "vt/TerminalPainter.h"

#include <QFontMetricsF>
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
    for (size_t style = 0; style < 4; ++style) {
        m_rawFonts[style] = QRawFont::fromFont(*fonts[style]);
        m_clusterGlyphs[style].clear();
        m_asciiGlyphs[style].fill(0);
        for (char16_t ch = 0x21; ch < 0x7f; ++ch) {
            const QList<quint32> glyphs = m_rawFonts[style].glyphIndexesForString(QString(QChar(ch)));
            if (glyphs.size() == 1 && m_rawFonts[style].supportsCharacter(QChar(ch)))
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
    const QColor defaultFg = reverseScreen ? m_background : m_foreground;
    const QColor defaultBg = reverseScreen ? m_foreground : m_background;

    auto resolve = [&](vt::Color color, bool foreground) -> QColor {
        switch (color.kind()) {
        case vt::Color::Indexed:
            return QColor::fromRgb(m_palette.color(color.index()));
        case vt::Color::Rgb:
            return QColor(color.red(), color.green(), color.blue());
        default:
            return foreground ? defaultFg : defaultBg;
        }
    };
    auto cellColors = [&](const vt::Cell& cell, QColor* fg, QColor* bg) {
        *fg = resolve(cell.fg, true);
        *bg = resolve(cell.bg, false);
        if (cell.attrs & vt::Attr::Reverse)
            std::swap(*fg, *bg);
    };

    const qreal y = viewRow * m_cellHeight;
    // Backgrounds, merged into runs of one colour.
    {
        int runStart = 0;
        QColor runColor;
        auto flush = [&](int end) {
            if (end > runStart && runColor.isValid() && runColor != defaultBg)
                painter.fillRect(cellRect(viewRow, runStart, end - runStart), runColor);
        };
        for (int c = 0; c < cols; ++c) {
            QColor fg, bg;
            cellColors(line.cells[size_t(c)], &fg, &bg);
            if (c == 0 || bg != runColor) {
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

    // Text. Glyphs of the terminal font are collected per colour and style
    // and drawn in one call each, at their cell's position; other character
    // clusters (fallback fonts, combining marks) come from a cache of glyph
    // runs laid out once. Nothing is shaped while painting.
    const qreal baseline = y + m_ascent;
    for (GlyphBucket& bucket : m_buckets) {
        bucket.glyphs.clear();
        bucket.positions.clear();
    }
    size_t usedBuckets = 0;
    auto bucketFor = [&](QRgb color, int style) -> GlyphBucket& {
        for (size_t i = 0; i < usedBuckets; ++i) {
            if (m_buckets[i].color == color && m_buckets[i].style == style)
                return m_buckets[i];
        }
        if (usedBuckets == m_buckets.size())
            m_buckets.emplace_back();
        GlyphBucket& bucket = m_buckets[usedBuckets++];
        bucket.color = color;
        bucket.style = style;
        return bucket;
    };
    for (int c = 0; c < cols; ++c) {
        const vt::Cell& cell = line.cells[size_t(c)];
        if (cell.ch == vt::Cell::WideTail)
            continue;
        if (cell.attrs & vt::Attr::Hidden)
            continue;   // concealed: not drawn, but selected and copied as usual
        QColor fg, bg;
        cellColors(cell, &fg, &bg);
        if (cell.attrs & vt::Attr::Dim)
            fg = dimmed(fg, bg);
        const int width = cell.width();

        // Underline, strike-through and overline.
        if (cell.underline() != 0 || (cell.attrs & (vt::Attr::Strike | vt::Attr::Overline))) {
            const QRectF rect = cellRect(viewRow, c, std::max(width, 1));
            const qreal thickness = std::max<qreal>(1, std::round(m_cellHeight / 16));
            if (cell.underline() != 0) {
                const qreal underlineY = std::min(baseline + thickness + 1, rect.bottom() - thickness);
                painter.fillRect(QRectF(rect.left(), underlineY, rect.width(), thickness), fg);
                if (cell.underline() == 2)
                    painter.fillRect(QRectF(rect.left(), underlineY - 2 * thickness, rect.width(), thickness), fg);
            }
            if (cell.attrs & vt::Attr::Strike)
                painter.fillRect(QRectF(rect.left(), y + m_cellHeight / 2, rect.width(), thickness), fg);
            if (cell.attrs & vt::Attr::Overline)
                painter.fillRect(QRectF(rect.left(), y, rect.width(), thickness), fg);
        }

        if (cell.isEmpty() || cell.ch == U' ')
            continue;
        const int style = ((cell.attrs & vt::Attr::Bold) ? 1 : 0) | ((cell.attrs & vt::Attr::Italic) ? 2 : 0);
        const qreal x = std::round(c * m_cellWidth);
        if (cell.ch < 0x7f && !(cell.attrs & vt::Attr::Combined)) {
            const quint32 glyph = m_asciiGlyphs[size_t(style)][cell.ch];
            if (glyph != 0) {
                GlyphBucket& bucket = bucketFor(fg.rgba(), style);
                bucket.glyphs.append(glyph);
                bucket.positions.append(QPointF(x, baseline));
                continue;
            }
        }
        const QList<QGlyphRun>& runs = glyphsForCluster(line.cellText(c), style);
        painter.setPen(fg);
        for (const QGlyphRun& run : runs)
            painter.drawGlyphRun(QPointF(x, y), run);
    }
    for (size_t i = 0; i < usedBuckets; ++i) {
        GlyphBucket& bucket = m_buckets[i];
        QGlyphRun run;
        run.setRawFont(m_rawFonts[size_t(bucket.style)]);
        run.setGlyphIndexes(bucket.glyphs);
        run.setPositions(bucket.positions);
        painter.setPen(QColor::fromRgba(bucket.color));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
}

const QList<QGlyphRun>& TerminalPainter::glyphsForCluster(const QString& text, int style)
{
    QHash<QString, QList<QGlyphRun>>& cache = m_clusterGlyphs[size_t(style)];
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 4096)
        cache.clear();
    const QFont& font = style == 3 ? m_boldItalicFont : style == 2 ? m_italicFont : style == 1 ? m_boldFont : m_font;
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs;
    if (textLine.isValid()) {
        textLine.setPosition(QPointF(0, 0));
        runs = layout.glyphRuns();
        // Put the cluster's baseline on the terminal's baseline, whatever
        // the ascent of the fallback font that drew it.
        const qreal shift = m_ascent - textLine.ascent();
        for (QGlyphRun& run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() += shift;
            run.setPositions(positions);
        }
    }
    return *cache.insert(text, runs);
}

void TerminalPainter::paintCursor(QPainter& painter, const Cursor& cursor)
{
    const QRectF rect = cellRect(cursor.viewRow, cursor.column, cursor.width);
    const qreal thickness = std::max<qreal>(2, std::round(m_cellHeight / 10));

    switch (cursor.shape) {
    case vt::CursorShape::Block:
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
    case vt::CursorShape::Underline:
        painter.fillRect(QRectF(rect.left(), rect.bottom() - thickness, rect.width(), thickness), m_cursorColor);
        break;
    case vt::CursorShape::Bar:
        painter.fillRect(QRectF(rect.left(), rect.top(), thickness, rect.height()), m_cursorColor);
        break;
    }
}
