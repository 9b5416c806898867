// Control sequences with more than 16 parameters would corrupt libvterm's
// memory; the guard rewrites them so that they take effect safely.

#include "support/TestEnvironment.h"
#include "vt/ParserGuard.h"
#include "vt/TerminalEmulator.h"

#include <QApplication>
#include <QtTest>

using namespace vt;

namespace {

// Builds n one-digit parameters from i % 10, so params(12) is "1;2;3;4;5;6;7;8;9;0;1;2", and for n
// ≥ 1 the result is 2n - 1 bytes long; with ":" as the separator the parts are colon subparameters
// instead.
QByteArray params(int n, const char* separator = ";")
{
    QByteArray out;
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            out += separator;
        out += QByteArray::number(i % 10);
    }
    return out;
}

} // namespace

class TestParserGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sequences libvterm gets wrong go to the engine's handler (here one that
    // takes them all and records them); the rest pass unchanged.
    void offersSequencesToTheHandler_data()
    {
        // A handled entry reads "leader|params|final", prefixed "ESC " for escape sequences, the
        // same string the test's handler builds from each Sequence.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("passed");
        QTest::addColumn<QStringList>("handled");
        // The two-byte encodings of U+0080 and U+009F vanish while those of U+00A9 and U+00E2 pass
        // untouched.
        QTest::newRow("C1 controls in UTF-8 dropped, other characters kept")
            << QByteArray("a\xc2\x80" "b\xc2\x9f\xc2\xa9\xc3\xa2") << QByteArray("ab\xc2\xa9\xc3\xa2") << QStringList();
        // Only the cursor-visibility mode passes; the mouse modes and mode 47 are offered, with
        // the "?" leader and the parameters split out as recorded.
        QTest::newRow("DEC private modes") << QByteArray("x\x1b[?1006;1000hy\x1b[?25l\x1b[?47h")
                                           << QByteArray("xy\x1b[?25l") << QStringList{"?|1006;1000|h", "?|47|h"};
        QTest::newRow("one ANSI mode passes, several are offered") << QByteArray("\x1b[4h\x1b[4;20l")
                                                                  << QByteArray("\x1b[4h") << QStringList{"|4;20|l"};
        QTest::newRow("ordinary SGR passes") << QByteArray("\x1b[1;31m\x1b[38;5;196m\x1b[01m")
                                             << QByteArray("\x1b[1;31m\x1b[38;5;196m\x1b[01m") << QStringList();
        // The dim SGR and the colon-form colour are offered, while the plain resets pass.
        QTest::newRow("SGR that libvterm gets wrong") << QByteArray("\x1b[2m\x1b[38:2::1:2:3m\x1b[m\x1b[0;1m")
                                                     << QByteArray("\x1b[m\x1b[0;1m")
                                                     << QStringList{"|2|m", "|38:2::1:2:3|m"};
        // Each of the first six carries a misread parameter and is offered whole; the last holds
        // only nearby values and passes.
        QTest::newRow("each SGR parameter libvterm misreads, and its neighbours")
            << QByteArray("\x1b[8m\x1b[1;22m\x1b[28m\x1b[53m\x1b[55m\x1b[58;5;1m\x1b[5;25;3;52;222;82;20m")
            << QByteArray("\x1b[5;25;3;52;222;82;20m")
            << QStringList{"|8|m", "|1;22|m", "|28|m", "|53|m", "|55|m", "|58;5;1|m"};
        QTest::newRow("ED 3, not ED 2") << QByteArray("\x1b[2J\x1b[3J") << QByteArray("\x1b[2J") << QStringList{"|3|J"};
        // Bare CSI s and CSI u are offered as save and restore; with parameters or a ">" leader
        // they pass.
        QTest::newRow("save and restore, not margins or keyboard modes")
            << QByteArray("\x1b[s\x1b[u\x1b[1;5s\x1b[>1u") << QByteArray("\x1b[1;5s\x1b[>1u")
            << QStringList{"||s", "||u"};
        QTest::newRow("ESC 8 restores the cursor, ESC # 8 is DECALN")
            << QByteArray("\x1b" "7a\x1b" "8\x1b#8") << QByteArray("\x1b" "7a\x1b#8") << QStringList{"ESC ||8"};
        // The CR inside the escape comes out before it, the 0xC3 byte is skipped, ESC 8 is still
        // offered, and then "b" passes.
        QTest::newRow("ESC 8 with a control and a byte libvterm skips inside")
            << QByteArray("\x1b\r\xc3" "8b") << QByteArray("\rb") << QStringList{"ESC ||8"};
        // Each lone 0xC2 cut off by a control or ESC becomes the three bytes EF BF BD, U+FFFD; the
        // last one is passed on as it is, and ED 3 is still offered.
        QTest::newRow("a C2 lead cut short by a control or a sequence is U+FFFD, one at the end waits")
            << QByteArray("a\xc2\nb\xc2\x1b[1mc\xc2\x1b[3Jd\xc2")
            << QByteArray("a\xef\xbf\xbd\nb\xef\xbf\xbd\x1b[1mc\xef\xbf\xbd" "d\xc2")
            << QStringList{"|3|J"};
        // The CR in the middle of the sequence is emitted first, and the digits on both sides of
        // it join, giving the parameters 1000;25.
        QTest::newRow("controls inside go first") << QByteArray("\x1b[?10\r00;25h") << QByteArray("\r")
                                                  << QStringList{"?|1000;25|h"};
        // "2;" plus params(16) is 17 parameters: the handler gets the first 16, and the 17th, the
        // digit 16 % 10 = 6, passes on as an SGR of its own.
        QTest::newRow("a long SGR reaches the handler in pieces")
            << "\x1b[2;" + params(16) + "m" << QByteArray("\x1b[6m")
            << QStringList{"|2;" + QString::fromLatin1(params(15)) + "|m"};
    }

    void offersSequencesToTheHandler()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, passed);
        QFETCH(QStringList, handled);
        QByteArray out;
        QStringList seen;
        // The sink appends everything passed on; the handler records each offered sequence and
        // returns true, so it takes all of them and none reaches the sink.
        ParserGuard guard([&](const char* data, size_t size) { out.append(data, qsizetype(size)); }, {},
                          [&](const ParserGuard::Sequence& s) {
                              seen << QString::fromLatin1((s.escape ? "ESC " : "") + std::string(s.leader) + "|"
                                                          + std::string(s.params) + "|" + std::string(1, s.final));
                              return true;
                          });
        // The whole input goes in one write, so splitting across writes plays no part in these
        // rows.
        guard.write(input.constData(), size_t(input.size()));
        QCOMPARE(seen, handled);
        QCOMPARE(out, passed);
    }

    // These rows run with a sink and no handler, so only the rewriting of over-long sequences
    // shows.
    void rewritesLongSequences_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        const QByteArray rgb = "38;2;10;20;30;";
        QTest::newRow("ordinary output") << QByteArray("a\x1b[1;31mb\x1b[0m\x1b[2J") << QByteArray("a\x1b[1;31mb\x1b[0m\x1b[2J");
        // Sixteen parameters is the limit and passes untouched.
        QTest::newRow("16 parameters") << "\x1b[" + params(16) + "m" << "\x1b[" + params(16) + "m";
        // The 17th parameter, 17 % 10 = 7, moves into a second SGR after the first 16.
        QTest::newRow("17 SGR parameters") << "x\x1b[" + params(17) + "my"
                                           << "x\x1b[" + params(16) + "m\x1b[7my";
        // Each rgb block is five parameters, so four blocks plus 1 make 21; the split falls after
        // three blocks (15 parameters) because a fourth would cross 16, and the last block goes
        // out with the 1.
        QTest::newRow("colours stay whole")
            << "\x1b[" + rgb + rgb + rgb + rgb + "1m"
            << QByteArray("\x1b[38;2;10;20;30;38;2;10;20;30;38;2;10;20;30m\x1b[38;2;10;20;30;1m");
        // Outside SGR, parameters past 16 are dropped rather than split, and the final byte stays.
        QTest::newRow("other sequence keeps 16") << "\x1b[" + params(30) + "H" << "\x1b[" + params(16) + "H";
        // Colon subparameters count toward the 16 just as ";" parameters do.
        QTest::newRow("colon parts capped") << "\x1b[" + params(20, ":") + "m" << "\x1b[" + params(16, ":") + "m";
        // The CR goes out ahead of the sequence; ten parameters before it and ten after make 20,
        // so 1..0 and 1..6 fill the first 16, and 7;8;9;0 follow as another SGR.
        QTest::newRow("controls inside run first") << "\x1b[" + params(10) + "\r;" + params(10) + "m"
                                                   << "\r\x1b[" + params(10) + ";1;2;3;4;5;6m\x1b[7;8;9;0m";
        QTest::newRow("plain title") << QByteArray("\x1b]0;title\x07\x1b]2;x\x1b\\") << QByteArray("\x1b]0;title\x07\x1b]2;x\x1b\\");
        // The CR after ESC moves in front of the title, and the DC1, the DEL and the bytes between
        // the closing ESC and its backslash are removed.
        QTest::newRow("controls in a title") << QByteArray("\x1b\r]0;ti\x11t\x7fle\x1b\x7f\x01\\z")
                                             << QByteArray("\r\x1b]0;title\x1b\\z");
        // The DCS string abandoned by ESC gets a CAN (0x18) before that ESC, and what follows
        // passes as it came.
        QTest::newRow("controls in an abandoned string") << QByteArray("\x1bPab\x1b\r[1m")
                                                         << QByteArray("\x1bPab\x18\x1b\r[1m");
        // The "(" intermediate and the 0xB0 byte go with the escape, the CR goes first, and the
        // cursor move is cut to 16 parameters.
        QTest::newRow("intermediates and stray bytes before [")
            << "\x1b(\xb0\r[" + params(20) + "H" << "\r\x1b[" + params(16) + "H";
        // An over-long sequence cut short by ESC leaves only a CAN, and the new sequence passes.
        QTest::newRow("cut short by ESC") << "\x1b[" + params(20) + "\x1b[1m" << QByteArray("\x18\x1b[1m");
        // The dropped sequence's ESC ended the one before it; CAN still does.
        QTest::newRow("ends the sequence before it")
            << "\x1b[1;2\x1b[" + params(20) + "&" + params(20, ":") + "m"
            << "\x1b[1;2\x18" + params(20, ":") + "m";
    }

    void rewritesLongSequences()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QByteArray sunk;
        // Constructed with the sink alone, as in the rows above.
        ParserGuard guard([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); });
        guard.write(input.constData(), size_t(input.size()));
        QCOMPARE(sunk, output);
    }

    void openSequenceAtTheEndIsDropped()
    {
        QByteArray sunk;
        ParserGuard guard([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); });
        const QByteArray first = "a\x1b[" + params(20);
        guard.write(first.constData(), size_t(first.size()));
        // The rest of the dropped sequence, up to its H, arrives in this write and is swallowed,
        // leaving one CAN between "a" and "b".
        guard.write("1;2Hb", 5);
        QCOMPARE(sunk, QByteArray("a\x18" "b"));
    }

    void escapeCutOffByTheEndOfAWriteIsDropped()
    {
        QByteArray sunk;
        ParserGuard guard([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); });
        guard.write("a\x1b(\xb0\xb0", 5);
        // The length is 2 + 39 + 2 because params(20) is 39 bytes.
        guard.write("\xb0[" + params(20) + "mb", 2 + 39 + 2);
        guard.write("c\x1b\xb0", 3);
        guard.write("]0;title\x07" "d", 10);
        // Each escape carrying a stray 0xB0 is replaced by a single CAN along with everything it
        // swallowed, whether a CSI or an OSC title follows it.
        QCOMPARE(sunk, QByteArray("a\x18" "bc\x18" "d"));
    }

    void parametersGoingOnPastAWriteAreCounted()
    {
        QByteArray sunk;
        ParserGuard guard([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); });
        // Fifty sevens make one parameter, so this write holds three parameters and passes
        // straight on.
        const QByteArray first = "a\x1b[" + QByteArray(50, '7') + ";1;2";
        guard.write(first.constData(), size_t(first.size()));
        const QByteArray second = ";3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19Hb";
        guard.write(second.constData(), size_t(second.size()));
        // Parameters 4 to 16 are 3 through 15; at the 17th the guard closes the sequence with CAN
        // and drops the rest through H, so "b" follows directly.
        QCOMPARE(sunk, first + ";3;4;5;6;7;8;9;10;11;12;13;14;15" "\x18" "b");  // 16 parameters at most
    }

    void repeatIsDoneWithoutLibvterm()
    {
        TerminalEmulator t(10, 2);
        // Three REPs come before any printed character: a plain one, one with a VT inside that
        // moves down a row, and one cut off by ESC and followed by an empty REP; only the final
        // "b" is printed, on row 1.
        t.feed("\x1b[5b\x1b[\x0b" "4b\x1b[2\x1b[b" "b");   // nothing printed yet: libvterm would loop forever
        QCOMPARE(t.lineText(1), QStringLiteral("b"));
        t.feed("\x1b[2J\x1b[H");
        // REP 3 after "b" adds three b's and the default REP after "c" adds one c, giving seven
        // characters.
        t.feed("ab\x1b[3bc\x1b[b");
        QCOMPARE(t.lineText(0), QStringLiteral("abbbbcc"));
        // REP 99 fills only the three columns left in the ten and does not wrap, so row 1 stays
        // empty.
        t.feed("\x1b[99b");  // up to the end of the line, no further
        QCOMPARE(t.lineText(0), QStringLiteral("abbbbccccc"));
        QCOMPARE(t.lineText(1), QString());
        t.feed(QStringLiteral("\r\n\u6f22\x1b[2b").toUtf8());
        // A wide character is repeated as wide: two more copies, three in all.
        QCOMPARE(t.lineText(1), QStringLiteral("\u6f22\u6f22\u6f22"));
        t.feed(QStringLiteral("\r\ne\u0301\u0323\x1b[2b").toUtf8());   // the marks come along
        QCOMPARE(t.lineText(2), QStringLiteral("e\u0301\u0323e\u0301\u0323e\u0301\u0323"));
    }

    void sequenceEndingInTheNextWriteIsHandedOnWhole()
    {
        QByteArray sunk;
        ParserGuard guard([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); });
        guard.write("a\x1b[1;2", 6);
        // The sequence begun in the previous write completes here and passes whole; then "\x1b[4"
        // is left open.
        guard.write(";3mb\x1b[4", 7);
        guard.write("b", 1);   // a REP that began a write ago is dropped
        // The open REP was already passed up to its "4", so it is ended with a CAN in place of its
        // final "b".
        QCOMPARE(sunk, QByteArray("a\x1b[1;2;3mb\x1b[4\x18"));
    }

    void longSgrActsLikeItsParts()
    {
        // Without the guard the first feed would crash.
        TerminalEmulator whole(20, 2), parts(20, 2);
        // The SGR holds 17 parameters, so the guard must split it; the CUP with 40 parameters
        // keeps 16, of which 1;2 are the row and column.
        whole.feed("\x1b[1;3;4;5;7;9;38;2;1;2;3;48;5;200;2;22;23m" "A\x1b[" + params(40) + "H" "B");
        // The same effects written by hand as two SGRs and a two-parameter CUP.
        parts.feed("\x1b[1;3;4;5;7;9;38;2;1;2;3;48;5;200m\x1b[2;22;23mA\x1b[1;2HB");
        TerminalLine a, b;
        for (int row = 0; row < 2; ++row) {
            whole.line(row, a);
            parts.line(row, b);
            // Cells on both rows must match, then the cursor position.
            QVERIFY(a.cells == b.cells);
        }
        QCOMPARE(whole.cursorRow(), parts.cursorRow());
        QCOMPARE(whole.cursorCol(), parts.cursorCol());
    }
};

BRISVANE_TEST_MAIN(TestParserGuard)
#include "tst_parserguard.moc"
