/*
 * Builds one status row, a 14 px icon beside a wrapping, selectable plain-text label, in one of
 * two kinds fixed at construction. A thinking row owns a timer that turns the spinner 30° every 80
 * ms, a full turn in twelve ticks, and repaints it by hand. An error row shows a static red
 * triangle. updateColors() redraws either kind in the current palette and runs at construction and
 * on every palette change.
 */
#include "assistant/AssistantStatusRow.h"

#include "assistant/AssistantColors.h"
#include "widgets/SymbolIcon.h"
#include "widgets/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int iconSize = 14;

} // namespace

AssistantStatusRow::AssistantStatusRow(Kind kind, const QString& message, bool filledIcon, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_filledIcon(filledIcon)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSize, iconSize);
    // An error's text is the service's: plain before it is ever set.
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(kind == Kind::thinking ? tr(thinkingText) : message);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An error's icon sits at the top, beside the first line of a message that may wrap.
    row->addWidget(m_icon, 0, kind == Kind::error ? Qt::AlignTop : Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    if (kind == Kind::thinking) {
        m_spin = new QTimer(this);
        m_spin->setInterval(80);
        connect(m_spin, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            drawSpinner();
        });
        m_spin->start();
    }
    updateColors();
}

AssistantStatusRow* AssistantStatusRow::thinking(QWidget* parent)
{
    return new AssistantStatusRow(Kind::thinking, QString(), false, parent);
}

AssistantStatusRow* AssistantStatusRow::error(const QString& message, bool filledIcon, QWidget* parent)
{
    return new AssistantStatusRow(Kind::error, message, filledIcon, parent);
}

QString AssistantStatusRow::text() const
{
    return m_text->text();
}

void AssistantStatusRow::drawSpinner()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is drawn at physical resolution: at ratio 2 a 14 px spinner is 28 × 28 device
    // pixels.
    QPixmap pixmap(QSize(iconSize, iconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(iconSize / 2.0, iconSize / 2.0);
    painter.rotate(m_angle);
    const QColor base = AssistantColors::secondaryLabel(palette());
    // Eight spokes fading round the circle.
    for (int i = 0; i < 8; ++i) {
        QColor spoke = base;
        // Alpha rises linearly from a quarter of the base colour's at the first spoke to all of it
        // at the eighth; the 45° turn after each spoke covers the whole circle.
        spoke.setAlphaF(base.alphaF() * (0.25 + 0.75 * i / 7.0));
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Each spoke runs from 3 px out from the centre to 1 px short of the edge, 6 px out.
        painter.drawLine(QPointF(0, -3), QPointF(0, -iconSize / 2.0 + 1));
        painter.rotate(45);
    }
    painter.end();
    m_icon->setPixmap(pixmap);
}

void AssistantStatusRow::updateColors()
{
    if (m_kind == Kind::thinking) {
        SystemColors::setTextColor(m_text, AssistantColors::secondaryLabel(palette()));
        drawSpinner();
    } else {
        const QColor red = SystemColors::red(palette());
        SystemColors::setTextColor(m_text, red);
        m_icon->setPixmap(SymbolIcon::pixmap(m_filledIcon ? SymbolIcon::Name::exclamationmarkTriangleFill
                                                          : SymbolIcon::Name::exclamationmarkTriangle,
                                             iconSize, red, devicePixelRatioF()));
    }
}

void AssistantStatusRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateColors();
}
