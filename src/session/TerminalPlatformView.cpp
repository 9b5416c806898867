/*
 * Hosts the controller's shared terminal view inside this widget's zero-margin layout. It adopts
 * the view when constructed and on every show, reapplies the theme when the controller's theme or
 * focus request changes, and detaches the view when destroyed. Focus requests are deferred to a
 * queued call, and m_focusScheduled folds several requests made in one event-loop turn into one.
 */
#include "session/TerminalPlatformView.h"

#include "platform/AccessibilitySettings.h"
#include "platform/Observable.h"
#include "session/TerminalNSView.h"
#include "session/TerminalViewModel.h"

#include <QVBoxLayout>

TerminalPlatformView::TerminalPlatformView(TerminalViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_reduceMotion(AccessibilitySettings::reduceMotion())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A host without a controller stays an empty layout.
    if (!m_viewModel)
        return;
    adoptTerminal();
    connect(m_viewModel, &TerminalViewModel::themeChanged, this, &TerminalPlatformView::updateTerminal);
    connect(m_viewModel, &TerminalViewModel::terminalFocusRequestedChanged, this,
            &TerminalPlatformView::updateTerminal);
    updateTerminal();
}

TerminalPlatformView::~TerminalPlatformView()
{
    // Children die with their parent: give the terminal up first.
    if (m_terminal && m_terminal->parentWidget() == this) {
        m_terminal->hide();
        // Unparenting the view before QWidget's destructor deletes the children keeps the
        // controller's view alive.
        m_terminal->setParent(nullptr);
    }
}

TerminalNSView* TerminalPlatformView::terminalView() const
{
    if (m_terminal && m_terminal->parentWidget() == this)
        return m_terminal;
    return nullptr;
}

void TerminalPlatformView::setReduceMotion(bool reduceMotion)
{
    if (assignIfChanged(m_reduceMotion, reduceMotion))
        updateTerminal();
}

void TerminalPlatformView::adoptTerminal()
{
    if (!m_viewModel)
        return;
    TerminalNSView* terminal = m_viewModel->terminalSurface();
    m_terminal = terminal;
    // Adding the view to this layout reparents it, which takes it away from whichever host held it
    // before; a host that already holds it skips this step.
    if (terminal->parentWidget() == this)
        return;
    layout()->addWidget(terminal);
    terminal->show();
}

void TerminalPlatformView::updateTerminal()
{
    if (!m_viewModel)
        return;
    m_viewModel->terminalSurface()->applyTheme(m_viewModel->theme(), m_reduceMotion);
    if (m_viewModel->terminalFocusRequested() && !m_focusScheduled) {
        m_focusScheduled = true;
        QMetaObject::invokeMethod(this, &TerminalPlatformView::applyFocusRequest,
                                  Qt::QueuedConnection);
    }
}

void TerminalPlatformView::applyFocusRequest()
{
    m_focusScheduled = false;
    // The request may have been withdrawn between queuing and now.
    if (!m_viewModel || !m_viewModel->terminalFocusRequested())
        return;
    m_viewModel->setTerminalFocusRequested(false);
    TerminalNSView* terminal = m_terminal;
    // A view in no shown window cannot take the focus: the request is used up.
    if (terminal && terminal->parentWidget() && terminal->window()->isVisible())
        terminal->setFocus(Qt::OtherFocusReason);
}

void TerminalPlatformView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    adoptTerminal();
    updateTerminal();
}
