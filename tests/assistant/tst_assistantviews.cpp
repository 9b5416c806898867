// The assistant panel, its inspector column and the command sheet over a
// real local shell and a real HTTP server on 127.0.0.1 streaming the answers.

#include "support/AssistantFixture.h"

#include "assistant/AIAssistantInspector.h"
#include "assistant/AIAssistantPanel.h"
#include "assistant/AICommandInputSheet.h"
#include "assistant/AssistantStatusRow.h"
#include "assistant/PanelMessageBubble.h"
#include "assistant/PromptField.h"
#include "assistant/SuggestedCommandCard.h"
#include "assistant/SuggestedCommandsView.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "widgets/AIGlassPillStyle.h"
#include "widgets/SelectableTextView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QLocale>
#include <QtTest>

namespace {

using Kind = AIAssistantState::Kind;

// Forwards the answer pieces and the optional delay between them to AssistantFixture::answer, so
// each test can queue one streamed reply on the scripted server.
ScriptedHttpServer::Script streamed(const QStringList& pieces, int delayMs = 0)
{
    return AssistantFixture::answer(pieces, delayMs);
}

// Reads the first entry of the request body's "messages" array and returns its "content". If the
// body is not JSON or has no messages, the Qt JSON chain gives an empty string, so the comparison
// fails instead of crashing.
QString systemPrompt(const ScriptedHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("messages"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

// Hands the request to ScriptedHttpServer::userMessage, so the tests can check what text the
// composer or the sheet actually sent.
QString userMessage(const ScriptedHttpServer::Request& request)
{
    return ScriptedHttpServer::userMessage(request);
}

} // namespace

class AssistantViewsTest : public QObject
{
    Q_OBJECT

    AssistantFixture m_f;
    // This reference is declared after m_f, so it binds to the fixture's server only once the
    // fixture has been built.
    ScriptedHttpServer& m_server = m_f.server;

    // Polls the shared assistant's state until it reaches the given kind. It returns false after
    // the timeout, so a QVERIFY around it fails the test instead of hanging it.
    bool waitForKind(Kind kind, int timeoutMs = 5000)
    {
        return waitUntil([&] { return m_f.assistant().state().kind == kind; }, timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole suite when local shells are not available, because the card and run
        // checks need a real shell that prints its output to the screen.
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
        QVERIFY(m_f.start());
        // Marks the AI panel as visible on the shared view model once, before any test builds its
        // own panel on top of it.
        m_f.viewModel->setIsAIPanelVisible(true);
    }

    void cleanupTestCase() { m_f.stop(); }

    void init()
    {
        // Clears the conversation before each test, so bubble and history counts start at zero.
        // The server's request list is not cleared, which is why the tests take a "before" count
        // and compare against it.
        if (m_f.viewModel)
            m_f.assistant().clearConversation();
    }

    // Each test builds its own panel, inspector or sheet over the same fixture. That means one
    // session, one assistant state and one scripted server are shared by all of them.
    void quickActionShowsThinkingThenGrowingAnswerThenCards();
    void cardsRunInsertAndCopyExactlyTheFilteredCommand();
    void composerKeysAndReturnWhileBusyReplacesTheRequest();
    void clearDuringStreamingShowsTheAnswerInTheEmptiedPanel();
    void conversationScrollsToTheNewestMessage();
    void inspectorKeepsEachSessionsPanel();
    void commandSheetPillsStopCancelAndCards();
    void answerShowsCodeWithoutFencesAndBoundedCards();
    void answerWithCardsAtTwoSizes();
};

void AssistantViewsTest::quickActionShowsThinkingThenGrowingAnswerThenCards()
{
    AIAssistantPanel panel(*m_f.viewModel);
    // The panel is narrow and tall, so the streamed answer and its cards fit without the scroll
    // tests' overflow getting in the way.
    panel.resize(340, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.emptyState()->isVisible());
    // Its tooltip shows the title as written, read as a tooltip reads it.
    QTextDocument toolTip;
    toolTip.setHtml(panel.sessionTitleLabel()->toolTip());
    QCOMPARE(toolTip.toPlainText(), m_f.session->title());

    // Three pieces arrive 400 ms apart, which holds the assistant in loading and then in streaming
    // long enough to check each state. The two fenced blocks, one with a bash tag and one without,
    // should become two cards.
    m_server.enqueue(streamed({QStringLiteral("List the files"), QStringLiteral(" here:\n```bash\nls -la\n```"),
                               QStringLiteral("\nThen\n```\ndf -h\n```")},
                              400));
    // A snapshot of the request count, because requests from earlier tests stay on the server.
    const qsizetype before = m_server.requests().size();
    QTest::mouseClick(panel.quickActionButton(AIAction::summarize), Qt::LeftButton);

    // Loading: "Thinking…", no empty state, every quick action disabled.
    QCOMPARE(m_f.assistant().state().kind, Kind::loading);
    QVERIFY(panel.statusRow());
    QTRY_VERIFY(panel.statusRow()->isVisible());
    QCOMPARE(panel.statusRow()->text(), QStringLiteral("Thinking…"));
    QVERIFY(!panel.emptyState()->isVisible());
    for (AIAction action : AIAssistantPanel::quickActions())
        QVERIFY(!panel.quickActionButton(action)->isEnabled());

    // Streaming: one assistant bubble that grows in place.
    QVERIFY(waitForKind(Kind::streaming));
    // A QPointer becomes null if the bubble is deleted, so the later identity check shows whether
    // the same widget grew or a new one replaced it.
    QPointer<PanelMessageBubble> bubble = panel.streamingBubble();
    QVERIFY(bubble);
    QCOMPARE(bubble->content(), QStringLiteral("List the files"));
    QVERIFY(!bubble->isUserBubble() && bubble->mark());
    // Waits until the second piece, the one holding "ls -la", has been appended to the streaming
    // bubble.
    QVERIFY(waitUntil([&] { return panel.streamingBubble() && panel.streamingBubble()->content().contains("ls -la"); },
                      5000));
    // The bubble that holds more text is the same object as the first one, so streaming updates it
    // in place.
    QCOMPARE(panel.streamingBubble(), bubble.data());
    for (AIAction action : AIAssistantPanel::quickActions())
        QVERIFY(!panel.quickActionButton(action)->isEnabled());

    // Result: the answer is the last message, its commands are cards.
    QVERIFY(waitForKind(Kind::result));
    // Exactly one request per quick action, and it carries the summarize system prompt as the
    // first message.
    QCOMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(systemPrompt(m_server.requests().last()), AIActions::systemPrompt(AIAction::summarize));
    QVERIFY(!panel.streamingBubble());
    // A quick action adds no user bubble, so after the result the answer is the only message.
    QCOMPARE(panel.messageBubbles().size(), 1);
    QVERIFY(panel.messageBubbles().last()->content().startsWith(QStringLiteral("List the files here:")));
    QVERIFY(panel.commandsCaption());
    QCOMPARE(panel.commandsCaption()->text(), QStringLiteral("Suggested commands"));
    QCOMPARE(panel.commandCards().size(), 2);
    // The fence's language tag is dropped: the first block gives "ls -la", not "bash" or a fence
    // line.
    QCOMPARE(panel.commandCards().at(0)->command(), QStringLiteral("ls -la"));
    QCOMPARE(panel.commandCards().at(1)->command(), QStringLiteral("df -h"));
    // Once the result arrives, the quick actions are enabled again. During loading and streaming
    // they were all disabled.
    for (AIAction action : AIAssistantPanel::quickActions())
        QVERIFY(panel.quickActionButton(action)->isEnabled());
    QVERIFY(panel.clearAction()->isEnabled());

    // One command: the singular caption. An answer without commands: none.
    const struct
    {
        // Rows of the table: the streamed answer, the number of cards it should give, and the
        // caption expected. An empty caption stands for no caption widget at all.
        QString answer;
        int cards;
        QString caption;
    } answers[] = {
        {QStringLiteral("Run:\n```\nuptime\n```"), 1, QStringLiteral("Suggested command")},
        {QStringLiteral("Nothing to run."), 0, QString()},
    };
    for (const auto& answer : answers) {
        // Each row is a single piece with no delay, sent through the explain action. One fenced
        // block gives the singular caption, and plain text gives no cards and no caption.
        m_server.enqueue(streamed({answer.answer}));
        panel.runQuickAction(AIAction::explain);
        QVERIFY(waitForKind(Kind::result));
        QCOMPARE(panel.commandCards().size(), answer.cards);
        QCOMPARE(panel.commandsCaption() ? panel.commandsCaption()->text() : QString(), answer.caption);
    }

    // An error: the red line, no button; quick actions enabled again.
    m_server.enqueue(ScriptedHttpServer::Script{500, "application/json", false, {}, {}}.send("{}"));
    panel.runQuickAction(AIAction::fixError);
    QVERIFY(waitForKind(Kind::error));
    QVERIFY(panel.statusRow());
    QCOMPARE(panel.statusRow()->kind(), AssistantStatusRow::Kind::error);
    QCOMPARE(panel.statusRow()->text(), m_f.assistant().state().text);
    // The error row has no buttons in it, so there is nothing like a retry control.
    QVERIFY(panel.statusRow()->findChildren<QAbstractButton*>().isEmpty());
    QVERIFY(panel.quickActionButton(AIAction::fixError)->isEnabled());

    // Clear: the empty state again; disabled with nothing to clear.
    panel.clearAction()->trigger();
    QVERIFY(panel.messageBubbles().isEmpty());
    QVERIFY(!panel.statusRow());
    QVERIFY(panel.emptyState()->isVisible());
    QVERIFY(!panel.clearAction()->isEnabled());
}

void AssistantViewsTest::cardsRunInsertAndCopyExactlyTheFilteredCommand()
{
    AIAssistantPanel panel(*m_f.viewModel);
    panel.resize(340, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Escape and bell inside the block never reach the card, the clipboard or the shell.
    const QString run = QStringLiteral("echo RUN_\x1b[1m$((2+3))\x07_OK");
    // The text the card should show: the escape and bell characters are removed, but the "[1m"
    // that followed the escape stays as plain text.
    const QString runShown = QStringLiteral("echo RUN_[1m$((2+3))_OK");
    // Two fenced blocks in one piece: the first has the control characters, the second is plain
    // and is used for the insert check.
    m_server.enqueue(streamed({QStringLiteral("```\n") + run + QStringLiteral("\n```\n```\necho INS_$((3+4))\n```")}));
    panel.runQuickAction(AIAction::suggestCommand);
    QVERIFY(waitForKind(Kind::result));
    QCOMPARE(panel.commandCards().size(), 2);
    SuggestedCommandCard* runCard = panel.commandCards().at(0);
    SuggestedCommandCard* insertCard = panel.commandCards().at(1);
    QCOMPARE(runCard->command(), runShown);
    QCOMPARE(runCard->commandView()->text(), runShown);

    // Copy: the command as shown, replacing what the clipboard held.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(runCard->copyButton(), Qt::LeftButton);
    // Copy replaces what the clipboard held with the filtered command, byte for byte.
    QCOMPARE(QGuiApplication::clipboard()->text(), runShown);

    // Run: the command and a line feed; its output shows in the terminal.
    QTest::mouseClick(runCard->runButton(), Qt::LeftButton);
    // The shell expands $((2+3)) to 5, so "RUN_[1m5_OK" on screen shows that the filtered command
    // actually ran. The 10 s wait allows for a slow shell.
    QVERIFY(waitUntil([&] { return m_f.screen().contains(QStringLiteral("RUN_[1m5_OK")); }, 10000));
    QVERIFY(m_f.screen().contains(runShown));
    // Running leaves nothing typed at the prompt: the command was sent together with its line
    // feed.
    QCOMPARE(m_f.viewModel->commandInput(), QString());
    // The panel is unchanged by a card action.
    QCOMPARE(panel.commandCards().size(), 2);

    // Insert: typed at the prompt, not run.
    QTest::mouseClick(insertCard->insertButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return m_f.screen().contains(QStringLiteral("echo INS_$((3+4))")); }, 5000));
    QCOMPARE(m_f.viewModel->commandInput(), QStringLiteral("echo INS_$((3+4))"));
    // There is no event that marks "not run", so the test waits a fixed 400 ms before checking
    // that $((3+4)) was never expanded to 7.
    QTest::qWait(400);
    QVERIFY(!m_f.screen().contains(QStringLiteral("INS_7")));
    // Return in the shell runs what was typed.
    m_f.viewModel->sendText(QStringLiteral("\n"));
    QVERIFY(waitUntil([&] { return m_f.screen().contains(QStringLiteral("INS_7")); }, 10000));
}

void AssistantViewsTest::composerKeysAndReturnWhileBusyReplacesTheRequest()
{
    AIAssistantPanel panel(*m_f.viewModel);
    panel.resize(340, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    PromptField* composer = panel.composer();
    composer->setFocus();

    // Blank text: nothing sent, the text stays, the button disabled.
    const qsizetype before = m_server.requests().size();
    // Three spaces, then Shift+Return, give "   \n". That is blank once trimmed, so the send
    // button stays off.
    QTest::keyClicks(composer, QStringLiteral("   "));
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(composer->text(), QStringLiteral("   \n"));
    QVERIFY(!panel.sendButton()->isEnabled());
    // Return on blank text sends nothing and also leaves the text where it is, unlike a real send,
    // which empties the composer.
    QTest::keyClick(composer, Qt::Key_Return);
    QCOMPARE(composer->text(), QStringLiteral("   \n"));
    // A short fixed wait gives any stray request time to reach the server before the count is
    // checked.
    QTest::qWait(100);
    QCOMPARE(m_server.requests().size(), before);
    composer->clear();

    // Shift+Return makes a line break; Return sends the trimmed text as a
    // plain-language request and empties the composer.
    m_server.enqueue(ScriptedHttpServer::Script().send(ScriptedHttpServer::contentEvent(QStringLiteral("part"))).hang());
    // "  list files", a line break, then "by size " trim to "list files\nby size". The inner line
    // break is kept and the outer spaces are dropped.
    QTest::keyClicks(composer, QStringLiteral("  list files"));
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(composer, QStringLiteral("by size "));
    QVERIFY(panel.sendButton()->isEnabled());
    QTest::keyClick(composer, Qt::Key_Return);
    QCOMPARE(composer->text(), QString());
    QVERIFY(waitForKind(Kind::streaming));
    QCOMPARE(m_server.requests().size(), before + 1);
    // Text typed in the composer goes out with the naturalToShell system prompt.
    QCOMPARE(systemPrompt(m_server.requests().last()), AIActions::systemPrompt(AIAction::naturalToShell));
    QVERIFY(userMessage(m_server.requests().last()).contains(QStringLiteral("list files\nby size")));
    QCOMPARE(panel.messageBubbles().size(), 1);
    QVERIFY(panel.messageBubbles().first()->isUserBubble());
    QCOMPARE(panel.messageBubbles().first()->content(), QStringLiteral("list files\nby size"));

    // Busy: the button is disabled, but Return replaces the running request
    // (the server sees the first connection closed).
    QTest::keyClicks(composer, QStringLiteral("show disk usage"));
    QVERIFY(!panel.sendButton()->isEnabled());
    // The number of closed connections before the replacing Return. Exactly one more proves the
    // hanging request was dropped.
    const int closed = m_server.clientClosedCount();
    m_server.enqueue(streamed({QStringLiteral("Use\n```\ndf -h\n```")}));
    QTest::keyClick(composer, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closed + 1; }, 5000));
    QVERIFY(waitForKind(Kind::result));
    QCOMPARE(m_server.requests().size(), before + 2);
    QCOMPARE(panel.commandCards().size(), 1);
    // Three bubbles: "list files\nby size", "show disk usage" and the df answer. The replaced
    // request's partial text left no bubble of its own.
    QCOMPARE(panel.messageBubbles().size(), 3);
    QCOMPARE(panel.messageBubbles().at(1)->content(), QStringLiteral("show disk usage"));

    // What the assistant could not do with a command shows as a line of its own.
    QVERIFY(!panel.noticeLabel()->isVisible());
    // The notice label follows the assistant's notice text: a non-empty notice shows it, and an
    // empty one hides it again.
    m_f.assistant().setNotice(TerminalViewModel::multiLineInsertMessage);
    QTRY_VERIFY(panel.noticeLabel()->isVisible());
    QCOMPARE(panel.noticeLabel()->text(), TerminalViewModel::multiLineInsertMessage);
    m_f.assistant().setNotice(QString());
    QVERIFY(!panel.noticeLabel()->isVisible());
}

void AssistantViewsTest::clearDuringStreamingShowsTheAnswerInTheEmptiedPanel()
{
    AIAssistantPanel panel(*m_f.viewModel);
    panel.resize(340, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    m_server.enqueue(streamed({QStringLiteral("first answer")}));
    panel.composer()->setPlainText(QStringLiteral("an earlier question"));
    panel.send();
    QVERIFY(waitForKind(Kind::result));
    // Two history entries: the question and its answer.
    QCOMPARE(m_f.assistant().conversationHistory().size(), 2);

    // Two pieces 300 ms apart, so the clear below happens while the assistant is still streaming.
    m_server.enqueue(streamed({QStringLiteral("Late "), QStringLiteral("answer\n```\nuname -a\n```")}, 300));
    panel.composer()->setPlainText(QStringLiteral("a question in flight"));
    panel.send();
    QVERIFY(waitForKind(Kind::streaming));
    const int closed = m_server.clientClosedCount();
    // Clearing in the middle of the stream empties the panel right away but leaves the request
    // running.
    panel.clearConversation();
    QVERIFY(panel.messageBubbles().isEmpty());
    QVERIFY(panel.emptyState()->isVisible());

    // The request goes on: its answer and its commands show in the emptied
    // panel; the cleared entries do not come back.
    QVERIFY(waitForKind(Kind::result));
    // No connection was closed, so the clear did not cancel the request.
    QCOMPARE(m_server.clientClosedCount(), closed);
    QCOMPARE(panel.commandCards().size(), 1);
    QCOMPARE(panel.commandCards().first()->command(), QStringLiteral("uname -a"));
    const QString answer = QStringLiteral("Late answer\n```\nuname -a\n```");
    // The history holds only the late answer. The cleared question and the earlier pair do not
    // come back.
    QCOMPARE(m_f.assistant().conversationHistory(),
             (QList<AIMessage>{{AIMessage::Role::assistant, answer}}));
    QCOMPARE(panel.messageBubbles().size(), 1);
    QVERIFY(!panel.emptyState()->isVisible());
    QVERIFY(panel.clearAction()->isEnabled());
}

void AssistantViewsTest::conversationScrollsToTheNewestMessage()
{
    AIAssistantPanel panel(*m_f.viewModel);
    // Only 360 px tall, so a 12-line answer overflows the conversation area and it has to scroll.
    panel.resize(340, 360);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWidget* viewport = panel.conversationArea()->viewport();
    // Twelve copies of a line that wraps in the 340 px column, joined with line feeds.
    const QString longAnswer = QStringList(12, QStringLiteral("A line of the answer that wraps in the column.")).join('\n');
    for (int round = 0; round < 3; ++round) {
        m_server.enqueue(streamed({longAnswer}));
        panel.composer()->setPlainText(QStringLiteral("question %1").arg(round));
        panel.send();
        QVERIFY(waitForKind(Kind::result));
        // Each round adds a question and an answer: 2, 4, then 6 bubbles over rounds 0 to 2.
        QTRY_COMPARE(panel.messageBubbles().size(), 2 * (round + 1));
        PanelMessageBubble* newest = panel.messageBubbles().last();
        // Its bottom edge at the bottom of the area.
        QTRY_COMPARE(newest->mapTo(viewport, QPoint(0, newest->height())).y(), viewport->height());
    }
    // After three long rounds the scroll bar has moved off zero, so the checks above were made on
    // a scrolled view.
    QVERIFY(panel.conversationArea()->verticalScrollBar()->value() > 0);
}

void AssistantViewsTest::inspectorKeepsEachSessionsPanel()
{
    // A second fixture gives a second session and view model, to switch the inspector between.
    AssistantFixture other;
    QVERIFY(other.start());
    AIAssistantInspector inspector;
    inspector.resize(340, 600);
    inspector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&inspector));
    QVERIFY(inspector.isShowingNoSession());
    QVERIFY(inspector.noSessionView()->isVisible());
    QVERIFY(saveScreenshot(&inspector, QStringLiteral("assistant-no-session.png")));
    // The inspector column is bounded between 280 and 520 px wide and prefers 340.
    QVERIFY(inspector.minimumWidth() == 280 && inspector.maximumWidth() == 520 && inspector.sizeHint().width() == 340);

    inspector.setViewModel(m_f.viewModel.get());
    AIAssistantPanel* first = inspector.currentPanel();
    QVERIFY(first);
    // Half-typed text in the first session's composer marks that panel, so it can be recognised
    // after switching away and back.
    first->composer()->setPlainText(QStringLiteral("half a question"));
    inspector.setViewModel(other.viewModel.get());
    AIAssistantPanel* second = inspector.currentPanel();
    QVERIFY(second && second != first);
    QCOMPARE(&second->viewModel(), other.viewModel.get());
    // The other session gets its own panel with an empty composer, not the first panel reused.
    QCOMPARE(second->composer()->text(), QString());
    inspector.setViewModel(m_f.viewModel.get());
    QCOMPARE(inspector.currentPanel(), first);
    // Returning to the first view model brings back the same panel, still holding its unsent text.
    QCOMPARE(first->composer()->text(), QStringLiteral("half a question"));
    // A null view model puts the inspector back into its no-session view.
    inspector.setViewModel(nullptr);
    QVERIFY(inspector.isShowingNoSession());
    other.stop();
}

void AssistantViewsTest::commandSheetPillsStopCancelAndCards()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The sheet is created on the heap and deletes itself on close. The QPointer below becomes
    // null at that moment, which is how the test sees that it closed.
    auto* sheet = new AICommandInputSheet(*m_f.viewModel, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AICommandInputSheet> guard = sheet;
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Command Fennop"));
    // On opening, the prompt has focus, naturalToShell is selected, and the stop button is hidden
    // because nothing is streaming.
    QVERIFY(sheet->promptField()->hasFocus());
    QCOMPARE(sheet->selectedAction(), AIAction::naturalToShell);
    QVERIFY(!sheet->stopButton()->isVisible());

    // A blank prompt: the pill only selects; nothing is sent.
    const qsizetype before = m_server.requests().size();
    // A space, a line break and a space: blank once trimmed, so neither Return nor a pill sends
    // anything.
    sheet->promptField()->setPlainText(QStringLiteral(" \n "));
    QVERIFY(!sheet->sendButton()->isEnabled());
    QTest::keyClick(sheet->promptField(), Qt::Key_Return);
    // The third pill only changes the selected action to improveSafety and gives it the accent
    // style. The first pill loses its accent.
    QTest::mouseClick(sheet->pills().at(2), Qt::LeftButton);
    QCOMPARE(sheet->selectedAction(), AIAction::improveSafety);
    QVERIFY(AIGlassPillStyle::isAccent(sheet->pills().at(2)));
    QVERIFY(!AIGlassPillStyle::isAccent(sheet->pills().at(0)));
    QTest::qWait(100);
    QCOMPARE(m_server.requests().size(), before);

    // With text, each pill sends at once with its own action; the prompt and
    // the sheet stay.
    sheet->promptField()->setPlainText(QStringLiteral("  find big files  "));
    const QList<AICommandInputSheet::QuickAction> pills = AICommandInputSheet::quickActions();
    QCOMPARE(pills.size(), 3);
    // For pill i the request count becomes before + i + 1. Each request carries that pill's system
    // prompt and the text without its leading spaces, and the pill becomes the selected action.
    for (int i = 0; i < pills.size(); ++i) {
        QTest::mouseClick(sheet->pills().at(i), Qt::LeftButton);
        QVERIFY(waitForKind(Kind::result));
        QCOMPARE(m_server.requests().size(), before + i + 1);
        QCOMPARE(systemPrompt(m_server.requests().last()), AIActions::systemPrompt(pills[i].action));
        QVERIFY(userMessage(m_server.requests().last()).contains(QStringLiteral("find big files")));
        QVERIFY(!userMessage(m_server.requests().last()).contains(QStringLiteral("  find big files")));
        QCOMPARE(sheet->selectedAction(), pills[i].action);
    }
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->promptField()->text(), QStringLiteral("  find big files  "));

    // Stop: shown only while streaming; cancels, keeps the sheet and the prompt.
    m_server.enqueue(ScriptedHttpServer::Script().send(ScriptedHttpServer::contentEvent(QStringLiteral("partial")), 300).hang());
    int closed = m_server.clientClosedCount();
    QTest::keyClick(sheet->promptField(), Qt::Key_Return);
    // Return moves the assistant to loading at once, before any reply has arrived.
    QCOMPARE(m_f.assistant().state().kind, Kind::loading);
    QVERIFY(!sheet->stopButton()->isVisible());
    QVERIFY(sheet->statusRow());
    QVERIFY(waitForKind(Kind::streaming));
    QVERIFY(sheet->stopButton()->isVisible());
    QCOMPARE(sheet->streamingText()->text(), QStringLiteral("partial"));
    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    // Stop sets the state to idle right away. The connection closes later, so that part is waited
    // for.
    QCOMPARE(m_f.assistant().state().kind, Kind::idle);
    QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closed + 1; }, 5000));
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->stopButton()->isVisible());
    // After stop the sheet stays open, the stop button is hidden again, and the prompt keeps its
    // text.
    QCOMPARE(sheet->promptField()->text(), QStringLiteral("  find big files  "));

    // A card action runs the command and closes the sheet; the assistant
    // keeps its answer for the next sheet.
    m_server.enqueue(streamed({QStringLiteral("Try:\n```\necho SHEET_$((4+5))\n```")}));
    sheet->submit();
    QVERIFY(waitForKind(Kind::result));
    QCOMPARE(sheet->commandsCaption()->text(), QStringLiteral("Suggested command"));
    QCOMPARE(sheet->commandCards().size(), 1);
    QVERIFY(sheet->resultText()->text().startsWith(QStringLiteral("Try:")));
    QTest::mouseClick(sheet->commandCards().first()->runButton(), Qt::LeftButton);
    // The card's run button closes the sheet, and with WA_DeleteOnClose that deletes it and nulls
    // the guard.
    QVERIFY(waitUntil([&] { return !guard; }, 2000));
    QVERIFY(waitUntil([&] { return m_f.screen().contains(QStringLiteral("SHEET_9")); }, 10000));
    // Closing the sheet keeps the assistant's result, which the next sheet shows.
    QCOMPARE(m_f.assistant().state().kind, Kind::result);

    // Presented again: the same answer at once. Esc cancels a running
    // request, sets the assistant to idle and closes.
    sheet = new AICommandInputSheet(*m_f.viewModel, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    guard = sheet;
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // A new sheet shows the stored answer's card at once. Its prompt is empty and its action is
    // back to naturalToShell.
    QCOMPARE(sheet->commandCards().size(), 1);
    QCOMPARE(sheet->promptField()->text(), QString());
    QCOMPARE(sheet->selectedAction(), AIAction::naturalToShell);
    m_server.enqueue(ScriptedHttpServer::Script().send(ScriptedHttpServer::contentEvent(QStringLiteral("x"))).hang());
    closed = m_server.clientClosedCount();
    sheet->promptField()->setPlainText(QStringLiteral("anything"));
    sheet->submit();
    QVERIFY(waitForKind(Kind::streaming));
    // Escape during streaming cancels the request, sets the assistant to idle and closes the
    // sheet. The server then sees one more closed connection.
    QTest::keyClick(sheet->promptField(), Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !guard; }, 2000));
    QCOMPARE(m_f.assistant().state().kind, Kind::idle);
    QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closed + 1; }, 5000));

    // Disabled in the settings: the send button is off, but Return still
    // asks, and the assistant answers with its error, in red, sending nothing.
    m_f.defaults->setBool(AISettings::enabledKey, false);
    m_f.viewModel->configureAIFromSettings();
    sheet = new AICommandInputSheet(*m_f.viewModel, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    guard = sheet;
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    sheet->promptField()->setPlainText(QStringLiteral("list files"));
    QVERIFY(!sheet->sendButton()->isEnabled());
    const qsizetype sent = m_server.requests().size();
    QTest::keyClick(sheet->promptField(), Qt::Key_Return);
    // Return still asks the assistant, which sets the disabled error with the text shown in the
    // red row and sends nothing to the server.
    QCOMPARE(m_f.assistant().state(), AIAssistantState::error(AIAssistantViewModel::disabledMessage));
    QVERIFY(sheet->statusRow());
    QCOMPARE(sheet->statusRow()->kind(), AssistantStatusRow::Kind::error);
    QCOMPARE(sheet->statusRow()->text(), QStringLiteral("AI is disabled in Settings."));
    QTest::qWait(100);
    QCOMPARE(m_server.requests().size(), sent);
    // AI is turned back on so the later tests can send. The sheet's send button follows the
    // reloaded settings.
    m_f.defaults->setBool(AISettings::enabledKey, true);
    m_f.viewModel->configureAIFromSettings();
    QTRY_VERIFY(sheet->sendButton()->isEnabled());
    sheet->reject();
    QVERIFY(waitUntil([&] { return !guard; }, 2000));
}


void AssistantViewsTest::answerShowsCodeWithoutFencesAndBoundedCards()
{
    AIAssistantPanel panel(*m_f.viewModel);
    panel.resize(340, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // One hundred commands in all: the two fenced blocks at the top, plus inline steps 2 to 99 (98
    // commands).
    const int blocks = 100;
    QString answer = QStringLiteral("Clear the cache:\n\n```bash\nrm -rf ~/.cache/thumbnails\n```\n\n"
                                    "Then check the space:\n```sh\ndf -h\n```\n");
    for (int i = 2; i < blocks; ++i)
        answer += QStringLiteral("Step %1: ```echo step %1```\n").arg(i);
    answer += QStringLiteral("Done.");
    // Pieces cut anywhere, inside the fences too.
    QStringList pieces;
    // Pieces of 7 characters, cut without regard to the text, so fences and language tags are
    // split across pieces.
    for (qsizetype at = 0; at < answer.size(); at += 7)
        pieces << answer.mid(at, 7);
    QStringList arriving;
    // Records the streaming bubble's displayed text on every state change, so each partial
    // rendering can be checked afterwards.
    connect(&m_f.assistant(), &AIAssistantViewModel::stateChanged, &panel, [&] {
        if (panel.streamingBubble())
            arriving << panel.streamingBubble()->textView()->text();
    });
    m_server.enqueue(streamed(pieces, 3));
    panel.runQuickAction(AIAction::suggestCommand);
    // Thousands of pieces: a generous wait for slow (sanitized) builds.
    QVERIFY(waitForKind(Kind::result, 120000));

    // The message: the code without a fence line, while it arrived and after.
    QCOMPARE(panel.messageBubbles().size(), 1);
    PanelMessageBubble* message = panel.messageBubbles().last();
    QCOMPARE(message->content(), answer);
    const QString shown = message->textView()->text();
    // The fence lines and their bash and sh tags are gone. An inline fenced step shows as "Step 2:
    // echo step 2".
    QVERIFY2(shown.startsWith(QStringLiteral("Clear the cache:\n\nrm -rf ~/.cache/thumbnails\n\n"
                                             "Then check the space:\ndf -h\nStep 2: echo step 2\n")),
             qPrintable(shown.left(200)));
    QVERIFY(shown.endsWith(QStringLiteral("Step 99: echo step 99\nDone.")));
    QVERIFY(!shown.contains(QLatin1Char('`')));
    QVERIFY(!arriving.isEmpty());
    // Every partial rendering is free of backticks and is a prefix of the final text, so a
    // half-received fence never shows and nothing shown is later taken back.
    for (const QString& partial : std::as_const(arriving)) {
        QVERIFY2(!partial.contains(QLatin1Char('`')), qPrintable(partial.right(80)));
        QVERIFY2(shown.startsWith(partial), qPrintable(partial.right(80)));
    }

    // The cards: the first thirty, then a line for the rest.
    const QList<SuggestedCommandCard*> cards = panel.commandCards();
    // Cards stop at shownCardLimit: index 0 is rm, index 1 is df, and indexes 2 to 29 are steps 2
    // to 29. That makes thirty, ending at "echo step 29".
    QCOMPARE(cards.size(), SuggestedCommandsView::shownCardLimit);
    QCOMPARE(cards.first()->command(), QStringLiteral("rm -rf ~/.cache/thumbnails"));
    QCOMPARE(cards.at(1)->command(), QStringLiteral("df -h"));
    QCOMPARE(cards.last()->command(), QStringLiteral("echo step 29"));
    auto* commands = qobject_cast<SuggestedCommandsView*>(cards.first()->parentWidget());
    QVERIFY(commands && commands->moreLabel());
    // The remaining 100 − 30 = 70 commands are summed up in one line, with the number formatted
    // for the current locale.
    QCOMPARE(commands->moreLabel()->text(), SuggestedCommandsView::moreText(blocks - cards.size()));
    QVERIFY(commands->moreLabel()->text().contains(QLocale().toString(blocks - cards.size())));
    QTRY_VERIFY(commands->moreLabel()->isVisible());
    // The cap applies only to the cards. The assistant's state keeps all 100 commands.
    QCOMPARE(m_f.assistant().state().commands.size(), blocks);
    // Once the conversation has settled on the new message, the end of the cards in view.
    QTest::qWait(600);
    panel.conversationArea()->ensureWidgetVisible(commands->moreLabel(), 0, 40);
    QVERIFY(saveScreenshot(&panel, QStringLiteral("assistant-answer-many-commands.png")));

    // Copy still has the whole answer: every command is in the message.
    message->textView()->selectAll();
    // Clearing first means the comparison can only pass if copy really wrote the text.
    QGuiApplication::clipboard()->clear();
    message->textView()->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("echo step 99")));

    // An answer with a few commands has a card each and no such line.
    m_server.enqueue(streamed({QStringLiteral("```\nuptime\n```\n```bash\nwho\n```")}));
    panel.runQuickAction(AIAction::suggestCommand);
    QVERIFY(waitForKind(Kind::result));
    QCOMPARE(panel.commandCards().size(), 2);
    // With only two commands no summary line is created, and the text shows both commands without
    // fences: "uptime\nwho".
    QVERIFY(!qobject_cast<SuggestedCommandsView*>(panel.commandCards().first()->parentWidget())->moreLabel());
    QCOMPARE(panel.messageBubbles().last()->textView()->text(), QStringLiteral("uptime\nwho"));

    // The command sheet's answer text shows no fences either.
    m_server.enqueue(streamed({QStringLiteral("Try:\n```bash\nls -la\n```\nor not.")}));
    // The sheet sits on the stack with the panel as its parent, and it is closed with reject at
    // the end of the test.
    AICommandInputSheet sheet(*m_f.viewModel, &panel);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    sheet.promptField()->setPlainText(QStringLiteral("list files"));
    QTest::keyClick(sheet.promptField(), Qt::Key_Return);
    QVERIFY(waitForKind(Kind::result));
    QTRY_VERIFY(sheet.resultText());
    QCOMPARE(sheet.resultText()->text(), QStringLiteral("Try:\nls -la\nor not."));
    sheet.reject();
}

void AssistantViewsTest::answerWithCardsAtTwoSizes()
{
    AIAssistantPanel panel(*m_f.viewModel);
    // The first size is large: 520 px wide and 900 px tall, with three cards under a long answer.
    panel.resize(520, 900);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    m_server.enqueue(streamed(
        {QStringLiteral("The disk is almost full. Find the largest folders under /var:\n\n"
                        "```bash\nsudo du -xh /var --max-depth=2 2>/dev/null | sort -rh | head -n 20\n```\n\n"
                        "Old journal files often take the most room; keep the last two weeks:\n\n"
                        "```bash\nsudo journalctl --vacuum-time=2weeks\n```\n\n"
                        "Then check again:\n```sh\ndf -h /\n```")},
        50));
    panel.runQuickAction(AIAction::fixError);
    QVERIFY(waitForKind(Kind::result));
    QCOMPARE(panel.commandCards().size(), 3);
    // Resizes the panel, waits for the layout, scrolls the last card into view, then checks every
    // card against the viewport and saves a screenshot.
    const auto shot = [&](const QSize& size, const QString& name) {
        panel.resize(size);
        QTest::qWait(600);
        // The cards, below the answer, in view.
        QTRY_VERIFY(panel.commandCards().last()->isVisible());
        panel.conversationArea()->ensureWidgetVisible(panel.commandCards().last(), 0, 20);
        QApplication::processEvents();
        // Nothing of a card runs out of the panel, and the texts are whole.
        for (SuggestedCommandCard* card : panel.commandCards()) {
            QVERIFY(card->width() <= panel.conversationArea()->viewport()->width());
            SelectableTextView* text = card->commandView();
            // A command's text fits its view, to within 1 px of rounding, so no line is cut off.
            QVERIFY(text->document()->size().height() <= text->height() + 1);
        }
        QVERIFY(saveScreenshot(&panel, name));
    };
    shot(QSize(520, 900), QStringLiteral("assistant-answer-cards-large.png"));
    // A QVERIFY inside the lambda only returns from the lambda, so the test checks whether it
    // failed before going on to the second size.
    if (QTest::currentTestFailed())
        return;
    // The small size is 280 px wide, the inspector's minimum width checked in
    // inspectorKeepsEachSessionsPanel.
    shot(QSize(280, 560), QStringLiteral("assistant-answer-cards-small.png"));
}

BRISVANE_TEST_MAIN(AssistantViewsTest)
#include "tst_assistantviews.moc"
