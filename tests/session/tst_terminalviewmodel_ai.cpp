// The session's side of the assistant with a real local shell and a real
// HTTP server: what a request carries (the last 100 lines, the current
// command), Run and Insert (a multi-line Insert with and without bracketed
// paste), an answer that ends with a finish reason on a connection the
// server keeps open, the safety alert's answers, the failed-command chips and
// secrets that wrap in a narrow pane.

#include "ai/AIAssistantViewModel.h"
#include "ai/AIService.h"
#include "ai/AISettings.h"
#include "model/ConnectionProfile.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/AssistantFixture.h"
#include "support/ChipsTimeline.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

class TerminalViewModelAITest : public QObject
{
    Q_OBJECT

    AssistantFixture m_ai;

    // A command's output, waited for; the command itself computes the marker
    // so its echo does not count.
    bool run(const QString& command, const QString& marker)
    {
        m_ai.viewModel->runCommand(command);
        return m_ai.waitForScreen(marker, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!LocalShellService::isSupported())
            QSKIP("This process is sandboxed: local shells go over SSH");
        QVERIFY(m_ai.start());
    }

    void cleanupTestCase()
    {
        m_ai.stop();
    }

    void requestCarriesTheLast100LinesAndTheCommand()
    {
        QVERIFY(run(QStringLiteral("seq 1 150; echo SEQ_$((3*3))"), QStringLiteral("SEQ_9")));
        m_ai.viewModel->insertCommand(QStringLiteral("echo CURRENT"));
        QVERIFY(m_ai.waitForScreen(QStringLiteral("echo CURRENT"), 5000));

        const qsizetype before = m_ai.server.requests().size();
        m_ai.viewModel->configureAIFromSettings();
        const QString recent = m_ai.viewModel->terminalSurface()->recentTerminalText(100);
        m_ai.viewModel->askAI(AIAction::explain);
        QVERIFY(m_ai.viewModel->isAIPopoverVisible()); // the panel is hidden
        QVERIFY(waitUntil([&] { return m_ai.server.requests().size() == before + 1; }, 5000));

        QCOMPARE(recent.split(QLatin1Char('\n')).size(), 100);
        QVERIFY(recent.contains(QStringLiteral("\n150\n")));
        QCOMPARE(ScriptedHttpServer::userMessage(m_ai.server.requests().last()),
                 QStringLiteral("Current command: `echo CURRENT`\n\nRecent terminal output:\n```\n")
                     + recent + QStringLiteral("\n```"));
        QVERIFY(waitUntil([&] { return m_ai.viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; }, 5000));
        // Clear the prompt with the line editor's kill-line (an interrupt
        // would also discard whatever is typed next).
        m_ai.viewModel->sendText(QStringLiteral("\x15"));

        // With the panel shown the popover is left alone.
        m_ai.viewModel->setIsAIPopoverVisible(false);
        m_ai.viewModel->setIsAIPanelVisible(true);
        m_ai.viewModel->askAI(AIAction::summarize);
        QVERIFY(!m_ai.viewModel->isAIPopoverVisible());
        m_ai.viewModel->setIsAIPanelVisible(false);
        QVERIFY(waitUntil([&] { return m_ai.viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; }, 5000));
    }

    void selectionGoesWithActionsOnly()
    {
        // The panel's actions take the terminal's selection; the command
        // sheet's prompt never does.
        m_ai.viewModel->terminalSurface()->setSelection({0, 0}, {0, 3});
        QVERIFY(m_ai.viewModel->selectedText());
        const QString selection = *m_ai.viewModel->selectedText();
        m_ai.viewModel->setIsAIPanelVisible(true);
        m_ai.viewModel->askAI(AIAction::explain);
        QVERIFY(waitUntil([&] { return m_ai.viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; }, 5000));
        QVERIFY(ScriptedHttpServer::userMessage(m_ai.server.requests().last())
                    .contains(QStringLiteral("Selected text:\n```\n") + selection + QStringLiteral("\n```")));

        m_ai.viewModel->askAI(QStringLiteral("list files"), AIAction::naturalToShell);
        QVERIFY(waitUntil([&] { return m_ai.viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; }, 5000));
        const QString message = ScriptedHttpServer::userMessage(m_ai.server.requests().last());
        QVERIFY(message.startsWith(QStringLiteral("User request: list files\n\n")));
        QVERIFY(!message.contains(QStringLiteral("Selected text:")));
        QVERIFY(!m_ai.viewModel->isAIPopoverVisible());
        m_ai.viewModel->setIsAIPanelVisible(false);
        m_ai.viewModel->terminalSurface()->clearSelection();
    }

    void selectionIsSentRedactedWithItsLines()
    {
        // Selections that read harmless alone: the end of a label and its
        // value, a line in the middle of a private key. The request carries
        // them redacted as part of the lines they were taken from.
        QVERIFY(run(QStringLiteral("printf 'export db_password=Hunter2Sel x\\n-----BEGIN OPENSSH PRIVATE KEY-----\\n"
                                   "b3BlbnNzaC1rZXktdjEAAAAAB\\nbmUAAAAEbm9uZQAA\\n-----END OPENSSH PRIVATE KEY-----\\nDONE_%s\\n' SEL"),
                    QStringLiteral("DONE_SEL")));
        TerminalNSView* view = m_ai.viewModel->terminalSurface();
        const auto rowOf = [&](const QString& text) {
            for (int row = view->lineCount() - 1; row >= 0; --row) {
                if (view->lineText(row).startsWith(text))
                    return row;
            }
            return -1;
        };
        const struct
        {
            QString line;   // the line the selection is in
            int column;     // where it starts
            QString secret; // what must not be sent
        } cases[] = {
            {QStringLiteral("export db_password="), 12, QStringLiteral("Hunter2Sel")},
            {QStringLiteral("bmUAAAAE"), 0, QStringLiteral("bmUAAAAE")},
        };
        m_ai.viewModel->setIsAIPanelVisible(true);
        for (const auto& c : cases) {
            const int row = rowOf(c.line);
            QVERIFY2(row >= 0, qPrintable(c.line));
            view->setSelection({row, c.column}, {row, int(view->lineText(row).size())});
            QVERIFY(m_ai.viewModel->selectedText());
            QVERIFY(m_ai.viewModel->selectedText()->contains(c.secret));
            m_ai.viewModel->askAI(AIAction::explain);
            QVERIFY(waitUntil([&] { return m_ai.viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; }, 5000));
            const QString message = ScriptedHttpServer::userMessage(m_ai.server.requests().last());
            const qsizetype selected = message.indexOf(QStringLiteral("Selected text:\n```\n"));
            QVERIFY2(selected >= 0, qPrintable(message));
            const QString section = message.mid(selected, message.indexOf(QStringLiteral("\n```"), selected + 18) - selected);
            QVERIFY2(!section.contains(c.secret) && section.contains(QStringLiteral("[REDACTED]")), qPrintable(section));
        }
        m_ai.viewModel->setIsAIPanelVisible(false);
        view->clearSelection();
    }

    void runSendsTheCommandAndALineFeed()
    {
        m_ai.viewModel->insertCommand(QStringLiteral("true"));
        // The current command is what the prompt line shows, once it shows it.
        QTRY_COMPARE_WITH_TIMEOUT(m_ai.viewModel->buildContext(std::nullopt, std::nullopt).currentCommand,
                                  std::optional<QString>(QStringLiteral("true")), 5000);
        m_ai.viewModel->sendText(QStringLiteral("\x15"));
        m_ai.viewModel->runCommand(QStringLiteral("  echo RUN_$((40+2))  "));
        QVERIFY(m_ai.viewModel->commandInput().isEmpty());
        QVERIFY2(m_ai.waitForScreen(QStringLiteral("RUN_42"), 10000),
                 qPrintable(m_ai.screen().right(600)));
        QTRY_COMPARE_WITH_TIMEOUT(m_ai.viewModel->buildContext(std::nullopt, std::nullopt).currentCommand,
                                  std::nullopt, 5000);
    }

    // A server that ends its answer with a finish reason and keeps the
    // connection open (as some relays and local servers do): the answer is
    // whole at once, its command can run, and the connection is closed by us
    // (long before the 60 s idle time-out would end the request).
    void finishReasonOnAnOpenConnection()
    {
        const int closedBefore = m_ai.server.clientClosedCount();
        m_ai.server.enqueue(ScriptedHttpServer::Script()
                                .send(ScriptedHttpServer::contentEvent(QStringLiteral("Run:\n```bash\necho FR_$((6*7))")))
                                .send("data: {\"choices\":[{\"delta\":{\"content\":\"\\n```\"},"
                                      "\"finish_reason\":\"stop\"}]}\n\n", 20)
                                .hang());
        m_ai.viewModel->configureAIFromSettings();
        m_ai.viewModel->askAI(QStringLiteral("say hello"), AIAction::naturalToShell);
        AIAssistantViewModel& assistant = m_ai.assistant();
        QVERIFY(waitUntil([&] { return assistant.state().kind == AIAssistantState::Kind::result
                                       || assistant.state().kind == AIAssistantState::Kind::error; }, 20000));
        QCOMPARE(assistant.state(), AIAssistantState::result(QStringLiteral("Run:\n```bash\necho FR_$((6*7))\n```"),
                                                             {QStringLiteral("echo FR_$((6*7))")}));
        QVERIFY(!assistant.isRequestRunning());
        QVERIFY(waitUntil([&] { return m_ai.server.clientClosedCount() == closedBefore + 1; }, 5000));
        QVERIFY(run(assistant.state().commands.first(), QStringLiteral("FR_42")));
    }

    void multiLineInsert()
    {
        // Bracketed paste on (the shell's line editor asks for it): typed, not run.
        QVERIFY(waitUntil([&] { return m_ai.viewModel->terminalSurface()->isBracketedPasteEnabled(); }, 5000));
        const QString command = QStringLiteral("echo ML_$((1+1))\necho ML_$((2+2))");
        m_ai.viewModel->insertCommand(command);
        QCOMPARE(m_ai.viewModel->commandInput(), command);
        QVERIFY(m_ai.waitForScreen(QStringLiteral("echo ML_$((2+2))"), 5000));
        QTest::qWait(300);
        QVERIFY(!m_ai.screen().contains(QStringLiteral("ML_2")));
        m_ai.viewModel->sendText(QStringLiteral("\r"));
        QVERIFY(m_ai.waitForScreen(QStringLiteral("ML_4"), 5000));

        // Bracketed paste off: nothing typed, the assistant says why.
        QVERIFY(run(QStringLiteral("bind 'set enable-bracketed-paste off'; echo BP_$((5+5))"),
                    QStringLiteral("BP_10")));
        QTest::qWait(200);
        QVERIFY(!m_ai.viewModel->terminalSurface()->isBracketedPasteEnabled());
        const QString screenBefore = m_ai.screen();
        m_ai.viewModel->insertCommand(QStringLiteral("echo NO_$((3+3))\necho NO_$((4+4))"));
        QCOMPARE(m_ai.viewModel->aiViewModel()->notice(),
                 QStringLiteral("This command has several lines; use Run or Copy."));
        QTest::qWait(300);
        QCOMPARE(m_ai.screen(), screenBefore);
        QVERIFY(m_ai.viewModel->commandInput().isEmpty());
        // The next Insert that types something takes the notice away.
        m_ai.viewModel->insertCommand(QStringLiteral("true"));
        QVERIFY(m_ai.viewModel->aiViewModel()->notice().isEmpty());
        m_ai.viewModel->sendText(QStringLiteral("\x15"));
    }

    void safetyAlertAnswers()
    {
        int checked = 0;
        m_ai.viewModel->setCommandSafetyCheck([&checked](const QString& command) -> std::optional<SafetyWarning> {
            ++checked;
            if (command.startsWith(QLatin1String("rm -rf")))
                return SafetyWarning{command, SafetyLevel::danger, QStringLiteral("deletes")};
            return std::nullopt;
        });

        // Cancel: nothing is sent.
        m_ai.viewModel->runCommand(QStringLiteral("rm -rf /nonexistent-brisvane-HELD"));
        QCOMPARE(checked, 1);
        QVERIFY(m_ai.viewModel->isShowingSafetyAlert());
        QCOMPARE(m_ai.viewModel->pendingCommand(), QStringLiteral("rm -rf /nonexistent-brisvane-HELD"));
        QCOMPARE(m_ai.viewModel->pendingSafetyWarning()->level, SafetyLevel::danger);
        m_ai.viewModel->cancelPendingCommand();
        QVERIFY(!m_ai.viewModel->isShowingSafetyAlert());
        QVERIFY(m_ai.viewModel->pendingCommand().isEmpty());
        QVERIFY(!m_ai.viewModel->pendingSafetyWarning());
        QTest::qWait(300);
        QVERIFY(!m_ai.screen().contains(QStringLiteral("HELD")));

        // A safer alternative: the prompt quotes the command; the sheet opens.
        m_ai.viewModel->runCommand(QStringLiteral("rm -rf build"));
        const qsizetype before = m_ai.server.requests().size();
        m_ai.viewModel->askForSaferAlternative();
        QVERIFY(m_ai.viewModel->isAIInputSheetVisible());
        QVERIFY(!m_ai.viewModel->isShowingSafetyAlert());
        QVERIFY(waitUntil([&] { return m_ai.server.requests().size() == before + 1; }, 5000));
        QVERIFY(ScriptedHttpServer::userMessage(m_ai.server.requests().last())
                    .startsWith(QStringLiteral("User request: Suggest a safer alternative to: rm -rf build\n\n")));
        QTest::qWait(300);
        QVERIFY(!m_ai.screen().contains(QStringLiteral("rm -rf build")));
        m_ai.viewModel->setCommandSafetyCheck({});
    }

    void failedCommandChips()
    {
        // Output without a failure marker leaves the chips hidden.
        m_ai.viewModel->holdBackCommand(QStringLiteral("echo FINE_$((6*7))"),
                                     SafetyWarning{QStringLiteral("echo"), SafetyLevel::warning, QString()});
        m_ai.viewModel->proceedWithPendingCommand();
        QVERIFY(m_ai.waitForScreen(QStringLiteral("FINE_42"), 5000));
        QTest::qWait(900);
        QVERIFY2(!m_ai.viewModel->isSuggestionChipsVisible(),
                 qPrintable(m_ai.viewModel->terminalSurface()->recentTerminalText(50)));

        const QString failing = QStringLiteral("echo \"cat: /x: PERMISSION Denied\"");
        m_ai.viewModel->holdBackCommand(failing, SafetyWarning{failing, SafetyLevel::warning, QString()});
        // They come after the failure check's delay and go ten seconds later.
        ChipsTimeline timeline(*m_ai.viewModel);
        m_ai.viewModel->proceedWithPendingCommand();
        QVERIFY(m_ai.viewModel->commandInput().isEmpty());
        QVERIFY(waitUntil([&] { return m_ai.viewModel->isSuggestionChipsVisible(); }, 10000));
        QCOMPARE(m_ai.viewModel->proceededCommand(), failing);

        // "Retry with sudo" types sudo and the command that ran.
        m_ai.viewModel->retryWithSudo();
        QCOMPARE(m_ai.viewModel->commandInput(), QStringLiteral("sudo ") + failing);

        QVERIFY(waitUntil([&] { return timeline.done(); }, 30000));
        QVERIFY(!timeline.shownBeforeCheck());
        QVERIFY(timeline.shownBeforeEnd());
        QVERIFY(!timeline.shownAfterEnd());
        m_ai.viewModel->sendText(QStringLiteral("\x15"));
    }

    void wrappedSecretsInANarrowPane()
    {
        // With the assistant column open a pane is about 30 columns wide: a
        // bearer token and a private key run past its edge, and each still
        // reaches the server redacted, on whole lines.
        TerminalNSView* surface = m_ai.viewModel->terminalSurface();
        const QSize wide = surface->size();
        surface->show();
        for (int attempt = 0; attempt < 20 && surface->columns() != 30; ++attempt) {
            const int extra = surface->width() - surface->viewport()->width();
            surface->resize(int(std::ceil(surface->cellSize().width() * 30)) + extra + attempt % 3, wide.height());
            QCoreApplication::processEvents();
        }
        QCOMPARE(surface->columns(), 30);

        const QString token = QStringLiteral("7f3c9a1e5b2d8f4a6c0e9b3d7a1f5c2e");
        const QStringList keyBody{QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW"),
                                  QStringLiteral("QyNTUxOQAAACDQk2l3VyF0c0gXbXpxq4v1Jc8kq5Xkq5Xkq5Xkq5XkqwAAAJgAAAAAAAA"),
                                  QStringLiteral("AAtzc2gtZWQyNTUxOQAAACDQk2l3")};
        const QString prose = QStringLiteral("this line is longer than the pane is wide and stays whole");
        QFile file(m_ai.dir.filePath(QStringLiteral("response.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("Authorization: Bearer ") + token + QStringLiteral("\n") + prose
                    + QStringLiteral("\n-----BEGIN OPENSSH PRIVATE KEY-----\n") + keyBody.join(QLatin1Char('\n'))
                    + QStringLiteral("\n-----END OPENSSH PRIVATE KEY-----\n"))
                       .toUtf8());
        file.close();
        QVERIFY(run(QStringLiteral("cat ") + file.fileName() + QStringLiteral("; echo CAT_$((2+3))"),
                    QStringLiteral("CAT_5")));

        const qsizetype before = m_ai.server.requests().size();
        m_ai.viewModel->configureAIFromSettings();
        m_ai.viewModel->askAI(AIAction::explain);
        QVERIFY(waitUntil([&] { return m_ai.server.requests().size() == before + 1; }, 5000));
        QVERIFY(waitUntil([&] { return m_ai.viewModel->aiViewModel()->state().kind == AIAssistantState::Kind::result; }, 5000));
        m_ai.viewModel->setIsAIPopoverVisible(false);
        surface->resize(wide);
        surface->hide();
        QCoreApplication::processEvents();

        const QString message = ScriptedHttpServer::userMessage(m_ai.server.requests().last());
        QVERIFY2(!message.contains(token.left(8)) && !message.contains(token.right(12)), qPrintable(message));
        for (const QString& line : keyBody) {
            for (qsizetype at = 0; at + 10 <= line.size(); at += 10)
                QVERIFY2(!message.contains(line.mid(at, 10)), qPrintable(message));
        }
        const QStringList lines = message.split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("Authorization: Bearer [REDACTED]")), qPrintable(message));
        QVERIFY2(lines.contains(prose), qPrintable(message));
        // The block, BEGIN to END, is one redaction on a line of its own.
        const qsizetype proseAt = lines.indexOf(prose);
        QCOMPARE(lines.value(proseAt + 1), QStringLiteral("[REDACTED]"));
        QVERIFY(lines.value(proseAt + 2).contains(QStringLiteral("CAT_")));
    }

    void settingsChooseTheService_data()
    {
        QTest::addColumn<QStringList>("stored"); // key=value, "b:" marks a Boolean
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing stored: hosted, no relay")
            << QStringList{} << int(AIServiceMode::Kind::hostedBackend) << QString() << "openai/gpt-oss-120b" << true;
        QTest::newRow("own key, defaults")
            << QStringList{"b:aiHostedBackendEnabled=false"} << int(AIServiceMode::Kind::bringYourOwnKey)
            << "https://api.openai.com/v1" << "gpt-4o-mini" << true;
        QTest::newRow("own key, stored")
            << QStringList{"b:aiHostedBackendEnabled=false", "aiBaseURL=http://localhost:11434/v1",
                           "aiModel=llama3", "b:aiEnabled=false"}
            << int(AIServiceMode::Kind::bringYourOwnKey) << "http://localhost:11434/v1" << "llama3" << false;
        // A stored address that does not parse is not replaced by the default
        // one, where the key would go unasked: it stays empty and is refused.
        QTest::newRow("own key, base URL not a URL")
            << QStringList{"b:aiHostedBackendEnabled=false", "aiBaseURL=not a url"}
            << int(AIServiceMode::Kind::bringYourOwnKey) << "" << "gpt-4o-mini" << true;
        QTest::newRow("hosted with relay")
            << QStringList{"aiBackendURL=https://relay.example", "aiHostedModel=h"}
            << int(AIServiceMode::Kind::hostedBackend) << "https://relay.example" << "h" << true;
    }

    void settingsChooseTheService()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, mode);
        QFETCH(QString, url);
        QFETCH(QString, model);
        QFETCH(bool, enabled);
        UserDefaults defaults(m_ai.dir.filePath(QStringLiteral("choose-%1.conf")).arg(QTest::currentDataTag()));
        for (const QString& entry : stored) {
            const bool isBool = entry.startsWith(QLatin1String("b:"));
            const QStringList parts = entry.mid(isBool ? 2 : 0).split(QLatin1Char('='));
            if (isBool)
                defaults.setBool(parts[0], parts[1] == QLatin1String("true"));
            else
                defaults.setString(parts[0], parts[1]);
        }
        TerminalSession session(AssistantFixture::localShellProfile());
        TerminalViewModel viewModel(&session, nullptr, defaults);
        viewModel.configureAIFromSettings();
        AIService& service = viewModel.aiViewModel()->aiService();
        QCOMPARE(int(service.mode().kind), mode);
        QCOMPARE(viewModel.aiViewModel()->isEnabled(), enabled);
        QCOMPARE(service.model(), model);
        if (mode == int(AIServiceMode::Kind::hostedBackend)) {
            QCOMPARE(service.mode().baseURL, QUrl(url));
            QVERIFY(!service.mode().installationID.isEmpty());
            QCOMPARE(defaults.stringValue(AISettings::installationIDKey), service.mode().installationID);
        } else {
            QCOMPARE(service.baseURL(), QUrl(url));
        }
    }

    void failureMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failure");
        QTest::newRow("permission denied, mixed case") << "ls: Permission DENIED" << true;
        QTest::newRow("error colon") << "Error: x" << true;
        QTest::newRow("command not found") << "bash: foo: command not found" << true;
        QTest::newRow("no such file") << "No such file or directory" << true;
        QTest::newRow("cannot open") << "cannot open display" << true;
        QTest::newRow("failed") << "build FAILED" << true;
        QTest::newRow("clean") << "total 0\nok" << false;
        QTest::newRow("error without colon") << "errors 0" << false;
    }

    void failureMarkers()
    {
        QFETCH(QString, text);
        QFETCH(bool, failure);
        QCOMPARE(TerminalViewModel::looksLikeCommandFailure(text), failure);
    }
};

BRISVANE_TEST_MAIN(TerminalViewModelAITest)
#include "tst_terminalviewmodel_ai.moc"
