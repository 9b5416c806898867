/*
 * Opens real local shells in split panes of a terminal tabs view whose palette factory gives each
 * pane its own snippet palette, then drives those palettes by keyboard and mouse. All panes follow
 * one visibility flag in the snippets store. Setting the flag shows a palette in every pane.
 * Choosing a snippet, cancelling or clicking away clears the flag and destroys every palette.
 * Results are read back as text from the terminal surface's rows, and each snippet's usage count
 * shows whether an insertion was recorded. Screenshots of the palettes are saved along the way.
 */
#include "snippets/SnippetFixture.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "terminal/SurfaceTestSupport.h"

#include "session/TerminalNSView.h"
#include "snippets/PlaceholderFillView.h"
#include "snippets/SnippetPaletteView.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/SplitPaneView.h"
#include "terminal/TerminalTabsView.h"
#include "terminal/TerminalView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Joins every row of the pane's terminal surface, from row 0 to rows() - 1, with newlines, so
// checks can look for text on any line.
QString screenText(TerminalViewModel* vm)
{
    QStringList lines;
    TerminalNSView* surface = vm->terminalSurface();
    for (int row = 0; row < surface->rows(); ++row)
        lines.append(surface->lineText(row));
    return lines.join(QLatin1Char('\n'));
}

// Returns null for a null pane, a pane with no palette, or a palette that is not a
// SnippetPaletteView.
SnippetPaletteView* paletteOf(TerminalView* pane)
{
    return qobject_cast<SnippetPaletteView*>(pane ? pane->snippetPalette() : nullptr);
}

} // namespace

// Real panes of two local shells in a window's terminal area, with the
// palette the application gives them.
class SnippetPanesTest : public QObject
{
    Q_OBJECT

    struct Window
    {
        // The factory captures the store by reference, so the store must outlive the tabs view;
        // both tests declare the SnippetFixture before the Window.
        explicit Window(SurfaceFixture& f, SnippetsStore& store)
            : tabs(&f.manager, &f.themeStore)
        {
            tabs.setSnippetPaletteSupport(
                {&store, [&store](QWidget* pane, std::function<void(const QString&)> onInsert) -> QWidget* {
                     // Each pane gets a new palette parented to it, with the insert callback moved
                     // in, so an insertion goes to that pane's own session.
                     return new SnippetPaletteView(store, std::move(onInsert), pane);
                 }});
            tabs.resize(1280, 640);
            tabs.show();
        }
        TerminalView* pane(int index) const { return tabs.splitPaneView()->paneView(index); }
        TerminalTabsView tabs;
    };

private Q_SLOTS:
    void eachPaneInsertsIntoItsOwnSession()
    {
        SurfaceFixture f;
        SnippetFixture snippets;
        // The shell expands $((6*7)) to 42, so one-42-done appears only in the command's output
        // and never in the echoed command line.
        snippets.add("Answer one", "echo one-$((6*7))-done");
        // The name lacks the word second, so only this tag can match the search typed later in
        // capitals.
        snippets.add("Answer two", "echo two-$((6*8))-done", {"second"});
        snippets.add("Disk", "df -h", {"ops", "disk"});
        f.manager.requestLocalShell(std::nullopt, false);
        f.manager.requestLocalShell(std::nullopt, false);
        QCOMPARE(f.manager.sessions().size(), 2);
        f.manager.setSplitLayout(SplitLayout::horizontal);
        Window window(f, snippets.store);
        QVERIFY(QTest::qWaitForWindowExposed(&window.tabs));
        // Builds the panes now rather than on a later pass, so pane(0) and pane(1) exist.
        window.tabs.splitPaneView()->rebuildNow();
        TerminalView* first = window.pane(0);
        TerminalView* second = window.pane(1);
        QVERIFY(first && second);
        TerminalViewModel* firstVm = first->viewModel();
        TerminalViewModel* secondVm = second->viewModel();
        for (TerminalSession* session : f.manager.sessions())
            QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::connected(), 10000);
        for (TerminalViewModel* vm : {firstVm, secondVm})
            QTRY_VERIFY_WITH_TIMEOUT(!screenText(vm).trimmed().isEmpty(), 10000);

        // Ctrl+Shift+Space in a terminal sets the shared flag; every pane
        // shows its own palette and the shell gets no key.
        QVERIFY(window.tabs.snippetsAction()->isEnabled());
        // Any byte the shortcut sent to the first shell would appear on this spy.
        QSignalSpy typed(firstVm->terminalSurface(), &TerminalWidget::inputBytes);
        QTest::keyClick(firstVm->terminalSurface(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(snippets.store.isPaletteVisible());
        QCOMPARE(typed.count(), 0);
        QVERIFY(paletteOf(first) && paletteOf(first)->isVisible());
        QVERIFY(paletteOf(second) && paletteOf(second)->isVisible());
        QVERIFY(paletteOf(first) != paletteOf(second));
        QVERIFY(window.tabs.snippetsAction()->isChecked());
        QTest::qWait(250);
        QVERIFY(saveScreenshot(&window.tabs, QStringLiteral("snippet-palette-panes.png")));

        // Type, Return: exactly the content and a carriage return, to the
        // first pane's own shell.
        QTest::keyClicks(paletteOf(first)->searchField(), "answer one");
        QTest::keyClick(paletteOf(first)->searchField(), Qt::Key_Return);
        QVERIFY(!snippets.store.isPaletteVisible());
        // Both panes lose their palette, not only the one that inserted.
        QTRY_VERIFY(!first->snippetPalette() && !second->snippetPalette());
        QTRY_VERIFY_WITH_TIMEOUT(screenText(firstVm).contains("one-42-done"), 10000);
        QVERIFY(!screenText(secondVm).contains("one-42-done"));
        QCOMPARE(snippets.storedNamed("Answer one")->usageCount(), 1);

        // The toolbar's toggle; the second pane's palette inserts into the
        // second shell, though the first session is the active one.
        window.tabs.snippetsAction()->trigger();
        QTRY_VERIFY(paletteOf(second));
        // Typed in capitals, the search matches the tag, which picks Answer two.
        QTest::keyClicks(paletteOf(second)->searchField(), "SECOND");
        QTest::keyClick(paletteOf(second)->searchField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(screenText(secondVm).contains("two-48-done"), 10000);
        QVERIFY(!screenText(firstVm).contains("two-48-done"));
        QCOMPARE(snippets.storedNamed("Answer two")->usageCount(), 1);

        // Escape and a backdrop click send nothing and hide every palette.
        for (bool backdrop : {false, true}) {
            const QString before = screenText(firstVm);
            window.tabs.snippetsAction()->trigger();
            QTRY_VERIFY(paletteOf(first) && paletteOf(second));
            if (backdrop)
                QTest::mouseClick(paletteOf(second), Qt::LeftButton, {}, QPoint(5, 5));
            else
                QTest::keyClick(paletteOf(first)->searchField(), Qt::Key_Escape);
            QVERIFY(!snippets.store.isPaletteVisible());
            QTRY_VERIFY(!first->snippetPalette() && !second->snippetPalette());
            // Gives any stray bytes time to echo before the screen is compared.
            QTest::qWait(100);
            QCOMPARE(screenText(firstVm), before);
        }
        // This snippet was never chosen, so neither closing path may have recorded a use.
        QCOMPARE(snippets.storedNamed("Disk")->usageCount(), 0);
    }

    void placeholdersFillBeforeSending()
    {
        SurfaceFixture f;
        SnippetFixture snippets;
        // Both placeholders share one name, so one field fills both: typing world gives echo
        // hello-world-world.
        snippets.add("Greet", "echo hello-{{name}}-{{name}}");
        f.manager.requestLocalShell(std::nullopt, false);
        Window window(f, snippets.store);
        QVERIFY(QTest::qWaitForWindowExposed(&window.tabs));
        window.tabs.splitPaneView()->rebuildNow();
        TerminalView* pane = window.pane(0);
        TerminalViewModel* vm = pane->viewModel();
        QTRY_COMPARE_WITH_TIMEOUT(f.manager.sessions().first()->status(), SessionStatus::connected(), 10000);
        // The shell's prompt is up.
        QTRY_VERIFY_WITH_TIMEOUT(!screenText(vm).trimmed().isEmpty(), 10000);

        window.tabs.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.tabs));
        // The sheet on screen with the keyboard, as the user meets it.
        const auto inFront = [](QWidget* sheet) {
            // The sheet is its own window; this polls for up to five seconds until that window
            // holds keyboard focus.
            return waitUntil([&] { return QGuiApplication::focusWindow() == sheet->windowHandle(); }, 5000);
        };

        snippets.store.setPaletteVisible(true);
        QTRY_VERIFY(paletteOf(pane));
        // Return with an empty search picks the only snippet. Because it has placeholders, a fill
        // sheet opens instead of anything being sent.
        QTest::keyClick(paletteOf(pane)->searchField(), Qt::Key_Return);
        PlaceholderFillView* sheet = paletteOf(pane)->fillSheet();
        QVERIFY(sheet);
        QVERIFY(inFront(sheet));
        // Cancel sends and records nothing; the keyboard is back in the palette.
        const QString before = screenText(vm);
        sheet->cancelButton()->click();
        QTest::qWait(100);
        QCOMPARE(screenText(vm), before);
        QCOMPARE(snippets.storedNamed("Greet")->usageCount(), 0);
        // Cancelling the sheet leaves the palette open.
        QVERIFY(snippets.store.isPaletteVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(paletteOf(pane)->searchField()));

        QTest::keyClick(paletteOf(pane)->searchField(), Qt::Key_Return);
        sheet = paletteOf(pane)->fillSheet();
        QVERIFY(sheet);
        QVERIFY(inFront(sheet));
        QTest::keyClicks(sheet->field(0), "world");
        QCOMPARE(sheet->preview()->text(), QString("echo hello-world-world"));
        QTest::keyClick(sheet->field(0), Qt::Key_Return);
        // The leading newline matches only an output line that starts with the text; in the echoed
        // command line the text follows echo and a space.
        QTRY_VERIFY_WITH_TIMEOUT(screenText(vm).contains("\nhello-world-world"), 10000);
        QCOMPARE(snippets.storedNamed("Greet")->usageCount(), 1);
        // A completed send closes the palette, as with a snippet that has no placeholders.
        QTRY_VERIFY(!pane->snippetPalette());
        // The palette and its sheet are gone: the keyboard is the terminal's.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(vm->terminalSurface()));
    }
};

BRISVANE_TEST_MAIN(SnippetPanesTest)
#include "tst_snippetpanes.moc"
