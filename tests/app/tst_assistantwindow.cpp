// The assistant in a real main window: the "AI Assistant" toggle and the
// menu command show the panel column beside the terminals, the panel
// follows the session in front, answers stream from a real HTTP server on
// 127.0.0.1, and the cards and the command sheet act on real local shells.

#include "ai/AIAssistantViewModel.h"
#include "ai/AISettings.h"
#include "app/AppBootstrapper.h"
#include "app/AppCommands.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "assistant/AIAssistantInspector.h"
#include "assistant/AIAssistantPanel.h"
#include "assistant/AICommandInputSheet.h"
#include "assistant/AssistantStatusRow.h"
#include "assistant/PanelMessageBubble.h"
#include "assistant/PromptField.h"
#include "widgets/SelectableTextView.h"
#include "assistant/SuggestedCommandCard.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/SplitPaneView.h"
#include "terminal/TerminalTabsView.h"
#include "terminal/TerminalView.h"

#include "support/AppFixture.h"
#include "support/AssistantFixture.h"
#include "support/ReadyLocalShell.h"
#include "support/Screenshot.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using Kind = AIAssistantState::Kind;

// A thin alias that keeps call sites short; each piece goes out as one content event, delayMs
// apart.
ScriptedHttpServer::Script streamed(const QStringList& pieces, int delayMs = 0)
{
    return AssistantFixture::answer(pieces, delayMs);
}

// Uses a larger slice than the sheets test because the panel tests print more per session.
QString screen(TerminalViewModel* viewModel)
{
    return viewModel->terminalSurface()->recentTerminalText(400);
}

} // namespace

class AssistantWindowTest : public QObject
{
    Q_OBJECT

    AppFixture m_run;
    ScriptedHttpServer m_server;

    TerminalTabsView* tabs() const { return m_run.window->rootView()->tabsView(); }
    AIAssistantInspector* inspector() const { return m_run.window->rootView()->assistantInspector(); }
    // The toggle is found by object name, so renaming it in the toolbar breaks every check that
    // uses it.
    QToolButton* toggleButton() const { return m_run.window->findChild<QToolButton*>(QStringLiteral("aiAssistantButton")); }
    AIAssistantPanel* panel() const { return inspector()->currentPanel(); }
    bool columnShown() const { return inspector()->isVisible(); }
    // Matches the action text exactly across all menu-bar actions and returns the first hit, or
    // nullptr when none matches; callers QVERIFY the result before using it.
    QAction* menuCommand(const QString& title = QStringLiteral("Open AI Assistant")) const
    {
        for (QAction* action : m_run.window->menuBar()->findChildren<QAction*>()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
    // The name is used as it stands in the menu; the slots check its enablement and shortcut.
    QAction* fennopCommand() const { return menuCommand(QStringLiteral("Fennop")); }
    // The pane that shows `viewModel`'s session.
    TerminalView* paneOf(TerminalViewModel* viewModel) const
    {
        // Hidden panes are skipped, so only a pane in the front tab can match; it returns nullptr
        // when none shows that session.
        for (TerminalView* view : m_run.window->findChildren<TerminalView*>()) {
            if (view->viewModel() == viewModel && view->isVisible())
                return view;
        }
        return nullptr;
    }
    TerminalView* pane() const { return tabs()->splitPaneView()->paneView(0); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_run.prepare());
        QVERIFY(AssistantFixture::serveAssistant(m_server, *m_run.defaults));
        // A fixed 1280×800 window gives the screenshots and the column width checks the same
        // geometry on every run.
        QVERIFY(m_run.start(QSize(1280, 800)));
    }

    void cleanupTestCase()
    {
        QApplication::setPalette(QApplication::style()->standardPalette());
        m_run.stop();
    }

    // QtTest runs these slots in this declared order, not in the order of the definitions below;
    // each builds on the last: the first opens the session, the quick-action slot leaves messages
    // that panelFollowsTheSessionInFront counts, and the last closes every session.
    void toggleAndMenuCommandShowTheColumn();
    void quickActionStreamsAnswerAndCardsActOnTheShell();
    void panelFollowsTheSessionInFront();
    void commandSheetOverTheWindow();
    void fennopMenuItemOpensTheSheetOfTheSessionInFront();
    void screenshotsInTheDarkScheme();
    void lastSessionClosedLeavesNoSession();
};

void AssistantWindowTest::toggleAndMenuCommandShowTheColumn()
{
    // Each slot checks this for itself, because initTestCase does not skip.
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    // Without a session: nothing to show, nothing enabled.
    QVERIFY(toggleButton());
    QVERIFY(!tabs()->aiAssistantAction()->isEnabled());
    QVERIFY(menuCommand());
    QCOMPARE(menuCommand()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+A")));
    QVERIFY(!m_run.app->commands().isEnabled(QStringLiteral("Open AI Assistant")));
    QVERIFY(fennopCommand());
    QVERIFY(!fennopCommand()->isEnabled());
    QVERIFY(!columnShown());
    QVERIFY(inspector()->isShowingNoSession());

    TerminalSession* session = openReadyLocalShell(m_run.window->sessionManager());
    QVERIFY(session);
    TerminalViewModel* vm = m_run.window->sessionManager().viewModel(session->id());
    // Polled, because the action is enabled only once the view reacts to the new session.
    QTRY_VERIFY(tabs()->aiAssistantAction()->isEnabled());
    QCOMPARE(toggleButton()->toolTip(), QStringLiteral("Show or hide the AI assistant"));
    QVERIFY(!columnShown());

    // The toolbar toggle shows and hides it, beside the terminals.
    QTest::mouseClick(toggleButton(), Qt::LeftButton);
    QVERIFY(vm->isAIPanelVisible());
    QTRY_VERIFY(columnShown());
    QVERIFY(toggleButton()->isChecked());
    QCOMPARE(&panel()->viewModel(), vm);
    QSplitter* splitter = m_run.window->rootView()->splitter();
    // The inspector sits in the splitter right after the tabs, which puts the column on the right
    // of the terminals.
    QCOMPARE(splitter->indexOf(inspector()), splitter->indexOf(tabs()) + 1);
    // The column width stays within 280–520 px at this window size.
    QVERIFY(inspector()->width() >= 280 && inspector()->width() <= 520);
    QVERIFY(inspector()->x() >= tabs()->geometry().right());
    QTest::mouseClick(toggleButton(), Qt::LeftButton);
    QVERIFY(!vm->isAIPanelVisible());
    QTRY_VERIFY(!columnShown());

    // The menu command shows it and never hides it.
    QVERIFY(m_run.app->commands().isEnabled(QStringLiteral("Open AI Assistant")));
    menuCommand()->trigger();
    QTRY_VERIFY(columnShown());
    // A second trigger must leave the column shown; the 50 ms wait gives a wrong hide time to take
    // effect before the check.
    menuCommand()->trigger();
    QTest::qWait(50);
    QVERIFY(columnShown());
    QVERIFY(toggleButton()->isChecked());
}

void AssistantWindowTest::quickActionStreamsAnswerAndCardsActOnTheShell()
{
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    QTRY_VERIFY(columnShown());
    AIAssistantPanel* p = panel();
    TerminalViewModel* vm = &p->viewModel();
    AIAssistantViewModel* assistant = vm->aiViewModel();

    // Three pieces 350 ms apart keep the state in loading, then streaming, long enough to check
    // each; one fence is tagged bash and one is bare, and both become cards, which gives the count
    // of 2 below.
    m_server.enqueue(streamed({QStringLiteral("The shell is idle. To look around:"),
                               QStringLiteral("\n```bash\necho WIN_RUN_$((6*7))\n```\n"),
                               QStringLiteral("or type\n```\necho WIN_INS_$((5*5))\n```")},
                              350));
    QTest::mouseClick(p->quickActionButton(AIAction::summarize), Qt::LeftButton);
    // Checked right after the click, so the switch to loading must happen synchronously.
    QCOMPARE(assistant->state().kind, Kind::loading);
    QVERIFY(p->statusRow());
    QTRY_VERIFY(p->statusRow()->isVisible());
    // Every quick action stays disabled while a request is in flight, so a second request cannot
    // start over the first.
    for (AIAction action : AIAssistantPanel::quickActions())
        QVERIFY(!p->quickActionButton(action)->isEnabled());
    QVERIFY(waitUntil([&] { return assistant->state().kind == Kind::streaming; }, 5000));
    QVERIFY(p->streamingBubble());
    QTRY_VERIFY(p->streamingBubble()->isVisible());
    QVERIFY(saveScreenshot(m_run.window, QStringLiteral("assistant-panel-streaming-light.png")));
    QVERIFY(waitUntil([&] { return assistant->state().kind == Kind::result; }, 5000));
    QCOMPARE(p->commandCards().size(), 2);
    QTest::qWait(50);
    QVERIFY(saveScreenshot(m_run.window, QStringLiteral("assistant-panel-cards-light.png")));
    QVERIFY(saveScreenshot(inspector(), QStringLiteral("assistant-panel-column-light.png")));

    SuggestedCommandCard* runCard = p->commandCards().at(0);
    SuggestedCommandCard* insertCard = p->commandCards().at(1);
    QTest::mouseClick(runCard->runButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return screen(vm).contains(QStringLiteral("WIN_RUN_42")); }, 10000));
    QTest::mouseClick(insertCard->copyButton(), Qt::LeftButton);
    // Copy puts only the command on the clipboard, without the fence or the language tag.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("echo WIN_INS_$((5*5))"));
    QTest::mouseClick(insertCard->insertButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return screen(vm).contains(QStringLiteral("echo WIN_INS_$((5*5))")); }, 5000));
    QTest::qWait(300);
    // "WIN_INS_25" appears only when the shell expands $((5*5)), so after 300 ms its absence shows
    // that Insert typed the line without running it.
    QVERIFY(!screen(vm).contains(QStringLiteral("WIN_INS_25")));
    // The terminal takes the focus to run it.
    QTRY_VERIFY(vm->terminalSurface()->hasFocus());
    // Enter runs the inserted line, and the marker confirms that the exact text reached the shell.
    vm->sendText(QStringLiteral("\n"));
    QVERIFY(waitUntil([&] { return screen(vm).contains(QStringLiteral("WIN_INS_25")); }, 10000));
}

void AssistantWindowTest::panelFollowsTheSessionInFront()
{
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    SessionManagerViewModel& manager = m_run.window->sessionManager();
    TerminalSession* first = manager.sessions().first();
    AIAssistantPanel* firstPanel = panel();
    QVERIFY(firstPanel);
    // A draft left in the composer must survive the switch to another session and back.
    firstPanel->composer()->setPlainText(QStringLiteral("not sent yet"));
    // The messages come from the previous slot's quick action, so this count is more than zero
    // only when the slots run in order.
    const int firstMessages = firstPanel->messageBubbles().size();
    QVERIFY(firstMessages > 0);

    // A new session in front: the column stays, with that session's panel.
    TerminalSession* second = openReadyLocalShell(manager);
    QVERIFY(second);
    QTRY_COMPARE(&panel()->viewModel(), manager.viewModel(second->id()));
    QVERIFY(columnShown());
    // The new session starts with its panel visible, because the column was shown when it opened.
    QVERIFY(manager.viewModel(second->id())->isAIPanelVisible());
    QVERIFY(panel()->messageBubbles().isEmpty());
    QVERIFY(panel()->emptyState()->isVisible());

    // Hidden for the second, then back to the first: hidden there too;
    // shown again, the first keeps its conversation and its draft.
    tabs()->aiAssistantAction()->trigger();
    QTRY_VERIFY(!columnShown());
    manager.selectSession(first);
    QTRY_COMPARE(&panel()->viewModel(), manager.viewModel(first->id()));
    QVERIFY(!columnShown());
    tabs()->aiAssistantAction()->trigger();
    QTRY_VERIFY(columnShown());
    // The same panel object comes back, which is how the draft and the bubbles survive.
    QCOMPARE(panel(), firstPanel);
    QCOMPARE(firstPanel->messageBubbles().size(), firstMessages);
    QCOMPARE(firstPanel->composer()->text(), QStringLiteral("not sent yet"));

    // "AI Settings…" opens the settings window.
    firstPanel->settingsAction()->trigger();
    QTRY_VERIFY(m_run.app->settingsWindow() && m_run.app->settingsWindow()->isVisible());
    m_run.app->settingsWindow()->close();

    // A title change shows in the header at once, its tooltip included.
    first->setTitle(QStringLiteral("renamed-session"));
    // The tooltip may hold markup, so it is parsed as HTML and compared as plain text.
    QTextDocument toolTip;
    toolTip.setHtml(firstPanel->sessionTitleLabel()->toolTip());
    QCOMPARE(toolTip.toPlainText(), QStringLiteral("renamed-session"));
    // Closing the second session leaves the single session that the later slots expect.
    manager.closeSession(second);
    QTRY_COMPARE(manager.sessions().size(), 1);
}

void AssistantWindowTest::commandSheetOverTheWindow()
{
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    QTRY_VERIFY(pane() && pane()->viewModel());
    TerminalViewModel* vm = pane()->viewModel();
    AIAssistantViewModel* assistant = vm->aiViewModel();

    // The controller's flag opens the sheet over the window.
    vm->setIsAIInputSheetVisible(true);
    QTRY_VERIFY(pane()->commandSheet() && pane()->commandSheet()->isVisible());
    // A QPointer turns null when the sheet is deleted, so QTRY_VERIFY(!sheet) waits for the sheet
    // to be destroyed and not just hidden.
    QPointer<AICommandInputSheet> sheet = qobject_cast<AICommandInputSheet*>(pane()->commandSheet());
    QVERIFY(sheet);
    QCOMPARE(sheet->parentWidget(), static_cast<QWidget*>(m_run.window.data()));
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QTRY_VERIFY(sheet->promptField()->hasFocus());

    // Cancel: the assistant back to idle, the sheet closed, the flag down.
    sheet->promptField()->setPlainText(QStringLiteral("count lines"));
    // The script sends one piece and then keeps the connection open, so Cancel must abort a live
    // request; the close count taken next must rise by exactly one.
    m_server.enqueue(ScriptedHttpServer::Script().send(ScriptedHttpServer::contentEvent(QStringLiteral("part"))).hang());
    const int closed = m_server.clientClosedCount();
    sheet->submit();
    QVERIFY(waitUntil([&] { return assistant->state().kind == Kind::streaming; }, 5000));
    QVERIFY(sheet->stopButton()->isVisible());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!vm->isAIInputSheetVisible());
    QCOMPARE(assistant->state().kind, Kind::idle);
    QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closed + 1; }, 5000));

    // Again: an answer with cards (screenshot), then Insert closes the sheet.
    vm->setIsAIInputSheetVisible(true);
    QTRY_VERIFY(pane()->commandSheet());
    sheet = qobject_cast<AICommandInputSheet*>(pane()->commandSheet());
    // A reopened sheet starts empty, with no cards and no prompt text from the cancelled attempt.
    QVERIFY(sheet->commandCards().isEmpty());
    QCOMPARE(sheet->promptField()->text(), QString());
    // In the C++ literal, \\n becomes \n, so the shell's printf gets the newline escape and the
    // command compared below matches.
    m_server.enqueue(streamed({QStringLiteral("The ten largest files below this folder:\n"),
                               QStringLiteral("```bash\nfind . -xdev -type f -printf '%s %p\\n' | sort -rn | head -n 10\n```\n"),
                               QStringLiteral("`find` lists every file with its size; `sort -rn` puts the largest first.")},
                              50));
    QTest::keyClicks(sheet->promptField(), QStringLiteral("find the 10 biggest files here"));
    QTest::keyClick(sheet->promptField(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return assistant->state().kind == Kind::result; }, 5000));
    QCOMPARE(sheet->commandCards().size(), 1);
    QTest::qWait(50);
    QVERIFY(saveScreenshot(sheet, QStringLiteral("assistant-command-sheet-light.png")));
    QTest::mouseClick(sheet->commandCards().first()->insertButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!vm->isAIInputSheetVisible());
    // Insert puts the fenced command into the command input as it stands, without running it.
    QCOMPARE(vm->commandInput(), QStringLiteral("find . -xdev -type f -printf '%s %p\\n' | sort -rn | head -n 10"));
    // Clear the typed line with the line editor's kill-line.
    vm->sendText(QStringLiteral("\x15"));
}

void AssistantWindowTest::screenshotsInTheDarkScheme()
{
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    QApplication::setPalette(BrisvaneApp::darkPalette());
    TerminalViewModel* vm = pane()->viewModel();
    // A single piece with two bare fences gives two cards for the dark screenshots.
    m_server.enqueue(streamed({QStringLiteral("Disk usage by folder, largest last:\n```\ndu -sh * | sort -h\n```\nand the free space:\n```\ndf -h .\n```")}));
    panel()->runQuickAction(AIAction::suggestCommand);
    QVERIFY(waitUntil([&] { return vm->aiViewModel()->state().kind == Kind::result; }, 5000));
    QTest::qWait(50);
    QVERIFY(saveScreenshot(m_run.window, QStringLiteral("assistant-panel-cards-dark.png")));
    QVERIFY(saveScreenshot(inspector(), QStringLiteral("assistant-panel-column-dark.png")));
    // The conversation scrolled to its newest message: its bottom edge in sight.
    PanelMessageBubble* newest = panel()->messageBubbles().last();
    QWidget* viewport = panel()->conversationArea()->viewport();
    QTest::qWait(50);
    // The newest bubble's bottom is mapped into viewport coordinates; a value in (0, height] means
    // the viewport has scrolled to show it.
    const int newestBottom = newest->mapTo(viewport, QPoint(0, newest->height())).y();
    QVERIFY2(newestBottom > 0 && newestBottom <= viewport->height(), qPrintable(QString::number(newestBottom)));
    // Every message shows all its lines, also once the conversation scrolls.
    for (PanelMessageBubble* bubble : panel()->messageBubbles()) {
        SelectableTextView* text = bubble->textView();
        // A 1 px allowance absorbs rounding between the document height and the widget height; a
        // larger document means a bubble cut off its own lines.
        QVERIFY2(text->document()->size().height() <= text->height() + 1, qPrintable(bubble->content()));
    }

    vm->setIsAIInputSheetVisible(true);
    QTRY_VERIFY(pane()->commandSheet());
    // A QPointer, as in commandSheetOverTheWindow, so the later wait sees the sheet being deleted.
    QPointer<QDialog> sheet = pane()->commandSheet();
    QTest::qWait(50);
    QVERIFY(saveScreenshot(sheet, QStringLiteral("assistant-command-sheet-dark.png")));
    // Esc is Cancel.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    QVERIFY(!vm->isAIInputSheetVisible());
    QCOMPARE(vm->aiViewModel()->state().kind, Kind::idle);
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void AssistantWindowTest::lastSessionClosedLeavesNoSession()
{
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    SessionManagerViewModel& manager = m_run.window->sessionManager();
    QVERIFY(columnShown());
    // A copy of the list is taken, because closeSession changes the manager's list while the loop
    // runs.
    const QList<TerminalSession*> sessions = manager.sessions();
    for (TerminalSession* session : sessions)
        manager.closeSession(session);
    QTRY_VERIFY(manager.sessions().isEmpty());
    QTRY_VERIFY(!columnShown());
    QVERIFY(inspector()->isShowingNoSession());
    QVERIFY(!tabs()->aiAssistantAction()->isEnabled());
    QVERIFY(!m_run.app->commands().isEnabled(QStringLiteral("Open AI Assistant")));
    // Polled, because the Fennop item's enablement can change after the last close.
    QTRY_VERIFY(!fennopCommand()->isEnabled());
}

// AI → Fennop: the command sheet of the session in front, over the window;
// its answer streams into the sheet and its card runs in that session.
void AssistantWindowTest::fennopMenuItemOpensTheSheetOfTheSessionInFront()
{
    if (!LocalShellService::isSupported())
        QSKIP("Local shells go over SSH in this environment");
    SessionManagerViewModel& manager = m_run.window->sessionManager();
    // The menus act on the session in front of the active window.
    m_run.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_run.window.data()));
    TerminalSession* behind = manager.sessions().first();
    TerminalSession* front = openReadyLocalShell(manager);
    QVERIFY(front);
    // The new session must be the active one before the trigger, or the item would open the wrong
    // sheet.
    QTRY_COMPARE(manager.activeSession(), front);
    TerminalViewModel* frontVm = manager.viewModel(front->id());
    TerminalViewModel* behindVm = manager.viewModel(behind->id());
    QAction* item = fennopCommand();
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+P")));
    QTRY_VERIFY(item->isEnabled());
    // The state and history of the session behind are taken now, so any change that this request
    // makes to them can be detected later.
    const AIAssistantState behindState = behindVm->aiViewModel()->state();
    const qsizetype behindHistory = behindVm->aiViewModel()->conversationHistory().size();

    item->trigger();
    // The flag is set synchronously, and only for the session in front.
    QVERIFY(frontVm->isAIInputSheetVisible());
    QVERIFY(!behindVm->isAIInputSheetVisible());
    TerminalView* frontPane = paneOf(frontVm);
    QVERIFY(frontPane);
    QTRY_VERIFY(frontPane->commandSheet() && frontPane->commandSheet()->isVisible());
    QPointer<AICommandInputSheet> sheet = qobject_cast<AICommandInputSheet*>(frontPane->commandSheet());
    QVERIFY(sheet);
    QCOMPARE(sheet->parentWidget(), static_cast<QWidget*>(m_run.window.data()));
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Command Fennop"));
    QTRY_VERIFY(sheet->promptField()->hasFocus());

    // The request streams into the sheet.
    m_server.enqueue(streamed({QStringLiteral("Print the answer:\n"),
                               QStringLiteral("```bash\necho FENNOP_$((6*7))\n```")},
                              300));
    QTest::keyClicks(sheet->promptField(), QStringLiteral("print the answer"));
    QTest::keyClick(sheet->promptField(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return frontVm->aiViewModel()->state().kind == Kind::streaming; }, 5000));
    QTRY_VERIFY(sheet->streamingText() && sheet->streamingText()->isVisible());
    QVERIFY(sheet->streamingText()->text().contains(QStringLiteral("Print the answer")));
    QVERIFY(waitUntil([&] { return frontVm->aiViewModel()->state().kind == Kind::result; }, 5000));
    QTRY_COMPARE(sheet->commandCards().size(), 1);
    // The session behind must be left exactly as it was: same state, no added history.
    QCOMPARE(behindVm->aiViewModel()->state(), behindState);
    QCOMPARE(behindVm->aiViewModel()->conversationHistory().size(), behindHistory);

    // Its card runs in the session in front, and the sheet closes.
    QTest::mouseClick(sheet->commandCards().first()->runButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    QVERIFY(!frontVm->isAIInputSheetVisible());
    // FENNOP_42 comes only from the shell expanding $((6*7)), so it proves that the card ran in
    // the front session and not in the one behind.
    QVERIFY(waitUntil([&] { return screen(frontVm).contains(QStringLiteral("FENNOP_42")); }, 10000));
    QVERIFY(!screen(behindVm).contains(QStringLiteral("FENNOP_42")));
    manager.closeSession(front);
    QTRY_COMPARE(manager.sessions().size(), 1);
    // After the front session closes, pane 0 shows the remaining session again, as the next slots
    // expect.
    QTRY_COMPARE(pane()->viewModel(), behindVm);
}

BRISVANE_TEST_MAIN(AssistantWindowTest)
#include "tst_assistantwindow.moc"
