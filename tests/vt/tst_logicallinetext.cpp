// Search, link detection and copying read a line that wraps alike: erased
// cells are spaces wherever they are, the room a wide character leaves at
// the edge of a row is no text, marks stay with their letter. The address
// a Ctrl+click opens is the one the screen shows, the text copied is the
// text found.

#include "support/TestEnvironment.h"
#include "vt/LogicalLineText.h"
#include "vt/TerminalEmulator.h"
#include "vt/TerminalLinks.h"
#include "vt/TerminalSearch.h"

#include <QtTest>

using namespace vt;

class TestLogicalLineText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchLinksAndCopyAgree_data()
    {
        QTest::addColumn<QString>("output");   // on a terminal of 10 columns
        QTest::addColumn<QString>("text");     // the line as copied
        QTest::addColumn<QString>("link");     // the address a click on it opens, if any
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("match");    // row:column+cells
        // A cell skipped over (never written) inside a row that wraps.
        QTest::newRow("erased cell in a row that wraps")
            << "http://a\x1b[Cbc/d" << "http://a bc/d" << "http://a" << "a b" << "0:7+3";
        QTest::newRow("erased cells after a row that wraps")
            << "http://ab.c/\x1b[3Cd" << "http://ab.c/   d" << "http://ab.c/" << "/   d" << "1:1+5";
        QTest::newRow("erased by ECH in a row that wraps")
            << "http://abcdef\x1b[1;5H\x1b[2X" << "http  /abcdef" << "" << "p  /" << "0:3+4";
        QTest::newRow("wide character that did not fit")
            << QStringLiteral("http://ab漢字/x") << QStringLiteral("http://ab漢字/x") << QStringLiteral("http://ab漢字/x")
            << QStringLiteral("b漢") << "0:8+4";
        QTest::newRow("wide character ending a row that wraps")
            << QStringLiteral("http://a漢b/c") << QStringLiteral("http://a漢b/c") << QStringLiteral("http://a漢b/c")
            << QStringLiteral("漢b") << "0:8+3";
        QTest::newRow("combining mark at the start of the next row")
            << QStringLiteral("http://cafe\u0301/x") << QStringLiteral("http://cafe\u0301/x")
            << QStringLiteral("http://cafe\u0301/x") << QStringLiteral("fe\u0301") << "0:9+2";
        QTest::newRow("erased cells at the end, no wrap")
            << "http://a.b\r\n" << "http://a.b" << "http://a.b" << "a.b" << "0:7+3";
        QTest::newRow("link cut by a space written out")
            << "x http://a b.c" << "x http://a b.c" << "http://a" << "a b" << "0:9+3";
    }

    void searchLinksAndCopyAgree()
    {
        QFETCH(QString, output);
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, needle);
        QFETCH(QString, match);
        TerminalEmulator terminal(10, 4, 0);
        terminal.feedText(output);

        // Copy: the line, a selection of its rows, and the unit itself.
        QCOMPARE(terminal.logicalLineText(0), text);
        const int last = terminal.logicalLineEnd(0);
        QCOMPARE(terminal.text(TextRange{{0, 0}, {last, terminal.cols()}}), text);
        LogicalLineText line;
        line.load(terminal, last);
        QCOMPARE(line.firstRow(), 0);
        QCOMPARE(line.text().trimmed(), text);

        // Link detection: a click on any cell of the address shown opens
        // it, and no other address.
        QString opened;
        for (int row = 0; row <= last; ++row) {
            for (int col = 0; col < terminal.cols(); ++col) {
                const QString at = TerminalLinks::linkAt(terminal, {row, col});
                QVERIFY2(at.isEmpty() || at == link, qPrintable(QStringLiteral("%1 at %2:%3").arg(at).arg(row).arg(col)));
                if (!at.isEmpty())
                    opened = at;
            }
        }
        QCOMPARE(opened, link);

        // Search: the match covers the cells its text is in.
        const QList<TerminalSearch::Match> found = TerminalSearch::findAll(terminal, needle, true);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QStringLiteral("%1:%2+%3").arg(found[0].row).arg(found[0].column).arg(found[0].length), match);
        // And copying those cells gives the text found.
        const TerminalSearch::Match& m = found[0];
        const int end = m.column + m.length;
        const TextRange cells{{m.row, m.column}, {m.row + (end - 1) / terminal.cols(), (end - 1) % terminal.cols() + 1}};
        QCOMPARE(terminal.text(cells), needle);
    }

    // A link is looked for around the cell only, as far as the longest URL
    // taken for a link reaches: in the middle of a line of a megabyte, a
    // URL of that length is found from its first and its last cell, one a
    // unit longer is no link, whatever its characters (wide ones give a unit
    // for two cells, and leave room at the edge of an odd number of
    // columns).
    void linksAreFoundAroundTheCell_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isLink");
        constexpr int longest = TerminalLinks::maxWrittenUrlLength;
        const QString start = QStringLiteral("https://example.com/");
        const QString ascii = start + QString(longest - start.size(), u'a');
        const QString wide = start + QString(longest - start.size(), QChar(0x6f22));
        QTest::newRow("longest, 80 columns") << 80 << ascii << true;
        QTest::newRow("a unit too long, 80 columns") << 80 << ascii + u'a' << false;
        QTest::newRow("longest, wide characters, 81 columns") << 81 << wide << true;
        QTest::newRow("a unit too long, wide characters, 81 columns") << 81 << wide + QChar(0x6f22) << false;
        QTest::newRow("longest, wide characters, 3 columns") << 3 << wide << true;
        QTest::newRow("short, 7 columns") << 7 << start + QStringLiteral("x") << true;
    }

    void linksAreFoundAroundTheCell()
    {
        QFETCH(int, columns);
        QFETCH(QString, url);
        QFETCH(bool, isLink);
        const QString filler = QString(512 * 1024, u'x');
        const QString line = filler + u' ' + url + u' ' + filler;
        TerminalEmulator terminal(columns, 4, int(3 * line.size() / columns));
        terminal.feedText(line + QStringLiteral("\r\n"));
        LogicalLineText whole;
        whole.load(terminal, 0);
        QCOMPARE(whole.text().trimmed(), line);
        const qsizetype at = filler.size() + 1;
        const TextPosition first = whole.cellOf(at);
        const TextPosition last = whole.cellOf(at + url.size() - 1);
        QCOMPARE(TerminalLinks::linkAt(terminal, first), isLink ? url : QString());
        QCOMPARE(TerminalLinks::linkAt(terminal, last), isLink ? url : QString());
        QCOMPARE(TerminalLinks::linkAt(terminal, whole.cellOf(at - 2)), QString());

        // Around a cell, only the rows asked for are read.
        LogicalLineText around;
        around.loadAround(terminal, first.row, 5);
        QCOMPARE(around.firstRow(), first.row - 5);
        QCOMPARE(around.lastRow(), first.row + 5);
        QCOMPARE(around.text(), whole.text().mid(whole.indexAt({first.row - 5, 0}),
                                                 whole.indexAt({first.row + 6, 0}) - whole.indexAt({first.row - 5, 0})));
    }
};

BRISVANE_TEST_MAIN(TestLogicalLineText)
#include "tst_logicallinetext.moc"
