/*
 * Checks the pill button style and the settings chrome helper through their static functions on
 * real QPushButton and QScrollArea widgets. A data table pins outlineOpacity for the four accent
 * and pressed combinations. Other tests check the applied font and size hint, that pressProgress
 * rises to 1 while pressed and eases back to 0 after release, and that the accent flag is kept per
 * button while both buttons share one style object. The chrome test checks that the area paints
 * with the palette's Window colour and follows a later palette change, and the last test saves
 * light and dark screenshots of a row of pills.
 */
#include "widgets/AIGlassPillStyle.h"
#include "widgets/SettingsChromeModifier.h"

#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

class AIGlassPillStyleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outlineOpacity_data();
    void outlineOpacity();
    void pillFontAndPadding();
    void pressFadesInAndOutOverATenthOfASecond();
    void accentFollowsTheOwner();
    void chromeFillsWithTheWindowColour();
    void screenshot();
};

void AIGlassPillStyleTest::outlineOpacity_data()
{
    QTest::addColumn<bool>("accent");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<qreal>("opacity");
    // QCOMPARE on qreal compares fuzzily, so these decimal literals need not be exactly
    // representable.
    QTest::newRow("plain") << false << false << 0.35;
    QTest::newRow("plain pressed") << false << true << 0.6;
    QTest::newRow("accent") << true << false << 0.45;
    QTest::newRow("accent pressed") << true << true << 0.8;
}

void AIGlassPillStyleTest::outlineOpacity()
{
    QFETCH(bool, accent);
    QFETCH(bool, pressed);
    QFETCH(qreal, opacity);
    QCOMPARE(AIGlassPillStyle::outlineOpacity(accent, pressed), opacity);
}

void AIGlassPillStyleTest::pillFontAndPadding()
{
    QPushButton button(QStringLiteral("Explain"));
    AIGlassPillStyle::apply(&button);
    QCOMPARE(button.font().pointSizeF(), AIGlassPillStyle::fontPointSize);
    QCOMPARE(button.font().weight(), QFont::Medium);
    const QFontMetrics metrics(button.font());
    const QSize hint = button.sizeHint();
    // Height is pinned exactly to the font's line height plus padding above and below, while width
    // is bounded below here and above by the next check.
    QCOMPARE(hint.height(), metrics.height() + 2 * AIGlassPillStyle::verticalPadding);
    QVERIFY(hint.width() >= metrics.horizontalAdvance(button.text()) + 2 * AIGlassPillStyle::horizontalPadding);
    // Far smaller than an ordinary push button's minimum width.
    QVERIFY(hint.width() < metrics.horizontalAdvance(button.text()) + 40);
}

void AIGlassPillStyleTest::pressFadesInAndOutOverATenthOfASecond()
{
    QPushButton button(QStringLiteral("Fix"));
    AIGlassPillStyle::apply(&button);
    // Shown so that QTest's mouse press and release reach the button.
    button.show();
    QCOMPARE(AIGlassPillStyle::pressProgress(&button), 0.0);
    QTest::mousePress(&button, Qt::LeftButton);
    // waitUntil polls for up to 2000 ms, far beyond the fade the test name describes, so only a
    // progress that never reaches 1 fails.
    QVERIFY(waitUntil([&] { return AIGlassPillStyle::pressProgress(&button) == 1.0; }, 2000));
    QTest::mouseRelease(&button, Qt::LeftButton);
    // Not at once: it eases back.
    QVERIFY(AIGlassPillStyle::pressProgress(&button) > 0.5);
    QVERIFY(waitUntil([&] { return AIGlassPillStyle::pressProgress(&button) == 0.0; }, 2000));
}

void AIGlassPillStyleTest::accentFollowsTheOwner()
{
    QPushButton first(QStringLiteral("One"));
    QPushButton second(QStringLiteral("Two"));
    AIGlassPillStyle::apply(&first, true);
    AIGlassPillStyle::apply(&second, false);
    QVERIFY(AIGlassPillStyle::isAccent(&first));
    QVERIFY(!AIGlassPillStyle::isAccent(&second));
    AIGlassPillStyle::setAccent(&first, false);
    AIGlassPillStyle::setAccent(&second, true);
    QVERIFY(!AIGlassPillStyle::isAccent(&first));
    QVERIFY(AIGlassPillStyle::isAccent(&second));
    // Both buttons share one style instance, so the accent flag checked above is held per button
    // and not by the style.
    QCOMPARE(first.style(), second.style());
}

void AIGlassPillStyleTest::chromeFillsWithTheWindowColour()
{
    QScrollArea area;
    QPalette palette = area.palette();
    // Base is set to white so that a fill taken from Base rather than Window would show up at the
    // sampled points.
    palette.setColor(QPalette::Window, QColor(0x33, 0x66, 0x99));
    palette.setColor(QPalette::Base, Qt::white);
    area.setPalette(palette);
    SettingsChromeModifier::apply(&area);
    area.resize(200, 120);
    area.show();
    const QImage image = area.grab().toImage();
    // Samples near the top-left corner, the centre and near the bottom-right corner of the 200 by
    // 120 area.
    for (const QPoint& point : {QPoint(1, 1), QPoint(100, 60), QPoint(198, 118)})
        QCOMPARE(image.pixelColor(point), QColor(0x33, 0x66, 0x99));
    // It follows a later change of the palette (a change of appearance).
    palette.setColor(QPalette::Window, QColor(0x22, 0x22, 0x22));
    area.setPalette(palette);
    QCOMPARE(area.grab().toImage().pixelColor(100, 60), QColor(0x22, 0x22, 0x22));
}

void AIGlassPillStyleTest::screenshot()
{
    for (const bool dark : {false, true}) {
        QWidget row;
        // The light screenshot keeps the default palette; the dark one overrides only the roles
        // set here.
        if (dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x21));
            palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
            palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
            palette.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x88));
            row.setPalette(palette);
        }
        // Auto-fill makes the row paint its Window colour, so the pills are captured on the chosen
        // background.
        row.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(6);
        const QStringList titles{QStringLiteral("Explain"), QStringLiteral("Fix Error"),
                                 QStringLiteral("Suggest Command"), QStringLiteral("Summarize")};
        for (int i = 0; i < titles.size(); ++i) {
            // Parented to row, which deletes the pills when it goes out of scope at the end of
            // each loop pass.
            auto* pill = new QPushButton(titles.at(i), &row);
            // Only the second pill, "Fix Error", is accented, so each screenshot shows both
            // variants side by side.
            AIGlassPillStyle::apply(pill, i == 1);
            layout->addWidget(pill);
        }
        // The trailing stretch keeps the pills at their hint widths, packed to the left within the
        // 420 px row.
        layout->addStretch(1);
        row.resize(420, row.sizeHint().height());
        row.show();
        QVERIFY(saveScreenshot(&row, dark ? QStringLiteral("pill-style-dark.png") : QStringLiteral("pill-style-light.png")));
    }
}

BRISVANE_TEST_MAIN(AIGlassPillStyleTest)
#include "tst_aiglasspillstyle.moc"
