/*
 * Exercises the tab host, which swaps between an empty-state panel and the tab strip with split
 * panes and derives the window title and subtitle from the active session. Tests cover the empty
 * state and its buttons, and how opening and closing sessions switch between the two views. They
 * check the subtitle rules for server and local sessions and the panes layout menu kept in step
 * with the manager. They also drive the session switcher sheet's rows, moves, closes and choice,
 * and the new-session sheet that hosts content handed to it. The last test places the host in a
 * main window and saves screenshots.
 */
#include "terminal/TerminalTabsView.h"

#include "session/TerminalNSView.h"
#include "terminal/ContentUnavailableView.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/SplitPaneView.h"
#include "terminal/StatusDotColor.h"
#include "terminal/TabButton.h"
#include "terminal/TabStrip.h"
#include "terminal/TerminalView.h"

#include "SurfaceTestSupport.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// A window around the tab host, as the application puts it together: the
// toolbar with the layout menu, the title from the tab host.
class Window : public QMainWindow
{
public:
    // A spacer that expands pushes the panes button to the toolbar's right end. Once set as
    // central widget the tab host belongs to the window. The title is the host's title text alone,
    // or the text and subtitle joined by " — " when the subtitle is not empty. It is set once here
    // and again on each windowTitlesChanged.
    explicit Window(TerminalTabsView* tabs)
    {
        auto* toolbar = addToolBar(QStringLiteral("Terminal"));
        toolbar->setMovable(false);
        toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        auto* spacer = new QWidget(toolbar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        toolbar->addWidget(spacer);
        toolbar->addWidget(tabs->createPanesButton(toolbar));
        setCentralWidget(tabs);
        auto retitle = [this, tabs] {
            const QString subtitle = tabs->windowSubtitle();
            setWindowTitle(subtitle.isEmpty() ? tabs->windowTitleText()
                                              : tabs->windowTitleText() + QStringLiteral(" — ") + subtitle);
        };
        QObject::connect(tabs, &TerminalTabsView::windowTitlesChanged, this, retitle);
        retitle();
    }
};

} // namespace

// QtTest runs each private slot as a test, once per row where a matching _data slot exists.
class TerminalTabsViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyState();
    void sessionsReplaceTheEmptyState();
    void subtitles_data();
    void subtitles();
    void panesMenu();
    void switcherTexts_data();
    void switcherTexts();
    void switcherRows();
    void newSessionSheet();
    void screenshots();
};

void TerminalTabsViewTest::emptyState()
{
    SurfaceFixture f;
    TerminalTabsView tabs(&f.manager, &f.themeStore);
    tabs.resize(800, 500);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));

    // With no sessions the empty state shows, the strip is hidden, the panes action is disabled
    // and the subtitle is a null string.
    QVERIFY(tabs.isShowingEmptyState());
    QVERIFY(!tabs.tabStrip()->isVisible());
    QVERIFY(!tabs.panesAction()->isEnabled());
    QCOMPARE(tabs.windowTitleText(), QStringLiteral("Brisvane"));
    QCOMPARE(tabs.windowSubtitle(), QString());
    ContentUnavailableView* empty = tabs.emptyState();
    QCOMPARE(empty->title(), QStringLiteral("No Open Sessions"));
    QCOMPARE(empty->description(),
             QStringLiteral("Open a shell on this computer, or double-click a server in the sidebar to connect."));
    // The panel has exactly two buttons: the local shell first, then the server connection.
    QCOMPARE(empty->buttons().size(), 2);
    QCOMPARE(empty->buttons()[0]->text(), QStringLiteral("Open Local Shell"));
    QCOMPARE(empty->buttons()[1]->text(), QStringLiteral("New Server Connection…"));

    QSignalSpy asked(&tabs, &TerminalTabsView::newServerConnectionRequested);
    // The server button only emits the request and opens no session.
    empty->buttons()[1]->click();
    QCOMPARE(asked.size(), 1);
    QVERIFY(f.manager.sessions().isEmpty());

    // Return opens a local shell.
    empty->setFocus();
    // With focus on the panel, Return opens a local-auth session and the empty state goes away.
    QTest::keyClick(empty, Qt::Key_Return);
    QCOMPARE(f.manager.sessions().size(), 1);
    QCOMPARE(f.manager.sessions().first()->profile()->authType(), AuthType::local);
    QVERIFY(!tabs.isShowingEmptyState());
    f.manager.closeSession(f.manager.sessions().first());
}

void TerminalTabsViewTest::sessionsReplaceTheEmptyState()
{
    SurfaceFixture f;
    TerminalTabsView tabs(&f.manager, &f.themeStore);
    // The spy is attached before any session opens so that every title change is counted.
    QSignalSpy titles(&tabs, &TerminalTabsView::windowTitlesChanged);
    TerminalSession* a = f.open(QStringLiteral("Db"));
    // Web is opened last and still connecting, so it is the current session and its status leads
    // the subtitle.
    TerminalSession* b = f.open(QStringLiteral("Web"), SessionStatus::connecting());
    QVERIFY(!tabs.isShowingEmptyState());
    QVERIFY(tabs.tabStrip()->isVisibleTo(&tabs));
    QVERIFY(tabs.panesAction()->isEnabled());
    QCOMPARE(tabs.tabStrip()->tabButtons().size(), 2);
    QCOMPARE(tabs.currentSession(), b);
    // Without a set title, the title is user@host. The subtitle is the status followed by " · "
    // and the host.
    QCOMPARE(tabs.windowTitleText(), QStringLiteral("alice@web.example"));
    QCOMPARE(tabs.windowSubtitle(), QStringLiteral("Connecting… · web.example"));

    f.manager.selectSession(a);
    QCOMPARE(tabs.windowTitleText(), QStringLiteral("alice@db.example"));
    // A title set on the session replaces the user@host form.
    a->setTitle(QStringLiteral("vim notes.txt"));
    QCOMPARE(tabs.windowTitleText(), QStringLiteral("vim notes.txt"));
    // At least three title changes follow from the opens, the selection and the retitle.
    QVERIFY(titles.size() >= 3);

    // The last session closes: empty state, title back to "Brisvane", and a
    // later session finds fresh dividers.
    SplitPaneView* firstPanes = tabs.splitPaneView();
    QVERIFY(firstPanes);
    f.manager.closeSession(a);
    f.manager.closeSession(b);
    QVERIFY(tabs.isShowingEmptyState());
    // The split pane view is removed along with the last session.
    QVERIFY(!tabs.splitPaneView());
    QCOMPARE(tabs.windowTitleText(), QStringLiteral("Brisvane"));
    QVERIFY(!tabs.panesAction()->isEnabled());
    f.open(QStringLiteral("Db"));
    QVERIFY(tabs.splitPaneView());
    // The pane view made for the new session starts with its horizontal divider at 0.5.
    QCOMPARE(tabs.splitPaneView()->horizontalFraction(), 0.5);
}

void TerminalTabsViewTest::subtitles_data()
{
    // A server subtitle is its status and host, and ignores any folder (the failed row sets /tmp).
    // A connected local session shows its folder with the home path turned into "~" only when the
    // folder is home or lies under it. A local session that is not connected shows only its
    // status.
    QTest::addColumn<bool>("local");
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("subtitle");

    const QString home = QDir::homePath();
    QTest::newRow("server connected") << false << SessionStatus::connected() << "" << "Connected · db.example";
    QTest::newRow("server failed") << false << SessionStatus::failed(QStringLiteral("x")) << "/tmp"
                                   << "Failed · db.example";
    QTest::newRow("local in a home subfolder") << true << SessionStatus::connected() << home + "/src" << "~/src";
    QTest::newRow("local at home") << true << SessionStatus::connected() << home << "~";
    QTest::newRow("local elsewhere") << true << SessionStatus::connected() << "/var/log" << "/var/log";
    // home + "-old" shares the home path as a prefix but is not inside it, so it is shown in full.
    QTest::newRow("local next to home") << true << SessionStatus::connected() << home + "-old" << home + "-old";
    QTest::newRow("local connecting") << true << SessionStatus::connecting() << home + "/src" << "Connecting…";
    // A connected local session with no folder falls back to the status word.
    QTest::newRow("local without folder") << true << SessionStatus::connected() << "" << "Connected";
}

void TerminalTabsViewTest::subtitles()
{
    QFETCH(bool, local);
    QFETCH(SessionStatus, status);
    QFETCH(QString, directory);
    QFETCH(QString, subtitle);

    // The profile has host db.example, which the server rows expect to see.
    auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Db"), QStringLiteral("db.example"),
                                             22, QStringLiteral("alice"), local ? AuthType::local : AuthType::password);
    // The session is built directly, without the manager, because subtitleFor needs only the
    // session.
    TerminalSession session(profile);
    session.setStatus(status);
    // An empty entry in the table means the folder is never set.
    if (!directory.isEmpty())
        session.setCurrentDirectory(directory);
    QCOMPARE(TerminalTabsView::subtitleFor(&session), subtitle);
    // Without a session the subtitle is a null string.
    QCOMPARE(TerminalTabsView::subtitleFor(nullptr), QString());
}

void TerminalTabsViewTest::panesMenu()
{
    SurfaceFixture f;
    TerminalTabsView tabs(&f.manager, &f.themeStore);
    f.open(QStringLiteral("Db"));
    QAction* panes = tabs.panesAction();
    QCOMPARE(panes->text(), QStringLiteral("Panes"));
    QCOMPARE(panes->toolTip(), QStringLiteral("Split Panes"));
    // The button is made without a parent, so the unique_ptr deletes it. Its default action is the
    // shared panes action.
    std::unique_ptr<QToolButton> button(tabs.createPanesButton(nullptr));
    QCOMPARE(button->accessibleName(), QStringLiteral("Split Pane Layout"));
    QCOMPARE(button->defaultAction(), panes);
    QStringList items;
    for (QAction* item : tabs.panesMenu()->actions())
        items.append(item->text());
    // The four layouts are listed in this order, and Single starts checked.
    QCOMPARE(items, (QStringList{"Single", "Split Horizontal", "Split Vertical", "2×2 Grid"}));
    QVERIFY(tabs.panesMenu()->actions()[0]->isChecked());

    // Triggering the fourth item sets the grid layout on the manager and moves the single check
    // mark to that item.
    tabs.panesMenu()->actions()[3]->trigger();
    QCOMPARE(f.manager.splitLayout(), SplitLayout::grid);
    QVERIFY(tabs.panesMenu()->actions()[3]->isChecked());
    QVERIFY(!tabs.panesMenu()->actions()[0]->isChecked());
    // The layout set elsewhere (a menu command) shows in the menu too.
    f.manager.setSplitLayout(SplitLayout::vertical);
    QVERIFY(tabs.panesMenu()->actions()[2]->isChecked());
}

void TerminalTabsViewTest::switcherTexts_data()
{
    // The switcher's texts end in three full stops, not the single ellipsis character used
    // elsewhere. A failed status carries its message. The idle dot here has no alpha set.
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("dot");

    QTest::newRow("reconnecting") << SessionStatus::reconnecting(2) << "Reconnecting (2)..." << QColor(255, 204, 0);
    QTest::newRow("disconnected") << SessionStatus::disconnected(DisconnectReason::networkLost) << "Disconnected"
                                  << QColor(255, 59, 48);
    QTest::newRow("failed") << SessionStatus::failed(QStringLiteral("Connection timed out"))
                            << "Failed: Connection timed out" << QColor(255, 59, 48);
    QTest::newRow("idle") << SessionStatus::idle() << "Idle" << QColor(142, 142, 147);
    QTest::newRow("connecting") << SessionStatus::connecting() << "Connecting..." << QColor(255, 204, 0);
    QTest::newRow("connected") << SessionStatus::connected() << "Connected" << QColor(52, 199, 89);
}

void TerminalTabsViewTest::switcherTexts()
{
    QFETCH(SessionStatus, status);
    QFETCH(QString, text);
    QFETCH(QColor, dot);
    QCOMPARE(SessionSwitcherSheet::statusText(status), text);
    QCOMPARE(statusDotColor(status), dot);
}

void TerminalTabsViewTest::switcherRows()
{
    SurfaceFixture f;
    TerminalSession* a = f.open(QStringLiteral("A"));
    TerminalSession* b = f.open(QStringLiteral("B"), SessionStatus::failed(QStringLiteral("Connection timed out")));
    TerminalSession* c = f.open(QStringLiteral("C"));
    // The failed session b is made active before the view exists, so the sheet has to pick up the
    // current selection.
    f.manager.selectSession(b);
    TerminalTabsView tabs(&f.manager, &f.themeStore);
    tabs.resize(800, 500);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    // The sheet is reached through the host after it has been shown.
    tabs.showSessionSwitcher();
    SessionSwitcherSheet* sheet = tabs.sessionSwitcher();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Sessions"));
    QCOMPARE(sheet->list()->count(), 3);
    // Rows follow the manager's order. Child labels are found by object name, and only the active
    // row, b at row 1, has a checkmark label.
    for (int row = 0; row < 3; ++row) {
        QWidget* widget = sheet->list()->itemWidget(sheet->list()->item(row));
        QCOMPARE(widget->findChild<QLabel*>(QStringLiteral("title"))->text(), f.manager.sessions()[row]->title());
        QCOMPARE(widget->findChild<QLabel*>(QStringLiteral("checkmark")) != nullptr, row == 1);
    }
    QCOMPARE(sheet->list()->itemWidget(sheet->list()->item(1))->findChild<QLabel*>(QStringLiteral("status"))->text(),
             QStringLiteral("Failed: Connection timed out"));
    QVERIFY(saveScreenshot(sheet, QStringLiteral("session-switcher.png")));

    // Moving the first row to the end makes it the last tab; the checkmark
    // stays with its session.
    sheet->list()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3);
    QCOMPARE(f.manager.sessions(), (QList<TerminalSession*>{b, c, a}));
    // The rows are rebuilt after the move; b is now at row 0 and keeps its checkmark.
    QTRY_COMPARE(sheet->sessionAt(0), b);
    QVERIFY(sheet->list()->itemWidget(sheet->list()->item(0))->findChild<QLabel*>(QStringLiteral("checkmark")));

    // Closing a row that is not the last leaves the sheet open.
    sheet->closeRow(1);
    QCOMPARE(f.manager.sessions(), (QList<TerminalSession*>{b, a}));
    QVERIFY(sheet->isVisible());
    QTRY_COMPARE(sheet->list()->count(), 2);

    // Choosing a row selects its session and closes the sheet.
    sheet->chooseRow(1);
    QCOMPARE(f.manager.activeSession(), a);
    QTRY_VERIFY(!tabs.sessionSwitcher());

    // Closing the last session from the sheet closes it.
    f.manager.closeSession(b);
    tabs.showSessionSwitcher();
    sheet = tabs.sessionSwitcher();
    QCOMPARE(sheet->list()->count(), 1);
    sheet->closeRow(0);
    QVERIFY(f.manager.sessions().isEmpty());
    QTRY_VERIFY(!tabs.sessionSwitcher());
}

void TerminalTabsViewTest::newSessionSheet()
{
    SurfaceFixture f;
    TerminalTabsView tabs(&f.manager, &f.themeStore);
    tabs.resize(800, 500);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    // A QPointer shows whether the label gets deleted along the way.
    QPointer<QLabel> list = new QLabel(QStringLiteral("connections"));
    tabs.setNewSessionContent(list);
    tabs.showNewSessionSheet();
    QDialog* sheet = tabs.newSessionSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), QStringLiteral("New Session"));
    // The given content is reparented into the sheet's window.
    QCOMPARE(list->window(), sheet);
    // findChild returns the first push button found, and that must be the Cancel button.
    auto* cancel = sheet->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));

    // A session opened while it is shown closes it; the list survives.
    f.open(QStringLiteral("Db"));
    QTRY_VERIFY(!tabs.newSessionSheet());
    QVERIFY(list);
    QVERIFY(!list->parent());
    delete list.data();
}

void TerminalTabsViewTest::screenshots()
{
    SurfaceFixture f;
    // The host is made on the heap because the window takes it as its central widget and owns it.
    auto* tabs = new TerminalTabsView(&f.manager, &f.themeStore);
    Window window(tabs);
    window.resize(1180, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A short wait lets the window paint before the screenshot.
    QTest::qWait(50);
    QVERIFY(saveScreenshot(&window, QStringLiteral("terminal-empty-state.png")));

    // Each entry gives a profile name, a user, a status and raw terminal output with CR LF line
    // ends and escape sequences to feed to its surface.
    struct Shell
    {
        QString name;
        QString user;
        SessionStatus status;
        QString text;
    };
    const QList<Shell> shells{
        {QStringLiteral("Build"), QStringLiteral("ci"), SessionStatus::disconnected(DisconnectReason::serverClosed),
         QStringLiteral("ci@build:~$ make -j8\r\n[ 12%] Building CXX object core/Grid.o\r\n"
                        "[ 25%] Building CXX object core/Scrollback.o\r\n[100%] Linking CXX executable app\r\n"
                        "ci@build:~$ exit\r\nlogout\r\nConnection to build.example closed.\r\n")},
        {QStringLiteral("Web"), QStringLiteral("deploy"), SessionStatus::connected(),
         QStringLiteral("deploy@web:~$ systemctl status nginx --no-pager\r\n"
                        "\x1b[32m●\x1b[0m nginx.service - A high performance web server\r\n"
                        "     Active: \x1b[1;32mactive (running)\x1b[0m since Sun 2026-12-13 08:14:02 UTC\r\n"
                        "   Main PID: 812 (nginx)\r\ndeploy@web:~$ ")},
        {QStringLiteral("Db"), QStringLiteral("alice"), SessionStatus::connected(),
         QStringLiteral("alice@db:~$ df -h /var/lib/postgresql\r\n"
                        "Filesystem      Size  Used Avail Use% Mounted on\r\n"
                        "/dev/nvme0n1p2  458G  121G  314G  28% /\r\n"
                        "alice@db:~$ \x1b[1;34mls\x1b[0m backups\r\n"
                        "2026-12-11.sql.gz  2026-12-12.sql.gz  2026-12-13.sql.gz\r\nalice@db:~$ ")},
    };
    for (const Shell& shell : shells) {
        // Each session opens through the manager, takes its status, and has its text fed straight
        // to its terminal surface.
        TerminalSession* session = f.manager.openSession(SurfaceFixture::serverProfile(shell.name, shell.user));
        session->setStatus(shell.status);
        f.viewModel(session)->terminalSurface()->feedText(shell.text);
    }
    // The grid has four panes for three sessions, so one pane is a placeholder and one pane is
    // outlined.
    f.manager.setSplitLayout(SplitLayout::grid);
    // The pane view and its root split are built later, so they are waited for.
    QTRY_VERIFY(tabs->splitPaneView() && tabs->splitPaneView()->rootSplit());
    QTest::qWait(100);
    SplitPaneView* panes = tabs->splitPaneView();
    int placeholders = 0;
    int outlined = 0;
    for (int pane = 0; pane < 4; ++pane) {
        placeholders += panes->isPlaceholder(pane) ? 1 : 0;
        outlined += panes->isOutlined(pane) ? 1 : 0;
    }
    QCOMPARE(placeholders, 1);
    QCOMPARE(outlined, 1);
    QCOMPARE(tabs->tabStrip()->tabButtons().size(), 3);
    // Db was opened last and is active; the window joins its title and subtitle with " — ".
    QCOMPARE(window.windowTitle(), QStringLiteral("alice@db.example — Connected · db.example"));
    // The pointer rests on the second tab: its close button shows.
    TabButton* hovered = tabs->tabStrip()->tabButtons()[1];
    QEnterEvent enter(QPointF(40, 10), hovered->mapToGlobal(QPointF(40, 10)), hovered->mapToGlobal(QPointF(40, 10)));
    QApplication::sendEvent(hovered, &enter);
    QVERIFY(saveScreenshot(&window, QStringLiteral("terminal-grid.png")));
}

BRISVANE_TEST_MAIN(TerminalTabsViewTest)
#include "tst_terminaltabsview.moc"
