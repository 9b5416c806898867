// A new width rewraps the primary screen and the scroll-back: long lines
// narrowed away come back whole, the cursor stays on its character and a
// row followed through the resize lands on the same text.

#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"

#include <QtTest>

using namespace vt;

namespace {

// The whole buffer's text, rows joined where they wrap.
QString allText(const TerminalEmulator& term)
{
    // The range runs from row 0, column 0 to the end of the last row, covering the scroll-back and
    // the screen together.
    return term.text({{0, 0}, {term.totalLines() - 1, term.cols()}});
}

QByteArray longLine(int n, int length)
{
    // After the "L<n>:" prefix each character is 'a' plus its own position mod 26, so longLine(3,
    // 8) is "L3:defgh", and any prefix of a line equals the shorter line built with the same n.
    QByteArray line = "L" + QByteArray::number(n) + ":";
    while (line.size() < length)
        line += char('a' + line.size() % 26);
    return line;
}

// Lines "L0:…" to "L<count - 1>:…" of `length` characters each.
QByteArray longLines(int count, int length)
{
    QByteArray output;
    for (int i = 0; i < count; ++i)
        output += longLine(i, length) + "\r\n";
    return output;
}

char32_t charAtCursor(const TerminalEmulator& term)
{
    // Reads the screen cell under the cursor; screen rows do not count the scroll-back.
    return term.screenRow(term.cursorRow())[term.cursorCol()].ch;
}

} // namespace

class TestReflow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void narrowAndWidenBringsLinesBackWhole_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lines");
        QTest::newRow("screen and scroll-back full") << 10 << 30;
        QTest::newRow("text in the top rows only") << 24 << 3;
    }

    void narrowAndWidenBringsLinesBackWhole()
    {
        QFETCH(int, rows);
        QFETCH(int, lines);
        // 120 columns and a 1000-line scroll-back.
        TerminalEmulator term(120, rows, 1000);
        QByteArray output;
        for (int i = 0; i < lines; ++i)
            output += longLine(i, 60 + (i * 37) % 200) + "\r\n";
        // A red bold word, two wide characters and an e with a combining mark, then a "$ " prompt.
        output += "\x1b[1;31mcoloured \xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81\x1b[0m\r\n$ ";
        term.feed(output);
        // trimmed() leaves out the empty rows after the prompt, whose number the resize may
        // change.
        const QString before = allText(term).trimmed();
        const int scrollbackBefore = term.scrollbackLines();

        term.resize(40, rows);
        QCOMPARE(term.cols(), 40);
        QCOMPARE(allText(term).trimmed(), before);
        // Narrowing can only push more rows into the scroll-back.
        QVERIFY(term.scrollbackLines() >= scrollbackBefore);
        // The prompt row is counted from the top of the whole buffer, and the cursor stays just
        // after "$ ".
        QCOMPARE(term.lineText(term.scrollbackLines() + term.cursorRow()), QStringLiteral("$"));
        QCOMPARE(term.cursorCol(), 2);

        term.resize(120, rows);
        QCOMPARE(allText(term).trimmed(), before);
        // Widening back undoes the extra scroll-back rows exactly.
        QCOMPARE(term.scrollbackLines(), scrollbackBefore);
        // A row marked as wrapping must be filled to all 120 columns.
        for (int row = 0; row < term.totalLines(); ++row)
            QVERIFY2(!term.isWrapped(row) || term.lineText(row).size() == 120, qPrintable(QString::number(row)));
        // The long lines are whole rows again, in the scroll-back and on the screen.
        int found = 0;
        for (int row = 0; row < term.totalLines(); ++row) {
            const QString text = term.lineText(row);
            // Continuation rows start at offset 120 ('a' + 120 % 26 = 'q') or 240 ('g'), so only
            // first rows start with 'L'.
            if (!text.startsWith(QLatin1Char('L')))
                continue;
            const int n = text.mid(1, text.indexOf(QLatin1Char(':')) - 1).toInt();
            // Only the first 120 characters sit on the row; longer lines continue on the next.
            QCOMPARE(text, QString::fromLatin1(longLine(n, 60 + (n * 37) % 200).left(120)));
            ++found;
        }
        QCOMPARE(found, lines);
        QCOMPARE(term.lineText(term.scrollbackLines() + term.cursorRow()), QStringLiteral("$"));
        QCOMPARE(term.cursorCol(), 2);
        // Colours and wide characters survive.
        const Cell* row = term.screenRow(term.cursorRow() - 1);
        // The row above the prompt is the coloured line; column 9 follows the nine cells of
        // "coloured ".
        QCOMPARE(row[0].fg, Color::indexed(1));
        QVERIFY(row[0].attrs & Attr::Bold);
        QCOMPARE(row[9].ch, char32_t(0x6F22));
        QVERIFY(row[9].attrs & Attr::Wide);
    }

    void theCursorStaysOnItsCharacter_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrower") << 7;
        QTest::newRow("one column") << 1;
        QTest::newRow("wider") << 200;
    }

    void theCursorStaysOnItsCharacter()
    {
        QFETCH(int, width);
        TerminalEmulator term(80, 5, 100);
        // The 150-character line wraps at 80, and row 3, column 31 (one-based) is on its second
        // row, at character 80 + 30 = 110.
        term.feed("first line\r\n" + longLine(1, 150) + "\x1b[3;31H");   // on the second row of the long line
        const char32_t under = charAtCursor(term);
        QCOMPARE(under, char32_t(longLine(1, 150).at(110)));
        term.resize(width, 5);
        QCOMPARE(charAtCursor(term), under);
        // The "!" overwrites character 110, so characters 100 to 109 are followed directly by it.
        term.feed("!");
        QVERIFY(allText(term).contains(longLine(1, 150).mid(100, 10) + "!"));
    }

    // A row filled to its last column leaves the next character waiting to
    // wrap; a resize in between must not break the line there. The screen
    // starts 10 x 3; "89ab" follows the resize.
    void aWrapPendingAtTheResizeIsKept_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("rows");   // the last screen rows with text
        QTest::addColumn<int>("cursorRow");
        QTest::addColumn<int>("cursorCol");
        // Exactly ten characters fill the first row and leave the wrap pending.
        const QByteArray full = "$ 01234567";
        QTest::newRow("height only") << full << 10 << 4
                                     << QStringList{QStringLiteral("$ 01234567"), QStringLiteral("89ab")} << 1 << 4;
        QTest::newRow("wider") << full << 20 << 3 << QStringList{QStringLiteral("$ 0123456789ab")} << 0 << 14;
        // Five columns split the ten characters into two full rows, and "89ab" starts a third,
        // leaving the cursor at row 2, column 4.
        QTest::newRow("narrower, cut at the end")
            << full << 5 << 3
            << QStringList{QStringLiteral("$ 012"), QStringLiteral("34567"), QStringLiteral("89ab")} << 2 << 4;
        QTest::newRow("narrower, cut before the end")
            << full << 3 << 6
            << QStringList{QStringLiteral("$ 0"), QStringLiteral("123"), QStringLiteral("456"),
                           QStringLiteral("789"), QStringLiteral("ab")}
            << 4 << 2;
        // Three rows of text on a two-row screen push "$ 012" into the scroll-back.
        QTest::newRow("on the last row, which then scrolls")
            << full << 5 << 2 << QStringList{QStringLiteral("34567"), QStringLiteral("89ab")} << 1 << 4;
        // The wide character takes columns 8 and 9; at five columns, "345" and the wide character
        // fill the second row exactly.
        QTest::newRow("a wide character at the edge")
            << QByteArray("$ 012345\xe6\xbc\xa2") << 5 << 3
            << QStringList{QStringLiteral("$ 012"), QStringLiteral("345\u6F22"), QStringLiteral("89ab")} << 2 << 4;
    }

    void aWrapPendingAtTheResizeIsKept()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QStringList, rows);
        QFETCH(int, cursorRow);
        QFETCH(int, cursorCol);
        TerminalEmulator term(10, 3, 100);
        term.feed(output);
        // "89ab" is expected right after the earlier text, with no break, as if no resize had
        // happened.
        const QString text = allText(term).trimmed() + QStringLiteral("89ab");
        term.resize(width, height);
        term.feed("89ab");
        QCOMPARE(allText(term).trimmed(), text);
        const int top = term.scrollbackLines();
        QStringList screen;
        for (int r = 0; r < term.rows(); ++r)
            screen << term.lineText(top + r);
        // Trailing empty rows are dropped, so only rows with text are compared to the expected
        // tail.
        while (!screen.isEmpty() && screen.last().isEmpty())
            screen.removeLast();
        QCOMPARE(screen.mid(std::max<qsizetype>(screen.size() - rows.size(), 0)), rows);
        QCOMPARE(term.cursorRow(), cursorRow);
        QCOMPARE(term.cursorCol(), cursorCol);
    }

    // Without auto-wrap nothing waits: the cursor stays on the last column's
    // character and the next one replaces it, before and after a resize.
    void withoutAutoWrapTheLastCharacterIsReplaced()
    {
        TerminalEmulator term(10, 3, 100);
        // Resetting mode 7 turns auto-wrap off; the ten characters leave the cursor on the '7' in
        // column 9.
        term.feed("\x1b[?7l$ 01234567");
        term.resize(20, 3);
        // '8' replaces the '7' in column 9, and '9' lands in the new column 10.
        term.feed("89");
        QCOMPARE(term.lineText(term.scrollbackLines()), QStringLiteral("$ 012345689"));
    }

    void rowsBelowTheCursorAndTheAlternateScreen()
    {
        TerminalEmulator term(20, 4, 100);
        term.feed(longLine(0, 50) + "\r\n$ ");
        // Full-screen programs redraw the alternate screen themselves: it is cut.
        term.feed("\x1b[?1049h\x1b[H" + longLine(9, 20));
        // The alternate screen is cut to ten columns, not rewrapped, so its row equals longLine(9,
        // 10).
        term.resize(10, 4);
        QVERIFY(term.isAlternateScreen());
        QCOMPARE(term.lineText(0), QString::fromLatin1(longLine(9, 10)));
        term.feed("\x1b[?1049l");
        // Leaving restores the primary screen, rewrapped to ten columns yet reading back as the
        // 50-character line and the prompt.
        QCOMPARE(allText(term).trimmed(), QString::fromLatin1(longLine(0, 50) + "\n$"));
    }

    void aFollowedRowKeepsItsText()
    {
        TerminalEmulator term(100, 5, 1000);
        term.feed(longLines(40, 90));
        const int anchor = 12;   // "L12:..."
        QVERIFY(term.lineText(anchor).startsWith(QStringLiteral("L12:")));
        // resize returns the row the followed row moved to; at 30 columns each earlier line takes
        // three rows.
        int now = term.resize(30, 5, anchor);
        QVERIFY(term.lineText(now).startsWith(QStringLiteral("L12:")));
        now = term.resize(100, 5, now);
        QCOMPARE(now, anchor);
        // An anchor of -1 follows nothing and comes back as -1.
        QVERIFY(term.resize(100, 3, -1) == -1);
    }

    void aFullScrollBackKeepsTheNewestLines()
    {
        TerminalEmulator term(100, 5, 20);
        term.feed(longLines(40, 90));
        // The rewrap makes more rows than the 20-line scroll-back holds, so the oldest go.
        term.resize(30, 5);
        QCOMPARE(term.scrollbackLines(), 20);
        QVERIFY(allText(term).contains(QString::fromLatin1(longLine(39, 90))));
        term.resize(100, 5);
        QVERIFY(allText(term).contains(QString::fromLatin1(longLine(39, 90))));
        // The newest long line sits just above the cursor's row.
        QCOMPARE(term.lineText(term.scrollbackLines() + term.cursorRow() - 1), QString::fromLatin1(longLine(39, 90)));
    }
};

BRISVANE_TEST_MAIN(TestReflow)
#include "tst_reflow.moc"
