#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalEmulator.h"
#include "vt/TerminalPainter.h"
#include "vt/TerminalWidget.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>
#include <tuple>

namespace {

constexpr int columns = 60;

// Lines of several scripts and attributes, one string a row.
const QStringList mixedLines = {
    QStringLiteral("plain ASCII \x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munder\x1b[0m \x1b[9mstrike\x1b[0m"),
    QStringLiteral("\x1b[31mred \x1b[38;5;208morange \x1b[38;2;40;200;90mgreen\x1b[0m \x1b[44;97m on blue \x1b[0m"),
    QStringLiteral("e\u0301 a\u0300\u0323 o\u0302\u0301 n\u0303 c\u0327 \x1b[1ma\u0308\u0304\x1b[0m \x1b[35mz\u030c\x1b[0m"),
    QStringLiteral("\u6f22\u5b57 \u304b\u306a \u30ab\u30bf\u30ab\u30ca \ud55c\uad6d\uc5b4 \x1b[32m\u4e2d\u6587\x1b[0m end"),
    QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1 \u041c\u043e\u0441\u043a\u0432\u0430 \x1b[2mdim\x1b[22m \x1b[7mrev\x1b[27m"),
    QStringLiteral("\U0001F600\U0001F680 emoji \x1b[1m\u6f22\u5b57\x1b[0m \x1b[3m\u6f22\u5b57\x1b[0m q\u0301 \U0010FFFD box"),
};

vt::TerminalLine lineOf(const QString& text)
{
    vt::TerminalEmulator emulator(columns, 1, 0);
    emulator.feed(text.toUtf8());
    vt::TerminalLine line;
    emulator.line(0, line);
    return line;
}

QImage blankImage(const TerminalPainter& painter, int rows, qreal devicePixelRatio = 1)
{
    QImage image(int(std::ceil((columns * painter.cellWidth() + 1) * devicePixelRatio)),
                 int(std::ceil(rows * painter.cellHeight() * devicePixelRatio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(painter.background());
    return image;
}

// Draws the lines as one frame, one line a row.
void paintFrame(TerminalPainter& painter, QImage& image, const std::vector<vt::TerminalLine>& lines)
{
    QPainter p(&image);
    for (size_t row = 0; row < lines.size(); ++row)
        painter.paintRow(p, int(row), lines[row], false, {});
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

// One cluster drawn alone at a device pixel ratio: the text at column 2 of
// the middle row of three, so that ink outside its cells shows.
struct ClusterPicture
{
    QImage image;
    QRect cells;   // the cluster's cells, in device pixels
    QColor background;

    bool inked(int x, int y) const { return QColor(image.pixel(x, y)) != background; }
    // Inked pixels inside `area` (device pixels).
    int ink(const QRect& area) const
    {
        int count = 0;
        const QRect clipped = area & image.rect();
        for (int y = clipped.top(); y <= clipped.bottom(); ++y)
            for (int x = clipped.left(); x <= clipped.right(); ++x)
                count += inked(x, y);
        return count;
    }
    int ink() const { return ink(cells); }
    int inkOutside() const { return ink(image.rect()) - ink(); }
    // Pixels coloured neither like the text (grey) nor like the background.
    int coloured() const
    {
        int count = 0;
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            for (int x = cells.left(); x <= cells.right(); ++x) {
                const QColor c(image.pixel(x, y));
                count += std::abs(c.red() - c.green()) > 40 || std::abs(c.green() - c.blue()) > 40;
            }
        }
        return count;
    }
};

ClusterPicture drawCluster(const QString& text, qreal devicePixelRatio)
{
    TerminalPainter painter;
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDevicePixelRatio(devicePixelRatio);
    painter.setFont(terminalFont(), &probe);
    painter.setDefaultColors(QColor(220, 220, 220), QColor(20, 20, 20));
    ClusterPicture picture;
    picture.background = QColor(20, 20, 20);
    picture.image = blankImage(painter, 3, devicePixelRatio);
    picture.image.fill(picture.background);
    const vt::TerminalLine line = lineOf(QStringLiteral("  ") + text);
    paintFrame(painter, picture.image, {lineOf(QString()), line, lineOf(QString())});
    // Its cells, as wide as their width in cells rounded up to whole pixels
    // (a neighbour on a narrower pixel grid may share the last column).
    const QRectF cells = painter.cellRect(1, 2, line.cells[2].width());
    picture.cells = QRect(int(std::round(cells.left() * devicePixelRatio)), int(std::round(cells.top() * devicePixelRatio)),
                          int(std::ceil(line.cells[2].width() * painter.cellWidth() * devicePixelRatio - 0.01)),
                          int(std::round(cells.height() * devicePixelRatio)));
    return picture;
}

// A terminal of `rows` rows shown in a window, in the test's font and
// colours; null when the window does not come up.
std::unique_ptr<TerminalWidget> shownTerminal(int rows)
{
    auto widget = std::make_unique<TerminalWidget>(columns, rows, 1000);
    widget->setTerminalFont(terminalFont());
    widget->setDefaultColors(QColor(230, 230, 230), QColor(20, 20, 20));
    widget->resize(int(columns * widget->cellSize().width()) + 40, int(rows * widget->cellSize().height()) + 4);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return nullptr;
    return widget;
}

// The view's pixels as its frames left them in the window; null when the
// platform's window pixels are not an image in memory.
QImage windowPixels(TerminalWidget& widget)
{
    QBackingStore* store = widget.backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
        return {};
    const qreal dpr = widget.devicePixelRatioF();
    const QImage& window = *static_cast<const QImage*>(store->paintDevice());
    const QRect viewport(widget.viewport()->mapTo(&widget, QPoint(0, 0)) * dpr, widget.viewport()->size() * dpr);
    return window.copy(viewport).convertToFormat(QImage::Format_RGB32);
}

// The view drawn afresh, whole.
QImage repaintedPixels(TerminalWidget& widget)
{
    return widget.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestTerminalPainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Glyphs come from a cache that every row shares: a line must come out
    // the same whatever the other rows hold, and nothing of an earlier frame
    // may be drawn again.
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
        // blank rows.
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

    // The glyph cache keeps what it holds within its own budget, counted in
    // bytes it really keeps, however many colours the text has; and it is
    // large enough that a screenful of distinct clusters, wide ideographs and
    // accented letters, stays cached at device pixel ratio 2 with a large
    // font: drawn again, nothing is rendered again and it looks the same.
    void glyphCacheKeepsItsBudgetAndAScreenful()
    {
        TerminalPainter painter;
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.setDevicePixelRatio(2);
        QFont font = terminalFont();
        font.setPixelSize(28);
        painter.setFont(font, &probe);
        GlyphCache& cache = painter.glyphCache();
        const int capacity = cache.glyphCapacity();
        QVERIFY(capacity > 0);

        // A line of distinct clusters from a running number, every cell in
        // its own 256-colour foreground: ideographs, Hangul, and letters with
        // one or two accents.
        int colour = 0;
        auto cluster = [](int n) {
            switch (n % 3) {
            case 0: return QString(QChar(char16_t(0x4E00 + n / 3 % 20000)));
            case 1: return QString(QChar(char16_t(0xAC00 + n / 3 % 11000)));
            default: return QString(QChar(char16_t('a' + n / 3 % 26))) + QChar(char16_t(0x0300 + n / 78 % 0x70))
                         + (n / 78 / 0x70 % 2 ? QString(QChar(char16_t(0x0323))) : QString());
            }
        };
        auto colourful = [&](const QStringList& clusters) {
            QString text;
            for (const QString& c : clusters)
                text += QStringLiteral("\x1b[38;5;%1m").arg(colour++ % 256) + c;
            return lineOf(text);
        };

        // Filled past what both generations hold, in many colours.
        QImage scratch = blankImage(painter, 1, 2);
        qsizetype most = 0;
        int mostGlyphs = 0;
        int n = 0;
        const quint64 rendersBefore = cache.renderCount();
        while (cache.renderCount() - rendersBefore < quint64(3 * capacity)) {
            QStringList clusters;
            for (int i = 0; i < 24; ++i)
                clusters << cluster(n++);
            paintFrame(painter, scratch, {colourful(clusters)});
            most = std::max(most, cache.byteCount());
            mostGlyphs = std::max(mostGlyphs, cache.glyphCount());
        }
        QVERIFY2(most <= cache.byteBudget(), qPrintable(QStringLiteral("%1 > %2").arg(most).arg(cache.byteBudget())));
        QVERIFY(mostGlyphs <= 2 * capacity);
        QVERIFY(cache.glyphCount() < int(cache.renderCount() - rendersBefore));

        // A screen of 1920 x 1200 logical pixels, its rows by turns wide
        // ideographs and accented letters, none of them met before.
        const int screenColumns = std::min(columns, int(1920 / painter.cellWidth()));
        const int screenRows = int(1200 / painter.cellHeight());
        const int linesPerRow = int(std::ceil(1920 / painter.cellWidth() / screenColumns));
        std::vector<vt::TerminalLine> screen;
        int ideograph = 0x4E00 + 20000 - 1, letter = 0;
        for (int row = 0; row < screenRows * linesPerRow; ++row) {
            QStringList clusters;
            if (row % 2 == 0) {
                for (int c = 0; c + 2 <= screenColumns; c += 2)
                    clusters << QString(QChar(char16_t(ideograph--)));
            } else {
                for (int c = 0; c < screenColumns; ++c, ++letter)
                    clusters << QString(QChar(char16_t('A' + letter % 26))) + QChar(char16_t(0x0300 + letter / 26 % 0x70))
                                    + QChar(char16_t(0x0330 + letter / 26 / 0x70 % 0x30));
            }
            screen.push_back(colourful(clusters));
        }
        QImage first = blankImage(painter, int(screen.size()), 2);
        paintFrame(painter, first, screen);
        QVERIFY(cache.byteCount() <= cache.byteBudget());
        const quint64 rendered = cache.renderCount();
        QImage second = blankImage(painter, int(screen.size()), 2);
        paintFrame(painter, second, screen);
        QCOMPARE(cache.renderCount(), rendered);
        QVERIFY(second == first);
        QVERIFY(cache.byteCount() <= cache.byteBudget());
    }

    // Glyphs of the terminal font and of fallback fonts, at device pixel
    // ratios 1 and 2: each inks its own cells and nothing outside them.
    void glyphsFillTheirCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("devicePixelRatio");
        QTest::addColumn<int>("width");
        const QList<std::tuple<const char*, QString, int>> cases = {
            {"ascii", QStringLiteral("g"), 1},
            {"cjk", QStringLiteral("\u6f22"), 2},
            {"hangul", QStringLiteral("\ud55c"), 2},
            {"kana", QStringLiteral("\u30ab"), 2},
            {"greek", QStringLiteral("\u03b8"), 1},
            {"bold cjk", QStringLiteral("\x1b[1m\u5b57"), 2},
            {"italic cjk", QStringLiteral("\x1b[3m\u5b57"), 2},
            {"bold italic cjk", QStringLiteral("\x1b[1;3m\u5b57"), 2},
            {"stacked marks", QStringLiteral("A\u0301\u0301\u0301\u0323\u0323"), 1},
            {"italic letter", QStringLiteral("\x1b[3mW"), 1},
            {"emoji", QStringLiteral("\U0001F600"), 2},
            {"missing", QStringLiteral("\U0010FFFD"), 1},
        };
        for (qreal dpr : {1.0, 2.0}) {
            for (const auto& [name, text, width] : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 @%2").arg(QLatin1String(name)).arg(dpr)))
                    << text << dpr << width;
        }
    }

    void glyphsFillTheirCells()
    {
        QFETCH(QString, text);
        QFETCH(qreal, devicePixelRatio);
        QFETCH(int, width);
        const ClusterPicture picture = drawCluster(text, devicePixelRatio);
        QCOMPARE(lineOf(QStringLiteral("  ") + text).cells[2].width(), width);
        // A glyph, not a speck: a fair share of its cells is inked.
        QVERIFY2(picture.ink() > picture.cells.width() * picture.cells.height() / 12,
                 qPrintable(QString::number(picture.ink())));
        QCOMPARE(picture.inkOutside(), 0);
    }

    // A fallback glyph is the font's glyph, not the replacement box, at
    // both device pixel ratios; bold is heavier and italic slanted; an
    // emoji keeps its colours.
    void fallbackGlyphsLookRight_data()
    {
        QTest::addColumn<qreal>("devicePixelRatio");
        QTest::newRow("@1") << 1.0;
        QTest::newRow("@2") << 2.0;
    }

    void fallbackGlyphsLookRight()
    {
        QFETCH(qreal, devicePixelRatio);
        const ClusterPicture missing = drawCluster(QStringLiteral("\U0010FFFD"), devicePixelRatio);
        const ClusterPicture missingToo = drawCluster(QStringLiteral("\U0010FFFC"), devicePixelRatio);
        QCOMPARE(missing.image, missingToo.image);
        // The box: its left and right edges inked down their middle, its
        // inside empty.
        const QRect box = missing.cells;
        const int middle = box.center().y();
        int leftEdge = 0, rightEdge = 0, inside = 0;
        for (int x = box.left(); x < box.left() + box.width() / 3; ++x)
            leftEdge += missing.inked(x, middle);
        for (int x = box.right() - box.width() / 3 + 1; x <= box.right(); ++x)
            rightEdge += missing.inked(x, middle);
        for (int x = box.left() + box.width() / 3; x <= box.right() - box.width() / 3; ++x)
            inside += missing.inked(x, middle);
        QVERIFY(leftEdge > 0 && rightEdge > 0);
        QCOMPARE(inside, 0);

        const ClusterPicture cjk = drawCluster(QStringLiteral("\u5b57"), devicePixelRatio);
        QVERIFY(cjk.image != missing.image);
        QVERIFY(cjk.ink() > missing.ink());
        // Another ideograph draws another glyph.
        QVERIFY(drawCluster(QStringLiteral("\u6f22"), devicePixelRatio).image != cjk.image);

        const ClusterPicture bold = drawCluster(QStringLiteral("\x1b[1m\u5b57"), devicePixelRatio);
        QVERIFY2(bold.ink() > cjk.ink(), qPrintable(QStringLiteral("%1 %2").arg(bold.ink()).arg(cjk.ink())));
        const ClusterPicture italic = drawCluster(QStringLiteral("\x1b[3m\u5b57"), devicePixelRatio);
        QVERIFY(italic.image != cjk.image);
        // Slanted: the ink of the top quarter lies further right than that
        // of the bottom quarter, compared with the upright glyph.
        auto slant = [](const ClusterPicture& p) {
            const QRect top(p.cells.left(), p.cells.top(), p.cells.width(), p.cells.height() / 4);
            const QRect bottom(p.cells.left(), p.cells.bottom() - p.cells.height() / 4, p.cells.width(),
                               p.cells.height() / 4);
            auto centre = [&](const QRect& r) {
                double sum = 0;
                int n = 0;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        if (p.inked(x, y)) {
                            sum += x;
                            ++n;
                        }
                return n ? sum / n : 0.0;
            };
            return centre(top) - centre(bottom);
        };
        QVERIFY2(slant(italic) > slant(cjk) + 0.5 * devicePixelRatio,
                 qPrintable(QStringLiteral("%1 %2").arg(slant(italic)).arg(slant(cjk))));

        const ClusterPicture emoji = drawCluster(QStringLiteral("\U0001F600"), devicePixelRatio);
        QVERIFY2(emoji.coloured() > emoji.cells.width() * emoji.cells.height() / 8,
                 qPrintable(QString::number(emoji.coloured())));
        QCOMPARE(cjk.coloured(), 0);
    }

    // A combining accent lands over its letter, in the letter's cell: with
    // a precomposed form in the font (e + acute) and without one (q + acute).
    void combiningAccentOverItsLetter_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<qreal>("devicePixelRatio");
        for (qreal dpr : {1.0, 2.0}) {
            QTest::newRow(qPrintable(QStringLiteral("e @%1").arg(dpr))) << QStringLiteral("e") << dpr;
            QTest::newRow(qPrintable(QStringLiteral("q @%1").arg(dpr))) << QStringLiteral("q") << dpr;
        }
    }

    void combiningAccentOverItsLetter()
    {
        QFETCH(QString, letter);
        QFETCH(qreal, devicePixelRatio);
        const ClusterPicture plain = drawCluster(letter, devicePixelRatio);
        const ClusterPicture accented = drawCluster(letter + QChar(char16_t(0x0301)), devicePixelRatio);
        // Above the letter's top (its x-height), inside its cell.
        int letterTop = plain.cells.bottom();
        for (int y = plain.cells.top(); y <= plain.cells.bottom() && letterTop == plain.cells.bottom(); ++y)
            if (plain.ink(QRect(plain.cells.left(), y, plain.cells.width(), 1)) > 0)
                letterTop = y;
        const QRect above(plain.cells.left(), plain.cells.top(), plain.cells.width(), letterTop - plain.cells.top());
        QCOMPARE(plain.ink(above), 0);
        QVERIFY2(accented.ink(above) > 2 * devicePixelRatio, qPrintable(QString::number(accented.ink(above))));
        // The letter itself is unchanged below the accent, and nothing spills.
        const QRect below(plain.cells.left(), letterTop + 2 * int(devicePixelRatio), plain.cells.width(),
                          plain.cells.bottom() - letterTop - 2 * int(devicePixelRatio) + 1);
        QCOMPARE(accented.image.copy(below), plain.image.copy(below));
        QCOMPARE(accented.inkOutside(), 0);
    }

    // On screen, glyphs are blended straight into the window's pixels, and
    // only where a frame paints: after frames that change a few rows far
    // apart, the window shows what a full repaint of the view shows, pixel
    // for pixel (a glyph blended twice, or one left out, would differ).
    void windowShowsWhatAFullRepaintShows()
    {
        const std::unique_ptr<TerminalWidget> widget = shownTerminal(12);
        QVERIFY(widget);
        if (windowPixels(*widget).isNull())
            QSKIP("the platform's window pixels are not an image in memory");
        auto nextFrame = [&widget](const QByteArray& output) {
            const quint64 before = widget->paintedFrames();
            widget->feed(output);
            return QTest::qWaitFor([&] { return widget->paintedFrames() > before; }, 10000);
        };
        QByteArray screen = "\x1b[?25l";
        for (int row = 0; row < 12; ++row)
            screen += mixedLines[row % mixedLines.size()].toUtf8() + (row < 11 ? "\r\n" : "");
        QVERIFY(nextFrame(screen));
        QVERIFY(nextFrame("\x1b[1;1H\x1b[1;33mfirst\x1b[10;5H\x1b[38;5;99m\u6f22\u5b57 e\u0301 tenth\x1b[0m"));
        QVERIFY(nextFrame("\x1b[3;20H\x1b[44m third \x1b[0m\x1b[12;1H\x1b[2K\U0001F600 last"));
        const QImage shown = windowPixels(*widget);
        QVERIFY(saveScreenshot(shown, QStringLiteral("terminal-partial-frames.png")));
        QVERIFY(shown == repaintedPixels(*widget));
    }

    // Output that floods in, dear to draw (distinct ideographs and Hangul in
    // many colours), fed in slices with the event loop running between them
    // as a session does: once it stops, the next frame shows its last state.
    void floodEndsOnItsLastState()
    {
        const std::unique_ptr<TerminalWidget> widget = shownTerminal(12);
        QVERIFY(widget);
        if (windowPixels(*widget).isNull())
            QSKIP("the platform's window pixels are not an image in memory");
        QByteArray output = "\x1b[?25l";
        for (int n = 0; output.size() < 1024 * 1024; ++n) {
            output += "\x1b[38;5;" + QByteArray::number(n % 256) + "m";
            const char32_t c = n % 2 ? char32_t(0x4E00 + n % 20000) : char32_t(0xAC00 + n % 11000);
            output += QString::fromUcs4(&c, 1).toUtf8();
            if (n % 29 == 28)
                output += "\r\n";
        }
        output += "\x1b[0m\r\nthe end";
        const quint64 framesBefore = widget->paintedFrames();
        for (qsizetype at = 0; at < output.size(); at += 16384) {
            widget->feed(output.mid(at, 16384));
            QApplication::processEvents();
        }
        QVERIFY(widget->paintedFrames() > framesBefore);
        const quint64 stopped = widget->paintedFrames();
        QVERIFY(QTest::qWaitFor([&] { return widget->paintedFrames() > stopped; }, 10000));
        QVERIFY(windowPixels(*widget) == repaintedPixels(*widget));
        QCOMPARE(widget->lineText(widget->lineCount() - 1), QStringLiteral("the end"));
    }

    // The mixed text on a real widget, for a person to look at: every
    // script draws something in its cells.
    void mixedScriptsScreenshot()
    {
        const std::unique_ptr<TerminalWidget> shown = shownTerminal(8);
        QVERIFY(shown);
        TerminalWidget& widget = *shown;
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

        // The same lines at device pixel ratio 2, as on a high-density screen.
        TerminalPainter painter;
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.setDevicePixelRatio(2);
        painter.setFont(terminalFont(), &probe);
        painter.setDefaultColors(QColor(230, 230, 230), QColor(20, 20, 20));
        std::vector<vt::TerminalLine> lines;
        for (const QString& text : mixedLines)
            lines.push_back(lineOf(text));
        QImage sharp = blankImage(painter, int(lines.size()), 2);
        paintFrame(painter, sharp, lines);
        QVERIFY(saveScreenshot(sharp, QStringLiteral("terminal-mixed-scripts@2x.png")));
    }
};

BRISVANE_TEST_MAIN(TestTerminalPainter)
#include "tst_terminalpainter.moc"
