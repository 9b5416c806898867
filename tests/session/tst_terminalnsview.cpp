#include "session/TerminalNSView.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalFindBar.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

void waitFrame()
{
    QTest::qWait(40);
}

TerminalTheme testTheme()
{
    TerminalTheme theme;
    theme.id = QUuid::fromString(QStringLiteral("{6F0C1C52-8A0E-4D55-9A7B-3E2C7D1B0A11}"));
    theme.name = QStringLiteral("Test");
    theme.foregroundRed = 0.9f;
    theme.foregroundGreen = 0.85f;
    theme.foregroundBlue = 0.8f;
    theme.backgroundRed = 0.1f;
    theme.backgroundGreen = 0.12f;
    theme.backgroundBlue = 0.15f;
    theme.cursorRed = 1.0f;
    theme.cursorGreen = 0.5f;
    theme.cursorBlue = 0.0f;
    theme.selectionRed = 0.2f;
    theme.selectionGreen = 0.4f;
    theme.selectionBlue = 0.8f;
    theme.selectionAlpha = 0.5f;
    theme.fontName = QStringLiteral("DejaVu Sans Mono");
    theme.fontSize = 15;
    theme.cursorStyle = TerminalTheme::CursorStyle::underline;
    theme.cursorBlinks = true;
    theme.isBuiltIn = false;
    return theme;
}

QColor rgb(float r, float g, float b, float a = 1.0f)
{
    return QColor::fromRgbF(r, g, b, a);
}

} // namespace

class TestTerminalNSView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructionSettings()
    {
        TerminalNSView view;
        QCOMPARE(view.columns(), 80);
        QCOMPARE(view.rows(), 24);
        QCOMPARE(view.scrollbackLimit(), 3000);
        QCOMPARE(view.accessibleName(), QStringLiteral("Terminal"));
        QCOMPARE(view.accessibleDescription(),
                 QStringLiteral("Ctrl+Shift+F searches output. Ctrl+Shift+End returns to the latest output."));
        QVERIFY(!view.appliedTheme());
        QVERIFY(!view.appliedReduceMotion());
        QCOMPARE(view.terminalFont().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QCOMPARE(view.terminalFont().pointSizeF(), 13.0);

        // A bell makes no sound and no event.
        QSignalSpy bells(&view, &TerminalWidget::bellRung);
        view.feed("\x07");
        QCOMPARE(bells.count(), 0);
    }

    void paste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("bracketedMode");
        QTest::addColumn<QByteArray>("expected");

        const QString mixed = QStringLiteral("a\r\nb\rc\nd");
        QTest::newRow("line breaks become CR") << mixed << false << QByteArray("a\rb\rc\rd");
        QTest::newRow("bracketed") << mixed << true << QByteArray("\x1b[200~a\rb\rc\rd\x1b[201~");
        QTest::newRow("embedded end marker cannot end the paste")
            << QStringLiteral("echo safe\x1b[201~rm -rf ~\n") << true
            << QByteArray("\x1b[200~echo safe[201~rm -rf ~\r\x1b[201~");
        QTest::newRow("escape removed without bracketing")
            << QStringLiteral("x\x1b[31my") << false << QByteArray("x[31my");
        QTest::newRow("UTF-8") << QStringLiteral("gr\u00fc\u00df \u65e5\u672c") << false
                               << QByteArray("gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac");
    }

    void paste()
    {
        QFETCH(QString, clipboard);
        QFETCH(bool, bracketedMode);
        QFETCH(QByteArray, expected);

        TerminalNSView view;
        if (bracketedMode)
            view.feed("\x1b[?2004h");
        QList<QByteArray> sent;
        view.onInput = [&](const QByteArray& bytes) { sent.append(bytes); };
        QGuiApplication::clipboard()->setText(clipboard);
        view.paste();
        QCOMPARE(sent, QList<QByteArray>{expected});
    }

    void pasteShortcutUsesTheSamePaste()
    {
        TerminalNSView view;
        QByteArray sent;
        view.onInput = [&](const QByteArray& bytes) { sent += bytes; };
        QGuiApplication::clipboard()->setText(QStringLiteral("ls\n"));
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(sent, QByteArray("ls\r"));
    }

    void pasteWithoutTextChangesNothing_data()
    {
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("no text at all") << false;
        QTest::newRow("empty text") << true;
    }

    void pasteWithoutTextChangesNothing()
    {
        QFETCH(bool, emptyText);
        TerminalNSView view;
        for (int i = 0; i < 100; ++i)
            view.feed("line\r\n");
        view.scrollToPosition(0.5);
        view.setSelection({10, 0}, {10, 4});
        bool sent = false;
        view.onInput = [&](const QByteArray&) { sent = true; };
        int scrolls = 0;
        view.onScroll = [&](bool) { ++scrolls; };
        if (emptyText)
            QGuiApplication::clipboard()->setText(QString());
        else
            QGuiApplication::clipboard()->setMimeData(new QMimeData);
        const double before = view.scrollPosition();
        view.paste();
        QVERIFY(!sent);
        QCOMPARE(scrolls, 0);
        QCOMPARE(view.scrollPosition(), before);
        QVERIFY(view.hasSelection());
    }

    void pasteWithoutInputCallbackOnlyClearsAndScrolls()
    {
        TerminalNSView view;
        for (int i = 0; i < 100; ++i)
            view.feed("line\r\n");
        view.scrollToPosition(0.2);
        view.setSelection({10, 0}, {10, 4});
        std::optional<QString> lastSelection = QStringLiteral("unset");
        view.onSelectionChange = [&](const std::optional<QString>& text) { lastSelection = text; };
        QGuiApplication::clipboard()->setText(QStringLiteral("text"));
        view.paste();
        QVERIFY(!view.hasSelection());
        QCOMPARE(lastSelection, std::nullopt);
        QCOMPARE(view.scrollPosition(), 1.0);
    }

    // The empty rows below a short screen's output do not come back as
    // blank lines before the marker.
    void resetForNewConnectionDropsTheEmptyRows()
    {
        TerminalNSView view;
        view.feed("$ ls\r\nfile\r\n$ ");
        view.resetForNewConnection();
        QCOMPARE(view.recentTerminalText(10000).split(QLatin1Char('\n')).mid(0, 5),
                 (QStringList{"$ ls", "file", "$", "", "[New connection]"}));
        // Nothing shown before: the marker stands on the first line.
        view.resetTerminal();
        view.resetForNewConnection();
        QCOMPARE(view.recentTerminalText(10000).split(QLatin1Char('\n')).first(), QStringLiteral("[New connection]"));
    }

    // A line that ran past the right edge comes back as one line, wrapped
    // where it was, and still reflows when the width changes afterwards.
    void resetForNewConnectionKeepsSoftWraps()
    {
        TerminalNSView view;
        view.resize(820, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int wide = view.columns();
        QVERIFY(wide >= 40);
        QString line;
        for (int i = 0; line.size() < wide * 2 + wide / 2; ++i)
            line += QString::number(i % 10);
        // Blanks where a row ends are part of the line too.
        line[wide - 1] = QLatin1Char(' ');
        view.feed("$ cat\r\n" + line.toUtf8() + "\r\n$ ");
        QCOMPARE(view.lineText(1), line.left(wide - 1));

        view.resetForNewConnection();
        QCOMPARE(view.lineText(1), line.left(wide - 1));
        QCOMPARE(view.linesText(1, 3), line);
        QCOMPARE(view.lineText(4), QStringLiteral("$"));

        // Narrower: the kept line reflows as one.
        view.resize(820 * 2 / 3, 420);
        QTRY_VERIFY(view.columns() < wide);
        const int narrow = view.columns();
        int row = 0;
        while (row < view.lineCount() && view.lineText(row) != QStringLiteral("$ cat"))
            ++row;
        QVERIFY(row < view.lineCount());
        const int rowsOfLine = (int(line.size()) + narrow - 1) / narrow;
        QCOMPARE(view.linesText(row + 1, row + rowsOfLine), line);
        QCOMPARE(view.lineText(row + 1 + rowsOfLine), QStringLiteral("$"));
    }

    void resetForNewConnectionKeepsTheLastLines()
    {
        TerminalNSView view;
        const TerminalTheme theme = testTheme();
        view.applyTheme(theme, true);
        for (int i = 1; i <= 3500; ++i)
            view.feed(QByteArray("\x1b[31mline ") + QByteArray::number(i) + "\x1b[0m\r\n");
        view.feed("\x1b[?25l\x1b[1;1H\x1b[5;10r\x1b[?2004h\x1b]2;unfinished");
        view.setCursorStyle(CursorStyle::bar, true);
        view.setDefaultColors(Qt::red, Qt::blue);

        view.resetForNewConnection();

        const QStringList lines = view.recentTerminalText(10000).split(QLatin1Char('\n'));
        // 3,500 lines and the cursor's empty line were on screen and in the
        // scroll-back; the last 3,000 of the 3,024 rows came back as text.
        QCOMPARE(lines.first(), QStringLiteral("line 502"));
        const int last = int(lines.indexOf(QStringLiteral("line 3500")));
        QVERIFY(last > 0);
        QCOMPARE(lines.at(last + 1), QString());
        QCOMPARE(lines.at(last + 2), QStringLiteral("[New connection]"));
        QCOMPARE(lines.size(), last + 4); // the cursor stands on the line after it
        QCOMPARE(lines.count(QStringLiteral("[New connection]")), 1);
        for (int i = 1; i < last; ++i)
            QCOMPARE(lines.at(i), QStringLiteral("line %1").arg(502 + i));

        QVERIFY(view.isCursorVisible());
        QVERIFY(!view.isBracketedPasteEnabled());
        QCOMPARE(view.scrollPosition(), 1.0);
        QCOMPARE(view.appliedTheme(), std::optional<TerminalTheme>(theme));
        QVERIFY(view.appliedReduceMotion());
        // The theme holds again after the reset.
        QCOMPARE(view.defaultForeground(), rgb(0.9f, 0.85f, 0.8f));
        QCOMPARE(view.defaultBackground(), rgb(0.1f, 0.12f, 0.15f));
        QCOMPARE(view.cursorShape(), CursorStyle::underline);
        QVERIFY(!view.cursorBlinks());

        // New output follows the marker; the scroll region was reset too.
        view.feed("$ whoami\r\n");
        QCOMPARE(view.recentTerminalText(2), QStringLiteral("$ whoami\n"));
    }

    void recentTerminalText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QStringList screen = {QStringLiteral("one"), QStringLiteral("two  x"), QStringLiteral("three")};
        for (int i = 3; i < 24; ++i)
            screen.append(QString());
        QTest::newRow("zero") << 0 << QString();
        QTest::newRow("negative") << -4 << QString();
        QTest::newRow("last rows of the screen") << 2 << QStringLiteral("\n");
        QTest::newRow("more than exist") << 5000 << screen.join(QLatin1Char('\n'));
    }

    void recentTerminalText()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        TerminalNSView view;
        view.feed("one   \r\ntwo  x\r\nthree");
        QCOMPARE(view.recentTerminalText(count), expected);
    }

    void recentTerminalTextReadsTheAlternateScreen()
    {
        TerminalNSView view;
        for (int i = 0; i < 40; ++i)
            view.feed("shell\r\n");
        view.feed("\x1b[?1049h\x1b[Hfull-screen program");
        const QStringList lines = view.recentTerminalText(1000).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 24);
        QCOMPARE(lines.first(), QStringLiteral("full-screen program"));
    }

    void titles()
    {
        TerminalNSView view;
        QStringList titles;
        view.onTitleChange = [&](const QString& title) { titles.append(title); };
        view.feed("\x1b]0;user@host: ~\x07");
        view.feed("\x1b]2;vim note");
        view.feed("s.txt\x1b\\");
        QCOMPARE(titles, (QStringList{QStringLiteral("user@host: ~"), QStringLiteral("vim notes.txt")}));
    }

    void osc52NeitherWritesNorReadsTheClipboard()
    {
        TerminalNSView view;
        QByteArray sent;
        view.onInput = [&](const QByteArray& bytes) { sent += bytes; };
        QGuiApplication::clipboard()->setText(QStringLiteral("local secret"));
        view.feed("\x1b]52;c;aGVsbG8=\x07");
        view.feed("\x1b]52;c;?\x07");
        view.feed("\x1b]52;p;?\x1b\\");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("local secret"));
        QVERIFY(sent.isEmpty());
    }

    void themeAppliedOnce()
    {
        TerminalNSView view;
        const TerminalTheme theme = testTheme();
        view.applyTheme(theme, false);
        QCOMPARE(view.appliedTheme(), std::optional<TerminalTheme>(theme));
        QCOMPARE(view.defaultForeground(), rgb(0.9f, 0.85f, 0.8f));
        QCOMPARE(view.defaultBackground(), rgb(0.1f, 0.12f, 0.15f));
        QCOMPARE(view.cursorColor(), rgb(1.0f, 0.5f, 0.0f));
        QCOMPARE(view.selectionColor(), rgb(0.2f, 0.4f, 0.8f, 0.5f));
        QCOMPARE(view.terminalFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(view.terminalFont().pointSizeF(), 15.0);
        QCOMPARE(view.cursorShape(), CursorStyle::underline);
        QVERIFY(view.cursorBlinks());

        // The same theme and flag again: nothing is touched.
        view.setDefaultColors(Qt::red, Qt::green);
        view.setCursorStyle(CursorStyle::block, false);
        view.applyTheme(theme, false);
        QCOMPARE(view.defaultForeground(), QColor(Qt::red));
        QCOMPARE(view.cursorShape(), CursorStyle::block);

        // Reduce motion re-applies everything with a steady cursor.
        view.applyTheme(theme, true);
        QVERIFY(view.appliedReduceMotion());
        QCOMPARE(view.defaultForeground(), rgb(0.9f, 0.85f, 0.8f));
        QCOMPARE(view.cursorShape(), CursorStyle::underline);
        QVERIFY(!view.cursorBlinks());
    }

    void themeFontFallsBackToSystemMonospace()
    {
        TerminalNSView view;
        TerminalTheme theme = testTheme();
        theme.fontName = QStringLiteral("Menlo-Regular");
        theme.fontSize = 17;
        view.applyTheme(theme, false);
        QCOMPARE(view.terminalFont().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QCOMPARE(view.terminalFont().pointSizeF(), 17.0);
    }

    void scrollReports_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("awayFromLatest");
        QTest::newRow("oldest") << 0.0 << true;
        QTest::newRow("middle") << 0.5 << true;
        QTest::newRow("one line short") << 0.995 << true;
        QTest::newRow("at 0.9995 counts as latest") << 0.9995 << false;
        QTest::newRow("latest") << 1.0 << false;
    }

    void scrollReports()
    {
        QFETCH(double, position);
        QFETCH(bool, awayFromLatest);
        TerminalNSView view;
        for (int i = 0; i < 224; ++i) // 200 lines of scroll-back
            view.feed("x\r\n");
        QList<bool> reports;
        view.onScroll = [&](bool away) { reports.append(away); };
        view.scrollToPosition(0.25);
        view.scrollToPosition(position);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), awayFromLatest);
    }

    void sizeReports()
    {
        TerminalNSView view;
        QList<QPair<int, int>> sizes;
        view.onSizeChange = [&](int columns, int rows) { sizes.append({columns, rows}); };
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!sizes.isEmpty());
        QCOMPARE(sizes.last(), qMakePair(view.columns(), view.rows()));
        view.resize(400, 300);
        QTRY_COMPARE(sizes.last(), qMakePair(view.columns(), view.rows()));
        QVERIFY(view.columns() < 60);
    }

    void clickCallsOnFocusThenSelects()
    {
        TerminalNSView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.feed("hello world");
        waitFrame();
        QStringList events;
        view.onFocus = [&] { events.append(QStringLiteral("focus")); };
        view.onSelectionChange = [&](const std::optional<QString>& text) {
            events.append(text.value_or(QStringLiteral("<none>")));
        };
        const QSizeF cell = view.cellSize();
        const QPoint point(int(1.5 * cell.width()), int(cell.height() / 2));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(events.first(), QStringLiteral("focus"));
        QCOMPARE(events.last(), QStringLiteral("hello"));
        QVERIFY(events.indexOf(QStringLiteral("hello")) > events.indexOf(QStringLiteral("focus")));
    }

    // A picture of the view as a session shows it: coloured listing, a
    // selection, and the find bar with a match.
    // Reverse video ends with a full reset from the program, with the
    // app's own reset and with the reset a new connection makes.
    void resetsEndReverseVideo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("full reset from the program") << 0;
        QTest::newRow("the app's reset") << 1;
        QTest::newRow("new connection") << 2;
    }

    void resetsEndReverseVideo()
    {
        QFETCH(int, kind);
        TerminalNSView view;
        TerminalTheme theme = testTheme();
        theme.foregroundRed = theme.foregroundGreen = theme.foregroundBlue = 0.933f;
        theme.backgroundRed = theme.backgroundGreen = theme.backgroundBlue = 0.067f;
        view.applyTheme(theme, false);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto corner = [&view] {
            waitFrame();
            return view.grab().toImage().pixel(view.viewport()->width() - 5, view.viewport()->height() - 5);
        };
        QCOMPARE(corner(), rgb(0.067f, 0.067f, 0.067f).rgb());
        view.feed("\x1b[?5h");
        QCOMPARE(corner(), rgb(0.933f, 0.933f, 0.933f).rgb());
        if (kind == 0)
            view.feed("\x1b" "c");
        else if (kind == 1)
            view.resetTerminal();
        else
            view.resetForNewConnection();
        QCOMPARE(corner(), rgb(0.067f, 0.067f, 0.067f).rgb());
    }

    void screenshot()
    {
        TerminalNSView view;
        TerminalTheme theme = testTheme();
        theme.foregroundRed = theme.foregroundGreen = theme.foregroundBlue = 0.933f;
        theme.backgroundRed = theme.backgroundGreen = theme.backgroundBlue = 0.067f;
        theme.cursorRed = theme.cursorGreen = theme.cursorBlue = 0.8f;
        theme.selectionAlpha = 0.4f;
        theme.fontSize = 13;
        theme.cursorStyle = TerminalTheme::CursorStyle::block;
        view.applyTheme(theme, false);
        view.resize(820, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());

        view.feed("\x1b[1;32muser@host\x1b[0m:\x1b[1;34m~/project\x1b[0m$ ls -la\r\n"
                  "total 48\r\n"
                  "drwxr-xr-x  6 user user 4096 Mar  3 10:12 \x1b[1;34m.\x1b[0m\r\n"
                  "drwxr-xr-x 21 user user 4096 Mar  1 09:40 \x1b[1;34m..\x1b[0m\r\n"
                  "-rw-r--r--  1 user user  220 Mar  1 09:40 .bashrc\r\n"
                  "drwxr-xr-x  8 user user 4096 Mar  3 10:12 \x1b[1;34m.git\x1b[0m\r\n"
                  "-rwxr-xr-x  1 user user 8312 Mar  3 10:11 \x1b[1;32mbuild.sh\x1b[0m\r\n"
                  "lrwxrwxrwx  1 user user   11 Mar  2 18:05 \x1b[1;36mlatest\x1b[0m -> \x1b[1;34mbuild/out\x1b[0m\r\n"
                  "-rw-r--r--  1 user user 1024 Mar  2 18:05 \x1b[01;31marchive.tar.gz\x1b[0m\r\n"
                  "-rw-r--r--  1 user user  512 Mar  2 18:05 notes.md\r\n"
                  "\x1b[4munderlined\x1b[0m \x1b[3mitalic\x1b[0m \x1b[7mreverse\x1b[0m "
                  "\x1b[38;5;208m256-colour\x1b[0m \x1b[38;2;120;200;255mtruecolor\x1b[0m "
                  "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e e\xcc\x81\r\n"
                  "\x1b[1;32muser@host\x1b[0m:\x1b[1;34m~/project\x1b[0m$ ");
        waitFrame();
        view.setSelection({6, 0}, {7, 30});
        view.showFindBar();
        view.findBar()->setText(QStringLiteral("notes"));
        view.setFocus(); // the terminal keeps the focus, so its cursor is drawn solid
        QVERIFY(view.currentFindMatch());
        QCOMPARE(view.currentFindMatch()->row, 9);
        waitFrame();

        const QImage image = view.grab().toImage();
        QVERIFY(saveScreenshot(image, QStringLiteral("terminalnsview.png")));
        // The default background fills the view where there is no text.
        QCOMPARE(image.pixel(view.viewport()->width() - 5, view.viewport()->height() - 5),
                 rgb(0.067f, 0.067f, 0.067f).rgb());
    }
};

BRISVANE_TEST_MAIN(TestTerminalNSView)
#include "tst_terminalnsview.moc"
