/*
 * Shows the launch placeholder until the app's bootstrapper is ready, then swaps in a RootView
 * built over the window's own session manager and the store the bootstrapper opened.
 * showRootViewWhenReady is both connected to ready and called from the constructor, and builds the
 * root view at most once. Queued open requests are taken from the router only with a root view in
 * place, the window shown and not closing, by whichever of showEvent and showRootViewWhenReady
 * comes last. Closing sets m_closing, tells the app and closes each session; the destructor
 * removes the window from the app and deletes the views before the manager.
 */
#include "app/MainWindow.h"

#include "app/AppBootstrapper.h"
#include "app/AppCommands.h"
#include "app/BrisvaneApp.h"
#include "app/LaunchPlaceholderView.h"
#include "app/RequestRouter.h"
#include "app/RootView.h"
#include "assistant/AIAssistantInspector.h"
#include "assistant/AICommandInputSheet.h"
#include "assistant/AICommandSafetyAlert.h"
#include "assistant/AISelectionPopover.h"
#include "assistant/AISuggestionChips.h"
#include "model/SnippetsStore.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "snippets/SnippetPaletteView.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/TerminalTabsView.h"
#include "widgets/PlainText.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

MainWindow::MainWindow(BrisvaneApp& app, QWidget* parent)
    : QMainWindow(parent)
    , m_app(app)
    , m_sessionManager(std::make_unique<SessionManagerViewModel>(app.defaults()))
{
    // The window deletes itself once closed, which runs the destructor below.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(defaultWidth, defaultHeight);
    setWindowTitle(QStringLiteral("Brisvane"));

    m_app.commands().installMenus(menuBar());

    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    m_placeholder = new LaunchPlaceholderView(m_stack);
    // Following at once lets the placeholder show progress or a failure from the start.
    m_placeholder->follow(m_app.bootstrapper());
    m_stack->addWidget(m_placeholder);

    // Connected before the direct call below: the call covers a bootstrapper already ready, the
    // connection one that becomes ready later.
    connect(&m_app.bootstrapper(), &AppBootstrapper::ready, this, &MainWindow::showRootViewWhenReady);
    showRootViewWhenReady();
}

MainWindow::~MainWindow()
{
    // Still a main window here (by its `destroyed` signal it no longer is).
    m_app.forgetWindow(this);
    // The views watch the manager: they go first.
    delete m_stack;
    m_stack = nullptr;
    m_rootView = nullptr;
}

QString MainWindow::windowTitleFor(const QString& title, const QString& subtitle)
{
    // ("shell", "") gives "shell"; ("shell", "~/src") gives "shell — ~/src".
    if (subtitle.isEmpty())
        return title;
    return title + QStringLiteral(" — ") + subtitle;
}

void MainWindow::showRootViewWhenReady()
{
    AppBootstrapper& bootstrapper = m_app.bootstrapper();
    // Returns both on a repeated ready after the root view exists and while the bootstrapper is
    // not ready.
    if (m_rootView || !bootstrapper.isReady())
        return;
    ObjectStore* store = bootstrapper.modelContainer();
    // The manager gets the store before the root view is built over both.
    m_sessionManager->setObjectStore(store);
    m_rootView = new RootView(*m_sessionManager, *store, &m_app.themeStore(), m_app.defaults(), m_stack);
    m_rootView->setOffersRestore(m_app.claimSessionRestore());
    connect(m_rootView, &RootView::windowTitlesChanged, this, &MainWindow::updateTitle);
    m_stack->addWidget(m_rootView);
    m_stack->setCurrentWidget(m_rootView);
    // The placeholder is taken out of the stack, deleted by the event loop and forgotten, so no
    // later call reaches it.
    if (m_placeholder) {
        m_stack->removeWidget(m_placeholder);
        m_placeholder->deleteLater();
        m_placeholder = nullptr;
    }
    // The window's buttons (snippets, layout) at the trailing end of the
    // menu bar, rather than in a toolbar band of their own. A menu bar the
    // desktop shows elsewhere has no corner: then they get a slim toolbar.
    if (!menuBar()->isNativeMenuBar()) {
        auto* corner = new QWidget(menuBar());
        corner->setObjectName(QStringLiteral("windowButtons"));
        auto* row = new QHBoxLayout(corner);
        row->setContentsMargins(0, 0, 4, 0);
        row->setSpacing(2);
        // The same three buttons appear in both branches: here snippets, assistant, panes; in the
        // toolbar a spacer pushes panes, snippets, assistant to the trailing end.
        for (QToolButton* button : {m_rootView->tabsView()->createSnippetsButton(corner),
                                    m_rootView->tabsView()->createAIAssistantButton(corner),
                                    m_rootView->tabsView()->createPanesButton(corner)}) {
            button->setAutoRaise(true);
            row->addWidget(button);
        }
        menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
        corner->show();
    } else {
        auto* toolbar = addToolBar(QStringLiteral("Window"));
        toolbar->setObjectName(QStringLiteral("windowToolbar"));
        toolbar->setMovable(false);
        toolbar->setFloatable(false);
        // The toolbar cannot be moved, floated or hidden through its toggle action.
        toolbar->toggleViewAction()->setEnabled(false);
        auto* spacer = new QWidget(toolbar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        toolbar->addWidget(spacer);
        toolbar->addWidget(m_rootView->tabsView()->createPanesButton(toolbar));
        toolbar->addWidget(m_rootView->tabsView()->createSnippetsButton(toolbar));
        toolbar->addWidget(m_rootView->tabsView()->createAIAssistantButton(toolbar));
    }
    // Snippet palette support is installed only when the bootstrapper has a snippets store.
    if (SnippetsStore* snippets = bootstrapper.snippetsStore()) {
        m_rootView->tabsView()->setSnippetPaletteSupport(
            {snippets, [snippets](QWidget* pane, std::function<void(const QString&)> onInsert) -> QWidget* {
                 return new SnippetPaletteView(*snippets, std::move(onInsert), pane);
             }});
    }

    // Factories that build the assistant's dialogs and chips on demand for a given terminal view
    // model, parented to the widget passed in.
    AssistantPaneSupport assistant;
    assistant.makeCommandSheet = [](TerminalViewModel& viewModel, QWidget* window) -> QDialog* {
        return new AICommandInputSheet(viewModel, window);
    };
    assistant.makeSelectionPopover = [](TerminalViewModel& viewModel, QWidget* window) -> QDialog* {
        return AISelectionPopover::forSession(viewModel, window);
    };
    assistant.makeSafetyAlert = [](TerminalViewModel& viewModel, QWidget* window) -> QDialog* {
        return AICommandSafetyAlert::forSession(viewModel, window);
    };
    assistant.makeSuggestionChips = [](TerminalViewModel& viewModel, QWidget* pane) -> QWidget* {
        return new AISuggestionChips(viewModel, pane);
    };
    m_rootView->tabsView()->setAssistantPaneSupport(assistant);
    m_rootView->assistantInspector()->setOpenSettings([this] { m_app.openSettings(); });

    updateTitle();
    // If the window is already visible its show event has passed, so queued requests are taken
    // now; otherwise showEvent takes them.
    if (isVisible())
        takeQueuedRequests();
}

void MainWindow::updateTitle()
{
    if (!m_rootView)
        return;
    TerminalTabsView* tabs = m_rootView->tabsView();
    // The session's title is the remote program's: shown as written.
    setWindowTitle(PlainText::windowTitle(windowTitleFor(tabs->windowTitleText(), tabs->windowSubtitle())));
}

void MainWindow::takeQueuedRequests()
{
    // Before the root view exists or while closing, requests stay queued in the router.
    if (m_rootView && !m_closing)
        m_app.router().windowShown(*this);
}

void MainWindow::toggleSidebar()
{
    if (m_rootView)
        m_rootView->setSidebarVisible(!m_rootView->isSidebarVisible());
}

void MainWindow::focusAssistant()
{
    if (m_rootView)
        m_rootView->focusAssistant();
}

void MainWindow::showNewConnectionSheet()
{
    // Before the workspace has opened there is nowhere to save a connection.
    if (m_rootView)
        m_rootView->showNewConnectionSheet();
}

void MainWindow::openLocalShell(const QUrl& folder)
{
    m_sessionManager->requestLocalShell(folder, false);
}

void MainWindow::bringToFront()
{
    // A minimized window is restored with showNormal; raise and activateWindow then bring it
    // forward.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, not from show(), so only the program's
    // own shows take requests.
    if (!event->spontaneous())
        takeQueuedRequests();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Activation changes are not reported to the app while the window is closing.
    if (event->type() == QEvent::ActivationChange && !m_closing)
        m_app.windowActivationChanged(this, isActiveWindow());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A repeated close is accepted without running the teardown again.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    m_app.windowClosing(this);
    // A copy: each close removes the session from the manager's list.
    const QList<TerminalSession*> sessions = m_sessionManager->sessions();
    for (TerminalSession* session : sessions)
        m_sessionManager->closeSession(session);
    event->accept();
}
