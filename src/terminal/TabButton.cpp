/*
 * Draws and drives one session tab. paintEvent() places the close cross, the status dot and the
 * elided title in fixed rectangles derived from the class constants, and refresh() runs whenever
 * the session signals a new title or status. A left press is tracked until release, which then
 * runs onClose or onSelect; if the pointer first travels the platform drag distance, the press
 * becomes a drag that carries the session id as text. Text dropped on the tab is handed to onDrop,
 * which decides whether the drop is taken.
 */
#include "terminal/TabButton.h"

#include "platform/Observable.h"
#include "session/TerminalSession.h"
#include "terminal/StatusDotColor.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

TabButton::TabButton(TerminalSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    // Fixed at the size hint: 182 × 26, the 180 px tab plus 1 px of outer padding on each side.
    setFixedSize(sizeHint());
    setAcceptDrops(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    if (m_session) {
        connect(m_session, &TerminalSession::titleChanged, this, &TabButton::refresh);
        connect(m_session, &TerminalSession::statusChanged, this, &TabButton::refresh);
    }
    refresh();
}

QSize TabButton::sizeHint() const
{
    return QSize(tabWidth + 2 * outerPadding, tabHeight);
}

void TabButton::setActive(bool active)
{
    if (assignIfChanged(m_isActive, active))
        refresh();
}

QColor TabButton::dotColor(const SessionStatus& status)
{
    QColor color = statusDotColor(status);
    // An idle session's dot is drawn at 40 % opacity.
    if (status.kind() == SessionStatus::Kind::idle)
        color.setAlphaF(0.4);
    return color;
}

QRect TabButton::tabRect() const
{
    return QRect(outerPadding, 0, tabWidth, tabHeight);
}

QRect TabButton::closeButtonRect() const
{
    // The close button is vertically centred: x = 1 + 6 = 7 and y = (26 − 16) / 2 = 5, giving a 16
    // × 16 square.
    return QRect(outerPadding + innerPadding, (tabHeight - closeSize) / 2, closeSize, closeSize);
}

QRect TabButton::titleRect() const
{
    // The title starts after the close button, a 6 px gap, the dot and another 6 px gap. The close
    // rect's right() is 22, so left = 22 + 1 + 6 + 6 + 6 = 41; right = 1 + 180 − 6 − 16 = 159,
    // leaving 118 px.
    const int left = closeButtonRect().right() + 1 + 6 + dotDiameter + 6;
    // At least 16 px of free space stay after the title.
    const int right = outerPadding + tabWidth - innerPadding - 16;
    return QRect(left, 0, std::max(0, right - left), tabHeight);
}

QFont TabButton::titleFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_isActive ? QFont::Medium : QFont::Normal);
    return f;
}

QString TabButton::shownTitle() const
{
    const QString title = m_session ? m_session->title() : QString();
    // Elision uses the same font and rectangle as painting, so the shortened text fits what is
    // drawn. A tab whose session is gone elides an empty title.
    return QFontMetrics(titleFont()).elidedText(title, Qt::ElideMiddle, titleRect().width());
}

QString TabButton::toolTipText() const
{
    if (!m_session)
        return QString();
    // A tab whose session is gone has empty tooltip text.
    return m_session->title() + QStringLiteral(" — ") + m_session->status().label();
}

void TabButton::refresh()
{
    // The accessible name pairs the title with the status label, so assistive tools hear the
    // status as well; update() repaints the dot and the title.
    if (m_session)
        setAccessibleName(m_session->title() + QStringLiteral(", ") + m_session->status().label());
    update();
}

bool TabButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The title is the remote program's: shown as written, never as markup.
        const QString text = closeButtonRect().contains(help->pos()) ? tr("Close Tab") : PlainText::toolTip(toolTipText());
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tab shape is inset half a pixel at the top and one pixel at the bottom, with 6 px
    // rounded corners.
    const QRectF tab = QRectF(tabRect()).adjusted(0, 0.5, 0, -1);
    QPainterPath shape;
    shape.addRoundedRect(tab, 6, 6);

    const QPalette& pal = palette();
    if (m_isActive) {
        QPainterPath shadow;
        // The shadow is slightly larger and shifted down half a pixel. It is filled before the tab
        // itself, so only its lower edge stays visible.
        shadow.addRoundedRect(tab.translated(0, 0.5).adjusted(-0.5, 0, 0.5, 0.5), 6.5, 6.5);
        painter.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.12)));
        painter.fillPath(shape, pal.color(QPalette::Base));
        QColor separator = pal.color(QPalette::WindowText);
        separator.setAlphaF(0.18);
        painter.setPen(QPen(separator, 0.5));
        painter.drawPath(shape);
    } else if (m_isHovering) {
        QColor fill = pal.color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        painter.fillPath(shape, fill);
    }

    QColor secondary = pal.color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    if (m_isHovering) {
        // The cross only appears while hovering. It is inset 4.5 px on every side of the 16 px
        // square, which leaves a 7 px cross.
        const QRectF close = QRectF(closeButtonRect()).adjusted(4.5, 4.5, -4.5, -4.5);
        QPen pen(secondary, 1.4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(close.topLeft(), close.bottomRight());
        painter.drawLine(close.topRight(), close.bottomLeft());
    }

    // A tab whose session is gone paints the dot of a default-constructed status.
    const SessionStatus status = m_session ? m_session->status() : SessionStatus();
    // The dot sits 6 px after the close button, centred vertically, so it matches the left edge
    // that titleRect() assumes.
    const int dotLeft = closeButtonRect().right() + 1 + 6;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor(status));
    painter.drawEllipse(QRectF(dotLeft, (tabHeight - dotDiameter) / 2.0, dotDiameter, dotDiameter));

    painter.setFont(titleFont());
    painter.setPen(m_isActive ? pal.color(QPalette::WindowText) : secondary);
    painter.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownTitle());
}

void TabButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    update();
}

void TabButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    update();
}

void TabButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
    // A press counts as a close press only while the cross is showing, because the pointer is over
    // the tab, and only inside its rectangle.
    m_pressedClose = m_isHovering && closeButtonRect().contains(m_pressPosition);
    event->accept();
}

void TabButton::mouseMoveEvent(QMouseEvent* event)
{
    // Drags start only from a left press outside the close button, and only while the session
    // still exists.
    if (!m_pressed || m_pressedClose || !(event->buttons() & Qt::LeftButton) || !m_session) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Clearing the press means the release that ends the drag neither selects nor closes the tab.
    m_pressed = false;
    auto* mime = new QMimeData;
    mime->setText(m_session->id().toString(QUuid::WithoutBraces));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drag image is a snapshot of the tab, with its hot spot at the press point so the image
    // stays where it was grabbed. exec() runs the drag to its end before returning.
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressPosition);
    drag->exec(Qt::MoveAction);
}

void TabButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    const QPoint position = event->position().toPoint();
    // A close press closes only when it is released still over the close rectangle. Either way it
    // never selects.
    if (m_pressedClose) {
        m_pressedClose = false;
        if (closeButtonRect().contains(position) && onClose)
            onClose();
        return;
    }
    // A release that has moved outside the tab does nothing.
    if (rect().contains(position) && onSelect)
        onSelect();
}

void TabButton::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text is accepted while hovering; whether it names a session in this strip is decided
    // only at drop time by onDrop.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabButton::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabButton::dropEvent(QDropEvent* event)
{
    const QString text = event->mimeData()->text();
    // Without a handler, or when the handler refuses, the drop is ignored so the source sees no
    // move.
    if (onDrop && onDrop(text))
        event->acceptProposedAction();
    else
        event->ignore();
}
