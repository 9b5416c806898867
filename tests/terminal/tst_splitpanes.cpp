/*
 * Tests how split panes share their room. layoutShares and dragWithinOneGesture call
 * SplitGeometry's functions with worked numbers. dividerDragOnWidget drives one StableSplitView
 * with mouse events over a fraction it reads and writes through a pointer. The other tests build a
 * SplitPaneView over a SurfaceFixture's session manager and switch layouts with setSplitLayout
 * followed by rebuildNow. They check placeholders, the active-pane outline, clicks that change the
 * active session, one terminal widget shown across layouts, and a share kept for each layout.
 */
#include "terminal/SplitGeometry.h"
#include "terminal/StableSplitView.h"

#include "session/TerminalNSView.h"
#include "session/TerminalPlatformView.h"
#include "terminal/ContentUnavailableView.h"
#include "terminal/SplitPaneView.h"
#include "terminal/TerminalCanvasView.h"
#include "terminal/TerminalView.h"

#include "SurfaceTestSupport.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

class SplitPanesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutShares_data();
    void layoutShares();
    void dragWithinOneGesture();
    void dividerDragOnWidget();
    void placeholdersAndOutline();
    void sameTerminalAcrossPanesAndLayouts();
    void eachLayoutKeepsItsShare();
};

namespace {

// Drags the split's divider by `dx`, `dy` in one gesture.
void dragDivider(StableSplitView* split, int dx, int dy)
{
    // The press, the one move and the release all go to the split, so it sees a single gesture;
    // the move carries LeftButton in its buttons, which makes it a drag.
    const QPoint start = split->dividerRect().center();
    QTest::mousePress(split, Qt::LeftButton, {}, start);
    const QPointF end(start + QPoint(dx, dy));
    QMouseEvent move(QEvent::MouseMove, end, split->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(split, &move);
    QTest::mouseRelease(split, Qt::LeftButton, {}, end.toPoint());
}

TerminalNSView* shownTerminal(SplitPaneView& panes, int pane)
{
    TerminalView* view = panes.paneView(pane);
    // Null when the pane has no TerminalView, or when its view has no canvas.
    return view && view->canvas() ? view->canvas()->host()->terminalView() : nullptr;
}

} // namespace

void SplitPanesTest::layoutShares_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("available");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("shown");

    // Side by side in 1,007 px: 1,000 for the panes, each 200 to 800 wide.
    QTest::newRow("1007 wide, centred") << 1007.0 << 200.0 << 0.5 << 1000.0 << 0.2 << 0.5;
    // The highest share is one minus the lowest. In 1,000 px, 0.9 shows 1 - 200/1000 = 0.8, and
    // 0.05 rises to 0.2.
    QTest::newRow("1007 wide, asks 0.9") << 1007.0 << 200.0 << 0.9 << 1000.0 << 0.2 << 0.8;
    QTest::newRow("1007 wide, asks 0.05") << 1007.0 << 200.0 << 0.05 << 1000.0 << 0.2 << 0.2;
    // Too narrow for two minimum panes: both get half, whatever is asked.
    QTest::newRow("300 wide") << 300.0 << 200.0 << 0.7 << 293.0 << 0.5 << 0.5;
    // Stacked in 507 px: the top pane from 100 to 400 high.
    QTest::newRow("507 high, asks 0.95") << 507.0 << 100.0 << 0.95 << 500.0 << 0.2 << 0.8;
    // In 2,000 px the lowest share is 0.1, so 0.9 lies within the limits and shows as asked.
    QTest::newRow("wide window keeps 0.9") << 2007.0 << 200.0 << 0.9 << 2000.0 << 0.1 << 0.9;
    // Taking the 7 px divider from 5 px leaves 0 rather than a negative length, and both shares
    // become one half.
    QTest::newRow("no room at all") << 5.0 << 200.0 << 0.3 << 0.0 << 0.5 << 0.5;
}

void SplitPanesTest::layoutShares()
{
    QFETCH(double, length);
    QFETCH(double, minimum);
    QFETCH(double, requested);
    QFETCH(double, available);
    QFETCH(double, lowest);
    QFETCH(double, shown);

    const double L = SplitGeometry::availableLength(length);
    QCOMPARE(L, available);
    QCOMPARE(SplitGeometry::minimumShare(minimum, L), lowest);
    QCOMPARE(SplitGeometry::shownFraction(requested, minimum, L), shown);
    // Whenever there is room, the lowest share gives at least the minimum or half the room,
    // whichever is less. For example, 293 × 0.5 = 146.5, which is half of 293.
    if (L > 0) {
        QCOMPARE(L * SplitGeometry::minimumShare(minimum, L) >= std::min(minimum, L / 2), true);
    }
}

void SplitPanesTest::dragWithinOneGesture()
{
    // One drag from a share of 0.5 in 1,000 px of room: each step counts
    // from where the drag began, so coming back inside the limits moves the
    // divider again at once.
    const double L = 1000;
    const struct
    {
        double translation;
        double share;
    } steps[] = {{100, 0.6}, {450, 0.8}, {200, 0.7}, {-900, 0.2}, {0, 0.5}};
    for (const auto& step : steps)
        QCOMPARE(SplitGeometry::draggedFraction(0.5, step.translation, 200, L), step.share);
    // Too narrow for the minimum: dragging stores one half.
    QCOMPARE(SplitGeometry::draggedFraction(0.5, 80, 200, 293), 0.5);
    // With no room at all, the starting fraction comes back unchanged, here 0.3.
    QCOMPARE(SplitGeometry::draggedFraction(0.3, 80, 200, 0), 0.3);
}

void SplitPanesTest::dividerDragOnWidget()
{
    double fraction = 0.5;
    auto* first = new QWidget;
    auto* second = new QWidget;
    StableSplitView split(StableSplitView::Axis::horizontal, &fraction, 200, first, second);
    // 1,007 px wide means 1,000 px for the panes and 7 px for the divider, 500 px each at 0.5.
    QVERIFY(showAt(split, 1007, 300));

    QCOMPARE(first->geometry(), QRect(0, 0, 500, 300));
    QCOMPARE(split.dividerRect(), QRect(500, 0, 7, 300));
    QCOMPARE(second->geometry(), QRect(507, 0, 500, 300));

    const QPoint start = split.dividerRect().center();
    QTest::mousePress(&split, Qt::LeftButton, {}, start);
    const struct
    {
        int dx;
        double share;
    } steps[] = {{100, 0.6}, {450, 0.8}, {200, 0.7}};
    for (const auto& step : steps) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(step.dx, 0)),
                         split.mapToGlobal(QPointF(start + QPoint(step.dx, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&split, &move);
        QCOMPARE(fraction, step.share);
    }
    // The release comes where the last move was, 200 px right of the press: 0.7 of 1,000 px gives
    // widths of 700 and 300.
    QTest::mouseRelease(&split, Qt::LeftButton, {}, start + QPoint(200, 0));
    QCOMPARE(first->width(), 700);
    QCOMPARE(second->width(), 300);

    // A narrower window clamps what is shown, not what is stored.
    fraction = 0.9;
    // The fraction is written straight through its pointer; the resize to 2,007 px makes the split
    // lay out again, and 0.9 of 2,000 is 1,800.
    split.resize(1007, 300);
    split.resize(2007, 300);
    QCOMPARE(first->width(), 1800);
    split.resize(1007, 300);
    // Back at 1,007 px the shown share is held at 0.8, which is 800 px, while the stored fraction
    // stays 0.9.
    QCOMPARE(first->width(), 800);
    QCOMPARE(fraction, 0.9);
    split.resize(300, 300);
    // At 300 px, only 293 px are left for the panes, less than two 200 px minimums, so each pane
    // gets half.
    QCOMPARE(split.shownFraction(), 0.5);
    QCOMPARE(first->width() + second->width(), 293);
}

void SplitPanesTest::placeholdersAndOutline()
{
    SurfaceFixture f;
    TerminalSession* a = f.open(QStringLiteral("A"));
    TerminalSession* b = f.open(QStringLiteral("B"));
    TerminalSession* c = f.open(QStringLiteral("C"));
    SplitPaneView panes(&f.manager, &f.themeStore);
    QVERIFY(showAt(panes, 1007, 607));

    // Single layout: one pane, never outlined.
    QVERIFY(!panes.rootSplit());
    QCOMPARE(panes.paneView(0)->session(), c);
    QVERIFY(!panes.isOutlined(0));

    f.manager.setSplitLayout(SplitLayout::grid);
    panes.rebuildNow();
    QVERIFY(panes.rootSplit());
    int placeholders = 0;
    QSet<TerminalSession*> shown;
    // A grid has four panes for three sessions, so exactly one is a placeholder, and only the pane
    // of the active session is outlined.
    for (int pane = 0; pane < 4; ++pane) {
        if (panes.isPlaceholder(pane)) {
            ++placeholders;
            auto* empty = panes.paneCell(pane)->findChild<ContentUnavailableView*>();
            QVERIFY(empty);
            QCOMPARE(empty->title(), QStringLiteral("No Session"));
            QCOMPARE(empty->description(), QStringLiteral("Open a connection to fill this pane."));
        } else {
            shown.insert(panes.paneView(pane)->session());
        }
        QCOMPARE(panes.isOutlined(pane), f.manager.sessionForPane(pane) == f.manager.activeSession());
    }
    QCOMPARE(placeholders, 1);
    QCOMPARE(shown, (QSet<TerminalSession*>{a, b, c}));

    // Rows divide independently: the top row's divider leaves the bottom's.
    auto* top = qobject_cast<StableSplitView*>(panes.rootSplit()->first());
    auto* bottom = qobject_cast<StableSplitView*>(panes.rootSplit()->second());
    QVERIFY(top && bottom);
    // The top row is 1,007 px wide, so +100 px moves its columns from 0.5 to 0.6, and the bottom
    // row keeps 0.5.
    dragDivider(top, 100, 0);
    QCOMPARE(panes.gridTopColumnFraction(), 0.6);
    QCOMPARE(panes.gridBottomColumnFraction(), 0.5);
    // The row split still spans the whole width, so the column drag did not narrow it.
    QCOMPARE(panes.rootSplit()->first()->width(), 1007);

    // A click into another pane's terminal makes its session active and
    // moves the outline there; the outline lets the click through.
    int other = -1;
    // Picks a pane that shows a session but is not outlined, which means its session is not the
    // active one.
    for (int pane = 0; pane < 4; ++pane) {
        if (!panes.isPlaceholder(pane) && !panes.isOutlined(pane))
            other = pane;
    }
    QVERIFY(other >= 0);
    TerminalSession* target = panes.paneView(other)->session();
    TerminalNSView* terminal = shownTerminal(panes, other);
    QVERIFY(terminal);
    // The widget under the pane's centre is not the outline, so the outline cannot take the click.
    QWidget* hit = panes.paneCell(other)->childAt(panes.paneCell(other)->rect().center());
    QVERIFY(hit);
    QVERIFY(hit->objectName() != QStringLiteral("activePaneOutline"));
    QTRY_VERIFY(terminal->onFocus);
    QTest::mouseClick(terminal->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(f.manager.activeSession(), target);
    QTRY_VERIFY(panes.isOutlined(other));
    for (int pane = 0; pane < 4; ++pane)
        QCOMPARE(panes.isOutlined(pane), pane == other);

    // A click into the active pane's terminal selects nothing again.
    QTRY_VERIFY(!f.viewModel(target)->terminalFocusRequested());
    QSignalSpy focusRequests(f.viewModel(target), &TerminalViewModel::terminalFocusRequestedChanged);
    QSignalSpy activeChanges(&f.manager, &SessionManagerViewModel::activeSessionIDChanged);
    QTest::mouseClick(terminal->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    QCoreApplication::processEvents();
    QCOMPARE(focusRequests.size(), 0);
    QCOMPARE(activeChanges.size(), 0);
}

void SplitPanesTest::sameTerminalAcrossPanesAndLayouts()
{
    SurfaceFixture f;
    TerminalSession* a = f.open(QStringLiteral("A"));
    TerminalSession* b = f.open(QStringLiteral("B"));
    SplitPaneView panes(&f.manager, &f.themeStore);
    QVERIFY(showAt(panes, 900, 600));

    // A's view model owns this terminal widget. Feeding 400 lines pushes the early ones into
    // history, and the recent text taken here is the reference for every layout below.
    TerminalNSView* terminalOfA = f.viewModel(a)->terminalSurface();
    for (int i = 0; i < 400; ++i)
        terminalOfA->feedText(QStringLiteral("history line %1\r\n").arg(i));
    QTRY_VERIFY(terminalOfA->hasLine(0));
    const QString before = terminalOfA->recentTerminalText(3000);
    QVERIFY(before.contains(QStringLiteral("history line 0\n")));
    QVERIFY(before.contains(QStringLiteral("history line 399")));

    // Returns the index of the pane that shows the session, or -1 when none of the four does.
    auto paneOf = [&](TerminalSession* session) {
        for (int pane = 0; pane < 4; ++pane) {
            if (panes.paneView(pane) && panes.paneView(pane)->session() == session)
                return pane;
        }
        return -1;
    };
    const QList<SplitLayout> steps{SplitLayout::horizontal, SplitLayout::grid, SplitLayout::vertical,
                                   SplitLayout::single};
    // After each layout change A is selected again. It must appear in some pane with the same
    // terminal widget and unchanged text, history included.
    for (SplitLayout layout : steps) {
        f.manager.setSplitLayout(layout);
        f.manager.selectSession(a);
        panes.rebuildNow();
        QCoreApplication::processEvents();
        const int pane = paneOf(a);
        QVERIFY2(pane >= 0, qPrintable(QString::number(int(layout))));
        QCOMPARE(shownTerminal(panes, pane), terminalOfA);
        QVERIFY(terminalOfA->isVisible());
        QCOMPARE(terminalOfA->recentTerminalText(3000), before);
    }
    // From one pane to the other: the layout fills its panes from the
    // active session on, so A goes from the right pane to the left one.
    f.manager.selectSession(b);
    f.manager.setSplitLayout(SplitLayout::horizontal);
    panes.rebuildNow();
    // With B active, B fills pane 0 and A goes to pane 1.
    QCOMPARE(paneOf(a), 1);
    QCOMPARE(shownTerminal(panes, 1), terminalOfA);
    f.manager.selectSession(a);
    f.manager.setSplitLayout(SplitLayout::horizontal);
    panes.rebuildNow();
    QCOMPARE(paneOf(a), 0);
    QCOMPARE(shownTerminal(panes, 0), terminalOfA);
    QCOMPARE(terminalOfA->recentTerminalText(3000), before);
    // B shows its own terminal, never A's.
    QVERIFY(paneOf(b) >= 0);
    QVERIFY(shownTerminal(panes, paneOf(b)) != terminalOfA);
}

void SplitPanesTest::eachLayoutKeepsItsShare()
{
    SurfaceFixture f;
    f.open(QStringLiteral("A"));
    f.open(QStringLiteral("B"));
    SplitPaneView panes(&f.manager, &f.themeStore);
    QVERIFY(showAt(panes, 1007, 507));

    f.manager.setSplitLayout(SplitLayout::horizontal);
    panes.rebuildNow();
    // +200 px of 1,000 moves the horizontal share from 0.5 to 0.7.
    dragDivider(panes.rootSplit(), 200, 0);
    QCOMPARE(panes.horizontalFraction(), 0.7);

    f.manager.setSplitLayout(SplitLayout::grid);
    panes.rebuildNow();
    // The grid keeps its own row share, which is still 0.5 after the horizontal drag.
    QCOMPARE(panes.gridRowFraction(), 0.5);
    f.manager.setSplitLayout(SplitLayout::vertical);
    panes.rebuildNow();
    // In 500 px, -400 px would take 0.5 to -0.3; the test expects the lowest share, 0.2.
    dragDivider(panes.rootSplit(), 0, -400);
    QCOMPARE(panes.verticalFraction(), 0.2);

    f.manager.setSplitLayout(SplitLayout::horizontal);
    panes.rebuildNow();
    // Back in the horizontal layout, 0.7 is both stored and shown as 700 px of 1,000, and the
    // vertical share stays 0.2.
    QCOMPARE(panes.horizontalFraction(), 0.7);
    QCOMPARE(panes.rootSplit()->shownFraction(), 0.7);
    QCOMPARE(panes.rootSplit()->first()->width(), 700);
    QCOMPARE(panes.verticalFraction(), 0.2);
}

BRISVANE_TEST_MAIN(SplitPanesTest)
#include "tst_splitpanes.moc"
