/*
 * Paints the widget as an antialiased rounded rectangle in the fill colour, outlined with a 1-px
 * pen only when the stroke colour is valid.
 */
#include "snippets/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(const QColor& fill, const QColor& stroke, double radius, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_stroke(stroke)
    , m_radius(radius)
{
}

void RoundedPanel::setFill(const QColor& fill)
{
    // Repaints only when the fill really changes.
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-px outline inside the widget's rect, so it is not clipped
    // at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, m_fill);
    if (m_stroke.isValid()) {
        painter.setPen(QPen(m_stroke, 1.0));
        painter.drawPath(path);
    }
}
