/*
 * Exercises TerminalWidget end to end through Qt events and rendered pixels: key presses and mouse
 * actions become bytes gathered from inputBytes, fed escape sequences change what the viewport
 * paints, and selection, find, scrolling, reflow and link opening are checked through the widget's
 * public calls. Most drawing tests keep one order: showAndWait sizes and exposes the widget,
 * feed() writes output, waitFrame() lets the frame timer paint, and only then is the viewport
 * grabbed and sampled at cellCentre positions. Tests that check only bytes or state skip showing
 * the widget, since feed and sendEvent act at once. Each test builds its own widget, so the
 * clipboard and application-wide settings such as the double-click interval are all they share.
 */
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalFindBar.h"
#include "vt/TerminalWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// Lets the frame timer run so that the view takes in what was fed.
void waitFrame()
{
    // A fixed wait rather than a wait on a signal: every pixel check after it relies on at least
    // one frame tick falling inside these 40 milliseconds.
    QTest::qWait(40);
}

// Event filter that counts the Paint events reaching the object it is installed on, without
// changing how they are handled.
class PaintCounter : public QObject
{
public:
    // Only ever grows from the moment the filter is installed; nothing resets it.
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the viewport still paints; returning true would
        // swallow the paint and leave the image stale.
        return false;
    }
};

} // namespace

// Each slot builds a fresh TerminalWidget on the stack, so no terminal state carries over from one
// test to the next.
class TestTerminalWidget : public QObject
{
    Q_OBJECT

private:
    // Collects every byte the terminal sends.
    struct Output
    {
        // Bytes are appended in the order the widget emits them; tests that reuse an Output clear
        // this themselves.
        QByteArray bytes;
        // The lambda holds this, so an Output must stay where it was built for as long as the
        // widget may emit; tests declare it after the widget and read it only while both exist.
        explicit Output(TerminalWidget& widget)
        {
            QObject::connect(&widget, &TerminalWidget::inputBytes,
                             [this](const QByteArray& b) { bytes += b; });
        }
    };

    // Maps a column and a row of the view (not a scroll-back line) to the pixel at the middle of
    // that cell, truncated to int; with 8x16 cells, column 2 and view row 1 give (20, 24).
    static QPoint cellCentre(const TerminalWidget& widget, int column, int viewRow)
    {
        const QSizeF cell = widget.cellSize();
        return QPoint(int((column + 0.5) * cell.width()), int((viewRow + 0.5) * cell.height()));
    }

    // A fixed 640x400 window makes cell counts and positions repeatable between runs. A QVERIFY
    // failing in here returns only from this helper, so the caller carries on after the failure
    // has been recorded.
    static void showAndWait(TerminalWidget& widget)
    {
        widget.resize(640, 400);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        waitFrame();
    }

private Q_SLOTS:
    // Each row gives bytes fed first to switch a mode, the key code, its modifiers, the text the
    // event carries, and the exact bytes expected out.
    void keys_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");

        // Modifiers travel as int because the data column is int; keys() turns them back into
        // Qt::KeyboardModifiers.
        const int none = Qt::NoModifier;
        QTest::newRow("letter") << QByteArray() << int(Qt::Key_A) << none << "a" << QByteArray("a");
        QTest::newRow("non-ASCII") << QByteArray() << int(Qt::Key_Eacute) << none << QString::fromUtf8("é")
                                   << QByteArray("\xc3\xa9");
        QTest::newRow("return") << QByteArray() << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
        // The event text is a backspace character, yet the terminal is expected to send DEL, so
        // the byte comes from the key and not from the text.
        QTest::newRow("backspace") << QByteArray() << int(Qt::Key_Backspace) << none << "\b" << QByteArray("\x7f");
        QTest::newRow("tab") << QByteArray() << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
        QTest::newRow("shift tab") << QByteArray() << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << ""
                                   << QByteArray("\x1b[Z");
        QTest::newRow("up") << QByteArray() << int(Qt::Key_Up) << none << "" << QByteArray("\x1b[A");
        // The setup sequence sets DECCKM, which switches the arrow keys from the CSI form to the
        // SS3 form ESC O A.
        QTest::newRow("up, application cursor keys")
            << QByteArray("\x1b[?1h") << int(Qt::Key_Up) << none << "" << QByteArray("\x1bOA");
        QTest::newRow("F1") << QByteArray() << int(Qt::Key_F1) << none << "" << QByteArray("\x1bOP");
        QTest::newRow("ctrl c") << QByteArray() << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03"
                                << QByteArray("\x03");
        // The event has no text, so ESC can only come from the key combined with Control.
        QTest::newRow("ctrl [ is escape") << QByteArray() << int(Qt::Key_BracketLeft) << int(Qt::ControlModifier)
                                          << "" << QByteArray("\x1b");
        // Alt is sent as an ESC prefix in front of the character's byte.
        QTest::newRow("alt x") << QByteArray() << int(Qt::Key_X) << int(Qt::AltModifier) << "x"
                               << QByteArray("\x1bx");
        // Ctrl+Shift+C is taken as the copy shortcut, so nothing at all reaches the program.
        QTest::newRow("ctrl shift c copies, sends nothing")
            << QByteArray() << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier) << "" << QByteArray();
    }

    // Works on a widget that is never shown: sendEvent delivers the key at once, so the bytes are
    // there by the QCOMPARE.
    void keys()
    {
        QFETCH(QByteArray, setup);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);

        TerminalWidget widget;
        widget.feed(setup);
        // Built after the setup is fed, so any reply to the setup sequence does not end up in the
        // compared bytes.
        Output out(widget);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&widget, &press);
        QCOMPARE(out.bytes, expected);
    }

    // After "ab" the cursor sits in 1-based row 1, column 3, so the device status report 6n must
    // be answered with ESC[1;3R, written out as input for the program.
    void answersQueriesAsInput()
    {
        TerminalWidget widget;
        Output out(widget);
        widget.feed("ab\x1b[6n");
        QCOMPARE(out.bytes, QByteArray("\x1b[1;3R"));
    }

    // The OSC 2 title is split over two feed calls; one signal carrying the whole text shows the
    // parser keeps partial sequences between calls and reports only once BEL ends it.
    void title()
    {
        TerminalWidget widget;
        QSignalSpy spy(&widget, &TerminalWidget::titleChanged);
        widget.feed("\x1b]2;build ");
        widget.feed("log\x07");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("build log"));
        QCOMPARE(widget.title(), QStringLiteral("build log"));
    }

    // Cells 0-1 get palette red, 3-4 index 196, 6-7 truecolor, 9-10 reverse video and 11-12 the
    // default background, with single default spaces between them; cell (5, 3) is never written.
    void colours()
    {
        TerminalWidget widget;
        // The first colour is the default foreground and the second the background, which is why
        // reverse video at column 9 shows 230.
        widget.setDefaultColors(QColor(230, 230, 230), QColor(20, 20, 20));
        showAndWait(widget);
        // Hidden cursor; backgrounds: palette red, index 196, truecolor, reverse
        // video of the defaults, and the default background.
        widget.feed("\x1b[?25l\x1b[41m  \x1b[0m \x1b[48;5;196m  \x1b[0m \x1b[48;2;10;200;30m  \x1b[0m "
                    "\x1b[7m  \x1b[0m  ");
        waitFrame();
        const QImage image = widget.viewport()->grab().toImage();
        auto at = [&](int column) { return QColor(image.pixel(cellCentre(widget, column, 0))); };
        // SGR 41 selects palette entry 1, so the sample must equal whatever the widget's palette
        // holds there.
        QCOMPARE(at(0), QColor::fromRgb(widget.palette256().color(1)));
        QCOMPARE(at(3), QColor::fromRgb(TerminalPalette::defaultColor(196)));
        // Index 196 lies in the 6x6x6 cube: 196 - 16 = 180 gives red 5, green 0, blue 0, which is
        // full red.
        QCOMPARE(at(3), QColor(255, 0, 0));
        QCOMPARE(at(6), QColor(10, 200, 30));
        QCOMPARE(at(9), QColor(230, 230, 230));
        QCOMPARE(at(11), QColor(20, 20, 20));
        QCOMPARE(QColor(image.pixel(cellCentre(widget, 5, 3))), QColor(20, 20, 20));
    }

    // Cells hold a plain block at 0, a faint block at 2, a concealed block at 4 and an overlined
    // space at 6, with red set as foreground for the whole run.
    void dimHiddenAndOverline()
    {
        TerminalWidget widget;
        widget.setDefaultColors(QColor(230, 230, 230), QColor(20, 20, 20));
        showAndWait(widget);
        // Full blocks in red: plain, faint, concealed; then an overlined space.
        widget.feed(QStringLiteral("\x1b[?25l\x1b[38;2;200;0;0m\u2588 \x1b[2m\u2588\x1b[22m \x1b[8m\u2588\x1b[28m "
                                   "\x1b[53m \x1b[55m").toUtf8());
        waitFrame();
        const QImage image = widget.viewport()->grab().toImage();
        QVERIFY(saveScreenshot(image, QStringLiteral("terminal-dim-hidden-overline.png")));
        auto at = [&](int column) { return QColor(image.pixel(cellCentre(widget, column, 0))); };
        QCOMPARE(at(0), QColor(200, 0, 0));
        // Faint draws the colour halfway to the background: (200 + 20) / 2 = 110 and (0 + 20) / 2
        // = 10.
        QCOMPARE(at(2), QColor(110, 10, 10));   // halfway to the background
        QCOMPARE(at(4), QColor(20, 20, 20));    // not drawn
        QCOMPARE(at(6), QColor(20, 20, 20));
        // The overline is drawn at the top pixel row of the cell in the foreground colour, even
        // though the cell holds only a space.
        const QPoint top(cellCentre(widget, 6, 0).x(), 0);
        QCOMPARE(QColor(image.pixel(top)), QColor(200, 0, 0));
        // Concealed text is still selected and copied.
        widget.selectAll();
        // trimmed() drops the blank cells selectAll takes in after the text, leaving the three
        // blocks and the two spaces.
        QCOMPARE(widget.selectedText().trimmed(), QStringLiteral("\u2588 \u2588 \u2588"));
    }

    // Checks the standard 256-colour layout: 16 and 231 are the ends of the 6x6x6 cube, 21 is 16 +
    // 5, pure blue, and the greys run from 232 at 8 in steps of 10, so 255 gives 8 + 23 * 10 =
    // 238.
    void palette()
    {
        QCOMPARE(TerminalPalette::defaultColor(16), qRgb(0, 0, 0));
        QCOMPARE(TerminalPalette::defaultColor(21), qRgb(0, 0, 255));
        QCOMPARE(TerminalPalette::defaultColor(231), qRgb(255, 255, 255));
        QCOMPARE(TerminalPalette::defaultColor(232), qRgb(8, 8, 8));
        QCOMPARE(TerminalPalette::defaultColor(255), qRgb(238, 238, 238));
    }

    // Only a focused block fills the centre of the cell; the unfocused block is drawn hollow, so
    // just its edge carries the cursor colour.
    void cursorShapes_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("centreIsCursor");
        QTest::addColumn<bool>("edgeIsCursor");
        QTest::newRow("block") << int(CursorStyle::block) << true << true << true;
        QTest::newRow("block, hollow without focus") << int(CursorStyle::block) << false << false << true;
        QTest::newRow("underline") << int(CursorStyle::underline) << true << false << true;
        QTest::newRow("bar") << int(CursorStyle::bar) << true << false << true;
    }

    // Blinking is switched off with the second argument, so the grab cannot land in a phase where
    // the cursor is not drawn.
    void cursorShapes()
    {
        QFETCH(int, shape);
        QFETCH(bool, focused);
        QFETCH(bool, centreIsCursor);
        QFETCH(bool, edgeIsCursor);

        const QColor background(0, 0, 0);
        const QColor cursor(0, 255, 0);
        TerminalWidget widget;
        widget.setDefaultColors(Qt::white, background);
        widget.setCursorColor(cursor);
        widget.setCursorStyle(CursorStyle(shape), false);
        showAndWait(widget);
        if (focused) {
            widget.activateWindow();
            widget.setFocus();
            QTRY_VERIFY(widget.hasFocus());
        } else {
            widget.clearFocus();
            QVERIFY(!widget.hasFocus());
        }
        // CUP 3;5 is 1-based, so the cursor sits at column 4 and row 2 counted from zero, the cell
        // the rect below covers.
        widget.feed("\x1b[3;5H");
        waitFrame();
        const QImage image = widget.viewport()->grab().toImage();
        const QSizeF cell = widget.cellSize();
        const QRect rect(int(std::round(4 * cell.width())), int(2 * cell.height()), int(cell.width()),
                         int(cell.height()));
        const QColor centre(image.pixel(rect.center()));
        QCOMPARE(centre == cursor, centreIsCursor);
        // The edge the shape always covers: bottom for underline, left for the others.
        const QPoint edge = CursorStyle(shape) == CursorStyle::underline
                                ? QPoint(rect.center().x(), rect.bottom() - 1)
                                : QPoint(rect.left(), rect.center().y());
        QCOMPARE(QColor(image.pixel(edge)) == cursor, edgeIsCursor);
    }

    // Blinking needs both the setting and the program: a blinking setting yields to a program
    // asking for steady, and a steady setting overrides a program asking for blink, while the
    // shape always follows the program.
    void cursorBlinkFollowsSettingAndProgram()
    {
        TerminalWidget widget;
        widget.setCursorStyle(CursorStyle::block, true);
        QVERIFY(widget.cursorBlinks());
        widget.feed("\x1b[6 q"); // the program asks for a steady bar
        QCOMPARE(widget.cursorShape(), CursorStyle::bar);
        QVERIFY(!widget.cursorBlinks());
        widget.setCursorStyle(CursorStyle::underline, false);
        widget.feed("\x1b[1 q"); // a blinking block: the setting keeps it steady
        QCOMPARE(widget.cursorShape(), CursorStyle::block);
        QVERIFY(!widget.cursorBlinks());
    }

    // On the line "  hello world/path.txt", columns 4 to 9 hold "llo wo"; a double-click in column
    // 4 stops at the space, and a triple-click keeps the leading spaces.
    void mouseSelection_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("drag") << 1 << "llo wo";
        QTest::newRow("double-click selects a word") << 2 << "hello";
        QTest::newRow("triple-click selects the line") << 3 << "  hello world/path.txt";
    }

    void mouseSelection()
    {
        QFETCH(int, clicks);
        QFETCH(QString, expected);

        TerminalWidget widget;
        showAndWait(widget);
        widget.feed("first line\r\n  hello world/path.txt\r\nlast");
        waitFrame();
        QSignalSpy spy(&widget, &TerminalWidget::selectionChanged);
        QWidget* view = widget.viewport();
        const QSizeF cell = widget.cellSize();
        if (clicks == 1) {
            // One pixel past the left edge of columns 4 and 10 puts both points just inside those
            // cells, so the drag covers columns 4 to 9.
            const QPoint from(int(4 * cell.width() + 1), int(1.5 * cell.height()));
            const QPoint to(int(10 * cell.width() + 1), int(1.5 * cell.height()));
            QTest::mousePress(view, Qt::LeftButton, {}, from);
            QTest::mouseMove(view, to);
            QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        } else {
            for (int i = 0; i < clicks; ++i)
                QTest::mouseClick(view, Qt::LeftButton, {}, cellCentre(widget, 4, 1));
        }
        QVERIFY(widget.hasSelection());
        QCOMPARE(widget.selectedText(), expected);
        // At least one, since a drag may report the selection more than once as it grows.
        QVERIFY(spy.count() >= 1);

        widget.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        widget.clearSelection();
        QVERIFY(!widget.hasSelection());
    }

    // "ls " takes columns 0-2, so column 6 falls inside the path; the three wide characters start
    // at column 17 and take two cells each, ending before column 23.
    void wordSelectionKeepsPathsAndWideCharacters()
    {
        TerminalWidget widget;
        showAndWait(widget);
        widget.feed(QByteArray("ls /usr/lib/x.so \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e end"));
        waitFrame();
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, cellCentre(widget, 6, 0));
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, cellCentre(widget, 6, 0));
        // The word reaches across the slashes and the dot but stops at the spaces on both sides.
        QCOMPARE(widget.selectedText(), QStringLiteral("/usr/lib/x.so"));
        widget.setSelection({0, 17}, {0, 23});
        QCOMPARE(widget.selectedText(), QString::fromUtf8("日本語"));
    }

    // Constructor arguments are columns, rows and scroll-back lines. Ten lines fed leave eleven
    // lines with the empty last one, so six sit in the scroll-back.
    void selectionFollowsLinesLeavingTheScrollBack()
    {
        TerminalWidget widget(80, 5, 10);
        auto feedLines = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                widget.feed(QByteArray("line ") + QByteArray::number(i) + "\r\n");
        };
        feedLines(0, 10); // scroll-back: lines 0-5
        widget.setSelection({2, 0}, {2, 6});
        QCOMPARE(widget.selectedText(), QStringLiteral("line 2"));
        // Sixteen lines plus the empty one would put twelve in a scroll-back holding ten, so two
        // are dropped and the selection moves from row 2 to row 0.
        feedLines(10, 16); // the full scroll-back drops lines 0 and 1
        QCOMPARE(widget.scrollbackLineCount(), 10);
        QCOMPARE(widget.lineText(0), QStringLiteral("line 2"));
        QCOMPARE(widget.selectedText(), QStringLiteral("line 2"));
        QSignalSpy spy(&widget, &TerminalWidget::selectionChanged);
        feedLines(16, 18); // and now the selected line itself
        // Dropping the selected line clears the selection and reports that change exactly once.
        QVERIFY(!widget.hasSelection());
        QCOMPARE(spy.count(), 1);
    }

    void findNextAndPrevious()
    {
        TerminalWidget widget;
        showAndWait(widget);
        for (int i = 0; i < 60; ++i)
            widget.feed(QByteArray("line ") + QByteArray::number(i) + (i % 20 == 5 ? " Needle here" : "") + "\r\n");
        waitFrame();
        widget.showFindBar();
        QVERIFY(widget.isFindBarVisible());

        // Matches on the lines 5, 25 and 45; a new search starts at the latest output.
        QVERIFY(widget.findPrevious(QStringLiteral("needle")));
        QCOMPARE(widget.findMatchCount(), 3);
        QCOMPARE(widget.currentFindMatch()->row, 45);
        QCOMPARE(widget.currentFindMatch()->column, 8);
        QCOMPARE(widget.currentFindMatch()->length, 6);
        QVERIFY(widget.findPrevious(QStringLiteral("needle")));
        QCOMPARE(widget.currentFindMatch()->row, 25);
        QVERIFY(widget.findPrevious(QStringLiteral("needle")));
        QCOMPARE(widget.currentFindMatch()->row, 5);
        // The view follows the match into the scroll-back.
        QVERIFY(widget.topVisibleRow() <= 5);
        QCOMPARE(widget.findBar()->matchStatusText(), QStringLiteral("1 of 3"));
        QVERIFY(widget.findNext(QStringLiteral("needle")));
        QCOMPARE(widget.currentFindMatch()->row, 25);
        QVERIFY(widget.findNext(QStringLiteral("needle")));
        QVERIFY(widget.findNext(QStringLiteral("needle")));
        QCOMPARE(widget.currentFindMatch()->row, 5); // wrapped around

        // A search without matches also drops the current match, so a later step has none to go on
        // from.
        QVERIFY(!widget.findNext(QStringLiteral("absent")));
        QCOMPARE(widget.findBar()->matchStatusText(), QStringLiteral("No matches"));
        QVERIFY(!widget.currentFindMatch());

        // Typing in the bar searches; Escape closes it.
        widget.findBar()->setText(QStringLiteral("LINE 3"));
        QVERIFY(widget.currentFindMatch());
        // Escape goes to the bar's line edit, not to the terminal, so the bar itself must close on
        // it.
        QTest::keyClick(widget.findBar()->findChild<QLineEdit*>(), Qt::Key_Escape);
        QVERIFY(!widget.isFindBarVisible());
    }

    void ctrlShiftFOpensFindBar()
    {
        TerminalWidget widget;
        showAndWait(widget);
        QTest::keyClick(&widget, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(widget.isFindBarVisible());
    }

    // A hundred lines fed end on an empty 101st line, so the scroll-back holds 101 minus the
    // visible rows; rows is read after showing, since showing changes the size.
    void scrolling()
    {
        TerminalWidget widget(80, 24, 3000);
        showAndWait(widget);
        const int rows = widget.rows();
        QSignalSpy positions(&widget, &TerminalWidget::scrollPositionChanged);
        for (int i = 0; i < 100; ++i)
            widget.feed(QByteArray::number(i) + "\r\n");
        waitFrame();
        const int scrollback = widget.scrollbackLineCount();
        QCOMPARE(scrollback, 101 - rows);
        QCOMPARE(widget.scrollPosition(), 1.0);
        // The scroll bar's maximum equals the scroll-back length, so its value is the top visible
        // row, 0 at the oldest line.
        QCOMPARE(widget.verticalScrollBar()->maximum(), scrollback);

        widget.scrollToPosition(0.0);
        QCOMPARE(widget.topVisibleRow(), 0);
        QCOMPARE(positions.last().at(0).toDouble(), 0.0);
        QCOMPARE(widget.verticalScrollBar()->value(), 0);

        // Output arriving while the user reads the history leaves the view where it is.
        widget.feed("more\r\nand more\r\n");
        waitFrame();
        QCOMPARE(widget.topVisibleRow(), 0);

        // The wheel scrolls three lines a notch.
        widget.scrollToPosition(0.5);
        const int top = widget.topVisibleRow();
        QWheelEvent wheel(QPointF(10, 10), widget.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget.viewport(), &wheel);
        QCOMPARE(widget.topVisibleRow(), top + 3);

        // Ctrl+Shift+End returns to the latest output; at the bottom new output follows.
        QTest::keyClick(&widget, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(widget.scrollPosition(), 1.0);
        QCOMPARE(positions.last().at(0).toDouble(), 1.0);
        widget.feed("x\r\ny\r\n");
        waitFrame();
        QCOMPARE(widget.scrollPosition(), 1.0);

        // With no scroll-back left, the view can only be at the bottom, so the position reads 1.0.
        widget.clearScrollback();
        QCOMPARE(widget.scrollbackLineCount(), 0);
        QCOMPARE(widget.scrollPosition(), 1.0);
    }

    // Output is drawn by the frame timer, not as it comes: 300 pieces fed
    // with the posted events served after each (where a repaint that each
    // piece asked for would come through) paint nothing; the next frame
    // paints them.
    void paintingIsCoalescedToFrames()
    {
        TerminalWidget widget;
        showAndWait(widget);
        PaintCounter counter;
        widget.viewport()->installEventFilter(&counter);
        const quint64 framesBefore = widget.paintedFrames();
        for (int i = 0; i < 300; ++i) {
            widget.feed(QByteArray("\x1b[32mchunk\x1b[0m ") + QByteArray::number(i) + "\r\n");
            // Posted events run here but timers do not, so the frame timer cannot paint inside the
            // loop.
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(counter.paints, 0);
        QCOMPARE(widget.paintedFrames(), framesBefore);
        // Allows up to ten seconds for the frame timer to paint what was fed.
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 1, 10000);
    }

    // A frame repaints the rows whose look changed, not every row that was
    // written: a program that redraws what is already there costs nothing.
    void framesRepaintOnlyChangedRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("repainted");
        QTest::newRow("same text again") << QByteArray("\x1b[3;1Hrow2") << QList<int>{};
        QTest::newRow("one row changed") << QByteArray("\x1b[5;1HROW4") << QList<int>{4};
        QTest::newRow("block with one change") << QByteArray("\x1b[2;1Hrow1\r\nrow2\r\nROW3\r\nrow4")
                                               << QList<int>{3};
        QTest::newRow("same text, new colour") << QByteArray("\x1b[3;1H\x1b[31mrow2\x1b[0m") << QList<int>{2};
        QTest::newRow("two rows apart") << QByteArray("\x1b[2;1HROW1\x1b[5;1HROW4") << QList<int>{1, 4};
        QTest::newRow("erased and rewritten") << QByteArray("\x1b[4;1H\x1b[2Krow3") << QList<int>{};
    }

    // The cursor is hidden first so that moving it does not add repainted cells of its own to the
    // regions measured.
    void framesRepaintOnlyChangedRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, repainted);
        // Rows 0-5 start as "row0".."row5"; CUP rows are 1-based, so ESC[3;1H rewrites row 2 with
        // the same text and ESC[5;1H changes row 4.
        TerminalWidget widget;
        showAndWait(widget);
        widget.feed("\x1b[?25lrow0\r\nrow1\r\nrow2\r\nrow3\r\nrow4\r\nrow5");
        waitFrame();
        const QImage before = widget.viewport()->grab().toImage();

        // Collects the union of every painted region during one frame.
        struct RegionRecorder : QObject
        {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } recorder;
        widget.viewport()->installEventFilter(&recorder);
        widget.feed(bytes);
        waitFrame();
        widget.viewport()->removeEventFilter(&recorder);

        QList<int> rows;
        for (int row = 0; row < widget.rows(); ++row) {
            // A row counts as repainted only if the region covers its first pixel column at
            // mid-height; every change in the data starts at column 0.
            const QRect rowRect(0, int((row + 0.5) * widget.cellSize().height()), 1, 1);
            if (recorder.painted.intersects(rowRect))
                rows.append(row);
        }
        QCOMPARE(rows, repainted);
        // When no row was repainted, the image must still match the one taken before, which shows
        // nothing that changed was left unpainted.
        if (repainted.isEmpty())
            QCOMPARE(widget.viewport()->grab().toImage(), before);
    }

    // Mode 1000 reports presses and releases, and mode 1006 uses the SGR form
    // ESC[<button;column;row, ending M on press and m on release, 1-based, so cell (2, 1) becomes
    // 3;2.
    void mouseReporting()
    {
        TerminalWidget widget;
        showAndWait(widget);
        widget.feed("\x1b[?1000h\x1b[?1006h");
        Output out(widget);
        QWidget* view = widget.viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, cellCentre(widget, 2, 1));
        QTest::mouseRelease(view, Qt::LeftButton, {}, cellCentre(widget, 2, 1));
        QCOMPARE(out.bytes, QByteArray("\x1b[<0;3;2M\x1b[<0;3;2m"));
        QVERIFY(!widget.hasSelection());

        // Shift selects instead of reporting.
        out.bytes.clear();
        widget.feed("hello");
        waitFrame();
        // Two Shift clicks on "hello" make a word selection, and no report reaches the program.
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, cellCentre(widget, 1, 0));
        QVERIFY(out.bytes.isEmpty());
        QCOMPARE(widget.selectedText(), QStringLiteral("hello"));
    }

    void focusReporting()
    {
        TerminalWidget widget;
        Output out(widget);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(&widget, &in);
        QVERIFY(out.bytes.isEmpty());
        widget.feed("\x1b[?1004h");
        QApplication::sendEvent(&widget, &in);
        QFocusEvent away(QEvent::FocusOut);
        QApplication::sendEvent(&widget, &away);
        QCOMPARE(out.bytes, QByteArray("\x1b[I\x1b[O"));
    }

    // The written URL starts at column 4, so column 10 lies inside it; the trailing period is left
    // out of the target, and a click without Ctrl opens nothing.
    void links_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("opened");
        QTest::newRow("plain URL, ctrl+click")
            << QByteArray("see https://example.com/a?b=1. ok") << 10 << true << "https://example.com/a?b=1";
        QTest::newRow("plain URL, plain click") << QByteArray("see https://example.com/a ok") << 10 << false << "";
        QTest::newRow("mailto") << QByteArray("mail mailto:ops@example.com") << 8 << true << "mailto:ops@example.com";
        QTest::newRow("OSC 8 link")
            << QByteArray("\x1b]8;;http://docs.example/x\x1b\\the docs\x1b]8;;\x1b\\") << 2 << true
            << "http://docs.example/x";
        QTest::newRow("OSC 8 file link does not open")
            << QByteArray("\x1b]8;;file:///etc/passwd\x1b\\a file\x1b]8;;\x1b\\") << 2 << true << "";
        QTest::newRow("no link") << QByteArray("just words") << 2 << true << "";
    }

    // The opener records URLs instead of launching anything, so each row can check exactly what
    // would have been opened.
    void links()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, column);
        QFETCH(bool, ctrl);
        QFETCH(QString, opened);

        TerminalWidget widget;
        QStringList urls;
        widget.setLinkOpener([&](const QUrl& url) { urls.append(url.toString()); });
        showAndWait(widget);
        widget.feed(output);
        waitFrame();
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                          cellCentre(widget, column, 0));
        // Either exactly the expected URL was opened once, or nothing was.
        QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    // Ctrl held over a link shows its target as plain text, as it will be
    // opened, before a click opens it: an OSC 8 link whose text names
    // another address, a URL written out, markup in a target. Ctrl let go,
    // the pointer off the link or out of the view: the target goes. A link
    // that would not open shows nothing.
    void ctrlOverALinkShowsItsTarget_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("shown");   // empty: nothing shows
        QTest::newRow("OSC 8 link naming another address")
            << QByteArray("\x1b]8;;https://elsewhere.example/pay\x1b\\https://bank.example\x1b]8;;\x1b\\ text")
            << "https://elsewhere.example/pay";
        // (A target with < or > does not parse as a URL and never opens.)
        QTest::newRow("OSC 8 link with markup in its target")
            << QByteArray("\x1b]8;;https://x.example/?q=&lt;b&gt;bold&lt;/b&gt;\x1b\\docs\x1b]8;;\x1b\\ text")
            << "https://x.example/?q=&lt;b&gt;bold&lt;/b&gt;";
        QTest::newRow("URL written out") << QByteArray("https://example.com/a?b=1 ok") << "https://example.com/a?b=1";
        QTest::newRow("file link") << QByteArray("\x1b]8;;file:///etc/passwd\x1b\\a file\x1b]8;;\x1b\\") << "";
        // Wrapped onto lines as wide as the view, every character kept.
        const QByteArray longTarget = "https://long.example/" + QByteArray(260, 'p') + "/end";
        // The target is 21 + 260 + 4 = 285 characters, far wider than the label, which breaks it
        // over several lines.
        QTest::newRow("long target") << "\x1b]8;;" + longTarget + "\x1b\\a long one\x1b]8;;\x1b\\" << QString::fromLatin1(longTarget);
    }

    void ctrlOverALinkShowsItsTarget()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, shown);
        TerminalWidget widget;
        QList<QUrl> opened;
        widget.setLinkOpener([&](const QUrl& url) { opened.append(url); });
        showAndWait(widget);
        widget.feed(output);
        waitFrame();
        // Found by object name; shownText drops the line breaks the label inserts so a wrapped
        // target can be compared whole.
        const QLabel* label = widget.viewport()->findChild<QLabel*>(QStringLiteral("terminalLinkTarget"));
        QVERIFY(label);
        // Plain text keeps markup in a target, such as the escaped tags in one row, from being
        // rendered as rich text.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Sends a move with no buttons held and the given modifiers, so the modifiers in the event
        // decide whether a target is shown.
        const auto move = [&](int column, Qt::KeyboardModifiers modifiers) {
            const QPointF at = cellCentre(widget, column, 0);
            QMouseEvent event(QEvent::MouseMove, at, widget.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              modifiers);
            QApplication::sendEvent(widget.viewport(), &event);
        };
        const auto shownText = [&] { return label->isVisible() ? label->text().remove(u'\n') : QString(); };

        move(1, Qt::NoModifier);
        QCOMPARE(shownText(), QString());
        move(2, Qt::ControlModifier);
        QCOMPARE(shownText(), shown);
        // The pointing hand appears only while a target shows; otherwise the text cursor stays.
        QCOMPARE(widget.viewport()->cursor().shape(), shown.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        if (shown.isEmpty())
            return;
        // The file name is built from the data tag with spaces turned into dashes.
        QVERIFY(saveScreenshot(&widget, QStringLiteral("link-target-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-')));
        // Ctrl let go, then pressed again with the pointer where it was.
        QTest::keyRelease(&widget, Qt::Key_Control);
        QCOMPARE(shownText(), QString());
        QCOMPARE(widget.viewport()->cursor().shape(), Qt::IBeamCursor);
        QTest::keyPress(&widget, Qt::Key_Control);
        QCOMPARE(shownText(), shown);
        // Off the link, and out of the view.
        move(40, Qt::ControlModifier);
        QCOMPARE(shownText(), QString());
        move(2, Qt::ControlModifier);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget.viewport(), &leave);
        QCOMPARE(shownText(), QString());
        // What shows is what opens.
        move(2, Qt::ControlModifier);
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(widget, 2, 0));
        QCOMPARE(opened.size(), 1);
        // The opened URL in its fully encoded form equals the label text, so the label shows the
        // encoded form.
        QCOMPARE(opened.first().toString(QUrl::FullyEncoded), shown);
    }

    // The program changes the link under a pointer whose target shows: a
    // Ctrl+click then shows the new target and opens nothing; the next
    // one opens it.
    void linkChangedUnderTheShownTargetIsShownFirst()
    {
        TerminalWidget widget;
        QList<QUrl> opened;
        widget.setLinkOpener([&](const QUrl& url) { opened.append(url); });
        showAndWait(widget);
        widget.feed("\x1b]8;;https://first.example/\x1b\\a link\x1b]8;;\x1b\\");
        waitFrame();
        const QLabel* label = widget.viewport()->findChild<QLabel*>(QStringLiteral("terminalLinkTarget"));
        const QPointF at = cellCentre(widget, 2, 0);
        QMouseEvent hover(QEvent::MouseMove, at, widget.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::ControlModifier);
        QApplication::sendEvent(widget.viewport(), &hover);
        QCOMPARE(label->text(), QStringLiteral("https://first.example/"));

        // The carriage return sends the cursor to column 0, so the new link overwrites the same
        // cells under the pointer.
        widget.feed("\r\x1b]8;;https://second.example/\x1b\\a link\x1b]8;;\x1b\\");
        waitFrame();
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::ControlModifier, at.toPoint());
        QVERIFY(opened.isEmpty());
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("https://second.example/"));
        // Waiting longer than the double-click interval makes the next click a new single click
        // rather than a double-click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::ControlModifier, at.toPoint());
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://second.example/"))});
    }

    void wrappedLinesAreOneLine()
    {
        TerminalWidget widget;
        QStringList urls;
        widget.setLinkOpener([&](const QUrl& url) { urls.append(url.toString()); });
        showAndWait(widget);
        // The base is 30 characters and each piece "x000", "x001"... adds 4, so 68 pieces give a
        // 302-character URL.
        QString url = QStringLiteral("https://example.com/wrapped?q=");
        for (int i = 0; url.size() < 300; ++i)
            url += QStringLiteral("x%1").arg(i, 3, 10, QLatin1Char('0'));
        const int cols = widget.columns();
        // More than two rows' worth, so with "see " in front the URL fills all of row 1 and goes
        // on to further rows.
        QVERIFY(url.size() > 2 * cols);
        widget.feed(("see " + url + " end\r\n").toUtf8());
        waitFrame();
        // A double-click on the second row selects the whole URL; copy gives it.
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, cellCentre(widget, 5, 1));
        QCOMPARE(widget.selectedText(), url);
        widget.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        // Ctrl+click on the last part opens all of it.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(widget, 2, 3));
        QCOMPARE(urls, QStringList{url});
        // A triple-click selects the line with the rows it wraps onto.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, cellCentre(widget, 5, 2));
        QCOMPARE(widget.selectedText(), "see " + url + " end");
        // Find matches across the wrap.
        widget.showFindBar();
        // The URL starts at column 4, so its character at cols - 8 lies in column cols - 4: four
        // characters before the wrap and twelve after. With 80 columns that is index 72 at column
        // 76.
        const QString across = url.mid(cols - 8, 16);
        QVERIFY(widget.findNext(across));
        const auto match = widget.currentFindMatch();
        QVERIFY(match);
        QCOMPARE(match->row, 0);
        QCOMPARE(match->column, cols - 4);
        QCOMPARE(match->length, 16);
        waitFrame();
        QVERIFY(saveScreenshot(widget.viewport(), QStringLiteral("terminal-wrapped-find.png")));
    }

    // A pane narrowed to 40 columns and widened back to 120 shows its long
    // lines whole again; a view scrolled back stays on the same text.
    void narrowingAndWideningRewraps()
    {
        // Constructor arguments are 120 columns, 10 rows and 1000 lines of scroll-back.
        TerminalWidget widget(120, 10, 1000);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QSizeF cell = widget.cellSize();
        auto resizeTo = [&](int cols) {
            // The scroll bar's width is added and the cell width rounded up so the viewport holds
            // exactly cols cells.
            widget.resize(int(std::ceil(cols * cell.width())) + widget.verticalScrollBar()->width(),
                          int(std::ceil(10 * cell.height())));
            QTRY_COMPARE(widget.columns(), cols);
            waitFrame();
        };
        resizeTo(120);
        // Each line is "L<n>:" followed by letters chosen by position until 200 characters; "L0:"
        // goes on with 'd', since 3 % 26 = 3. A line takes 2 rows at 120 columns and 5 at 40.
        auto longLine = [](int n) {
            QString line = QStringLiteral("L%1:").arg(n);
            while (line.size() < 200)
                line += QChar(char16_t(u'a' + line.size() % 26));
            return line;
        };
        for (int n = 0; n < 40; ++n)
            widget.feed((longLine(n) + "\r\n").toUtf8());
        waitFrame();
        widget.scrollToPosition(0.5);
        const int top = widget.topVisibleRow();
        const QString topText = widget.lineText(top);
        QVERIFY(widget.scrollPosition() < 1.0);

        resizeTo(40);
        // After narrowing, the top row is the first 40 characters of the same text that was at the
        // top before.
        QCOMPARE(widget.lineText(widget.topVisibleRow()), topText.left(40));
        QVERIFY(saveScreenshot(&widget, QStringLiteral("terminal-reflow-narrow.png")));
        resizeTo(120);
        QCOMPARE(widget.topVisibleRow(), top);
        QCOMPARE(widget.lineText(top), topText);
        int whole = 0;
        for (int row = 0; row < widget.lineCount(); ++row) {
            const QString text = widget.lineText(row);
            if (text.startsWith(QLatin1Char('L'))) {
                // Reads n from between the 'L' and the colon and checks that the row is the first
                // 120 characters of that line; the letters after it are all lower case, so only
                // line starts begin with 'L'.
                QCOMPARE(text, longLine(text.mid(1, text.indexOf(QLatin1Char(':')) - 1).toInt()).left(120));
                ++whole;
            }
        }
        // All 40 lines must come back as line starts, none split at a leftover narrow-width break.
        QCOMPARE(whole, 40);
        widget.scrollToBottom();
        waitFrame();
        QVERIFY(saveScreenshot(&widget, QStringLiteral("terminal-reflow-wide.png")));
    }

    // Only http, https and mailto open, in any letter case; every other scheme, a missing scheme
    // and text that is not a URL do not.
    void linkSchemes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://example.com/docs" << true;
        QTest::newRow("HTTP in capitals") << "HTTP://EXAMPLE.COM/" << true;
        QTest::newRow("https") << "https://example.com" << true;
        QTest::newRow("HTTPS in capitals") << "HTTPS://EXAMPLE.COM/" << true;
        QTest::newRow("mailto") << "mailto:ops@example.com" << true;
        QTest::newRow("MailTo") << "MailTo:someone@example.com" << true;
        QTest::newRow("file") << "file:///etc/hosts" << false;
        QTest::newRow("file of a key") << "file:///Users/me/.ssh/id_ed25519" << false;
        QTest::newRow("ssh") << "ssh://host" << false;
        QTest::newRow("ssh with a user") << "ssh://root@example.com" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no scheme") << "example.com" << false;
        QTest::newRow("not a URL") << "not a url at all" << false;
    }

    // Only web and mail links reach the opener, whatever the case of their scheme.
    void linkSchemes()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        TerminalWidget widget;
        QList<QUrl> opened;
        widget.setLinkOpener([&](const QUrl& url) { opened.append(url); });
        // activateLink reports whether the opener was called and works on a widget that has not
        // been shown.
        QCOMPARE(widget.activateLink(link), opens);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        // The opened URL's scheme is expected in lower case even when the link was written in
        // capitals.
        if (opens)
            QCOMPARE(opened.first().scheme(), link.section(QLatin1Char(':'), 0, 0).toLower());
    }

    // Before showing, the size is the default 80 by 24; after, columns and rows are the whole
    // cells that fit in the viewport, and the last sizeChanged carries columns then rows.
    void resizeFollowsWidget()
    {
        TerminalWidget widget;
        QSignalSpy spy(&widget, &TerminalWidget::sizeChanged);
        QCOMPARE(widget.columns(), 80);
        QCOMPARE(widget.rows(), 24);
        showAndWait(widget);
        const QSizeF cell = widget.cellSize();
        QCOMPARE(widget.columns(), int(widget.viewport()->width() / cell.width()));
        QCOMPARE(widget.rows(), int(widget.viewport()->height() / cell.height()));
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.last().at(0).toInt(), widget.columns());
        QCOMPARE(spy.last().at(1).toInt(), widget.rows());
    }

    void resetEmptiesEverything()
    {
        TerminalWidget widget;
        // Fifty lines on a 24-row screen leave scroll-back behind, so the reset has something to
        // empty.
        for (int i = 0; i < 50; ++i)
            widget.feed("text\r\n");
        // Turns on bracketed paste (2004) and hides the cursor (25), so the reset has modes to
        // clear.
        widget.feed("\x1b[?2004h\x1b[?25l");
        widget.setSelection({0, 0}, {0, 4});
        widget.resetTerminal();
        QCOMPARE(widget.scrollbackLineCount(), 0);
        QVERIFY(!widget.hasSelection());
        QVERIFY(!widget.isBracketedPasteEnabled());
        QCOMPARE(widget.lineText(0), QString());
    }
};

BRISVANE_TEST_MAIN(TestTerminalWidget)
#include "tst_terminalwidget.moc"
