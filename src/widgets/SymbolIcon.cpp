#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <numbers>

namespace {

// A four-pointed star with concave sides around (cx, cy), points `r` away.
QPainterPath sparkle(double cx, double cy, double r)
{
    const double c = r * 0.14;
    QPainterPath star;
    star.moveTo(cx, cy - r);
    star.quadTo(cx + c, cy - c, cx + r, cy);
    star.quadTo(cx + c, cy + c, cx, cy + r);
    star.quadTo(cx - c, cy + c, cx - r, cy);
    star.quadTo(cx - c, cy - c, cx, cy - r);
    star.closeSubpath();
    return star;
}

// Cuts a shape out of what is drawn so far (for the "fill" symbols).
void cutOut(QPainter& p)
{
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
    if (fill) {
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(triangle);
        cutOut(p);
    } else {
        p.drawPath(triangle);
    }
    p.drawLine(QPointF(10, 7.5), QPointF(10, 11.5));
    p.drawPoint(QPointF(10, 14.3));
}

// A shield's outline, point down, in the 20 × 20 square.
QPainterPath shieldPath()
{
    QPainterPath shield;
    shield.moveTo(10, 2);
    shield.lineTo(16.5, 4.5);
    shield.cubicTo(16.5, 11, 14, 15.5, 10, 18);
    shield.cubicTo(6, 15.5, 3.5, 11, 3.5, 4.5);
    shield.closeSubpath();
    return shield;
}

// The assistant's symbols, drawn into a 20 × 20 design square; false for
// any other name.
bool drawAssistantSymbol(QPainter& p, SymbolIcon::Name name, const QColor& color)
{
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    using N = SymbolIcon::Name;
    switch (name) {
    case N::playFill: {
        QPainterPath play;
        play.moveTo(5.5, 3.5);
        play.lineTo(16.5, 10);
        play.lineTo(5.5, 16.5);
        play.closeSubpath();
        p.setBrush(color);
        p.drawPath(play);
        break;
    }
    case N::textInsert:
        p.drawLine(QPointF(3, 5), QPointF(17, 5));
        p.drawLine(QPointF(3, 15), QPointF(17, 15));
        p.drawLine(QPointF(3, 10), QPointF(8, 10));
        p.drawLine(QPointF(12, 10), QPointF(17, 10));
        p.drawLine(QPointF(10, 7.5), QPointF(10, 12.5));
        break;
    case N::docOnDoc:
        p.drawRoundedRect(QRectF(7, 6, 9.5, 11.5), 2, 2);
        p.drawLine(QPointF(4, 13.5), QPointF(4, 4.5));
        p.drawLine(QPointF(4, 4.5), QPointF(5.5, 3));
        p.drawLine(QPointF(5.5, 3), QPointF(12.5, 3));
        break;
    case N::ellipsisCircle:
        p.drawEllipse(QPointF(10, 10), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal x : {6.2, 10.0, 13.8})
            p.drawEllipse(QPointF(x, 10), 1.2, 1.2);
        break;
    case N::trash:
        p.drawLine(QPointF(3.5, 5.5), QPointF(16.5, 5.5));
        p.drawLine(QPointF(8, 5.5), QPointF(8.5, 3));
        p.drawLine(QPointF(8.5, 3), QPointF(11.5, 3));
        p.drawLine(QPointF(11.5, 3), QPointF(12, 5.5));
        p.drawRoundedRect(QRectF(5.5, 5.5, 9, 11.5), 1.5, 1.5);
        p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 14));
        p.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 14));
        break;
    case N::textAlignLeft:
        p.drawLine(QPointF(3, 4.5), QPointF(17, 4.5));
        p.drawLine(QPointF(3, 8.2), QPointF(12, 8.2));
        p.drawLine(QPointF(3, 11.9), QPointF(17, 11.9));
        p.drawLine(QPointF(3, 15.6), QPointF(10, 15.6));
        break;
    case N::questionmarkBubble: {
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
    case N::wrenchAndScrewdriver:
        p.drawLine(QPointF(4, 16), QPointF(11, 9));
        p.drawArc(QRectF(10, 2.5, 7.5, 7.5), 200 * 16, 250 * 16);
        p.drawLine(QPointF(16, 16), QPointF(8.5, 8.5));
        p.drawLine(QPointF(8.5, 8.5), QPointF(4, 4));
        p.drawLine(QPointF(3, 5.5), QPointF(5.5, 3));
        break;
    case N::textCursor:
        p.drawLine(QPointF(10, 3.5), QPointF(10, 16.5));
        p.drawLine(QPointF(7, 3), QPointF(13, 3));
        p.drawLine(QPointF(7, 17), QPointF(13, 17));
        break;
    case N::checkmarkShield: {
        p.drawPath(shieldPath());
        QPainterPath check;
        check.moveTo(7, 10);
        check.lineTo(9.3, 12.3);
        check.lineTo(13.2, 7.5);
        p.drawPath(check);
        break;
    }
    case N::wandAndStars:
        p.drawLine(QPointF(3, 17), QPointF(12, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(sparkle(14.5, 5.5, 3.5));
        p.drawPath(sparkle(6, 5, 2));
        p.drawPath(sparkle(16.5, 14, 1.8));
        break;
    case N::arrowUpCircleFill:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 10), 9, 9);
        cutOut(p);
        p.drawLine(QPointF(10, 14.5), QPointF(10, 5.8));
        p.drawLine(QPointF(6.2, 9.4), QPointF(10, 5.6));
        p.drawLine(QPointF(13.8, 9.4), QPointF(10, 5.6));
        break;
    case N::exclamationmarkTriangle:
        drawTriangle(p, color, false);
        break;
    case N::exclamationmarkTriangleFill:
        drawTriangle(p, color, true);
        break;
    case N::xmarkCircleFill:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        cutOut(p);
        p.drawLine(QPointF(7, 7), QPointF(13, 13));
        p.drawLine(QPointF(13, 7), QPointF(7, 13));
        break;
    case N::exclamationmarkCircleFill:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        cutOut(p);
        p.drawLine(QPointF(10, 5.5), QPointF(10, 11));
        p.drawPoint(QPointF(10, 14.3));
        break;
    case N::infoCircle:
        p.drawEllipse(QPointF(10, 10), 8, 8);
        p.drawLine(QPointF(10, 9), QPointF(10, 14.5));
        p.drawLine(QPointF(8.3, 9), QPointF(10, 9));
        p.drawLine(QPointF(8.3, 14.5), QPointF(11.7, 14.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 5.8), 1.1, 1.1);
        break;
    case N::textMagnifyingglass:
        p.drawLine(QPointF(2.5, 4.5), QPointF(12, 4.5));
        p.drawLine(QPointF(2.5, 8.5), QPointF(7, 8.5));
        p.drawLine(QPointF(2.5, 12.5), QPointF(6, 12.5));
        p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        p.drawLine(QPointF(14.6, 14.6), QPointF(17.5, 17.5));
        break;
    case N::listBulletRectangle:
        p.drawRoundedRect(QRectF(2, 3, 16, 14), 2.5, 2.5);
        for (qreal y : {7.0, 10.0, 13.0}) {
            p.drawPoint(QPointF(5.5, y));
            p.drawLine(QPointF(8, y), QPointF(15, y));
        }
        break;
    case N::shieldLefthalfFilled: {
        p.drawPath(shieldPath());
        QPainterPath left;
        left.moveTo(10, 2);
        left.lineTo(10, 18);
        left.cubicTo(6, 15.5, 3.5, 11, 3.5, 4.5);
        left.closeSubpath();
        p.setBrush(color);
        p.drawPath(left);
        break;
    }
    default:
        return false;
    }
    return true;
}


// Draws the symbol into a 24 × 24 design square.
void drawSymbol(QPainter& p, SymbolIcon::Name name, const QColor& color)
{
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    using N = SymbolIcon::Name;
    switch (name) {
    case N::terminal: {
        p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 3, 3);
        QPainterPath chevron;
        chevron.moveTo(6.5, 9);
        chevron.lineTo(10, 12);
        chevron.lineTo(6.5, 15);
        p.drawPath(chevron);
        p.drawLine(QPointF(12, 15.5), QPointF(17, 15.5));
        break;
    }
    case N::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case N::xmark:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case N::serverRack:
        for (int i = 0; i < 3; ++i) {
            const double top = 3.5 + i * 6;
            p.drawRoundedRect(QRectF(3.5, top, 17, 5), 1.5, 1.5);
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(7, top + 2.5), 1, 1);
            p.restore();
        }
        break;
    case N::rectangle:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        break;
    case N::rectangleSplit2x1:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        break;
    case N::rectangleSplit1x2:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case N::rectangleSplit2x2:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case N::arrowDownToLine: {
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(7, 10.5);
        head.lineTo(12, 15.5);
        head.lineTo(17, 10.5);
        p.drawPath(head);
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    }
    case N::checkmark: {
        QPainterPath tick;
        tick.moveTo(5, 12.5);
        tick.lineTo(10, 17.5);
        tick.lineTo(19, 6.5);
        p.drawPath(tick);
        break;
    }
    case N::textBadgePlus:
        // Lines of text with a plus badge: snippets.
        p.drawLine(QPointF(3, 6), QPointF(15, 6));
        p.drawLine(QPointF(3, 12), QPointF(11, 12));
        p.drawLine(QPointF(3, 18), QPointF(11, 18));
        p.drawLine(QPointF(18, 11), QPointF(18, 21));
        p.drawLine(QPointF(13, 16), QPointF(23, 16));
        break;
    case N::gearshape: {
        // Eight flat teeth around a hub.
        constexpr int teeth = 8;
        constexpr double outer = 9.6;
        constexpr double inner = 7.2;
        QPainterPath gear;
        for (int k = 0; k < teeth; ++k) {
            const double centre = k * 2 * std::numbers::pi / teeth;
            const double points[4][2] = {{centre - 0.30, inner}, {centre - 0.17, outer},
                                         {centre + 0.17, outer}, {centre + 0.30, inner}};
            for (const auto& [angle, radius] : points) {
                const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
                if (gear.elementCount() == 0)
                    gear.moveTo(point);
                else
                    gear.lineTo(point);
            }
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case N::paintpalette: {
        // A palette with a notch for the thumb and four dabs of paint.
        const QRectF outline(2.5, 3, 19, 18);
        QPainterPath palette;
        palette.arcMoveTo(outline, -20);
        palette.arcTo(outline, -20, 310);
        palette.cubicTo(QPointF(14.5, 17), QPointF(17.5, 13.5), palette.pointAtPercent(0));
        p.drawPath(palette);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF& dab : {QPointF(7.5, 13), QPointF(8.5, 8.5), QPointF(12.5, 6.8), QPointF(16.5, 8.5)})
            p.drawEllipse(dab, 1.5, 1.5);
        p.restore();
        break;
    }
    case N::sparkles:
        p.drawPath(sparkle(10, 13.5, 7.5));
        p.drawPath(sparkle(18.5, 5.5, 3.5));
        p.drawPath(sparkle(19, 17.5, 2.5));
        break;
    case N::key:
        // A round bow, the shaft and two bits.
        p.drawEllipse(QPointF(7, 12), 4, 4);
        p.drawLine(QPointF(11, 12), QPointF(21.5, 12));
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15.5));
        p.drawLine(QPointF(21, 12), QPointF(21, 16));
    default: // the assistant's, drawn by drawAssistantSymbol()
        break;
    }
}

} // namespace

QPixmap SymbolIcon::pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.scale(size / 20.0, size / 20.0);
    const bool drawn = drawAssistantSymbol(painter, name, color);
    painter.restore();
    if (!drawn) {
        painter.scale(size / 24.0, size / 24.0);
        drawSymbol(painter, name, color);
    }
    return pixmap;
}

QIcon SymbolIcon::icon(Name name, const QColor& color)
{
    QIcon icon;
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.4);
    for (int size : {16, 22, 24, 32, 48}) {
        icon.addPixmap(pixmap(name, size, color), QIcon::Normal);
        icon.addPixmap(pixmap(name, size, faded), QIcon::Disabled);
    }
    return icon;
}
