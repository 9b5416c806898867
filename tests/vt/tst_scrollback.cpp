// Compact scroll-back lines come back exactly as they went in.

#include "support/TestEnvironment.h"
#include "vt/Scrollback.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

#include <deque>

using namespace vt;

namespace {

Cell cell(char32_t ch, Color fg = Color(), Color bg = Color(), uint16_t attrs = 0, uint16_t link = 0)
{
    Cell c;
    c.ch = ch;
    c.fg = fg;
    c.bg = bg;
    c.attrs = attrs;
    c.link = link;
    return c;
}

// A 200-column line coloured like `ls --color` output or a compiler's
// diagnostics: a colour change every few words.
std::vector<Cell> colouredLine(int cols)
{
    std::vector<Cell> cells;
    for (int c = 0; c < cols; ++c) {
        const int word = c / 8;
        const Color fg = (word % 3 == 0) ? Color::indexed(uint8_t(1 + word % 7))
                       : (word % 3 == 1) ? Color::rgb(uint8_t(word * 9), 120, 200)
                                         : Color();
        cells.push_back(cell(char32_t(c % 8 == 7 ? ' ' : 'a' + c % 26), fg, Color(),
                             word % 4 == 0 ? Attr::Bold : 0));
    }
    return cells;
}

} // namespace

class TestScrollback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesRoundTrip()
    {
        std::vector<Cell> cells(12);
        cells[0] = cell('a', Color::indexed(1), Color::rgb(1, 2, 3), Attr::Bold | Attr::UnderlineCurly);
        cells[1] = cell(0x6F22, Color(), Color(), Attr::Wide);
        cells[2] = cell(Cell::wideTail);
        cells[3] = cell('e', Color(), Color(), Attr::Combined, 7);
        cells[4] = cell(0, Color(), Color::indexed(4));   // erased with a background
        cells[5] = cell(0x1F600, Color(), Color(), Attr::Wide | Attr::Combined);
        cells[6] = cell(Cell::wideTail);
        cells[7] = cell('z', Color(), Color(), Attr::Dim | Attr::Hidden | Attr::Overline);
        cells[6].attrs = 0;
        const std::vector<CombiningMarks> marks{{3, U"\u0301\u0302"}, {5, U"\uFE0F"}};

        const auto encoded = Scrollback::encode(cells.data(), int(cells.size()), marks, true);
        TerminalLine line;
        Scrollback::decode(encoded.data(), encoded.size(), 12, line);
        QCOMPARE(line.cells.size(), size_t(12));
        for (int c = 0; c < 12; ++c)
            QVERIFY2(line.cells[size_t(c)] == cells[size_t(c)], qPrintable(QString::number(c)));
        QCOMPARE(line.combining, marks);
        QVERIFY(line.doubleWidth);

        // Narrower: cut, and a wide character without room for its right half goes.
        Scrollback::decode(encoded.data(), encoded.size(), 6, line);
        QCOMPARE(line.cells.size(), size_t(6));
        QCOMPARE(line.cells[5].ch, char32_t(0));
        QCOMPARE(line.combining.size(), size_t(1));
        // Wider: padded with empty cells.
        Scrollback::decode(encoded.data(), encoded.size(), 20, line);
        QCOMPARE(line.cells[19], Cell());
    }

    void damagedDataDecodesToSomethingHarmless()
    {
        const auto encoded = Scrollback::encode(colouredLine(80).data(), 80, {}, false);
        TerminalLine line;
        for (size_t cut = 0; cut < encoded.size(); cut += 3) {
            Scrollback::decode(encoded.data(), cut, 80, line);
            QCOMPARE(line.cells.size(), size_t(80));
        }
        std::vector<uint8_t> garbage(encoded.size(), 0xFF);
        Scrollback::decode(garbage.data(), garbage.size(), 80, line);
        QCOMPARE(line.cells.size(), size_t(80));
    }

    void colouredWideLinesStayUnderAKilobyte()
    {
        Scrollback sb(3000);
        const auto cells = colouredLine(200);
        for (int i = 0; i < 3000; ++i)
            sb.push(cells.data(), 200, {}, false);
        const double perLine = double(sb.memoryBytes()) / sb.size();
        QVERIFY2(perLine <= 1000.0, qPrintable(QString::number(perLine)));
        TerminalLine line;
        sb.line(2999, 200, line);
        for (int c = 0; c < 200; ++c)
            QVERIFY(line.cells[size_t(c)] == cells[size_t(c)]);
    }

    // Lines of every size (some larger than a storage block) pushed, popped,
    // marked as wrapping and dropped by a smaller capacity, against a plain
    // list of what should be there; memory goes when the lines go.
    void storageFollowsAModel()
    {
        QRandomGenerator rng(20);
        Scrollback sb(300);
        std::deque<std::pair<QString, bool>> model;   // text, wrapped
        int capacity = 300;
        auto makeLine = [&](int n) {
            const int cols = rng.bounded(8) == 0 ? 4000 : rng.bounded(1, 250);
            std::vector<Cell> cells(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c)
                cells[size_t(c)] = cell(char32_t('a' + (n + c) % 26), Color::indexed(uint8_t(c)), Color(),
                                        uint16_t(c % 2 ? Attr::Bold : Attr::Overline));
            cells[0].ch = char32_t('A' + n % 26);
            return cells;
        };
        TerminalLine line;
        for (int step = 0; step < 3000; ++step) {
            const int op = rng.bounded(20);
            if (op < 14) {
                const auto cells = makeLine(step);
                const bool wrapped = rng.bounded(2) == 0;
                const bool dropped = sb.push(cells.data(), int(cells.size()), {}, false, wrapped);
                QCOMPARE(dropped, int(model.size()) == capacity);
                if (dropped)
                    model.pop_front();
                TerminalLine expected;
                expected.cells = cells;
                model.emplace_back(expected.text(), wrapped);
            } else if (op < 17) {
                QCOMPARE(sb.popNewest(4000, line), !model.empty());
                if (!model.empty()) {
                    QCOMPARE(line.text(), model.back().first);
                    model.pop_back();
                }
            } else if (op < 19) {
                if (!model.empty()) {
                    const int i = rng.bounded(int(model.size()));
                    const bool on = rng.bounded(2) == 0;
                    sb.setWrapped(i, on);
                    model[size_t(i)].second = on;
                }
            } else {
                capacity = rng.bounded(1, 400);
                sb.setCapacity(capacity);
                while (int(model.size()) > capacity)
                    model.pop_front();
            }
            QCOMPARE(sb.size(), int(model.size()));
        }
        for (int i = 0; i < sb.size(); ++i) {
            sb.line(i, 4000, line);
            QCOMPARE(line.text(), model[size_t(i)].first);
            QCOMPARE(line.wrapped, model[size_t(i)].second);
            QCOMPARE(sb.isWrapped(i), model[size_t(i)].second);
        }
        // Short lines only: the large blocks are gone with their lines.
        sb.setCapacity(50);
        const std::vector<Cell> one{cell('x')};
        for (int i = 0; i < 50; ++i)
            sb.push(one.data(), 1, {}, false);
        QVERIFY2(sb.memoryBytes() < 40 * 1024, qPrintable(QString::number(sb.memoryBytes())));
    }

    void capacityAndPop()
    {
        Scrollback none(0);
        const auto cells = colouredLine(10);
        QVERIFY(none.push(cells.data(), 10, {}, false));
        QCOMPARE(none.size(), 0);

        Scrollback sb(3);
        std::vector<Cell> one{cell('1')}, two{cell('2')}, three{cell('3')}, four{cell('4')};
        QVERIFY(!sb.push(one.data(), 1, {}, false));
        QVERIFY(!sb.push(two.data(), 1, {}, false));
        QVERIFY(!sb.push(three.data(), 1, {}, false));
        QVERIFY(sb.push(four.data(), 1, {}, false));
        TerminalLine line;
        sb.line(0, 4, line);
        QCOMPARE(line.text(), QStringLiteral("2"));
        QVERIFY(sb.popNewest(4, line));
        QCOMPARE(line.text(), QStringLiteral("4"));
        QCOMPARE(sb.size(), 2);
        QVERIFY(!sb.push(four.data(), 1, {}, false));
        sb.line(2, 4, line);
        QCOMPARE(line.text(), QStringLiteral("4"));
        sb.clear();
        QCOMPARE(sb.size(), 0);
        QCOMPARE(sb.memoryBytes(), size_t(0));
        QVERIFY(!sb.popNewest(4, line));
    }

    // A new capacity keeps the newest lines in order, from any ring position.
    void capacityChanges_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("pushed");
        QTest::addColumn<int>("newCapacity");
        QTest::addColumn<QString>("kept"); // oldest first
        QTest::newRow("shrink a wrapped ring") << 5 << 8 << 3 << "678";
        QTest::newRow("shrink below what is kept") << 5 << 4 << 2 << "34";
        QTest::newRow("grow keeps all") << 3 << 5 << 6 << "345";
        QTest::newRow("to nothing") << 4 << 6 << 0 << "";
        QTest::newRow("from nothing") << 0 << 3 << 2 << "";
    }

    void capacityChanges()
    {
        QFETCH(int, capacity);
        QFETCH(int, pushed);
        QFETCH(int, newCapacity);
        QFETCH(QString, kept);
        Scrollback sb(capacity);
        for (int i = 1; i <= pushed; ++i) {
            const std::vector<Cell> cells{cell(char32_t('0' + i))};
            sb.push(cells.data(), 1, {}, false);
        }
        sb.setCapacity(newCapacity);
        QCOMPARE(sb.capacity(), newCapacity);
        QString text;
        TerminalLine line;
        for (int i = 0; i < sb.size(); ++i) {
            sb.line(i, 1, line);
            text += line.text();
        }
        QCOMPARE(text, kept);
        // It goes on as a ring of the new size.
        for (int i = 0; i < newCapacity + 2; ++i) {
            const std::vector<Cell> cells{cell('x')};
            sb.push(cells.data(), 1, {}, false);
        }
        QCOMPARE(sb.size(), newCapacity);
    }
};

BRISVANE_TEST_MAIN(TestScrollback)
#include "tst_scrollback.moc"
