/*
 * Paints a fixed-height card in three steps. First it fills a rounded rectangle with the theme's
 * background. Then it draws each sample line in a 9 pt fixed-pitch font, clipped to that shape and
 * cut with an ellipsis at the right. Last comes a faint border. The sample lines are fixed when
 * the card is built, and setTheme is the only way to change what is drawn.
 */
#include "settings/ThemePreviewCard.h"

#include "settings/ThemeRow.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double padding = 8;
constexpr double lineSpacing = 2;

} // namespace

ThemePreviewCard::ThemePreviewCard(const TerminalTheme& theme, const QList<SampleLine>& sampleLines, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_sampleLines(sampleLines)
{
    setObjectName(QStringLiteral("themePreviewCard"));
    setFixedHeight(cardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemePreviewCard::setTheme(const TerminalTheme& theme)
{
    // An equal theme returns early, so setting the same theme again schedules no repaint.
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

QSize ThemePreviewCard::sizeHint() const
{
    return {360, cardHeight};
}

void ThemePreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The shape is inset by a quarter pixel because the 0.5 px border drawn on it extends 0.25 px
    // to each side; this keeps the whole border inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    p.fillPath(shape, ThemeRow::opaqueColor(m_theme.backgroundRed, m_theme.backgroundGreen, m_theme.backgroundBlue));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(9);
    p.setFont(mono);
    const QFontMetricsF metrics(mono, this);
    p.save();
    // Clipping to the rounded shape keeps text out of the corners, and the save/restore pair drops
    // the clip again before the border is drawn.
    p.setClipPath(shape);
    double top = padding;
    const double lineWidth = width() - 2 * padding;
    for (const SampleLine& line : m_sampleLines) {
        p.setPen(line.color.isValid()
                     ? line.color
                     : ThemeRow::opaqueColor(m_theme.foregroundRed, m_theme.foregroundGreen, m_theme.foregroundBlue));
        p.drawText(QRectF(padding, top, lineWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                   metrics.elidedText(line.text, Qt::ElideRight, lineWidth));
        // Lines stack downward with no height check, so any line that starts below the card's 80
        // px is simply clipped away.
        top += metrics.height() + lineSpacing;
    }
    p.restore();

    QColor border = palette().color(QPalette::PlaceholderText);
    border.setAlphaF(0.2);
    p.setPen(QPen(border, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}
