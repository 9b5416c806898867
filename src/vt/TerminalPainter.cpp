/*
 * Draws the terminal's rows and its cursor, taking glyph pictures from a GlyphCache built for the
 * font, the cell metrics and the device pixel ratio. paintRow() fills merged background runs, then
 * highlights, then each cell's decorations and glyph. drawGlyph() blends a glyph straight into the
 * image's memory when Frame::attach() has accepted the painter's state; otherwise it tints the
 * glyph into the reused m_tinted buffer and lets the painter draw it. setFont() sets the cell
 * metrics and drops the cache, and useDevicePixelRatio() builds it again whenever it is missing or
 * the ratio has changed.
 */
#include "vt/TerminalPainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x * a / 255 + y * b / 255 for each of the four bytes (a + b = 255).
inline uint interpolate255(uint x, uint a, uint y, uint b)
{
    // Red and blue (the 0xff00ff lanes) are mixed in one multiply, and alpha and green in a
    // second. Adding t >> 8 and 0x80 and then shifting by 8 divides each 16-bit lane by 255 with
    // rounding: 255 * 255 = 65025, and 65025 + 254 + 128 = 65407, which shifted gives 255.
    uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    // This pair is not shifted down after the divide; its results sit in the high byte of each
    // lane, so the mask 0xff00ff00 puts them in place.
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// x * a / 255 for each of the four bytes.
inline uint byteTimes(uint x, uint a)
{
    // The same rounding divide as interpolate255, with a single source.
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// The opaque colour `color` over `out`, by coverage: four pixels at a time
// where SSE2 is there (every x86-64), with the same arithmetic as one.
inline void blendCoverage(QRgb* out, const uchar* coverage, int count, QRgb color)
{
    // `i` is shared, so the scalar loop finishes the pixels the four-at-a-time loop leaves over
    // when `count` is not a multiple of 4.
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i solid = _mm_set1_epi32(int(color));
    // solid holds the colour in all four pixels; unpacking its low half widens one copy of the
    // colour's channels to 16 bits for each of two pixels.
    const __m128i ink = _mm_unpacklo_epi8(solid, zero);   // two pixels' channels, 16 bits each
    for (; i + 4 <= count; i += 4) {
        quint32 four;
        std::memcpy(&four, coverage + i, 4);
        // As in the scalar loop: a coverage of zero leaves the pixels as they are, and full
        // coverage writes the colour outright.
        if (four == 0)
            continue;
        auto* at = reinterpret_cast<__m128i*>(out + i);
        if (four == 0xffffffffu) {
            _mm_storeu_si128(at, solid);
            continue;
        }
        const __m128i pixels = _mm_loadu_si128(at);
        // Each coverage byte is spread over the four channels of its pixel; the 32-bit unpacks
        // below give a0 four times then a1 four times, and so on for the high half.
        __m128i alpha = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);   // a0 a1 a2 a3
        alpha = _mm_unpacklo_epi16(alpha, alpha);                               // a0 a0 a1 a1 ...
        auto mix = [&](__m128i background, __m128i a) {
            // The products stay within 16 bits: at most 255 * 255 = 65025, and with the rounding
            // terms added 65407, which is below 65536.
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(ink, a), _mm_mullo_epi16(background, _mm_sub_epi16(full, a)));
            t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half);
            return _mm_srli_epi16(t, 8);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi32(alpha, alpha));
        const __m128i high = mix(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi32(alpha, alpha));
        // Every lane already holds 255 or less, so the saturating pack only narrows the lanes back
        // to bytes.
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) {
        const uint a = coverage[i];
        if (a == 0)
            continue;
        out[i] = a == 255 ? color : interpolate255(color, a, out[i], 255 - a);
    }
}

// Premultiplied pixels over `out`.
inline void blendPremultiplied(QRgb* out, const QRgb* in, int count)
{
    for (int i = 0; i < count; ++i) {
        const QRgb pixel = in[i];
        const uint a = qAlpha(pixel);
        if (a == 0)
            continue;
        // Premultiplied source-over: the pixel plus the destination scaled by the pixel's
        // transparency; an opaque pixel simply replaces it.
        out[i] = a == 255 ? pixel : pixel + byteTimes(out[i], 255 - a);
    }
}

} // namespace

TerminalPainter::TerminalPainter() = default;

bool TerminalPainter::Frame::attach(QPainter& painter, qreal devicePixelRatio)
{
    // Cleared first, so a failed attach leaves no pointer into an earlier image.
    m_bits = nullptr;
    QPaintEngine* engine = painter.paintEngine();
    // Writes to memory bypass the painter, so only a state they reproduce exactly is accepted: the
    // raster engine, no clip of the painter's own, full opacity and source-over.
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage* image = static_cast<const QImage*>(device);
    // Both formats have four bytes per pixel, which is what blend() writes.
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform transform = painter.deviceTransform();
    // Only a scale equal to the ratio the glyphs were rendered at, with whole-pixel offsets, lets
    // a glyph land at x * scale + dx.
    if (transform.type() > QTransform::TxScale || transform.m11() != devicePixelRatio
        || transform.m22() != devicePixelRatio || transform.dx() != std::round(transform.dx())
        || transform.dy() != std::round(transform.dy()))
        return false;
    // The painter draws into this memory itself: the image was made its own
    // when the painter began, so writing through constBits() neither detaches
    // it nor touches another image's pixels.
    m_bits = const_cast<uchar*>(image->constBits());
    m_bytesPerLine = image->bytesPerLine();
    m_scale = devicePixelRatio;
    m_dx = int(transform.dx());
    m_dy = int(transform.dy());
    // What the painter may touch: the system clip (a widget's region being
    // painted, in device pixels) or the whole image.
    m_clip.clear();
    // An empty system clip means the whole image.
    const QRegion system = engine->systemClip();
    if (system.isEmpty()) {
        m_clip.push_back(image->rect());
    } else {
        for (const QRect& rect : system) {
            const QRect inside = rect & image->rect();
            if (!inside.isEmpty())
                m_clip.push_back(inside);
        }
    }
    return true;
}

void TerminalPainter::Frame::blend(qreal x, qreal y, const GlyphCache::Picture& glyph, QRgb color) const
{
    // The glyph's box in device pixels. For x = 10.3, scale 2, dx 0 and glyph.left -1:
    // lround(20.6) = 21, and 21 - 1 = 20.
    const QRect box(int(std::lround(x * m_scale)) + m_dx + glyph.left, int(std::lround(y * m_scale)) + m_dy + glyph.top,
                    glyph.width, glyph.height);
    const int bytesPerLine = glyph.bytesPerLine();
    // A QRegion's rectangles do not overlap, so no pixel is blended twice.
    for (const QRect& clip : m_clip) {
        const QRect area = box & clip;
        if (area.isEmpty())
            continue;
        // Columns of the glyph cut off on the left are skipped through `skip`, rows cut off at the
        // top through the starting `in`.
        const int skip = area.left() - box.left();
        const uchar* in = glyph.pixels + qsizetype(area.top() - box.top()) * bytesPerLine;
        uchar* out = m_bits + qsizetype(area.top()) * m_bytesPerLine + qsizetype(area.left()) * 4;
        for (int row = area.top(); row <= area.bottom(); ++row, in += bytesPerLine, out += m_bytesPerLine) {
            // A coloured glyph carries its own premultiplied pixels; any other glyph is coverage
            // to be tinted with `color`.
            if (glyph.colored)
                blendPremultiplied(reinterpret_cast<QRgb*>(out), reinterpret_cast<const QRgb*>(in) + skip, area.width());
            else
                blendCoverage(reinterpret_cast<QRgb*>(out), in + skip, area.width(), color);
        }
    }
}

void TerminalPainter::drawGlyph(QPainter& painter, bool direct, qreal x, qreal y, const GlyphCache::Picture& glyph,
                                QRgb color)
{
    if (glyph.isEmpty())
        return;
    // The blending assumes an opaque colour, so any alpha in `color` is overridden.
    color |= 0xff000000u;
    if (direct) {
        m_frame.blend(x, y, glyph, color);
        return;
    }
    // Any other device: the glyph in its colour, drawn by the painter.
    if (m_tinted.width() < glyph.width || m_tinted.height() < glyph.height)
        m_tinted = QImage(std::max(m_tinted.width(), glyph.width), std::max(m_tinted.height(), glyph.height),
                          QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < glyph.height; ++row) {
        auto* out = reinterpret_cast<QRgb*>(m_tinted.scanLine(row));
        const uchar* in = glyph.pixels + qsizetype(row) * glyph.bytesPerLine();
        if (glyph.colored) {
            std::copy_n(reinterpret_cast<const QRgb*>(in), glyph.width, out);
        } else {
            for (int i = 0; i < glyph.width; ++i)
                out[i] = byteTimes(color, in[i]);
        }
    }
    QImage picture(m_tinted.constBits(), glyph.width, glyph.height, m_tinted.bytesPerLine(),
                   QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = m_glyphs->setup().devicePixelRatio;
    picture.setDevicePixelRatio(dpr);
    // The glyph's offsets are in device pixels, so they are divided by the ratio to give logical
    // coordinates.
    painter.drawImage(QPointF(x + glyph.left / dpr, y + glyph.top / dpr), picture);
}

void TerminalPainter::setFont(const QFont& font, const QPaintDevice* device)
{
    m_font = font;
    // With kerning off and the cell width taken from the advance of 'M', every cell is one width;
    // the height is rounded up to whole pixels, and both are at least 1.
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
    // The cache is kept while the ratio is unchanged; a device with another ratio builds a new
    // one.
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
    // Both edges are rounded from column positions, so neighbouring cells share an edge with no
    // gap or overlap. With a cell width of 7.5, column 1 spans 8 to 15 and column 2 spans 15 to
    // 22, alternating widths of 7 and 7.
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
    // Each channel is the mean of the two: red 200 over a background of 0 gives 100.
    return QColor((color.red() + background.red()) / 2, (color.green() + background.green()) / 2,
                  (color.blue() + background.blue()) / 2);
}

void TerminalPainter::paintRow(QPainter& painter, int viewRow, const vt::TerminalLine& line, bool reverseScreen,
                               const std::vector<Highlight>& highlights)
{
    const int cols = int(line.cells.size());
    // With the screen reversed, the default foreground and background trade places.
    const QRgb defaultFg = (reverseScreen ? m_background : m_foreground).rgba();
    const QRgb defaultBg = (reverseScreen ? m_foreground : m_background).rgba();

    // Any kind other than Indexed or Rgb takes the fallback, which is the default colour for that
    // role.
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
        // Runs start in the default background, and flush() skips runs of that colour, so cells
        // with the default background are not filled here.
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
        // A highlight of zero length draws nothing.
        if (highlight.length > 0)
            painter.fillRect(cellRect(viewRow, highlight.column, highlight.length), highlight.color);
    }

    // Decorations, then the text: each glyph is blended from the cache in
    // its colour; ASCII skips the cluster lookup.
    useDevicePixelRatio(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    GlyphCache& glyphs = *m_glyphs;
    // Attached after the fills above, for the glyphs that follow on this row.
    const bool direct = m_frame.attach(painter, glyphs.setup().devicePixelRatio);
    const int top = int(y);
    const qreal baseline = y + m_ascent;
    vt::MarksCursor lineMarks(line.combining);
    for (int c = 0; c < cols; ++c) {
        const vt::Cell& cell = line.cells[size_t(c)];
        // The cell that a wide character's head covers is drawn with the head, at the head's
        // width.
        if (cell.ch == vt::Cell::wideTail)
            continue;
        if (cell.attrs & vt::Attr::Hidden)
            continue;   // concealed: not drawn, but selected and copied as usual
        // A blank cell can still carry an underline or other line, so it is skipped only when it
        // has none.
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
            // The line thickness grows with the cell: a height of 18 px gives 1, and 32 px gives
            // 2.
            const qreal thickness = std::max<qreal>(1, std::round(m_cellHeight / 16));
            if (cell.underline() != 0) {
                // The underline goes just below the baseline, but no lower than the cell's bottom
                // minus one thickness, so it stays inside the cell.
                const qreal underlineY = std::min(baseline + thickness + 1, rect.bottom() - thickness);
                painter.fillRect(QRectF(rect.left(), underlineY, rect.width(), thickness), color);
                // A double underline adds a second line two thicknesses above the first.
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
        GlyphCache::Picture glyph;
        // Printable ASCII without combining marks takes the cache's fast table; everything else
        // goes through the cluster lookup.
        if (cell.ch < 0x7f && cell.ch > 0x20 && !(cell.attrs & vt::Attr::Combined)) {
            glyph = glyphs.ascii(cell.ch, style);
        } else {
            const char32_t* marks = nullptr;
            size_t markCount = 0;
            if (cell.attrs & vt::Attr::Combined) {
                if (const vt::CombiningMarks* m = lineMarks.at(c)) {
                    marks = m->marks.data();
                    markCount = m->marks.size();
                }
            }
            glyph = glyphs.cluster(cell.ch, marks, markCount, style, std::max(width, 1));
        }
        // x is rounded as in cellRect(), so the glyph starts on its cell's left edge.
        drawGlyph(painter, direct, std::round(c * m_cellWidth), top, glyph, textColor);
    }
}

void TerminalPainter::paintCursor(QPainter& painter, const Cursor& cursor)
{
    const QRectF rect = cellRect(cursor.viewRow, cursor.column, cursor.width);
    // At least 2 pixels, so the underline and bar cursors stay visible in small fonts.
    const qreal thickness = std::max<qreal>(2, std::round(m_cellHeight / 10));

    switch (cursor.shape) {
    case CursorStyle::block:
        if (!cursor.focused) {
            painter.setPen(QPen(m_cursorColor, 1));
            painter.setBrush(Qt::NoBrush);
            // Inset by half a pixel, so the 1-pixel pen draws inside the cell's rectangle.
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
            GlyphCache::Picture glyph;
            // Text of one printable ASCII character takes the fast table; anything longer is a
            // base character followed by marks.
            if (codePoints.size() == 1 && codePoints.first() > 0x20 && codePoints.first() < 0x7f) {
                glyph = m_glyphs->ascii(codePoints.first(), style);
            } else if (!codePoints.isEmpty()) {
                std::vector<char32_t> marks(codePoints.begin() + 1, codePoints.end());
                glyph = m_glyphs->cluster(codePoints.first(), marks.data(), marks.size(), style, cursor.width);
            }
            const bool direct = m_frame.attach(painter, m_glyphs->setup().devicePixelRatio);
            // The glyph is drawn in the screen's background colour, so it stands out against the
            // block cursor.
            drawGlyph(painter, direct, rect.left(), rect.top(), glyph, color);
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
