#include "terminal/SplitGeometry.h"
#include "terminal/StableSplitView.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QtTest>

class SplitPanesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutShares_data();
    void layoutShares();
    void dragWithinOneGesture();
    void dividerDragOnWidget();
};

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
    QTest::newRow("1007 wide, asks 0.9") << 1007.0 << 200.0 << 0.9 << 1000.0 << 0.2 << 0.8;
    QTest::newRow("1007 wide, asks 0.05") << 1007.0 << 200.0 << 0.05 << 1000.0 << 0.2 << 0.2;
    // Too narrow for two minimum panes: both get half, whatever is asked.
    QTest::newRow("300 wide") << 300.0 << 200.0 << 0.7 << 293.0 << 0.5 << 0.5;
    // Stacked in 507 px: the top pane from 100 to 400 high.
    QTest::newRow("507 high, asks 0.95") << 507.0 << 100.0 << 0.95 << 500.0 << 0.2 << 0.8;
    QTest::newRow("wide window keeps 0.9") << 2007.0 << 200.0 << 0.9 << 2000.0 << 0.1 << 0.9;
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
    QCOMPARE(SplitGeometry::draggedFraction(0.3, 80, 200, 0), 0.3);
}

void SplitPanesTest::dividerDragOnWidget()
{
    double fraction = 0.5;
    auto* first = new QWidget;
    auto* second = new QWidget;
    StableSplitView split(StableSplitView::Axis::horizontal, &fraction, 200, first, second);
    split.resize(1007, 300);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));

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
    QTest::mouseRelease(&split, Qt::LeftButton, {}, start + QPoint(200, 0));
    QCOMPARE(first->width(), 700);
    QCOMPARE(second->width(), 300);

    // A narrower window clamps what is shown, not what is stored.
    fraction = 0.9;
    split.resize(1007, 300);
    split.resize(2007, 300);
    QCOMPARE(first->width(), 1800);
    split.resize(1007, 300);
    QCOMPARE(first->width(), 800);
    QCOMPARE(fraction, 0.9);
    split.resize(300, 300);
    QCOMPARE(split.shownFraction(), 0.5);
    QCOMPARE(first->width() + second->width(), 293);
}

BRISVANE_TEST_MAIN(SplitPanesTest)
#include "tst_splitpanes.moc"
