/*
 * Drives a TerminalWidget through Qt Test to check its right-click menu and middle-click paste.
 * Each test shows the widget and feeds it text or mode sequences. It then sends synthetic
 * context-menu or mouse events to the viewport and inspects the menu, found by its object name.
 * RecordingTerminal replaces the plain widget where a test must know which clipboard a paste read,
 * and inputBytes is collected to see what the terminal would send onward.
 */
#include "support/TestEnvironment.h"
#include "vt/TerminalFindBar.h"
#include "vt/TerminalWidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace {

// Records which clipboard each paste reads.
class RecordingTerminal : public TerminalWidget
{
public:
    // One entry per pasteFrom call, in call order, so a test can check both how many pastes ran
    // and which clipboard each used.
    QList<QClipboard::Mode> pastes;

protected:
    void pasteFrom(QClipboard::Mode mode) override
    {
        pastes.append(mode);
        // Delegating keeps the real paste, so inputBytes still carries the text after the mode is
        // recorded.
        TerminalWidget::pasteFrom(mode);
    }
};

QStringList texts(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions()) {
        // A separator becomes "-" and a shortcut is appended after a tab, so "Copy" bound to
        // Ctrl+Shift+C yields "Copy\tCtrl+Shift+C" and one comparison checks labels, order and
        // shortcuts together.
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (!action->shortcut().isEmpty())
            text += QLatin1Char('\t') + action->shortcut().toString();
        result.append(text);
    }
    return result;
}

// Matches the whole label exactly and returns null when none matches; the tests dereference the
// result directly.
QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestTerminalContextMenu : public QObject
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
        const QPoint at(20, 20);
        // sendEvent is synchronous, so any menu the terminal opens already exists as a child when
        // it returns; the modifiers are passed through so Shift can be tested.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.viewport()->mapToGlobal(at), modifiers);
        QApplication::sendEvent(widget.viewport(), &event);
        // Null here means the click opened no menu.
        return widget.findChild<QMenu*>(QStringLiteral("terminalContextMenu"));
    }

private Q_SLOTS:
    void offersTheMenuCommands()
    {
        RecordingTerminal widget;
        showAndWait(widget);
        QByteArray sent;
        connect(&widget, &TerminalWidget::inputBytes, this, [&sent](const QByteArray& b) { sent += b; });
        // Sixty lines give scrollback for Clear Scrollback to remove, checked below by before >
        // 60.
        for (int i = 0; i < 60; ++i)
            widget.feed(QStringLiteral("line %1\r\n").arg(i).toUtf8());
        QTest::qWait(40);
        // Emptied so that Paste starts disabled.
        QGuiApplication::clipboard()->clear();

        QMenu* menu = rightClick(widget);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(texts(menu), (QStringList{"Copy\tCtrl+Shift+C", "Paste\tCtrl+Shift+V", "Select All", "-",
                                           "Find…\tCtrl+Shift+F", "Clear Scrollback\tCtrl+Alt+Shift+K"}));
        // Nothing selected, nothing on the clipboard.
        QVERIFY(!actionNamed(menu, "Copy")->isEnabled());
        QVERIFY(!actionNamed(menu, "Paste")->isEnabled());
        QVERIFY(menu->grab().save(TestEnvironment::outputDir() + QStringLiteral("/terminal-context-menu-empty.png")));
        // The test closes each menu itself after triggering an action.
        actionNamed(menu, "Select All")->trigger();
        menu->close();
        QVERIFY(widget.hasSelection());
        // Waits for the closed menu to be deleted, so the next findChild by this name cannot
        // return it.
        QTRY_VERIFY(!widget.findChild<QMenu*>(QStringLiteral("terminalContextMenu")));

        menu = rightClick(widget);
        QVERIFY(menu);
        QVERIFY(actionNamed(menu, "Copy")->isEnabled());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->grab().save(TestEnvironment::outputDir() + QStringLiteral("/terminal-context-menu.png")));
        actionNamed(menu, "Copy")->trigger();
        menu->close();
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("line 59")));

        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        menu = rightClick(widget);
        QVERIFY(actionNamed(menu, "Paste")->isEnabled());
        actionNamed(menu, "Paste")->trigger();
        menu->close();
        // The text arrives on inputBytes exactly as the clipboard held it, and the recorder shows
        // one paste, from the regular clipboard rather than the selection.
        QCOMPARE(sent, QByteArray("pasted"));
        QCOMPARE(widget.pastes, QList<QClipboard::Mode>{QClipboard::Clipboard});

        const int before = widget.lineCount();
        QVERIFY(before > 60);
        menu = rightClick(widget);
        actionNamed(menu, "Clear Scrollback")->trigger();
        menu->close();
        // Only a drop in the count is required, not a particular size.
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
        // Turns on mouse reporting (mode 1000) with SGR-format reports (mode 1006), as a program
        // that wants the mouse would.
        widget.feed("\x1b[?1000h\x1b[?1006h");
        // With reporting on, a plain right-click opens no menu.
        QVERIFY(!rightClick(widget));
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
        // With reporting on, the press is reported instead: pastes stays at one and the bytes open
        // with the SGR prefix for button 1, the middle button.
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

BRISVANE_TEST_MAIN(TestTerminalContextMenu)
#include "tst_terminalcontextmenu.moc"
