#include "vt/TerminalFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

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
    m_field->setMinimumWidth(180);
    m_field->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setMinimumWidth(70);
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

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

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
    if (total < 0)
        m_status->clear();
    else if (total == 0)
        m_status->setText(tr("No matches"));
    else if (current <= 0)
        m_status->setText(total == 1 ? tr("1 match") : tr("%1 matches").arg(total));
    else
        m_status->setText(tr("%1 of %2").arg(current).arg(total));
}

namespace {

// `from` moved towards `to` by `amount` (0..1).
QColor mix(const QColor& from, const QColor& to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

void TerminalFindBar::setTerminalColors(const QColor& foreground, const QColor& background)
{
    QPalette pal = palette();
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
        pal.setColor(group, QPalette::Shadow, mix(background, QColor(Qt::black), 0.5));
    }
    const QColor faded = mix(foreground, band, 0.55);
    pal.setColor(QPalette::Disabled, QPalette::Window, band);
    pal.setColor(QPalette::Disabled, QPalette::Base, mix(background, foreground, 0.03));
    pal.setColor(QPalette::Disabled, QPalette::Button, mix(background, foreground, 0.18));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, faded);
    setPalette(pal);
}

QString TerminalFindBar::matchStatusText() const
{
    return m_status->text();
}

namespace {

// Return and Enter, plain or with Shift, and Escape: the keys the field acts on.
bool isFindBarKey(const QKeyEvent* key)
{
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
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalFindBar::keyPressEvent(QKeyEvent* event)
{
    // Whatever the field and the buttons left stops here.
    event->accept();
}

void TerminalFindBar::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}
