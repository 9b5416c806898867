/*
 * A hand-laid-out find bar: a line edit, a match-count label and previous, next and "Done"
 * buttons. arrangementFor(width) computes every child's geometry and the height for a given width,
 * using one, two or three rows. arrange() applies that geometry, and heightForWidth, sizeHint and
 * minimumSizeHint reuse the same calculation so they cannot disagree with it. Keys typed in the
 * field are turned into signals by an event filter, shortcut overrides for those keys are claimed,
 * and leftover key events are stopped at the bar. terminalControlsPalette derives the bar's
 * colours from the terminal's foreground and background.
 */
#include "vt/TerminalFindBar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// Room around the controls and between them.
constexpr int margin = 6;
constexpr int verticalMargin = 4;
constexpr int spacing = 4;
// The narrowest the field gets beside the count and the buttons.
constexpr int fieldMinimumWidth = 100;
// Its width when the bar has room to spare.
constexpr int fieldPreferredWidth = 200;

} // namespace

TerminalFindBar::TerminalFindBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalFindBar"));
    setAutoFillBackground(true);
    setAccessibleName(tr("Find in terminal"));

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);
    m_field->setAccessibleName(tr("Search text"));
    // The filter sees Return, Enter and Escape before QLineEdit handles them.
    m_field->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(tr("Previous match (Shift+Return)"));
    m_previous->setAccessibleName(tr("Previous match"));
    m_previous->setAutoRaise(true);

    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(tr("Next match (Return)"));
    m_next->setAccessibleName(tr("Next match"));
    m_next->setAutoRaise(true);

    m_close = new QToolButton(this);
    m_close->setText(tr("Done"));
    m_close->setToolTip(tr("Close the find bar (Escape)"));
    m_close->setAutoRaise(true);

    // The height is fixed because it always comes from heightForWidth, which TerminalFind::layout
    // and setMatchStatus apply.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // This fires for every change, including setText and the clear button.
    connect(m_field, &QLineEdit::textChanged, this, &TerminalFindBar::searchTextChanged);
    connect(m_previous, &QToolButton::clicked, this, &TerminalFindBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &TerminalFindBar::nextRequested);
    connect(m_close, &QToolButton::clicked, this, &TerminalFindBar::closeRequested);
}

QString TerminalFindBar::text() const
{
    return m_field->text();
}

void TerminalFindBar::setText(const QString& text)
{
    m_field->setText(text);
}

void TerminalFindBar::focusField()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void TerminalFindBar::setMatchStatus(int current, int total)
{
    // TerminalFind passes a one-based current index. For example, index 2 of 7 becomes "3 of 7", a
    // current of 0 with 5 matches gives "5 matches", and a total of -1 leaves the label blank.
    if (total < 0)
        m_statusText.clear();
    else if (total == 0)
        m_statusText = tr("No matches");
    else if (current <= 0)
        m_statusText = total == 1 ? tr("1 match") : tr("%1 matches").arg(total);
    else
        m_statusText = tr("%1 of %2").arg(current).arg(total);
    // A longer count may need another row.
    const int height = heightForWidth(width());
    // A resize triggers resizeEvent, which arranges the children itself. When hidden, or when the
    // height is unchanged, the children only need arranging.
    if (isVisible() && height != this->height())
        resize(width(), height);
    else
        arrange();
}

// The count's width: its text's, and at least that of "No matches" and of
// a count of three digits, so that the controls stay in place as the user
// types and steps through matches.
int TerminalFindBar::statusTextWidth() const
{
    // Two pixels of slack are added to the widest of the three texts.
    const QFontMetrics metrics = m_status->fontMetrics();
    return std::max({metrics.horizontalAdvance(m_statusText), metrics.horizontalAdvance(tr("No matches")),
                     metrics.horizontalAdvance(tr("%1 of %2").arg(888).arg(888))})
           + 2;
}

TerminalFindBar::Arrangement TerminalFindBar::arrangementFor(int width) const
{
    const QSize previous = m_previous->sizeHint();
    const QSize next = m_next->sizeHint();
    const QSize close = m_close->sizeHint();
    const int rowHeight = std::max({m_field->sizeHint().height(), previous.height(), next.height(), close.height(),
                                    m_status->sizeHint().height()});
    const int buttons = previous.width() + spacing + next.width() + spacing + close.width();
    const int status = statusTextWidth();
    // The width inside the margins, clamped to 0 for very narrow widths.
    const int inner = std::max(0, width - 2 * margin);
    Arrangement a;
    // The buttons at the right end of the row whose top is y; returns the
    // room left of them.
    const auto placeButtons = [&](int y) {
        // Buttons sit flush right but never start left of the margin. In a bar narrower than their
        // total width they run past the right edge instead.
        int x = std::max(margin, width - margin - buttons);
        a.previous = QRect(QPoint(x, y + (rowHeight - previous.height()) / 2), previous);
        x += previous.width() + spacing;
        a.next = QRect(QPoint(x, y + (rowHeight - next.height()) / 2), next);
        x += next.width() + spacing;
        a.close = QRect(QPoint(x, y + (rowHeight - close.height()) / 2), close);
        // This is the room from the left margin up to one spacing before the previous button.
        return a.previous.left() - spacing - margin;
    };
    int y = verticalMargin;
    // For example, with a count of 80 and buttons totalling 120, one row needs an inner width of
    // at least 100+4+80+4+120 = 308, so a bar width of 320.
    if (inner >= fieldMinimumWidth + spacing + status + spacing + buttons) {
        // One row: the field takes what the count and the buttons leave.
        const int left = placeButtons(y);
        // The count ends one spacing before the previous button.
        a.status = QRect(margin + left - status, y, status, rowHeight);
        // By the condition above, the field gets at least fieldMinimumWidth.
        a.field = QRect(margin, y, a.status.left() - spacing - margin, rowHeight);
    } else {
        a.field = QRect(margin, y, inner, rowHeight);
        y += rowHeight + spacing;
        // The field has a row to itself here.
        if (inner >= status + spacing + buttons) {
            // The count and the buttons on a second row.
            const int left = placeButtons(y);
            a.status = QRect(margin, y, left, rowHeight);
        } else {
            // The count alone, then the buttons.
            a.status = QRect(margin, y, inner, rowHeight);
            y += rowHeight + spacing;
            placeButtons(y);
        }
    }
    // For example, with a row height of 24, one row gives 4+24+4 = 32, two rows give 60 and three
    // rows give 88.
    a.height = y + rowHeight + verticalMargin;
    return a;
}

void TerminalFindBar::arrange()
{
    const Arrangement a = arrangementFor(width());
    m_field->setGeometry(a.field);
    m_status->setGeometry(a.status);
    m_previous->setGeometry(a.previous);
    m_next->setGeometry(a.next);
    m_close->setGeometry(a.close);
    // Cut short only where even a row of its own is too narrow.
    const QString shown = m_status->fontMetrics().elidedText(m_statusText, Qt::ElideRight, a.status.width());
    m_status->setText(shown);
    // The tooltip carries the full text only when the label shows it shortened.
    m_status->setToolTip(shown == m_statusText ? QString() : m_statusText);
}

int TerminalFindBar::heightForWidth(int width) const
{
    return arrangementFor(width).height;
}

QSize TerminalFindBar::sizeHint() const
{
    // With the preferred field width, all controls fit on one row.
    const int width = 2 * margin + fieldPreferredWidth + spacing + statusTextWidth() + spacing
                      + m_previous->sizeHint().width() + spacing + m_next->sizeHint().width() + spacing
                      + m_close->sizeHint().width();
    return QSize(width, heightForWidth(width));
}

QSize TerminalFindBar::minimumSizeHint() const
{
    // This is just the buttons' width, which yields the three-row arrangement.
    const int width = 2 * margin + m_previous->sizeHint().width() + spacing + m_next->sizeHint().width() + spacing
                      + m_close->sizeHint().width();
    return QSize(width, heightForWidth(width));
}

void TerminalFindBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

namespace {

// `from` moved towards `to` by `amount` (0..1).
QColor mix(const QColor& from, const QColor& to, double amount)
{
    // Each channel is interpolated linearly and alpha is not carried over. For example, mixing
    // black towards white by 0.1 gives a grey of 0.1 in each channel.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

void TerminalFindBar::setTerminalColors(const QColor& foreground, const QColor& background)
{
    setPalette(terminalControlsPalette(palette(), foreground, background));
}

QPalette terminalControlsPalette(QPalette pal, const QColor& foreground, const QColor& background)
{
    // The bar's background is the terminal background moved 10% towards the foreground. The other
    // roles use small steps of the same mix.
    const QColor band = mix(background, foreground, 0.10);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, band);
        pal.setColor(group, QPalette::WindowText, foreground);
        pal.setColor(group, QPalette::ButtonText, foreground);
        pal.setColor(group, QPalette::Text, foreground);
        pal.setColor(group, QPalette::Base, mix(background, foreground, 0.03));
        pal.setColor(group, QPalette::AlternateBase, band);
        pal.setColor(group, QPalette::Button, mix(background, foreground, 0.18));
        pal.setColor(group, QPalette::PlaceholderText, mix(foreground, background, 0.45));
        pal.setColor(group, QPalette::Light, mix(background, foreground, 0.30));
        pal.setColor(group, QPalette::Midlight, mix(background, foreground, 0.22));
        pal.setColor(group, QPalette::Mid, mix(background, foreground, 0.28));
        pal.setColor(group, QPalette::Dark, mix(background, foreground, 0.35));
        // Shadow is the background darkened halfway to black.
        pal.setColor(group, QPalette::Shadow, mix(background, QColor(Qt::black), 0.5));
    }
    // Disabled text is the foreground moved 55% towards the band, so it fades into the bar.
    const QColor faded = mix(foreground, band, 0.55);
    pal.setColor(QPalette::Disabled, QPalette::Window, band);
    pal.setColor(QPalette::Disabled, QPalette::Base, mix(background, foreground, 0.03));
    pal.setColor(QPalette::Disabled, QPalette::Button, mix(background, foreground, 0.18));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, faded);
    return pal;
}

QString TerminalFindBar::matchStatusText() const
{
    return m_statusText;
}

namespace {

// Return and Enter, plain or with Shift, and Escape: the keys the field acts on.
bool isFindBarKey(const QKeyEvent* key)
{
    // Keypad and Shift are ignored here, so keypad Enter and Shift+Return count. Any other
    // modifier, such as Ctrl, rejects the key.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier)
        return false;
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
           || (key->key() == Qt::Key_Escape && !(key->modifiers() & Qt::ShiftModifier));
}

} // namespace

bool TerminalFindBar::event(QEvent* event)
{
    // A shortcut on one of the bar's own keys does not take it from the field.
    if (event->type() == QEvent::ShortcutOverride && isFindBarKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool TerminalFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isFindBarKey(key)) {
            if (key->key() == Qt::Key_Escape)
                Q_EMIT closeRequested();
            else if (key->modifiers() & Qt::ShiftModifier)
                Q_EMIT previousRequested();
            else
                Q_EMIT nextRequested();
            // Returning true keeps the line edit from also acting on the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Without this, a key ignored by the children would propagate to the parent terminal widget.
void TerminalFindBar::keyPressEvent(QKeyEvent* event)
{
    // Whatever the field and the buttons left stops here.
    event->accept();
}

void TerminalFindBar::keyReleaseEvent(QKeyEvent* event)
{
    // Key releases are likewise kept from reaching the parent.
    event->accept();
}
