/*
 * Builds one sidebar row from an icon, two elided text labels, a status dot and a connect button,
 * and keeps their look in step with hover, selection and palette changes. Enter and leave events
 * drive setHovering, which swaps the dot for the button through updateTrailing. setSelected and
 * palette changes recolour the texts and the dot's ring through updateColors. Resizes re-elide the
 * stored full texts. The constructor runs all three update steps once, so the row is consistent
 * before any event arrives.
 */
#include "connections/SidebarConnectionRow.h"

#include "platform/Observable.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Paints a 12 × 12 status circle, with an optional ring drawn beneath it.
class SidebarConnectionRow::Dot : public QWidget
{
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(12, 12); }

    // On a selected row the dot gets a ring of the selection's text colour,
    // so it stands out on the selection whatever the two colours are.
    void setRing(const std::optional<QColor>& ring)
    {
        m_ring = ring;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_ring) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*m_ring);
            // The 10-pixel ring disc is painted first, so the 7-pixel colour disc on top leaves a
            // 1.5-pixel band of ring colour around it ((10 − 7) / 2).
            painter.drawEllipse(QRectF(1, 1, 10, 10));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(2.5, 2.5, 7, 7));
    }

private:
    QColor m_color;
    std::optional<QColor> m_ring;
};

SidebarConnectionRow::SidebarConnectionRow(const QString& title, const QString& subtitle,
                                           const QIcon& icon, const std::optional<SessionStatus>& status,
                                           std::function<void()> onConnect, QWidget* parent)
    : QWidget(parent),
      m_title(title),
      m_subtitle(subtitle),
      m_status(status),
      m_onConnect(std::move(onConnect))
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title + QStringLiteral(", ") + subtitle);
    setAccessibleDescription(QStringLiteral("Double-click to connect"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 6, 2);
    layout->setSpacing(6);

    auto* iconLabel = new QLabel(this);
    // The icon is rendered at 18 logical pixels for this widget's device ratio and centred in a 22
    // × 22 label.
    iconLabel->setPixmap(icon.pixmap(QSize(18, 18), devicePixelRatioF()));
    iconLabel->setFixedSize(22, 22);
    iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new QLabel(this);
    m_subtitleLabel = new QLabel(this);
    QFont small = m_subtitleLabel->font();
    // The subtitle is 85% of the default size; for example, 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitleLabel->setFont(small);
    for (QLabel* label : {m_titleLabel, m_subtitleLabel}) {
        // The Ignored horizontal policy lets the labels shrink below their text width, so long
        // texts are elided instead of widening the sidebar. Mouse transparency lets clicks and
        // double-clicks reach the row itself.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(4);

    // Without a status the dot gets an invalid colour, but updateTrailing keeps it hidden.
    m_dot = new Dot(status ? status->color() : QColor(), this);
    if (status) {
        m_dot->setToolTip(status->label());
        m_dot->setAccessibleName(status->label());
    }
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_connectButton = new QToolButton(this);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_connectButton->setIconSize(QSize(12, 12));
    m_connectButton->setAutoRaise(true);
    m_connectButton->setToolTip(QStringLiteral("Connect"));
    m_connectButton->setAccessibleName(QStringLiteral("Connect to ") + title);
    layout->addWidget(m_connectButton, 0, Qt::AlignVCenter);
    connect(m_connectButton, &QToolButton::clicked, this, [this] {
        // An empty callback makes the button do nothing.
        if (m_onConnect)
            m_onConnect();
    });
    // This first elide uses the labels' initial widths; resizeEvent redoes it once the layout
    // gives them real sizes.
    elide();
    updateTrailing();
    updateColors();
}

void SidebarConnectionRow::setSelected(bool selected)
{
    // Recolours only when assignIfChanged reports that the value changed.
    if (assignIfChanged(m_isSelected, selected))
        updateColors();
}

void SidebarConnectionRow::updateColors()
{
    const QPalette base = palette();
    // The title copies the base palette, so an unselected title keeps the normal WindowText
    // colour.
    QPalette title = base;
    QPalette subtitle = base;
    if (m_isSelected) {
        const QColor text = base.color(QPalette::HighlightedText);
        title.setColor(QPalette::WindowText, text);
        QColor dimmed = text;
        // The selected subtitle uses the highlighted text colour at 80% opacity: dimmer than the
        // title, but still on the selection's colours.
        dimmed.setAlphaF(0.8f);
        subtitle.setColor(QPalette::WindowText, dimmed);
    } else {
        subtitle.setColor(QPalette::WindowText, base.color(QPalette::PlaceholderText));
    }
    m_titleLabel->setPalette(title);
    m_subtitleLabel->setPalette(subtitle);
    // The ring exists only while the row is selected and uses the same highlighted text colour as
    // the title.
    m_dot->setRing(m_isSelected ? std::optional<QColor>(base.color(QPalette::HighlightedText)) : std::nullopt);
}

void SidebarConnectionRow::setHovering(bool hovering)
{
    if (assignIfChanged(m_isHovering, hovering))
        updateTrailing();
}

void SidebarConnectionRow::updateTrailing()
{
    m_connectButton->setVisible(m_isHovering);
    // The dot shows only when the pointer is away and a status exists. While hovering, only the
    // button shows.
    m_dot->setVisible(!m_isHovering && m_status.has_value());
}

void SidebarConnectionRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void SidebarConnectionRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void SidebarConnectionRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void SidebarConnectionRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The label palettes were copied from the old palette, so a palette change, such as a theme
    // switch, needs them rebuilt.
    if (event->type() == QEvent::PaletteChange)
        updateColors();
}

void SidebarConnectionRow::elide()
{
    // Both labels are elided to the title label's width, with a floor of 20 pixels so a label not
    // yet laid out still shows something. Eliding always starts from the stored full texts, so
    // widening the row brings characters back.
    const int width = qMax(20, m_titleLabel->width());
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideMiddle, width));
    m_subtitleLabel->setText(m_subtitleLabel->fontMetrics().elidedText(m_subtitle, Qt::ElideMiddle, width));
}
