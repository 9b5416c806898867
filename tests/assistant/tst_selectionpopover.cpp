// The selection popover over a real local shell and a real streaming server:
// the preview of a long selection and the request that carries all of it,
// the answer's states and cards, Back giving up the request, Done leaving it
// to finish, and the error state.

#include "support/AssistantFixture.h"

#include "assistant/AIActionButton.h"
#include "assistant/AISelectionPopover.h"
#include "assistant/OpenSettingsButton.h"
#include "assistant/SuggestedCommandCard.h"
#include "assistant/SuggestedCommandsView.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "widgets/SelectableTextView.h"

#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>

namespace {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// These are the four actions every popover here is given. Their order is the order the button
// titles are checked in.
const QList<AIAction> paneActions{AIAction::explain, AIAction::fixError, AIAction::suggestCommand,
                                  AIAction::summarize};

} // namespace

// Tests run in order over one fixture that initTestCase starts. init() cancels any request left by
// the previous test and hides the assistant panel before each test.
class SelectionPopoverTest : public QObject
{
    Q_OBJECT

    AssistantFixture m_fixture;

    // Builds and shows a popover over the fixture's view model. The caller owns it through the
    // returned pointer.
    std::unique_ptr<AISelectionPopover> popover(const QString& selection)
    {
        auto sheet = std::make_unique<AISelectionPopover>(selection, *m_fixture.viewModel, paneActions);
        sheet->show();
        return sheet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test function of the class, so no test here runs
        // without a local shell.
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
        QVERIFY(m_fixture.start());
    }

    void cleanupTestCase() { m_fixture.stop(); }

    void init()
    {
        m_fixture.assistant().cancelCurrentRequest();
        m_fixture.viewModel->setIsAIPanelVisible(false);
    }

    void longSelectionPreviewsFiveHundredAndSendsAll()
    {
        // 2,000 characters as the user sees them; each "é" here is two code
        // points, so a cut by code units would show fewer.
        QString selection;
        for (int i = 0; selection.size() < 4000; ++i)
            selection += QStringLiteral("ne\u0301 %1 ").arg(i % 10);
        while (graphemeCount(selection) > 2000)
            selection.chop(1);
        QCOMPARE(graphemeCount(selection), 2000);

        // The answer is queued before the popover opens. Its first chunk is prose only and the
        // second holds the fenced bash block, so text shows before any card.
        m_fixture.server.enqueue(AssistantFixture::answer(
            {QStringLiteral("It lists "), QStringLiteral("numbers.\n```bash\nseq 1 3\n```")}, 150));
        const auto sheet = popover(selection);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("AI Assistant"));
        const QString preview = sheet->previewView()->toPlainText();
        // The preview is cut to 500 grapheme clusters and must be an exact prefix of the
        // 2,000-cluster selection.
        QCOMPARE(graphemeCount(preview), 500);
        QVERIFY(selection.startsWith(preview));
        // The preview reaches previewMaximumHeight only after layout, so its height is polled.
        QVERIFY(waitUntil([&] { return sheet->previewView()->height() == AISelectionPopover::previewMaximumHeight; }, 2000));

        // The actions, in order; Back shows only once one is picked.
        QCOMPARE(sheet->actionButtons().size(), 4);
        QStringList titles;
        for (AIActionButton* button : sheet->actionButtons())
            titles << button->text();
        QCOMPARE(titles, (QStringList{"Explain", "Fix Error", "Suggest Command", "Summarize"}));
        QVERIFY(!sheet->backButton()->isVisible());
        QVERIFY(sheet->doneButton()->isVisible());

        const qsizetype before = m_fixture.server.requests().size();
        // Clicking the first button picks Explain, and the sheet shows the thinking label before
        // any chunk arrives.
        QTest::mouseClick(sheet->actionButtons().first(), Qt::LeftButton);
        QCOMPARE(sheet->selectedAction(), AIAction::explain);
        QVERIFY(sheet->backButton()->isVisible());
        QVERIFY(sheet->thinkingLabel()->isVisible());
        QCOMPARE(sheet->thinkingLabel()->text(), QStringLiteral("Thinking\u2026"));

        QVERIFY(waitUntil([&] { return sheet->answerView()->isVisible(); }, 5000));
        QCOMPARE(sheet->answerView()->text().trimmed(), QStringLiteral("It lists"));
        // The caption stays hidden while only prose has arrived and appears together with the
        // first card.
        QVERIFY(!sheet->commandsCaption()->isVisible());
        QVERIFY(waitUntil([&] { return !sheet->commandCards().isEmpty(); }, 5000));
        QVERIFY(sheet->commandsCaption()->isVisible());
        QCOMPARE(sheet->commandsCaption()->text(), QStringLiteral("Command actions"));
        QCOMPARE(sheet->commandCards().size(), 1);
        // The fenced block becomes one card, whose command is the block's body without the fence.
        QCOMPARE(sheet->commandCards().first()->command(), QStringLiteral("seq 1 3"));
        QVERIFY(sheet->answerView()->text().startsWith(QStringLiteral("It lists numbers.")));

        // Exactly one request was made. Its user message carries the whole selection in a fenced
        // block, not the 500-cluster preview. On failure, the first 300 characters are printed.
        QCOMPARE(m_fixture.server.requests().size(), before + 1);
        const QString sent = ScriptedHttpServer::userMessage(m_fixture.server.requests().last());
        QVERIFY2(sent.contains(QStringLiteral("Selected text:\n```\n") + selection + QStringLiteral("\n```")),
                 qPrintable(sent.left(300)));

        QWidget* window = sheet.get();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(saveScreenshot(sheet.get(), QStringLiteral("selection-popover-answer.png")));
    }

    // With an empty selection, the preview is empty and the request leaves out the "Selected
    // text:" block. The assistant must still reach the result state.
    void emptySelectionAsksWithNone()
    {
        const auto sheet = popover(QString());
        QVERIFY(sheet->previewView()->toPlainText().isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QTest::qWait(50);
        QVERIFY(saveScreenshot(sheet.get(), QStringLiteral("selection-popover-empty.png")));
        QCOMPARE(sheet->actionButtons().size(), 4);
        const qsizetype before = m_fixture.server.requests().size();
        sheet->pickAction(AIAction::summarize);
        QVERIFY(waitUntil([&] { return m_fixture.server.requests().size() == before + 1; }, 5000));
        QVERIFY(!ScriptedHttpServer::userMessage(m_fixture.server.requests().last())
                     .contains(QStringLiteral("Selected text:")));
        QVERIFY(waitUntil([&] { return m_fixture.assistant().state().kind == AIAssistantState::Kind::result; },
                          5000));
    }

    void backGivesUpTheRequest()
    {
        // The script sends one chunk and then hangs, so the request stays streaming until the
        // client gives it up.
        m_fixture.server.enqueue(ScriptedHttpServer::Script()
                                     .send(ScriptedHttpServer::contentEvent(QStringLiteral("Partly")))
                                     .hang());
        const auto sheet = popover(QStringLiteral("some output"));
        // clientClosedCount is read first, so Back must add exactly one closed connection.
        const int closedBefore = m_fixture.server.clientClosedCount();
        sheet->pickAction(AIAction::fixError);
        QVERIFY(waitUntil([&] { return m_fixture.assistant().state().kind == AIAssistantState::Kind::streaming; },
                          5000));
        QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        QVERIFY(!sheet->selectedAction());
        QVERIFY(sheet->actionButtons().first()->isVisible());
        QVERIFY(!sheet->backButton()->isVisible());
        // The assistant is idle right after Back, before the server has seen the connection close.
        QCOMPARE(m_fixture.assistant().state(), AIAssistantState::idle());
        QVERIFY(waitUntil([&] { return m_fixture.server.clientClosedCount() == closedBefore + 1; }, 5000));
        QVERIFY(sheet->isVisible());

        // Back with nothing running leaves the assistant alone.
        QSignalSpy changes(&m_fixture.assistant(), &AIAssistantViewModel::stateChanged);
        // After this run ends, the state is forced to idle and the spy cleared, so a stateChanged
        // emitted by goBack with nothing running would be counted.
        sheet->pickAction(AIAction::explain);
        QVERIFY(waitUntil([&] { return m_fixture.assistant().state().kind == AIAssistantState::Kind::result; },
                          5000));
        m_fixture.assistant().setState(AIAssistantState::idle());
        changes.clear();
        sheet->goBack();
        QCOMPARE(changes.count(), 0);
    }

    void doneLetsTheAnswerFinish()
    {
        m_fixture.server.enqueue(
            AssistantFixture::answer({QStringLiteral("First "), QStringLiteral("then the rest.")}, 300));
        const auto sheet = popover(QStringLiteral("x"));
        sheet->pickAction(AIAction::explain);
        QVERIFY(waitUntil([&] { return m_fixture.assistant().state().kind == AIAssistantState::Kind::streaming; },
                          5000));
        // Done is clicked mid-stream. It hides the sheet with Accepted, but the request keeps
        // running.
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        QVERIFY(waitUntil([&] { return m_fixture.assistant().state().kind == AIAssistantState::Kind::result; },
                          5000));
        // The full text reaches both the state and the last history entry, which shows that Done
        // did not cancel.
        QCOMPARE(m_fixture.assistant().state().text, QStringLiteral("First then the rest."));
        QCOMPARE(m_fixture.assistant().conversationHistory().last().content,
                 QStringLiteral("First then the rest."));
    }

    // Many commands: thirty cards and a line for the rest; the answer shows
    // them all, without fences.
    void manyCommandsStopAtThirtyCards()
    {
        const int commands = 45;
        QString answer;
        for (int i = 0; i < commands; ++i)
            answer += QStringLiteral("```bash\necho %1\n```\n").arg(i);
        m_fixture.server.enqueue(AssistantFixture::answer({answer}, 0));
        const auto sheet = popover(QStringLiteral("x"));
        sheet->pickAction(AIAction::suggestCommand);
        QVERIFY(waitUntil([&] { return !sheet->commandCards().isEmpty(); }, 5000));
        // The card count equals shownCardLimit, and the last card is echo 29, so the cards follow
        // the order of the answer.
        QCOMPARE(sheet->commandCards().size(), SuggestedCommandsView::shownCardLimit);
        QCOMPARE(sheet->commandCards().last()->command(), QStringLiteral("echo 29"));
        // moreText receives 45 minus shownCardLimit, which is 15 with the thirty-card limit.
        const QString more = SuggestedCommandsView::moreText(commands - SuggestedCommandsView::shownCardLimit);
        // Scans every QLabel child for a visible one whose text equals the "more" text.
        // QTRY_VERIFY retries until it appears or Qt Test's default timeout ends.
        const auto showsMore = [&] {
            const QList<QLabel*> labels = sheet->findChildren<QLabel*>();
            return std::any_of(labels.cbegin(), labels.cend(),
                               [&](QLabel* label) { return label->text() == more && label->isVisible(); });
        };
        QTRY_VERIFY(showsMore());
        const QString shown = sheet->answerView()->text();
        QVERIFY(!shown.contains(QLatin1Char('`')));
        // Fences are removed but each command line is kept, so the text runs from echo 0 to echo
        // 44.
        QVERIFY(shown.startsWith(QStringLiteral("echo 0\necho 1\n")));
        QVERIFY(shown.endsWith(QStringLiteral("echo 44")));
    }

    void cardActionsCloseTheSheet_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Run") << "run";
        QTest::newRow("Insert") << "insert";
        QTest::newRow("Copy") << "copy";
    }

    // Each row presses one card button and checks its effect on the screen, the input line or the
    // clipboard. The clipboard is set to "before" first, so a copy shows as a change.
    void cardActionsCloseTheSheet()
    {
        QFETCH(QString, button);
        // The shell computes the marker, so only a run command shows it.
        const QString marker = QStringLiteral("CARD_%1_").arg(button);
        // For the run row the command is echo CARD_run_$((6*7)). CARD_run_42 appears only once the
        // shell evaluates it, while inserted text keeps the unexpanded $((6*7)).
        const QString command = QStringLiteral("echo %1$((6*7))").arg(marker);
        m_fixture.server.enqueue(AssistantFixture::answer(
            {QStringLiteral("Try:\n```bash\n") + command + QStringLiteral("\n```")}, 0));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const auto sheet = popover(QStringLiteral("x"));
        sheet->pickAction(AIAction::suggestCommand);
        QVERIFY(waitUntil([&] { return sheet->commandCards().size() == 1; }, 5000));
        SuggestedCommandCard* card = sheet->commandCards().first();
        QPushButton* target = button == "run" ? card->runButton()
            : button == "insert"              ? card->insertButton()
                                              : card->copyButton();
        QTest::mouseClick(target, Qt::LeftButton);
        // Every card action closes the sheet.
        QVERIFY(!sheet->isVisible());

        if (button == "run") {
            QVERIFY(m_fixture.waitForScreen(marker + QStringLiteral("42")));
            // Run sends the command straight to the shell and leaves the command input empty.
            QVERIFY(m_fixture.viewModel->commandInput().isEmpty());
        } else if (button == "insert") {
            // Insert fills the command input, asks for terminal focus and types the line on
            // screen. The 300 ms wait gives an unwanted run time to print the marker.
            QCOMPARE(m_fixture.viewModel->commandInput(), command);
            QVERIFY(m_fixture.viewModel->terminalFocusRequested());
            QVERIFY(m_fixture.waitForScreen(command));
            QTest::qWait(300);
            QVERIFY(!m_fixture.screen().contains(marker + QStringLiteral("42")));
            m_fixture.viewModel->sendText(QStringLiteral("\x15")); // clears the typed line
        } else {
            // Copy puts only the command as plain text on the clipboard, with text/plain as the
            // sole format.
            QCOMPARE(QGuiApplication::clipboard()->text(), command);
            QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
        }
    }

    // With the assistant disabled in the fixture's defaults, pickAction shows disabledMessage in
    // the error label at once, along with the settings button. The injected action counts that
    // button's clicks.
    void errorShowsTheMessageAndTheWayToSettings()
    {
        int opened = 0;
        OpenSettingsButton::setOpenSettingsAction([&opened] { ++opened; });
        m_fixture.defaults->setBool(AISettings::enabledKey, false);
        const auto sheet = popover(QStringLiteral("x"));
        sheet->pickAction(AIAction::explain);
        QVERIFY(sheet->errorLabel()->isVisible());
        QCOMPARE(sheet->errorLabel()->text(), AIAssistantViewModel::disabledMessage);
        QCOMPARE(sheet->errorLabel()->palette().color(QPalette::WindowText).name(), QStringLiteral("#ff3b30"));
        QVERIFY(sheet->openSettingsButton()->isVisible());
        QCOMPARE(sheet->openSettingsButton()->text(), QStringLiteral("Open Settings"));
        QTest::mouseClick(sheet->openSettingsButton(), Qt::LeftButton);
        QCOMPARE(opened, 1);
        // Back, then another action, works as before.
        sheet->goBack();
        QVERIFY(sheet->actionButtons().first()->isVisible());
        // The setting and the settings action are restored so they do not carry into tests run
        // after this one.
        m_fixture.defaults->setBool(AISettings::enabledKey, true);
        OpenSettingsButton::setOpenSettingsAction({});
    }
};

BRISVANE_TEST_MAIN(SelectionPopoverTest)
#include "tst_selectionpopover.moc"
