#include "vt/TerminalPainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

TerminalPainter::TerminalPainter() = default;

void TerminalPainter::setFont(const QFont& font, const QPaintDevice* device)
{
    m_font = font;
    m_font.setKerning(false);
    m_font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetricsF metrics(m_font, const_cast<QPaintDevice*>(device));
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max<qreal>(1, std::ceil(metrics.height()));
    m_ascent = metrics.ascent();
    m_glyphs.reset();
    useDevicePixelRatio(device ? device->devicePixelRatioF() : 1.0);
}

void TerminalPainter::useDevicePixelRatio(qreal devicePixelRatio)
{
    if (m_glyphs && m_glyphs->setup().devicePixelRatio == devicePixelRatio)
        return;
    GlyphCache::Setup setup;
    setup.font = m_font;
    setup.cellWidth = m_cellWidth;
    setup.cellHeight = m_cellHeight;
    setup.ascent = m_ascent;
    setup.devicePixelRatio = devicePixelRatio;
    m_glyphs = GlyphCache::forFont(setup);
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

    // Decorations, then the text: each glyph is copied from the cache in its
    // colour; ASCII skips the cluster lookup.
    useDevicePixelRatio(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    GlyphCache& glyphs = *m_glyphs;
    const int top = int(y);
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
        const int style = ((cell.attrs & vt::Attr::Bold) ? GlyphCache::bold : 0)
                        | ((cell.attrs & vt::Attr::Italic) ? GlyphCache::italic : 0);
        const QImage* image = nullptr;
        if (cell.ch < 0x7f && cell.ch > 0x20 && !(cell.attrs & vt::Attr::Combined)) {
            image = glyphs.ascii(cell.ch, style, textColor);
        } else {
            const char32_t* marks = nullptr;
            size_t markCount = 0;
            if (cell.attrs & vt::Attr::Combined) {
                if (const vt::CombiningMarks* m = lineMarks.at(c)) {
                    marks = m->marks.data();
                    markCount = m->marks.size();
                }
            }
            image = glyphs.cluster(cell.ch, marks, markCount, style, std::max(width, 1), textColor);
        }
        if (image)
            painter.drawImage(QPoint(int(std::round(c * m_cellWidth)), top), *image);
    }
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
            // The character under the block, from the same glyph cache as
            // the text, in the screen's background colour.
            useDevicePixelRatio(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
            const QList<uint> codePoints = cursor.text.toUcs4();
            const QRgb color = (cursor.reverseScreen ? m_foreground : m_background).rgba();
            const int style = cursor.bold ? GlyphCache::bold : GlyphCache::regular;
            const QImage* image = nullptr;
            if (codePoints.size() == 1 && codePoints.first() > 0x20 && codePoints.first() < 0x7f) {
                image = m_glyphs->ascii(codePoints.first(), style, color);
            } else if (!codePoints.isEmpty()) {
                std::vector<char32_t> marks(codePoints.begin() + 1, codePoints.end());
                image = m_glyphs->cluster(codePoints.first(), marks.data(), marks.size(), style, cursor.width, color);
            }
            if (image)
                painter.drawImage(QPoint(int(rect.left()), int(rect.top())), *image);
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
