#include "assistant/AssistantColors.h"

#include <QFontDatabase>
#include <QWidget>

namespace AssistantColors {

namespace {

QColor pick(const QPalette& palette, QColor light, QColor dark)
{
    return isDark(palette) ? dark : light;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont scaled(const QFont& base, qreal factor, int weight)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(base.pixelSize() * factor));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor red(const QPalette& palette)
{
    return pick(palette, QColor(255, 59, 48), QColor(255, 69, 58));
}

QColor orange(const QPalette& palette)
{
    // A shade darker than the system orange on light windows, so that a
    // title in it stays readable.
    return pick(palette, QColor(230, 126, 0), QColor(255, 159, 10));
}

QColor blue(const QPalette& palette)
{
    return pick(palette, QColor(0, 122, 255), QColor(10, 132, 255));
}

QColor secondaryLabel(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), isDark(palette) ? 0.6 : 0.55);
}

QColor quaternaryFill(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), isDark(palette) ? 0.10 : 0.06);
}

QColor separator(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), isDark(palette) ? 0.28 : 0.2);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    widget->setPalette(colors);
}

QFont caption(const QFont& base)
{
    return scaled(base, 0.85, QFont::Normal);
}

QFont subheadline(const QFont& base)
{
    return scaled(base, 0.92, QFont::Normal);
}

QFont headline(const QFont& base)
{
    return scaled(base, 1.0, QFont::DemiBold);
}

QFont title2(const QFont& base)
{
    return scaled(base, 1.4, QFont::Normal);
}

QFont monospaced(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF());
    else
        font.setPixelSize(base.pixelSize());
    return font;
}

} // namespace AssistantColors
