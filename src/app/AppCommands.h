#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AppNotifications;
class QAction;
class QMenuBar;
class SessionManagerViewModel;
class TerminalViewModel;
class UpdateChecker;

// The menu-bar commands of every main window, kept as one table: each
// command's menu, title, shortcut, the rule that enables it and its action.
// The menus of each window are built from the table; the README's
// "Keyboard shortcuts" table lists the same shortcuts.
//
// Window commands act on the session manager of the focused main window (a
// window whose sheet is open counts as focused), session commands on the
// controller of that manager's active session. Nothing here shows a message:
// a command that finds nothing to act on does nothing.
//
// Shortcuts follow the Linux terminal rule: Ctrl+letter stays with the
// shell, so application commands use Ctrl+Shift (Ctrl+Alt+Shift where two
// would collide), pane focus uses Alt+digit and the settings Ctrl+,.
class AppCommands : public QObject
{
    Q_OBJECT
public:
    enum class EnableRule {
        always,
        canCheckForUpdates, // while the update checker can start a check
        settingsAvailable,  // while the program has a settings window
        focusedWindow,      // a main window is focused
        activeTab,          // the focused window has an active session
        activeSession,      // ... and that session has its controller
        aiAssistant,        // an active session whose controller has an assistant panel
    };

    struct Command
    {
        QString menu;
        QString title;
        QKeySequence shortcut; // empty: none
        EnableRule rule = EnableRule::always;
        bool separatorBefore = false;
        std::function<void(AppCommands&)> action;
    };

    // What the commands reach outside the focused window.
    struct Environment
    {
        std::function<SessionManagerViewModel*()> focusedSessionManager;
        std::function<void()> openNewWindow;
        AppNotifications* notifications = nullptr;
        UpdateChecker* updateChecker = nullptr;  // null: no update checks
        std::function<void()> checkForUpdates;   // a check the user asked for
        std::function<void()> openSettings;      // empty: no settings window
        std::function<bool()> canOpenSettings;   // empty: whenever openSettings is set
        std::function<void()> toggleSidebar;     // of the focused window
        std::function<void()> focusAssistant;    // its assistant panel's question field
        std::function<void()> toggleSnippetPalette; // the palette of every pane
        std::function<void()> quit;
        bool localShellSupported = true;         // false: "Configure Local Terminal…" is offered
    };

    // The controller property that shows a session's assistant panel.
    static constexpr const char* aiPanelVisibleProperty = "isAIPanelVisible";

    explicit AppCommands(Environment environment, QObject* parent = nullptr);
    ~AppCommands() override;

    // The menus, in menu-bar order.
    static QStringList menuTitles();

    // Every command, menu by menu in menu-bar order, in item order.
    const QList<Command>& commands() const { return m_commands; }
    const Command* command(const QString& title) const;

    // The focused window's session manager, and the controller of its
    // active session; read afresh on every call.
    SessionManagerViewModel* sessionManager() const;
    TerminalViewModel* activeViewModel() const;

    bool isEnabled(const Command& command) const;
    // False for an unknown title.
    bool isEnabled(const QString& title) const;
    // Runs the command when it is enabled; returns whether it ran.
    bool trigger(const QString& title);

    // Adds the menus to the bar: one action per command, kept enabled by
    // the rules until the bar goes away.
    void installMenus(QMenuBar* bar);
    // The actions made for a command, one per installed bar.
    QList<QAction*> actions(const QString& title) const;

    // Evaluates the rules again (and follows a newly focused manager). Called
    // by the application when the focused window changes; the commands
    // follow the focused manager's and the update checker's changes alone.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTable();
    void watchManager(SessionManagerViewModel* manager);
    // Shortcuts that a focused terminal would otherwise keep for the shell.
    bool takesKeyFromTerminal(const QKeySequence& keys) const;

    Environment m_environment;
    QList<Command> m_commands;
    QList<QList<QPointer<QAction>>> m_actions; // per command
    QPointer<SessionManagerViewModel> m_watchedManager;
    QList<QMetaObject::Connection> m_managerConnections;
};
