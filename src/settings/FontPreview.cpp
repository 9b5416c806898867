/*
 * Paints a one-line sample in the effective theme's font, size and colours, and sizes itself to
 * fit it. The widget keeps no copy of the theme: it reads the theme store on every paint and size
 * query, and lays itself out again and repaints when the store reports that the effective theme
 * changed.
 */
#include "settings/FontPreview.h"

#include "model/ThemeStore.h"
#include "session/TerminalNSView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// This is the gap between the rounded edge and the text on each side. sizeHint adds each one
// twice, so a sample 100 pixels wide and 16 tall asks for 120 by 32.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 8;
constexpr qreal cornerRadius = 6;

} // namespace

FontPreview::FontPreview(ThemeStore& themeStore, QWidget* parent) : QWidget(parent), m_themeStore(themeStore)
{
    setObjectName(QStringLiteral("fontPreview"));
    setAccessibleName(QStringLiteral("Font preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_themeStore, &ThemeStore::effectiveThemeChanged, this, &FontPreview::themeChanged);
}

QFont FontPreview::previewFont() const
{
    const TerminalTheme theme = m_themeStore.effectiveTheme();
    return TerminalNSView::themeFont(theme.fontName, theme.fontSize);
}

QSize FontPreview::sizeHint() const
{
    const QFontMetrics metrics(previewFont());
    return {metrics.horizontalAdvance(sampleText) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

QSize FontPreview::minimumSizeHint() const
{
    // The height is always the full sample's, so only the width gives way, down to 120 pixels; the
    // rounded clip path then cuts off the rest of the text.
    return {120, sizeHint().height()};
}

void FontPreview::themeChanged()
{
    // updateGeometry comes first because a new font size changes sizeHint; update alone would
    // repaint at the old size.
    updateGeometry();
    update();
}

void FontPreview::paintEvent(QPaintEvent*)
{
    const TerminalTheme theme = m_themeStore.effectiveTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, QColor::fromRgbF(theme.backgroundRed, theme.backgroundGreen, theme.backgroundBlue));
    painter.setClipPath(path);
    painter.setFont(previewFont());
    painter.setPen(QColor::fromRgbF(theme.foregroundRed, theme.foregroundGreen, theme.foregroundBlue));
    const QRect text = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sampleText);
}
