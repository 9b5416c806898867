// Output split at any byte must leave the terminal exactly as the same
// output fed at once: screen, scroll-back, title, links and answers.

#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"

#include "TerminalStreams.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

using namespace vt;

namespace {

struct Snapshot
{
    QList<QString> lines;       // every line: cells with colours and links, as a readable dump
    QStringList titles;
    QByteArray output;
    int cursorRow = 0;
    int cursorCol = 0;
    bool operator==(const Snapshot&) const = default;
};

QString dumpLine(const TerminalEmulator& term, int row)
{
    TerminalLine line;
    term.line(row, line);
    QString s;
    for (int c = 0; c < int(line.cells.size()); ++c) {
        const Cell& cell = line.cells[size_t(c)];
        s += line.cellText(c);
        if (c == 0 && (line.wrapped || line.doubleWidth))
            s += QStringLiteral("[%1%2]").arg(line.wrapped ? "w" : "", line.doubleWidth ? "d" : "");
        if (cell.ch != 0)
            s += QStringLiteral("{%1/%2/%3/%4}")
                     .arg(cell.fg.raw(), 0, 16).arg(cell.bg.raw(), 0, 16).arg(cell.attrs, 0, 16)
                     .arg(term.linkUri(cell.link));
    }
    return s;
}

class Recorder
{
public:
    explicit Recorder(int cols = 80, int rows = 24, int scrollback = 3000)
        : term(cols, rows, scrollback)
    {
        term.onTitle = [this](const QString& t) { snapshot.titles << t; };
        term.onOutput = [this](const char* data, size_t size) { snapshot.output.append(data, qsizetype(size)); };
    }
    Snapshot finish()
    {
        // What comes next must land as it would have: a combining mark joins
        // the last glyph, REP repeats it, and the cursor is where it was.
        term.feed(QStringLiteral("\u0301\x1b[2b|").toUtf8());
        for (int row = 0; row < term.totalLines(); ++row)
            snapshot.lines << dumpLine(term, row);
        snapshot.cursorRow = term.cursorRow();
        snapshot.cursorCol = term.cursorCol();
        return snapshot;
    }
    TerminalEmulator term;
    Snapshot snapshot;
};

// Compares two terminals' ends field by field, so that a failure names what
// differs; returns after the first difference.
void compareSnapshots(const Snapshot& got, const Snapshot& expected)
{
    QCOMPARE(got.titles, expected.titles);
    QCOMPARE(got.output, expected.output);
    QCOMPARE(got.lines, expected.lines);
    QCOMPARE(got.cursorRow, expected.cursorRow);
    QCOMPARE(got.cursorCol, expected.cursorCol);
}

QByteArray realStream()
{
    QByteArray s;
    s += streams::shellSession();
    s += "\x1b]2;first title\x07";
    s += QStringLiteral("\x1b]0;title with ünïcödé and 漢字\x1b\\").toUtf8();
    s += "\x1b]8;id=1;https://example.com/docs?q=1\x1b\\a link\x1b]8;;\x1b\\ plain\r\n";
    s += "\x1b]52;c;c2VjcmV0\x07\x1b]52;c;?\x07";
    // Sequences that are rewritten before libvterm sees them.
    s += "\x1b[1;3;4;5;7;9;38;2;1;2;3;48;5;200;2;22;23;24;25mlong SGR\x1b[0m\r\n";
    s += "\x1b]2;ti\x11tle with a control\x07";
    s += streams::unicodeSession();
    s += "\x1b[6n\x1b[c\x1bP$qm\x1b\\";  // answers go out in order
    s += streams::colourSession();
    s += streams::editorSession();
    s += "\x1b]2;last title\x07";
    s += streams::pagerSession();
    s += QStringLiteral("tail with e\u0301 and \U0001F600\r\n").toUtf8();
    return s;
}

// Output that a terminal reads in plain text runs, mixed with everything
// that changes how a run of text lands: character sets and shifts, insert
// mode, protected and double-width cells, margins, wide characters and
// marks under the run, sequences and strings cut off or cancelled, invalid
// UTF-8. Made at random from a seed.
QByteArray textRunStream(quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray s;
    auto run = [&](int length) {
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text += char(0x20 + rng.bounded(0x5F));
        return text;
    };
    const QList<QByteArray> pieces = {
        "\x1b(0", "\x1b(B", "\x1b)0", "\x1b(A", "\x1b(%B", "\x1b( B", "\x1b(\xc3\xa9" "B", "\x1b([B",
        "\x0e", "\x0f", "\x1bn", "\x1bo", "\x1b*0", "\x1bN", "\x1b" "c",
        "\x1b[4h", "\x1b[4l", "\x1b[1\"q", "\x1b[0\"q", "\x1b#6", "\x1b#5", "\x1b#3",
        "\x1b[?69h\x1b[5;40s", "\x1b[?69l", "\x1b[?7l", "\x1b[?7h", "\x1b[?6h\x1b[3;12r", "\x1b[?6l\x1b[r",
        "\x1b" "7", "\x1b" "8", "\x1b[s", "\x1b[u", "\x1b[?1049h", "\x1b[?1049l",
        "\x1b]0;title\x1b(B", "\x1b]2;t\x07", "\x1bPq\x1b(0", "\x1b\\", "\x1b[12", "\x18", "\x1a", "\x1b",
        "\x1b[3b", "\xc3", "\xe6\xbc", "\xff", "\r\n", "\r", "\n", "\t", "\b\b", "\x1b[K", "\x1b[2J",
        "\x1b[31;1m", "\x1b[0m", "\x1b[2;7m", "\x1b[38;5;200m",
        "\xe6\xbc\xa2\xe5\xad\x97", "e\xcc\x81", "\xcc\x81", "\xf0\x9f\x98\x80", "\xef\xbc\xa1",
    };
    // Mixed text: wide characters, marks (up to seven on a letter), a
    // zero-width space, a lone mark, replacement-worthy bytes.
    const QList<QByteArray> letters = {
        "a", "Z", " ", "~", "\xce\xb1", "\xd0\x96", "\xe6\xbc\xa2", "\xe3\x81\x82", "\xea\xb0\x80",
        "\xf0\x9f\x98\x80", "\xef\xbc\xa1", "\xe2\x80\x8b", "\xcc\x81", "\xcc\xa3", "\xcd\x85",
        "\xc3\xa9", "\xe2\x94\x80", "\xc2\xa0",
    };
    auto mixed = [&](int length) {
        QByteArray text;
        for (int i = 0; i < length; ++i) {
            text += letters[rng.bounded(int(letters.size()))];
            if (rng.bounded(8) == 0)
                text += QByteArray("\xcc\x81\xcc\xa3\xcc\x82\xcc\x83\xcc\x84\xcc\x86\xcc\x87").left(2 * (1 + rng.bounded(7)));
        }
        return text;
    };
    for (int step = 0; step < 400; ++step) {
        switch (rng.bounded(7)) {
        case 0:
        case 1:
            s += run(1 + rng.bounded(150));
            break;
        case 6:
            s += mixed(1 + rng.bounded(120));
            break;
        case 2:
            s += "\x1b[" + QByteArray::number(1 + rng.bounded(24)) + ";" + QByteArray::number(1 + rng.bounded(80)) + "H";
            break;
        default:
            s += pieces[rng.bounded(int(pieces.size()))];
            break;
        }
    }
    return s;
}

} // namespace

class TestEmulatorChunking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomChunkingsMatchOneShot()
    {
        const QByteArray stream = realStream();
        Recorder oneShot;
        oneShot.term.feed(stream);
        const Snapshot expected = oneShot.finish();
        QVERIFY(expected.titles.contains(QStringLiteral("title with ünïcödé and 漢字")));
        QCOMPARE(expected.titles.last(), QStringLiteral("last title"));
        QVERIFY(expected.output.contains("\x1b[?1;2c"));

        QRandomGenerator rng(20261213);
        for (int trial = 0; trial < 300; ++trial) {
            Recorder chunked;
            // Mostly small chunks, now and then a big one, so that every kind
            // of sequence gets cut somewhere.
            const int maxChunk = (trial % 3 == 0) ? 7 : (trial % 3 == 1) ? 64 : 1024;
            qsizetype pos = 0;
            while (pos < stream.size()) {
                const qsizetype n = std::min<qsizetype>(1 + rng.bounded(maxChunk), stream.size() - pos);
                chunked.term.feed(stream.constData() + pos, size_t(n));
                pos += n;
            }
            const Snapshot got = chunked.finish();
            if (!(got == expected)) {
                QCOMPARE(got.titles, expected.titles);
                QCOMPARE(got.output, expected.output);
                QCOMPARE(got.lines.size(), expected.lines.size());
                for (int i = 0; i < got.lines.size(); ++i)
                    QCOMPARE(got.lines[i], expected.lines[i]);
                QCOMPARE(got.cursorRow, expected.cursorRow);
                QCOMPARE(got.cursorCol, expected.cursorCol);
            }
        }
    }

    void byteByByteMatchesOneShot()
    {
        const QByteArray stream = realStream();
        Recorder oneShot;
        oneShot.term.feed(stream);
        Recorder bytewise;
        for (char c : stream)
            bytewise.term.feed(&c, 1);
        compareSnapshots(bytewise.finish(), oneShot.finish());
    }

    void directTextEndsAsLibvtermPrinting_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("real programs") << realStream();
        // Long runs of text land in the grid by a shorter way than text fed a
        // byte at a time; these end the same.
        const QByteArray line = "a run of plain text long enough to take the short way, and then some more";
        QTest::newRow("line drawing set") << "\x1b(0" + line + "\x1b(B" + line + "\r\n";
        QTest::newRow("shifted to G1") << "\x1b)0\x0e" + line + "\x0f" + line;
        QTest::newRow("UK set") << "\x1b(A#" + line + "###############\x1b(B#";
        QTest::newRow("designation inside a string") << "\x1b(0\x1b]0;x\x1b(B" + line + "\x07" + line;
        QTest::newRow("insert mode") << line + "\r" + "\x1b[4h" + line + "\x1b[4l";
        QTest::newRow("protected") << "\x1b[1\"q" + line + "\x1b[0\"q\r\x1b[?2J\x1b[1K" + line;
        QTest::newRow("double width") << "\x1b#6" + line + "\r\n" + line;
        QTest::newRow("margins") << "\x1b[?69h\x1b[5;30s\x1b[1;10H" + line + line + "\x1b[?69l";
        QTest::newRow("origin mode, cursor restored outside the region")
            << "\x1b[20;5H\x1b" "7\x1b[?6h\x1b[3;12r\x1b" "8" + line + "\x1b[?6l\x1b[r" + line;
        QTest::newRow("no auto-wrap") << "\x1b[?7l" + line + line + "\x1b[?7h" + line;
        QTest::newRow("over wide characters and marks")
            << QStringLiteral("漢字漢字漢字漢字漢字漢字ééééééé\r").toUtf8() + line;
        QTest::newRow("run cut by a sequence") << "\x1b[12" + line + "\x1b[33m" + line;
        QTest::newRow("cancelled sequence") << "\x1b[1;2\x18" + line;
        const QByteArray mixed = QStringLiteral("ça a\u0301\u0323 漢字 かな 한글 αβγ ЖЗ \U0001F600 e\u0301\u0302\u0303\u0304\u0305\u0306\u0307 end").toUtf8();
        QTest::newRow("mixed text") << mixed + mixed + "\r\n" + mixed + mixed + mixed;
        QTest::newRow("mixed text over mixed text") << mixed + "\r" + mixed.mid(3) + "\x1b[1;75H" + mixed;
        QTest::newRow("mixed text after a cut sequence") << "\xe6\xbc\r" + mixed + "\xe6" + mixed;
        QTest::newRow("to the edge and past it") << "\x1b[1;60H" + line + line;
        // As many marks as a cell keeps: libvterm's characters of the glyph
        // fill its array with no 0 after them.
        // A UTF-8 sequence cut short by a control keeps libvterm's decoder
        // waiting through text that starts with ASCII, UTF-8 after it too.
        QTest::newRow("cut sequence, then text that starts with ASCII")
            << QByteArray("\xc6\x00", 2) + QStringLiteral("a\u2010\n").toUtf8() + line.left(20) + QStringLiteral("\u2010").toUtf8();
        // Text that starts with ASCII has a UTF-8 decoder of its own; a
        // sequence cut short there waits for the next such text, here the
        // end of a run that starts with UTF-8.
        QTest::newRow("UTF-8 cut short in text that starts with ASCII")
            << QByteArray("&\xf0\b") + QStringLiteral("\u65e5\t\u672c\u8a9e e\u0301yctink and more\r\nx\xe0\r").toUtf8()
                   + line + "\r\n" + QStringLiteral("\u00e9").toUtf8() + line;
        // Once G0 is designated, ASCII goes through a table and UTF-8 after
        // it through the other decoder, which the cut sequence waits in.
        QTest::newRow("UTF-8 cut short after a designation")
            << QByteArrayLiteral("\x1b(B \xd4\x00" "a\x00" "802cd297\xca\x96" "30.8\xaa% and more text\r\n") + line;
        // libvterm ends a control sequence at a byte above 0x7F; UTF-8 cut
        // short after it is text to the decoder.
        QTest::newRow("UTF-8 ending a control sequence, then marks")
            << QByteArray("\x1b[\xf0\xf0\x10" "a\xcc\x88\xcc\x84 \xf0\x9f\xf0\x9f\x98\x80 with more text after it\r\n")
                   + "\x1b[?104\xc3h" + line;
        // A control sequence ends where libvterm finds a byte that cannot
        // come next in it (a parameter after an intermediate, a leader after
        // a parameter), or at a byte above 0x7F, which it drops. A UTF-8
        // lead byte after the end starts text, and the ASCII after it in the
        // same write is read with it as UTF-8 (U+FFFD, then the letters),
        // whatever G0 holds.
        const QList<std::pair<const char*, QByteArray>> designations = {
            {"G0 as at start", ""}, {"G0 US-ASCII", "\x1b(B"}, {"G0 line drawing", "\x1b(0"},
            {"G0 UK", "\x1b(A"}, {"G1 line drawing, shifted back", "\x1b)0\x0e\x0f"},
            {"G0 US-ASCII, then a full reset", "\x1b(B\x1b" "c"},
        };
        const QList<std::pair<const char*, QByteArray>> interrupted = {
            {"parameter after an intermediate", "\x1b[ 0"},
            {"separator after intermediates", "\x1b[1;2 !;"},
            {"leader after a parameter", "\x1b[1?"},
            {"second leader after a parameter", "\x1b[?1<"},
            {"sequence the lead byte ends", "\x1b[12"},
            {"sequence with a leader the lead byte ends", "\x1b[?"},
            {"intermediate the lead byte ends", "\x1b[1 "},
            {"escape with an intermediate", "\x1b("},
            {"cancelled sequence", "\x1b[1\x18"},
            {"finished string", "\x1b]0;t\x07"},
        };
        const QList<std::pair<const char*, QByteArray>> leads = {
            {"C0", "\xc0"}, {"C3", "\xc3"}, {"E2 80", "\xe2\x80"}, {"F0 9F 98", "\xf0\x9f\x98"},
            {"continuation byte", "\x80"}, {"FF", "\xff"}, {"whole e-acute", "\xc3\xa9"},
        };
        for (const auto& [designationName, designation] : designations) {
            for (const auto& [sequenceName, sequence] : interrupted) {
                for (const auto& [leadName, lead] : leads) {
                    const QByteArray row = designation + sequence + lead + QByteArray(40, 'A');
                    QTest::addRow("%s, %s, %s, 40 letters", designationName, sequenceName, leadName)
                        << row + "\r\n" + row + QStringLiteral("\u00e9").toUtf8() + line;
                }
            }
        }
        // Once G0 is designated, libvterm reads ASCII that leads a piece
        // apart from the UTF-8 after it; read on after UTF-8 in the same
        // piece, it is not. A mark after ASCII that ends on the last column
        // joins its letter only in the second case.
        for (const auto& [designationName, designation] : designations) {
            for (const auto& [openerName, opener] :
                 QList<std::pair<const char*, QByteArray>>{{"e and a mark", "e\xcc\x81"}, {"e-acute", "\xc3\xa9"},
                                                          {"wide character", "\xe6\xbc\xa2"}}) {
                for (const int lastColumn : {78, 79, 80}) {
                    const QByteArray to = "\x1b[1;" + QByteArray::number(lastColumn - 2) + "H";
                    QTest::addRow("%s, %s, then ASCII to column %d and marks", designationName, openerName, lastColumn)
                        << designation + to + opener + " a\xcc\x88\xcc\x84~\xc3\xa9~\xc3\xa9tt and more text after it\r\n"
                               + line;
                }
            }
        }
        // A single shift reads text through G2's or G3's own decoder until
        // that gives a character; a sequence cut short there waits for the
        // next shift.
        QTest::newRow("single shift of a cut sequence, then text")
            << "\x1bN\xe8\x00" + line + "\r\n" + mixed + "\x1bO\xe6\x9c\r" + mixed + "\x1bN" + line;
        QTest::newRow("single shift after an escape with bytes above 0x7F")
            << QByteArray("\x1b\xef\xef\xff\x08\xa5\x08\xe6\x9cN\xe8\x00\xff&\xf0\x08") + mixed + line;
        QTest::newRow("single shift with an intermediate") << "\x1b(N\xe6\x9c" + line + mixed + "\x1b(O" + line;
        QTest::newRow("run opened by a cell full of marks")
            << QStringLiteral("e\u0301\u0302\u0303\u0304\u0305").toUtf8() + line + "\r\n"
                   + QStringLiteral("\u00e9\u0302\u0303\u0304\u0305\u0306").toUtf8() + line;
        // Rows written the short way, changed in every way a row can be,
        // then scrolled off into the scroll-back.
        QByteArray rows = "\x1b[H";
        for (int i = 0; i < 8; ++i)
            rows += mixed + "\r\n";
        QTest::newRow("mixed text changed, then scrolled off")
            << rows + "\x1b[1;5Hx\x1b[2;3H\x1b[2@\x1b[3;4H\x1b[3P\x1b[4;6H\x1b[4X\x1b[5;9H\x1b[1K"
                   "\x1b[6;3H\u0301\x1b[7;1H\x1b[2L\x1b[8;1H\x1b[M\x1b[24;1H" + QByteArray(30, '\n');
        QTest::newRow("mixed text moved by margins, then scrolled off")
            << rows + "\x1b[?69h\x1b[3;20s\x1b[1;6r\x1b[6;5H\n\n\x1b[2S\x1b[T\x1b[?69l\x1b[r\x1b[24;1H"
                   + QByteArray(30, '\n');
        QTest::newRow("mixed text written over, then scrolled off")
            << rows + "\x1b[2;2H" + mixed.left(9) + "\x1b[3;1H\x1b[31m" + mixed + "\x1b[4;10H" + line.left(20)
                   + "\x1b[24;1H" + QByteArray(30, '\n');
        for (quint32 seed = 1; seed <= 60; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("generated %1").arg(seed))) << textRunStream(seed);
    }

    // Output cut off anywhere, then a reset (as a new connection does): the
    // terminal reads what comes next as a terminal that never saw the cut
    // output, the short way for text and libvterm printing every character
    // alike. Nothing libvterm was still reading (a UTF-8 sequence, a
    // sequence, a string, a glyph that marks would join) reaches past it.
    void resetForgetsCutOutput_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("scrollback");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray line = "a run of plain text long enough to take the short way, and then some more";
        const QByteArray dashes = QStringLiteral("recc\u2010 direc\u2010").toUtf8();
        const QByteArray mixed = QStringLiteral("\u00e7a \u6f22\u5b57 e\u0301 \U0001F600 and some ASCII after it").toUtf8();
        QTest::newRow("invalid then cut UTF-8, 102x1 without scroll-back")
            << QSize(102, 1) << 0 << QByteArray("\xe0\xe0") << dashes;
        QTest::newRow("cut UTF-8 sequence") << QSize(80, 24) << 3000 << QByteArray("ab\xe6\xbc") << dashes;
        QTest::newRow("cut UTF-8 sequence, then a control") << QSize(80, 24) << 3000
                                                            << QByteArray("\xf0\x9f\x98\r") << mixed;
        QTest::newRow("cut UTF-8 sequence, then text starting with ASCII")
            << QSize(40, 3) << 10 << QByteArray("\xc3") << line + mixed;
        QTest::newRow("lone lead byte before ASCII")
            << QSize(80, 24) << 3000 << QByteArray("\xe0x") << mixed + line;
        QTest::newRow("cut control sequence") << QSize(80, 24) << 3000 << QByteArray("\x1b[1;3") << "m" + line;
        QTest::newRow("cut escape") << QSize(80, 24) << 3000 << QByteArray("\x1b") << "c" + line;
        QTest::newRow("cut title") << QSize(80, 24) << 3000 << QByteArray("\x1b]0;half a ti") << "tle\x07" + line;
        QTest::newRow("cut device control string") << QSize(80, 24) << 3000 << QByteArray("\x1bP$q") << "m\x1b\\" + line;
        QTest::newRow("glyph a mark could join") << QSize(80, 24) << 3000 << QByteArray("\x1b[1;80He")
                                                 << QStringLiteral("\u0301\u0302").toUtf8() + mixed;
        QTest::newRow("wrap waiting at the edge") << QSize(20, 2) << 5 << QByteArray(20, 'x') << mixed + line;
        QTest::newRow("line drawing set, shifted out, margins, origin mode")
            << QSize(80, 24) << 3000 << QByteArray("\x1b(0\x1b)0\x0e\x1b[?69h\x1b[5;30s\x1b[?6h\x1b[3;12r\x1b[4h")
            << line + mixed;
    }

    void resetForgetsCutOutput()
    {
        QFETCH(QSize, size);
        QFETCH(int, scrollback);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Recorder fresh(size.width(), size.height(), scrollback);
        fresh.term.feed(after);
        const Snapshot expected = fresh.finish();
        for (const bool directText : {true, false}) {
            for (const bool byteByByte : {false, true}) {
                Recorder reset(size.width(), size.height(), scrollback);
                reset.term.setDirectText(directText);
                reset.term.feed(before);
                reset.term.reset();
                reset.snapshot = Snapshot();
                if (byteByByte) {
                    for (char c : after)
                        reset.term.feed(&c, 1);
                } else {
                    reset.term.feed(after);
                }
                compareSnapshots(reset.finish(), expected);
                if (QTest::currentTestFailed()) {
                    qWarning("direct text %s, fed %s", directText ? "on" : "off",
                             byteByByte ? "byte by byte" : "at once");
                    return;
                }
            }
        }
    }

    // Long runs of text land in the grid by a short way; fed the same way,
    // at once and in random pieces, the terminal ends as libvterm printing
    // every character leaves it.
    void directTextEndsAsLibvtermPrinting()
    {
        QFETCH(QByteArray, stream);
        QRandomGenerator rng(quint32(qHash(stream)));
        for (int trial = 0; trial < 4; ++trial) {
            Recorder direct;
            Recorder plain;
            plain.term.setDirectText(false);
            qsizetype pos = 0;
            while (pos < stream.size()) {
                const qsizetype n = trial == 0 ? stream.size()
                                               : std::min<qsizetype>(1 + rng.bounded(400), stream.size() - pos);
                direct.term.feed(stream.constData() + pos, size_t(n));
                plain.term.feed(stream.constData() + pos, size_t(n));
                pos += n;
            }
            compareSnapshots(direct.finish(), plain.finish());
            if (QTest::currentTestFailed())
                return;
        }
    }
};

BRISVANE_TEST_MAIN(TestEmulatorChunking)
#include "tst_emulator_chunking.moc"
