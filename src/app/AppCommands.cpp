/*
 * Builds a single table of menu commands and keeps every menu action made from it in step with the
 * focused main window. The constructor fills the table, sizes a parallel list of actions per
 * command and installs an application-wide event filter. installMenus then adds one QAction per
 * command to each bar. A clicked action calls trigger, which checks the command's enable rule,
 * runs its lambda and calls refresh. refresh re-reads the focused session manager, rewires queued
 * signals from it through watchManager and re-applies every rule to every live action.
 */
#include "app/AppCommands.h"

#include "app/AppNotifications.h"
#include "app/UpdateChecker.h"
#include "session/SessionManagerViewModel.h"
#include "session/SplitLayout.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// Menu titles double as keys: installMenus matches each command's menu field against these, so a
// command whose menu is not one of them is never shown.
const QString fileMenu = QStringLiteral("File");
const QString editMenu = QStringLiteral("Edit");
const QString viewMenu = QStringLiteral("View");
const QString sessionMenu = QStringLiteral("Session");
const QString panesMenu = QStringLiteral("Panes");
const QString aiMenu = QStringLiteral("AI");
const QString helpMenu = QStringLiteral("Help");

// Parses shortcuts in portable text form, so a string such as "Ctrl+Shift+N" reads the same
// whatever the platform's native key naming.
QKeySequence keys(const char* text)
{
    return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

} // namespace

AppCommands::AppCommands(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // The table must exist before m_actions is sized to it; m_actions[i] holds the actions built
    // for m_commands[i], so both lists keep the same length and order.
    buildTable();
    m_actions.resize(m_commands.size());
    if (m_environment.updateChecker) {
        // Update-check availability changes without any menu interaction, so its signal
        // re-evaluates the enabled states directly.
        connect(m_environment.updateChecker, &UpdateChecker::canCheckForUpdatesChanged, this,
                &AppCommands::refresh);
    }
    // Filters every event in the application, so eventFilter sees shortcut overrides before the
    // focused terminal widget does.
    qApp->installEventFilter(this);
}

AppCommands::~AppCommands()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // Drops the signal links to the last watched session manager, which watchManager made.
    for (const QMetaObject::Connection& connection : m_managerConnections)
        disconnect(connection);
}

QStringList AppCommands::menuTitles()
{
    return {fileMenu, editMenu, viewMenu, sessionMenu, panesMenu, aiMenu, helpMenu};
}

void AppCommands::buildTable()
{
    using R = EnableRule;
    // Appends in call order, which is also item order; installMenus keeps that order within each
    // menu.
    auto add = [this](const QString& menu, const char* title, QKeySequence shortcut, R rule, bool separator,
                      std::function<void(AppCommands&)> action) {
        m_commands.append({menu, QString::fromUtf8(title), shortcut, rule, separator, std::move(action)});
    };
    // Builds an action that switches the focused manager to one split layout; with no focused
    // window it does nothing.
    auto layout = [](SplitLayout value) {
        return [value](AppCommands& c) {
            if (SessionManagerViewModel* manager = c.sessionManager())
                manager->setSplitLayout(value);
        };
    };
    // Pane indices are zero based: "Focus Pane 1" passes 0. A pane with no session leaves the
    // selection as it is.
    auto focusPane = [](int pane) {
        return [pane](AppCommands& c) {
            SessionManagerViewModel* manager = c.sessionManager();
            if (!manager)
                return;
            if (TerminalSession* session = manager->sessionForPane(pane))
                manager->selectSession(session);
        };
    };
    // Wraps work on the terminal view of the active session's controller, and returns quietly when
    // no controller is found.
    auto onSurface = [](std::function<void(TerminalNSView*)> work) {
        return [work](AppCommands& c) {
            if (TerminalViewModel* viewModel = c.activeViewModel())
                work(viewModel->terminalSurface());
        };
    };

    add(fileMenu, "New Window", keys("Ctrl+Shift+N"), R::always, false, [](AppCommands& c) {
        if (c.m_environment.openNewWindow)
            c.m_environment.openNewWindow();
    });
    add(fileMenu, "New Tab", keys("Ctrl+Shift+T"), R::always, false, [](AppCommands& c) {
        if (c.m_environment.notifications)
            c.m_environment.notifications->postOpenNewTab();
    });
    // An empty QKeySequence leaves the item without a shortcut.
    add(fileMenu, "New Connection…", {}, R::always, false, [](AppCommands& c) {
        if (c.m_environment.notifications)
            c.m_environment.notifications->postOpenNewConnection();
    });
    // Separator flag true: a separator precedes this item unless it is the first in its menu.
    add(fileMenu, "Close Tab", keys("Ctrl+Shift+W"), R::activeTab, true, [](AppCommands& c) {
        SessionManagerViewModel* manager = c.sessionManager();
        if (!manager)
            return;
        if (TerminalSession* session = manager->activeSession())
            manager->closeSession(session);
    });
    add(fileMenu, "Quit Brisvane", keys("Ctrl+Shift+Q"), R::always, true, [](AppCommands& c) {
        if (c.m_environment.quit)
            c.m_environment.quit();
    });

    add(editMenu, "Copy", keys("Ctrl+Shift+C"), R::activeSession, false,
        onSurface([](TerminalNSView* surface) { surface->copy(); }));
    add(editMenu, "Paste", keys("Ctrl+Shift+V"), R::activeSession, false,
        onSurface([](TerminalNSView* surface) { surface->paste(); }));
    add(editMenu, "Find in Terminal…", keys("Ctrl+Shift+F"), R::activeSession, true,
        onSurface([](TerminalNSView* surface) {
            // Focus moves only when the view sits in a window; the find bar is shown either way.
            if (surface->window())
                surface->setFocus(Qt::ShortcutFocusReason);
            surface->showFindBar();
        }));
    add(editMenu, "Insert Snippet", keys("Ctrl+Shift+Space"), R::activeTab, false, [](AppCommands& c) {
        if (c.m_environment.toggleSnippetPalette)
            c.m_environment.toggleSnippetPalette();
    });
    add(editMenu, "Settings…", keys("Ctrl+,"), R::settingsAvailable, true, [](AppCommands& c) {
        if (c.m_environment.openSettings)
            c.m_environment.openSettings();
    });

    add(viewMenu, "Toggle Sidebar", keys("Ctrl+Shift+S"), R::focusedWindow, false, [](AppCommands& c) {
        if (c.m_environment.toggleSidebar)
            c.m_environment.toggleSidebar();
    });

    add(sessionMenu, "Open Local Terminal", keys("Ctrl+Shift+L"), R::focusedWindow, false, [](AppCommands& c) {
        if (SessionManagerViewModel* manager = c.sessionManager())
            manager->requestLocalShell(std::nullopt, false);
    });
    // The table's content depends on the environment: this item exists only when local shells are
    // not supported, and its request passes true where Open Local Terminal passes false.
    if (!m_environment.localShellSupported) {
        add(sessionMenu, "Configure Local Terminal…", {}, R::focusedWindow, false, [](AppCommands& c) {
            if (SessionManagerViewModel* manager = c.sessionManager())
                manager->requestLocalShell(std::nullopt, true);
        });
    }
    add(sessionMenu, "Reconnect", keys("Ctrl+Shift+R"), R::activeSession, true, [](AppCommands& c) {
        if (TerminalViewModel* viewModel = c.activeViewModel())
            viewModel->reconnect();
    });
    add(sessionMenu, "Disconnect", {}, R::activeSession, false, [](AppCommands& c) {
        if (TerminalViewModel* viewModel = c.activeViewModel())
            viewModel->disconnect();
    });
    add(sessionMenu, "Clear Terminal", keys("Ctrl+Shift+K"), R::activeSession, true, [](AppCommands& c) {
        // Control-L, as typed input: the shell clears its screen.
        if (TerminalViewModel* viewModel = c.activeViewModel())
            viewModel->sendText(QStringLiteral("\x0C"));
    });
    add(sessionMenu, "Clear Scrollback", keys("Ctrl+Alt+Shift+K"), R::activeSession, false,
        onSurface([](TerminalNSView* surface) { surface->clearScrollback(); }));
    add(sessionMenu, "Scroll to Latest Output", keys("Ctrl+Shift+End"), R::activeSession, false,
        onSurface([](TerminalNSView* surface) { surface->scrollToPosition(1.0); }));

    add(panesMenu, "Single Pane", {}, R::focusedWindow, false, layout(SplitLayout::single));
    add(panesMenu, "Split Horizontally", keys("Ctrl+Shift+D"), R::focusedWindow, true,
        layout(SplitLayout::horizontal));
    add(panesMenu, "Split Vertically", keys("Ctrl+Alt+Shift+D"), R::focusedWindow, false,
        layout(SplitLayout::vertical));
    add(panesMenu, "2×2 Grid", keys("Ctrl+Shift+G"), R::focusedWindow, false, layout(SplitLayout::grid));
    // Alt+digit shortcuts lack Ctrl+Shift, so while a terminal has focus they reach the menus only
    // through eventFilter.
    add(panesMenu, "Focus Pane 1", keys("Alt+1"), R::focusedWindow, true, focusPane(0));
    add(panesMenu, "Focus Pane 2", keys("Alt+2"), R::focusedWindow, false, focusPane(1));
    add(panesMenu, "Focus Pane 3", keys("Alt+3"), R::focusedWindow, false, focusPane(2));
    add(panesMenu, "Focus Pane 4", keys("Alt+4"), R::focusedWindow, false, focusPane(3));

    add(aiMenu, "Open AI Assistant", keys("Ctrl+Alt+Shift+A"), R::aiAssistant, false, [](AppCommands& c) {
        // Shows the panel; never hides it. The user opened it to ask: the
        // question field takes the keyboard, so nothing typed reaches the shell.
        if (TerminalViewModel* viewModel = c.activeViewModel()) {
            // The aiAssistant rule has already checked that the controller's class declares this
            // property, so this writes that declared property rather than adding a dynamic one.
            viewModel->setProperty(aiPanelVisibleProperty, true);
            if (c.m_environment.focusAssistant)
                c.m_environment.focusAssistant();
        }
    });
    add(aiMenu, "Fennop", keys("Ctrl+Alt+Shift+P"), R::activeSession, false, [](AppCommands& c) {
        // The command sheet of the session in front, over its window.
        if (TerminalViewModel* viewModel = c.activeViewModel())
            viewModel->setIsAIInputSheetVisible(true);
    });
    // Same action as "Settings…" under a title of its own; command() finds items by title, so
    // titles must stay distinct.
    add(aiMenu, "Setup AI…", {}, R::settingsAvailable, true, [](AppCommands& c) {
        if (c.m_environment.openSettings)
            c.m_environment.openSettings();
    });

    add(helpMenu, "Check for Updates…", {}, R::canCheckForUpdates, false, [](AppCommands& c) {
        if (c.m_environment.checkForUpdates)
            c.m_environment.checkForUpdates();
    });
}

const AppCommands::Command* AppCommands::command(const QString& title) const
{
    // Linear search; with duplicate titles only the first entry is ever found.
    for (const Command& c : m_commands) {
        if (c.title == title)
            return &c;
    }
    return nullptr;
}

SessionManagerViewModel* AppCommands::sessionManager() const
{
    // An empty callback counts as no focused window, which turns off every rule from focusedWindow
    // down.
    return m_environment.focusedSessionManager ? m_environment.focusedSessionManager() : nullptr;
}

TerminalViewModel* AppCommands::activeViewModel() const
{
    SessionManagerViewModel* manager = sessionManager();
    if (!manager)
        return nullptr;
    TerminalSession* session = manager->activeSession();
    if (!session)
        return nullptr;
    // The controller is looked up by the session's id and may be absent even with an active
    // session; that gap separates the activeTab rule from activeSession.
    return manager->viewModel(session->id());
}

bool AppCommands::isEnabled(const Command& command) const
{
    // Rules nest: activeSession implies activeTab, which implies focusedWindow. Each evaluation
    // reads the state afresh through the environment.
    switch (command.rule) {
    case EnableRule::always:
        return true;
    case EnableRule::canCheckForUpdates:
        return m_environment.updateChecker && m_environment.updateChecker->canCheckForUpdates();
    case EnableRule::settingsAvailable:
        // No openSettings callback disables the rule outright; after that, an empty
        // canOpenSettings means enabled.
        if (!m_environment.openSettings)
            return false;
        return !m_environment.canOpenSettings || m_environment.canOpenSettings();
    case EnableRule::focusedWindow:
        return sessionManager() != nullptr;
    case EnableRule::activeTab: {
        SessionManagerViewModel* manager = sessionManager();
        return manager && manager->activeSession();
    }
    case EnableRule::activeSession:
        return activeViewModel() != nullptr;
    case EnableRule::aiAssistant: {
        TerminalViewModel* viewModel = activeViewModel();
        return viewModel && viewModel->metaObject()->indexOfProperty(aiPanelVisibleProperty) >= 0;
    }
    }
    // Reached only for a value outside the enumerators.
    return false;
}

bool AppCommands::isEnabled(const QString& title) const
{
    const Command* c = command(title);
    return c && isEnabled(*c);
}

bool AppCommands::trigger(const QString& title)
{
    const Command* c = command(title);
    // An unknown title, a disabled rule or an empty action each return false without running
    // anything.
    if (!c || !isEnabled(*c) || !c->action)
        return false;
    const auto action = c->action; // the table outlives nothing the action may change
    action(*this);
    // Refreshes at once, because the manager's own signals reach refresh only through the queue.
    refresh();
    return true;
}

void AppCommands::installMenus(QMenuBar* bar)
{
    if (!bar)
        return;
    // Called once per menu bar; each call appends another action to every command's list, so a
    // command has one action per installed bar.
    for (const QString& menuTitle : menuTitles()) {
        QMenu* menu = bar->addMenu(menuTitle);
        for (int i = 0; i < m_commands.size(); ++i) {
            const Command& c = m_commands.at(i);
            if (c.menu != menuTitle)
                continue;
            // An empty menu skips the separator, so a flagged first item gets none.
            if (c.separatorBefore && !menu->isEmpty())
                menu->addSeparator();
            QAction* action = menu->addAction(c.title);
            action->setShortcut(c.shortcut);
            // WindowShortcut keeps each bar's shortcuts to its own window, so with several windows
            // only the active one responds.
            action->setShortcutContext(Qt::WindowShortcut);
            action->setEnabled(isEnabled(c));
            const QString title = c.title;
            // Captures the title, not the index, and goes through trigger, so a click re-checks
            // the rule even if the shown enabled state is stale.
            connect(action, &QAction::triggered, this, [this, title] { trigger(title); });
            // Kept as QPointer: the action belongs to its menu, so when the bar is deleted the
            // entry turns null and refresh prunes it.
            m_actions[i].append(action);
        }
        // Rules may read state that changed without a signal to us.
        connect(menu, &QMenu::aboutToShow, this, &AppCommands::refresh);
    }
}

// Collects across every command with this title, although command() finds only the first.
QList<QAction*> AppCommands::actions(const QString& title) const
{
    QList<QAction*> result;
    for (int i = 0; i < m_commands.size(); ++i) {
        if (m_commands.at(i).title != title)
            continue;
        // Destroyed actions are skipped, so a bar that has gone away contributes nothing.
        for (const QPointer<QAction>& action : m_actions.at(i)) {
            if (action)
                result.append(action);
        }
    }
    return result;
}

void AppCommands::refresh()
{
    // Follows the focused manager first, so its later changes trigger refresh as well.
    watchManager(sessionManager());
    for (int i = 0; i < m_commands.size(); ++i) {
        const bool enabled = isEnabled(m_commands.at(i));
        QList<QPointer<QAction>>& list = m_actions[i];
        // Prunes actions whose bar has been deleted before setting the rest.
        list.removeAll(QPointer<QAction>());
        for (const QPointer<QAction>& action : list)
            action->setEnabled(enabled);
    }
}

void AppCommands::watchManager(SessionManagerViewModel* manager)
{
    // The same manager, null included, keeps its existing connections.
    if (m_watchedManager == manager)
        return;
    for (const QMetaObject::Connection& connection : m_managerConnections)
        disconnect(connection);
    m_managerConnections.clear();
    m_watchedManager = manager;
    if (!manager)
        return;
    for (auto signal : {&SessionManagerViewModel::sessionsChanged, &SessionManagerViewModel::activeSessionIDChanged,
                        &SessionManagerViewModel::viewModelsChanged}) {
        // Queued, so refresh runs after the manager has finished emitting and its state has
        // settled.
        m_managerConnections.append(connect(manager, signal, this, &AppCommands::refresh, Qt::QueuedConnection));
    }
    m_managerConnections.append(connect(manager, &QObject::destroyed, this, [this] {
        // The manager is going away; the refresh is deferred to a later turn of the event loop so
        // no rule reads the object mid-destruction.
        m_watchedManager = nullptr;
        QTimer::singleShot(0, this, &AppCommands::refresh);
    }));
}

bool AppCommands::takesKeyFromTerminal(const QKeySequence& keys) const
{
    if (keys.isEmpty())
        return false;
    // Only the first key of the sequence counts. Example: Alt+1 has neither Ctrl nor Shift, so the
    // result is true; Ctrl+Alt+Shift+K has both, so false, and the terminal already lets it pass.
    const Qt::KeyboardModifiers mods = keys[0].keyboardModifiers();
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    return (mods & ctrlShift) != ctrlShift;
}

bool AppCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A focused terminal claims every key but Ctrl+Shift ones for the shell.
    // Alt+digit and Ctrl+, belong to the menus while their command is enabled.
    if (event->type() == QEvent::ShortcutOverride) {
        // The pressed combination, compared with each command's whole shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const Command& c : m_commands) {
            if (c.shortcut == pressed && takesKeyFromTerminal(c.shortcut) && isEnabled(c)) {
                // Ignoring the override tells Qt no widget wants the key, so the shortcut may
                // fire; returning true keeps the terminal from seeing the override and claiming
                // the key.
                event->ignore();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
