#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"
#include "vt/TerminalPainter.h"
#include "vt/TerminalWidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

constexpr int columns = 60;

// Lines of several scripts and attributes, one string a row.
const QStringList mixedLines = {
    QStringLiteral("plain ASCII \x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munder\x1b[0m \x1b[9mstrike\x1b[0m"),
    QStringLiteral("\x1b[31mred \x1b[38;5;208morange \x1b[38;2;40;200;90mgreen\x1b[0m \x1b[44;97m on blue \x1b[0m"),
    QStringLiteral("e\u0301 a\u0300\u0323 o\u0302\u0301 n\u0303 c\u0327 \x1b[1ma\u0308\u0304\x1b[0m \x1b[35mz\u030c\x1b[0m"),
    QStringLiteral("\u6f22\u5b57 \u304b\u306a \u30ab\u30bf\u30ab\u30ca \ud55c\uad6d\uc5b4 \x1b[32m\u4e2d\u6587\x1b[0m end"),
    QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1 \u041c\u043e\u0441\u043a\u0432\u0430 \x1b[2mdim\x1b[22m \x1b[7mrev\x1b[27m"),
};

vt::TerminalLine lineOf(const QString& text)
{
    vt::TerminalEmulator emulator(columns, 1, 0);
    emulator.feed(text.toUtf8());
    vt::TerminalLine line;
    emulator.line(0, line);
    return line;
}

QImage blankImage(const TerminalPainter& painter, int rows)
{
    QImage image(int(columns * painter.cellWidth()) + 1, int(rows * painter.cellHeight()), QImage::Format_RGB32);
    image.fill(painter.background());
    return image;
}

// Draws the lines as one frame, one line a row.
void paintFrame(TerminalPainter& painter, QImage& image, const std::vector<vt::TerminalLine>& lines)
{
    QPainter p(&image);
    for (size_t row = 0; row < lines.size(); ++row)
        painter.paintRow(p, int(row), lines[row], false, {});
    painter.flushText(p);
}

QImage rowOf(const TerminalPainter& painter, const QImage& image, int row)
{
    return image.copy(0, int(row * painter.cellHeight()), image.width(), int(painter.cellHeight()));
}

QFont terminalFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(11);
    return font;
}

} // namespace

class TestTerminalPainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Text goes out one glyph run for each colour and font of the whole
    // frame: a line must come out the same whatever the other rows hold,
    // and nothing of an earlier frame may be drawn again.
    void rowLooksTheSameInABusyFrame_data()
    {
        QTest::addColumn<int>("line");
        for (int i = 0; i < int(mixedLines.size()); ++i)
            QTest::newRow(qPrintable(QStringLiteral("line %1").arg(i))) << i;
    }

    void rowLooksTheSameInABusyFrame()
    {
        QFETCH(int, line);
        TerminalPainter painter;
        QImage probe(1, 1, QImage::Format_RGB32);
        painter.setFont(terminalFont(), &probe);

        QImage alone = blankImage(painter, 1);
        paintFrame(painter, alone, {lineOf(mixedLines[line])});

        // Every line in one frame, the one under test in the middle between
        // blank rows (marks may reach into the next row).
        std::vector<vt::TerminalLine> busy;
        for (const QString& text : mixedLines)
            busy.push_back(lineOf(text));
        busy.push_back(lineOf(QString()));
        busy.push_back(lineOf(mixedLines[line]));
        busy.push_back(lineOf(QString()));
        for (const QString& text : mixedLines)
            busy.push_back(lineOf(text));
        QImage frame = blankImage(painter, int(busy.size()));
        paintFrame(painter, frame, busy);
        const int row = int(mixedLines.size()) + 1;
        QCOMPARE(rowOf(painter, frame, row), rowOf(painter, alone, 0));

        // The next frame draws only what it is given.
        QImage again = blankImage(painter, 1);
        paintFrame(painter, again, {lineOf(mixedLines[line])});
        QCOMPARE(again, alone);
    }

    // Clusters that share a base, marks or style are kept apart: each one
    // drawn from a cache full of its look-alikes comes out as it does from
    // an empty one.
    void lookAlikeClustersKeepTheirOwnGlyphs()
    {
        const QStringList clusters = {
            QStringLiteral("e\u0301"), QStringLiteral("e\u0300"), QStringLiteral("e\u0301\u0323"),
            QStringLiteral("e\u0323\u0301"), QStringLiteral("e\u0301\u0301"), QStringLiteral("\u00e9"),
            QStringLiteral("o\u0301"), QStringLiteral("\x1b[1me\u0301"), QStringLiteral("\x1b[3me\u0301"),
            QStringLiteral("\x1b[1;3me\u0301"), QStringLiteral("\u4e00"), QStringLiteral("\u4e00\u0301"),
            QStringLiteral("\x1b[1m\u4e00"),
        };
        QImage probe(1, 1, QImage::Format_RGB32);
        TerminalPainter warm;
        warm.setFont(terminalFont(), &probe);
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString& cluster : clusters) {
                TerminalPainter cold;
                cold.setFont(terminalFont(), &probe);
                QImage expected = blankImage(cold, 1);
                paintFrame(cold, expected, {lineOf(cluster)});
                QImage actual = blankImage(warm, 1);
                paintFrame(warm, actual, {lineOf(cluster)});
                QVERIFY2(actual == expected, qPrintable(QStringLiteral("pass %1, %2").arg(pass).arg(cluster)));
            }
        }
    }

    // Laid-out clusters are kept within a bound, and one that was
    // forgotten is laid out again to the same pixels.
    void clusterCacheStaysBounded()
    {
        TerminalPainter painter;
        QImage probe(1, 1, QImage::Format_RGB32);
        painter.setFont(terminalFont(), &probe);
        const vt::TerminalLine first = lineOf(mixedLines[2] + mixedLines[3]);
        QImage before = blankImage(painter, 1);
        paintFrame(painter, before, {first});

        // Three generations of distinct clusters, half CJK ideographs and
        // half accented letters, 20 of each a row.
        const int limit = 2 * TerminalPainter::clusterGeneration;
        QImage scratch = blankImage(painter, 1);
        for (int n = 0; n < 3 * TerminalPainter::clusterGeneration; n += 40) {
            QString text;
            for (int i = n / 2; i < n / 2 + 20; ++i) {
                text += QChar(char16_t(0x4E00 + i));
                text += QLatin1Char(char('a' + i % 26));
                text += QChar(char16_t(0x0300 + i / 26 % 0x70));
                text += QChar(char16_t(0x0300 + i / 26 / 0x70 % 0x70));
            }
            paintFrame(painter, scratch, {lineOf(text)});
            QVERIFY2(painter.cachedClusterCount() <= limit, qPrintable(QString::number(painter.cachedClusterCount())));
        }
        QVERIFY(painter.cachedClusterCount() >= TerminalPainter::clusterGeneration);

        QImage after = blankImage(painter, 1);
        paintFrame(painter, after, {first});
        QCOMPARE(after, before);
    }

    // The mixed text on a real widget, for a person to look at: every
    // script draws something in its cells.
    void mixedScriptsScreenshot()
    {
        TerminalWidget widget(columns, 8, 100);
        widget.setTerminalFont(terminalFont());
        widget.setDefaultColors(QColor(230, 230, 230), QColor(20, 20, 20));
        widget.resize(int(columns * widget.cellSize().width()) + 40, int(8 * widget.cellSize().height()) + 4);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        for (const QString& text : mixedLines)
            widget.feed((text + QStringLiteral("\r\n")).toUtf8());
        widget.feed("\x1b[?25l");
        QTest::qWait(60);
        const QImage image = widget.viewport()->grab().toImage();
        QVERIFY(saveScreenshot(image, QStringLiteral("terminal-mixed-scripts.png")));
        const QSizeF cell = widget.cellSize();
        for (int row = 0; row < int(mixedLines.size()); ++row) {
            // The first word of each row, whatever its script.
            const QRect word(0, int(row * cell.height()), int(4 * cell.width()), int(cell.height()));
            int inked = 0;
            for (int y = word.top(); y <= word.bottom(); ++y)
                for (int x = word.left(); x <= word.right(); ++x)
                    inked += QColor(image.pixel(x, y)) != QColor(20, 20, 20);
            QVERIFY2(inked > 10, qPrintable(QStringLiteral("row %1 is blank").arg(row)));
        }

        // Scrolled off and read back from the scroll-back, the lines draw
        // the same.
        widget.feed(QByteArray(7, '\n'));
        QCOMPARE(widget.scrollbackLineCount(), int(mixedLines.size()));
        widget.scrollToPosition(0.0);
        QTest::qWait(60);
        const QImage history = widget.viewport()->grab().toImage();
        QVERIFY(saveScreenshot(history, QStringLiteral("terminal-mixed-scripts-history.png")));
        QVERIFY(history == image);
    }
};

BRISVANE_TEST_MAIN(TestTerminalPainter)
#include "tst_terminalpainter.moc"
