/*
 * Checks a TerminalWidget's find bar and context menu with Qt Test. The find bar tests set the
 * terminal's colours or width, feed lines, type a search and wait for the match count. They then
 * measure the bar's palette with a WCAG contrast ratio or compare the geometry of its five
 * controls. The menu and mouse tests send synthetic events to the viewport and read the menu back
 * by object name. RecordingTerminal logs which clipboard each paste used, and inputBytes collects
 * what the terminal would send.
 */
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalFindBar.h"
#include "vt/TerminalWidget.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <cmath>

namespace {

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each sRGB channel in 0..1 is linearised, straight v/12.92 up to 0.03928
    // and the power curve above, then the channels are weighted and summed.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The 0.05 offset keeps the ratio finite for black, so it runs from 1 for equal colours to 21
    // for white on black: (1 + 0.05) / (0 + 0.05).
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // Lighter over darker, so the argument order does not matter; for the dark row, e6e6e6 has
    // luminance about 0.79 and 1e1e1e about 0.013, giving 0.84 / 0.063 ≈ 13.4.
    return la > lb ? la / lb : lb / la;
}

// Records which clipboard each paste reads.
class RecordingTerminal : public TerminalWidget
{
public:
    // One entry per pasteFrom call, in call order, so a test can check both the count of pastes
    // and the clipboard each read.
    QList<QClipboard::Mode> pastes;

protected:
    void pasteFrom(QClipboard::Mode mode) override
    {
        pastes.append(mode);
        TerminalWidget::pasteFrom(mode);
    }
};

QStringList texts(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions()) {
        // A separator becomes "-" and a shortcut follows a tab, so one list comparison covers
        // labels, order and shortcuts.
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (!action->shortcut().isEmpty())
            text += QLatin1Char('\t') + action->shortcut().toString();
        result.append(text);
    }
    return result;
}

// Exact label match, null when absent; the tests dereference the result directly.
QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestTerminalControls : public QObject
{
    Q_OBJECT

private:
    static void showAndWait(TerminalWidget& widget)
    {
        widget.resize(640, 400);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::qWait(40);
    }

    // Right-clicks the terminal and returns the menu it opened, if any.
    static QMenu* rightClick(TerminalWidget& widget, Qt::KeyboardModifiers modifiers = {})
    {
        // Menus closed before wait for their deferred deletion: the new one
        // is the one not seen yet.
        const QList<QMenu*> before = widget.findChildren<QMenu*>(QStringLiteral("terminalContextMenu"));
        const QPoint at(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.viewport()->mapToGlobal(at), modifiers);
        QApplication::sendEvent(widget.viewport(), &event);
        // Several menus with this name can exist at once; null means the event opened no new one.
        for (QMenu* menu : widget.findChildren<QMenu*>(QStringLiteral("terminalContextMenu"))) {
            if (!before.contains(menu))
                return menu;
        }
        return nullptr;
    }

private Q_SLOTS:
    // The find bar's count, arrows and Done take the terminal's colours,
    // readable whatever the desktop's theme.
    void findBarIsReadableOnTheTerminal_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("name");
        // One row puts light text on dark and the other dark on light, so the bar must follow the
        // terminal's colours both ways; the name only labels the screenshot.
        QTest::newRow("dark") << QColor(0xe6, 0xe6, 0xe6) << QColor(0x1e, 0x1e, 0x1e) << QStringLiteral("dark");
        QTest::newRow("light") << QColor(0x22, 0x22, 0x22) << QColor(0xfc, 0xfc, 0xfc) << QStringLiteral("light");
    }

    void findBarIsReadableOnTheTerminal()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(QString, name);
        TerminalWidget widget;
        widget.setDefaultColors(foreground, background);
        showAndWait(widget);
        widget.feed("one match here\r\n");
        widget.showFindBar();
        TerminalFindBar* bar = widget.findBar();
        bar->setText(QStringLiteral("match"));
        // "match" occurs once in the fed line, so "1 of 1" shows the search has run and the count
        // label holds text.
        QTRY_COMPARE(bar->matchStatusText(), QStringLiteral("1 of 1"));

        const QColor band = bar->palette().color(QPalette::Window);
        // The band must sit within 1.6:1 of the terminal background.
        QVERIFY(contrast(band, background) < 1.6); // a band of the terminal, not of the desktop
        for (QWidget* control : bar->findChildren<QWidget*>()) {
            if (qobject_cast<QLabel*>(control) || qobject_cast<QToolButton*>(control)) {
                // Labels are measured by WindowText and tool buttons by ButtonText, each against
                // the band; 4.5:1 is the WCAG minimum for normal text, and a failure names the
                // control's class.
                const QPalette::ColorRole role = qobject_cast<QLabel*>(control) ? QPalette::WindowText : QPalette::ButtonText;
                QVERIFY2(contrast(control->palette().color(role), band) >= 4.5,
                         qPrintable(control->metaObject()->className()));
            }
        }
        const QLineEdit* field = bar->findChild<QLineEdit*>();
        // The field is judged by its own Text against its Base, not against the band.
        QVERIFY(contrast(field->palette().color(QPalette::Text), field->palette().color(QPalette::Base)) >= 4.5);
        QVERIFY(saveScreenshot(&widget, QStringLiteral("find-bar-%1.png").arg(name)));
    }

    // In a pane of any width the bar's field, count and buttons stand
    // apart, inside the bar, each whole: the field wide enough to type in,
    // the count's text shown in full.
    void findBarControlsStandApart_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("count");
        // Widths from 12 to 120 columns, each with a search that finds both fed lines and one that
        // finds nothing.
        for (const int columns : {12, 20, 30, 40, 44, 60, 80, 120}) {
            // "match" occurs once in "a match" and once in "another match", hence "2 of 2".
            QTest::addRow("%d columns, two matches", columns) << columns << "match" << "2 of 2";
            QTest::addRow("%d columns, no match", columns) << columns << "absent" << "No matches";
        }
        // The 598 "ee" lines give one match each and the first two lines none, so "598 of 598" is
        // the widest count the label must show.
        QTest::newRow("40 columns, many matches") << 40 << "ee" << "598 of 598";
    }

    void findBarControlsStandApart()
    {
        QFETCH(int, columns);
        QFETCH(QString, search);
        QFETCH(QString, count);
        TerminalWidget widget(columns, 6, 2000);
        const QSizeF cell = widget.cellSize();
        // Sized so that exactly columns cells fit beside the scrollbar, with 4 px to spare; 40
        // columns of 8 px cells would give 320 plus the scrollbar's width plus 4, and the height
        // fits 6 rows.
        widget.resize(int(std::ceil(columns * cell.width())) + widget.verticalScrollBar()->sizeHint().width() + 4,
                      int(std::ceil(6 * cell.height())) + 4);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Confirms that the resize produced the intended column count before anything is measured.
        QTRY_COMPARE(widget.columns(), columns);
        widget.feed("a match\r\nanother match\r\n");
        // Every one of these lines must remain searchable for the count to reach 598.
        for (int i = 0; i < 598; ++i)
            widget.feed("ee\r\n");
        widget.showFindBar();
        TerminalFindBar* bar = widget.findBar();
        bar->setText(search);
        QTRY_COMPARE(bar->matchStatusText(), count);
        QTest::qWait(20);

        const QLineEdit* field = bar->findChild<QLineEdit*>();
        const QLabel* status = bar->findChild<QLabel*>();
        QList<const QWidget*> controls{field, status};
        // Direct children only, so tool buttons nested inside other controls are not counted.
        for (const QToolButton* button : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            controls.append(button);
        // The field, the status and three tool buttons.
        QCOMPARE(controls.size(), 5);
        // Each control must be visible and inside the bar, and each pair is checked for overlap
        // once, since j starts after i.
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QRect r = controls[i]->geometry();
            QVERIFY2(controls[i]->isVisible() && bar->rect().contains(r),
                     qPrintable(QStringLiteral("%1 outside the bar").arg(controls[i]->metaObject()->className())));
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!r.intersects(controls[j]->geometry()),
                         qPrintable(QStringLiteral("%1 and %2 overlap").arg(controls[i]->metaObject()->className(),
                                                                             controls[j]->metaObject()->className())));
        }
        // The bar stays on the view, over its top right corner, as far as
        // its buttons let it.
        const QRect view = widget.viewport()->geometry();
        // The right and top edges are pinned to the viewport's.
        QCOMPARE(bar->geometry().right(), view.right());
        QCOMPARE(bar->geometry().top(), view.top());
        // The bar may reach past the view's left edge only when it has already shrunk to its
        // minimum size hint.
        QVERIFY(bar->geometry().left() >= view.left() || bar->width() == bar->minimumSizeHint().width());
        // The field needs 100 px, or all but 12 px of a narrower bar: an 80 px bar needs a field
        // of at least 68.
        QVERIFY2(field->width() >= std::min(100, bar->width() - 12), qPrintable(QStringLiteral("field %1 bar %2x%3").arg(field->width()).arg(bar->width()).arg(bar->height())));
        QCOMPARE(status->text(), count);
        // The count's advance must fit the label's content rectangle, so even "598 of 598" is not
        // clipped.
        QVERIFY(status->fontMetrics().horizontalAdvance(count) <= status->contentsRect().width());
        QVERIFY(saveScreenshot(&widget, QStringLiteral("find-bar-%1-columns-%2.png").arg(columns).arg(search)));
    }

    void offersTheMenuCommands()
    {
        RecordingTerminal widget;
        showAndWait(widget);
        QByteArray sent;
        connect(&widget, &TerminalWidget::inputBytes, this, [&sent](const QByteArray& b) { sent += b; });
        // Sixty lines give scrollback for Clear Scrollback to remove, checked later by before >
        // 60.
        for (int i = 0; i < 60; ++i)
            widget.feed(QStringLiteral("line %1\r\n").arg(i).toUtf8());
        QTest::qWait(40);
        // Emptied so that Paste starts disabled.
        QGuiApplication::clipboard()->clear();

        // rightClick ignores menus that already existed, so no wait for deletion is needed between
        // clicks.
        QMenu* menu = rightClick(widget);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(texts(menu), (QStringList{"Copy\tCtrl+Shift+C", "Paste\tCtrl+Shift+V", "Select All", "-",
                                           "Find…\tCtrl+Shift+F", "Clear Scrollback\tCtrl+Alt+Shift+K"}));
        // Nothing selected, nothing on the clipboard.
        QVERIFY(!actionNamed(menu, "Copy")->isEnabled());
        QVERIFY(!actionNamed(menu, "Paste")->isEnabled());
        QVERIFY(saveScreenshot(menu, QStringLiteral("terminal-context-menu-empty.png")));
        actionNamed(menu, "Select All")->trigger();
        menu->close();
        QVERIFY(widget.hasSelection());

        menu = rightClick(widget);
        QVERIFY(menu);
        QVERIFY(actionNamed(menu, "Copy")->isEnabled());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(saveScreenshot(menu, QStringLiteral("terminal-context-menu.png")));
        actionNamed(menu, "Copy")->trigger();
        menu->close();
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("line 59")));

        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        menu = rightClick(widget);
        QVERIFY(actionNamed(menu, "Paste")->isEnabled());
        actionNamed(menu, "Paste")->trigger();
        menu->close();
        QCOMPARE(sent, QByteArray("pasted"));
        // One paste only, from the regular clipboard, and its text arrives on inputBytes
        // unchanged.
        QCOMPARE(widget.pastes, QList<QClipboard::Mode>{QClipboard::Clipboard});

        const int before = widget.lineCount();
        QVERIFY(before > 60);
        menu = rightClick(widget);
        actionNamed(menu, "Clear Scrollback")->trigger();
        menu->close();
        // Only a drop in the count is required.
        QVERIFY(widget.lineCount() < before);

        menu = rightClick(widget);
        actionNamed(menu, "Find…")->trigger();
        menu->close();
        QVERIFY(widget.isFindBarVisible());
    }

    // A program that takes the mouse gets the right button; Shift still
    // opens the menu.
    void programThatTakesTheMouse()
    {
        TerminalWidget widget;
        showAndWait(widget);
        // Mouse reporting (mode 1000) with SGR-format reports (mode 1006), as a program that wants
        // the mouse would request.
        widget.feed("\x1b[?1000h\x1b[?1006h");
        QVERIFY(!rightClick(widget));
        // Shift overrides reporting and opens the menu.
        QMenu* menu = rightClick(widget, Qt::ShiftModifier);
        QVERIFY(menu);
        menu->close();
    }

    // A middle-click pastes the primary selection, the way X11 programs do;
    // with a program that takes the mouse the click is the program's.
    void middleClickPastesThePrimarySelection()
    {
        RecordingTerminal widget;
        showAndWait(widget);
        QTest::mouseClick(widget.viewport(), Qt::MiddleButton, {}, QPoint(20, 20));
        // With no mode set, the click pastes from the selection clipboard.
        QCOMPARE(widget.pastes, QList<QClipboard::Mode>{QClipboard::Selection});

        QByteArray sent;
        connect(&widget, &TerminalWidget::inputBytes, this, [&sent](const QByteArray& b) { sent += b; });
        widget.feed("\x1b[?1000h\x1b[?1006h");
        // Now the press is reported instead: pastes stays at one and the bytes open with the SGR
        // prefix for button 1, the middle button.
        QTest::mousePress(widget.viewport(), Qt::MiddleButton, {}, QPoint(2, 2));
        QCOMPARE(widget.pastes.size(), 1);
        QVERIFY(sent.startsWith("\x1b[<1;"));

        // Where the system keeps a primary selection, its text arrives.
        if (QGuiApplication::clipboard()->supportsSelection()) {
            // Turning off mode 1000 alone brings the paste back; 1006 only sets the report format.
            widget.feed("\x1b[?1000l");
            sent.clear();
            QGuiApplication::clipboard()->setText(QStringLiteral("primary"), QClipboard::Selection);
            QTest::mouseClick(widget.viewport(), Qt::MiddleButton, {}, QPoint(20, 20));
            // Exactly the selection text arrives, with nothing sent around it.
            QCOMPARE(sent, QByteArray("primary"));
        }
    }
};

BRISVANE_TEST_MAIN(TestTerminalControls)
#include "tst_terminalcontrols.moc"
