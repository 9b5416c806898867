#include "widgets/PlainText.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// Outside text in a tooltip and a window title reads as the characters it
// holds, as Qt itself reads the two.
class PlainTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownAsWritten_data();
    void shownAsWritten();
};

void PlainTextTest::shownAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("heading") << QStringLiteral("<h1>SPOOF</h1>");
    QTest::newRow("image") << QStringLiteral("<img src=/dev/zero>");
    QTest::newRow("entities") << QStringLiteral("&lt;b&gt; &amp;amp; &#65; \"quoted\"");
    QTest::newRow("lines and spaces") << QStringLiteral("first  line\n\tsecond <b>line</b>\n\nlast");
    QTest::newRow("modified marks") << QStringLiteral("[*] a [*][*] b [[*]]");
    QTest::newRow("a long line") << QStringLiteral("<p>") + QStringLiteral("a few words ").repeated(60) + QStringLiteral("end");
    QTest::newRow("plain words") << QStringLiteral("user@host: ~/src");
}

void PlainTextTest::shownAsWritten()
{
    QFETCH(QString, text);

    // The tooltip, taken as QToolTip takes it.
    const QString toolTip = PlainText::toolTip(text);
    QVERIFY(Qt::mightBeRichText(toolTip));
    QTextDocument document;
    document.setHtml(toolTip);
    QCOMPARE(document.toPlainText(), text);
    QVERIFY(PlainText::toolTip(QString()).isEmpty());

    // On screen: within the screen's width, a long line wrapped.
    QWidget anchor;
    anchor.resize(200, 100);
    anchor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&anchor));
    QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), toolTip, &anchor);
    QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    }
    QVERIFY(tip);
    QVERIFY(tip->width() <= anchor.screen()->geometry().width());
    QToolTip::hideText();

    // The window title as the window system gets it.
    QWidget window;
    window.setWindowTitle(PlainText::windowTitle(text));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowHandle()->title(), text);
}

BRISVANE_TEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
