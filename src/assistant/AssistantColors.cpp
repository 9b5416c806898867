/*
 * Derives the assistant's colours and text styles from a palette or a base font. Each colour is
 * the palette's label colour with a fixed alpha, chosen by whether the window is dark. Each font
 * scales the base size by a factor and sets a weight.
 */
#include "assistant/AssistantColors.h"

#include "widgets/SystemColors.h"

#include <QFontDatabase>

namespace AssistantColors {

namespace {

// The window's text at one alpha on light windows and another on dark ones.
QColor fadedLabel(const QPalette& palette, qreal lightAlpha, qreal darkAlpha)
{
    QColor color = SystemColors::label(palette);
    // The alpha replaces the label's own, so secondaryLabel is 55% opaque on light windows and 60%
    // on dark ones.
    color.setAlphaF(SystemColors::isDark(palette) ? darkAlpha : lightAlpha);
    return color;
}

QFont scaled(const QFont& base, qreal factor, int weight)
{
    QFont font = base;
    // A font set in pixels reports no point size, so the pixel size is scaled instead: 16 px at
    // 0.85 becomes 14 px.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(base.pixelSize() * factor));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

QColor secondaryLabel(const QPalette& palette)
{
    return fadedLabel(palette, 0.55, 0.6);
}

QColor quaternaryFill(const QPalette& palette)
{
    return fadedLabel(palette, 0.06, 0.10);
}

QColor separator(const QPalette& palette)
{
    return fadedLabel(palette, 0.2, 0.28);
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
