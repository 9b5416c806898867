/*
 * Draws the snippet views' line symbols with QPainter onto transparent pixmaps, except the trash
 * and clear symbols, which pixmap() takes from the app's shared SymbolIcon set. pixmap() scales a
 * 20 × 20 design square to the requested logical size and allocates device pixels for the ratio,
 * then draw() strokes the chosen shape with one rounded pen. button() wraps such a pixmap in an
 * auto-raised tool button.
 */
#include "snippets/SnippetSymbol.h"

#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace SnippetSymbol {

namespace {

// Draws into a 20 × 20 design square.
void draw(QPainter& p, Name name, const QColor& color)
{
    // Pen width is in design units and scales with the symbol: at size 40 the scale is 2, so
    // strokes are 3.2 px wide.
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // No brush: every shape is outlined, never filled.
    p.setBrush(Qt::NoBrush);
    switch (name) {
    case Name::prompt: {
        QPainterPath chevron;
        chevron.moveTo(3.5, 5);
        chevron.lineTo(9, 10);
        chevron.lineTo(3.5, 15);
        p.drawPath(chevron);
        p.drawLine(QPointF(11, 15.5), QPointF(17, 15.5));
        break;
    }
    case Name::magnifyingGlass:
        p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
        p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
        break;
    case Name::textMagnifier:
        p.drawRoundedRect(QRectF(2, 3, 16, 12), 2, 2);
        p.drawLine(QPointF(5, 7), QPointF(10, 7));
        p.drawLine(QPointF(5, 10), QPointF(8, 10));
        p.drawEllipse(QPointF(13.5, 13), 3, 3);
        p.drawLine(QPointF(15.7, 15.2), QPointF(18, 17.5));
        break;
    case Name::chevronSquare: {
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 3, 3);
        QPainterPath chevron;
        chevron.moveTo(8.5, 6.5);
        chevron.lineTo(12, 10);
        chevron.lineTo(8.5, 13.5);
        p.drawPath(chevron);
        break;
    }
    case Name::plus:
        p.drawLine(QPointF(10, 4), QPointF(10, 16));
        p.drawLine(QPointF(4, 10), QPointF(16, 10));
        break;
    case Name::textBadgePlus:
        p.drawLine(QPointF(2.5, 5), QPointF(12, 5));
        p.drawLine(QPointF(2.5, 10), QPointF(9, 10));
        p.drawLine(QPointF(2.5, 15), QPointF(9, 15));
        p.drawLine(QPointF(15, 9), QPointF(15, 17));
        p.drawLine(QPointF(11, 13), QPointF(19, 13));
        break;
    case Name::pencil: {
        QPainterPath body;
        body.moveTo(4, 16);
        body.lineTo(5, 12);
        body.lineTo(13, 4);
        body.lineTo(16, 7);
        body.lineTo(8, 15);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(QPointF(11, 6), QPointF(14, 9));
        break;
    }
    case Name::xmarkCircleFill:
    case Name::trash:
        // pixmap() returns before draw() for these two names; the empty cases keep every name in
        // the switch.
        break; // the app's shared symbols (pixmap())
    case Name::curlyBraces: {
        QPainterPath left;
        left.moveTo(8, 3);
        // Each brace is two cubic curves meeting at its point, (4, 10) on the left and (16, 10) on
        // the right, mirrored about x = 10.
        left.cubicTo(5, 3, 6.5, 9, 4, 10);
        left.cubicTo(6.5, 11, 5, 17, 8, 17);
        QPainterPath right;
        right.moveTo(12, 3);
        right.cubicTo(15, 3, 13.5, 9, 16, 10);
        right.cubicTo(13.5, 11, 15, 17, 12, 17);
        p.drawPath(left);
        p.drawPath(right);
        break;
    }
    }
}

} // namespace

QPixmap pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio)
{
    if (name == Name::trash)
        return SymbolIcon::pixmap(SymbolIcon::Name::trash, size, color, devicePixelRatio);
    if (name == Name::xmarkCircleFill)
        return SymbolIcon::pixmap(SymbolIcon::Name::xmarkCircleFill, size, color, devicePixelRatio);
    // The pixmap holds size × ratio device pixels and records the ratio, so it paints at size
    // logical pixels: size 14 at ratio 2 gives 28 × 28 device pixels.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap's pixels are undefined until filled, so the background is cleared to
    // transparent first.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 20-unit square onto size logical pixels: size 14 scales by 0.7.
    painter.scale(size / 20.0, size / 20.0);
    draw(painter, name, color);
    return result;
}

QToolButton* button(Name name, int size, const QColor& color, const QString& help, QWidget* parent)
{
    auto* result = new QToolButton(parent);
    result->setAutoRaise(true);
    result->setCursor(Qt::PointingHandCursor);
    // The pixmap is rendered once, at the parent's ratio at creation time; without a parent the
    // ratio is 1.
    result->setIcon(QIcon(pixmap(name, size, color, parent ? parent->devicePixelRatioF() : 1.0)));
    result->setIconSize(QSize(size, size));
    result->setToolTip(help);
    result->setAccessibleName(help);
    return result;
}

} // namespace SnippetSymbol
