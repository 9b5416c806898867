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
    connect(m_field, &QLineEdit::returnPressed, this, &TerminalFindBar::nextRequested);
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

QString TerminalFindBar::matchStatusText() const
{
    return m_status->text();
}

bool TerminalFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Q_EMIT closeRequested();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ShiftModifier)) {
            Q_EMIT previousRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
