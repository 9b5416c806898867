/*
 * A pill-shaped button that paints its own blue fill, white centred title and focus ring, and runs
 * a stored closure on each click.
 */
#include "assistant/ChipButton.h"

#include "assistant/AssistantColors.h"
#include "widgets/SystemColors.h"

#include <QPainter>

ChipButton::ChipButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont chipFont = AssistantColors::caption(font());
    chipFont.setWeight(QFont::Medium);
    setFont(chipFont);
    // The closure is moved into the slot; an empty one makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + horizontalPadding * 2,
            metrics.height() + verticalPadding * 2};
}

QSize ChipButton::minimumSizeHint() const
{
    // Matching the size hint keeps layouts from squeezing a chip below its full title.
    return sizeHint();
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::blue(palette());
    // darker(125) shows the pressed state by dividing the brightness by 1.25.
    if (isDown())
        fill = fill.darker(125);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring sits 1.5 px inside the edge with a radius one less, so it follows the pill's
        // curve.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1,
                                cornerRadius - 1);
    }
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
