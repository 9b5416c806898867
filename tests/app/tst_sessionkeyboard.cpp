// Keys go where the user aimed them, in a real main window over a real local
// shell: a key pressed in the terminal's find bar steps through the matches
// (Return, Enter, Shift+Return) or does nothing, and never reaches the shell,
// in every layout; the assistant panel the user opens takes the question
// typed next; and after any sheet or alert of the session closes, or the
// panel, the keyboard is back in that session's terminal.

#include "ai/AIAssistantViewModel.h"
#include "app/AppCommands.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "assistant/AIAssistantInspector.h"
#include "assistant/AIAssistantPanel.h"
#include "assistant/AICommandInputSheet.h"
#include "assistant/AICommandSafetyAlert.h"
#include "assistant/AISelectionPopover.h"
#include "assistant/PromptField.h"
#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/ConnectionListView.h"
#include "assistant/SuggestedCommandCard.h"
#include "session/LocalShellService.h"
#include "session/SplitLayout.h"
#include "terminal/SessionSwitcherSheet.h"
#include "terminal/SplitPaneView.h"
#include "terminal/TerminalTabsView.h"
#include "terminal/TerminalView.h"
#include "vt/TerminalFindBar.h"
#include "support/AppFixture.h"
#include "support/AssistantFixture.h"
#include "support/ReadyLocalShell.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>

namespace {

struct KeyPress
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

} // namespace

class SessionKeyboardTest : public QObject
{
    Q_OBJECT

    AppFixture m_run;
    ScriptedHttpServer m_server;
    QTemporaryDir m_markers;
    TerminalSession* m_session = nullptr;
    TerminalViewModel* m_viewModel = nullptr;
    int m_round = 0;

    SessionManagerViewModel& manager() const { return m_run.window->sessionManager(); }
    TerminalNSView* surface() const { return m_viewModel->terminalSurface(); }
    QString screen() const { return surface()->recentTerminalText(400); }
    bool waitForScreen(const QString& text) const
    {
        return waitUntil([&] { return screen().contains(text); }, 10000);
    }
    TerminalView* pane() const
    {
        for (TerminalView* view : m_run.window->findChildren<TerminalView*>()) {
            if (view->viewModel() == m_viewModel && view->isVisible())
                return view;
        }
        return nullptr;
    }
    QLineEdit* findField() const { return surface()->findBar()->findChild<QLineEdit*>(); }

    // The window in front with the keyboard in the session's terminal.
    bool focusTerminal()
    {
        m_run.window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_run.window.data()))
            return false;
        surface()->setFocus(Qt::OtherFocusReason);
        return waitUntil([&] { return QApplication::focusWidget() == surface(); }, 5000);
    }

    // The dialog on screen with the keyboard, as the user meets it.
    static bool inFront(QWidget* dialog)
    {
        // A dialog counts as active with its window at once (shared
        // activation); the window system makes it the focus window later.
        return waitUntil([&] { return dialog->isVisible() && QGuiApplication::focusWindow() == dialog->windowHandle(); },
                         5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        QVERIFY(m_markers.isValid());
        QVERIFY(m_run.prepare());
        QVERIFY(AssistantFixture::serveAssistant(m_server, *m_run.defaults));
        QVERIFY(m_run.start(QSize(1280, 800)));
        m_session = openReadyLocalShell(manager());
        QVERIFY(m_session);
        m_viewModel = manager().viewModel(m_session->id());
        // Three lines to find, the first two well up in the scroll-back. The
        // command line itself does not hold the word.
        m_viewModel->runCommand(QStringLiteral("for i in $(seq 1 150); do echo \"filler $i\"; "
                                               "[ $((i % 70)) = 1 ] && echo \"nee\"\"dle $i\"; done"));
        QVERIFY(waitForScreen(QStringLiteral("filler 150")));
    }

    void cleanupTestCase()
    {
        m_run.stop();
    }

    // Half a command typed at the prompt, then in the find field Return and
    // Enter step forwards, Shift+Return and Shift+Enter backwards, and keys
    // the field has no use for (Ctrl+J and Ctrl+M end a line in a shell) do
    // nothing: the shell never gets a key, the typed command never runs,
    // and the view stays on the match.
    void findBarKeysNeverReachTheShell_data()
    {
        QTest::addColumn<SplitLayout>("layout");
        QTest::addColumn<bool>("assistant");
        QTest::newRow("single pane") << SplitLayout::single << false;
        QTest::newRow("split") << SplitLayout::horizontal << false;
        QTest::newRow("grid with the assistant") << SplitLayout::grid << true;
        QTest::newRow("single pane with the assistant") << SplitLayout::single << true;
    }

    void findBarKeysNeverReachTheShell()
    {
        QFETCH(SplitLayout, layout);
        QFETCH(bool, assistant);
        manager().setSplitLayout(layout);
        m_viewModel->setIsAIPanelVisible(assistant);
        QVERIFY(waitUntil([&] { return pane() != nullptr; }, 5000));
        QVERIFY(focusTerminal());

        const QString marker = m_markers.filePath(QStringLiteral("ran-%1").arg(++m_round));
        const QString typed = QStringLiteral("touch %1; echo RAN_$((%2*1000+7))").arg(marker).arg(m_round);
        const QString ran = QStringLiteral("RAN_%1").arg(m_round * 1000 + 7);
        QTest::keyClicks(surface(), typed);
        QVERIFY(waitForScreen(typed));

        // Edit → Find in Terminal… (Ctrl+Shift+F), then the word.
        QTest::keyClick(surface(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(surface()->isFindBarVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(findField()));
        QTest::keyClicks(findField(), QStringLiteral("needle"));
        QCOMPARE(surface()->findBar()->matchStatusText(), QStringLiteral("3 of 3"));

        const QList<std::pair<KeyPress, QString>> steps = {
            {{Qt::Key_Return, Qt::NoModifier}, QStringLiteral("1 of 3")},
            {{Qt::Key_Enter, Qt::KeypadModifier}, QStringLiteral("2 of 3")},
            {{Qt::Key_Return, Qt::ShiftModifier}, QStringLiteral("1 of 3")},
            {{Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier}, QStringLiteral("3 of 3")},
            {{Qt::Key_Return, Qt::NoModifier}, QStringLiteral("1 of 3")},
        };
        for (const auto& [press, status] : steps) {
            QTest::keyClick(findField(), press.key, press.modifiers);
            QCOMPARE(surface()->findBar()->matchStatusText(), status);
        }
        const int matchRow = surface()->currentFindMatch()->row;
        const int top = surface()->topVisibleRow();
        QVERIFY(top <= matchRow && matchRow < top + surface()->rows());

        const QList<KeyPress> others = {
            {Qt::Key_J, Qt::ControlModifier},      {Qt::Key_M, Qt::ControlModifier},
            {Qt::Key_Return, Qt::ControlModifier}, {Qt::Key_Return, Qt::AltModifier},
            {Qt::Key_D, Qt::ControlModifier},      {Qt::Key_Up, Qt::NoModifier},
            {Qt::Key_Down, Qt::NoModifier},        {Qt::Key_PageDown, Qt::NoModifier},
            {Qt::Key_F5, Qt::NoModifier},          {Qt::Key_Escape, Qt::ShiftModifier},
        };
        for (const KeyPress& press : others)
            QTest::keyClick(findField(), press.key, press.modifiers);
        QVERIFY(surface()->isFindBarVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(findField()));
        QCOMPARE(surface()->findBar()->matchStatusText(), QStringLiteral("1 of 3"));
        QCOMPARE(surface()->topVisibleRow(), top);
        QCOMPARE(findField()->text(), QStringLiteral("needle"));

        // Escape closes the bar and the keyboard is the terminal's again. The
        // shell takes its input in order: had it got a line end from the
        // bar, the typed command would have run before this one.
        QTest::keyClick(findField(), Qt::Key_Escape);
        QVERIFY(!surface()->isFindBarVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(surface()));
        QVERIFY(screen().contains(typed));
        QVERIFY(!screen().contains(ran));
        QTest::keyClick(surface(), Qt::Key_U, Qt::ControlModifier);
        QTest::keyClicks(surface(), QStringLiteral("echo DONE_$((%1+2000))").arg(m_round));
        QTest::keyClick(surface(), Qt::Key_Return);
        QVERIFY(waitForScreen(QStringLiteral("DONE_%1").arg(m_round + 2000)));
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!screen().contains(ran));

        m_viewModel->setIsAIPanelVisible(false);
        manager().setSplitLayout(SplitLayout::single);
    }

    // The keyboard is in the terminal; the user opens the assistant (AI →
    // Open AI Assistant, its shortcut, the toolbar's button) and types a
    // question that starts like a command: it goes to the panel, which sends
    // it, and the shell receives nothing. Closed with the button, the panel
    // hands the keyboard back to the terminal.
    void openedAssistantTakesTheKeyboard_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("AI menu command") << 0;
        QTest::newRow("its shortcut") << 1;
        QTest::newRow("toolbar button") << 2;
    }

    void openedAssistantTakesTheKeyboard()
    {
        QFETCH(int, how);
        manager().setSplitLayout(SplitLayout::single);
        m_viewModel->setIsAIPanelVisible(false);
        QVERIFY(waitUntil([&] { return pane() != nullptr; }, 5000));
        QVERIFY(focusTerminal());
        auto* toggle = m_run.window->findChild<QAction*>(QStringLiteral("aiAssistantAction"));
        QVERIFY(toggle);
        switch (how) {
        case 0:
            QVERIFY(m_run.app->commands().trigger(QStringLiteral("Open AI Assistant")));
            break;
        case 1:
            QTest::keyClick(surface(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
            break;
        case 2:
            toggle->trigger();
            break;
        }
        QVERIFY(m_viewModel->isAIPanelVisible());
        AIAssistantPanel* panel = m_run.window->rootView()->assistantInspector()->currentPanel();
        QVERIFY(panel && panel->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->composer()));

        // Typed where the keyboard is, as a user types.
        const int asked = m_viewModel->aiViewModel()->conversationHistory().size();
        const QString question = QStringLiteral("rm old logs? ask%1").arg(++m_round);
        QTest::keyClicks(QApplication::focusWidget(), question);
        QCOMPARE(panel->composer()->text(), question);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return m_viewModel->aiViewModel()->conversationHistory().size() >= asked + 2; }, 10000));
        QVERIFY(m_viewModel->aiViewModel()->conversationHistory().at(asked).content.contains(question));
        QVERIFY(panel->composer()->text().isEmpty());

        toggle->trigger();
        QVERIFY(!m_viewModel->isAIPanelVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(surface()));
        // The shell takes its input in order: had it got the question, it
        // would have answered it before this.
        QTest::keyClicks(surface(), QStringLiteral("echo DONE_$((%1+3000))").arg(m_round));
        QTest::keyClick(surface(), Qt::Key_Return);
        QVERIFY(waitForScreen(QStringLiteral("DONE_%1").arg(m_round + 3000)));
        QVERIFY(!screen().contains(QStringLiteral("ask%1").arg(m_round)));
        QVERIFY(!screen().contains(QStringLiteral("command not found")));
    }

    // The keyboard is in the terminal; one of the session's sheets or alerts
    // opens and is closed by the user: the keyboard is back in the terminal,
    // not in the sidebar's search field or nowhere.
    void focusReturnsToTheTerminal_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("safety alert from the command sheet, Cancel") << 0;
        QTest::newRow("command sheet, Cancel") << 1;
        QTest::newRow("selection popover, Done") << 2;
        QTest::newRow("session notice, OK") << 3;
        QTest::newRow("safety alert, Escape") << 4;
    }

    void focusReturnsToTheTerminal()
    {
        QFETCH(int, path);
        QVERIFY(waitUntil([&] { return pane() != nullptr; }, 5000));
        QVERIFY(focusTerminal());
        const QString bomb = QStringLiteral("bomb() { bomb | bomb & }; echo BOMB_$((6*7))");

        // Each path ends with the dialog the user closes, and how.
        QWidget* dialog = nullptr;
        std::function<void()> close;
        switch (path) {
        case 0: {
            // The answer's command matches a rule: its Run opens the alert
            // and closes the sheet.
            m_server.enqueue(AssistantFixture::answer(
                {QStringLiteral("Here:\n\n```bash\n"), bomb, QStringLiteral("\n```\n")}, 0));
            m_viewModel->setIsAIInputSheetVisible(true);
            auto* sheet = qobject_cast<AICommandInputSheet*>(pane()->commandSheet());
            QVERIFY(sheet && inFront(sheet));
            QTest::keyClicks(sheet->promptField(), QStringLiteral("define a bomb"));
            sheet->submit();
            QVERIFY(waitUntil([&] { return !sheet->commandCards().isEmpty(); }, 5000));
            QTest::mouseClick(sheet->commandCards().first()->runButton(), Qt::LeftButton);
            auto* alert = qobject_cast<AICommandSafetyAlert*>(pane()->safetyAlert());
            QVERIFY(waitUntil([&] { return !pane()->commandSheet(); }, 2000));
            dialog = alert;
            close = [alert] { QTest::mouseClick(alert->cancelButton(), Qt::LeftButton); };
            break;
        }
        case 1: {
            m_viewModel->setIsAIInputSheetVisible(true);
            auto* sheet = qobject_cast<AICommandInputSheet*>(pane()->commandSheet());
            dialog = sheet;
            close = [sheet] { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); };
            break;
        }
        case 2: {
            m_viewModel->setIsAIPanelVisible(false);
            m_viewModel->configureAIFromSettings();
            m_viewModel->askAI(AIAction::summarize);
            auto* popover = qobject_cast<AISelectionPopover*>(pane()->selectionPopover());
            dialog = popover;
            close = [popover] { QTest::mouseClick(popover->doneButton(), Qt::LeftButton); };
            break;
        }
        case 3: {
            m_viewModel->setErrorMessage(QStringLiteral("Something went wrong."));
            QMessageBox* notice = pane()->noticeAlert();
            dialog = notice;
            close = [notice] { QTest::mouseClick(notice->buttons().first(), Qt::LeftButton); };
            break;
        }
        case 4: {
            m_viewModel->runCommand(bomb);
            QWidget* alert = pane()->safetyAlert();
            dialog = alert;
            close = [alert] { QTest::keyClick(alert, Qt::Key_Escape); };
            break;
        }
        }
        QVERIFY(dialog && inFront(dialog));
        close();
        QVERIFY(waitUntil([&] {
            return !pane()->commandSheet() && !pane()->safetyAlert() && !pane()->selectionPopover()
                   && !pane()->noticeAlert();
        }, 5000));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(surface()));
        QVERIFY(m_run.window->isActiveWindow());
        QVERIFY(!screen().contains(QStringLiteral("BOMB_42")));
    }

    // A server added from the sidebar's "Add a Server…" while a session is
    // open: the button goes with the first server, and the keyboard goes
    // back to the session's terminal, not to the sidebar's search field.
    void addingAServerReturnsTheKeyboardToTheTerminal()
    {
        QVERIFY(waitUntil([&] { return pane() != nullptr; }, 5000));
        QVERIFY(focusTerminal());
        auto* sidebar = m_run.window->findChild<ConnectionListView*>();
        QVERIFY(sidebar && sidebar->isVisible());
        auto* add = sidebar->findChild<QPushButton*>(QStringLiteral("addServerButton"));
        QVERIFY(add && add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
        ConnectionEditorSheet* sheet = sidebar->presentedEditor();
        QVERIFY(sheet && inFront(sheet));
        const auto type = [sheet](const char* field, const QString& text) {
            auto* edit = sheet->findChild<QLineEdit*>(QLatin1String(field));
            QVERIFY2(edit, field);
            QTest::keyClicks(edit, text);
        };
        type("nameField", QStringLiteral("Added"));
        type("hostField", QStringLiteral("127.0.0.1"));
        type("usernameField", QStringLiteral("deploy"));
        type("passwordField", QUuid::createUuid().toString(QUuid::WithoutBraces));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !sidebar->presentedEditor(); }, 10000));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(surface()));
        QVERIFY(m_run.window->isActiveWindow());
        QVERIFY(!sidebar->findChild<QPushButton*>(QStringLiteral("addServerButton")));
        QCOMPARE(sidebar->model()->profiles().size(), 1);
        // The password goes with the server.
        ConnectionListView::SidebarItem added;
        added.profileID = sidebar->model()->profiles().first()->id();
        sidebar->setSelectedItems({added});
        sidebar->deleteSelection();
        QVERIFY(waitUntil([&] { return sidebar->model()->profiles().isEmpty(); }, 10000));
    }
};

BRISVANE_TEST_MAIN(SessionKeyboardTest)
#include "tst_sessionkeyboard.moc"
