/*
 * Paints the widget's whole rectangle with no outline, in the colour the fill function gives for
 * the current palette, with rounded corners when the radius is positive.
 */
#include "assistant/FilledPanel.h"

#include <QPainter>

FilledPanel::FilledPanel(Fill fill, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_cornerRadius(cornerRadius)
{
}

void FilledPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    if (m_cornerRadius > 0)
        painter.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    else
        painter.drawRect(rect());
}
