/*
 * Lays out two child panes along one axis with a divider strip between them, and turns left-button
 * drags on that strip into new values of the caller-owned share. SplitGeometry supplies the length
 * left to the panes and the share actually shown, which can differ from the stored share when the
 * minimum pane length cannot be met. dividerRect() is derived from those two values, and both
 * layoutPanes() and paintEvent() place things by it. A drag runs press, move, release: the press
 * records the origin, the first move of a pixel or more snapshots the starting share, and every
 * later move recomputes from that snapshot.
 */
#include "terminal/StableSplitView.h"

#include "terminal/SplitGeometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

StableSplitView::StableSplitView(Axis axis, double* fraction, double minimumPaneLength, QWidget* first,
                                 QWidget* second, QWidget* parent)
    : QWidget(parent)
    , m_axis(axis)
    , m_fraction(fraction)
    , m_minimumPaneLength(minimumPaneLength)
    , m_first(first)
    , m_second(second)
{
    // Only the divider strip is left uncovered by the panes, so the view's
    // own cursor shows exactly there.
    setCursor(axis == Axis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    setAccessibleName(tr("Resize terminal panes"));
    // setParent() hides a widget that was already shown, so the panes are shown again explicitly
    // once they are children. Being children also lets setGeometry() work in this view's
    // coordinates.
    first->setParent(this);
    second->setParent(this);
    first->show();
    second->show();
    // Places the panes at the current size at once, before any resize event arrives.
    layoutPanes();
}

double StableSplitView::lengthAlongAxis() const
{
    return m_axis == Axis::horizontal ? width() : height();
}

double StableSplitView::along(const QPointF& point) const
{
    return m_axis == Axis::horizontal ? point.x() : point.y();
}

double StableSplitView::availableLength() const
{
    return SplitGeometry::availableLength(lengthAlongAxis());
}

double StableSplitView::shownFraction() const
{
    return SplitGeometry::shownFraction(*m_fraction, m_minimumPaneLength, availableLength());
}

QRect StableSplitView::dividerRect() const
{
    // The first pane's length is the available length times the shown share, rounded, and the
    // divider starts exactly where that pane ends. For example, an available length of 600 with a
    // shown share of 0.5 puts the divider at 300.
    const int firstLength = int(std::lround(availableLength() * shownFraction()));
    const int thickness = int(SplitGeometry::dividerThickness);
    if (m_axis == Axis::horizontal)
        return QRect(firstLength, 0, thickness, height());
    return QRect(0, firstLength, width(), thickness);
}

QSize StableSplitView::minimumSizeHint() const
{
    // A zero hint lets the enclosing layout shrink the view freely instead of summing the panes'
    // hints; small sizes are handled through the shown share.
    return QSize(0, 0);
}

void StableSplitView::layoutPanes()
{
    // The panes are guarded pointers, so if either has been deleted the view leaves the geometry
    // alone.
    if (!m_first || !m_second)
        return;
    const double available = availableLength();
    const QRect divider = dividerRect();
    const int firstLength = m_axis == Axis::horizontal ? divider.left() : divider.top();
    const int secondStart = firstLength + int(SplitGeometry::dividerThickness);
    // The second pane gets what remains of the rounded available length after the first, never
    // less than zero. For example, available 597 with first 298 gives a second pane of 299,
    // starting at 298 plus the divider thickness.
    const int secondLength = std::max(0, int(std::lround(available)) - firstLength);
    if (m_axis == Axis::horizontal) {
        m_first->setGeometry(0, 0, firstLength, height());
        m_second->setGeometry(secondStart, 0, secondLength, height());
    } else {
        m_first->setGeometry(0, 0, width(), firstLength);
        m_second->setGeometry(0, secondStart, width(), secondLength);
    }
    update();
}

void StableSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void StableSplitView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect strip = dividerRect();
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.3 * 0.6);
    painter.fillRect(strip, palette().color(QPalette::Window));
    if (m_axis == Axis::horizontal)
        painter.fillRect(QRect(strip.center().x(), strip.top(), 1, strip.height()), line);
    else
        painter.fillRect(QRect(strip.left(), strip.center().y(), strip.width(), 1), line);
}

void StableSplitView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and presses outside the strip, go to the base class and start no drag.
    if (event->button() != Qt::LeftButton || !dividerRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragOrigin = along(event->position());
    // Clearing the starting share defers the snapshot to the first real movement, so a click
    // without moving never writes the share.
    m_dragStartFraction.reset();
    event->accept();
}

void StableSplitView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragOrigin || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double translation = along(event->position()) - *m_dragOrigin;
    const double available = availableLength();
    // A drag starts once it has moved a pixel; a share comes from where the
    // drag started and its whole translation, never from the last step.
    if (available <= 0 || (!m_dragStartFraction && std::abs(translation) < 1))
        return;
    if (!m_dragStartFraction)
        m_dragStartFraction = *m_fraction;
    const double next =
        SplitGeometry::draggedFraction(*m_dragStartFraction, translation, m_minimumPaneLength, available);
    // A move clamped at a limit yields the same share, so it neither lays out again nor emits.
    if (next != *m_fraction) {
        *m_fraction = next;
        layoutPanes();
        Q_EMIT fractionDragged(next);
    }
    event->accept();
}

void StableSplitView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release that ends a drag is consumed; other releases go to the base class.
    if (m_dragOrigin && event->button() == Qt::LeftButton) {
        m_dragOrigin.reset();
        m_dragStartFraction.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
