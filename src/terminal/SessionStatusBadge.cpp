/*
 * Draws a session status as a dot and a caption and sizes itself to exactly that content. After
 * construction the status changes only through setStatus, which triggers both a relayout and a
 * repaint.
 */
#include "terminal/SessionStatusBadge.h"

#include <QPainter>

SessionStatusBadge::SessionStatusBadge(const SessionStatus& status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_status.label());
}

void SessionStatusBadge::setStatus(const SessionStatus& status)
{
    // Equal statuses return early, so repeated updates cost no relayout or repaint.
    if (m_status == status)
        return;
    m_status = status;
    setAccessibleName(m_status.label());
    // The label's width changes with the status, so the layout must re-read the size hint.
    updateGeometry();
    update();
}

QFont SessionStatusBadge::labelFont() const
{
    QFont f = font();
    // 85% of the widget's font, never under 7 points: 10 pt becomes 8.5 pt, 8 pt becomes 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    f.setWeight(QFont::Medium);
    return f;
}

QSize SessionStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // For a label 40 pixels wide: 6 for the dot, 5 of spacing, 40, plus 1, giving 52.
    return QSize(dotDiameter + spacing + metrics.horizontalAdvance(m_status.label()) + 1,
                 std::max(dotDiameter, metrics.height()));
}

QSize SessionStatusBadge::minimumSizeHint() const
{
    // Reporting the full size as the minimum keeps layouts from squeezing the label.
    return sizeHint();
}

void SessionStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double centerY = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_status.color());
    painter.drawEllipse(QRectF(0, centerY - dotDiameter / 2.0, dotDiameter, dotDiameter));

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.62);
    painter.setPen(secondary);
    painter.setFont(labelFont());
    const QRect textRect(dotDiameter + spacing, 0, width() - dotDiameter - spacing, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_status.label());
}
