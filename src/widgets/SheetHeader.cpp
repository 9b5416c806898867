/*
 * Builds a sheet's header row and paints its badge. The constructor lays out a fixed 40 × 40 icon
 * label beside a stacked bold title and subtitle. badge() renders the pixmap the caller puts into
 * that label.
 */
#include "widgets/SheetHeader.h"

#include "widgets/SecondaryLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SheetHeader::SheetHeader(const QString& titleText, const QString& subtitleText, QWidget* parent)
    : layout(new QHBoxLayout)
    , icon(new QLabel(parent))
    , title(new QLabel(titleText, parent))
    , subtitle(new SecondaryLabel(subtitleText, parent))
{
    layout->setContentsMargins(20, 18, 20, 6);
    layout->setSpacing(12);
    icon->setFixedSize(40, 40);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // A stretch factor of 1 gives the titles all the width the icon leaves.
    layout->addLayout(titles, 1);
}

QPixmap SheetHeader::badge(const QIcon& icon, const QColor& accent, qreal dpr)
{
    // The pixmap holds 40 × dpr device pixels, but with its ratio set it paints in 40 × 40 logical
    // units.
    QPixmap pixmap(QSize(40, 40) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    // The accent at 12% opacity tints the square; the 24-unit icon at (8, 8) leaves an 8-unit
    // border on every side.
    fill.setAlphaF(0.12);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 40, 40), 9, 9);
    painter.fillPath(path, fill);
    icon.paint(&painter, QRect(8, 8, 24, 24));
    return pixmap;
}
