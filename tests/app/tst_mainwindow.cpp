// Main windows with the real application objects: the launch placeholder
// until the workspace opens, requests served once at application level
// (folder tabs, new windows, new connections), and closing a window.

#include "app/AppBootstrapper.h"
#include "app/AppCommands.h"
#include "app/AppNotifications.h"
#include "app/BrisvaneApp.h"
#include "app/CommandLineRequest.h"
#include "app/FolderRequestQueue.h"
#include "app/LaunchPlaceholderView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListView.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/SplitLayout.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "settings/SSHKeyImportSheet.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/TerminalTabsView.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Builds a request with the given action and a single folder; every other field keeps
// CommandLineRequest's default.
CommandLineRequest folderRequest(CommandLineRequest::Action action, const QString& folder)
{
    CommandLineRequest request;
    request.action = action;
    request.folders = {folder};
    return request;
}

// The working directory of the shell a session runs; empty while none runs.
QString shellFolder(SessionManagerViewModel& manager, TerminalSession* session)
{
    // An empty string comes back while there is no view model or local shell, or the process id is
    // not yet positive, so QTRY_COMPARE keeps polling. The folder is read from /proc/<pid>/cwd,
    // which only Linux offers.
    TerminalViewModel* viewModel = manager.viewModel(session->id());
    if (!viewModel || !viewModel->localShell() || viewModel->localShell()->processId() <= 0)
        return {};
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(viewModel->localShell()->processId()));
}

// Session IDs in the manager's tab order, used to compare snapshots of the tab list as tabs close.
QList<QUuid> sessionIDs(const SessionManagerViewModel& manager)
{
    QList<QUuid> ids;
    for (TerminalSession* session : manager.sessions())
        ids.append(session->id());
    return ids;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_app is built over *m_defaults, and members are destroyed in reverse order of declaration,
    // so the application goes before its settings.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrisvaneApp> m_app;
    // Counts makeApp calls so each application gets its own files: the third call uses
    // settings-3.conf and store-3.sqlite.
    int m_run = 0;

    // A new application over fresh settings and a fresh store.
    BrisvaneApp& makeApp()
    {
        // The old application is destroyed first, while the settings object it was built over
        // still exists.
        m_app.reset();
        ++m_run;
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(m_run)));
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(m_run));
        m_app = std::make_unique<BrisvaneApp>(*m_defaults, options);
        return *m_app;
    }

    // An application that has opened its store, with `count` windows on screen.
    QList<MainWindow*> readyWindows(int count)
    {
        // The windows open just after start, so they show the placeholder first; then the wait is
        // for the bootstrapper to be ready and for every window to be exposed.
        BrisvaneApp& app = makeApp();
        app.bootstrapper().start();
        QList<MainWindow*> windows;
        for (int i = 0; i < count; ++i)
            windows.append(app.openWindow());
        // The QTRY and QVERIFY macros return from the enclosing function, which must return void.
        // Wrapping them in lambdas lets them run in this function, which returns a list: a failure
        // ends only the lambda and marks the test failed.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(app.bootstrapper().isReady(), 10000); }();
        for (MainWindow* window : windows)
            [&] { QVERIFY(QTest::qWaitForWindowExposed(window)); }();
        return windows;
    }

    static void activate(MainWindow* window)
    {
        window->activateWindow();
        // The macro returns from this void helper on failure; the caller goes on, with the test
        // already marked failed.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Login shells read no start-up files of the person running the tests.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
        // Points HOME at an empty folder inside the temporary directory for the rest of the run.
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        // Folders a, b and c are the working directories that the folder requests below ask for.
        for (const char* name : {"a", "b", "c"})
            QVERIFY(QDir().mkpath(m_dir.filePath(QString::fromLatin1(name))));
    }

    void cleanup()
    {
        // The application and its windows and shells are destroyed after each test, so nothing
        // carries over to the next one.
        m_app.reset();
    }

    void placeholderUntilTheWorkspaceOpens()
    {
        BrisvaneApp& app = makeApp();
        // Start-up holds at its first step until the test lets it go on.
        bool release = false;
        // The opener waits up to 500 × 10 ms = 5 s for release, then opens held.sqlite through the
        // usual file opener, so the phase stays put long enough to be checked.
        app.bootstrapper().setStoreOpener([&release, path = m_dir.filePath(QStringLiteral("held.sqlite"))](
                                              const ObjectStore::OpenOptions& options) {
            for (int i = 0; i < 500 && !release; ++i)
                QThread::msleep(10);
            return AppBootstrapper::fileStoreOpener(path)(options);
        });
        // One window opens before start and one after; both must show a placeholder and share its
        // phase and progress.
        MainWindow* first = app.openWindow();
        app.bootstrapper().start();
        MainWindow* second = app.openWindow();
        QCOMPARE(first->size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QVERIFY(first->placeholder());
        QVERIFY(second->placeholder());
        QVERIFY(!first->rootView());
        // Polled because the placeholder's phase may lag behind the bootstrapper's for a moment.
        QTRY_COMPARE(first->placeholder()->phase(), app.bootstrapper().phase());
        QCOMPARE(second->placeholder()->progress(), first->placeholder()->progress());
        QVERIFY(saveScreenshot(first, QStringLiteral("mainwindow-launch-placeholder.png")));

        release = true;
        // Once released, the store opens and the root view replaces the placeholder within ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(first->rootView(), 10000);
        // Both switch at the same moment.
        QVERIFY(second->rootView());
        QVERIFY(!first->placeholder());
        QCOMPARE(first->windowTitle(), QStringLiteral("Brisvane"));
        // A window opened later is ready at once.
        QVERIFY(app.openWindow()->rootView());
        QCOMPARE(app.mainWindows().size(), 3);
    }

    void folderTabOpensOneShellInTheActiveWindow()
    {
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        const QList<MainWindow*> windows = readyWindows(2);
        // The second window is made active, so it, not the first, should receive the request.
        activate(windows[1]);
        // canonicalPath resolves links in the temporary path, so it compares equal to the symlink
        // target read from /proc.
        const QString folder = QDir(m_dir.filePath(QStringLiteral("a"))).canonicalPath();

        QVERIFY(!m_app->handleCommandLine(folderRequest(CommandLineRequest::Action::newTab, folder)));
        // The request is served once: one session in the active window, none in the other, and
        // nothing left waiting in the folder queue.
        QCOMPARE(windows[0]->sessionManager().sessions().size(), 0);
        QCOMPARE(windows[1]->sessionManager().sessions().size(), 1);
        QVERIFY(m_app->folderRequests().pendingRequests().isEmpty());
        TerminalSession* session = windows[1]->sessionManager().sessions().first();
        QTRY_COMPARE_WITH_TIMEOUT(shellFolder(windows[1]->sessionManager(), session), folder, 10000);
        QTRY_VERIFY(windows[1]->windowTitle().contains(QStringLiteral("a")));
        TerminalViewModel* viewModel = windows[1]->sessionManager().viewModel(session->id());
        // Running pwd inside the shell checks the folder as the shell itself sees it, read back
        // from recentTerminalText(50).
        viewModel->runCommand(QStringLiteral("echo \"Working in $(pwd)\""));
        QTRY_VERIFY_WITH_TIMEOUT(viewModel->terminalSurface()->recentTerminalText(50).contains(
                                     QStringLiteral("Working in ") + folder), 10000);
        QVERIFY(saveScreenshot(windows[1], QStringLiteral("mainwindow-local-shell.png")));
        // No band of its own for the layout menu: it ends the menu bar.
        QVERIFY(windows[1]->findChildren<QToolBar*>().isEmpty());
        // The layout buttons are found in the top-right corner widget of the menu bar and
        // identified by their accessible names.
        QWidget* corner = windows[1]->menuBar()->cornerWidget(Qt::TopRightCorner);
        QVERIFY(corner && corner->isVisible());
        QStringList buttons;
        for (QToolButton* button : corner->findChildren<QToolButton*>())
            buttons.append(button->accessibleName());
        QVERIFY2(buttons.contains(QStringLiteral("Split Pane Layout")), qPrintable(buttons.join(u',')));

        // The last active window serves requests while none is active.
        windows[1]->close();
        QTRY_COMPARE(m_app->mainWindows().size(), 1);
        // Only windows[0] is left and none is active, so the openFolders request lands there as
        // its first session.
        QVERIFY(!m_app->handleCommandLine(folderRequest(CommandLineRequest::Action::openFolders, folder)));
        QCOMPARE(windows[0]->sessionManager().sessions().size(), 1);
    }

    void newWindowRequestOpensOneWindow_data()
    {
        QTest::addColumn<int>("openWindows");
        QTest::newRow("two windows open") << 2;
        QTest::newRow("no window open") << 0;
    }

    void newWindowRequestOpensOneWindow()
    {
        // Runs once with two windows open and once with none open.
        QFETCH(int, openWindows);
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        readyWindows(openWindows);
        const QString folder = QDir(m_dir.filePath(QStringLiteral("b"))).canonicalPath();
        QVERIFY(!m_app->handleCommandLine(folderRequest(CommandLineRequest::Action::newWindow, folder)));
        // Exactly one window is added; it holds the only new session and every other window stays
        // empty.
        QCOMPARE(m_app->mainWindows().size(), openWindows + 1);
        MainWindow* added = m_app->mainWindows().last();
        QCOMPARE(added->sessionManager().sessions().size(), 1);
        for (MainWindow* window : m_app->mainWindows()) {
            if (window != added)
                QCOMPARE(window->sessionManager().sessions().size(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(shellFolder(added->sessionManager(), added->sessionManager().sessions().first()),
                                  folder, 10000);

        // A request without a folder opens a plain window, also just one.
        QVERIFY(!m_app->handleCommandLine(CommandLineRequest()));
        QCOMPARE(m_app->mainWindows().size(), openWindows + 2);
        QCOMPARE(m_app->mainWindows().last()->sessionManager().sessions().size(), 0);
    }

    void coldStartServesTheRequestInTheFirstWindow_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("new tab") << int(CommandLineRequest::Action::newTab);
        QTest::newRow("new window") << int(CommandLineRequest::Action::newWindow);
        QTest::newRow("folders opened with the program") << int(CommandLineRequest::Action::openFolders);
    }

    void coldStartServesTheRequestInTheFirstWindow()
    {
        // The action is kept as an int in the data table and cast back to the enum here.
        QFETCH(int, action);
        BrisvaneApp& app = makeApp();
        const QString folder = QDir(m_dir.filePath(QStringLiteral("c"))).canonicalPath();
        // The request arrives before the store is open; the only window serves it once its root
        // view exists.
        QVERIFY(!app.start(folderRequest(CommandLineRequest::Action(action), folder)));
        QCOMPARE(app.mainWindows().size(), 1);
        MainWindow* window = app.mainWindows().first();
        QTRY_VERIFY_WITH_TIMEOUT(window->rootView(), 10000);
        QCOMPARE(window->sessionManager().sessions().size(), 1);
        // The requested folder becomes the working directory of the session's profile.
        QCOMPARE(window->sessionManager().sessions().first()->profile()->workingDirectory(),
                 std::optional<QString>(folder));
        QVERIFY(app.folderRequests().pendingRequests().isEmpty());
    }

    void newConnectionSheetInOneWindow()
    {
        const QList<MainWindow*> windows = readyWindows(2);
        activate(windows[0]);
        // The notification goes out application-wide, but only the active window, windows[0],
        // shows a new-connection sheet.
        m_app->notifications().postOpenNewTab();
        ConnectionEditorSheet* sheet = windows[0]->rootView()->newConnectionSheet();
        QVERIFY(sheet);
        // The spy is made after the sheet exists and keys load later, so keysLoaded is polled.
        QSignalSpy keysLoaded(sheet, &ConnectionEditorSheet::keysLoaded);
        QVERIFY(!windows[1]->rootView()->newConnectionSheet());
        // No profile: the sheet is for a new connection, not for editing one.
        QVERIFY(!sheet->profile());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTRY_VERIFY(keysLoaded.count() > 0);
        sheet->reject();
        // Rejecting closes the sheet at once, but the root view lets go of it later, hence the
        // polling.
        QTRY_VERIFY(!windows[0]->rootView()->newConnectionSheet());

        activate(windows[1]);
        m_app->notifications().postOpenNewConnection();
        QVERIFY(!windows[0]->rootView()->newConnectionSheet());
        sheet = windows[1]->rootView()->newConnectionSheet();
        QVERIFY(sheet);
        QSignalSpy keysLoadedAgain(sheet, &ConnectionEditorSheet::keysLoaded);
        QTRY_VERIFY(keysLoadedAgain.count() > 0);
        sheet->reject();
        QTRY_VERIFY(!windows[1]->rootView()->newConnectionSheet());

        // The tab host's "New Server Connection…" opens the sheet of its own window.
        Q_EMIT windows[0]->rootView()->tabsView()->newServerConnectionRequested();
        sheet = windows[0]->rootView()->newConnectionSheet();
        QVERIFY(sheet);
        QVERIFY(!windows[1]->rootView()->newConnectionSheet());
        QSignalSpy keysLoadedOnce(sheet, &ConnectionEditorSheet::keysLoaded);
        QTRY_VERIFY(keysLoadedOnce.count() > 0);
    }

    void everyConnectionSheetOffersKeyImport_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("window's new connection") << QStringLiteral("window");
        QTest::newRow("sidebar's add sheet") << QStringLiteral("sidebar");
        QTest::newRow("new session list's add sheet") << QStringLiteral("newSessionList");
        QTest::newRow("local terminal setup") << QStringLiteral("setup");
    }

    // Each row opens a connection sheet from a different place and then walks the same path to key
    // import.
    void everyConnectionSheetOffersKeyImport()
    {
        QFETCH(QString, opener);
        const QList<MainWindow*> windows = readyWindows(1);
        RootView* root = windows[0]->rootView();
        QDialog* sheet = nullptr;
        if (opener == QLatin1String("window")) {
            root->showNewConnectionSheet();
            sheet = root->newConnectionSheet();
        } else if (opener == QLatin1String("sidebar")) {
            root->sidebar()->showAddSheet();
            sheet = root->sidebar()->presentedEditor();
        } else if (opener == QLatin1String("newSessionList")) {
            QVERIFY(root->newSessionList());
            root->newSessionList()->showAddSheet();
            sheet = root->newSessionList()->presentedEditor();
        } else {
            // Setting the manager's flag makes the root view show its setup sheet; qobject_cast
            // gives null unless it is a QDialog, which QVERIFY catches.
            windows[0]->sessionManager().setIsShowingLocalTerminalSetup(true);
            sheet = qobject_cast<QDialog*>(root->localTerminalSetupSheet());
        }
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Sign in with a key, as the user would choose it.
        auto* authControl = sheet->findChild<QWidget*>(QStringLiteral("authControl"));
        QVERIFY(authControl);
        // The segment is found by its text "SSH Key"; clicking it is what brings the import button
        // into view.
        QAbstractButton* keySegment = nullptr;
        for (QAbstractButton* segment : authControl->findChildren<QAbstractButton*>())
            if (segment->text() == QLatin1String("SSH Key"))
                keySegment = segment;
        QVERIFY(keySegment);
        QTest::mouseClick(keySegment, Qt::LeftButton);
        auto* importButton = sheet->findChild<QPushButton*>(QStringLiteral("importKeyButton"));
        QVERIFY(importButton);
        QCOMPARE(importButton->text(), QStringLiteral("Import Key…"));
        // The import button shows only after the switch to key sign-in, so it is polled.
        QTRY_VERIFY(importButton->isVisible());
        QTest::mouseClick(importButton, Qt::LeftButton);
        SSHKeyImportSheet* importSheet = sheet->findChild<SSHKeyImportSheet*>();
        QVERIFY(importSheet);
        QVERIFY(importSheet->isVisible());
        QCOMPARE(importSheet->windowModality(), Qt::WindowModal);
        if (opener == QLatin1String("window"))
            QVERIFY(saveScreenshot(importSheet, QStringLiteral("mainwindow-import-key.png")));
        importSheet->reject();
        // The import sheet is a child of the connection sheet; after reject it leaves the children
        // later, so this is polled.
        QTRY_VERIFY(!sheet->findChild<SSHKeyImportSheet*>());
        sheet->reject();
        // The setup flag is cleared on every row; on the other rows it was never set.
        windows[0]->sessionManager().setIsShowingLocalTerminalSetup(false);
    }

    void windowsFollowTheChosenAppearance()
    {
        const QList<MainWindow*> windows = readyWindows(1);
        // The palette before any choice, so the return to System can be compared with it exactly.
        const QPalette system = QApplication::palette();
        ThemeStore& themes = m_app->themeStore();
        // A chosen scheme replaces the application palette at once; the root view takes it up
        // later, so its colour is polled. Light uses the style's standard palette, and nullopt
        // restores the system palette.
        themes.setAppColorScheme(ThemeStore::ColorScheme::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), BrisvaneApp::darkPalette().color(QPalette::Window));
        QTRY_COMPARE(windows[0]->rootView()->palette().color(QPalette::Window),
                     BrisvaneApp::darkPalette().color(QPalette::Window));
        QVERIFY(saveScreenshot(windows[0], QStringLiteral("mainwindow-dark.png")));
        themes.setAppColorScheme(ThemeStore::ColorScheme::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 QApplication::style()->standardPalette().color(QPalette::Window));
        themes.setAppColorScheme(std::nullopt);
        QCOMPARE(QApplication::palette(), system);
    }

    void aiIsOnUntilTheUserTurnsItOff()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("ai.conf")));
        // Fresh settings with no stored key leave AI on.
        QVERIFY(BrisvaneApp::aiEnabled(defaults));
        defaults.setBool(QString::fromLatin1(BrisvaneApp::aiEnabledKey), false);
        // A second UserDefaults over the same file reads false, so the setting is read back from
        // the file and not only from the first object.
        QVERIFY(!BrisvaneApp::aiEnabled(UserDefaults(defaults.filePath())));
        defaults.setBool(QString::fromLatin1(BrisvaneApp::aiEnabledKey), true);
        QVERIFY(BrisvaneApp::aiEnabled(defaults));
    }

    void settingsWindowStartsTheWorkspaceAndShowsItsContent()
    {
        BrisvaneApp& app = makeApp();
        // Before a settings content factory is set, both commands are off and openSettings opens
        // no window.
        QVERIFY(!app.commands().isEnabled(QStringLiteral("Settings…")));
        QVERIFY(!app.commands().isEnabled(QStringLiteral("Setup AI…")));
        app.openSettings();
        QVERIFY(!app.settingsWindow());

        // The factory builds the window's content from the owning application and a parent; the
        // property records the session count of settingsSessionManager.
        app.setSettingsContentFactory([](BrisvaneApp& owner, QWidget* parent) -> QWidget* {
            auto* label = new QLabel(QStringLiteral("Settings content"), parent);
            // The settings work with the application's own manager.
            label->setProperty("sessions", int(owner.settingsSessionManager().sessions().size()));
            return label;
        });
        QVERIFY(app.commands().isEnabled(QStringLiteral("Settings…")));
        // "Setup AI…" opens the same settings window; trigger returns true once the command is
        // enabled.
        QVERIFY(app.commands().trigger(QStringLiteral("Setup AI…")));
        SettingsWindow* settings = app.settingsWindow();
        QVERIFY(settings);
        QVERIFY(settings->isVisible());
        // Shown first, it starts opening the workspace, behind the placeholder.
        QVERIFY(app.bootstrapper().hasStarted());
        QVERIFY(app.mainWindows().isEmpty());
        // Either the placeholder is still up or the store has already opened.
        QVERIFY(settings->placeholder() || app.bootstrapper().isReady());
        // The content appears once the workspace opens, within ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(settings->content(), 10000);
        QCOMPARE(qobject_cast<QLabel*>(settings->content())->text(), QStringLiteral("Settings content"));
        QTRY_VERIFY(!settings->placeholder());
        // The same window comes forward again.
        app.openSettings();
        QCOMPARE(app.settingsWindow(), settings);
        // No main window is focused: window commands are off.
        QVERIFY(!app.focusedSessionManager());
    }

    void localTerminalSetupSheetFollowsTheManager()
    {
        const QList<MainWindow*> windows = readyWindows(1);
        SessionManagerViewModel& manager = windows[0]->sessionManager();
        const QString folder = QDir(m_dir.filePath(QStringLiteral("a"))).canonicalPath();
        // What the manager does for a local shell that has to sign in over SSH.
        manager.setPendingLocalWorkingDirectoryURL(QUrl::fromLocalFile(folder));
        manager.setIsShowingLocalTerminalSetup(true);
        auto* sheet = qobject_cast<QDialog*>(windows[0]->rootView()->localTerminalSetupSheet());
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // Cancelling drops the folder and opens nothing.
        sheet->reject();
        // The flag and pending folder are cleared as soon as reject returns, while the sheet
        // itself leaves the root view later.
        QVERIFY(!manager.isShowingLocalTerminalSetup());
        QVERIFY(!manager.pendingLocalWorkingDirectoryURL());
        QTRY_VERIFY(!windows[0]->rootView()->localTerminalSetupSheet());
        QCOMPARE(manager.sessions().size(), 0);
    }

    void paneShortcutsReachTheMenusFromTheTerminal()
    {
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        const QList<MainWindow*> windows = readyWindows(1);
        MainWindow* window = windows[0];
        activate(window);
        SessionManagerViewModel& manager = window->sessionManager();
        // Two local shells, so a split has a session for each of two panes.
        manager.requestLocalShell(std::nullopt, false);
        manager.requestLocalShell(std::nullopt, false);
        // With the window active, its manager is the focused one that the window commands act on.
        QVERIFY(m_app->focusedSessionManager() == &manager);

        // Ctrl+Alt+Shift+D: the vertical split; Ctrl+Shift+D: the horizontal one.
        QWidget* terminal = manager.viewModel(manager.activeSession()->id())->terminalSurface();
        QTRY_VERIFY(terminal->isVisible());
        terminal->setFocus();
        // The key click goes to the focused terminal surface; the shortcut must still reach the
        // menu action instead of the shell.
        QTest::keyClick(terminal, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(manager.splitLayout(), SplitLayout::vertical);
        QTest::keyClick(terminal, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(manager.splitLayout(), SplitLayout::horizontal);

        // Alt+digit focuses a pane even while a terminal has the keyboard.
        TerminalSession* second = manager.sessionForPane(1);
        QVERIFY(second);
        terminal = manager.viewModel(manager.sessionForPane(0)->id())->terminalSurface();
        QTRY_VERIFY(terminal->isVisible());
        terminal->setFocus();
        // Alt+2 picks pane index 1, since pane indices start at 0, and makes its session active.
        QTest::keyClick(terminal, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(manager.focusedPaneIndex(), 1);
        QCOMPARE(manager.activeSession(), second);
    }

    void closingAWindowClosesItsSessionsInTabOrder()
    {
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        const QList<MainWindow*> windows = readyWindows(2);
        SessionManagerViewModel& closing = windows[0]->sessionManager();
        // Three shells in the window being closed, and one in the other window to show that
        // closing leaves it alone.
        for (int i = 0; i < 3; ++i)
            closing.requestLocalShell(std::nullopt, false);
        windows[1]->sessionManager().requestLocalShell(std::nullopt, false);
        const QList<QUuid> tabs = sessionIDs(closing);
        QCOMPARE(tabs.size(), 3);
        // The middle tab is selected, yet tabs still close from the first one on.
        closing.selectSession(closing.sessions().at(1));

        QList<QList<QUuid>> steps;
        // Each sessionsChanged records the tabs still open, so steps traces the order of closing:
        // [t1, t2], then [t2], then empty.
        connect(&closing, &SessionManagerViewModel::sessionsChanged, this,
                [&] { steps.append(sessionIDs(closing)); });
        // close must succeed and close the sessions before the test checks the steps.
        QVERIFY(windows[0]->close());
        const QList<QList<QUuid>> expected{{tabs[1], tabs[2]}, {tabs[2]}, {}};
        QCOMPARE(steps, expected);
        // The window leaves the application's list later, so the count is polled.
        QTRY_COMPARE(m_app->mainWindows().size(), 1);
        QCOMPARE(windows[1]->sessionManager().sessions().size(), 1);
    }

    void menuBarFollowsTheChosenAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // A desktop theme that gives the menu bar and menus palettes of their
    // own (as some do): a chosen appearance recolours them with the window,
    // and "System" gives them back. Last of the tests: a palette given to a
    // kind of widget stays for the rest of the program.
    void menuBarFollowsTheChosenAppearance()
    {
        QFETCH(bool, dark);
        // Starts from the application palette and gives menu bars and menus light colours of their
        // own, as such a theme would.
        QPalette themed = QApplication::palette();
        themed.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf0));
        themed.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        themed.setColor(QPalette::Button, QColor(0xf2, 0xf2, 0xf0));
        // setPalette with a class name applies to every widget of that kind for the rest of the
        // program.
        QApplication::setPalette(themed, "QMenuBar");
        QApplication::setPalette(themed, "QMenu");
        const QList<MainWindow*> windows = readyWindows(1);
        MainWindow* window = windows.first();
        // Before any choice the bar keeps the theme's own colours.
        QCOMPARE(window->menuBar()->palette().color(QPalette::Window), themed.color(QPalette::Window));

        m_app->themeStore().setAppColorScheme(dark ? ThemeStore::ColorScheme::dark : ThemeStore::ColorScheme::light);
        const QPalette chosen = dark ? BrisvaneApp::darkPalette() : QApplication::style()->standardPalette();
        QTRY_COMPARE(window->menuBar()->palette().color(QPalette::Window), chosen.color(QPalette::Window));
        QCOMPARE(window->menuBar()->palette().color(QPalette::WindowText), chosen.color(QPalette::WindowText));
        // The class palette for QMenu is replaced by the chosen palette too, not only the window's
        // bar.
        QCOMPARE(QApplication::palette("QMenu").color(QPalette::Window), chosen.color(QPalette::Window));
        // The bar as drawn: its ground is the window's, not the theme's light one.
        const QImage bar = window->menuBar()->grab().toImage();
        // The middle pixel of the grabbed bar; QColor lightness runs from 0 to 255, so under 100
        // means dark and over 180 means light.
        const QColor ground = bar.pixelColor(bar.width() / 2, bar.height() / 2);
        QVERIFY2(dark ? ground.lightness() < 100 : ground.lightness() > 180, qPrintable(ground.name()));
        QVERIFY(saveScreenshot(window, dark ? QStringLiteral("mainwindow-menubar-dark.png")
                                            : QStringLiteral("mainwindow-menubar-light.png")));

        m_app->themeStore().setAppColorScheme(std::nullopt);
        // Back on System, the bar returns to the theme's light colours.
        QTRY_COMPARE(window->menuBar()->palette().color(QPalette::Window), themed.color(QPalette::Window));
    }
};

BRISVANE_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
