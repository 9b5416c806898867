/*
 * Paints a theme row by hand: a hover or pressed tint, a swatch of the theme's background with "$
 * ls" in its foreground, the elided name and, when selected, a check mark, plus a ring while
 * focused. Every activation goes through QAbstractButton's clicked signal. A mouse click and Space
 * reach it through the base class, and Return or Enter through keyPressEvent; the signal then runs
 * the stored callback. Selection changes only through setSelected, which repaints.
 */
#include "settings/ThemeRow.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;
constexpr int spacing = 12;
constexpr int checkmarkSize = 14;

} // namespace

ThemeRow::ThemeRow(const TerminalTheme& theme, bool isSelected, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_isSelected(isSelected)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("themeRow"));
    setText(theme.name);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(theme.name);
    // The callback may be empty; a click then does nothing beyond the button's own signals.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void ThemeRow::setSelected(bool selected)
{
    // An unchanged value returns early and skips the repaint.
    if (selected == m_isSelected)
        return;
    m_isSelected = selected;
    update();
}

QSize ThemeRow::sizeHint() const
{
    const int textHeight = fontMetrics().height();
    // The height fits the taller of the swatch and one text line, plus 6 px above and below; with
    // text shorter than 34 px the row is 34 + 12 = 46 px high.
    return {320, std::max(swatchHeight, textHeight) + 2 * verticalPadding};
}

QSize ThemeRow::minimumSizeHint() const
{
    // The minimum is 56 + 24 + 12 + 14 + 60 = 166 px. At that width the name rect runs from 80 to
    // 166 − 12 − 14 − 12 = 128, leaving 48 px for the elided name.
    return {swatchWidth + 2 * horizontalPadding + spacing + checkmarkSize + 60, sizeHint().height()};
}

QColor ThemeRow::opaqueColor(float red, float green, float blue)
{
    // Each channel is clamped before use, so, for example, 1.3 becomes 1.0 and −0.2 becomes 0.0;
    // alpha is always 1.
    const auto unit = [](float v) { return std::clamp(double(v), 0.0, 1.0); };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), 1.0);
}

void ThemeRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();

    if (underMouse() || isDown()) {
        QColor hover = pal.color(QPalette::Text);
        // Both tints come from the palette's text colour, at 10% while pressed and 5% on hover, so
        // they follow light and dark palettes alike.
        hover.setAlphaF(isDown() ? 0.10 : 0.05);
        p.fillRect(rect(), hover);
    }

    // The swatch: the theme's background with "$ ls" in its text colour.
    const QRectF swatch(horizontalPadding + 0.25, (height() - swatchHeight) / 2.0 + 0.25, swatchWidth - 0.5,
                        swatchHeight - 0.5);
    // The swatch rect is inset by a quarter pixel on each side, as the card's is, so its 0.5 px
    // border stays within the 56 × 34 area.
    QPainterPath shape;
    shape.addRoundedRect(swatch, 6, 6);
    p.fillPath(shape, opaqueColor(m_theme.backgroundRed, m_theme.backgroundGreen, m_theme.backgroundBlue));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(8);
    p.setFont(mono);
    p.setPen(opaqueColor(m_theme.foregroundRed, m_theme.foregroundGreen, m_theme.foregroundBlue));
    // The sample text sits 5 px in from the swatch's sides and is centred vertically.
    p.drawText(swatch.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("$ ls"));
    QColor border = pal.color(QPalette::PlaceholderText);
    border.setAlphaF(0.25);
    p.setPen(QPen(border, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // The name, then the check mark at the trailing edge.
    const int nameLeft = horizontalPadding + swatchWidth + spacing;
    const int checkLeft = width() - horizontalPadding - checkmarkSize;
    p.setFont(font());
    p.setPen(pal.color(QPalette::Text));
    // The name gets the space between the swatch and the check column, minus one spacing. At a 320
    // px width that is 320 − 12 − 14 − 12 − 80 = 202 px, and longer names end in an ellipsis.
    const QRect nameRect(nameLeft, 0, checkLeft - spacing - nameLeft, height());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_theme.name, Qt::ElideRight, nameRect.width()));

    if (m_isSelected) {
        const QRectF box(checkLeft, (height() - checkmarkSize) / 2.0, checkmarkSize, checkmarkSize);
        QPainterPath tick;
        // The tick is three points given as fractions of the 14 px box, so it scales with
        // checkmarkSize.
        tick.moveTo(box.left() + box.width() * 0.12, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.80);
        tick.lineTo(box.left() + box.width() * 0.90, box.top() + box.height() * 0.20);
        p.setPen(QPen(pal.color(QPalette::Highlight), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }

    // The focus ring is drawn last, 1.5 px inside the edges, so it lies over everything else in
    // the row.
    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
}

void ThemeRow::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter go through click(), which emits clicked and so runs the callback. Every
    // other key, Space included, is left to QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
