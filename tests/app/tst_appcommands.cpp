// The menu commands: which are enabled with no window, a window without
// tabs and a window with an active session; their shortcuts; what they do
// to the focused window's sessions; the menus built from the table.

#include "app/AppCommands.h"
#include "app/AppNotifications.h"
#include "app/UpdateChecker.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Fixture shared by every test. The defaults, notifications and update checker are built once in
// initTestCase. The counters and m_focused are reset before each test and read through the
// callbacks that environment() hands to AppCommands.
class AppCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Window managers made by windowWithTabs hold a reference to these defaults, so the defaults
    // must outlive every manager a test creates.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppNotifications> m_notifications;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    // This pointer is not owned; each test keeps its managers in unique_ptrs. The
    // focusedSessionManager callback reads it on every call, so assigning it between isEnabled or
    // trigger calls changes which window the same AppCommands acts on, with no rebuild.
    SessionManagerViewModel* m_focused = nullptr;
    // These three counters record how often the openNewWindow, openSettings and
    // toggleSnippetPalette callbacks ran, so tests can assert a command reached its callback.
    int m_newWindows = 0;
    int m_settingsOpened = 0;
    int m_paletteToggles = 0;

    // Passing withSettings as false leaves openSettings empty, which disables Settings… and Setup
    // AI…. checkForUpdates is a no-op, so only the presence of updateChecker decides whether Check
    // for Updates… is enabled.
    AppCommands::Environment environment(bool withSettings = true)
    {
        AppCommands::Environment env;
        env.focusedSessionManager = [this] { return m_focused; };
        env.openNewWindow = [this] { ++m_newWindows; };
        env.toggleSnippetPalette = [this] { ++m_paletteToggles; };
        env.notifications = m_notifications.get();
        env.updateChecker = m_updateChecker.get();
        env.checkForUpdates = [] {};
        if (withSettings)
            env.openSettings = [this] { ++m_settingsOpened; };
        // With this true, Configure Local Terminal… is not in the table, which is why the table
        // counts 29 commands.
        env.localShellSupported = true;
        return env;
    }

    // A window manager with `count` local-shell tabs (not connected).
    std::unique_ptr<SessionManagerViewModel> windowWithTabs(int count)
    {
        auto manager = std::make_unique<SessionManagerViewModel>(*m_defaults);
        for (int i = 0; i < count; ++i)
            manager->requestLocalShell(std::nullopt, false);
        return manager;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every test here starts local shells or assumes localShellSupported is true, so the whole
        // case is skipped when local shells are not supported.
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
        // HOME points at a folder inside the temporary directory, so the shells the tests start
        // run against a scratch home.
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings.conf")));
        // A feed address makes update checks possible; nothing is fetched here.
        m_defaults->setString(QString::fromLatin1(UpdateChecker::feedUrlKey), QStringLiteral("http://127.0.0.1:9/feed"));
        m_notifications = std::make_unique<AppNotifications>();
        // The feed key is written to the defaults before the checker is built, and the QVERIFY
        // below requires that the checker then reports checks as possible.
        m_updateChecker = std::make_unique<UpdateChecker>(*m_defaults, QStringLiteral("1.0.0"));
        QVERIFY(m_updateChecker->canCheckForUpdates());
    }

    // Qt Test calls this before each test function, so no test sees focus or counts left by an
    // earlier one.
    void init()
    {
        m_focused = nullptr;
        m_newWindows = 0;
        m_settingsOpened = 0;
        m_paletteToggles = 0;
    }

    // Each row gives the expected enabled state in three cases: no focused window, a focused
    // window with zero tabs, and a focused window with one tab.
    void enableRules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("noWindow");
        QTest::addColumn<bool>("windowWithoutTabs");
        QTest::addColumn<bool>("activeSession");

        const struct
        {
            const char* title;
            // The empty field fills the windowWithoutTabs column and the active field fills the
            // activeSession column.
            bool noWindow, empty, active;
        } rows[] = {
            {"New Window", true, true, true},
            {"New Tab", true, true, true},
            {"New Connection…", true, true, true},
            {"Close Tab", false, false, true},
            {"Quit Brisvane", true, true, true},
            {"Copy", false, false, true},
            {"Paste", false, false, true},
            {"Find in Terminal…", false, false, true},
            {"Insert Snippet", false, false, true},
            {"Settings…", true, true, true},
            {"Toggle Sidebar", false, true, true},
            {"Open Local Terminal", false, true, true},
            {"Reconnect", false, false, true},
            {"Disconnect", false, false, true},
            {"Clear Terminal", false, false, true},
            {"Clear Scrollback", false, false, true},
            {"Scroll to Latest Output", false, false, true},
            {"Single Pane", false, true, true},
            {"Split Horizontally", false, true, true},
            {"Split Vertically", false, true, true},
            {"2×2 Grid", false, true, true},
            {"Focus Pane 1", false, true, true},
            {"Focus Pane 2", false, true, true},
            {"Focus Pane 3", false, true, true},
            {"Focus Pane 4", false, true, true},
            {"Open AI Assistant", false, false, true},
            {"Fennop", false, false, true},
            {"Setup AI…", true, true, true},
            {"Check for Updates…", true, true, true},
        };
        for (const auto& row : rows) {
            // The row name is the title itself. For example, Toggle Sidebar is false, true, true,
            // meaning it needs a window but no tab.
            QTest::newRow(row.title) << QString::fromUtf8(row.title) << row.noWindow << row.empty << row.active;
        }
    }

    void enableRules()
    {
        QFETCH(QString, title);
        QFETCH(bool, noWindow);
        QFETCH(bool, windowWithoutTabs);
        QFETCH(bool, activeSession);

        // One AppCommands object serves all three cases; only m_focused changes between the
        // checks.
        AppCommands commands(environment());
        QVERIFY2(commands.command(title), qPrintable(title));
        auto empty = windowWithTabs(0);
        auto active = windowWithTabs(1);
        QVERIFY(active->activeSession());

        m_focused = nullptr;
        QCOMPARE(commands.isEnabled(title), noWindow);
        m_focused = empty.get();
        QCOMPARE(commands.isEnabled(title), windowWithoutTabs);
        m_focused = active.get();
        QCOMPARE(commands.isEnabled(title), activeSession);
    }

    // Each command appears once, sits in a menu that menuTitles lists, and has a callable action.
    void tableHasEveryCommandOnce()
    {
        AppCommands commands(environment());
        // 29 is the row count of enableRules_data. Because localShellSupported is true, Configure
        // Local Terminal… is not counted.
        QCOMPARE(commands.commands().size(), 29); // the rows of enableRules
        QSet<QString> titles;
        for (const AppCommands::Command& command : commands.commands()) {
            QVERIFY2(!titles.contains(command.title), qPrintable(command.title));
            titles.insert(command.title);
            QVERIFY(AppCommands::menuTitles().contains(command.menu));
            QVERIFY(command.action);
        }
    }

    void insertSnippetTogglesThePalette()
    {
        AppCommands commands(environment());
        auto window = windowWithTabs(1);
        m_focused = window.get();
        // trigger returns true when the command was enabled and ran; here m_paletteToggles goes
        // from 0 to 1.
        QVERIFY(commands.trigger(QStringLiteral("Insert Snippet")));
        QCOMPARE(m_paletteToggles, 1);
    }

    void settingsAndUpdatesNeedTheirService()
    {
        // Without openSettings, both commands that open settings are disabled, whatever window is
        // focused.
        AppCommands withoutSettings(environment(false));
        QVERIFY(!withoutSettings.isEnabled(QStringLiteral("Settings…")));
        QVERIFY(!withoutSettings.isEnabled(QStringLiteral("Setup AI…")));

        AppCommands::Environment env = environment();
        // A null checker disables Check for Updates… even though the checkForUpdates callback is
        // still set.
        env.updateChecker = nullptr;
        AppCommands withoutUpdates(env);
        QVERIFY(!withoutUpdates.isEnabled(QStringLiteral("Check for Updates…")));

        AppCommands commands(environment());
        // Setup AI… goes through openSettings, so m_settingsOpened goes from 0 (reset in init) to
        // 1.
        QVERIFY(commands.trigger(QStringLiteral("Setup AI…")));
        QCOMPARE(m_settingsOpened, 1);
    }

    // The command exists only when localShellSupported is false. It then sits in the Session menu,
    // is disabled with no window, and is enabled once a window is focused, even one without tabs.
    void configureLocalTerminalOnlyWhenShellsSignInOverSsh()
    {
        AppCommands direct(environment());
        QVERIFY(!direct.command(QStringLiteral("Configure Local Terminal…")));

        AppCommands::Environment env = environment();
        env.localShellSupported = false;
        AppCommands overSsh(env);
        const AppCommands::Command* configure = overSsh.command(QStringLiteral("Configure Local Terminal…"));
        QVERIFY(configure);
        QCOMPARE(configure->menu, QStringLiteral("Session"));
        QVERIFY(!overSsh.isEnabled(*configure));
        auto window = windowWithTabs(0);
        m_focused = window.get();
        QVERIFY(overSsh.isEnabled(*configure));
    }

    // An empty keys string means the command has no shortcut; an empty QKeySequence prints as "".
    void shortcuts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("keys");
        const struct
        {
            const char* title;
            const char* keys;
        } rows[] = {
            {"New Window", "Ctrl+Shift+N"},
            {"New Tab", "Ctrl+Shift+T"},
            {"New Connection…", ""},
            {"Close Tab", "Ctrl+Shift+W"},
            {"Quit Brisvane", "Ctrl+Shift+Q"},
            {"Copy", "Ctrl+Shift+C"},
            {"Paste", "Ctrl+Shift+V"},
            {"Find in Terminal…", "Ctrl+Shift+F"},
            {"Insert Snippet", "Ctrl+Shift+Space"},
            {"Settings…", "Ctrl+,"},
            {"Toggle Sidebar", "Ctrl+Shift+S"},
            {"Open Local Terminal", "Ctrl+Shift+L"},
            {"Reconnect", "Ctrl+Shift+R"},
            {"Disconnect", ""},
            {"Clear Terminal", "Ctrl+Shift+K"},
            {"Clear Scrollback", "Ctrl+Alt+Shift+K"},
            {"Scroll to Latest Output", "Ctrl+Shift+End"},
            {"Single Pane", ""},
            {"Split Horizontally", "Ctrl+Shift+D"},
            {"Split Vertically", "Ctrl+Alt+Shift+D"},
            {"2×2 Grid", "Ctrl+Shift+G"},
            {"Focus Pane 1", "Alt+1"},
            {"Focus Pane 2", "Alt+2"},
            {"Focus Pane 3", "Alt+3"},
            {"Focus Pane 4", "Alt+4"},
            {"Open AI Assistant", "Ctrl+Alt+Shift+A"},
            {"Fennop", "Ctrl+Alt+Shift+P"},
            {"Setup AI…", ""},
            {"Check for Updates…", ""},
        };
        for (const auto& row : rows)
            QTest::newRow(row.title) << QString::fromUtf8(row.title) << QString::fromLatin1(row.keys);
    }

    void shortcuts()
    {
        QFETCH(QString, title);
        QFETCH(QString, keys);
        AppCommands commands(environment());
        const AppCommands::Command* command = commands.command(title);
        QVERIFY(command);
        // PortableText gives names such as "Ctrl+Shift+N" that do not depend on the platform, so
        // the expected strings match on every system.
        QCOMPARE(command->shortcut.toString(QKeySequence::PortableText), keys);
    }

    // Every shortcut must be one chord, no two commands may share a chord, and any chord on a
    // letter key must include Shift. For example, Ctrl+Shift+K passes and Ctrl+K would fail.
    // Non-letter chords such as Alt+1, Ctrl+, and Ctrl+Shift+End skip the Shift check.
    void shortcutsLeaveTheShellItsKeys()
    {
        AppCommands commands(environment());
        QSet<QKeySequence> seen;
        for (const AppCommands::Command& command : commands.commands()) {
            if (command.shortcut.isEmpty())
                continue;
            // A multi-chord sequence would make the check of shortcut[0] below incomplete, so
            // exactly one chord is required.
            QCOMPARE(command.shortcut.count(), 1);
            QVERIFY2(!seen.contains(command.shortcut), qPrintable(command.title));
            seen.insert(command.shortcut);
            // Ctrl+letter and Ctrl+Alt+letter are the shell's.
            const QKeyCombination keys = command.shortcut[0];
            const bool letter = keys.key() >= Qt::Key_A && keys.key() <= Qt::Key_Z;
            if (letter)
                QVERIFY2(keys.keyboardModifiers().testFlag(Qt::ShiftModifier), qPrintable(command.title));
        }
    }

    void windowCommandsActOnTheFocusedWindow()
    {
        AppCommands commands(environment());
        auto other = windowWithTabs(1);
        // The window with two tabs is focused and the one-tab window is left alone; every later
        // check on other shows that commands never reach a window that is not focused.
        auto window = windowWithTabs(2);
        m_focused = window.get();

        QVERIFY(commands.trigger(QStringLiteral("Split Vertically")));
        QCOMPARE(window->splitLayout(), SplitLayout::vertical);
        QCOMPARE(other->splitLayout(), SplitLayout::single);
        QVERIFY(commands.trigger(QStringLiteral("2×2 Grid")));
        QCOMPARE(window->splitLayout(), SplitLayout::grid);
        QVERIFY(commands.trigger(QStringLiteral("Split Horizontally")));
        QCOMPARE(window->splitLayout(), SplitLayout::horizontal);

        // Each pane focus selects the session its pane shows.
        TerminalSession* second = window->sessionForPane(1);
        // In the horizontal layout, pane 1 shows the second session.
        QVERIFY(second);
        QVERIFY(commands.trigger(QStringLiteral("Focus Pane 2")));
        QCOMPARE(window->activeSession(), second);
        // Pane indices start at zero, so Focus Pane 2 gives index 1.
        QCOMPARE(window->focusedPaneIndex(), 1);
        // A pane without a session: nothing happens, the command stays enabled.
        QVERIFY(!window->sessionForPane(3));
        // With two sessions, pane index 3 is empty. trigger still returns true because the command
        // is enabled, but the active session stays second.
        QVERIFY(commands.trigger(QStringLiteral("Focus Pane 4")));
        QCOMPARE(window->activeSession(), second);
        QVERIFY(commands.isEnabled(QStringLiteral("Focus Pane 4")));
        QVERIFY(commands.trigger(QStringLiteral("Single Pane")));
        QCOMPARE(window->splitLayout(), SplitLayout::single);

        // Close Tab closes the active session at once; the other window keeps its own.
        QVERIFY(commands.trigger(QStringLiteral("Close Tab")));
        // Focus Pane 2 made second the active session, so Close Tab removes it with no prompt,
        // taking window from 2 sessions to 1.
        QCOMPARE(window->sessions().size(), 1);
        QVERIFY(!window->sessions().contains(second));
        QCOMPARE(other->sessions().size(), 1);

        QVERIFY(commands.trigger(QStringLiteral("Open Local Terminal")));
        QCOMPARE(window->sessions().size(), 2);
        // The new local-shell session is appended, taking window from 1 to 2, and its profile uses
        // AuthType::local.
        QCOMPARE(window->sessions().last()->profile()->authType(), AuthType::local);

        // Application commands.
        QSignalSpy newTab(m_notifications.get(), &AppNotifications::openNewTab);
        QSignalSpy newConnection(m_notifications.get(), &AppNotifications::openNewConnection);
        QVERIFY(commands.trigger(QStringLiteral("New Tab")));
        QVERIFY(commands.trigger(QStringLiteral("New Connection…")));
        QVERIFY(commands.trigger(QStringLiteral("New Window")));
        QCOMPARE(newTab.count(), 1);
        QCOMPARE(newConnection.count(), 1);
        QCOMPARE(m_newWindows, 1);

        // Disabled commands do nothing.
        m_focused = nullptr;
        // With m_focused null, window commands are disabled, so trigger returns false and window
        // keeps its 2 sessions.
        QVERIFY(!commands.trigger(QStringLiteral("Close Tab")));
        QVERIFY(!commands.trigger(QStringLiteral("Split Vertically")));
        QCOMPARE(window->sessions().size(), 2);
    }

    // Runs a real shell to check that Clear Terminal sends exactly the single form-feed byte 0x0c
    // to the shell, and that the other terminal commands reach the same view.
    void clearTerminalSendsOneFormFeed()
    {
        AppCommands commands(environment());
        auto window = windowWithTabs(1);
        m_focused = window.get();
        // activeViewModel is reached through the focused window's active session, the only tab
        // here.
        TerminalViewModel* viewModel = commands.activeViewModel();
        QVERIFY(viewModel);
        TerminalNSView* surface = viewModel->terminalSurface();
        // The surface is sized and shown before connectIfNeeded starts the shell.
        surface->resize(800, 400);
        surface->show();
        viewModel->connectIfNeeded();
        auto screen = [&] { return surface->recentTerminalText(100); };

        // The shell reads what arrives in one read and shows it as hex bytes
        // (the quotes keep the markers out of the echoed command line).
        viewModel->runCommand(QStringLiteral(
            "stty raw -echo; echo READY; dd bs=64 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n' "
            "| sed 's/^/BY''TES=/;s/$/=EN''D/'; stty sane"));
        // raw mode with no echo lets dd read the bytes as sent, without line editing. dd takes one
        // read of at most 64 bytes, and od prints it in hex.
        QTRY_VERIFY_WITH_TIMEOUT(screen().contains(QStringLiteral("\nREADY")), 15000);
        // Triggering only after READY appears ensures the byte arrives while dd is waiting, so it
        // forms its own read.
        QVERIFY(commands.trigger(QStringLiteral("Clear Terminal")));
        QTRY_VERIFY_WITH_TIMEOUT(screen().contains(QStringLiteral("=END")), 10000);
        // BYTES=0c=END means the read held exactly one byte, 0x0c. Any extra byte, such as an
        // escape sequence, would add more hex pairs between the markers.
        QVERIFY2(screen().contains(QStringLiteral("BYTES=0c=END")), qPrintable(screen()));

        // Clear Scrollback and Scroll to Latest Output act on the same terminal.
        QVERIFY(commands.trigger(QStringLiteral("Scroll to Latest Output")));
        QVERIFY(commands.trigger(QStringLiteral("Clear Scrollback")));
        QVERIFY(commands.trigger(QStringLiteral("Find in Terminal…")));
        // Find in Terminal… shows the find bar on the same surface the earlier commands used.
        QVERIFY(surface->isFindBarVisible());
        viewModel->disconnect();
    }

    void menusFollowTheTable()
    {
        AppCommands commands(environment());
        QMenuBar bar;
        // installMenus adds one menu per entry of menuTitles, in that order, which the next
        // comparison checks against the bar's actions.
        commands.installMenus(&bar);
        QStringList menus;
        for (QAction* action : bar.actions())
            menus.append(action->text());
        QCOMPARE(menus, AppCommands::menuTitles());

        for (const AppCommands::Command& command : commands.commands()) {
            const QList<QAction*> actions = commands.actions(command.title);
            // Each command gets exactly one QAction, whose parent QMenu carries the command's menu
            // title and whose text, shortcut and enabled state copy the table.
            QCOMPARE(actions.size(), 1);
            QCOMPARE(actions.first()->text(), command.title);
            QCOMPARE(actions.first()->shortcut(), command.shortcut);
            QCOMPARE(actions.first()->isEnabled(), commands.isEnabled(command));
            auto* menu = qobject_cast<QMenu*>(actions.first()->parent());
            QVERIFY(menu);
            QCOMPARE(menu->title(), command.menu);
        }

        // The actions follow the focused manager's changes.
        auto window = windowWithTabs(0);
        m_focused = window.get();
        // refresh is called after m_focused is switched. Later changes inside that window, such as
        // adding or closing a tab, update the actions without it, as the QTRY checks below wait
        // for.
        commands.refresh();
        QAction* closeTab = commands.actions(QStringLiteral("Close Tab")).first();
        QAction* openLocal = commands.actions(QStringLiteral("Open Local Terminal")).first();
        QVERIFY(openLocal->isEnabled());
        QVERIFY(!closeTab->isEnabled());
        window->requestLocalShell(std::nullopt, false);
        QTRY_VERIFY(closeTab->isEnabled());
        // Triggering the QAction runs the command directly, taking the window from 1 session to 0,
        // and Close Tab then turns disabled again.
        closeTab->trigger();
        QCOMPARE(window->sessions().size(), 0);
        QTRY_VERIFY(!closeTab->isEnabled());
    }
};

BRISVANE_TEST_MAIN(AppCommandsTest)
#include "tst_appcommands.moc"
