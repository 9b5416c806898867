/*
 * Draws a capsule-shaped button for one assistant action, with the action choosing both the symbol
 * and the title. sizeHint adds fixed paddings around the icon and the title. paintEvent draws a
 * rounded rectangle whose corner radius is half its height, fills it more strongly while pressed
 * and adds a focus ring. It then centres the icon and title as one group, shortening the title
 * with an ellipsis when the button is narrower than its hint.
 */
#include "assistant/AIActionButton.h"

#include "assistant/AssistantColors.h"

#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

SymbolIcon::Name symbolOf(AIAction action)
{
    using Name = SymbolIcon::Name;
    switch (action) {
    case AIAction::explain:
        return Name::textMagnifyingglass;
    case AIAction::fixError:
        return Name::wrenchAndScrewdriver;
    case AIAction::suggestCommand:
        return Name::sparkles;
    case AIAction::summarize:
        return Name::listBulletRectangle;
    case AIAction::naturalToShell:
        return Name::wandAndStars;
    case AIAction::improveSafety:
        return Name::shieldLefthalfFilled;
    }
    // Reached only for a value outside the listed actions; the sparkles symbol serves as the
    // fallback.
    return Name::sparkles;
}

QFont buttonFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

AIActionButton::AIActionButton(AIAction action, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(action)
{
    setText(AIActions::title(action));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(buttonFont(font()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is moved into the lambda. An empty callback turns clicks into no-ops instead of
    // a failed call.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize AIActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For example, a title 80 px wide gives 12×2 + 14 + 6 + 80 = 124 px. With a 16 px font, the
    // height is 6×2 + max(14, 16) = 28 px.
    const int width = horizontalPadding * 2 + iconSize + iconTextSpacing
        + metrics.horizontalAdvance(text());
    const int height = verticalPadding * 2 + qMax(iconSize, metrics.height());
    return {width, height};
}

QSize AIActionButton::minimumSizeHint() const
{
    // With the minimum equal to the hint, layouts never shrink the button below the width its
    // whole title needs.
    return sizeHint();
}

void AIActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // The half-pixel inset keeps the 0.5 px outline inside the widget so it is not clipped at the
    // edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QColor fill = AssistantColors::quaternaryFill(colors);
    if (isDown())
        fill.setAlphaF(qMin(1.0, fill.alphaF() * 2.5));
    painter.setPen(QPen(AssistantColors::separator(colors), 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(colors.color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring sits 1 px inside the outline, and its radius is 1 less, so the curves run
        // parallel to the outline.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    // Icon and title as one group, centred.
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int groupWidth = iconSize + iconTextSpacing + textWidth;
    // Centred when the group fits; otherwise it starts at the left padding. For example, width 200
    // with a 120 px group gives left 40. Width 100 gives (100 − 120)/2 = −10, which is raised to
    // 12.
    const int left = qMax(horizontalPadding, (width() - groupWidth) / 2);
    const QColor accent = colors.color(QPalette::Highlight);
    painter.drawPixmap(QPoint(left, (height() - iconSize) / 2),
                       SymbolIcon::pixmap(symbolOf(m_action), iconSize, accent, devicePixelRatioF()));
    painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The text box runs from just after the icon to the right padding. The elided title fills
    // exactly that width, so a narrow button cuts the title with an ellipsis instead of
    // overlapping the icon.
    const QRect textRect(left + iconSize + iconTextSpacing, 0,
                         width() - left - iconSize - iconTextSpacing - horizontalPadding, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, textRect.width()));
}
