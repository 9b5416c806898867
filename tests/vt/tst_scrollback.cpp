// Compact scroll-back lines come back exactly as they went in.

#include "support/TestEnvironment.h"
#include "vt/ClusterReader.h"
#include "vt/Scrollback.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

#include <deque>
#include <string_view>

using namespace vt;

// Lets QTest data columns hold whole lines.
Q_DECLARE_METATYPE(vt::TerminalLine)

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
    // word = c / 8, so every eighth cell is a space, the colour cycles indexed, rgb and default by
    // word, and every fourth word is bold; for example, c = 17 is in word 2, with the default
    // colour, no bold, and the letter 'a' + 17 = 'r'.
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

// Builds a line cell by cell; marks go to the character written last.
struct LineBuilder
{
    TerminalLine line;
    // Index of the cell put most recently, -1 before the first put; marks() attaches to it.
    int last = -1;

    LineBuilder& put(char32_t ch, Pen pen = {}, uint16_t attrs = 0)
    {
        // Taken before the push, so it is the new cell's index.
        last = int(line.cells.size());
        line.cells.push_back(cell(ch, pen.fg, pen.bg, uint16_t(pen.attrs | attrs), pen.link));
        return *this;
    }
    LineBuilder& text(std::u32string_view text, Pen pen = {})
    {
        for (char32_t ch : text)
            put(ch, pen);
        return *this;
    }
    // A double-width character and the right half that goes with it.
    LineBuilder& wide(char32_t ch, Pen pen = {})
    {
        put(ch, pen, Attr::Wide);
        // The right half takes the pen's attributes without Wide.
        line.cells.push_back(cell(Cell::wideTail, pen.fg, pen.bg, pen.attrs, pen.link));
        return *this;
    }
    LineBuilder& marks(std::u32string marks)
    {
        // Flags the cell Combined and records its column with the marks, pairing the flag with the
        // mark list.
        line.cells[size_t(last)].attrs |= Attr::Combined;
        line.combining.push_back({last, std::move(marks)});
        return *this;
    }
    // Padded with empty cells to `cols`.
    TerminalLine done(int cols = 0, bool doubleWidth = false, bool wrapped = false)
    {
        // Works on a copy, so the builder can be finished at several widths; resize here only pads
        // and never trims.
        TerminalLine out = line;
        if (int(out.cells.size()) < cols)
            out.cells.resize(size_t(cols));
        out.doubleWidth = doubleWidth;
        out.wrapped = wrapped;
        return out;
    }
};

// Where two lines differ first, or nothing.
QString difference(const TerminalLine& got, const TerminalLine& want)
{
    // Compares sizes, then each cell, then the mark lists, then the line flags, and returns the
    // first difference as text, or an empty string when all match.
    if (got.cells.size() != want.cells.size())
        return QStringLiteral("%1 cells instead of %2").arg(got.cells.size()).arg(want.cells.size());
    for (size_t c = 0; c < got.cells.size(); ++c) {
        const Cell& a = got.cells[c];
        const Cell& b = want.cells[c];
        if (!(a == b))
            return QStringLiteral("column %1: U+%2 fg %3 bg %4 attrs %5 link %6 instead of U+%7 fg %8 bg %9 attrs %10 link %11")
                .arg(c).arg(uint(a.ch), 0, 16).arg(a.fg.raw(), 0, 16).arg(a.bg.raw(), 0, 16).arg(a.attrs, 0, 16).arg(a.link)
                .arg(uint(b.ch), 0, 16).arg(b.fg.raw(), 0, 16).arg(b.bg.raw(), 0, 16).arg(b.attrs, 0, 16).arg(b.link);
    }
    if (got.combining != want.combining) {
        auto list = [](const TerminalLine& l) {
            QStringList parts;
            for (const auto& m : l.combining)
                parts << QStringLiteral("%1:%2").arg(m.col).arg(m.marks.size());
            return parts.join(QLatin1Char(' '));
        };
        return QStringLiteral("marks at %1 instead of %2").arg(list(got), list(want));
    }
    if (got.doubleWidth != want.doubleWidth || got.wrapped != want.wrapped)
        return QStringLiteral("line flags differ");
    return {};
}

// A line as lines on a screen come: runs of pens, words of one kind of
// character at a time, and now and then a cell no screen writes on its own.
TerminalLine generatedLine(QRandomGenerator& rng)
{
    // Pens that mix indexed and rgb colours and several attributes, and one that has a link number
    // above 255.
    const Pen pens[] = {
        {},
        {Color::indexed(1), Color(), 0, 0},
        {Color(), Color::rgb(10, 20, 30), Attr::Bold, 0},
        {Color::rgb(200, 0, 7), Color::indexed(236), uint16_t(Attr::Dim | Attr::Overline), 0},
        {Color(), Color(), Attr::UnderlineSingle, 513},
        {Color::indexed(250), Color(), Attr::Protected, 0},
    };
    // Includes the empty cell 0, C0 controls, DEL, and code points up to U+10FFFF, some needing
    // four UTF-8 bytes.
    const char32_t narrow[] = {U'a', U' ', 0, 0x01, 0x7F, 0xE9, 0xF8, 0x3B1, 0x436, 0x2500, 0x1D11E, 0x10FFFF};
    const char32_t wide[] = {0x4E00, 0x3042, 0xAC00, 0xFF21, 0x1F600, 0x20000};
    // One to 99 columns.
    const int cols = rng.bounded(1, 100);
    LineBuilder b;
    Pen pen;
    while (int(b.line.cells.size()) < cols) {
        // A new pen on about one cell in five, so runs form.
        if (rng.bounded(5) == 0)
            pen = pens[rng.bounded(int(std::size(pens)))];
        const int room = cols - int(b.line.cells.size());
        const int kind = rng.bounded(20);
        // Draws 0-9 give a narrow cell; 10-15 a wide pair when two columns remain; 16 a lone right
        // half; 17 a wide cell without its half; 18 a wide pair whose half has a random pen;
        // anything else, including a wide pair without room, gives an 'x'.
        if (kind < 10) {
            b.put(narrow[rng.bounded(int(std::size(narrow)))], pen);
        } else if (kind < 16 && room >= 2) {
            b.wide(wide[rng.bounded(int(std::size(wide)))], pen);
        } else if (kind == 16) {
            b.put(Cell::wideTail, pen);   // a right half on its own
        } else if (kind == 17) {
            b.put(wide[rng.bounded(int(std::size(wide)))], pen, Attr::Wide);   // without its right half
        } else if (kind == 18 && room >= 2) {
            b.put(wide[0], pen, Attr::Wide).put(Cell::wideTail, pens[rng.bounded(int(std::size(pens)))]);
        } else {
            b.put(U'x', pen);
        }
        if (rng.bounded(6) == 0) {
            std::u32string marks;
            // From one mark up to the most a cell keeps; every third mark is U+1D165, outside the
            // BMP.
            const int count = rng.bounded(1, ClusterReader::maxMarks + 1);
            for (int i = 0; i < count; ++i)
                marks.push_back(i % 3 == 2 ? char32_t(0x1D165) : char32_t(0x300 + rng.bounded(0x70)));
            b.marks(std::move(marks));
        }
    }
    // Up to two padding cells; doubleWidth is set on about a quarter of lines and wrapped on about
    // half.
    return b.done(cols + rng.bounded(3), rng.bounded(4) == 0, rng.bounded(2) == 0);
}

} // namespace

class TestScrollback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesRoundTrip()
    {
        // Twelve columns; the unset ones stay default cells.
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

        // This form of encode is given doubleWidth only.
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
        // At six columns the emoji in column 5 has no room for its right half, so it comes back
        // empty and its marks go, leaving only those of column 3.
        QCOMPARE(line.cells.size(), size_t(6));
        QCOMPARE(line.cells[5].ch, char32_t(0));
        QCOMPARE(line.combining.size(), size_t(1));
        // Wider: padded with empty cells.
        Scrollback::decode(encoded.data(), encoded.size(), 20, line);
        // Padding cells equal a default Cell.
        QCOMPARE(line.cells[19], Cell());
    }

    // Every kind of cell comes back as it went in, on its own and through
    // the store.
    void cellsComeBack_data()
    {
        QTest::addColumn<TerminalLine>("line");
        QTest::addColumn<TerminalLine>("expected");
        const Pen red{Color::indexed(1), Color(), 0, 0};
        const Pen boldOnBlue{Color(), Color::indexed(4), Attr::Bold, 0};
        const Pen redOnRgb{Color::indexed(1), Color::rgb(1, 2, 3), 0, 0};
        const Pen linked{Color(), Color(), 0, 7};
        const Pen dimLinked{Color(), Color(), uint16_t(Attr::Dim | Attr::Italic), 7};
        const Pen overlined{Color::rgb(9, 8, 7), Color(), Attr::Overline, 0};
        // Each row made this way expects its line back unchanged.
        auto row = [](const char* name, const TerminalLine& line) { QTest::newRow(name) << line << line; };
        row("ascii, empty cells and control characters",
            LineBuilder().text(U"ls -la").put(0, boldOnBlue).put(0x01).put(0x7F).text(U" x").done(14));
        // done() adds no padding here, so the wide pair sits in the last two columns.
        row("wide character in the last two columns", LineBuilder().text(U"abcd").wide(0x4E00).done());
        row("wide characters beside marks",
            LineBuilder().text(U"e").marks(U"\u0301\u0323").wide(0x3042).text(U"a").marks(U"\u0308").wide(0xAC00)
                .text(U" ").done(12));
        row("marks on wide characters", LineBuilder().wide(0x4E01).marks(U"\u0301").wide(0x1F600).marks(U"\uFE0F").done(5));
        row("right halves on their own",
            LineBuilder().put(Cell::wideTail).text(U"a").put(Cell::wideTail, red).wide(0x4E02).put(Cell::wideTail)
                .put(Cell::wideTail).marks(U"\u0301").done(9));
        row("wide characters without their usual right half",
            LineBuilder().put(0x4E03, red, Attr::Wide).put(Cell::wideTail, redOnRgb).put(0x4E04, {}, Attr::Wide)
                .text(U"b").wide(0x4E05).put(0x4E06, {}, Attr::Wide).done());
        row("colour runs across wide and narrow characters",
            LineBuilder().wide(0x4E07, red).text(U" ").wide(0x4E08, red).wide(0x4E09, redOnRgb).text(U"x", linked)
                .wide(0x4E0A, dimLinked).text(U"y", overlined).done(14));
        row("characters above U+FFFF",
            LineBuilder().wide(0x20000).text(U"\U0001D11E").marks(U"\U0001D165\U0001D16E").text(U"\U0010FFFF")
                .wide(0x1F600).done());
        const std::u32string most(size_t(ClusterReader::maxMarks), U'\u0301');
        row("the most marks a cell keeps", LineBuilder().text(U"a").marks(most).wide(0x4E0B).marks(most).done());
        row("characters near the marker bytes",
            LineBuilder().text(U"\u00F8\u00F9\u00FA\u00FB\u00FC\u00FF").put(0x01).marks(U"\u0301").done());
        row("line attributes", LineBuilder().text(U"title").done(8, true, true));
        row("empty line", LineBuilder().done(4, false, true));

        LineBuilder invalid;
        LineBuilder replaced;
        // Surrogates and values above U+10FFFF, in cells and in marks, come back as U+FFFD; 0xDBFF
        // as a wide cell does too.
        for (char32_t c : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0x7FFFFFFF)}) {
            invalid.put(c).marks(std::u32string(1, c));
            replaced.put(0xFFFD).marks(U"\uFFFD");
        }
        invalid.wide(0xDBFF);
        replaced.wide(0xFFFD);
        QTest::newRow("invalid code points become U+FFFD") << invalid.done() << replaced.done();
    }

    void cellsComeBack()
    {
        QFETCH(TerminalLine, line);
        QFETCH(TerminalLine, expected);
        // The width is the line's own, so nothing is cut or padded.
        const int cols = int(line.cells.size());
        const auto encoded = Scrollback::encode(line.cells.data(), cols, line.combining, line.doubleWidth, line.wrapped);
        TerminalLine back;
        Scrollback::decode(encoded.data(), encoded.size(), cols, back);
        QString diff = difference(back, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        // A store of two lines; index 0 is the oldest, here the only one.
        Scrollback sb(2);
        sb.push(line.cells.data(), cols, line.combining, line.doubleWidth, line.wrapped);
        sb.line(0, cols, back);
        diff = difference(back, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Generated lines come back exactly, through the store too, and any cut
    // of their bytes decodes to a whole line without harm.
    void generatedLinesComeBack()
    {
        // Fixed seeds make every run draw the same lines.
        for (quint32 seed : {1u, 2u, 3u}) {
            QRandomGenerator rng(seed);
            Scrollback sb(50);
            // Mirrors the store: the last 50 lines pushed, oldest first.
            std::deque<TerminalLine> kept;
            TerminalLine back;
            for (int i = 0; i < 400; ++i) {
                const TerminalLine line = generatedLine(rng);
                const int cols = int(line.cells.size());
                const auto encoded =
                    Scrollback::encode(line.cells.data(), cols, line.combining, line.doubleWidth, line.wrapped);
                Scrollback::decode(encoded.data(), encoded.size(), cols, back);
                const QString diff = difference(back, line);
                QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("seed %1, line %2: %3").arg(seed).arg(i).arg(diff)));
                // On every eighth line, each prefix of the bytes, from empty to one byte short,
                // must still decode to cols cells.
                if (i % 8 == 0) {
                    for (size_t cut = 0; cut < encoded.size(); ++cut) {
                        Scrollback::decode(encoded.data(), cut, cols, back);
                        QCOMPARE(back.cells.size(), size_t(cols));
                    }
                }
                sb.push(line.cells.data(), cols, line.combining, line.doubleWidth, line.wrapped);
                kept.push_back(line);
                if (kept.size() > 50)
                    kept.pop_front();
            }
            // Index 0 is the oldest in both the store and kept.
            for (int i = 0; i < sb.size(); ++i) {
                const TerminalLine& line = kept[size_t(i)];
                sb.line(i, int(line.cells.size()), back);
                const QString diff = difference(back, line);
                QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("seed %1, kept %2: %3").arg(seed).arg(i).arg(diff)));
            }
        }
    }

    // Cells read from text may be kept as that text. A line kept so comes
    // back as the same line kept cell by cell, at its width and cut to any
    // other, between runs of other pens.
    void textReadIsKeptAsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("penBefore");
        QTest::newRow("letters with one and two marks") << QStringLiteral("a\u0301b\u0302\u0323 c\u0308\u0301d x") << false;
        QTest::newRow("wide characters, to be cut in half") << QStringLiteral("\u6F22\u5B57 \u304B\u306A\uD55C\uAE00 z") << true;
        QTest::newRow("mixed scripts and a wide mark carrier")
            << QStringLiteral("\u03B1\u03B2 \u0416\u0417 \u6F22\u0301e\u0301\u0302\u0303\u0304\u0305 \U0001F600 end") << true;
        QTest::newRow("ascii only") << QStringLiteral("plain words and more of them") << false;
    }

    void textReadIsKeptAsRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, penBefore);
        const QByteArray utf8 = text.toUtf8();
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
        const Pen pen{Color::indexed(3), Color::rgb(1, 2, 3), Attr::Italic, 0};
        const Pen other{Color::indexed(9), Color(), Attr::Bold, 0};

        // Cells as the terminal reads them, behind a few cells of another
        // pen (or of the same) and before a few of another.
        const int from = 3;
        // Three lead cells plus 80 for the reader.
        std::vector<Cell> cells(size_t(from) + 80);
        for (int c = 0; c < from; ++c)
            cells[size_t(c)] = cell(U'>', penBefore ? other.fg : pen.fg, penBefore ? other.bg : pen.bg,
                                    penBefore ? other.attrs : pen.attrs);
        std::vector<CellMarks> read(80);
        int markCount = 0;
        size_t used = 0;
        int columns = 0;
        // Reads at most 70 columns of the UTF-8 text in pen into cells from column 3; the marks go
        // into read with their count, the bytes consumed into used, and the columns taken into
        // columns.
        ClusterReader::readCells(bytes, bytes + utf8.size(), 70, pen, cells.data() + from, read.data(), markCount,
                                 used, columns);
        QVERIFY(columns > 0);
        const int to = from + columns;
        std::fill(cells.begin() + to, cells.end(), Cell());   // cells it wrote but did not keep
        // Four '<' cells of the other pen follow the text, and two empty ones make cols = to + 6.
        for (int c = to; c < to + 4; ++c)
            cells[size_t(c)] = cell(U'<', other.fg, other.bg, other.attrs);
        const int cols = to + 6;
        cells.resize(size_t(cols));
        std::vector<CombiningMarks> marks;
        for (int i = 0; i < markCount; ++i)
            marks.push_back({from + read[size_t(i)].col, std::u32string(read[size_t(i)].marks, size_t(read[size_t(i)].count))});

        // Tells the encoder that columns from to to hold exactly the used bytes as read.
        const Scrollback::StoredRun known{from, to, bytes, used};
        std::vector<uint8_t> asText;
        // encodeInto returns the length it wrote, and the vector is trimmed to it; doubleWidth is
        // false and wrapped is true here.
        asText.resize(Scrollback::encodeInto(cells.data(), cols, marks, false, true, asText, &known));
        const auto byCells = Scrollback::encode(cells.data(), cols, marks, false, true);
        // Kept as text, the line may take at most three bytes more than cell by cell.
        QVERIFY(asText.size() <= byCells.size() + 3);
        TerminalLine want;
        TerminalLine got;
        // Every width from one column to two past the line must decode alike, including widths
        // that cut a wide character in half.
        for (int width = 1; width <= cols + 2; ++width) {
            Scrollback::decode(byCells.data(), byCells.size(), width, want);
            Scrollback::decode(asText.data(), asText.size(), width, got);
            const QString diff = difference(got, want);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1 columns: %2").arg(width).arg(diff)));
        }
        // Any cut of it decodes to a whole line without harm.
        for (size_t cut = 0; cut < asText.size(); ++cut) {
            Scrollback::decode(asText.data(), cut, cols, got);
            QCOMPARE(got.cells.size(), size_t(cols));
        }
        // And through the store.
        Scrollback sb(2);
        // Pushing with the run must give what decoding the cell form gives.
        sb.push(cells.data(), cols, marks, false, true, &known);
        sb.line(0, cols, got);
        Scrollback::decode(byCells.data(), byCells.size(), cols, want);
        const QString diff = difference(got, want);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void damagedDataDecodesToSomethingHarmless()
    {
        // Eighty coloured cells with no marks.
        const auto encoded = Scrollback::encode(colouredLine(80).data(), 80, {}, false);
        TerminalLine line;
        // Every third prefix of the bytes must still give 80 cells.
        for (size_t cut = 0; cut < encoded.size(); cut += 3) {
            Scrollback::decode(encoded.data(), cut, 80, line);
            QCOMPARE(line.cells.size(), size_t(80));
        }
        // All bytes 0xFF, which must still give 80 cells.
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
        // The bound of 1000 bytes per line is five bytes per cell of a 200-column line.
        const double perLine = double(sb.memoryBytes()) / sb.size();
        QVERIFY2(perLine <= 1000.0, qPrintable(QString::number(perLine)));
        TerminalLine line;
        // Index 2999 is the newest line and must match the cells pushed.
        sb.line(2999, 200, line);
        for (int c = 0; c < 200; ++c)
            QVERIFY(line.cells[size_t(c)] == cells[size_t(c)]);
    }

    // Lines of every size (some larger than a storage block) pushed, popped,
    // marked as wrapping and dropped by a smaller capacity, against a plain
    // list of what should be there; memory goes when the lines go.
    void storageFollowsAModel()
    {
        // A fixed seed keeps the 3000 steps the same on each run.
        QRandomGenerator rng(20);
        Scrollback sb(300);
        std::deque<std::pair<QString, bool>> model;   // text, wrapped
        int capacity = 300;
        auto makeLine = [&](int n) {
            // One line in eight has 4000 columns; the rest have 1 to 249.
            const int cols = rng.bounded(8) == 0 ? 4000 : rng.bounded(1, 250);
            std::vector<Cell> cells(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c)
                cells[size_t(c)] = cell(char32_t('a' + (n + c) % 26), Color::indexed(uint8_t(c)), Color(),
                                        uint16_t(c % 2 ? Attr::Bold : Attr::Overline));
            // The first cell's capital letter, taken from the step number, tells lines apart.
            cells[0].ch = char32_t('A' + n % 26);
            return cells;
        };
        TerminalLine line;
        for (int step = 0; step < 3000; ++step) {
            // Draws 0-13 push, 14-16 pop the newest, 17-18 change one line's wrap flag, and 19
            // sets a new capacity.
            const int op = rng.bounded(20);
            if (op < 14) {
                const auto cells = makeLine(step);
                const bool wrapped = rng.bounded(2) == 0;
                const bool dropped = sb.push(cells.data(), int(cells.size()), {}, false, wrapped);
                // push returns true just when the store was full and its oldest line went.
                QCOMPARE(dropped, int(model.size()) == capacity);
                if (dropped)
                    model.pop_front();
                TerminalLine expected;
                expected.cells = cells;
                model.emplace_back(expected.text(), wrapped);
            } else if (op < 17) {
                // popNewest returns false on an empty store and otherwise hands out the newest
                // line.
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
                // A capacity from 1 to 399; the model drops its oldest lines to match.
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
        // Fifty one-cell pushes into a 50-line store replace every older line, large ones
        // included, so memory must fall under 40 KiB.
        const std::vector<Cell> one{cell('x')};
        for (int i = 0; i < 50; ++i)
            sb.push(one.data(), 1, {}, false);
        QVERIFY2(sb.memoryBytes() < 40 * 1024, qPrintable(QString::number(sb.memoryBytes())));
    }

    void capacityAndPop()
    {
        // With capacity 0, each push reports a drop and nothing is kept.
        Scrollback none(0);
        const auto cells = colouredLine(10);
        QVERIFY(none.push(cells.data(), 10, {}, false));
        QCOMPARE(none.size(), 0);

        Scrollback sb(3);
        std::vector<Cell> one{cell('1')}, two{cell('2')}, three{cell('3')}, four{cell('4')};
        QVERIFY(!sb.push(one.data(), 1, {}, false));
        QVERIFY(!sb.push(two.data(), 1, {}, false));
        QVERIFY(!sb.push(three.data(), 1, {}, false));
        // The fourth push into three slots drops "1", so index 0 now holds "2".
        QVERIFY(sb.push(four.data(), 1, {}, false));
        TerminalLine line;
        sb.line(0, 4, line);
        QCOMPARE(line.text(), QStringLiteral("2"));
        // Popping takes "4" and leaves room, so pushing it again drops nothing and it lands at
        // index 2.
        QVERIFY(sb.popNewest(4, line));
        QCOMPARE(line.text(), QStringLiteral("4"));
        QCOMPARE(sb.size(), 2);
        QVERIFY(!sb.push(four.data(), 1, {}, false));
        sb.line(2, 4, line);
        QCOMPARE(line.text(), QStringLiteral("4"));
        sb.clear();
        QCOMPARE(sb.size(), 0);
        // clear() releases all memory.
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
        // Eight pushes into five slots keep 4 to 8; shrinking to three keeps 6, 7 and 8.
        QTest::newRow("shrink a wrapped ring") << 5 << 8 << 3 << "678";
        // Four lines into five slots, then two slots keep 3 and 4.
        QTest::newRow("shrink below what is kept") << 5 << 4 << 2 << "34";
        // Three slots hold 3, 4 and 5; growing to six keeps all three.
        QTest::newRow("grow keeps all") << 3 << 5 << 6 << "345";
        QTest::newRow("to nothing") << 4 << 6 << 0 << "";
        // A store of capacity 0 kept nothing to carry over.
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
            // Digits '1' up to '8' serve as the line text.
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
            // Pushing newCapacity + 2 lines wraps around the new ring, and the size stops at the
            // new capacity.
            sb.push(cells.data(), 1, {}, false);
        }
        QCOMPARE(sb.size(), newCapacity);
    }
};

BRISVANE_TEST_MAIN(TestScrollback)
#include "tst_scrollback.moc"
