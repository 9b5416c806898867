/*
 * Draws each symbol of the enum as vector paths into a 20 × 20 design square, which pixmap()
 * scales to the requested size on a transparent background at the given device pixel ratio.
 * Outline symbols use a round-capped 1.6 pen, and solid ones fill with the brush. The "fill"
 * variants first fill a shape, then switch to clear composition so later strokes punch transparent
 * marks through it. icon() bundles pixmaps at several sizes and two ratios for the normal and
 * disabled modes.
 */
#include "assistant/AssistantSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace AssistantSymbol {

namespace {

// A four-pointed star centred at `c` with arms of length `r`.
QPainterPath star(QPointF c, qreal r)
{
    // Each arm bends in through a quadratic curve whose control point sits 0.3 × w off the centre
    // along the diagonal, giving narrow concave arms; for r = 7 the controls sit about 0.59 units
    // off centre.
    const qreal w = r * 0.28;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + w * 0.3, c.y() - w * 0.3, c.x() + r, c.y());
    path.quadTo(c.x() + w * 0.3, c.y() + w * 0.3, c.x(), c.y() + r);
    path.quadTo(c.x() - w * 0.3, c.y() + w * 0.3, c.x() - r, c.y());
    path.quadTo(c.x() - w * 0.3, c.y() - w * 0.3, c.x(), c.y() - r);
    path.closeSubpath();
    return path;
}

void drawSparkles(QPainter& p, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // One large star and two small ones; the big one spans 1.5 to 15.5 across and 4 to 18 down.
    p.drawPath(star(QPointF(8.5, 11), 7));
    p.drawPath(star(QPointF(15.5, 4.5), 3.2));
    p.drawPath(star(QPointF(16, 15.5), 2.4));
}

// Cuts a shape out of what is drawn so far (for the "fill" symbols).
void cutOut(QPainter& p)
{
    // Clear mode makes every pixel a later stroke touches transparent, and it stays in effect for
    // the rest of this painter's drawing.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void drawTriangle(QPainter& p, const QColor& color, bool fill)
{
    QPainterPath triangle;
    triangle.moveTo(10, 2.5);
    triangle.lineTo(18.5, 17);
    triangle.lineTo(1.5, 17);
    triangle.closeSubpath();
    // The filled triangle gets a matching 1.4 pen so its corners are rounded, and then the mark is
    // cut out. Unfilled, it is stroked with the pen draw() set and the mark is drawn in the
    // colour.
    if (fill) {
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(triangle);
        cutOut(p);
    } else {
        p.drawPath(triangle);
    }
    // In the fill variant these strokes use the clear pen, so the exclamation mark shows as a gap
    // in the solid triangle.
    p.drawLine(QPointF(10, 7.5), QPointF(10, 11.5));
    p.drawPoint(QPointF(10, 14.3));
}

// Draws into a 20 × 20 design square.
void draw(QPainter& p, Name name, const QColor& color)
{
    // The default pen and empty brush every outline case relies on; solid cases set their own
    // brush.
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (name) {
    case Name::sparkles:
        drawSparkles(p, color);
        break;
    case Name::playFill: {
        QPainterPath play;
        play.moveTo(5.5, 3.5);
        play.lineTo(16.5, 10);
        play.lineTo(5.5, 16.5);
        play.closeSubpath();
        p.setBrush(color);
        p.drawPath(play);
        break;
    }
    case Name::textInsert:
        p.drawLine(QPointF(3, 5), QPointF(17, 5));
        p.drawLine(QPointF(3, 15), QPointF(17, 15));
        p.drawLine(QPointF(3, 10), QPointF(8, 10));
        p.drawLine(QPointF(12, 10), QPointF(17, 10));
        p.drawLine(QPointF(10, 7.5), QPointF(10, 12.5));
        break;
    case Name::docOnDoc:
        p.drawRoundedRect(QRectF(7, 6, 9.5, 11.5), 2, 2);
        p.drawLine(QPointF(4, 13.5), QPointF(4, 4.5));
        p.drawLine(QPointF(4, 4.5), QPointF(5.5, 3));
        p.drawLine(QPointF(5.5, 3), QPointF(12.5, 3));
        break;
    case Name::ellipsisCircle:
        p.drawEllipse(QPointF(10, 10), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Three filled dots 3.8 apart, the middle one at the circle's centre.
        for (qreal x : {6.2, 10.0, 13.8})
            p.drawEllipse(QPointF(x, 10), 1.2, 1.2);
        break;
    case Name::trash:
        p.drawLine(QPointF(3.5, 5.5), QPointF(16.5, 5.5));
        p.drawLine(QPointF(8, 5.5), QPointF(8.5, 3));
        p.drawLine(QPointF(8.5, 3), QPointF(11.5, 3));
        p.drawLine(QPointF(11.5, 3), QPointF(12, 5.5));
        p.drawRoundedRect(QRectF(5.5, 5.5, 9, 11.5), 1.5, 1.5);
        p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 14));
        p.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 14));
        break;
    case Name::gearshape: {
        p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
        QPainterPath gear;
        // Sixteen corners alternate between radius 8 and 6, giving eight teeth; the π/16 offset
        // puts the first tip at 11.25° rather than on the horizontal.
        for (int i = 0; i < 16; ++i) {
            const qreal angle = i * M_PI / 8 + M_PI / 16;
            const qreal r = (i % 2 == 0) ? 8 : 6;
            const QPointF point(10 + r * qCos(angle), 10 + r * qSin(angle));
            if (i == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        break;
    }
    case Name::textAlignLeft:
        p.drawLine(QPointF(3, 4.5), QPointF(17, 4.5));
        p.drawLine(QPointF(3, 8.2), QPointF(12, 8.2));
        p.drawLine(QPointF(3, 11.9), QPointF(17, 11.9));
        p.drawLine(QPointF(3, 15.6), QPointF(10, 15.6));
        break;
    case Name::questionmarkBubble: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2.5, 2.5, 15, 11.5), 4, 4);
        p.drawPath(bubble);
        p.drawLine(QPointF(6, 14), QPointF(5, 17.5));
        p.drawLine(QPointF(5, 17.5), QPointF(9.5, 14));
        QPainterPath mark;
        mark.moveTo(8.2, 6.6);
        mark.cubicTo(8.2, 4.5, 11.8, 4.5, 11.8, 6.6);
        mark.cubicTo(11.8, 8.2, 10, 8.2, 10, 9.6);
        p.drawPath(mark);
        p.drawPoint(QPointF(10, 11.7));
        break;
    }
    case Name::wrenchAndScrewdriver:
        p.drawLine(QPointF(4, 16), QPointF(11, 9));
        // Qt arcs take sixteenths of a degree: the wrench head starts at 200° and spans 250°.
        p.drawArc(QRectF(10, 2.5, 7.5, 7.5), 200 * 16, 250 * 16);
        p.drawLine(QPointF(16, 16), QPointF(8.5, 8.5));
        p.drawLine(QPointF(8.5, 8.5), QPointF(4, 4));
        p.drawLine(QPointF(3, 5.5), QPointF(5.5, 3));
        break;
    case Name::terminal: {
        p.drawRoundedRect(QRectF(2, 3, 16, 14), 2.5, 2.5);
        QPainterPath chevron;
        chevron.moveTo(5.5, 7.5);
        chevron.lineTo(8.5, 10);
        chevron.lineTo(5.5, 12.5);
        p.drawPath(chevron);
        p.drawLine(QPointF(10, 13), QPointF(14, 13));
        break;
    }
    case Name::textCursor:
        p.drawLine(QPointF(10, 3.5), QPointF(10, 16.5));
        p.drawLine(QPointF(7, 3), QPointF(13, 3));
        p.drawLine(QPointF(7, 17), QPointF(13, 17));
        break;
    case Name::checkmarkShield: {
        QPainterPath shield;
        shield.moveTo(10, 2);
        shield.lineTo(16.5, 4.5);
        shield.cubicTo(16.5, 11, 14, 15.5, 10, 18);
        shield.cubicTo(6, 15.5, 3.5, 11, 3.5, 4.5);
        shield.closeSubpath();
        p.drawPath(shield);
        QPainterPath check;
        check.moveTo(7, 10);
        check.lineTo(9.3, 12.3);
        check.lineTo(13.2, 7.5);
        p.drawPath(check);
        break;
    }
    case Name::wandAndStars:
        p.drawLine(QPointF(3, 17), QPointF(12, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(star(QPointF(14.5, 5.5), 3.5));
        p.drawPath(star(QPointF(6, 5), 2));
        p.drawPath(star(QPointF(16.5, 14), 1.8));
        break;
    case Name::arrowUpCircleFill:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The disc is filled without an outline, then the arrow is cut out of it.
        p.drawEllipse(QPointF(10, 10), 9, 9);
        cutOut(p);
        p.drawLine(QPointF(10, 14.5), QPointF(10, 5.8));
        p.drawLine(QPointF(6.2, 9.4), QPointF(10, 5.6));
        p.drawLine(QPointF(13.8, 9.4), QPointF(10, 5.6));
        break;
    case Name::exclamationmarkTriangle:
        drawTriangle(p, color, false);
        break;
    case Name::exclamationmarkTriangleFill:
        drawTriangle(p, color, true);
        break;
    case Name::xmarkCircleFill:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        cutOut(p);
        p.drawLine(QPointF(7, 7), QPointF(13, 13));
        p.drawLine(QPointF(13, 7), QPointF(7, 13));
        break;
    }
}

} // namespace

QPixmap pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio)
{
    // The device pixel ratio multiplies the backing store, while the painter works in logical
    // pixels.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 20 maps the design square onto the pixmap: a 14 px symbol draws at 0.7.
    painter.scale(size / 20.0, size / 20.0);
    draw(painter, name, color);
    return result;
}

QIcon icon(Name name, const QColor& color, const QColor& disabledColor)
{
    QColor faded = disabledColor;
    // Without a disabled colour, the normal one is used at 40% of its alpha, so an opaque colour
    // becomes 0.4.
    if (!faded.isValid()) {
        faded = color;
        faded.setAlphaF(color.alphaF() * 0.4);
    }
    QIcon result;
    // Eight sizes at ratios 1 and 2 in both modes put 32 pixmaps in the icon.
    for (int size : {12, 14, 16, 20, 24, 28, 32, 48}) {
        for (qreal ratio : {1.0, 2.0}) {
            result.addPixmap(pixmap(name, size, color, ratio), QIcon::Normal);
            result.addPixmap(pixmap(name, size, faded, ratio), QIcon::Disabled);
        }
    }
    return result;
}

} // namespace AssistantSymbol
