/*
 * Draws the app's line symbols into pixmaps, icons and tool buttons. pixmap() scales the painter
 * from the symbol's design square, sets the round-capped pen that matches that square, and lets
 * drawSymbol() pick the drawing by name. Helpers draw in design units and may leave the brush, pen
 * or composition mode changed, which is harmless because each painter lives for one pixmap only.
 */
#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

using N = SymbolIcon::Name;

// A straight stroke from (x1, y1) to (x2, y2).
struct Stroke
{
    qreal x1, y1, x2, y2;
};

// Draws each stroke as a line of its own, in order.
void drawStrokes(QPainter& p, std::initializer_list<Stroke> strokes)
{
    // These are separate lines rather than one path, so each stroke gets its own round caps and
    // crossing strokes simply overlap.
    for (const Stroke& s : strokes)
        p.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
}

// One path through the points: corners are joined, not overdrawn.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    // The first point is read without a check, so the list must hold at least one point.
    path.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    // Closing the path makes the last corner a round join back to the first point, like the other
    // corners.
    if (closed)
        path.closeSubpath();
    return path;
}

// A four-pointed star with concave sides around (cx, cy), points `r` away.
QPainterPath sparkle(double cx, double cy, double r)
{
    // Each side is a quadratic curve whose control point sits only 0.14 r off the centre, which
    // pulls the side inward; for r = 7.5 that is 1.05 units.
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
    // In Clear mode anything drawn next erases to transparent whatever its colour, so later
    // strokes show as gaps in the fill. The 1.8 pen makes those gaps wider than the 1.6 strokes,
    // and the mode lasts as long as the painter.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A filled disc in the middle of the 20-unit square, ready for cutOut() strokes.
void drawDiscForCutOut(QPainter& p, const QColor& color, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(10, 10), radius, radius);
    cutOut(p);
}

// With fill, a round-joined 1.4 pen softens the filled triangle's corners and the mark is then cut
// out of it. Without fill, the mark is drawn in the pen's colour inside the outline.
void drawTriangle(QPainter& p, const QColor& color, bool fill)
{
    const QPainterPath triangle = polyline({{10, 2.5}, {18.5, 17}, {1.5, 17}}, true);
    if (fill) {
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(triangle);
        cutOut(p);
    } else {
        p.drawPath(triangle);
    }
    p.drawLine(QPointF(10, 7.5), QPointF(10, 11.5));
    // With the round-capped pen, a point draws as a dot as wide as the pen.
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

// The shield's left half, to fill.
QPainterPath shieldLeftHalf()
{
    // The left curve is the same as in shieldPath(), so the filled half lines up exactly with the
    // outline.
    QPainterPath left;
    left.moveTo(10, 2);
    left.lineTo(10, 18);
    left.cubicTo(6, 15.5, 3.5, 11, 3.5, 4.5);
    left.closeSubpath();
    return left;
}

// The window's chrome symbols are designed on a 24-unit square with a 1.8
// unit pen; the assistant's and the snippet views' on a finer 20-unit square
// with a 1.6 unit pen. Every symbol is drawn once, scaled to the size asked.
qreal designSquare(N name)
{
    // Only the names listed here use the 24-unit square; any other name is scaled as a 20-unit
    // symbol.
    switch (name) {
    case N::terminal:
    case N::plus:
    case N::xmark:
    case N::serverRack:
    case N::rectangle:
    case N::rectangleSplit2x1:
    case N::rectangleSplit1x2:
    case N::rectangleSplit2x2:
    case N::arrowDownToLine:
    case N::checkmark:
    case N::textBadgePlus:
    case N::gearshape:
    case N::paintpalette:
    case N::sparkles:
    case N::key:
        return 24;
    default:
        return 20;
    }
}

void drawGear(QPainter& p)
{
    // Eight flat teeth around a hub.
    constexpr int teeth = 8;
    constexpr double outer = 9.6;
    constexpr double inner = 7.2;
    QPainterPath gear;
    for (int k = 0; k < teeth; ++k) {
        // Tooth centres are 45 degrees (2π / 8 radians) apart; each tooth spans ±0.30 rad at its
        // root and ±0.17 rad at its tip, so it narrows outward.
        const double centre = k * 2 * std::numbers::pi / teeth;
        const double points[4][2] = {{centre - 0.30, inner}, {centre - 0.17, outer},
                                     {centre + 0.17, outer}, {centre + 0.30, inner}};
        for (const auto& [angle, radius] : points) {
            const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
            // All teeth go into one path: only the first point is a move, so each gap between
            // teeth is a straight chord at the inner radius.
            if (gear.elementCount() == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void drawPalette(QPainter& p, const QColor& color)
{
    // A palette with a notch for the thumb and four dabs of paint.
    const QRectF outline(2.5, 3, 19, 18);
    QPainterPath palette;
    // Qt angles run counter-clockwise: starting at -20 degrees and sweeping 310 ends the arc at
    // 290, that is -70, which leaves a 50-degree gap at the lower right.
    palette.arcMoveTo(outline, -20);
    palette.arcTo(outline, -20, 310);
    // The curve bows inward across that gap and returns to the arc's start, which forms the thumb
    // notch.
    palette.cubicTo(QPointF(14.5, 17), QPointF(17.5, 13.5), palette.pointAtPercent(0));
    p.drawPath(palette);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QPointF& dab : {QPointF(7.5, 13), QPointF(8.5, 8.5), QPointF(12.5, 6.8), QPointF(16.5, 8.5)})
        p.drawEllipse(dab, 1.5, 1.5);
    p.restore();
}

void drawServerRack(QPainter& p, const QColor& color)
{
    for (int i = 0; i < 3; ++i) {
        // Three 5-unit slots with tops at 3.5, 9.5 and 15.5 sit one unit apart, and the last one
        // ends at 20.5.
        const double top = 3.5 + i * 6;
        p.drawRoundedRect(QRectF(3.5, top, 17, 5), 1.5, 1.5);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(7, top + 2.5), 1, 1);
        p.restore();
    }
}

void drawQuestionBubble(QPainter& p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5, 2.5, 15, 11.5), 4, 4);
    p.drawPath(bubble);
    // The bubble's tail is two strokes from its bottom edge at y = 14 that meet at a point below
    // it.
    drawStrokes(p, {{6, 14, 5, 17.5}, {5, 17.5, 9.5, 14}});
    QPainterPath mark;
    mark.moveTo(8.2, 6.6);
    mark.cubicTo(8.2, 4.5, 11.8, 4.5, 11.8, 6.6);
    mark.cubicTo(11.8, 8.2, 10, 8.2, 10, 9.6);
    p.drawPath(mark);
    p.drawPoint(QPointF(10, 11.7));
}

void drawCurlyBraces(QPainter& p)
{
    QPainterPath left;
    left.moveTo(8, 3);
    left.cubicTo(5, 3, 6.5, 9, 4, 10);
    left.cubicTo(6.5, 11, 5, 17, 8, 17);
    QPainterPath right;
    right.moveTo(12, 3);
    right.cubicTo(15, 3, 13.5, 9, 16, 10);
    right.cubicTo(13.5, 11, 15, 17, 12, 17);
    p.drawPath(left);
    p.drawPath(right);
}

// Draws the symbol into its design square, with the pen already set.
void drawSymbol(QPainter& p, N name, const QColor& color)
{
    // A name with no case here draws nothing, which leaves a transparent pixmap.
    switch (name) {
    // The window's chrome, on the 24-unit square.
    case N::terminal:
        p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 3, 3);
        p.drawPath(polyline({{6.5, 9}, {10, 12}, {6.5, 15}}));
        p.drawLine(QPointF(12, 15.5), QPointF(17, 15.5));
        break;
    case N::plus:
        drawStrokes(p, {{12, 5, 12, 19}, {5, 12, 19, 12}});
        break;
    case N::xmark:
        drawStrokes(p, {{6.5, 6.5, 17.5, 17.5}, {17.5, 6.5, 6.5, 17.5}});
        break;
    case N::serverRack:
        drawServerRack(p, color);
        break;
    case N::rectangle:
    case N::rectangleSplit2x1:
    case N::rectangleSplit1x2:
    case N::rectangleSplit2x2:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        if (name == N::rectangleSplit2x1 || name == N::rectangleSplit2x2)
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
        if (name == N::rectangleSplit1x2 || name == N::rectangleSplit2x2)
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case N::arrowDownToLine:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        p.drawPath(polyline({{7, 10.5}, {12, 15.5}, {17, 10.5}}));
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case N::checkmark:
        p.drawPath(polyline({{5, 12.5}, {10, 17.5}, {19, 6.5}}));
        break;
    // The last two strokes cross at (18, 16) to form the plus, which reaches to 23, near the
    // square's edge.
    case N::textBadgePlus:
        // Lines of text with a plus badge: snippets.
        drawStrokes(p, {{3, 6, 15, 6}, {3, 12, 11, 12}, {3, 18, 11, 18}, {18, 11, 18, 21}, {13, 16, 23, 16}});
        break;
    case N::gearshape:
        drawGear(p);
        break;
    case N::paintpalette:
        drawPalette(p, color);
        break;
    case N::sparkles:
        p.drawPath(sparkle(10, 13.5, 7.5));
        p.drawPath(sparkle(18.5, 5.5, 3.5));
        p.drawPath(sparkle(19, 17.5, 2.5));
        break;
    case N::key:
        // A round bow, the shaft and two bits.
        p.drawEllipse(QPointF(7, 12), 4, 4);
        // The shaft starts at the bow's edge (7 + 4), and the two bits hang from it at 17.5 and
        // 21.
        drawStrokes(p, {{11, 12, 21.5, 12}, {17.5, 12, 17.5, 15.5}, {21, 12, 21, 16}});
        break;

    // The assistant's, on the 20-unit square.
    case N::playFill:
        // Setting the brush fills the closed triangle, while the pen still outlines it and rounds
        // its corners.
        p.setBrush(color);
        p.drawPath(polyline({{5.5, 3.5}, {16.5, 10}, {5.5, 16.5}}, true));
        break;
    case N::textInsert:
        drawStrokes(p, {{3, 5, 17, 5}, {3, 15, 17, 15}, {3, 10, 8, 10}, {12, 10, 17, 10}, {10, 7.5, 10, 12.5}});
        break;
    case N::docOnDoc:
        p.drawRoundedRect(QRectF(7, 6, 9.5, 11.5), 2, 2);
        drawStrokes(p, {{4, 13.5, 4, 4.5}, {4, 4.5, 5.5, 3}, {5.5, 3, 12.5, 3}});
        break;
    case N::ellipsisCircle:
        p.drawEllipse(QPointF(10, 10), 8, 8);
        // The pen is dropped after the ring, so the three dots are filled discs with no outline.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal x : {6.2, 10.0, 13.8})
            p.drawEllipse(QPointF(x, 10), 1.2, 1.2);
        break;
    case N::trash:
        drawStrokes(p, {{3.5, 5.5, 16.5, 5.5}, {8, 5.5, 8.5, 3}, {8.5, 3, 11.5, 3}, {11.5, 3, 12, 5.5}});
        p.drawRoundedRect(QRectF(5.5, 5.5, 9, 11.5), 1.5, 1.5);
        drawStrokes(p, {{8.5, 8.5, 8.5, 14}, {11.5, 8.5, 11.5, 14}});
        break;
    case N::textAlignLeft:
        drawStrokes(p, {{3, 4.5, 17, 4.5}, {3, 8.2, 12, 8.2}, {3, 11.9, 17, 11.9}, {3, 15.6, 10, 15.6}});
        break;
    case N::questionmarkBubble:
        drawQuestionBubble(p);
        break;
    case N::wrenchAndScrewdriver:
        p.drawLine(QPointF(4, 16), QPointF(11, 9));
        // drawArc takes sixteenths of a degree: this arc starts at 200 degrees and sweeps 250.
        p.drawArc(QRectF(10, 2.5, 7.5, 7.5), 200 * 16, 250 * 16);
        drawStrokes(p, {{16, 16, 8.5, 8.5}, {8.5, 8.5, 4, 4}, {3, 5.5, 5.5, 3}});
        break;
    case N::textCursor:
        drawStrokes(p, {{10, 3.5, 10, 16.5}, {7, 3, 13, 3}, {7, 17, 13, 17}});
        break;
    case N::checkmarkShield:
        p.drawPath(shieldPath());
        p.drawPath(polyline({{7, 10}, {9.3, 12.3}, {13.2, 7.5}}));
        break;
    case N::wandAndStars:
        p.drawLine(QPointF(3, 17), QPointF(12, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(sparkle(14.5, 5.5, 3.5));
        p.drawPath(sparkle(6, 5, 2));
        p.drawPath(sparkle(16.5, 14, 1.8));
        break;
    case N::arrowUpCircleFill:
        // The arrow strokes erase through the radius-9 disc, which leaves a transparent arrow.
        drawDiscForCutOut(p, color, 9);
        drawStrokes(p, {{10, 14.5, 10, 5.8}, {6.2, 9.4, 10, 5.6}, {13.8, 9.4, 10, 5.6}});
        break;
    case N::exclamationmarkTriangle:
    case N::exclamationmarkTriangleFill:
        drawTriangle(p, color, name == N::exclamationmarkTriangleFill);
        break;
    case N::xmarkCircleFill:
        drawDiscForCutOut(p, color, 8.5);
        drawStrokes(p, {{7, 7, 13, 13}, {13, 7, 7, 13}});
        break;
    case N::exclamationmarkCircleFill:
        drawDiscForCutOut(p, color, 8.5);
        p.drawLine(QPointF(10, 5.5), QPointF(10, 11));
        p.drawPoint(QPointF(10, 14.3));
        break;
    case N::infoCircle:
        p.drawEllipse(QPointF(10, 10), 8, 8);
        drawStrokes(p, {{10, 9, 10, 14.5}, {8.3, 9, 10, 9}, {8.3, 14.5, 11.7, 14.5}});
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 5.8), 1.1, 1.1);
        break;
    case N::textMagnifyingglass:
        drawStrokes(p, {{2.5, 4.5, 12, 4.5}, {2.5, 8.5, 7, 8.5}, {2.5, 12.5, 6, 12.5}});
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
    case N::shieldLefthalfFilled:
        p.drawPath(shieldPath());
        // The brush is set only after the outline is drawn, so only the left half is filled.
        p.setBrush(color);
        p.drawPath(shieldLeftHalf());
        break;

    // The snippet views', on the 20-unit square.
    case N::prompt:
        p.drawPath(polyline({{3.5, 5}, {9, 10}, {3.5, 15}}));
        p.drawLine(QPointF(11, 15.5), QPointF(17, 15.5));
        break;
    case N::magnifyingGlass:
        p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
        p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
        break;
    case N::docTextMagnifyingglass:
        p.drawRoundedRect(QRectF(2, 3, 16, 12), 2, 2);
        drawStrokes(p, {{5, 7, 10, 7}, {5, 10, 8, 10}});
        p.drawEllipse(QPointF(13.5, 13), 3, 3);
        p.drawLine(QPointF(15.7, 15.2), QPointF(18, 17.5));
        break;
    case N::chevronSquare:
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 3, 3);
        p.drawPath(polyline({{8.5, 6.5}, {12, 10}, {8.5, 13.5}}));
        break;
    case N::pencil:
        p.drawPath(polyline({{4, 16}, {5, 12}, {13, 4}, {16, 7}, {8, 15}}, true));
        p.drawLine(QPointF(11, 6), QPointF(14, 9));
        break;
    case N::curlyBraces:
        drawCurlyBraces(p);
        break;
    }
}

} // namespace

QPixmap SymbolIcon::pixmap(Name name, int size, const QColor& color, qreal devicePixelRatio)
{
    // The pixmap holds size × ratio device pixels, while painting on it stays in logical units of
    // size.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal square = designSquare(name);
    // This maps the design square onto the pixmap: size 16 on a 24 square scales by 2/3, so the
    // 1.8 pen comes out 1.2 logical pixels wide.
    painter.scale(size / square, size / square);
    // The pen width follows the square, so each group keeps the stroke weight it was designed
    // with.
    painter.setPen(QPen(color, square == 24 ? 1.8 : 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawSymbol(painter, name, color);
    return pixmap;
}

QIcon SymbolIcon::icon(Name name, const QColor& color)
{
    QIcon icon;
    QColor faded = color;
    // The disabled state keeps the colour and takes 40% of its alpha.
    faded.setAlphaF(color.alphaF() * 0.4);
    // Each size is drawn on its own, so QIcon can pick a pixmap made for the size asked instead of
    // scaling one.
    for (int size : {16, 22, 24, 32, 48}) {
        icon.addPixmap(pixmap(name, size, color), QIcon::Normal);
        icon.addPixmap(pixmap(name, size, faded), QIcon::Disabled);
    }
    return icon;
}

QToolButton* SymbolIcon::button(Name name, int size, const QColor& color, const QString& help, QWidget* parent)
{
    auto* result = new QToolButton(parent);
    result->setAutoRaise(true);
    result->setCursor(Qt::PointingHandCursor);
    // A single pixmap is drawn at the parent's pixel ratio, or 1 with no parent, so it matches the
    // screen the button first shows on.
    result->setIcon(QIcon(pixmap(name, size, color, parent ? parent->devicePixelRatioF() : 1.0)));
    result->setIconSize(QSize(size, size));
    result->setToolTip(help);
    result->setAccessibleName(help);
    return result;
}
