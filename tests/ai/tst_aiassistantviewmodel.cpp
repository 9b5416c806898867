// A session's assistant state against a real HTTP server: loading, a growing
// answer with reasoning removed, the result with its commands, the
// conversation, the failures, a second request that replaces the first (its
// connection closed, no trace of its answer), giving up and clearing; and the
// text operations on answers (reasoning spans, fenced commands, controls and
// hidden characters).

#include "ai/AIAssistantViewModel.h"
#include "ai/AIEndpointRules.h"
#include "ai/AISettings.h"
#include "ai/AIService.h"
#include "platform/UserDefaults.h"
#include "model/KeychainService.h"
#include "support/KeyringFixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes the program holds (g++ installs
// no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// The process's resident memory after freed memory has been handed back.
// Under AddressSanitizer freed memory waits in its quarantine and is not
// handed back, so the bytes the program still holds count instead.
qint64 residentBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
#endif
}

} // namespace

Q_DECLARE_METATYPE(Script)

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

        // Streaming grows; an open <think> span never shows: "Thinking…"
        // stays until visible text arrives.
        QStringList partials;
        for (const AIAssistantState& state : std::as_const(states)) {
            if (state.kind == Kind::streaming)
                partials << state.text;
        }
        QCOMPARE(partials.first(), QStringLiteral("Run:"));
        for (const QString& partial : std::as_const(partials))
            QVERIFY2(!partial.contains(QStringLiteral("think")) && !partial.contains(QStringLiteral("plan")),
                     qPrintable(partial));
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

        // Clear while a request runs: the request goes on and its answer is
        // the one entry of the emptied conversation.
        m_server.enqueue(Script().send(sse("answer"), 200).send(ScriptedHttpServer::doneEvent()));
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("q2")));
        viewModel->clearConversation();
        QVERIFY(viewModel->conversationHistory().isEmpty());
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result; }, 10000));
        QCOMPARE(viewModel->state().text, QStringLiteral("answer"));
        QCOMPARE(viewModel->conversationHistory(),
                 (QList<AIMessage>{{AIMessage::Role::assistant, QStringLiteral("answer")}}));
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

    // A server that stops mid-answer: a reset or an orderly close before the
    // end marker, chunked or not. Never a result with the cut text.
    void cutAnswerEndsInError_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("error"); // "*" for the transport's own text
        Script chunkedReset = Script().send(sse("The first half")).send(sse(" of an"), 20).reset(40);
        Script plainReset = Script().send(sse("The first half")).send(sse(" of an"), 20).reset(40);
        plainReset.chunked = false;
        Script plainClose = Script().send(sse("The first half")).send(sse(" of an"), 20);
        plainClose.chunked = false;
        Script chunkedEnd = Script().send(sse("The first half")).send(sse(" of an"), 20);
        QTest::newRow("reset, chunked") << chunkedReset << "*";
        QTest::newRow("reset, until close") << plainReset << "*";
        QTest::newRow("closed, until close") << plainClose << "The answer was cut off.";
        QTest::newRow("body ended, chunked") << chunkedEnd << "The answer was cut off.";
    }

    void cutAnswerEndsInError()
    {
        QFETCH(Script, script);
        QFETCH(QString, error);
        auto viewModel = hostedAssistant();
        m_server.enqueue(script);
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("q")));
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::error; }, 10000));
        const QString message = viewModel->state().text;
        if (error == QLatin1String("*"))
            QVERIFY2(!message.isEmpty() && !message.contains(QStringLiteral("half")), qPrintable(message));
        else
            QCOMPARE(message, error);
        QCOMPARE(viewModel->conversationHistory().size(), 1); // the question only
    }

    // A finish reason is an end marker too: such an answer is whole without "[DONE]".
    void finishReasonCompletesTheAnswer()
    {
        auto viewModel = hostedAssistant();
        Script script = Script().send(sse("whole")).send(
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n", 20);
        script.chunked = false;
        m_server.enqueue(script);
        viewModel->send(AIAction::explain, AIContext{});
        QVERIFY(waitUntil([&] { return viewModel->state().kind != Kind::loading
                                       && viewModel->state().kind != Kind::streaming; }, 10000));
        QCOMPARE(viewModel->state(), AIAssistantState::result(QStringLiteral("whole"), {}));
    }

    // A fast local model: 200,000 one-character events. The main thread
    // takes them in steps of whatever has come, never one at a time: the
    // shown answer changes far fewer times than pieces come (each change
    // goes over the whole answer), and each change has a turn of the event
    // loop of its own, so input and painting are served between them (a
    // call posted at one change has run by the next). Halfway the server
    // waits until the panel shows all that has come, so a growing answer is
    // seen however fast or slow the machine is.
    void tinyPiecesKeepTheLoopResponsive()
    {
        const int pieces = 200000;
        const int perWrite = 2000;
        QByteArray batch;
        for (int i = 0; i < perWrite; ++i)
            batch += sse(QStringLiteral("x"));
        Script script;
        for (int i = 0; i < pieces / perWrite; ++i) {
            if (i == pieces / perWrite / 2)
                script.pause();
            script.send(batch);
        }
        script.send(ScriptedHttpServer::doneEvent());
        m_server.enqueue(script);

        auto viewModel = hostedAssistant();
        QObject turns; // the posted calls go with it
        int streamingStates = 0;
        int changesInOneTurn = 0;
        bool served = true;
        connect(viewModel.get(), &AIAssistantViewModel::stateChanged, &turns, [&] {
            if (viewModel->state().kind != Kind::streaming)
                return;
            ++streamingStates;
            if (!served)
                ++changesInOneTurn;
            served = false;
            QMetaObject::invokeMethod(&turns, [&served] { served = true; }, Qt::QueuedConnection);
        });
        viewModel->send(AIAction::explain, AIContext{});

        // Half the answer is in, the rest held back: it shows while the
        // request still runs.
        const QString half(pieces / 2, QLatin1Char('x'));
        const bool halfShown = waitUntil([&] { return m_server.pausedCount() == 1
                                                      && viewModel->state().text == half; }, 60000);
        m_server.resume();
        QVERIFY2(halfShown, qPrintable(QStringLiteral("%1 shown").arg(viewModel->state().text.size())));
        QCOMPARE(viewModel->state().kind, Kind::streaming);
        QVERIFY(viewModel->isRequestRunning());

        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result
                                       || viewModel->state().kind == Kind::error; }, 60000));
        QCOMPARE(viewModel->state().kind, Kind::result);
        QCOMPARE(viewModel->state().text, QString(pieces, QLatin1Char('x')));
        qInfo("%d streaming states for %d pieces", streamingStates, pieces);
        QVERIFY2(streamingStates >= 1 && streamingStates <= pieces / 100, qPrintable(QString::number(streamingStates)));
        QCOMPARE(changesInOneTurn, 0);
    }

    // An answer that comes faster than it is looked at (here one event, sent
    // whole before the first look) goes in a part at a time: no look takes
    // in more than charactersPerLook, each has a turn of the event loop of
    // its own, and the answer ends whole.
    void fastAnswerGoesInBoundedParts()
    {
        const qsizetype length = 3 * AIAssistantViewModel::charactersPerLook + 123;
        const QString answer(length, QLatin1Char('y'));
        m_server.enqueue(Script().send(sse(answer)).send(ScriptedHttpServer::doneEvent()));

        auto viewModel = hostedAssistant();
        QObject turns; // the posted calls go with it
        QList<qsizetype> shown;
        int changesInOneTurn = 0;
        bool served = true;
        connect(viewModel.get(), &AIAssistantViewModel::stateChanged, &turns, [&] {
            if (viewModel->state().kind != Kind::streaming)
                return;
            shown << viewModel->state().text.size();
            if (!served)
                ++changesInOneTurn;
            served = false;
            QMetaObject::invokeMethod(&turns, [&served] { served = true; }, Qt::QueuedConnection);
        });
        viewModel->send(AIAction::explain, AIContext{});
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::result
                                       || viewModel->state().kind == Kind::error; }, 30000));
        QCOMPARE(viewModel->state(), AIAssistantState::result(answer, {}));
        QVERIFY2(shown.size() >= 3, qPrintable(QString::number(shown.size())));
        qsizetype before = 0;
        for (const qsizetype size : std::as_const(shown)) {
            QVERIFY2(size > before && size - before <= AIAssistantViewModel::charactersPerLook,
                     qPrintable(QStringLiteral("%1 after %2").arg(size).arg(before)));
            before = size;
        }
        QCOMPARE(changesInOneTurn, 0);
    }

    // A server that never stops: one endless line, or an endless answer. The
    // request ends with a clear error and the memory comes back.
    void oversizedAnswerIsStopped_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("error");
        const QByteArray block(64 * 1024, 'a');
        Script endlessLine = Script().send("data: {\"choices\":[{\"delta\":{\"content\":\"");
        for (int i = 0; i < 1024; ++i) // 64 MB, sent as fast as the client reads
            endlessLine.send(block);
        endlessLine.hang(); // until the client leaves
        QTest::newRow("64 MB line") << endlessLine
                                    << "The AI service sent a line of more than 4 MB; the answer was stopped.";
        const QByteArray bigEvent = sse(QString::fromLatin1(block));
        Script endlessAnswer;
        for (int i = 0; i < 512; ++i) // 32 M characters
            endlessAnswer.send(bigEvent);
        endlessAnswer.send(ScriptedHttpServer::doneEvent()).hang();
        QTest::newRow("32 M character answer") << endlessAnswer
                                               << "The answer grew past 4 MB and was stopped.";
    }

    void oversizedAnswerIsStopped()
    {
        QFETCH(Script, script);
        QFETCH(QString, error);
        auto viewModel = hostedAssistant();
        const qint64 before = residentBytes();
        const int closedBefore = m_server.clientClosedCount();
        m_server.enqueue(script);
        viewModel->send(AIAction::explain, promptContext(QStringLiteral("q")));
        QVERIFY(waitUntil([&] { return viewModel->state().kind == Kind::error
                                       || viewModel->state().kind == Kind::result; }, 30000));
        QCOMPARE(viewModel->state(), AIAssistantState::error(error));
        QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closedBefore + 1; }, 10000));
        QTest::qWait(50);
        const qint64 after = residentBytes();
        qInfo("resident memory before %lld MB, after %lld MB", before >> 20, after >> 20);
        // What may stay: the answer up to its limit, the two previews
        // written from it and what the allocator keeps of the pieces read
        // (about 30 MB at most); the 64 MB the server sent would not fit.
        QVERIFY2(after - before < 48 * 1024 * 1024, qPrintable(QString::number((after - before) >> 20)));
    }

    // A stored base URL that is no address: refused before any connection.
    void unparseableBaseURLIsRefused_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("colon left out") << QStringLiteral("http//127.0.0.1:%1/v1");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:%1/v1");
    }

    void unparseableBaseURLIsRefused()
    {
        QFETCH(QString, stored);
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.url"));
        m_keychain->save("sk-url-test", account, false, true).waitForFinished();
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("ai.conf")));
        defaults.setString(AISettings::baseURLKey, stored.arg(m_server.url().port()));
        const AISettings settings = AISettings::read(defaults);
        AIAssistantViewModel viewModel(std::make_unique<AIService>(m_keychain.get(), account),
                                       AIContextBuilder::standard());
        viewModel.configure(true, settings.baseURL, settings.model);
        const qsizetype requests = m_server.requests().size();
        viewModel.send(AIAction::explain, promptContext(QStringLiteral("q")));
        const bool ended = waitUntil([&] { return viewModel.state().kind == Kind::error; }, 10000);
        m_keychain->deleteItem(account, true).waitForFinished();
        QVERIFY(ended);
        QCOMPARE(viewModel.state().text, AIEndpointRules::invalidBaseURLMessage);
        QCOMPARE(m_server.requests().size(), requests);
    }

    void streamingText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open span hidden") << "<think>the user w" << "";
        QTest::newRow("text before an open span") << " Answer <reasoning>hm" << "Answer";
        QTest::newRow("closed span gone") << "<think>x</think> ok" << "ok";
        QTest::newRow("closed then open") << "<think>x</think>ok [thinking]y" << "ok";
        QTest::newRow("tag still arriving") << "ok <thi" << "ok";
        QTest::newRow("bracket still arriving") << "ok [" << "ok";
        QTest::newRow("not a tag") << "a < b" << "a < b";
        QTest::newRow("other case shows") << "<THINK>x" << "<THINK>x";
    }

    void streamingText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AIAssistantViewModel::streamingText(input), expected);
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
        QTest::newRow("letters, marks, symbols and spaces kept")
            << QStringLiteral("```echo \u00e9e\u0301\u2192\u05d0\u0627\u00a0\u3000\u4e2d \U0001F600 \U0001D400```")
            << QStringList{QStringLiteral("echo \u00e9e\u0301\u2192\u05d0\u0627\u00a0\u3000\u4e2d \U0001F600 \U0001D400")};
    }

    // Every character that shows nothing or changes how the rest of the line
    // shows goes from a command: the format characters (Cf) and the other
    // default-ignorable code points, in the first plane and beyond it.
    void hiddenCharactersRemoved_data()
    {
        QTest::addColumn<QString>("hidden");
        QTest::newRow("soft hyphen, grapheme joiner, Arabic letter mark")
            << QStringLiteral("\u00ad\u034f\u061c");
        QTest::newRow("word joiner, invisible operators, reserved and deprecated formats")
            << QStringLiteral("\u2060\u2061\u2062\u2063\u2064\u2065\u206a\u206b\u206c\u206d\u206e\u206f");
        QTest::newRow("Mongolian vowel separator and variation selectors")
            << QStringLiteral("\u180b\u180c\u180d\u180e\u180f");
        QTest::newRow("Hangul and Khmer fillers") << QStringLiteral("\u115f\u1160\u17b4\u17b5\u3164\uffa0");
        QTest::newRow("variation selectors") << QStringLiteral("\ufe00\ufe0e\ufe0f");
        QTest::newRow("reserved specials and annotation marks")
            << QStringLiteral("\ufff0\ufff8\ufff9\ufffa\ufffb");
        QTest::newRow("prepended marks of other scripts") << QStringLiteral("\u0600\u06dd\u070f\u08e2");
        QTest::newRow("tag characters") << QStringLiteral("\U000E0001\U000E0020\U000E0041\U000E007F");
        QTest::newRow("variation selectors supplement and the rest of its block")
            << QStringLiteral("\U000E0000\U000E0100\U000E01EF\U000E01F0\U000E0FFF");
        QTest::newRow("shorthand, musical and hieroglyph format controls")
            << QStringLiteral("\U0001BCA0\U0001BCA3\U0001D173\U0001D17A\U00013430\U000110BD");
    }

    void hiddenCharactersRemoved()
    {
        QFETCH(QString, hidden);
        // Around and inside the words of a command, one by one and all at once.
        QString spread = QStringLiteral("```bash\n");
        for (const QString& word : {QStringLiteral("rm"), QStringLiteral(" -rf"), QStringLiteral(" ~/tmp/x")})
            spread += hidden + word;
        spread += hidden + QStringLiteral("\n```");
        QCOMPARE(AIAssistantViewModel::extractCommands(spread), QStringList{QStringLiteral("rm -rf ~/tmp/x")});
        for (qsizetype i = 0; i < hidden.size(); ++i) {
            const qsizetype length = hidden.at(i).isHighSurrogate() && i + 1 < hidden.size()
                    && hidden.at(i + 1).isLowSurrogate() ? 2 : 1;
            const QString one = hidden.mid(i, length);
            i += length - 1;
            QCOMPARE(AIAssistantViewModel::removeControlCharacters(QStringLiteral("a") + one + QStringLiteral("b")),
                     QStringLiteral("ab"));
        }
    }

    // Read by code point: what the shell would see of an emoji is what the
    // card shows (joiners and presentation selectors go, the pictures stay
    // side by side), and half a surrogate pair stands for nothing.
    void codePointsNotUnits()
    {
        QCOMPARE(AIAssistantViewModel::removeControlCharacters(
                     QStringLiteral("echo \U0001F468\u200d\U0001F469\u200d\U0001F467 \u2764\ufe0f \U0001F44D\U0001F3FD")),
                 QStringLiteral("echo \U0001F468\U0001F469\U0001F467 \u2764 \U0001F44D\U0001F3FD"));
        QCOMPARE(AIAssistantViewModel::removeControlCharacters(QString(QChar(0xDC00)) + QStringLiteral("ls")
                                                               + QChar(0xDBFF) + QStringLiteral(" -l") + QChar(0xD800)),
                 QStringLiteral("ls -l"));
    }

    // A message shows the code of each block the commands come from, not its fences.
    void shownAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fences on lines of their own")
            << "Try:\n```bash\nls -la\n```\nThen done." << "Try:\nls -la\nThen done.";
        QTest::newRow("blank lines around stay")
            << "Try:\n\n```sh\nls\n```\n\nDone" << "Try:\n\nls\n\nDone";
        QTest::newRow("untagged and zsh blocks") << "```\nuptime\n```\n```zsh\nwho\n```" << "uptime\nwho";
        QTest::newRow("one line inside a sentence") << "Run ```uptime``` now." << "Run uptime now.";
        QTest::newRow("another tag is code, as the commands read it")
            << "```python\nprint(1)\n```" << "python\nprint(1)";
        QTest::newRow("a fence never closed") << "See:\n```bash\nls" << "See:\nls";
        QTest::newRow("three fences") << "```a``` b ```c" << "a b c";
        QTest::newRow("closing fence at the end") << "x\n```\ny\n```" << "x\ny";
        QTest::newRow("single backticks stay") << "use `ls` or ``x``" << "use `ls` or ``x``";
        QTest::newRow("no fences") << "plain\ntext" << "plain\ntext";
    }

    void shownAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QCOMPARE(AIAssistantViewModel::shownAnswer(answer), shown);
    }

    // While an answer arrives, what shows only ever grows (the view appends
    // it) and never holds a fence, wherever the pieces are cut.
    void shownAnswerOnlyGrows_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("tagged blocks") << "Clean:\n\n```bash\nrm -rf ~/.cache/x\n```\n\nThen ```sh\ndf -h\n```!";
        QTest::newRow("tag that starts like sh") << "```shell\nls\n```\nok";
        QTest::newRow("one-line blocks") << "```a``` b ```c";
        QTest::newRow("four backticks") << "````x```` and ``` ```";
        QTest::newRow("unclosed at the end") << "See:\n```zsh\nwho\n``";
    }

    void shownAnswerOnlyGrows()
    {
        QFETCH(QString, answer);
        const QString whole = AIAssistantViewModel::shownAnswer(answer);
        QString before;
        for (qsizetype length = 0; length <= answer.size(); ++length) {
            const QString shown = AIAssistantViewModel::shownAnswer(answer.first(length), true);
            QVERIFY2(shown.startsWith(before), qPrintable(answer.first(length)));
            QVERIFY2(whole.startsWith(shown), qPrintable(answer.first(length)));
            QVERIFY2(!shown.contains(QLatin1String("```")) || answer.contains(QLatin1String("````")),
                     qPrintable(shown));
            before = shown;
        }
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
