/*
 * Tests SuggestedCommandCard as a standalone widget. Its run, insert and copy buttons must each
 * call only their own callback and carry their tooltips, with an icon-only copy button. A long
 * command must wrap inside a narrow card, with the three buttons on one row beneath it.
 */
#include "assistant/SuggestedCommandCard.h"
#include "widgets/SelectableTextView.h"

#include <QLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QTest>

class TestSuggestedCommandCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachButtonCallsItsOwnActionOnce();
    void longCommandWrapsAndButtonsStayInOneRow();
};

void TestSuggestedCommandCard::eachButtonCallsItsOwnActionOnce()
{
    QStringList calls;
    // The constructor takes the callbacks in the order insert, copy, run.
    SuggestedCommandCard card(QStringLiteral("ls -la"), [&] { calls << "insert"; }, [&] { calls << "copy"; },
                              [&] { calls << "run"; });
    QCOMPARE(card.copyButton()->text(), QString());
    QCOMPARE(card.copyButton()->toolTip(), QStringLiteral("Copy"));
    QCOMPARE(card.runButton()->toolTip(), QStringLiteral("Run in the terminal"));
    QCOMPARE(card.insertButton()->toolTip(), QStringLiteral("Type into the terminal without running"));

    // Buttons are pressed in a different order from construction, and calls is cleared before each
    // press, so crossed wiring shows as a wrong name.
    const struct
    {
        QPushButton* button;
        const char* expected;
    } presses[] = {{card.runButton(), "run"}, {card.insertButton(), "insert"}, {card.copyButton(), "copy"}};
    for (const auto& press : presses) {
        calls.clear();
        QTest::mouseClick(press.button, Qt::LeftButton);
        QCOMPARE(calls, QStringList{QString::fromLatin1(press.expected)});
    }
}

void TestSuggestedCommandCard::longCommandWrapsAndButtonsStayInOneRow()
{
    const QString command = QStringLiteral("find / -xdev -type f -size +100M -printf '%s %p\\n' 2>/dev/null | sort -rn | head -n 10 && ")
        + QString(120, QLatin1Char('x'));
    SuggestedCommandCard card(command, {}, {}, {});
    card.resize(300, 400);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    // The card is resized to the layout's height for width 300, so it is exactly as tall as its
    // content. processEvents applies that geometry before the measurements.
    card.resize(300, card.layout()->totalHeightForWidth(300));
    QCoreApplication::processEvents();

    SelectableTextView* text = card.commandView();
    QCOMPARE(text->text(), command);
    // Wrapped over several lines, all of them inside the card.
    QVERIFY(text->height() > 3 * text->fontMetrics().height());
    QVERIFY(text->mapTo(&card, QPoint(text->width(), 0)).x() <= card.width());
    // The document may be at most one pixel taller than the view, so no wrapped line is cut off.
    QCOMPARE(text->document()->size().height() <= text->height() + 1, true);
    // The buttons share one row below the command.
    const int rowY = card.runButton()->y();
    QCOMPARE(card.insertButton()->y(), rowY);
    QCOMPARE(card.copyButton()->y(), rowY);
    QCOMPARE(card.copyButton()->height(), card.runButton()->height());
    // The button row lies below the command's bottom edge, and the copy button's right edge stays
    // inside the card.
    QVERIFY(rowY > text->mapTo(&card, QPoint(0, text->height())).y());
    QVERIFY(card.copyButton()->geometry().right() < card.width());
}

QTEST_MAIN(TestSuggestedCommandCard)
#include "tst_suggestedcommandcard.moc"
