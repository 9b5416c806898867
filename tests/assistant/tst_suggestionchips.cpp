// The failed-command chips over a real local shell: a command proceeded from
// the safety alert that fails with "Permission denied" raises them; what
// each chip asks or types; taps leave them up; a narrow pane scrolls them.

#include "support/AssistantFixture.h"

#include "assistant/AISuggestionChips.h"
#include "assistant/ChipButton.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

// The slots share one fixture and one failing command, and QtTest runs them in declaration order,
// so each later slot works on the session that the earlier ones leave behind.
class SuggestionChipsTest : public QObject
{
    Q_OBJECT

    AssistantFixture m_fixture;
    // The command line that both the proceed test and the sudo retry use; initTestCase sets it.
    QString m_failing;

private Q_SLOTS:
    void initTestCase()
    {
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
        QVERIFY(m_fixture.start());
        // The script is written without execute permission, so running it fails with "Permission
        // denied", the failure that raises the chips.
        QVERIFY(AssistantFixture::writeNonExecutableScript(m_fixture.dir.filePath(QStringLiteral("not-executable.sh"))));
        // The rule table holds it back (a recursive delete of nothing).
        m_fixture.viewModel->runCommand(QStringLiteral("cd '%1' && echo IN_$((3*3))").arg(m_fixture.dir.path()));
        // The screen echoes the command as typed, "$((3*3))" included, so only the shell's own
        // output can contain IN_9; seeing it shows the cd ran and the shell is ready.
        QVERIFY(m_fixture.waitForScreen(QStringLiteral("IN_9")));
        // The rm's errors go to /dev/null, so the script's error is the only one on screen, and
        // ";" runs the script even though rm fails.
        m_failing = QStringLiteral("rm -r none 2>/dev/null; ./not-executable.sh");
    }

    void cleanupTestCase() { m_fixture.stop(); }

    void failedProceedRaisesTheChips()
    {
        TerminalViewModel& session = *m_fixture.viewModel;
        session.runCommand(m_failing);
        // The command must stop at the safety alert rather than run straight away.
        QVERIFY(session.isShowingSafetyAlert());
        session.proceedWithPendingCommand();
        QVERIFY(m_fixture.waitForScreen(QStringLiteral("Permission denied")));
        // The chips come up some time after the failure output appears, hence the two-second wait.
        QVERIFY(waitUntil([&] { return session.isSuggestionChipsVisible(); }, 2000));
    }

    void chipsInOrder()
    {
        AISuggestionChips chips(*m_fixture.viewModel);
        QCOMPARE(chips.heading()->text(), QStringLiteral("Command Failed"));
        QStringList titles;
        for (ChipButton* chip : chips.chips())
            titles << chip->text();
        // The chips are compared in their displayed order, not just as a set.
        QCOMPARE(titles, (QStringList{"Fix this", "Explain error", "Retry with sudo", "Show logs"}));
    }

    void retryWithSudoTypesTheCommandThatRan()
    {
        TerminalViewModel& session = *m_fixture.viewModel;
        AISuggestionChips chips(session);
        // Focus is cleared first, so the true value checked after the tap can only have come from
        // the tap.
        session.setTerminalFocusRequested(false);
        QTest::mouseClick(chips.chip(QStringLiteral("Retry with sudo")), Qt::LeftButton);
        const QString typed = QStringLiteral("sudo ") + m_failing;
        // For example, the input becomes "sudo rm -r none 2>/dev/null; ./not-executable.sh", the
        // exact line that ran, and it is typed but not run.
        QCOMPARE(session.commandInput(), typed);
        QVERIFY(session.terminalFocusRequested());
        QVERIFY(m_fixture.waitForScreen(typed));
        QVERIFY(session.isSuggestionChipsVisible());
        session.sendText(QStringLiteral("\x15")); // the typed line is not run
    }

    void askingChips_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("panelVisible");
        QTest::addColumn<QString>("prompt"); // the user request sent; empty: none
        QTest::addColumn<bool>("popoverOpens");
        // In these rows only "Fix this" sends a "User request:" line; the other chips open the
        // popover only while the AI panel is hidden.
        QTest::newRow("fix, panel hidden") << "Fix this" << false << "Fix this command error" << false;
        QTest::newRow("explain, panel hidden") << "Explain error" << false << "" << true;
        QTest::newRow("explain, panel shown") << "Explain error" << true << "" << false;
        QTest::newRow("logs, panel hidden") << "Show logs" << false << "" << true;
    }

    void askingChips()
    {
        QFETCH(QString, chip);
        QFETCH(bool, panelVisible);
        QFETCH(QString, prompt);
        QFETCH(bool, popoverOpens);
        TerminalViewModel& session = *m_fixture.viewModel;
        session.setIsAIPanelVisible(panelVisible);
        session.setIsAIPopoverVisible(false);
        // A tap leaves the chips as they were.
        session.setIsSuggestionChipsVisible(true);
        AISuggestionChips chips(session);
        // Each tap is expected to add exactly one request to the scripted server's log.
        const qsizetype before = m_fixture.server.requests().size();
        QTest::mouseClick(chips.chip(chip), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_fixture.server.requests().size() == before + 1; }, 5000));
        const QString sent = ScriptedHttpServer::userMessage(m_fixture.server.requests().last());
        // An empty prompt means the request must carry no "User request:" line at all; otherwise
        // it must begin with that line, ending in a newline.
        if (prompt.isEmpty())
            QVERIFY2(!sent.contains(QStringLiteral("User request:")), qPrintable(sent.left(200)));
        else
            QVERIFY2(sent.startsWith(QStringLiteral("User request: ") + prompt + QLatin1Char('\n')),
                     qPrintable(sent.left(200)));
        QCOMPARE(session.isAIPopoverVisible(), popoverOpens);
        QVERIFY(session.isSuggestionChipsVisible());
        // This row's reply must finish before the next row counts requests.
        QVERIFY(waitUntil([&] { return !m_fixture.assistant().state().isBusy(); }, 5000));
        // Both visibilities are reset so the next row starts hidden.
        session.setIsAIPopoverVisible(false);
        session.setIsAIPanelVisible(false);
    }

    void narrowRowScrollsSideways()
    {
        AISuggestionChips chips(*m_fixture.viewModel);
        // At 200 px the four chips cannot fit, so the row must scroll; a scroll bar maximum above
        // zero proves it does.
        chips.resize(200, chips.sizeHint().height());
        chips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chips));
        QVERIFY(chips.chipRow()->horizontalScrollBar()->maximum() > 0);
        const QPoint headingAt = chips.heading()->pos();
        chips.chipRow()->horizontalScrollBar()->setValue(chips.chipRow()->horizontalScrollBar()->maximum());
        // The heading stays in place while the row scrolls to its end, so only the chips scroll.
        QCOMPARE(chips.heading()->pos(), headingAt);
        chips.chipRow()->horizontalScrollBar()->setValue(0);
        // The row is scrolled back and the chips widened before the screenshot.
        chips.resize(520, chips.sizeHint().height());
        QTest::qWait(50);
        QVERIFY(saveScreenshot(&chips, QStringLiteral("suggestion-chips.png")));
    }
};

BRISVANE_TEST_MAIN(SuggestionChipsTest)
#include "tst_suggestionchips.moc"
