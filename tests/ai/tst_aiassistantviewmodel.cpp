// A session's assistant state against a real HTTP server: loading, a growing
// answer with reasoning removed, the result with its commands, the
// conversation, the failures, a second request that replaces the first (its
// connection closed, no trace of its answer), giving up and clearing; and the
// text operations on answers (reasoning spans, fenced commands, controls).

#include "ai/AIAssistantViewModel.h"
#include "ai/AIService.h"
#include "model/KeychainService.h"
#include "support/KeyringFixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Script = ScriptedHttpServer::Script;
using Kind = AIAssistantState::Kind;

namespace {

QByteArray sse(const QString& content)
{
    return ScriptedHttpServer::contentEvent(content);
}

AIContext promptContext(const QString& prompt)
{
    AIContext context;
    context.userPrompt = prompt;
    context.recentOutput = QStringLiteral("$ make\nerror: missing");
    return context;
}

} // namespace

class AIAssistantViewModelTest : public QObject
{
    Q_OBJECT

    ScriptedHttpServer m_server;
    std::unique_ptr<KeychainService> m_keychain;

    std::unique_ptr<AIAssistantViewModel> hostedAssistant()
    {
        auto viewModel = std::make_unique<AIAssistantViewModel>(
            std::make_unique<AIService>(m_keychain.get(), QStringLiteral("unused")),
            AIContextBuilder::standard());
        viewModel->setIsEnabled(true);
        viewModel->configureHosted(m_server.url(QStringLiteral("/relay")), QStringLiteral("m"),
                                   QStringLiteral("ID"));
        return viewModel;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        m_keychain = std::make_unique<KeychainService>();
    }

    void streamsIntoResult()
    {
        auto viewModel = hostedAssistant();
        QList<AIAssistantState> states;
        connect(viewModel.get(), &AIAssistantViewModel::stateChanged, this,
                [&] { states << viewModel->state(); });
        m_server.enqueue(Script()
                             .send(sse("<think>plan"), 20)
                             .send(sse(" more</think>Run:"), 60)
                             .send(sse("\n```bash\nls -la\n```\n"), 60)
                             .send(sse("and ```sh\u001b[31m\nrm -i x\u0007\n```"), 60)
                             .send(ScriptedHttpServer::doneEvent(), 20));

        viewModel->send(AIAction::fixError, promptContext(QStringLiteral("why token=abc")));
        QCOMPARE(viewModel->state(), AIAssistantState::loading());
        QVERIFY(viewModel->isRequestRunning());
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result; }, 10000));
        QVERIFY(!viewModel->isRequestRunning());

        // Streaming grows; an open <think> span shows until it closes.
        QStringList partials;
        for (const AIAssistantState& state : std::as_const(states)) {
            if (state.kind == Kind::streaming)
                partials << state.text;
        }
        QCOMPARE(partials.first(), QStringLiteral("<think>plan"));
        QVERIFY(partials.contains(QStringLiteral("Run:")));
        QCOMPARE(states.first().kind, Kind::loading);

        const QString text = viewModel->state().text;
        QVERIFY(text.startsWith(QStringLiteral("Run:\n```bash\nls -la\n```")));
        QCOMPARE(viewModel->state().commands, (QStringList{"ls -la", "[31m\nrm -i x"}));

        // The conversation keeps the raw prompt; the model got it redacted.
        QCOMPARE(viewModel->conversationHistory(),
                 (QList<AIMessage>{{AIMessage::Role::user, QStringLiteral("why token=abc")},
                                   {AIMessage::Role::assistant, text}}));
        const QJsonArray messages =
            QJsonDocument::fromJson(m_server.requests().last().body).object().value("messages").toArray();
        QCOMPARE(messages[0].toObject().value("content").toString(),
                 AIActions::systemPrompt(AIAction::fixError));
        QCOMPARE(messages[1].toObject().value("content").toString(),
                 QStringLiteral("User request: why [REDACTED]\n\nRecent terminal output:\n```\n$ make\n"
                                "error: missing\n```"));
    }

    void failuresEndInError()
    {
        auto viewModel = hostedAssistant();
        // A failure after some pieces replaces the partial answer.
        m_server.enqueue(Script().send(sse("partial")).send(sse("more"), 20).reset(60));
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("q")));
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::error; }, 10000));
        QVERIFY(!viewModel->state().text.contains(QStringLiteral("partial")));
        QCOMPARE(viewModel->conversationHistory().size(), 1); // the question only

        Script refused;
        refused.status = 401;
        m_server.enqueue(refused);
        viewModel->send(AIAction::explain, AIContext{});
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::error; }, 10000));
        QCOMPARE(viewModel->state(), AIAssistantState::error(QStringLiteral("AI API error (HTTP 401)")));
        QCOMPARE(viewModel->conversationHistory().size(), 1); // no question, no answer
    }

    void disabledAndMissingKey()
    {
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        AIAssistantViewModel viewModel(
            std::make_unique<AIService>(m_keychain.get(),
                                        KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.none"))),
            AIContextBuilder::standard());
        const qsizetype requests = m_server.requests().size();

        viewModel.configure(false, m_server.url(QStringLiteral("/v1")), QStringLiteral("m"));
        viewModel.send(AIAction::summarize, promptContext(QStringLiteral("q")));
        QCOMPARE(viewModel.state(), AIAssistantState::error(QStringLiteral("AI is disabled in Settings.")));
        QVERIFY(viewModel.conversationHistory().isEmpty());
        QVERIFY(!viewModel.hasCurrentTask());

        viewModel.configure(true, m_server.url(QStringLiteral("/v1")), QStringLiteral("m"));
        viewModel.send(AIAction::summarize, promptContext(QStringLiteral("q")));
        QVERIFY(waitUntil([&] { return viewModel.state().kind == Kind::error; }, 10000));
        QCOMPARE(viewModel.state().text, QStringLiteral("AI API key not configured \u2014 add it in Settings"));
        QCOMPARE(m_server.requests().size(), requests);
    }

    void secondSendReplacesTheFirst()
    {
        auto viewModel = hostedAssistant();
        m_server.enqueue(Script().send(sse("FIRST-ANSWER")).send(sse(" late"), 400).send(ScriptedHttpServer::doneEvent()));
        m_server.enqueue(Script().send(sse("second"), 100).send(ScriptedHttpServer::doneEvent()));
        const int closedBefore = m_server.clientClosedCount();

        viewModel->send(AIAction::explain, promptContext(QStringLiteral("one")));
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::streaming; }, 10000));
        // While disabled a send changes nothing of the running request.
        viewModel->setIsEnabled(false);
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("ignored")));
        QVERIFY(viewModel->isRequestRunning());
        viewModel->setIsEnabled(true);

        QStringList seen;
        connect(viewModel.get(), &AIAssistantViewModel::stateChanged, this,
                [&] { seen << viewModel->state().text; });
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("two")));
        QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closedBefore + 1; }, 5000));
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result; }, 10000));
        QTest::qWait(600); // past the first answer's late piece
        QCOMPARE(viewModel->state(), AIAssistantState::result(QStringLiteral("second"), {}));
        for (const QString& text : std::as_const(seen))
            QVERIFY2(!text.contains(QStringLiteral("FIRST")) && !text.contains(QStringLiteral("late")),
                     qPrintable(text));
        QCOMPARE(viewModel->conversationHistory(),
                 (QList<AIMessage>{{AIMessage::Role::user, QStringLiteral("one")},
                                   {AIMessage::Role::user, QStringLiteral("two")},
                                   {AIMessage::Role::assistant, QStringLiteral("second")}}));
    }

    void givingUpAndClearing()
    {
        auto viewModel = hostedAssistant();
        const int closedBefore = m_server.clientClosedCount();
        m_server.enqueue(Script().send(sse("a")).hang());
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("q")));
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::streaming; }, 10000));
        viewModel->cancelCurrentRequest();
        QCOMPARE(viewModel->state(), AIAssistantState::idle());
        QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closedBefore + 1; }, 5000));

        // Clear while a request runs: its answer shows, but the emptied
        // conversation stays empty.
        m_server.enqueue(Script().send(sse("answer"), 200).send(ScriptedHttpServer::doneEvent()));
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("q2")));
        viewModel->clearConversation();
        QVERIFY(viewModel->conversationHistory().isEmpty());
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result; }, 10000));
        QCOMPARE(viewModel->state().text, QStringLiteral("answer"));
        QVERIFY(viewModel->conversationHistory().isEmpty());
    }

    void conversationRecordsTheRequest_data()
    {
        QTest::addColumn<QString>("prompt");    // "-" for none
        QTest::addColumn<QString>("selection"); // "-" for none
        QTest::addColumn<QString>("recorded");  // "-" for nothing
        QTest::newRow("prompt and selection: the prompt") << "p" << "s" << "p";
        QTest::newRow("selection only") << "-" << "s" << "s";
        QTest::newRow("empty prompt, selection") << "" << "s" << "s";
        QTest::newRow("neither") << "-" << "-" << "-";
        QTest::newRow("both empty") << "" << "" << "-";
    }

    void conversationRecordsTheRequest()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, selection);
        QFETCH(QString, recorded);
        m_server.enqueue(Script().send(sse(QStringLiteral("done"))).send(ScriptedHttpServer::doneEvent()));
        auto viewModel = hostedAssistant();
        AIContext context;
        if (prompt != QLatin1String("-"))
            context.userPrompt = prompt;
        if (selection != QLatin1String("-"))
            context.selectedText = selection;
        viewModel->send(AIAction::explain, context);
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result; }, 10000));
        QList<AIMessage> expected;
        if (recorded != QLatin1String("-"))
            expected << AIMessage{AIMessage::Role::user, recorded};
        expected << AIMessage{AIMessage::Role::assistant, QStringLiteral("done")};
        QCOMPARE(viewModel->conversationHistory(), expected);
    }

    void emptyAnswerIsStillAnAnswer()
    {
        m_server.enqueue(Script().send(sse(QStringLiteral("<think>x</think>  \n"))).send(ScriptedHttpServer::doneEvent()));
        auto viewModel = hostedAssistant();
        viewModel->send(AIAction::summarize, AIContext{});
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result; }, 10000));
        QCOMPARE(viewModel->state(), AIAssistantState::result(QString(), {}));
        QCOMPARE(viewModel->conversationHistory(),
                 (QList<AIMessage>{{AIMessage::Role::assistant, QString()}}));
    }

    void stripReasoning_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "plain" << "plain";
        QTest::newRow("think") << "<think>x</think>answer" << "answer";
        QTest::newRow("repeated") << "<think>a</think>1<think>b</think>2" << "12";
        QTest::newRow("unclosed stays") << "a<think>still thinking" << "a<think>still thinking";
        QTest::newRow("other case stays") << "<THINK>x</THINK>y" << "<THINK>x</THINK>y";
        QTest::newRow("nested") << "<think>a<think>b</think>c</think>d" << "c</think>d";
        QTest::newRow("two kinds") << " [thinking]x[/thinking] mid <reasoning>y</reasoning> end "
                                   << "  mid  end ";
        QTest::newRow("Thought") << "<Thought>t</Thought>ok" << "ok";
    }

    void stripReasoning()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AIAssistantViewModel::stripReasoning(input), expected);
    }

    void extractCommands_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bash block") << "Try:\n```bash\nls -la\n```" << QStringList{"ls -la"};
        QTest::newRow("white space only") << "```bash\n  \n```" << QStringList{};
        QTest::newRow("python tag stays") << "```python\nprint(1)\n```" << QStringList{"python\nprint(1)"};
        QTest::newRow("shell loses sh") << "```shell\nls\n```" << QStringList{"ell\nls"};
        QTest::newRow("one line") << "```uptime```" << QStringList{"uptime"};
        QTest::newRow("never closed") << "```bash\nls" << QStringList{};
        QTest::newRow("three fences") << "```a``` b ```c" << QStringList{"a"};
        QTest::newRow("duplicates kept") << "```ls``` ```ls```" << QStringList{"ls", "ls"};
        QTest::newRow("controls removed, line feed and tab kept")
            << QStringLiteral("```bash\necho a\u001b[2J\rb\tc\u007f\u009b\nls\u0000\n```")
            << QStringList{QStringLiteral("echo a[2Jb\tc\nls")};
        QTest::newRow("controls only") << QStringLiteral("```\u0007\u001b```") << QStringList{};
        // A right-to-left override makes a card read "rm -rf /tmp/cache"
        // backwards; Run would send the bytes as they stand.
        QTest::newRow("bidirectional controls removed")
            << QStringLiteral("```bash\necho \u202Ehcac/pmt/ fr- mr\u202C ok\u2066x\u2069\u202A\u202B\u202D\u2067\u2068\n```")
            << QStringList{QStringLiteral("echo hcac/pmt/ fr- mr okx")};
        QTest::newRow("zero-width characters removed")
            << QStringLiteral("```\ufeffr\u200bm\u200c \u200d-\u200ef\u200f x```")
            << QStringList{QStringLiteral("rm -f x")};
        QTest::newRow("other format and letters kept")
            << QStringLiteral("```echo \u00e9\u2192\u05d0 \u2060\u00ad```")
            << QStringList{QStringLiteral("echo \u00e9\u2192\u05d0 \u2060\u00ad")};
    }

    void extractCommands()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, expected);
        QCOMPARE(AIAssistantViewModel::extractCommands(input), expected);
    }
};

BRISVANE_TEST_MAIN(AIAssistantViewModelTest)
#include "tst_aiassistantviewmodel.moc"
