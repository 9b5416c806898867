// The assistant's sheets in a real main window over a real local shell and a
// real streaming server: the selection popover opens only while the panel is
// hidden and Done lets the answer land in the panel; a command matching a
// rule opens the safety alert instead of running (Proceed sends it, Cancel
// nothing, the safer alternative opens the command sheet); a proceeded
// command failing with "Permission denied" shows the chips under the pane
// until 10 s after the finding. Screenshots in light and dark.

#include "ai/AIAssistantViewModel.h"
#include "ai/AISettings.h"
#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "assistant/AICommandSafetyAlert.h"
#include "assistant/AISelectionPopover.h"
#include "assistant/AISuggestionChips.h"
#include "assistant/ChipButton.h"
#include "widgets/SelectableTextView.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/SplitPaneView.h"
#include "terminal/TerminalCanvasView.h"
#include "terminal/TerminalTabsView.h"
#include "terminal/TerminalView.h"
#include "support/AppFixture.h"
#include "support/AssistantFixture.h"
#include "support/ChipsTimeline.h"
#include "support/ReadyLocalShell.h"
#include "support/Screenshot.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class AssistantSheetsTest : public QObject
{
    Q_OBJECT

    AppFixture m_run;
    ScriptedHttpServer m_server;
    TerminalViewModel* m_viewModel = nullptr;

    // Pane 0 of the split view in the front tab; initTestCase checks that it shows this session,
    // so every check through it reads the same view model.
    TerminalView* pane() const { return m_run.window->rootView()->tabsView()->splitPaneView()->paneView(0); }
    // The checks search only this recent slice of the terminal text, so a marker has to be printed
    // after the command it proves.
    QString screen() const { return m_viewModel->terminalSurface()->recentTerminalText(200); }
    bool waitForScreen(const QString& text) const
    {
        // Polls for up to 10000 ms and returns false on timeout, so a missing marker fails the
        // QVERIFY around it instead of hanging.
        return waitUntil([&] { return screen().contains(text); }, 10000);
    }

private Q_SLOTS:
    // QtTest runs the slots below in their declared order, and they share one shell:
    // darkScreenshots relies on no-exec.sh and on the working folder that
    // failedProceedShowsTheChips leaves behind.
    void initTestCase()
    {
        // Skipping here skips the whole class, because every slot needs the local shell opened
        // below.
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        // The order is required: prepare creates the defaults, serveAssistant receives them, and
        // only then does start bring up the window that the session opens in.
        QVERIFY(m_run.prepare());
        QVERIFY(AssistantFixture::serveAssistant(m_server, *m_run.defaults));
        QVERIFY(m_run.start());
        TerminalSession* session = openReadyLocalShell(m_run.window->sessionManager());
        QVERIFY(session);
        m_viewModel = m_run.window->sessionManager().viewModel(session->id());
        QVERIFY(pane() && pane()->viewModel() == m_viewModel);
    }

    void cleanupTestCase()
    {
        m_run.stop();
    }

    void popoverOnlyWhileThePanelIsHidden()
    {
        // Panel shown: the answer streams there, no popover.
        m_viewModel->setIsAIPanelVisible(true);
        // Called before each askAI so that the request goes to the settings that point at the
        // scripted server.
        m_viewModel->configureAIFromSettings();
        m_viewModel->askAI(AIAction::explain);
        QVERIFY(waitUntil([&] { return m_viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; },
                          5000));
        // With the panel shown, neither the popover flag nor a popover widget may appear.
        QVERIFY(!m_viewModel->isAIPopoverVisible());
        QVERIFY(!pane()->selectionPopover());

        // Panel hidden: the popover opens over the window, on its actions.
        m_viewModel->setIsAIPanelVisible(false);
        // Two content pieces 400 ms apart keep the stream open long enough for Done to be clicked
        // mid-answer; together they make "Landed in the panel.", the text compared below.
        m_server.enqueue(ScriptedHttpServer::Script()
                             .send(ScriptedHttpServer::contentEvent(QStringLiteral("Landed ")), 0)
                             .send(ScriptedHttpServer::contentEvent(QStringLiteral("in the panel.")), 400)
                             .send(ScriptedHttpServer::doneEvent()));
        m_viewModel->configureAIFromSettings();
        m_viewModel->askAI(AIAction::summarize);
        // The flag is read right after askAI, with no wait, so it must be set synchronously; the
        // widget may show later, hence the wait for isVisible.
        QVERIFY(m_viewModel->isAIPopoverVisible());
        auto* popover = qobject_cast<AISelectionPopover*>(pane()->selectionPopover());
        QVERIFY(popover);
        QVERIFY(waitUntil([&] { return popover->isVisible(); }, 2000));
        QCOMPARE(popover->windowModality(), Qt::WindowModal);
        // The popover belongs to the main window, so it is window-modal over that window and not a
        // separate top-level.
        QCOMPARE(popover->parentWidget()->window(), static_cast<QWidget*>(m_run.window));
        // No action is chosen yet, because askAI already picked summarize.
        QVERIFY(!popover->selectedAction());
        // The 50 ms pause lets the popover paint before the screenshot.
        QTest::qWait(50);
        QVERIFY(saveScreenshot(popover, QStringLiteral("selection-popover-light.png")));

        // Done while the answer streams: the sheet goes, the answer lands.
        QVERIFY(waitUntil([&] { return m_viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::streaming; },
                          5000));
        QTest::mouseClick(popover->doneButton(), Qt::LeftButton);
        QVERIFY(!m_viewModel->isAIPopoverVisible());
        QVERIFY(waitUntil([&] { return !pane()->selectionPopover(); }, 2000));
        // The panel is shown again only after the popover has closed, and the answer must still
        // reach result and appear there.
        m_viewModel->setIsAIPanelVisible(true);
        QVERIFY(waitUntil([&] { return m_viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; },
                          5000));
        const QString answer = QStringLiteral("Landed in the panel.");
        QCOMPARE(m_viewModel->aiViewModel()->state().text, answer);
        // Any visible SelectableTextView in the window holding the answer will do, because the
        // check does not depend on where the panel puts the text.
        QVERIFY(waitUntil([&] {
            for (SelectableTextView* view : m_run.window->findChildren<SelectableTextView*>()) {
                if (view->isVisible() && view->text().contains(answer))
                    return true;
            }
            return false;
        }, 3000));
        // The panel is hidden again for the slots that follow.
        m_viewModel->setIsAIPanelVisible(false);
    }

    void ruleMatchOpensTheAlertInsteadOfRunning()
    {
        // Defining a fork bomb (never called) counts as a danger.
        const QString bomb = QStringLiteral("bomb() { bomb | bomb & }; echo BOMB_$((6*7))");
        m_viewModel->runCommand(bomb);
        // runCommand does not send a matching command; it holds it and raises the alert on the
        // pane.
        auto* alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->isVisible(); }, 2000));
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QCOMPARE(alert->titleLabel()->text(), QStringLiteral("Dangerous Command"));
        QTest::qWait(50);
        QVERIFY(saveScreenshot(alert, QStringLiteral("safety-alert-in-window-light.png")));

        // Cancel: nothing is sent.
        QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);
        QVERIFY(!m_viewModel->isShowingSafetyAlert());
        QVERIFY(waitUntil([&] { return !pane()->safetyAlert(); }, 2000));
        // The 400 ms wait gives a wrongly sent command time to print its marker before the check
        // that it is absent.
        QTest::qWait(400);
        QVERIFY(!screen().contains(QStringLiteral("BOMB_42")));

        // Escape is Cancel too.
        m_viewModel->runCommand(bomb);
        alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->isVisible(); }, 2000));
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(!m_viewModel->isShowingSafetyAlert());
        // Escape drops the held command as well, so a later Proceed could not send a stale one.
        QVERIFY(m_viewModel->pendingCommand().isEmpty());

        // Proceed: exactly the held command runs.
        m_viewModel->runCommand(bomb);
        alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->isVisible(); }, 2000));
        QTest::mouseClick(alert->proceedButton(), Qt::LeftButton);
        // The marker appears only if Proceed sent the held text unchanged.
        QVERIFY(waitForScreen(QStringLiteral("BOMB_42")));
        QVERIFY(waitUntil([&] { return !pane()->safetyAlert(); }, 2000));

        // The safer alternative opens the command sheet with the answer.
        const QString risky = QStringLiteral("git push --force origin main-$((1+1))");
        m_viewModel->runCommand(risky);
        alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->isVisible(); }, 2000));
        // This title is different from the fork bomb's "Dangerous Command", so rules give
        // different severities.
        QCOMPARE(alert->titleLabel()->text(), QStringLiteral("Potentially Risky Command"));
        // The request count is taken before the click, so exactly one new request must come from
        // the safer-alternative button.
        const qsizetype before = m_server.requests().size();
        QTest::mouseClick(alert->suggestButton(), Qt::LeftButton);
        QVERIFY(m_viewModel->isAIInputSheetVisible());
        QVERIFY(waitUntil([&] { return pane()->commandSheet() && pane()->commandSheet()->isVisible(); }, 2000));
        QVERIFY(waitUntil([&] { return !pane()->safetyAlert(); }, 2000));
        QVERIFY(waitUntil([&] { return m_server.requests().size() == before + 1; }, 5000));
        // The request text starts with the fixed prompt followed by the command exactly as typed,
        // with the arithmetic still unexpanded.
        QVERIFY(ScriptedHttpServer::userMessage(m_server.requests().last())
                    .startsWith(QStringLiteral("User request: Suggest a safer alternative to: ") + risky));
        QTest::qWait(300);
        QVERIFY(!screen().contains(QStringLiteral("main-2")));
        // Rejecting the sheet must also lower the view model's flag, which the wait checks.
        pane()->commandSheet()->reject();
        QVERIFY(waitUntil([&] { return !m_viewModel->isAIInputSheetVisible(); }, 2000));
    }

    void failedProceedShowsTheChips()
    {
        // Running a file without execute permission fails with
        // "Permission denied", also for root.
        QVERIFY(AssistantFixture::writeNonExecutableScript(m_run.dir.filePath(QStringLiteral("no-exec.sh"))));
        // The arithmetic marker IN_4 appears only once the cd has run, so the relative
        // ./no-exec.sh below starts in the folder that holds the script.
        m_viewModel->runCommand(QStringLiteral("cd '%1' && echo IN_$((2*2))").arg(m_run.dir.path()));
        QVERIFY(waitForScreen(QStringLiteral("IN_4")));
        // Running this command has to raise the safety alert, which the test expects, so the
        // failure comes from a proceeded command; rm's own errors go to /dev/null, and the failure
        // shown is the script's.
        const QString failing = QStringLiteral("rm -r gone 2>/dev/null; ./no-exec.sh");

        m_viewModel->runCommand(failing);
        auto* alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->isVisible(); }, 2000));
        // The timeline is built before Proceed, so it observes the chips from before the command
        // runs until they hide.
        ChipsTimeline timeline(*m_viewModel);
        QTest::mouseClick(alert->proceedButton(), Qt::LeftButton);
        // The chips can show only after the shell has printed the failure, hence the longer 10000
        // ms timeout.
        QVERIFY(waitUntil([&] { return pane()->suggestionChips() && pane()->suggestionChips()->isVisible(); }, 10000));
        auto* chips = qobject_cast<AISuggestionChips*>(pane()->suggestionChips());
        QVERIFY(chips);
        // Below the terminal, across the pane.
        QVERIFY(chips->geometry().top() >= pane()->canvas()->geometry().bottom());
        // More than half the pane width shows that they run across the pane.
        QVERIFY(chips->width() > pane()->width() / 2);
        QTest::qWait(100);
        QVERIFY(saveScreenshot(pane(), QStringLiteral("suggestion-chips-in-pane.png")));

        QTest::mouseClick(chips->chip(QStringLiteral("Retry with sudo")), Qt::LeftButton);
        // The chip prefixes the failed command with "sudo " and puts it in the command input.
        QCOMPARE(m_viewModel->commandInput(), QStringLiteral("sudo ") + failing);
        QVERIFY(waitForScreen(QStringLiteral("sudo ") + failing));

        // They hide by themselves 10 s after the finding.
        QVERIFY(waitUntil([&] { return timeline.done(); }, 30000));
        // Shown too early, before the check, would mean the chips did not wait for the finding.
        QVERIFY(!timeline.shownBeforeCheck());
        QVERIFY(timeline.shownBeforeEnd());
        QVERIFY(!timeline.shownAfterEnd());
        QVERIFY(waitUntil([&] { return !pane()->suggestionChips(); }, 10000));
        // Ctrl-U (0x15) erases any line left typed at the prompt, so the next slot starts on an
        // empty line.
        m_viewModel->sendText(QStringLiteral("\x15"));
    }

    void darkScreenshots()
    {
        // Every screenshot in this slot uses the dark palette; the standard palette is restored at
        // the end so that later runs start light.
        QApplication::setPalette(BrisvaneApp::darkPalette());
        m_viewModel->setIsAIPanelVisible(false);
        // The command is never sent: it only raises the alert, and Cancel follows right after the
        // screenshot.
        m_viewModel->runCommand(QStringLiteral("rm -rf ~"));
        auto* alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->isVisible(); }, 2000));
        QTest::qWait(50);
        QVERIFY(saveScreenshot(alert, QStringLiteral("safety-alert-in-window-dark.png")));
        QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);

        // As the terminal reports a selection.
        m_viewModel->terminalSurface()->onSelectionChange(
            QStringLiteral("$ ls /srv/data\nls: cannot access '/srv/data': No such file or directory"));
        m_viewModel->askAI(AIAction::explain);
        QVERIFY(waitUntil([&] { return pane()->selectionPopover() && pane()->selectionPopover()->isVisible(); }, 2000));
        auto* popover = qobject_cast<AISelectionPopover*>(pane()->selectionPopover());
        QTest::qWait(50);
        QVERIFY(saveScreenshot(popover, QStringLiteral("selection-popover-dark.png")));
        // The answer is queued before pickAction, so it is what that request receives; its single
        // bash fence becomes the one card awaited below.
        m_server.enqueue(ScriptedHttpServer::Script()
                             .send(ScriptedHttpServer::contentEvent(QStringLiteral(
                                 "The folder does not exist. Create it first:\n```bash\nsudo mkdir -p /srv/data\n```")))
                             .send(ScriptedHttpServer::doneEvent()));
        popover->pickAction(AIAction::explain);
        QVERIFY(waitUntil([&] { return popover->commandCards().size() == 1; }, 5000));
        QTest::qWait(50);
        QVERIFY(saveScreenshot(popover, QStringLiteral("selection-popover-answer-dark.png")));
        popover->reject();
        QVERIFY(waitUntil([&] { return !pane()->selectionPopover(); }, 2000));
        // Clearing the selection keeps it from feeding later requests.
        m_viewModel->terminalSurface()->onSelectionChange(std::nullopt);

        // The chips under the pane (the shell is still in the folder of the
        // file it may not run).
        m_viewModel->runCommand(QStringLiteral("rm -r gone 2>/dev/null; ./no-exec.sh"));
        // The alert flag is set synchronously by runCommand, and proceedWithPendingCommand sends
        // the held command without clicking the alert.
        QVERIFY(m_viewModel->isShowingSafetyAlert());
        m_viewModel->proceedWithPendingCommand();
        QVERIFY(waitUntil([&] { return pane()->suggestionChips() && pane()->suggestionChips()->isVisible(); }, 3000));
        QTest::qWait(50);
        QVERIFY(saveScreenshot(pane(), QStringLiteral("suggestion-chips-in-pane-dark.png")));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

BRISVANE_TEST_MAIN(AssistantSheetsTest)
#include "tst_assistantsheets.moc"
