/*
 * Hosts the session's terminal platform view as the only item of a flush column and floats a
 * "Latest Output" button over its bottom-right corner, shown only while the view model reports
 * that history is being viewed. The button is never added to the layout: it is positioned by hand
 * on each resize and each time it is shown, then raised above the host. Its colours and icon are
 * copied from the widget palette and copied again on every palette change.
 */
#include "terminal/TerminalCanvasView.h"

#include "session/TerminalNSView.h"
#include "session/TerminalPlatformView.h"
#include "session/TerminalViewModel.h"
#include "widgets/FlushColumn.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

TerminalCanvasView::TerminalCanvasView(TerminalViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setAccessibleName(tr("Terminal output"));
    setAccessibleDescription(tr("Displays SSH session output"));

    auto* layout = flushColumn(this);
    m_host = new TerminalPlatformView(viewModel, this);
    layout->addWidget(m_host);

    // Created without being added to the layout, so it overlaps the host and its place comes only
    // from placeLatestOutputButton.
    m_latestOutput = new QPushButton(tr("Latest Output"), this);
    m_latestOutput->setToolTip(tr("Return to the live terminal (Ctrl+Shift+End)"));
    m_latestOutput->setCursor(Qt::ArrowCursor);
    // NoFocus means a click never moves the keyboard focus from the terminal to the button.
    m_latestOutput->setFocusPolicy(Qt::NoFocus);
    styleLatestOutputButton();
    connect(m_latestOutput, &QPushButton::clicked, this, &TerminalCanvasView::scrollToLatestOutput);

    if (m_viewModel)
        connect(m_viewModel, &TerminalViewModel::isViewingHistoryChanged, this,
                &TerminalCanvasView::updateLatestOutputButton);
    // Syncs the starting state; without a view model the button starts hidden.
    updateLatestOutputButton();
}

void TerminalCanvasView::scrollToLatestOutput()
{
    if (!m_viewModel)
        return;
    TerminalNSView* terminal = m_viewModel->terminalSurface();
    terminal->scrollToPosition(1.0);
    // Focus is only given when the terminal sits in a visible window.
    if (terminal->window() && terminal->window()->isVisible())
        terminal->setFocus(Qt::OtherFocusReason);
}

void TerminalCanvasView::updateLatestOutputButton()
{
    const bool viewing = m_viewModel && m_viewModel->isViewingHistory();
    m_latestOutput->setVisible(viewing);
    if (viewing) {
        placeLatestOutputButton();
        // Raising keeps the button above its sibling, the terminal host.
        m_latestOutput->raise();
    }
}

void TerminalCanvasView::placeLatestOutputButton()
{
    const QSize size = m_latestOutput->sizeHint();
    // With the view at 800×600 and a 120×30 size hint, the button lands at x = 800−12−120 = 668, y
    // = 600−12−30 = 558.
    m_latestOutput->setGeometry(width() - buttonInset - size.width(), height() - buttonInset - size.height(),
                                size.width(), size.height());
}

void TerminalCanvasView::styleLatestOutputButton()
{
    // The prominent style: the accent colour with its contrasting text.
    QPalette pal = palette();
    pal.setColor(QPalette::Button, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::HighlightedText));
    m_latestOutput->setPalette(pal);
    m_latestOutput->setIcon(SymbolIcon::icon(SymbolIcon::Name::arrowDownToLine, pal.color(QPalette::HighlightedText)));
}

void TerminalCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed even while hidden, so it is already in position when next shown.
    placeLatestOutputButton();
}

void TerminalCanvasView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours were copied from the old palette, so they are copied again.
    if (event->type() == QEvent::PaletteChange)
        styleLatestOutputButton();
}
