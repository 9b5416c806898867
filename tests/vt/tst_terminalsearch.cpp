// Finding every match in one pass over the lines: the cases where a match
// is not simply one needle's length on one row.

#include "TerminalStreams.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"
#include "vt/TerminalSearch.h"

#include <QtTest>

using namespace vt;

namespace {

// Matches as "row:column+length", separated by spaces.
QString describe(const QList<TerminalSearch::Match>& matches)
{
    QStringList parts;
    for (const TerminalSearch::Match& match : matches)
        parts << QStringLiteral("%1:%2+%3").arg(match.row).arg(match.column).arg(match.length);
    return parts.join(QLatin1Char(' '));
}

// Every match the way one search at a time finds them: from the start,
// each search beginning one cell after the last match, until it comes round.
QList<TerminalSearch::Match> matchesOneAtATime(const TerminalEmulator& terminal, const QString& needle)
{
    QList<TerminalSearch::Match> matches;
    TextPosition from{0, 0};
    for (int i = 0; i < TerminalSearch::maxMatches; ++i) {
        const std::optional<TextRange> found = TerminalSearch::find(terminal, needle, from, true);
        if (!found || (!matches.isEmpty() && found->start < TextPosition{matches.last().row, matches.last().column + 1}))
            break;
        matches.append({found->start.row, found->start.col,
                        (found->end.row - found->start.row) * terminal.cols() + found->end.col - found->start.col});
        from = {found->start.row, found->start.col + 1};
        if (from.col >= terminal.cols())
            from = {from.row + 1, 0};
        if (!terminal.hasLine(from.row))
            break;
    }
    return matches;
}

} // namespace

class TestTerminalSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsEveryMatch_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("matches");
        // A terminal of 10 columns and 4 rows.
        QTest::newRow("overlapping") << "aaaa" << "aa" << 100 << "0:0+2 0:1+2 0:2+2";
        QTest::newRow("case folded") << "Abc aBC" << "ABC" << 100 << "0:0+3 0:4+3";
        QTest::newRow("one line after another") << "ab\r\nab" << "ab" << 100 << "0:0+2 1:0+2";
        QTest::newRow("across a soft wrap") << "xxxxxxneedle" << "needle" << 100 << "0:6+6";
        QTest::newRow("not across a line break") << "xxxxxxneed\r\nle" << "needle" << 100 << "";
        // The room a wide character left at the edge is part of the match.
        QTest::newRow("a wide character moved to the next row") << QStringLiteral("123456789漢字") << QStringLiteral("9漢")
                                                                << 100 << "0:8+4";
        QTest::newRow("empty cells read as spaces") << "a\x1b[3Cb" << "a   B" << 100 << "0:0+5";
        QTest::newRow("a character outside the BMP") << QStringLiteral("x\U0001F600y") << QStringLiteral("\U0001F600Y")
                                                     << 100 << "0:1+3";
        QTest::newRow("in the scroll-back") << "ab\r\nx\r\nab\r\nx\r\nab\r\nx" << "ab" << 100 << "0:0+2 2:0+2 4:0+2";
        // Two marks on one character: the match is that cell, once.
        QTest::newRow("inside one cell") << QStringLiteral("e\u0301\u0301e\u0301") << QStringLiteral("\u0301") << 100
                                         << "0:0+1 0:1+1";
        QTest::newRow("up to the limit") << "aaaa" << "a" << 2 << "0:0+1 0:1+1";
        QTest::newRow("empty needle") << "aaaa" << "" << 100 << "";
    }

    void findsEveryMatch()
    {
        QFETCH(QString, output);
        QFETCH(QString, needle);
        QFETCH(int, limit);
        QFETCH(QString, matches);
        TerminalEmulator terminal(10, 4, 100);
        terminal.feed(output.toUtf8());
        QCOMPARE(describe(TerminalSearch::findAll(terminal, needle, false, limit)), matches);
    }

    // One pass over the lines finds what searching from match to match
    // finds, on real programs' output in a narrow terminal full of wraps.
    void onePassAgreesWithOneSearchAtATime_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("needle");
        QTest::newRow("shell, a letter") << streams::shellSession() << "a";
        QTest::newRow("shell, a word") << streams::shellSession() << "SRC";
        QTest::newRow("shell, digits") << streams::shellSession() << "1";
        QTest::newRow("pager, a phrase") << streams::pagerSession() << "text that";
        QTest::newRow("unicode, a wide character") << streams::unicodeSession() << QStringLiteral("語の");
        QTest::newRow("unicode, a mark") << streams::unicodeSession() << QStringLiteral("\u0304");
        QTest::newRow("unicode, a space") << streams::unicodeSession() << " ";
    }

    void onePassAgreesWithOneSearchAtATime()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, needle);
        TerminalEmulator terminal(13, 6, 2000);
        terminal.feed(output);
        const QList<TerminalSearch::Match> expected = matchesOneAtATime(terminal, needle);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(describe(TerminalSearch::findAll(terminal, needle)), describe(expected));
    }

    // The current match stays the same text while the oldest lines leave
    // the scroll-back and new output is searched again.
    void currentMatchFollowsDroppedLines()
    {
        TerminalEmulator terminal(10, 4, 2);
        terminal.feed("a\r\nneedle\r\nb\r\nneedle\r\n");
        TerminalSearch search;
        QVERIFY(search.step(terminal, QStringLiteral("needle"), -1, 0));
        QCOMPARE(search.current()->row, 3);
        QVERIFY(search.step(terminal, QStringLiteral("needle"), -1, 0));
        QCOMPARE(search.current()->row, 1);

        terminal.feed("needle\r\nd\r\n");   // "a" leaves the scroll-back
        QCOMPARE(terminal.lineText(0), QStringLiteral("needle"));
        search.dropRows(1);
        search.markStale();
        QVERIFY(search.step(terminal, QStringLiteral("needle"), +1, 0));
        QCOMPARE(describe(search.matches()), QStringLiteral("0:0+6 2:0+6 3:0+6"));
        QCOMPARE(search.current()->row, 2);
    }

    // Lines leave the full scroll-back while a match is current: the same
    // match stays current, on its new row, until it leaves too.
    void currentMatchSurvivesDroppedLines_data()
    {
        QTest::addColumn<int>("current");   // index of the current match before
        QTest::addColumn<int>("newLines");
        QTest::addColumn<QString>("expected");   // the current match's line after, empty: none
        // "n0".."n4" on a terminal of 2 rows keeping 3 lines of scroll-back.
        QTest::newRow("matches before it dropped") << 2 << 2 << "n2";
        QTest::newRow("one match before it dropped") << 3 << 1 << "n3";
        QTest::newRow("the last match, all before it dropped") << 4 << 3 << "n4";
        QTest::newRow("nothing dropped") << 1 << 0 << "n1";
        QTest::newRow("the current match dropped") << 1 << 2 << "";
        QTest::newRow("every match dropped") << 4 << 5 << "";
    }

    void currentMatchSurvivesDroppedLines()
    {
        QFETCH(int, current);
        QFETCH(int, newLines);
        QFETCH(QString, expected);
        TerminalEmulator terminal(10, 2, 3);
        terminal.feed("n0\r\nn1\r\nn2\r\nn3\r\nn4");
        TerminalSearch search;
        for (int i = 0; i <= current; ++i)
            QVERIFY(search.step(terminal, QStringLiteral("n"), +1, 0));
        QCOMPARE(terminal.lineText(search.current()->row), QStringLiteral("n%1").arg(current));
        (void)terminal.takeDamage();

        for (int i = 0; i < newLines; ++i)
            terminal.feed("\r\nz");
        const int dropped = terminal.takeDamage().linesDropped;
        QCOMPARE(dropped, newLines);   // the scroll-back was full
        search.dropRows(dropped);
        if (expected.isEmpty()) {
            QCOMPARE(search.currentIndex(), -1);
        } else {
            QVERIFY(search.current().has_value());
            QCOMPARE(terminal.lineText(search.current()->row), expected);
        }
        // Stepping on goes from there: to the next match, or the first.
        if (search.step(terminal, QStringLiteral("n"), +1, 0) && !expected.isEmpty()) {
            const int next = expected.mid(1).toInt() + 1;
            QCOMPARE(terminal.lineText(search.current()->row),
                     next <= 4 ? QStringLiteral("n%1").arg(next) : terminal.lineText(search.matches().first().row));
        }
    }
};

BRISVANE_TEST_MAIN(TestTerminalSearch)
#include "tst_terminalsearch.moc"
