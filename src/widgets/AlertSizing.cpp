#include "widgets/AlertSizing.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace {

// Room the window manager takes beside a title: the window's buttons on one
// side and as much again so the title stands clear of them.
constexpr int titleDecorationAllowance = 180;

} // namespace

AlertSizing::AlertSizing(QMessageBox* box) : QObject(box)
{
    box->installEventFilter(this);
}

void AlertSizing::fitToText(QMessageBox* box)
{
    if (!box || box->findChild<AlertSizing*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new AlertSizing(box);
}

int AlertSizing::preferredWidth(const QMessageBox* box)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + titleDecorationAllowance;

    // The longest line of the texts, up to the wrapping width, beside the icon.
    int textWidth = 0;
    const QFontMetrics metrics(box->font());
    for (const QString& text : {box->text(), box->informativeText()}) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    const int iconWidth = box->icon() == QMessageBox::NoIcon
                              ? 0
                              : box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box) + 24;
    const int contentWidth = std::min(textWidth, maximumTextWidth) + iconWidth + 48;
    int width = std::max(titleWidth, contentWidth);
    if (const QScreen* screen = box->screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    return width;
}

void AlertSizing::apply(QMessageBox* box)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return;
    const int width = preferredWidth(box);
    // The box makes its layout anew when its icon or texts change, and with
    // it goes the spacer.
    if (m_grid != grid) {
        m_grid = grid;
        m_spacer = nullptr;
    }
    // A message box keeps its own width rules; a spacer across its grid is
    // the one minimum it honours.
    if (!m_spacer) {
        m_spacer = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addItem(m_spacer, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (m_spacer->sizeHint().width() != width) {
        m_spacer->changeSize(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->invalidate();
    }
    // Long words (fingerprints, paths) wrap rather than widen the box.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->wordWrap())
            label->setMaximumWidth(std::max(maximumTextWidth, width - 80));
    }
}

bool AlertSizing::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (!box)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Polish)
        apply(box);
    if (event->type() == QEvent::Show) {
        apply(box);
        box->adjustSize();
        // Centred over the parent's window, wherever that window is by now.
        if (const QWidget* parent = box->parentWidget()) {
            const QRect frame = parent->window()->frameGeometry();
            QRect target(QPoint(0, 0), box->frameGeometry().size());
            target.moveCenter(frame.center());
            box->move(target.topLeft());
        }
    }
    return QObject::eventFilter(watched, event);
}
