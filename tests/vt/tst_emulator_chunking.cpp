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
    Recorder()
        : term(80, 24, 3000)
    {
        term.onTitle = [this](const QString& t) { snapshot.titles << t; };
        term.onOutput = [this](const char* data, size_t size) { snapshot.output.append(data, qsizetype(size)); };
    }
    Snapshot finish()
    {
        for (int row = 0; row < term.totalLines(); ++row)
            snapshot.lines << dumpLine(term, row);
        snapshot.cursorRow = term.cursorRow();
        snapshot.cursorCol = term.cursorCol();
        return snapshot;
    }
    TerminalEmulator term;
    Snapshot snapshot;
};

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
        const Snapshot a = oneShot.finish();
        const Snapshot b = bytewise.finish();
        QCOMPARE(b.titles, a.titles);
        QCOMPARE(b.output, a.output);
        QCOMPARE(b.lines, a.lines);
    }
};

BRISVANE_TEST_MAIN(TestEmulatorChunking)
#include "tst_emulator_chunking.moc"
