/*
 * Connects a TerminalFindBar to a TerminalWidget's emulator through a TerminalSearch. Typing
 * restarts the search and steps backwards from the view's top visible row, while the bar's next,
 * previous and close signals step or hide. After output arrives, a single-shot timer runs a stale
 * search again while the bar is shown. Each path that searches first calls absorbDamage() on the
 * widget, so the search sees the emulator's pending damage before it looks for matches.
 */
#include "vt/TerminalFind.h"

#include "vt/TerminalEmulator.h"
#include "vt/TerminalFindBar.h"
#include "vt/TerminalWidget.h"

#include <algorithm>

TerminalFind::TerminalFind(TerminalWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    // The timer is single-shot and followOutput() only starts it when it is idle. Steady output
    // therefore causes at most one refresh per 200 ms.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(200);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TerminalFind::refresh);

    m_bar = new TerminalFindBar(widget);
    m_bar->setTerminalColors(widget->defaultForeground(), widget->defaultBackground());
    m_bar->hide();
    connect(m_bar, &TerminalFindBar::searchTextChanged, this, [this](const QString& text) {
        // A changed text drops the old matches before stepping. An empty text shows no count,
        // because a total of -1 clears the status.
        m_search.restart(*m_widget->m_emulator, text);
        if (!text.isEmpty())
            step(text, -1);
        else
            m_bar->setMatchStatus(0, -1);
        m_widget->viewport()->update();
    });
    connect(m_bar, &TerminalFindBar::nextRequested, this, [this] { step(m_bar->text(), +1); });
    connect(m_bar, &TerminalFindBar::previousRequested, this, [this] { step(m_bar->text(), -1); });
    connect(m_bar, &TerminalFindBar::closeRequested, this, &TerminalFind::hide);
}

void TerminalFind::layout()
{
    // As wide as it likes within the view, and at least as wide as its
    // buttons (past the view's left edge in a view narrower than that).
    const QRect area = m_widget->viewport()->geometry();
    // The preferred width is raised to at least 360, capped at the view's width, then raised again
    // to the buttons' minimum. For example, with a size hint of 300, a minimum of 120 and an
    // 800-wide view the width is 360. With a 100-wide view it is 120, and the bar sticks out past
    // the view's left edge.
    const int width = std::max(std::min(std::max(m_bar->sizeHint().width(), 360), area.width()),
                               m_bar->minimumSizeHint().width());
    // The bar is right-aligned: its right edge is the view's right edge.
    m_bar->setGeometry(area.right() + 1 - width, area.top(), width, m_bar->heightForWidth(width));
}

void TerminalFind::show()
{
    layout();
    m_bar->show();
    m_bar->raise();
    m_bar->focusField();
    // hide() cleared the matches, so reopening with text left in the field searches again.
    // currentIndex() is zero-based, hence the +1 for the status.
    if (!m_bar->text().isEmpty()) {
        m_search.search(*m_widget->m_emulator, m_bar->text());
        m_bar->setMatchStatus(m_search.currentIndex() + 1, m_search.count());
    }
    m_widget->viewport()->update();
}

void TerminalFind::hide()
{
    // Returning early keeps a second hide from pulling focus back to the widget.
    if (!m_bar->isVisible())
        return;
    m_bar->hide();
    m_search.clear();
    m_widget->setFocus(Qt::OtherFocusReason);
    m_widget->viewport()->update();
}

bool TerminalFind::isVisible() const
{
    return m_bar->isVisible();
}

void TerminalFind::followOutput()
{
    // A running timer is not restarted. Restarting it on every frame would keep pushing the
    // refresh back, so it would never fire during continuous output.
    if (m_search.isStale() && isVisible() && !m_bar->text().isEmpty() && !m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void TerminalFind::refresh()
{
    // Damage is absorbed even when the bar is hidden or empty, before the early return.
    m_widget->absorbDamage();
    if (!isVisible() || m_bar->text().isEmpty())
        return;
    m_search.refresh(*m_widget->m_emulator, m_bar->text());
    m_bar->setMatchStatus(m_search.currentIndex() + 1, m_search.count());
    m_widget->viewport()->update();
}

bool TerminalFind::step(const QString& text, int direction)
{
    m_widget->absorbDamage();
    if (!m_search.step(*m_widget->m_emulator, text, direction, m_widget->topVisibleRow())) {
        // An empty text clears the status (total -1); otherwise a total of 0 shows "No matches".
        m_bar->setMatchStatus(0, text.isEmpty() ? -1 : 0);
        m_widget->viewport()->update();
        return false;
    }
    m_widget->revealRow(m_search.current()->row);
    m_bar->setMatchStatus(m_search.currentIndex() + 1, m_search.count());
    m_widget->viewport()->update();
    return true;
}
