/*
 * Turns a widget's palette into the colours the views ask for. Role colours come straight from the
 * palette, and the fixed hues pick a light or dark variant from the window colour's lightness.
 * Helpers blend two colours, fade one, or write text and background colours back into a widget's
 * palette. Nothing is cached, so each call reflects only the palette it is given.
 */
#include "widgets/SystemColors.h"

#include <QWidget>

namespace SystemColors {

namespace {

QColor lightOrDark(const QPalette& palette, QColor light, QColor dark)
{
    return isDark(palette) ? dark : light;
}

} // namespace

bool isDark(const QPalette& palette)
{
    // A window of (40, 40, 40) has lightness about 0.16, so it counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor label(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor controlBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

QColor windowBackground(const QPalette& palette)
{
    return palette.color(QPalette::Window);
}

QColor red(const QPalette& palette)
{
    return lightOrDark(palette, QColor(255, 59, 48), QColor(255, 69, 58));
}

QColor orange(const QPalette& palette)
{
    return lightOrDark(palette, QColor(230, 126, 0), QColor(255, 159, 10));
}

QColor blue(const QPalette& palette)
{
    return lightOrDark(palette, QColor(0, 122, 255), QColor(10, 132, 255));
}

QColor mix(const QColor& from, const QColor& to, double amount)
{
    // The result is always opaque, whatever the inputs' alpha; mixing black to white at 0.25 gives
    // 0.25 in each channel.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

QColor withOpacity(QColor color, double opacity)
{
    // The opacity is multiplied, not replaced, so a half-transparent colour faded by 0.5 ends at
    // 0.25.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without auto-fill, a plain widget would not paint its Window colour.
    widget->setAutoFillBackground(true);
}

} // namespace SystemColors
