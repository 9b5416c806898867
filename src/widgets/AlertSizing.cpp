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
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

// Room the window manager takes beside a title: the window's buttons on one
// side and as much again so the title stands clear of them.
constexpr int titleDecorationAllowance = 180;

constexpr QChar breakOpportunity(0x200B); // zero width space

// `text` with a place to break between the characters of every word wider
// than `width`, so that it wraps rather than runs out of its box. Words that
// fit, and text already broken so, stay as they are.
QString breakLongWords(const QString& text, const QFontMetrics& metrics, int width)
{
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    const auto isSeparator = [](QChar c) { return c.isSpace() || c == breakOpportunity; };
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isSeparator(text.at(end)))
            ++end;
        const QString word = text.mid(start, end - start);
        if (metrics.horizontalAdvance(word) <= width) {
            result += word;
        } else {
            for (qsizetype i = 0; i < word.size(); ++i) {
                result += word.at(i);
                // Never inside a surrogate pair or before a combining mark.
                const bool lastOfCharacter = !word.at(i).isHighSurrogate()
                    && (i + 1 >= word.size() || !word.at(i + 1).isMark());
                if (lastOfCharacter && i + 1 < word.size())
                    result += breakOpportunity;
            }
        }
        if (end < text.size())
            result += text.at(end);
        start = end + 1;
    }
    return result;
}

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
    // The texts fill their column, so that the box's height is reckoned
    // for the width they really have; a word longer than a line (a path)
    // breaks anywhere rather than widen the box or run out of it.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        const bool plain = label->textFormat() == Qt::PlainText
            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
        if (!label->wordWrap() || label->text().isEmpty() || !plain)
            continue;
        const QString broken = breakLongWords(label->text(), label->fontMetrics(), maximumTextWidth);
        if (broken != label->text())
            label->setText(broken);
    }
}

void AlertSizing::fitShown(QMessageBox* box)
{
    QLayout* layout = box->layout();
    if (!layout)
        return;
    layout->activate();
    const int width = std::max(box->width(), layout->totalMinimumSize().width());
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalMinimumSize().height();
    if (box->size() == QSize(width, height))
        return;
    box->setFixedSize(width, std::max(height, layout->totalMinimumSize().height()));
    centreOverParent(box);
}

void AlertSizing::centreOverParent(QMessageBox* box)
{
    // Centred over the parent's window, wherever that window is by now.
    if (const QWidget* parent = box->parentWidget()) {
        const QRect frame = parent->window()->frameGeometry();
        QRect target(QPoint(0, 0), box->frameGeometry().size());
        target.moveCenter(frame.center());
        box->move(target.topLeft());
    }
}

bool AlertSizing::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (!box)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Polish:
        apply(box);
        break;
    case QEvent::Show:
        // The box sizes itself after this, with the spacer in place.
        apply(box);
        box->adjustSize();
        centreOverParent(box);
        break;
    case QEvent::ShowToParent:
        // Shown and sized by the box: checked against the whole content.
        fitShown(box);
        break;
    case QEvent::ChildAdded:
    case QEvent::LayoutRequest:
        // New texts or buttons while it is open: the box makes its layout
        // anew and sizes it by its own rules; sized again once it has.
        if (box->isVisible() && !m_fitPending) {
            m_fitPending = true;
            QTimer::singleShot(0, this, [this, box] {
                m_fitPending = false;
                apply(box);
                fitShown(box);
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
