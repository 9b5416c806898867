// Behaviour of the terminal engine seen from a view: scroll-back, resize,
// screens, reset, answers to queries, clipboard requests, bell, title,
// links, modes, input encoding, damage, text access and search.

#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"
#include "vt/TerminalSearch.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest>

using namespace vt;

namespace {

// An emulator that records what it sends and reports.
struct Terminal
{
    // Defaults to an 80x24 screen with 3,000 lines of scroll-back. Every callback captures this,
    // so a Terminal is used where it was made: a copy's callbacks would still write into the
    // original.
    explicit Terminal(int cols = 80, int rows = 24, int capacity = 3000)
        : term(cols, rows, capacity)
    {
        // Collects, in order, every byte the terminal sends back to the program: answers to
        // queries, focus reports, mouse reports and encoded keys.
        term.onOutput = [this](const char* d, size_t n) { output.append(d, qsizetype(n)); };
        term.onTitle = [this](const QString& t) { titles << t; };
        term.onBell = [this] { ++bells; };
        // Only counts calls. The damage itself stays queued until a test calls takeDamage, which
        // is what the once-per-feed test relies on.
        term.onDamage = [this] { ++damageCalls; };
    }
    void feed(const QByteArray& b) { term.feed(b); }
    QString screenText(int r) const { return term.lineText(term.scrollbackLines() + r); }

    TerminalEmulator term;
    // Nothing here ever empties output; a test that checks later bytes on their own clears it
    // first.
    QByteArray output;
    QStringList titles;
    int bells = 0;
    int damageCalls = 0;
};

// Each line ends in CRLF, so afterwards the cursor sits on an empty row below the last number.
// Feeding 1..50 on 24 rows makes 51 rows: 24 on screen and 27 scrolled off.
QByteArray numberedLines(int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

} // namespace

// Each slot builds its own Terminal, so no state carries over from one test to the next.
class TestEmulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrollbackKeepsTheNewestLinesOldestFirst()
    {
        Terminal t;
        t.feed(numberedLines(1, 3500));
        // 3,500 lines and the empty line under the cursor: 24 on screen, the
        // rest scrolled off; only the newest 3,000 of those are kept.
        QCOMPARE(t.term.scrollbackLines(), 3000);
        QCOMPARE(t.term.totalLines(), 3024);
        QCOMPARE(t.term.lineText(0), QStringLiteral("line 478"));
        QCOMPARE(t.term.lineText(2999), QStringLiteral("line 3477"));
        QCOMPARE(t.term.lineText(3000), QStringLiteral("line 3478"));
        QCOMPARE(t.term.lineText(3022), QStringLiteral("line 3500"));
        QCOMPARE(t.term.lineText(3023), QString());
        // Index 3,024 equals totalLines and is out of range. It gives a null string, unlike the
        // empty but valid cursor row above.
        QVERIFY(!t.term.hasLine(3024));
        QVERIFY(t.term.lineText(3024).isNull());
        const auto damage = t.term.takeDamage();
        // linesPushed counts every line that scrolled off; linesDropped counts those beyond
        // capacity: 3,477 − 3,000 = 477.
        QCOMPARE(damage.linesPushed, 3477);
        QCOMPARE(damage.linesDropped, 477);
        // The stored scroll-back stays under an average of 64 bytes per kept line.
        QVERIFY(t.term.scrollbackMemoryBytes() < 3000u * 64u);
    }

    void scrollbackKeepsColoursAndWideCharacters()
    {
        Terminal t(20, 2);
        // On a 20x2 screen the three CRLFs leave the cursor on row 3 of 4 rows, so the text row
        // and the blank row after it are the 2 lines in the scroll-back.
        t.feed(QStringLiteral("\x1b[1;31mred\x1b[0m 漢字 e\u0301\x1b]8;;https://x.org\x1b\\L\x1b]8;;\x1b\\\r\n\r\n\r\n").toUtf8());
        QCOMPARE(t.term.scrollbackLines(), 2);
        TerminalLine line;
        QVERIFY(t.term.line(0, line));
        QCOMPARE(line.text(), QStringLiteral("red 漢字 e\u0301L"));
        QCOMPARE(line.cells[0].fg, Color::indexed(1));
        QVERIFY(line.cells[0].attrs & Attr::Bold);
        // Cell layout: "red" is 0–2, a space is 3, 漢 is 4–5, 字 is 6–7, a space is 8, e with its
        // mark is 9, and L is 10. A wide character takes its cell and a wideTail marker in the
        // next.
        QCOMPARE(line.cells[4].width(), 2);
        QCOMPARE(line.cells[5].ch, Cell::wideTail);
        // cellText returns the base character joined with its combining mark.
        QCOMPARE(line.cellText(9), QStringLiteral("e\u0301"));
        QCOMPARE(t.term.linkUri(line.cells[10].link), QStringLiteral("https://x.org"));
        // Link id 0 means no link. The closing OSC 8 stops the link after L.
        QCOMPARE(line.cells[11].link, uint16_t(0));
    }

    void growingTheScreenTakesLinesBackFromTheScrollback()
    {
        Terminal t;
        t.feed(numberedLines(1, 50));
        QCOMPARE(t.term.scrollbackLines(), 27);
        QCOMPARE(t.term.cursorRow(), 23);
        QStringList before;
        for (int i = 0; i < t.term.totalLines(); ++i)
            before << t.term.lineText(i);

        t.term.resize(80, 30);
        QCOMPARE(t.term.rows(), 30);
        QCOMPARE(t.term.scrollbackLines(), 21);
        QCOMPARE(t.screenText(0), QStringLiteral("line 22"));
        QCOMPARE(t.term.cursorRow(), 29);
        QStringList after;
        for (int i = 0; i < t.term.totalLines(); ++i)
            after << t.term.lineText(i);
        QCOMPARE(after, before);

        // Shrinking pushes them out again, keeping the cursor's line.
        t.term.resize(80, 10);
        QCOMPARE(t.term.scrollbackLines(), 41);
        QCOMPARE(t.term.cursorRow(), 9);
        QCOMPARE(t.screenText(8), QStringLiteral("line 50"));

        // Fewer columns wrap lines; more columns join them again.
        t.term.resize(4, 10);
        QCOMPARE(t.screenText(7), QStringLiteral("line"));
        QCOMPARE(t.screenText(8), QStringLiteral(" 50"));
        t.term.resize(80, 10);
        QCOMPARE(t.screenText(8), QStringLiteral("line 50"));
        QVERIFY(t.term.takeDamage().scrollbackCleared);
    }

    void resizeResetsTheScrollMarginsAndKeepsTheCursor()
    {
        Terminal t(80, 25);
        // Turns on left/right margin mode (69), sets columns 40–60 and rows 15–20 as margins, then
        // puts the cursor at 1-based 7;5, which is zero-based 6,4. That position fits inside
        // 30x11, so it is kept.
        t.feed("\x1b[?69h\x1b[40;60s\x1b[15;20r\x1b[7;5H");
        t.term.resize(30, 11);
        QCOMPARE(t.term.cursorRow(), 6);
        QCOMPARE(t.term.cursorCol(), 4);
        // A region beyond the new size would corrupt libvterm's memory;
        // scrolling now moves the whole screen.
        t.feed("\x1b[1;1Htop\x1b[11;1Hbottom\x1b[3S\x1b[2T");
        // On 11 rows, "top" is on row 0 and "bottom" on row 10. Scrolling up 3 loses "top" and
        // brings "bottom" to row 7; scrolling down 2 moves it to row 9 and leaves row 0 blank.
        // This only works if the whole screen scrolled.
        QCOMPARE(t.screenText(9), QStringLiteral("bottom"));
        QCOMPARE(t.screenText(0), QString());
    }

    // A program saves the cursor, the window shrinks, the program restores
    // it: the cursor comes back clamped to the screen, as in xterm.
    void aCursorSavedBeforeTheScreenShrankComesBackOnIt_data()
    {
        QTest::addColumn<QByteArray>("save");
        QTest::addColumn<QByteArray>("restore");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        // The four ways a program can save and restore the cursor; each one is checked against
        // both kinds of shrink.
        const struct
        {
            const char* name;
            const char* save;
            const char* restore;
        } forms[] = {
            {"ESC 7, ESC 8", "\x1b" "7", "\x1b" "8"},
            {"CSI s, CSI u", "\x1b[s", "\x1b[u"},
            {"mode 1048", "\x1b[?1048h", "\x1b[?1048l"},
            {"mode 1049", "\x1b[?1049h", "\x1b[?1049l"},
        };
        for (const auto& form : forms) {
            // Saved on row 26, column 71 of 80x30.
            QTest::addRow("%s, fewer rows", form.name) << QByteArray(form.save) << QByteArray(form.restore) << 80 << 20
                                                       << 19 << 70;
            // At 40 columns the column clamps to 39, the last one, and the row stays 25.
            QTest::addRow("%s, fewer columns", form.name) << QByteArray(form.save) << QByteArray(form.restore) << 40
                                                          << 30 << 25 << 39;
        }
    }

    void aCursorSavedBeforeTheScreenShrankComesBackOnIt()
    {
        QFETCH(QByteArray, save);
        QFETCH(QByteArray, restore);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(int, col);
        Terminal t(80, 30);
        // Moves to the saving position first, so the save records 25,70 of the 80x30 screen.
        t.feed("\x1b[26;71H" + save);
        t.term.resize(cols, rows);
        t.feed(restore + "X");
        QCOMPARE(t.term.cursorRow(), row);
        // Printing X moves the cursor one column right, except in the last column. There the
        // cursor stays put with a wrap pending, as with column 39 of 40.
        QCOMPARE(t.term.cursorCol(), col == cols - 1 ? col : col + 1);
        // The row holds exactly `col` blanks then X, so X landed at the clamped column and nothing
        // else was drawn on that row.
        QCOMPARE(t.screenText(row), QString(col, QLatin1Char(' ')) + QLatin1Char('X'));
        // What follows lands where it should too.
        t.feed("\x1b[HY");
        QCOMPARE(t.screenText(0).left(1), QStringLiteral("Y"));
    }

    void alternateScreenHasNoScrollback()
    {
        Terminal t;
        t.feed(numberedLines(1, 30));
        // 30 lines plus the cursor row make 31 rows; 24 are on screen, so 7 are in the
        // scroll-back.
        QCOMPARE(t.term.scrollbackLines(), 7);
        const QString primaryRow = t.screenText(0);

        t.feed("\x1b[?1049h");
        QVERIFY(t.term.isAlternateScreen());
        QCOMPARE(t.term.scrollbackLines(), 0);
        // On the alternate screen only its 24 rows count as lines; the primary scroll-back is
        // hidden, not counted.
        QCOMPARE(t.term.totalLines(), 24);
        QCOMPARE(t.screenText(0), QString());
        t.feed(numberedLines(100, 200));
        QCOMPARE(t.term.scrollbackLines(), 0);
        // 101 lines scroll through the alternate screen and none are kept. The last number lands
        // on row 22, above the cursor's empty row.
        QCOMPARE(t.screenText(22), QStringLiteral("line 200"));

        t.feed("\x1b[?1049l");
        QVERIFY(!t.term.isAlternateScreen());
        // Leaving restores the primary screen and its 7 scroll-back lines unchanged, oldest first.
        QCOMPARE(t.term.scrollbackLines(), 7);
        QCOMPARE(t.screenText(0), primaryRow);
        QCOMPARE(t.term.lineText(0), QStringLiteral("line 1"));
    }

    void resetEmptiesScreenAndScrollback()
    {
        Terminal t;
        t.feed(numberedLines(1, 3500));
        // Leaves many things set before the reset: alternate screen, hidden cursor, bracketed
        // paste, reverse video and a red pen.
        t.feed("\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[?5h\x1b[31mfull screen");
        // Empties the queued damage, so the next take shows only what the reset itself reported.
        t.term.takeDamage();
        t.term.reset();
        QVERIFY(!t.term.isReverseVideo());
        QVERIFY(t.term.takeDamage().modesChanged);
        QCOMPARE(t.term.scrollbackLines(), 0);
        QCOMPARE(t.term.totalLines(), 24);
        QVERIFY(!t.term.isAlternateScreen());
        QVERIFY(!t.term.isBracketedPasteOn());
        QCOMPARE(t.term.cursorRow(), 0);
        QCOMPARE(t.term.cursorCol(), 0);
        for (int r = 0; r < 24; ++r)
            QCOMPARE(t.screenText(r), QString());
        t.feed("\x1b[?5h");
        QVERIFY(t.term.isReverseVideo());
        t.term.reset();
        // A reset reports scrollbackCleared even when the scroll-back is already empty, as it is
        // here.
        QVERIFY(t.term.takeDamage().scrollbackCleared);

        // The pen is back to default and new output scrolls into a fresh scroll-back.
        t.feed(numberedLines(1, 30));
        QCOMPARE(t.term.scrollbackLines(), 7);
        // A default Color on the first cell shows the red pen did not survive the reset.
        QCOMPARE(t.term.screenRow(0)[0].fg, Color());

        t.term.clearScrollback();
        QCOMPARE(t.term.scrollbackLines(), 0);
        QCOMPARE(t.screenText(0), QStringLiteral("line 8"));

        // A sequence left open before the reset does not take in what follows.
        t.feed("\x1b[2");
        t.term.reset();
        t.feed("3;4Hx");
        // The half-read CSI was thrown away, so the rest is printed literally instead of moving
        // the cursor.
        QCOMPARE(t.screenText(0), QStringLiteral("3;4Hx"));

        // The alternate screen is made anew at the size of the moment.
        t.term.resize(50, 10);
        t.feed("\x1b[?1049h\x1b[10;48Hend");
        // Zero-based 9,47 on 50 columns leaves exactly three cells, 47–49, for "end". This only
        // works if the alternate screen has the new 50x10 size.
        QCOMPARE(t.screenText(9), QString(47, QLatin1Char(' ')) + QStringLiteral("end"));
        t.feed("\x1b[?1049l");
    }

    void answersQueriesThroughOutput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("primary device attributes") << QByteArray("\x1b[c") << QByteArray("\x1b[?1;2c");
        // Cursor position reports use the same 1-based row;column that was set.
        QTest::newRow("cursor position") << QByteArray("\x1b[5;10H\x1b[6n") << QByteArray("\x1b[5;10R");
        QTest::newRow("status") << QByteArray("\x1b[5n") << QByteArray("\x1b[0n");
        // An unfinished query sends nothing yet; the next test completes it.
        QTest::newRow("split query") << QByteArray("\x1b[3;4H\x1b[") << QByteArray();
        // A status request for SGR with the default pen is answered as valid (1$r) with a bare
        // "m".
        QTest::newRow("status request") << QByteArray("\x1bP$qm\x1b\\") << QByteArray("\x1bP1$rm\x1b\\");
        QTest::newRow("cursor style request") << QByteArray("\x1b[4 q\x1bP$q q\x1b\\")
                                              << QByteArray("\x1bP1$r4 q\x1b\\");
        // An unknown status request is answered as invalid (0$r), and the text after the string is
        // printed as usual.
        QTest::newRow("unknown status request") << QByteArray("\x1bP$qx\x1b\\abc") << QByteArray("\x1bP0$r\x1b\\");
        // A request whose string holds a control byte and ends in BEL is also answered as invalid.
        QTest::newRow("status request with junk") << QByteArray("\x1bP$qm\x02\\\x07") << QByteArray("\x1bP0$r\x1b\\");
        QTest::newRow("reverse video") << QByteArray("\x1b[?5h\x1b[?5$p") << QByteArray("\x1b[?5;1$y");
        // A full reset (ESC c) clears mode 5, so the mode report says 2, reset, instead of 1, set.
        QTest::newRow("reverse video after a full reset")
            << QByteArray("\x1b[?5h\x1b" "c\x1b[?5$p") << QByteArray("\x1b[?5;2$y");
        // A DCS string that is not a $q status request gets no answer at all.
        QTest::newRow("other control string") << QByteArray("\x1bPq#0;2;0;0;0\x1b\\") << QByteArray();
    }

    void answersQueriesThroughOutput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, answer);
        Terminal t;
        t.feed(input);
        QCOMPARE(t.output, answer);
        // No answer, and no malformed string, may ring the bell.
        QCOMPARE(t.bells, 0);
    }

    void answerArrivesWhenASplitQueryCompletes()
    {
        Terminal t;
        t.feed("\x1b[3;4H\x1b[");
        QVERIFY(t.output.isEmpty());
        t.feed("6n");
        // The answer comes only once the final bytes arrive, and carries the position set in the
        // first write.
        QCOMPARE(t.output, QByteArray("\x1b[3;4R"));
    }

    void clipboardRequestsAreIgnored()
    {
        // Sets a known value, so that any write by the terminal would show up as a change.
        QGuiApplication::clipboard()->setText(QStringLiteral("local clipboard"));
        Terminal t;
        // Both OSC 52 forms, setting and querying the clipboard, are swallowed. Nothing is sent
        // back, and the text around them joins up on one row.
        t.feed("before\x1b]52;c;aGFja2Vk\x07\x1b]52;c;?\x07\x1b]52;p;?\x1b\\after");
        QCOMPARE(t.output, QByteArray());
        QCOMPARE(t.screenText(0), QStringLiteral("beforeafter"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("local clipboard"));
    }

    void bellOnlyCallsOnBell()
    {
        Terminal t;
        t.feed("ab");
        // Takes away the damage of "ab", so that the check below sees only what the bells caused:
        // nothing.
        t.term.takeDamage();
        t.feed("\x07\x07");
        QCOMPARE(t.bells, 2);
        QVERIFY(t.output.isEmpty());
        QVERIFY(t.term.takeDamage().isEmpty());
        QCOMPARE(t.screenText(0), QStringLiteral("ab"));
    }

    void titleFromOsc0And2Only()
    {
        Terminal t;
        t.feed("\x1b]2;first\x07");
        // Both BEL and ST end the string. Text outside ASCII arrives as UTF-8 and is reported
        // decoded.
        t.feed(QStringLiteral("\x1b]0;zweite Überschrift\x1b\\").toUtf8());
        t.feed("\x1b]1;icon only\x07");
        // OSC 1 sets only the icon name, so it neither calls onTitle nor changes title().
        QCOMPARE(t.titles, QStringList({QStringLiteral("first"), QStringLiteral("zweite Überschrift")}));
        QCOMPARE(t.term.title(), QStringLiteral("zweite Überschrift"));
        QCOMPARE(t.screenText(0), QString());
    }

    void hyperlinksFromOsc8()
    {
        Terminal t;
        // Columns: "see " is 0–3, "the docs" 4–11, " and " 12–16, "mail" 17–20 and "." 21. The
        // id=x parameter does not change the link's URI.
        t.feed("see \x1b]8;id=x;https://example.org/a?b=c\x1b\\the docs\x1b]8;;\x1b\\ and "
               "\x1b]8;;mailto:someone@example.org\x07mail\x1b]8;;\x07.");
        const Cell* row = t.term.screenRow(0);
        QCOMPARE(row[3].link, uint16_t(0));
        QCOMPARE(t.term.linkUri(row[4].link), QStringLiteral("https://example.org/a?b=c"));
        // Every cell of one link shares a single id.
        QCOMPARE(row[11].link, row[4].link);
        QCOMPARE(row[12].link, uint16_t(0));
        QCOMPARE(t.term.linkUri(row[17].link), QStringLiteral("mailto:someone@example.org"));
        QCOMPARE(row[21].link, uint16_t(0));
        // An id that was never handed out gives an empty string.
        QCOMPARE(t.term.linkUri(999), QString());
        QCOMPARE(t.screenText(0), QStringLiteral("see the docs and mail."));
    }

    void modesFollowTheProgram()
    {
        Terminal t;
        QVERIFY(!t.term.isBracketedPasteOn());
        QVERIFY(!t.term.isFocusReportingOn());
        QVERIFY(!t.term.isApplicationCursorKeys());
        QCOMPARE(t.term.mouseMode(), MouseMode::None);
        QVERIFY(t.term.isCursorVisible());

        // In order: bracketed paste, focus reporting, application cursor keys, drag mouse
        // tracking, hidden cursor, steady underline cursor (4) and reverse video.
        t.feed("\x1b[?2004h\x1b[?1004h\x1b[?1h\x1b[?1002h\x1b[?25l\x1b[4 q\x1b[?5h");
        QVERIFY(t.term.isBracketedPasteOn());
        QVERIFY(t.term.isFocusReportingOn());
        QVERIFY(t.term.isApplicationCursorKeys());
        QCOMPARE(t.term.mouseMode(), MouseMode::Drag);
        QVERIFY(!t.term.isCursorVisible());
        QCOMPARE(t.term.cursorShape(), CursorStyle::underline);
        QVERIFY(!t.term.isCursorBlinking());
        QVERIFY(t.term.isReverseVideo());
        QVERIFY(t.output.isEmpty());  // asking never sends anything

        t.term.focusIn();
        t.term.focusOut();
        QCOMPARE(t.output, QByteArray("\x1b[I\x1b[O"));

        // Style 5 is a blinking bar; turning mouse mode 1002 off brings the mouse mode back to
        // None.
        t.feed("\x1b[?2004l\x1b[?1004l\x1b[?1l\x1b[?1002l\x1b[5 q");
        QVERIFY(!t.term.isBracketedPasteOn());
        QVERIFY(!t.term.isFocusReportingOn());
        QVERIFY(!t.term.isApplicationCursorKeys());
        QCOMPARE(t.term.mouseMode(), MouseMode::None);
        QCOMPARE(t.term.cursorShape(), CursorStyle::bar);
        QVERIFY(t.term.isCursorBlinking());
        t.output.clear();
        t.term.focusIn();
        // With focus reporting off, focusIn sends nothing.
        QVERIFY(t.output.isEmpty());

        // The view can show the cursor again even after the program hid it.
        t.term.setCursorVisible(true);
        QVERIFY(t.term.isCursorVisible());
    }

    void keysAreEncoded_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<int>("key");    // -1: send the text instead
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("up") << QByteArray() << int(Key::Up) << QString() << 0 << QByteArray("\x1b[A");
        // Application cursor keys switch arrows from CSI to SS3 form.
        QTest::newRow("up, application keys") << QByteArray("\x1b[?1h") << int(Key::Up) << QString() << 0
                                              << QByteArray("\x1bOA");
        // Control is sent as modifier parameter 5 in CSI 1;5C.
        QTest::newRow("ctrl+right") << QByteArray() << int(Key::Right) << QString() << int(ControlModifier)
                                    << QByteArray("\x1b[1;5C");
        QTest::newRow("enter") << QByteArray() << int(Key::Enter) << QString() << 0 << QByteArray("\r");
        QTest::newRow("backspace") << QByteArray() << int(Key::Backspace) << QString() << 0 << QByteArray("\x7f");
        QTest::newRow("F1") << QByteArray() << int(Key::F1) << QString() << 0 << QByteArray("\x1bOP");
        // functionKey(5) maps to the F5 key code, which is sent as CSI 15 ~.
        QTest::newRow("F5") << QByteArray() << int(functionKey(5)) << QString() << 0 << QByteArray("\x1b[15~");
        QTest::newRow("page down") << QByteArray() << int(Key::PageDown) << QString() << 0 << QByteArray("\x1b[6~");
        QTest::newRow("text") << QByteArray() << -1 << QStringLiteral("héllo 漢") << 0
                              << QStringLiteral("héllo 漢").toUtf8();
        // For text, Control folds a letter into its control byte and Alt puts ESC in front.
        QTest::newRow("ctrl+c") << QByteArray() << -1 << QStringLiteral("c") << int(ControlModifier)
                                << QByteArray("\x03");
        QTest::newRow("alt+x") << QByteArray() << -1 << QStringLiteral("x") << int(AltModifier)
                               << QByteArray("\x1bx");
    }

    void keysAreEncoded()
    {
        QFETCH(QByteArray, setup);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, mods);
        QFETCH(QByteArray, bytes);
        Terminal t;
        // The setup bytes are fed first, so they can set modes, such as application keys, before
        // the key is encoded.
        t.feed(setup);
        if (key >= 0)
            t.term.sendKey(Key(key), uint8_t(mods));
        else
            t.term.sendText(text, uint8_t(mods));
        QCOMPARE(t.output, bytes);
    }

    void mouseIsReportedOnlyWhenAskedFor()
    {
        Terminal t;
        t.term.mouseMove(2, 3);
        // Without a mouse mode, moves and clicks send nothing.
        t.term.mouseButton(1, true);
        QVERIFY(t.output.isEmpty());
        t.feed("\x1b[?1000h\x1b[?1006h");
        t.term.mouseMove(2, 3);
        t.term.mouseButton(1, true);
        t.term.mouseButton(1, false);
        // Mode 1000 reports presses and releases, and 1006 uses the SGR form. mouseMove(2, 3) is
        // row 2, column 3, zero-based, and is reported 1-based as column;row = 4;3. The final M
        // marks a press, m a release.
        QCOMPARE(t.output, QByteArray("\x1b[<0;4;3M\x1b[<0;4;3m"));
    }

    void eraseUsesTheCurrentBackground()
    {
        Terminal t(10, 3);
        // Row 0: "abc", then a blue erase from column 3 to the end. Row 1: a truecolor background
        // erases the whole row.
        t.feed("abc\x1b[44m\x1b[K\x1b[0m\r\n\x1b[48;2;1;2;3m\x1b[2K");
        const Cell* row0 = t.term.screenRow(0);
        QCOMPARE(row0[0].bg, Color());
        QCOMPARE(row0[3].bg, Color::indexed(4));
        QCOMPARE(row0[9].bg, Color::indexed(4));
        QCOMPARE(t.term.screenRow(1)[0].bg, Color::rgb(1, 2, 3));
        // Row 2 was never erased, so it keeps the default background.
        QCOMPARE(t.term.screenRow(2)[0].bg, Color());
        // Scrolling in a new line fills it with the current background too.
        t.feed("\r\n\r\n");
        QCOMPARE(t.term.screenRow(2)[5].bg, Color::rgb(1, 2, 3));
    }

    void wideCharactersAreNeverLeftHalf()
    {
        Terminal t;
        t.feed(QStringLiteral("\u4e00\u4e8c\x1b[1;2Hz\x1b[1;4Hy").toUtf8());
        // z replaced the right half of 一: its left half goes too; y replaced
        // the right half of 二 in the same way.
        const Cell* row = t.term.screenRow(0);
        // A blank cell holds ch 0; it shows as a space in the row's text.
        QCOMPARE(row[0].ch, char32_t(0));
        QCOMPARE(row[1].ch, char32_t('z'));
        QCOMPARE(row[2].ch, char32_t(0));
        QCOMPARE(row[3].ch, char32_t('y'));
        QCOMPARE(t.screenText(0), QStringLiteral(" z y"));
        // A plain character over one with marks leaves no marks behind.
        t.feed(QStringLiteral("\r\na\u0301b\u0323c\x1b[2;1Hxy").toUtf8());
        QCOMPARE(t.screenText(1), QStringLiteral("xyc"));
        TerminalLine line;
        t.term.line(t.term.scrollbackLines() + 1, line);
        QVERIFY(line.combining.empty());
        QVERIFY(!(t.term.screenRow(1)[0].attrs & Attr::Combined));
    }

    void damageIsReportedOncePerFeedAndTakenOnce()
    {
        Terminal t;
        t.term.takeDamage();
        // Takes away the start-up damage and resets the counter, so the count that follows starts
        // from this point.
        t.damageCalls = 0;
        t.feed("\x1b[5;1Hhello");
        t.feed(" again");
        QCOMPARE(t.damageCalls, 1);  // not again until the damage is taken
        auto damage = t.term.takeDamage();
        // Both writes went to zero-based row 4, set by CSI 5;1H, so the damage covers that single
        // row.
        QCOMPARE(damage.firstRow, 4);
        QCOMPARE(damage.lastRow, 4);
        QVERIFY(damage.cursorChanged);
        QCOMPARE(damage.linesPushed, 0);
        QVERIFY(t.term.takeDamage().isEmpty());
        t.feed("x");
        // Once the damage has been taken, the next feed calls onDamage again.
        QCOMPARE(t.damageCalls, 2);
    }

    void lineTextTrimsAndShowsGapsAsSpaces()
    {
        Terminal t;
        // CSI 5G moves to zero-based column 4. The three spaces after b and the red-background
        // spaces on row 1 are both trailing, so both are trimmed.
        t.feed("a\x1b[5Gb   \r\n\x1b[41m   \x1b[0m");
        QCOMPARE(t.screenText(0), QStringLiteral("a   b"));
        QCOMPARE(t.screenText(1), QString());
        const TextRange range{{0, 2}, {1, 80}};
        QCOMPARE(t.term.text(range), QStringLiteral("  b\n"));
    }

    void findsTextInScrollbackAndScreen()
    {
        Terminal t(40, 5);
        // Seven rows on a 5-row screen: alpha and beta scroll off into the scroll-back, and zeta
        // is on the cursor's row.
        t.feed("alpha Needle one\r\nbeta\r\n漢字 needle two\r\ngamma\r\ndelta\r\nepsilon needle three\r\nzeta");
        // Lines: 0 alpha, 1 beta, 2 漢字, 3 gamma (scroll-back), 4.. screen
        QCOMPARE(t.term.scrollbackLines(), 2);
        auto m = TerminalSearch::find(t.term, QStringLiteral("needle"), {0, 0}, true);
        QVERIFY(m);
        QCOMPARE(*m, (TextRange{{0, 6}, {0, 12}}));
        // Starting one column past a match's start skips that match.
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {0, 7}, true);
        QVERIFY(m);
        QCOMPARE(*m, (TextRange{{2, 5}, {2, 11}}));   // columns count the wide characters twice
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {2, 6}, true);
        QCOMPARE(*m, (TextRange{{5, 8}, {5, 14}}));
        // Forward from past the last match wraps round to the first one.
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {5, 9}, true);   // wraps to the top
        QCOMPARE(*m, (TextRange{{0, 6}, {0, 12}}));
        // Backward from exactly the start of the line-5 match skips it, landing on the match
        // before.
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {5, 8}, false);
        QCOMPARE(*m, (TextRange{{2, 5}, {2, 11}}));
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {0, 6}, false);  // wraps to the bottom
        QCOMPARE(*m, (TextRange{{5, 8}, {5, 14}}));
        QCOMPARE(*TerminalSearch::find(t.term, QStringLiteral("Needle"), {1, 0}, true, true), (TextRange{{0, 6}, {0, 12}}));
        QVERIFY(!TerminalSearch::find(t.term, QStringLiteral("absent"), {0, 0}, true));
        // An empty needle never matches.
        QVERIFY(!TerminalSearch::find(t.term, QString(), {0, 0}, true));
        // m still holds the line-5 match, and reading its range gives back the needle.
        QCOMPARE(t.term.text(*m), QStringLiteral("needle"));
    }

    void aHugeWriteIsTakenWhole()
    {
        // Megabytes in one write used to overflow libvterm's stack.
        Terminal t(200, 50, 10);
        QByteArray output;
        for (int i = 0; output.size() < 4 * 1024 * 1024; ++i)
            output += "\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) + "\x1b[0m\r\n";
        output += "last";
        t.feed(output);
        // The last of the 50 rows holds "last", so all the output was taken in one feed.
        QCOMPARE(t.screenText(49), QStringLiteral("last"));
    }

    void softWrapsAreKept_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("wrapped");   // one character per line: w wraps, - does not
        QTest::addColumn<QString>("text");      // the whole buffer's text
        // 25 characters on 10 columns: rows 0 and 1 wrap and row 2 holds "uvwxy". Wrapped rows
        // join in the text without a newline.
        QTest::newRow("a long line") << QByteArray("abcdefghijklmnopqrstuvwxy") << "ww--" << "abcdefghijklmnopqrstuvwxy\n";
        QTest::newRow("an explicit line break at the edge") << QByteArray("abcdefghij\r\nk") << "----"
                                                           << "abcdefghij\nk\n\n";
        // The space fills column 9, so the row wraps and the space stays in the text.
        QTest::newRow("a space at the edge is text") << QByteArray("abcdefghi wxyz") << "w---" << "abcdefghi wxyz\n\n";
        // 漢 needs two cells but only column 9 is left, so it goes to the next row. Row 0 is still
        // marked wrapped, and the empty last cell adds nothing to the text.
        QTest::newRow("a wide character that does not fit")
            << QStringLiteral("123456789漢字").toUtf8() << "w---" << QStringLiteral("123456789漢字\n\n");
        QTest::newRow("the cursor moved away first") << QByteArray("abcdefghij\x1b[2;1Hk") << "----"
                                                    << "abcdefghij\nk\n\n";
        // k wraps onto row 1. The cursor goes up to column 1 of row 0, and the erase there leaves
        // "a" and clears the wrap flag.
        QTest::newRow("erased to the end of the row") << QByteArray("abcdefghijk\x1b[A\x1b[K") << "----"
                                                     << "a\nk\n\n";
        // The three CRLFs put the cursor on row 3. The 31 characters fill rows 3–6, scrolling 3
        // rows off; rows 3–5 stay marked wrapped in the scroll-back too.
        QTest::newRow("wrapping at the bottom, into the scroll-back")
            << QByteArray("\r\n\r\n\r\nabcdefghijklmnopqrstuvwxyzABCDE") << "---www-"
            << "\n\n\nabcdefghijklmnopqrstuvwxyzABCDE";
        QTest::newRow("output split at the edge") << QByteArray("abcdefghij") + QByteArray("klm") << "w---"
                                                  << "abcdefghijklm\n\n";
    }

    void softWrapsAreKept()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, wrapped);
        QFETCH(QString, text);
        Terminal t(10, 4);
        // Each input is fed as its first ten bytes, then the rest. A row that reaches the edge
        // exactly at byte ten is thus finished in one write and continued in the next.
        for (const QByteArray& part : {input.left(10), input.mid(10)})
            t.feed(part);
        QString flags;
        for (int row = 0; row < t.term.totalLines(); ++row)
            flags += t.term.isWrapped(row) ? QLatin1Char('w') : QLatin1Char('-');
        QCOMPARE(flags, wrapped);
        QCOMPARE(t.term.text({{0, 0}, {t.term.totalLines() - 1, 10}}), text);
    }

    void findMatchesAcrossAWrap()
    {
        Terminal t(10, 4);
        // Row 0 is "xxxxxxneed", wrapped; row 1 is "le and"; row 2, after the CRLF, is "needle".
        t.feed("xxxxxxneedle and\r\nneedle");
        auto m = TerminalSearch::find(t.term, QStringLiteral("needle"), {0, 0}, true);
        QVERIFY(m);
        QCOMPARE(*m, (TextRange{{0, 6}, {1, 2}}));
        QCOMPARE(t.term.text(*m), QStringLiteral("needle"));
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {0, 7}, true);
        QCOMPARE(*m, (TextRange{{2, 0}, {2, 6}}));
        m = TerminalSearch::find(t.term, QStringLiteral("needle"), {2, 0}, false);
        QCOMPARE(*m, (TextRange{{0, 6}, {1, 2}}));
        QCOMPARE(*TerminalSearch::find(t.term, QStringLiteral("le an"), {2, 0}, true), (TextRange{{1, 0}, {1, 5}}));
        QCOMPARE(t.term.logicalLineStart(1), 0);
        QCOMPARE(t.term.logicalLineEnd(0), 1);
    }
};

BRISVANE_TEST_MAIN(TestEmulator)
#include "tst_emulator.moc"
