#include "widgets/SelectableTextView.h"

#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

// Text of any length in the selectable view: what grows is appended, long
// paragraphs go in blocks of bounded length, and Copy gives back exactly the
// characters of the text, whatever blocks they were laid out in.
class SelectableTextViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyGivesTheTextAsWritten_data();
    void copyGivesTheTextAsWritten();
    void growingTextIsAppended();
    void longTextShowsItsStartAndSaysHowMuchMore();
    void heightFollowsTheWidth();
};

namespace {

// Characters without a space that tell where they stand: a run of 37 symbols
// again and again, so a lost or added character shifts what follows.
QString counting(qsizetype length)
{
    static const QString symbols = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_");
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += symbols.at(i % symbols.size());
    return text;
}

QString words(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("word%1 ").arg(i % 97);
    return text.left(length);
}

// The view's whole text once every slice of it went in.
bool waitForAll(const SelectableTextView& view)
{
    return waitUntil(
        [&] { return view.shownLength() == std::min(view.text().size(), SelectableTextView::shownLimit); }, 10000);
}

QString copied(SelectableTextView& view, int from, int to)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QGuiApplication::clipboard()->clear();
    view.copy();
    return QGuiApplication::clipboard()->text();
}

} // namespace

void SelectableTextViewTest::copyGivesTheTextAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("ls -la /var/log");
    QTest::newRow("a run without a space, over several blocks") << counting(5 * SelectableTextView::blockLength + 7);
    QTest::newRow("a paragraph of words, over several blocks") << words(5 * SelectableTextView::blockLength + 7);
    QTest::newRow("runs and words and lines")
        << counting(3000) + QStringLiteral(" ") + words(4000) + QStringLiteral("\n\n") + counting(2500)
               + QStringLiteral("\nend");
    QTest::newRow("line breaks of three kinds") << QStringLiteral("one\r\ntwo\rthree\nfour") + words(3000);
    QTest::newRow("characters beyond the first plane")
        << QString(QStringLiteral("\U0001F600")).repeated(SelectableTextView::blockLength);
}

void SelectableTextViewTest::copyGivesTheTextAsWritten()
{
    QFETCH(QString, text);
    SelectableTextView view(text);
    view.resize(300, 200);
    QVERIFY(waitForAll(view));
    QCOMPARE(view.text(), text);
    const int end = view.document()->characterCount() - 1;
    // Everything, and every part that starts and ends inside the text.
    view.selectAll();
    QGuiApplication::clipboard()->clear();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    if (text.contains(u'\r'))
        return; // a CR LF pair is one line break in the view: parts are compared without them below
    const QString whole = copied(view, 0, end);
    QCOMPARE(whole, text);
    // A part copies as the same characters of the text, nothing added or lost.
    for (int from : {1, end / 3, end / 2, end - 5}) {
        const QString part = copied(view, from, end);
        QVERIFY2(!part.isEmpty() && text.endsWith(part), qPrintable(QStringLiteral("from %1").arg(from)));
    }
}

void SelectableTextViewTest::growingTextIsAppended()
{
    SelectableTextView view;
    view.resize(300, 200);
    const QString first = words(3000);
    view.setText(first);
    QVERIFY(waitForAll(view));
    int removed = 0;
    connect(view.document(), &QTextDocument::contentsChange, this,
            [&](int, int charsRemoved, int) { removed += charsRemoved; });
    const QTextBlock firstBlock = view.document()->firstBlock();
    const int linesBefore = firstBlock.layout()->lineCount();
    QString grown = first;
    for (int i = 0; i < 20; ++i) {
        grown += QStringLiteral(" more%1").arg(i) + (i % 5 == 0 ? QStringLiteral("\n") : QString());
        view.setText(grown);
    }
    QVERIFY(waitForAll(view));
    QCOMPARE(view.text(), grown);
    // Nothing shown was taken out and put in again: the first block kept its layout.
    QCOMPARE(removed, 0);
    QCOMPARE(firstBlock.layout()->lineCount(), linesBefore);
    view.selectAll();
    QCOMPARE(view.selectedText(), grown);

    // A text that does not start with the one shown replaces it.
    view.setText(QStringLiteral("other"));
    QCOMPARE(view.document()->toPlainText(), QStringLiteral("other"));
}

void SelectableTextViewTest::longTextShowsItsStartAndSaysHowMuchMore()
{
    const qsizetype more = 12345;
    const QString text = words(SelectableTextView::shownLimit + more);
    SelectableTextView view(text);
    view.resize(400, 300);
    QVERIFY(waitForAll(view));
    QCOMPARE(view.shownLength(), SelectableTextView::shownLimit);
    QCOMPARE(view.text(), text);
    const QString shown = view.document()->toPlainText();
    QVERIFY(shown.contains(QLocale().toString(more) + QStringLiteral(" more characters are not shown")));
    QVERIFY(shown.size() < SelectableTextView::shownLimit + 200);
    // Select All and Copy take the whole text, the part not shown too.
    view.selectAll();
    QGuiApplication::clipboard()->clear();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    // A part that reaches into the line about the rest copies only text.
    const QString part = copied(view, 0, view.document()->characterCount() - 1 - 20);
    QVERIFY(text.startsWith(part));
    QVERIFY(!part.contains(QStringLiteral("not shown")));
}

void SelectableTextViewTest::heightFollowsTheWidth()
{
    // A long text and a short one: the height told for a width is the height
    // of its lines once laid out at that width, also after a height was asked
    // for another width in between.
    for (const QString& text : {words(60000), QStringLiteral("one line\nand another")}) {
        SelectableTextView view(text);
        QVERIFY(waitForAll(view));
        for (int width : {320, 500, 320, 260}) {
            view.resize(width, 10);
            view.heightForWidth(width + 77);
            view.grab();
            QCOMPARE(view.document()->textWidth(), qreal(view.viewport()->width()));
            QCOMPARE(view.heightForWidth(width), int(std::ceil(view.document()->size().height())));
        }
    }
}

BRISVANE_TEST_MAIN(SelectableTextViewTest)
#include "tst_selectabletextview.moc"
