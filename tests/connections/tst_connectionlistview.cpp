/*
 * Widget tests for the ConnectionListView sidebar. They drive the view with QTest mouse and key
 * events and check its visible items, each row's title, subtitle and status dot, the store's
 * contents and the sessions opened. ListWithSessions pairs a view with its own
 * SessionManagerViewModel over a fresh store, so opening a row can be counted in
 * manager.sessions(). Two views on one store check that saves and edits through one window show up
 * in the other. Several tests write screenshots with saveScreenshot. The header test measures text
 * contrast in a light and a dark palette.
 */
#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/ConnectionListView.h"
#include "connections/SidebarConnectionRow.h"

#include "platform/ObjectStore.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"

#include "support/ProfileStoreFiles.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

using Item = ConnectionListView::SidebarItem;
// Registers QList<SessionStatus> with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(QList<SessionStatus>)

namespace {

// WCAG contrast ratio of two colours.
double contrastRatio(const QColor& a, const QColor& b)
{
    // Relative luminance: each sRGB channel is linearised, then weighted by 0.2126, 0.7152 and
    // 0.0722 for red, green and blue.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, each plus 0.05. White (1.0) on black (0.0) gives 1.05 / 0.05 = 21, the
    // largest ratio possible.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The dark appearance, as the application's dark palette gives it.
QPalette darkAppearance()
{
    // Window also serves as AlternateBase and Button, and the list ground is the darker Base
    // colour.
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor text(0xe8, 0xe8, 0xea);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x21));
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0x7c, 0x7c, 0x82));
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// Server profiles default to port 22, user "deploy" and password auth.
ConnectionProfilePtr server(const QString& name, const QString& host, qint64 port = 22,
                            AuthType auth = AuthType::password)
{
    return ConnectionProfile::create(QUuid::createUuid(), name, host, port, QStringLiteral("deploy"), auth);
}

// Rows are named by Item values: thisComputer set for the built-in local row, or a profile id for
// a saved profile.
Item thisComputer()
{
    Item item;
    item.thisComputer = true;
    return item;
}

Item itemFor(const ConnectionProfilePtr& profile)
{
    Item item;
    item.profileID = profile->id();
    return item;
}

// Maps a test-data name to a status. Any other name, "idle" included, gives idle, and
// "reconnecting" carries attempt 2, which appears as "Reconnecting (2)…".
SessionStatus statusNamed(const QString& name)
{
    if (name == QLatin1String("connected"))
        return SessionStatus::connected();
    if (name == QLatin1String("connecting"))
        return SessionStatus::connecting();
    if (name == QLatin1String("reconnecting"))
        return SessionStatus::reconnecting(2);
    if (name == QLatin1String("failed"))
        return SessionStatus::failed(QStringLiteral("boom"));
    if (name == QLatin1String("disconnected"))
        return SessionStatus::disconnected(DisconnectReason::serverClosed);
    return SessionStatus::idle();
}

// A list over a store of `profiles` that opens sessions in its own manager.
struct ListWithSessions
{
    // Declared before view, so the store exists when view is built from *store and is destroyed
    // only after view and manager.
    std::unique_ptr<ObjectStore> store;
    SessionManagerViewModel manager;
    ConnectionListView view;

    ListWithSessions(ProfileStoreFiles& files, const QList<ConnectionProfilePtr>& profiles)
        : store(files.freshStore(profiles))
        , view(*store)
    {
        // With a manager set, opening a row starts a session in this manager instead of emitting
        // openRequested.
        view.setSessionManager(&manager);
    }
};

} // namespace

class ConnectionListViewTest : public QObject
{
    Q_OBJECT
private:
    ProfileStoreFiles m_files;
    // The style of desktops that activate an item with a single click.
    class SingleClickStyle : public QProxyStyle
    {
    public:
        // Reports single-click activation and leaves every other hint to the base style.
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returnData) const override
        {
            if (hint == SH_ItemView_ActivateItemOnSingleClick)
                return 1;
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    } m_singleClickStyle;

private Q_SLOTS:
    void statusDot_data();
    void statusDot();
    void subtitles();
    void emptyStoreAndSearch_data();
    void emptyStoreAndSearch();
    void doubleClickOpensSessions();
    void deleteSelection();
    void saveShowsInEveryWindow();
    void hoverShowsPlayButton();
    void contextMenu();
    void screenshots();
    void markedUpNameShownAsText();
    void sectionHeadersReadInLightAndDark_data();
    void sectionHeadersReadInLightAndDark();
};

void ConnectionListViewTest::statusDot_data()
{
    QTest::addColumn<QStringList>("sessions"); // statuses of the sessions on the profile, in tab order
    QTest::addColumn<QString>("label");        // the dot's help text; empty: no dot
    QTest::newRow("no session") << QStringList{} << QString();
    QTest::newRow("idle") << QStringList{"idle"} << QStringLiteral("Idle");
    // Higher-ranked statuses win whatever their tab order: connected beats failed, and failed
    // beats disconnected.
    QTest::newRow("connected beats failed") << QStringList{"failed", "connected"} << QStringLiteral("Connected");
    QTest::newRow("failed beats disconnected") << QStringList{"disconnected", "failed"} << QStringLiteral("Failed");
    // Connecting and reconnecting rank equally, so the first in tab order decides; the next row
    // reverses them to prove it.
    QTest::newRow("first of equal rank") << QStringList{"connecting", "reconnecting"} << QStringLiteral("Connecting…");
    QTest::newRow("reconnecting first") << QStringList{"reconnecting", "connecting"} << QStringLiteral("Reconnecting (2)…");
}

void ConnectionListViewTest::statusDot()
{
    QFETCH(QStringList, sessions);
    QFETCH(QString, label);
    const ConnectionProfilePtr watched = server(QStringLiteral("watched"), QStringLiteral("w.example"));
    const ConnectionProfilePtr other = server(QStringLiteral("other"), QStringLiteral("o.example"));
    ListWithSessions list(m_files, {watched, other});
    auto& [store, manager, view] = list;
    // Sessions of another profile and a local shell never count for this row.
    manager.openSession(other)->setStatus(SessionStatus::connected());
    for (const QString& name : sessions)
        manager.openSession(watched)->setStatus(statusNamed(name));

    // No status means the row shows no dot.
    const std::optional<SessionStatus> status = view.row(itemFor(watched))->status();
    QCOMPARE(status ? status->label() : QString(), label);
    QList<SessionStatus> statuses;
    for (const QString& name : sessions)
        statuses.append(statusNamed(name));
    // The static combinedStatus must give the same label for the same statuses as the row shows.
    QCOMPARE(ConnectionListView::combinedStatus(statuses) ? ConnectionListView::combinedStatus(statuses)->label()
                                                           : QString(),
             label);
    // Only local shells count for This Computer.
    QVERIFY(!view.row(thisComputer())->status());
    manager.requestLocalShell();
    // Polls, because the local shell's status may reach the row only after requestLocalShell
    // returns.
    QTRY_VERIFY(view.row(thisComputer())->status());
}

void ConnectionListViewTest::subtitles()
{
    // The subtitle is user@host; the port is added only when it is not 22, and local auth shows
    // "Local shell".
    QCOMPARE(ConnectionListView::subtitle(*server(QStringLiteral("a"), QStringLiteral("h.example"))),
             QStringLiteral("deploy@h.example"));
    QCOMPARE(ConnectionListView::subtitle(*server(QStringLiteral("a"), QStringLiteral("h.example"), 2222)),
             QStringLiteral("deploy@h.example:2222"));
    QCOMPARE(ConnectionListView::subtitle(*server(QStringLiteral("a"), QStringLiteral("localhost"), 0, AuthType::local)),
             QStringLiteral("Local shell"));
}

void ConnectionListViewTest::emptyStoreAndSearch_data()
{
    QTest::addColumn<bool>("withServers");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("rows"); // "This Computer" or profile names
    QTest::addColumn<bool>("addButton");
    QTest::addColumn<bool>("noResults");
    // The add-server button is expected only for an empty store with no search; a search that
    // hides every row shows the no-results state instead.
    QTest::newRow("empty store") << false << QString() << QStringList{"This Computer"} << true << false;
    QTest::newRow("empty store, searching") << false << QStringLiteral("zzz") << QStringList{} << false << true;
    QTest::newRow("servers") << true << QString() << QStringList{"This Computer", "Prod web", "staging"} << false << false;
    // The match ignores case, so "COMPUTER" finds "This Computer".
    QTest::newRow("COMPUTER") << true << QStringLiteral("COMPUTER") << QStringList{"This Computer"} << false << false;
    QTest::newRow("c lo") << true << QStringLiteral("r lo") << QStringList{"This Computer"} << false << false;
    // "staging" matches through its host stage.prod.example, and the rows stay in name order.
    QTest::newRow("prod by name or host") << true << QStringLiteral("prod") << QStringList{"Prod web", "staging"} << false << false;
    // Without the space, "thiscomputer" is not a substring of "This Computer", so nothing matches.
    QTest::newRow("no match") << true << QStringLiteral("thiscomputer") << QStringList{} << false << true;
}

void ConnectionListViewTest::emptyStoreAndSearch()
{
    QFETCH(bool, withServers);
    QFETCH(QString, search);
    QFETCH(QStringList, rows);
    QFETCH(bool, addButton);
    QFETCH(bool, noResults);
    QList<ConnectionProfilePtr> profiles;
    if (withServers)
        profiles = {server(QStringLiteral("staging"), QStringLiteral("stage.prod.example")),
                    server(QStringLiteral("Prod web"), QStringLiteral("web.example"))};
    const auto store = m_files.freshStore(profiles);
    ConnectionListView view(*store);
    view.resize(280, 400);
    view.show();
    QTest::keyClicks(view.searchField(), search);
    // Destroys widgets queued with deleteLater, so only the rows left after filtering are read
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList titles;
    for (const Item& item : view.visibleItems())
        titles.append(view.row(item)->title());
    QCOMPARE(titles, rows);
    QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("addServerButton")) != nullptr, addButton);
    QCOMPARE(view.isShowingNoResults(), noResults);
    // Only the empty-store and no-match rows save screenshots.
    if (QLatin1String(QTest::currentDataTag()) == QLatin1String("empty store"))
        QVERIFY(saveScreenshot(&view, QStringLiteral("sidebar-empty.png")));
    if (QLatin1String(QTest::currentDataTag()) == QLatin1String("no match"))
        QVERIFY(saveScreenshot(&view, QStringLiteral("sidebar-no-results.png")));
}

void ConnectionListViewTest::doubleClickOpensSessions()
{
    const ConnectionProfilePtr web = server(QStringLiteral("web"), QStringLiteral("web.example"));
    const ConnectionProfilePtr savedLocal = server(QStringLiteral("My shell"), QStringLiteral("localhost"), 0, AuthType::local);
    ListWithSessions list(m_files, {web, savedLocal});
    auto& [store, manager, view] = list;
    view.resize(280, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Clicks, then double-clicks, at the row's centre mapped into viewport coordinates, as a user
    // would.
    auto doubleClick = [&view](const Item& item) {
        SidebarConnectionRow* row = view.row(item);
        QVERIFY(row);
        const QPoint centre = row->mapTo(view.list()->viewport(), row->rect().center());
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(view.list()->viewport(), Qt::LeftButton, {}, centre);
    };
    // One click only selects, also where the desktop activates items with one.
    view.list()->setStyle(&m_singleClickStyle);
    // A single click here must select the row but open nothing, even under the single-click style.
    const QPoint webCentre = view.row(itemFor(web))->mapTo(view.list()->viewport(), view.row(itemFor(web))->rect().center());
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, webCentre);
    QCOMPARE(view.selectedItems(), QList<Item>{itemFor(web)});
    QVERIFY(manager.sessions().isEmpty());
    doubleClick(itemFor(web));
    QCOMPARE(manager.sessions().size(), 1);
    QCOMPARE(manager.sessions().last()->profile(), web);
    doubleClick(itemFor(web)); // a second tab on the same profile
    QCOMPARE(manager.sessions().size(), 2);
    doubleClick(thisComputer());
    QCOMPARE(manager.sessions().size(), 3);
    QCOMPARE(manager.sessions().last()->profile()->authType(), AuthType::local);
    // A saved local profile opens a fresh local shell, and its row has no dot.
    doubleClick(itemFor(savedLocal));
    QCOMPARE(manager.sessions().size(), 4);
    // The new session has a fresh local profile, not the saved one.
    QVERIFY(manager.sessions().last()->profile() != savedLocal);
    QVERIFY(!view.row(itemFor(savedLocal))->status());

    // Return opens every selected row.
    view.setSelectedItems({itemFor(web), thisComputer()});
    view.list()->setFocus();
    // NoUpdate moves the current item without changing the two-row selection, so Return acts on
    // both rows.
    view.list()->setCurrentItem(view.list()->selectedItems().first(), 0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(view.list(), Qt::Key_Return);
    // Four sessions already open plus one each for web and This Computer gives 6.
    QCOMPARE(manager.sessions().size(), 6);

    // Without a session manager the view asks its owner.
    ConnectionListView lone(*store);
    QSignalSpy requested(&lone, &ConnectionListView::openRequested);
    // With no manager, open() emits openRequested once for the call.
    lone.open({itemFor(web)});
    QCOMPARE(requested.size(), 1);
}

void ConnectionListViewTest::deleteSelection()
{
    const ConnectionProfilePtr a = server(QStringLiteral("a"), QStringLiteral("a.example"));
    const ConnectionProfilePtr b = server(QStringLiteral("b"), QStringLiteral("b.example"));
    const ConnectionProfilePtr c = server(QStringLiteral("c"), QStringLiteral("c.example"));
    const auto store = m_files.freshStore({a, b, c});
    ConnectionListView view(*store);
    view.show();
    // This Computer is selected too, but only profiles a and c can be deleted, which leaves b in
    // the store.
    view.setSelectedItems({thisComputer(), itemFor(a), itemFor(c)});
    view.list()->setFocus();
    // Backspace is not Delete: nothing goes.
    QTest::keyClick(view.list(), Qt::Key_Backspace);
    QCOMPARE(store->fetch<ConnectionProfile>().size(), 3);
    QTest::keyClick(view.list(), Qt::Key_Delete);
    QCOMPARE(view.visibleItems(), (QList<Item>{thisComputer(), itemFor(b)}));
    QVERIFY(view.selectedItems().isEmpty());
    QCOMPARE(store->fetch<ConnectionProfile>().size(), 1);
}

void ConnectionListViewTest::saveShowsInEveryWindow()
{
    const auto store = m_files.freshStore();
    ConnectionListView window1(*store);
    ConnectionListView window2(*store);
    window1.show();
    window1.showAddSheet();
    ConnectionEditorSheet* sheet = window1.presentedEditor();
    QVERIFY(sheet);
    // The sheet is modal to its window only.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    sheet->setDestination(ConnectionEditorSheet::Destination::thisComputer);
    QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("nameField")), QStringLiteral("Shell"));
    sheet->saveConnection();
    QTRY_VERIFY(!window1.presentedEditor());
    // window2 was never touched; it picks up the new profile from the shared store, after This
    // Computer.
    QCOMPARE(window2.visibleItems().size(), 2);
    QCOMPARE(window2.row(window2.visibleItems().last())->title(), QStringLiteral("Shell"));

    // Editing through the other window renames the row in both.
    const ConnectionProfilePtr saved = window2.model()->profiles().first();
    window2.editProfile(saved);
    ConnectionEditorSheet* edit = window2.presentedEditor();
    QVERIFY(edit);
    QLineEdit* name = edit->findChild<QLineEdit*>(QStringLiteral("nameField"));
    // Selects the old name so the typed text replaces it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Renamed"));
    edit->saveConnection();
    QTRY_VERIFY(!window2.presentedEditor());
    QCOMPARE(window1.row(window1.visibleItems().last())->title(), QStringLiteral("Renamed"));
}

void ConnectionListViewTest::hoverShowsPlayButton()
{
    const ConnectionProfilePtr web = server(QStringLiteral("web"), QStringLiteral("web.example"));
    ListWithSessions list(m_files, {web});
    auto& [store, manager, view] = list;
    view.show();
    manager.openSession(web)->setStatus(SessionStatus::connected());
    SidebarConnectionRow* row = view.row(itemFor(web));
    // isVisibleTo checks the button against its row, so the result does not depend on the window
    // being on screen.
    QVERIFY(!row->connectButton()->isVisibleTo(row));
    row->setHovering(true);
    QVERIFY(row->connectButton()->isVisibleTo(row));
    QCOMPARE(row->connectButton()->accessibleName(), QStringLiteral("Connect to web"));
    row->connectButton()->click();
    // One session was open already, so the button's click makes 2.
    QCOMPARE(manager.sessions().size(), 2);
}

void ConnectionListViewTest::contextMenu()
{
    const ConnectionProfilePtr web = server(QStringLiteral("web"), QStringLiteral("web.example"));
    ListWithSessions list(m_files, {web});
    auto& [store, manager, view] = list;
    view.show();

    auto titles = [](QMenu* menu) {
        QStringList result;
        for (QAction* action : menu->actions())
            result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    };
    // The caller owns the returned menu; unique_ptr deletes it. This Computer offers only Connect.
    std::unique_ptr<QMenu> local(view.makeContextMenu(thisComputer(), nullptr));
    QCOMPARE(titles(local.get()), QStringList{"Connect"});
    std::unique_ptr<QMenu> menu(view.makeContextMenu(itemFor(web), nullptr));
    QCOMPARE(titles(menu.get()), (QStringList{"Connect", "Edit…", "-", "Delete"}));

    // Actions by index: 0 Connect, 1 Edit…, 2 separator, 3 Delete.
    menu->actions().at(0)->trigger();
    QCOMPARE(manager.sessions().size(), 1);
    menu->actions().at(1)->trigger();
    QVERIFY(view.presentedEditor());
    QCOMPARE(view.presentedEditor()->profile(), web);
    view.presentedEditor()->reject();
    // Polls, because the sheet closes after reject() returns.
    QTRY_VERIFY(!view.presentedEditor());
    menu->actions().at(3)->trigger();
    QCOMPARE(view.visibleItems(), QList<Item>{thisComputer()});
    // Sessions open on a deleted profile stay open.
    QCOMPARE(manager.sessions().size(), 1);
}

void ConnectionListViewTest::screenshots()
{
    const ConnectionProfilePtr web = server(QStringLiteral("Production web"), QStringLiteral("web1.example.com"));
    const ConnectionProfilePtr db = server(QStringLiteral("Database"), QStringLiteral("10.0.4.12"), 2222);
    ListWithSessions list(m_files, {web, db});
    auto& [store, manager, view] = list;
    // One connected and one failed session put two different dots in the screenshot.
    manager.openSession(web)->setStatus(SessionStatus::connected());
    manager.openSession(db)->setStatus(SessionStatus::failed(QStringLiteral("x")));
    view.resize(260, 420);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSelectedItems({itemFor(web)});
    QVERIFY(saveScreenshot(&view, QStringLiteral("sidebar.png")));

    view.showAddSheet();
    ConnectionEditorSheet* sheet = view.presentedEditor();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    sheet->resize(520, 600);
    // Lets the event loop handle the resize before the sheet is grabbed.
    QTest::qWait(50);
    QVERIFY(saveScreenshot(sheet, QStringLiteral("connection-editor-new.png")));
    sheet->reject();
}

void ConnectionListViewTest::sectionHeadersReadInLightAndDark_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The "Local" and "Servers" headers stand out from the list in either
// appearance, also when it changes while the list is shown.
void ConnectionListViewTest::sectionHeadersReadInLightAndDark()
{
    QFETCH(bool, dark);
    // The palette is application-wide, so the original is kept and restored at the end.
    const QPalette before = QApplication::palette();
    ListWithSessions list(m_files, {server(QStringLiteral("Production web"), QStringLiteral("web1.example.com"))});
    ConnectionListView& view = list.view;
    view.resize(260, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (dark)
        QApplication::setPalette(darkAppearance());
    // Gives the palette change time to reach the list before the viewport is grabbed.
    QTest::qWait(20);
    QTreeWidget* tree = view.list();
    // The two top-level items are the section headers; the rows are their children.
    QCOMPARE(tree->topLevelItemCount(), 2);
    const QImage image = tree->viewport()->grab().toImage();
    // Read after any palette change, so the ground matches the appearance being tested.
    const QColor ground = tree->palette().color(QPalette::Base);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* header = tree->topLevelItem(i);
        const QRect rect = tree->visualItemRect(header);
        // The ink of the header's text: the pixel farthest from the ground.
        QColor ink = ground;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Keeps the pixel whose lightness differs most from the ground, taken as the
                // colour of the header's text.
                if (std::abs(pixel.lightness() - ground.lightness()) > std::abs(ink.lightness() - ground.lightness()))
                    ink = pixel;
            }
        }
        const double ratio = contrastRatio(ink, ground);
        // 4.5:1 is the WCAG minimum contrast for normal-size text.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                              .arg(header->text(0), ink.name(), ground.name())
                                              .arg(ratio, 0, 'f', 1)));
    }
    QVERIFY(saveScreenshot(&view, dark ? QStringLiteral("sidebar-headers-dark.png") : QStringLiteral("sidebar-headers.png")));
    QApplication::setPalette(before);
}

void ConnectionListViewTest::markedUpNameShownAsText()
{
    // Both the name and the host carry markup tags that must appear as literal characters.
    const ConnectionProfilePtr marked = server(QStringLiteral("<b>x</b>"), QStringLiteral("<i>h</i>.example"));
    const auto store = m_files.freshStore({marked});
    ConnectionListView view(*store);
    view.resize(260, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    SidebarConnectionRow* row = view.row(itemFor(marked));
    QVERIFY(row);
    QStringList shown;
    for (QLabel* label : row->findChildren<QLabel*>()) {
        // Labels with no text are skipped, so only the title and subtitle are compared.
        if (label->text().isEmpty())
            continue;
        QCOMPARE(label->textFormat(), Qt::PlainText);
        shown.append(label->text());
    }
    // The subtitle keeps the host's tags as text after the "deploy@" prefix.
    QCOMPARE(shown, (QStringList{QStringLiteral("<b>x</b>"), QStringLiteral("deploy@<i>h</i>.example")}));
    QVERIFY(saveScreenshot(&view, QStringLiteral("sidebar-marked-up-name.png")));
}

BRISVANE_TEST_MAIN(ConnectionListViewTest)
#include "tst_connectionlistview.moc"
