/*
 * Exercises the tab strip against the session manager of a SurfaceFixture. It checks that tabs
 * appear, reorder, select and close as the manager's sessions change. It checks that the new-tab
 * button's click and held menu open local shells or server profiles, or emit a request. It also
 * covers the dot colour for each status and the scrolling of tabs that overflow. Some tests build
 * the strip after their sessions exist and others before, so both the strip's first fill from
 * existing sessions and its live updates are covered. Each data-driven test pairs a _data slot
 * that adds rows with a slot that fetches them.
 */
#include "terminal/TabStrip.h"

#include "terminal/TabButton.h"

#include "platform/ObjectStore.h"

#include "SurfaceTestSupport.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// QtTest runs each private slot as a test in declaration order. A slot that has a matching _data
// slot runs once for each row added there.
class TabStripTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropRule_data();
    void dropRule();
    void tabsFollowTheManager();
    void clickSelectsAndCloseButtonCloses();
    void newTabMenu_data();
    void newTabMenu();
    void newTabMenuFromTheStore();
    void newTabClickOpensLocalShell();
    void dotColours_data();
    void dotColours();
    void manyTabsScrollAndKeepTheNewTabButton();
};

// Sessions A, B and C are opened in that order. Each row gives the dragged name, the tab it is
// dropped on, the resulting manager order and whether the drop is taken. The accepted rows show
// the dragged session moving to the target's index whichever way it travels: A on C gives BCA, and
// C on A gives CAB.
void TabStripTest::dropRule_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("A on C") << "A" << "C" << "BCA" << true;
    QTest::newRow("C on A") << "C" << "A" << "CAB" << true;
    QTest::newRow("A on B") << "A" << "B" << "BAC" << true;
    QTest::newRow("B on A") << "B" << "A" << "BAC" << true;
    QTest::newRow("C on B") << "C" << "B" << "ACB" << true;
    // A drop on its own tab is refused and the order stays ABC.
    QTest::newRow("on itself") << "B" << "B" << "ABC" << false;
    // Payloads that no open session owns are refused and change nothing: plain text, empty text,
    // or (as "gone" below) a freshly made id.
    QTest::newRow("not an id") << "hello" << "A" << "ABC" << false;
    QTest::newRow("empty text") << "" << "A" << "ABC" << false;
    QTest::newRow("closed session") << "gone" << "A" << "ABC" << false;
}

void TabStripTest::dropRule()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QString, order);
    QFETCH(bool, accepted);

    // byName maps each letter to its session, so the manager's order can be spelled back out as
    // letters afterwards.
    SurfaceFixture f;
    QHash<QString, TerminalSession*> byName;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        byName.insert(name, f.open(name));
    // A drop must not change which session is active, so the active session is noted before the
    // drop.
    TerminalSession* active = f.manager.activeSession();
    TabStrip strip(&f.manager);

    // Known names are turned into their session's id without braces. "gone" becomes a new id in
    // the default braced form. Any other text is sent unchanged.
    QString payload = dragged;
    if (byName.contains(dragged))
        payload = byName[dragged]->id().toString(QUuid::WithoutBraces);
    else if (dragged == QLatin1String("gone"))
        payload = QUuid::createUuid().toString();

    // Through the tab, as a drop does it.
    TabButton* targetTab = nullptr;
    // The target tab is found by its session rather than by position, because the strip's order is
    // what is under test.
    for (TabButton* tab : strip.tabButtons()) {
        if (tab->session() == byName[target])
            targetTab = tab;
    }
    // onDrop is a callable member of the tab. The test calls it directly with the payload, as a
    // real drop would.
    QVERIFY(targetTab && targetTab->onDrop);
    const QList<TabButton*> before = strip.tabButtons();
    QCOMPARE(targetTab->onDrop(payload), accepted);
    // The tabs themselves stay (a dragged tab is still in its drag), in the
    // new order.
    const QList<TabButton*> after = strip.tabButtons();
    // Compared as sets: a reorder moves the existing button objects rather than destroying and
    // rebuilding them.
    QCOMPARE(QSet<TabButton*>(after.begin(), after.end()), QSet<TabButton*>(before.begin(), before.end()));

    // byName.key turns each session in manager order back into its letter, for example B, C, A
    // gives "BCA".
    QString names;
    for (TerminalSession* session : f.manager.sessions())
        names += byName.key(session);
    QCOMPARE(names, order);
    QCOMPARE(f.manager.activeSession(), active);
    // The relayout is waited for. Afterwards each tab must sit at the same index as its session in
    // the manager.
    QTRY_COMPARE(strip.tabButtons().size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(strip.tabButtons()[i]->session(), f.manager.sessions()[i]);
}

void TabStripTest::tabsFollowTheManager()
{
    SurfaceFixture f;
    TabStrip strip(&f.manager);
    // The strip keeps its height of 34 even before any tab exists.
    QCOMPARE(strip.height(), 34);
    QVERIFY(strip.tabButtons().isEmpty());

    TerminalSession* a = f.open(QStringLiteral("A"));
    TerminalSession* b = f.open(QStringLiteral("B"));
    QCOMPARE(strip.tabButtons().size(), 2);
    for (TabButton* tab : strip.tabButtons()) {
        // Each tab widget is 182 px wide while its drawn tab rect is 180 px, so 2 px of the widget
        // lie outside the tab shape.
        QCOMPARE(tab->size(), QSize(182, 26));
        QCOMPARE(tab->tabRect().size(), QSize(180, 26));
        // The session opened last, b, is the active one.
        QCOMPARE(tab->isActive(), tab->session() == b);
    }
    // Selecting on the manager alone moves the active flag to the first tab.
    f.manager.selectSession(a);
    QVERIFY(strip.tabButtons()[0]->isActive());
    QVERIFY(!strip.tabButtons()[1]->isActive());

    // A long title is shortened in the middle; the tab keeps its width.
    a->setTitle(QStringLiteral("deploy@build-server-with-a-very-long-name.internal.example.org"));
    TabButton* tab = strip.tabButtons()[0];
    // The shortened title keeps its head ("deploy") and tail ("org") and puts an ellipsis between
    // them, while the tab stays at 182 px.
    QVERIFY(tab->shownTitle().contains(QStringLiteral("…")));
    QVERIFY(tab->shownTitle().startsWith(QStringLiteral("deploy")));
    QVERIFY(tab->shownTitle().endsWith(QStringLiteral("org")));
    QCOMPARE(tab->width(), 182);
    // Both texts are built from the full title plus the status word. The tooltip joins them with "
    // — " and the accessible name with ", ".
    QCOMPARE(tab->toolTipText(), a->title() + QStringLiteral(" — Connected"));
    QCOMPARE(tab->accessibleName(), a->title() + QStringLiteral(", Connected"));
}

void TabStripTest::clickSelectsAndCloseButtonCloses()
{
    SurfaceFixture f;
    TerminalSession* a = f.open(QStringLiteral("A"));
    f.open(QStringLiteral("B"));
    // The strip is built after both sessions exist, so its tabs come from the manager's existing
    // list.
    TabStrip strip(&f.manager);
    strip.resize(600, 34);
    strip.show();
    // The strip is shown and exposed so that mouse events land on real widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&strip));

    TabButton* first = strip.tabButtons()[0];
    // b was active as the last session opened; a click anywhere on the first tab selects a.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    QCOMPARE(f.manager.activeSession(), a);

    // Without the pointer over it the close button is not there: a click
    // on its place selects.
    QEvent leave(QEvent::Leave);
    // A Leave event clears hovering. The press and release at the close button's place then count
    // as a selection, and both sessions remain.
    QApplication::sendEvent(first, &leave);
    QVERIFY(!first->isHovering());
    QTest::mousePress(first, Qt::LeftButton, {}, first->closeButtonRect().center());
    QTest::mouseRelease(first, Qt::LeftButton, {}, first->closeButtonRect().center());
    QCOMPARE(f.manager.sessions().size(), 2);

    // An enter event at the close button's centre turns hovering on, so the same click now closes
    // session a.
    QEnterEvent enter(first->closeButtonRect().center(), first->mapToGlobal(first->closeButtonRect().center()),
                      first->mapToGlobal(first->closeButtonRect().center()));
    QApplication::sendEvent(first, &enter);
    QVERIFY(first->isHovering());
    QTest::mouseClick(first, Qt::LeftButton, {}, first->closeButtonRect().center());
    QCOMPARE(f.manager.sessions().size(), 1);
    QVERIFY(!f.manager.sessions().contains(a));
    // The removal of the closed tab's button is waited for rather than checked at once.
    QTRY_COMPARE(strip.tabButtons().size(), 1);
}

void TabStripTest::newTabMenu_data()
{
    // A "local:" prefix marks a local-auth profile whose name is the rest of the entry. Other
    // entries become password profiles. Local profiles never appear in the menu, "-" stands for a
    // separator, and server names sit between the two separators.
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("servers") << QStringList{"local:Local Shell", "Alpha", "Beta"}
                             << QStringList{"New Local Shell", "-", "Alpha", "Beta", "-", "New Server Connection…"};
    QTest::newRow("only local profiles") << QStringList{"local:Local Shell"}
                                         << QStringList{"New Local Shell", "-", "New Server Connection…"};
    // With no server profiles the menu keeps only the two fixed items with one separator between
    // them.
    QTest::newRow("no profiles") << QStringList{} << QStringList{"New Local Shell", "-", "New Server Connection…"};
}

void TabStripTest::newTabMenu()
{
    QFETCH(QStringList, profiles);
    QFETCH(QStringList, items);

    SurfaceFixture f;
    TabStrip strip(&f.manager);
    // mid(6) drops the six characters of "local:" to leave the profile name.
    QList<ConnectionProfilePtr> list;
    for (const QString& entry : profiles) {
        const bool local = entry.startsWith(QLatin1String("local:"));
        list.append(ConnectionProfile::create(QUuid::createUuid(), local ? entry.mid(6) : entry,
                                              QStringLiteral("h.example"), 22, QStringLiteral("alice"),
                                              local ? AuthType::local : AuthType::password));
    }
    // The provider captures the list by value, and the strip asks it for profiles when it fills
    // the menu.
    strip.setProfilesProvider([list] { return list; });
    QCOMPARE(strip.newTabButton()->toolTip(), QStringLiteral("New local shell (click and hold for servers)"));
    QCOMPARE(strip.newTabButton()->accessibleName(), QStringLiteral("New Tab"));
    // With DelayedPopup a plain click runs the button's own action and a held press opens the
    // menu, as the tooltip says.
    QCOMPARE(strip.newTabButton()->popupMode(), QToolButton::DelayedPopup);

    // The menu is filled explicitly before its actions are read.
    strip.populateNewTabMenu();
    QStringList texts;
    for (QAction* action : strip.newTabMenu()->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, items);

    QSignalSpy asked(&strip, &TabStrip::newServerConnectionRequested);
    // In every row the last action is "New Server Connection…". Triggering it only emits the
    // request and opens no session.
    strip.newTabMenu()->actions().last()->trigger();
    QCOMPARE(asked.size(), 1);
    QVERIFY(f.manager.sessions().isEmpty());

    // Only the "servers" row lists Beta. Since the texts matched, its index in items is also its
    // index among the menu's actions.
    if (items.contains(QStringLiteral("Beta"))) {
        QAction* beta = strip.newTabMenu()->actions()[items.indexOf(QStringLiteral("Beta"))];
        beta->trigger();
        QCOMPARE(f.manager.sessions().size(), 1);
        QCOMPARE(f.manager.sessions().first()->profile()->name(), QStringLiteral("Beta"));
    }
}

void TabStripTest::newTabMenuFromTheStore()
{
    SurfaceFixture f;
    // The store is a file in the fixture's directory. It knows only the connection profile entity.
    ObjectStore store(f.dir.filePath(QStringLiteral("profiles.sqlite")), {ConnectionProfile::entityDescription()});
    store.open();
    // Zeta is inserted before Alpha, yet the menu lists Alpha first, so server names are sorted.
    // The local profile inserted next is left out of the menu.
    for (const QString& name : {QStringLiteral("Zeta"), QStringLiteral("Alpha")})
        store.insert(SurfaceFixture::serverProfile(name));
    store.insert(ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local"), QStringLiteral("127.0.0.1"),
                                           22, QStringLiteral("root"), AuthType::local));
    store.save();
    // No provider is set on this strip, so the profiles come from the store attached to the
    // manager.
    f.manager.setObjectStore(&store);

    TabStrip strip(&f.manager);
    strip.populateNewTabMenu();
    QStringList texts;
    for (QAction* action : strip.newTabMenu()->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"New Local Shell", "-", "Alpha", "Zeta", "-", "New Server Connection…"}));

    // A closed store offers the menu without servers.
    store.close();
    // With the store closed, only "New Local Shell", the separator and "New Server Connection…"
    // remain: three actions.
    strip.populateNewTabMenu();
    QCOMPARE(strip.newTabMenu()->actions().size(), 3);
    // The store is declared after the fixture, so it is destroyed first. The manager is detached
    // from it before that happens.
    f.manager.setObjectStore(nullptr);
}

void TabStripTest::newTabClickOpensLocalShell()
{
    SurfaceFixture f;
    TabStrip strip(&f.manager);
    // A plain click, with no hold, opens a local-auth session titled "Local Shell".
    strip.newTabButton()->click();
    QCOMPARE(f.manager.sessions().size(), 1);
    QCOMPARE(f.manager.sessions().first()->profile()->authType(), AuthType::local);
    QCOMPARE(f.manager.sessions().first()->title(), QStringLiteral("Local Shell"));
}

void TabStripTest::dotColours_data()
{
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<QColor>("colour");

    // Idle uses this colour with its alpha set to 0.4.
    QColor grey(142, 142, 147);
    grey.setAlphaF(0.4);
    QTest::newRow("connected") << SessionStatus::connected() << QColor(52, 199, 89);
    QTest::newRow("connecting") << SessionStatus::connecting() << QColor(255, 204, 0);
    // Reconnecting shares the connecting colour, whatever the attempt count.
    QTest::newRow("reconnecting") << SessionStatus::reconnecting(1) << QColor(255, 204, 0);
    // Disconnected and failed share one colour.
    QTest::newRow("disconnected") << SessionStatus::disconnected(DisconnectReason::userInitiated)
                                  << QColor(255, 59, 48);
    QTest::newRow("failed") << SessionStatus::failed(QStringLiteral("x")) << QColor(255, 59, 48);
    QTest::newRow("idle") << SessionStatus::idle() << grey;
}

void TabStripTest::dotColours()
{
    QFETCH(SessionStatus, status);
    QFETCH(QColor, colour);
    // dotColor is static, so no tab or session is needed to check the mapping.
    QCOMPARE(TabButton::dotColor(status), colour);
}

BRISVANE_TEST_MAIN(TabStripTest)
#include "tst_tabstrip.moc"

// Twelve tabs do not fit a 1000 px strip: the tabs scroll with a button at
// each end, the new-tab button stays whole in sight, and the active (last)
// tab is shown. With two tabs there are no scroll buttons and "+" follows the
// last tab.
void TabStripTest::manyTabsScrollAndKeepTheNewTabButton()
{
    SurfaceFixture f;
    TabStrip strip(&f.manager);
    // The strip is 1000 px wide at its fixed height, which is enough for two tabs but not twelve.
    strip.resize(1000, TabStrip::stripHeight);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    f.open(QStringLiteral("A"));
    f.open(QStringLiteral("B"));
    // Layout happens after the sessions are opened, so visibility is waited for.
    QTRY_VERIFY(!strip.scrollLeftButton()->isVisible());
    QVERIFY(!strip.scrollRightButton()->isVisible());
    // rectIn maps a child widget's rect into the strip's coordinates so that children of different
    // parents can be compared.
    const auto rectIn = [&strip](QWidget* w) { return QRect(w->mapTo(&strip, QPoint(0, 0)), w->size()); };
    // "+" follows the last tab once the strip is laid out.
    QTRY_VERIFY(qAbs(rectIn(strip.newTabButton()).left() - rectIn(strip.tabButtons().last()).right()) <= 12);
    QVERIFY(saveScreenshot(&strip, QStringLiteral("tab-strip-2-tabs.png")));

    // Ten more sessions, numbered 3 to 12, make twelve tabs.
    for (int i = 3; i <= 12; ++i)
        f.open(QStringLiteral("Server %1").arg(i));
    QTRY_VERIFY(strip.scrollRightButton()->isVisible());
    QVERIFY(strip.scrollLeftButton()->isVisible());
    QCOMPARE(strip.tabButtons().size(), 12);
    QVERIFY(strip.newTabButton()->isVisible());
    // The whole of the new-tab button lies inside the strip.
    QVERIFY(strip.rect().contains(rectIn(strip.newTabButton())));
    // The active tab, the last one, is scrolled into view, left of "+".
    QTRY_VERIFY(rectIn(strip.tabButtons().last()).right() <= rectIn(strip.scrollRightButton()).left() + 1);
    // The view is at the end, so right scrolling is disabled and left scrolling is enabled.
    QVERIFY(!strip.scrollRightButton()->isEnabled());
    QVERIFY(strip.scrollLeftButton()->isEnabled());
    QVERIFY(saveScreenshot(&strip, QStringLiteral("tab-strip-12-tabs.png")));

    // The left button scrolls back by a tab at a time, down to the first.
    const int before = rectIn(strip.tabButtons().first()).left();
    strip.scrollLeftButton()->click();
    QCOMPARE(rectIn(strip.tabButtons().first()).left(), before + strip.tabButtons().first()->width());
    // The clicks are capped at twelve, one per tab, so the loop ends even if the button stays
    // enabled.
    for (int i = 0; i < 12 && strip.scrollLeftButton()->isEnabled(); ++i)
        strip.scrollLeftButton()->click();
    QVERIFY(!strip.scrollLeftButton()->isEnabled());
    QVERIFY(strip.scrollRightButton()->isEnabled());
    // At the start, the first tab begins at or after the left scroll button's right edge.
    QVERIFY(rectIn(strip.tabButtons().first()).left() >= rectIn(strip.scrollLeftButton()).right());

    // Closing tabs until they fit again hides the buttons.
    while (f.manager.sessions().size() > 2)
        f.manager.closeSession(f.manager.sessions().last());
    QTRY_VERIFY(!strip.scrollRightButton()->isVisible());
}
