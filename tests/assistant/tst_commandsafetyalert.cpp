// The safety alert: what each level shows, that each answer calls its action
// once and closes the sheet (Escape and closing count as Cancel, Return as
// nothing), a long command that scrolls, and the alert of a real session
// raised by the rule table before Run sends a command, also for commands
// behind wrappers such as bash -c.

#include "support/AssistantFixture.h"

#include "ai/CommandSafetyRules.h"
#include "assistant/AICommandSafetyAlert.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "widgets/SelectableTextView.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

class CommandSafetyAlertTest : public QObject
{
    Q_OBJECT

    AssistantFixture m_fixture;

private Q_SLOTS:
    void levels_data()
    {
        QTest::addColumn<SafetyLevel>("level");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("color");
        QTest::newRow("danger") << SafetyLevel::danger << "Dangerous Command"
                                << "This action may be irreversible." << "#ff3b30";
        QTest::newRow("warning") << SafetyLevel::warning << "Potentially Risky Command"
                                 << "Proceed with caution." << "#e67e00";
    }

    // The alert is built directly from a SafetyWarning, so the rule table is not consulted and the
    // level comes from the data row. All three callbacks are empty because no button is pressed.
    void levels()
    {
        QFETCH(SafetyLevel, level);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, color);
        const SafetyWarning warning{QStringLiteral("sudo rm -rf /var/cache/app"), level,
                                    QStringLiteral("Deletes folders with everything in them.")};
        AICommandSafetyAlert alert(warning, {}, {}, {});
        alert.show();
        QCOMPARE(alert.windowTitle(), QStringLiteral("Safety Warning"));
        QCOMPARE(alert.titleLabel()->text(), title);
        // The level's colour is read from the title label's palette, WindowText role, so the alert
        // must set it there to pass.
        QCOMPARE(alert.titleLabel()->palette().color(QPalette::WindowText).name(), color);
        QCOMPARE(alert.subtitleLabel()->text(), subtitle);
        QCOMPARE(alert.commandView()->text(), warning.command);
        // The command view must accept mouse selection and the reason view must not. Both are
        // tested as bits of textInteractionFlags().
        QVERIFY(alert.commandView()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(alert.reasonView()->text(), warning.reason);
        QVERIFY(!(alert.reasonView()->textInteractionFlags() & Qt::TextSelectableByMouse));
        QCOMPARE(alert.suggestButton()->text(), QStringLiteral("Let AI Suggest Safer Alternative"));
        QCOMPARE(alert.proceedButton()->text(), QStringLiteral("Proceed Anyway"));
        QCOMPARE(alert.cancelButton()->text(), QStringLiteral("Cancel"));
        // Top to bottom, each as wide as the others.
        QVERIFY(alert.suggestButton()->y() < alert.proceedButton()->y());
        QVERIFY(alert.proceedButton()->y() < alert.cancelButton()->y());
        QCOMPARE(alert.proceedButton()->width(), alert.suggestButton()->width());
        // The sheet must be exposed before the screenshot so that the grab shows a mapped, painted
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        // The data tag names the file, so the "danger" row writes safety-alert-danger-light.png.
        QVERIFY(saveScreenshot(&alert, QStringLiteral("safety-alert-%1-light.png")
                                           .arg(QString::fromLatin1(QTest::currentDataTag()))));
    }

    // Each row names how the sheet is answered, the one callback that must have run and the
    // QDialog result. The escape and close rows expect the cancel callback and Rejected, the same
    // as the Cancel button.
    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("called");
        QTest::addColumn<int>("result");
        QTest::newRow("suggest") << "suggest" << "suggest" << int(QDialog::Accepted);
        QTest::newRow("proceed") << "proceed" << "proceed" << int(QDialog::Accepted);
        QTest::newRow("cancel") << "cancel" << "cancel" << int(QDialog::Rejected);
        QTest::newRow("escape") << "escape" << "cancel" << int(QDialog::Rejected);
        QTest::newRow("close") << "close" << "cancel" << int(QDialog::Rejected);
    }

    // The lambdas are passed in the order proceed, suggest, cancel. Each appends its own name to
    // calls, so a callback that ran twice would leave two entries.
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(QString, called);
        QFETCH(int, result);
        QStringList calls;
        AICommandSafetyAlert alert(SafetyWarning{QStringLiteral("git push --force"), SafetyLevel::warning,
                                                 QStringLiteral("Overwrites the branch.")},
                                   [&] { calls << "proceed"; }, [&] { calls << "suggest"; },
                                   [&] { calls << "cancel"; });
        // open() shows the sheet window-modal and returns at once, so the test can go on sending
        // events. exec() would block here.
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));

        // Return answers nothing: no button is the default.
        QTest::keyClick(&alert, Qt::Key_Return);
        // Both checks come before the chosen answer, so any callback fired by Return would already
        // be in calls.
        QVERIFY(alert.isVisible());
        QVERIFY(calls.isEmpty());

        // The final else covers the "close" row. QDialog's close event rejects a visible dialog,
        // which routes it to the cancel path.
        if (how == "suggest")
            QTest::mouseClick(alert.suggestButton(), Qt::LeftButton);
        else if (how == "proceed")
            QTest::mouseClick(alert.proceedButton(), Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(alert.cancelButton(), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(&alert, Qt::Key_Escape);
        else
            alert.close();
        // The sheet is hidden after every answer. result() is Accepted for suggest and proceed,
        // and Rejected for the three cancel paths.
        QVERIFY(!alert.isVisible());
        QCOMPARE(alert.result(), result);
        // A later close by the presenter does not answer a second time.
        alert.reject();
        // calls must hold exactly one name. The reject() just above must not add a second
        // "cancel", even in rows that already cancelled.
        QCOMPARE(calls, QStringList{called});
    }

    void longCommandWrapsAndScrolls()
    {
        // The 400 paths run from 33 to 35 characters each, giving 10×33 + 90×34 + 300×35 + 6 =
        // 13,896 characters. The reason is 200 'x' characters with no space to break at.
        QString command = QStringLiteral("rm -rf");
        for (int i = 0; i < 400; ++i)
            command += QStringLiteral(" /srv/data/project-%1/build-output").arg(i);
        AICommandSafetyAlert alert(SafetyWarning{command, SafetyLevel::warning, QString(200, QLatin1Char('x'))},
                                   {}, {}, {});
        alert.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        // The sheet's height is capped by maximumSheetHeight, so the long text must go into the
        // scroll area. A positive vertical maximum shows that it scrolls.
        QVERIFY(alert.height() <= AICommandSafetyAlert::maximumSheetHeight);
        QVERIFY(alert.scrollArea()->verticalScrollBar()->maximum() > 0);
        // A horizontal maximum of 0 means no content is wider than the viewport, even with the
        // unbroken 200-character reason.
        QCOMPARE(alert.scrollArea()->horizontalScrollBar()->maximum(), 0);
        // Both views are narrower than the sheet, so neither pushed the layout wider than the
        // window.
        QVERIFY(alert.commandView()->width() < alert.width());
        QVERIFY(alert.reasonView()->width() < alert.width());
    }

    // Given no warning, the sheet has no title or buttons, yet Escape must still run the cancel
    // callback exactly once.
    void withoutAWarningTheSheetIsEmptyAndClosingCancels()
    {
        int cancelled = 0;
        AICommandSafetyAlert alert(std::nullopt, {}, {}, [&] { ++cancelled; });
        QVERIFY(!alert.titleLabel());
        QVERIFY(!alert.proceedButton());
        alert.open();
        QTest::keyClick(&alert, Qt::Key_Escape);
        QCOMPARE(cancelled, 1);
    }

    // This test runs against a real local shell started by the fixture. runCommand checks the text
    // with CommandSafetyRules: it either sends the command at once, or holds it as pendingCommand
    // with a pendingSafetyWarning until an alert answers.
    void runChecksWithTheRuleTable()
    {
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
        // The fixture started here stays up for wrappedCommandsAreHeldBack and is stopped only in
        // cleanupTestCase.
        QVERIFY(m_fixture.start());
        TerminalViewModel& session = *m_fixture.viewModel;

        // No rule matches: it runs at once.
        session.runCommand(QStringLiteral("echo PLAIN_$((2+3))"));
        // PLAIN_5 can only appear if the shell expanded $((2+3)), so seeing it proves the command
        // ran rather than just being echoed.
        QVERIFY(!session.isShowingSafetyAlert());
        QVERIFY(m_fixture.waitForScreen(QStringLiteral("PLAIN_5")));

        // Defining a fork bomb (never called here) is held back as a danger;
        // Cancel sends nothing.
        const QString bomb = QStringLiteral("bomb() { bomb | bomb & }; echo HELD_$((6*7))");
        // The function is defined but never invoked. HELD_42 appears only if the shell evaluates
        // $((6*7)), so its absence later shows that nothing was sent.
        session.runCommand(bomb);
        QVERIFY(session.isShowingSafetyAlert());
        QCOMPARE(session.pendingCommand(), bomb);
        {
            // forSession builds the alert from the session's pending warning with no parent. The
            // unique_ptr deletes it when the block ends.
            std::unique_ptr<AICommandSafetyAlert> alert(AICommandSafetyAlert::forSession(session, nullptr));
            QCOMPARE(alert->titleLabel()->text(), QStringLiteral("Dangerous Command"));
            QCOMPARE(alert->commandView()->text(), bomb);
            // The reason shown must be the one the rule table returns for this same text.
            QCOMPARE(alert->reasonView()->text(), CommandSafetyRules::match(bomb)->reason);
            alert->open();
            QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);
        }
        QVERIFY(!session.isShowingSafetyAlert());
        QVERIFY(session.pendingCommand().isEmpty());
        // The test waits 400 ms for late output before checking that HELD_42 never reached the
        // screen.
        QTest::qWait(400);
        QVERIFY(!m_fixture.screen().contains(QStringLiteral("HELD_42")));

        // Proceed sends exactly the held command.
        session.runCommand(bomb);
        {
            // The same command is held again because the earlier Cancel cleared the pending state.
            std::unique_ptr<AICommandSafetyAlert> alert(AICommandSafetyAlert::forSession(session, nullptr));
            alert->open();
            QTest::mouseClick(alert->proceedButton(), Qt::LeftButton);
            QVERIFY(!alert->isVisible());
        }
        QVERIFY(!session.isShowingSafetyAlert());
        // HELD_42 on screen shows that the held text was sent and evaluated by the shell.
        QVERIFY(m_fixture.waitForScreen(QStringLiteral("HELD_42")));

        // The safer alternative asks the assistant and opens the command
        // sheet; the command is not sent.
        const QString risky = QStringLiteral("rm -r /tmp/brisvane-none-$((1+1))-GONE");
        // The marker none-2-GONE appears only if the shell expands $((1+1)). The check after the
        // request relies on that.
        session.runCommand(risky);
        QCOMPARE(session.pendingSafetyWarning()->level, SafetyLevel::warning);
        // The request count is taken before the click, so the single new assistant request can be
        // told apart.
        const qsizetype before = m_fixture.server.requests().size();
        {
            std::unique_ptr<AICommandSafetyAlert> alert(AICommandSafetyAlert::forSession(session, nullptr));
            QCOMPARE(alert->titleLabel()->text(), QStringLiteral("Potentially Risky Command"));
            alert->open();
            QTest::mouseClick(alert->suggestButton(), Qt::LeftButton);
        }
        QVERIFY(session.isAIInputSheetVisible());
        QVERIFY(!session.isShowingSafetyAlert());
        // The request reaches the scripted server asynchronously, so the count is polled for up to
        // 5 seconds.
        QVERIFY(waitUntil([&] { return m_fixture.server.requests().size() == before + 1; }, 5000));
        // The user message starts with the fixed prompt followed by the command verbatim,
        // including the unexpanded $((1+1)).
        QVERIFY(ScriptedHttpServer::userMessage(m_fixture.server.requests().last())
                    .startsWith(QStringLiteral("User request: Suggest a safer alternative to: ") + risky));
        QTest::qWait(300);
        // none-2-GONE on screen would mean the command had been sent to the shell.
        QVERIFY(!m_fixture.screen().contains(QStringLiteral("none-2-GONE")));
        // The input sheet is hidden again because the data-driven test that follows reuses this
        // same session.
        session.setIsAIInputSheetVisible(false);
    }

    // The rows cover a bash -c wrapper, a chain of sudo, env, timeout and nice around bash -c, and
    // a pipe into xargs. Each row gives the level the session must report.
    void wrappedCommandsAreHeldBack_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<SafetyLevel>("level");
        QTest::newRow("bash-c") << QStringLiteral("bash -c 'rm -rf /'") << SafetyLevel::danger;
        QTest::newRow("long-wrapped")
            << QStringLiteral("sudo env LC_ALL=C timeout 600 nice -n 19 bash -c 'cd / && find / -xdev -exec rm -rf {} \\;'")
            << SafetyLevel::danger;
        QTest::newRow("xargs") << QStringLiteral("git ls-files --others | xargs rm -rf") << SafetyLevel::warning;
    }

    void wrappedCommandsAreHeldBack()
    {
        // A command a shell runs through wrappers raises the alert of a real
        // session; Cancel sends nothing.
        QFETCH(QString, command);
        QFETCH(SafetyLevel, level);
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
        // This test may run alone or after runChecksWithTheRuleTable. The fixture is started only
        // by the first row that finds it unstarted.
        if (!m_fixture.viewModel)
            QVERIFY(m_fixture.start());
        TerminalViewModel& session = *m_fixture.viewModel;
        // Each row ends with Cancel, which clears the pending command, so the next row starts with
        // nothing held.
        session.runCommand(command);
        QVERIFY(session.isShowingSafetyAlert());
        QCOMPARE(session.pendingCommand(), command);
        QCOMPARE(session.pendingSafetyWarning()->level, level);
        std::unique_ptr<AICommandSafetyAlert> alert(AICommandSafetyAlert::forSession(session, nullptr));
        QCOMPARE(alert->commandView()->text(), command);
        QCOMPARE(alert->reasonView()->text(), CommandSafetyRules::match(command)->reason);
        alert->open();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        // The data tag goes into the file name, for example safety-alert-wrapped-bash-c.png.
        QVERIFY(saveScreenshot(alert.get(), QStringLiteral("safety-alert-wrapped-%1.png")
                                                .arg(QString::fromLatin1(QTest::currentDataTag()))));
        QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);
        QVERIFY(!session.isShowingSafetyAlert());
        QVERIFY(session.pendingCommand().isEmpty());
    }

    void cleanupTestCase()
    {
        // Stops the fixture shared by both session tests once, after every test function has run.
        m_fixture.stop();
    }
};

BRISVANE_TEST_MAIN(CommandSafetyAlertTest)
#include "tst_commandsafetyalert.moc"
