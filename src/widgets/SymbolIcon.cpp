#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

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
    painter.scale(size / 24.0, size / 24.0);
    drawSymbol(painter, name, color);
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
