#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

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
