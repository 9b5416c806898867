// The chat service against a real HTTP server on 127.0.0.1 and the real
// keyring: the two request formats, the answer stream fed through the socket
// in chosen pieces (its end markers, the server's own failures in a 200
// answer), HTTP and transport failures, the idle time-out, the rules that
// keep the key from going where it must not, and cancelling.

#include "ai/AIEndpointRules.h"
#include "ai/AIError.h"
#include "ai/AIService.h"
#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "platform/FreedMemoryWipe.h"
#include "platform/FutureWatch.h"
#include "support/KeyringFixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/SilentTcpListener.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <thread>

using Script = ScriptedHttpServer::Script;

namespace {

// The result of one stream as collect sees it: either the pieces it yielded or an error text,
// never both, because a failed or unfinished stream returns before its results are read.
struct Outcome
{
    // The stream's results in the order they were reported, left empty whenever error is set.
    QStringList pieces;
    QString error; // empty: ended normally
};

// Runs the event loop (the server lives on it) until the stream ends.
Outcome collect(QFuture<QString> stream, int timeoutMs = 10000)
{
    // Each field starts empty, so a stream that ended normally leaves error empty, which is what
    // the rows expect for success.
    Outcome outcome;
    // A stream still running after timeoutMs gets a text that no row expects, so the following
    // comparison fails and shows the text instead of hanging the test.
    if (!waitUntil([&] { return stream.isFinished(); }, timeoutMs)) {
        outcome.error = QStringLiteral("(stream did not end)");
        return outcome;
    }
    // The failure is rethrown so that its type can be recovered; only AIError and KeychainError
    // are caught, so any other exception type leaves collect and fails the test function.
    if (std::exception_ptr failure = FutureWatch::failure(stream)) {
        try {
            std::rethrow_exception(failure);
        } catch (const AIError& e) {
            outcome.error = e.description();
        } catch (const KeychainError& e) {
            outcome.error = e.description();
        }
        return outcome;
    }
    // Reached only for a finished stream without a failure, so results() holds every piece it
    // reported.
    outcome.pieces = stream.results();
    return outcome;
}

// A system message and then a user message; ownKeyRequest checks that the request body carries
// them in exactly this order and form.
QList<AIMessage_API> twoMessages()
{
    return {{QStringLiteral("system"), QStringLiteral("be brief")},
            {QStringLiteral("user"), QStringLiteral("hello")}};
}

// Shorthand for one data event that carries the given text as its content.
QByteArray sse(const QString& content)
{
    return ScriptedHttpServer::contentEvent(content);
}

// The last chunk of an answer: its content and why it ends.
QByteArray finishEvent(const QByteArray& content, const QByteArray& reason)
{
    // The content and reason are pasted in without JSON escaping, so callers pass plain text;
    // finishEvent("b", "stop") yields a data line whose choice has content "b" and finish_reason
    // "stop", followed by the blank line that ends the event.
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"},\"finish_reason\":\"" + reason
        + "\"}]}\n\n";
}

} // namespace

// Needed so that Script can be the type of a QTest data column, as in addColumn<Script>.
Q_DECLARE_METATYPE(Script)

class AIServiceTest : public QObject
{
    Q_OBJECT

    KeychainService m_keychain;
    // A keyring account unique to this run that holds the padded key; it is set in initTestCase,
    // and cleanupTestCase deletes it.
    QString m_account;
    // Because nothing is ever stored under it, loading a key for it fails with apiKeyMissing; the
    // hosted service uses it to show that hosted mode needs no key.
    QString m_emptyAccount; // never written
    // Random for each run, so keyLeavesNoTrace can search files for it without matching a key left
    // by an earlier run.
    const QString m_key = QStringLiteral("sk-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    // One server shared by every test; its request list only grows, so tests note its size first
    // and compare against that number afterwards.
    ScriptedHttpServer m_server;

    // A service in the own-key mode, aimed at the local server under basePath and reading
    // m_account's key; the caller owns it.
    std::unique_ptr<AIService> ownKeyService(const QString& basePath = QStringLiteral("/v1"))
    {
        auto service = std::make_unique<AIService>(&m_keychain, m_account);
        service->setBaseURL(m_server.url(basePath));
        service->setModel(QStringLiteral("test-model"));
        return service;
    }

    // A service in the hosted mode that sends to the local server's /relay path; it is built with
    // the account that holds no key.
    std::unique_ptr<AIService> hostedService()
    {
        auto service = std::make_unique<AIService>(&m_keychain, m_emptyAccount);
        service->setModel(QStringLiteral("hosted-model"));
        service->setMode(AIServiceMode::hostedBackend(m_server.url(QStringLiteral("/relay")),
                                                      QStringLiteral("INSTALL-ID")));
        return service;
    }

private Q_SLOTS:
    // Runs once, before any test function.
    void initTestCase()
    {
        QString why;
        // Without a secret service, no test here can run, so the whole class is skipped.
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        // A result of 0 from start is taken as failure to listen.
        QVERIFY(m_server.start() != 0);
        // Distinct account names for each run keep this run's items apart from any others in the
        // same keyring.
        m_account = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.test"));
        m_emptyAccount = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.none"));
        // Stored the way a careless paste would leave it: the service trims it.
        m_keychain.save((QStringLiteral("  ") + m_key + QStringLiteral("\r\n")).toUtf8(), m_account,
                        false, true)
            .waitForFinished();
    }

    // Runs once, after all test functions.
    void cleanupTestCase()
    {
        // Empty when initTestCase skipped before the accounts were made, so there is nothing to
        // delete.
        if (m_account.isEmpty())
            return;
        // The item is deleted under both values of the flag, and then the count check confirms
        // that none remains for the account.
        m_keychain.deleteItem(m_account, true).waitForFinished();
        m_keychain.deleteItem(m_account, false).waitForFinished();
        QCOMPARE(KeyringFixture::secretToolCount(m_account, true), 0);
    }

    // Runs before every test function, so the warning check and the default script hold for each
    // of them.
    void init()
    {
        // An exchange is ended once: never a reply aborted after it failed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        // Any request that finds no enqueued script gets this answer: one "ok" piece, then the end
        // marker.
        m_server.setDefaultScript(Script().send(sse(QStringLiteral("ok"))).send(ScriptedHttpServer::doneEvent()));
    }

    // Both forms of the base path must lead to the same target, so the service joins the path
    // without doubling the slash.
    void ownKeyRequest_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::newRow("base without slash") << "/v1";
        QTest::newRow("base with slash") << "/v1/";
    }

    // Checks the whole own-key request: method, target, headers and an exact JSON body.
    void ownKeyRequest()
    {
        QFETCH(QString, basePath);
        auto service = ownKeyService(basePath);
        const qsizetype before = m_server.requests().size();
        const Outcome outcome = collect(service->streamChat(twoMessages()));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.pieces, QStringList{QStringLiteral("ok")});
        // Exactly one request was made, so the one checked below is this stream's.
        QCOMPARE(m_server.requests().size(), before + 1);

        const ScriptedHttpServer::Request request = m_server.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/chat/completions"));
        // The stored key has spaces before it and CR LF after it; the header carries it trimmed,
        // as "Bearer " followed by m_key.
        QCOMPARE(request.headers.value("authorization"), "Bearer " + m_key.toUtf8());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject lists its keys in sorted order, so this checks that the body has exactly
        // these four members and no others.
        QCOMPARE(body.keys(), (QStringList{"max_tokens", "messages", "model", "stream"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("test-model"));
        QCOMPARE(body.value("max_tokens").toInt(), 1024);
        QCOMPARE(body.value("stream"), QJsonValue(true));
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "be brief"}}));
        QCOMPARE(messages[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "hello"}}));
    }

    // A key saved with the last flag false is still found when the service reads the account.
    void deviceOnlyKeyIsFoundSecond()
    {
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.dev"));
        // Saved with both flags false, unlike m_account's key.
        m_keychain.save("sk-device", account, false, false).waitForFinished();
        AIService service(&m_keychain, account);
        service.setBaseURL(m_server.url(QStringLiteral("/v1")));
        const Outcome outcome = collect(service.streamChat(twoMessages()));
        // The item is deleted before the checks, because a failing QCOMPARE returns at once and
        // would leave it in the keyring.
        m_keychain.deleteItem(account, false).waitForFinished();
        QCOMPARE(outcome.error, QString());
        QCOMPARE(m_server.requests().last().headers.value("authorization"), QByteArray("Bearer sk-device"));
    }

    // loadAPIKey on its own: a stored key, a missing key, and stored bytes that are not text.
    void loadAPIKeyReadsBothItems()
    {
        AIService stored(&m_keychain, m_account);
        QFuture<QString> key = stored.loadAPIKey();
        QVERIFY(waitUntil([&] { return key.isFinished(); }, 5000));
        // Compared after trimming, so this checks only that the stored key's text is returned.
        QCOMPARE(key.result().trimmed(), m_key);

        AIService none(&m_keychain, m_emptyAccount);
        QFuture<QString> missing = none.loadAPIKey();
        QVERIFY(waitUntil([&] { return missing.isFinished(); }, 5000));
        const std::optional<AIError> error = KeyringFixture::failureOf<AIError>(missing);
        QVERIFY(error);
        // A key that is absent is reported as an AIError of kind apiKeyMissing.
        QCOMPARE(error->kind(), AIError::Kind::apiKeyMissing);

        // Bytes that are not UTF-8 in the device-only item.
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.bin"));
        // Two bytes that are not valid UTF-8, saved as a device-only item.
        m_keychain.save(QByteArray("\xff\xfe", 2), account, false, false).waitForFinished();
        AIService binary(&m_keychain, account);
        QFuture<QString> bad = binary.loadAPIKey();
        QVERIFY(waitUntil([&] { return bad.isFinished(); }, 5000));
        // Deleted before the checks for the same reason as in deviceOnlyKeyIsFoundSecond.
        m_keychain.deleteItem(account, false).waitForFinished();
        const std::optional<KeychainError> keychainError = KeyringFixture::failureOf<KeychainError>(bad);
        QVERIFY(keychainError);
        // This failure reaches the future as a KeychainError, not as an AIError.
        QCOMPARE(keychainError->kind(), KeychainError::Kind::unexpectedData);
    }

    // In hosted mode, the request goes to the relay path with an installation id and no
    // authorization header.
    void hostedRequest()
    {
        // No key exists for this service: hosted mode never asks the keyring.
        auto service = hostedService();
        const Outcome outcome = collect(service->streamChat(twoMessages()));
        QCOMPARE(outcome.error, QString());
        const ScriptedHttpServer::Request request = m_server.requests().last();
        QCOMPARE(request.target, QByteArray("/relay/v1/ai/stream"));
        QVERIFY(!request.headers.contains("authorization"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Unlike the own-key body, this one has no stream or max_tokens member.
        QCOMPARE(body.keys(), (QStringList{"installationId", "messages", "model"}));
        QCOMPARE(body.value("installationId").toString(), QStringLiteral("INSTALL-ID"));
        QCOMPARE(body.value("model").toString(), QStringLiteral("hosted-model"));
        QCOMPARE(body.value("messages").toArray().size(), 2);
    }

    // Each row is a script for the server, the text the stream should yield, and the error text;
    // an empty error text means the stream ends normally, and "*transport*" stands for any failure
    // of the connection.
    void streamReader_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("error");

        // The end marker that closes a stream.
        const QByteArray done = ScriptedHttpServer::doneEvent();
        QTest::newRow("data lines then DONE")
            << Script().send(sse("Hel")).send(sse("lo")).send(done)
            << QStringList{"Hel", "lo"} << QString();
        // A content string with a two-byte character and a four-byte character.
        const QByteArray cut = sse(QStringLiteral("h\u00e9llo \U0001F600"));
        // This lands after the first two of the emoji's four UTF-8 bytes, so the second write ends
        // in the middle of that character, and the first write, at 12 bytes, ends inside the JSON
        // line.
        const qsizetype inEmoji = cut.indexOf("\xf0\x9f") + 2;
        QTest::newRow("JSON line and UTF-8 character cut between writes")
            << Script().send(cut.left(12)).send(cut.mid(12, inEmoji - 12), 30).send(cut.mid(inEmoji), 30).send(done, 30)
            << QStringList{QStringLiteral("h\u00e9llo \U0001F600")} << QString();
        // A bare CR ends a line; the CR that ends the first write's third line is followed by the
        // LF that opens the second write, and "c" and "d" must still arrive once each.
        QTest::newRow("CR, LF and CRLF endings")
            << Script().send("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r"
                             "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n"
                             "data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\r")
                   .send("\ndata: {\"choices\":[{\"delta\":{\"content\":\"d\"}}]}\r\n\r\ndata: [DONE]\r\n", 30)
            << QStringList{"a", "b", "c", "d"} << QString();
        // A data line without the space after its colon is skipped like the event, id and comment
        // lines, so only "yes" is read.
        QTest::newRow("data without space, event, id and comment lines skipped")
            << Script().send("event: message\nid: 7\n: keep-alive\n"
                             "data:{\"choices\":[{\"delta\":{\"content\":\"no\"}}]}\n\n")
                   .send(sse("yes")).send(done)
            << QStringList{"yes"} << QString();
        // A null, empty object or false error is no error; an empty choices list and a line that
        // is not JSON are skipped; and "data:  [DONE]" with two spaces is not the end marker,
        // because "x" still arrives after it.
        QTest::newRow("role-only, empty and null deltas yield nothing; \"\" yields \"\"; empty errors are none")
            << Script().send("data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
                             "data: {\"choices\":[{\"delta\":{}}]}\n\n"
                             "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n\n"
                             "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}],\"error\":null}\n\n"
                             "data: {\"choices\":[{\"delta\":{}}],\"error\":{}}\n\n"
                             "data: {\"choices\":[{\"delta\":{}}],\"error\":false}\n\n"
                             "data: {\"choices\":[]}\n\n"
                             "data: not json\n\n"
                             "data:  [DONE]\n\n")
                   .send(sse("")).send(sse("x")).send(done)
            << QStringList{"", "x"} << QString();
        // Whatever follows the end marker, in the same write or a later one, is never read.
        QTest::newRow("DONE followed by more lines stops there")
            << Script().send(sse("a") + done + sse("after")).send(sse("later"), 30)
            << QStringList{"a"} << QString();
        // Without its end marker an answer is cut, however the body ended.
        QTest::newRow("body ending without DONE")
            << Script().send(sse("a")).send("data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}")
            << QStringList{} << QStringLiteral("The answer was cut off.");
        // A 200 whose body is only a comment counts as an answer cut off.
        QTest::newRow("200 with no data lines") << Script().send(": nothing\n") << QStringList{}
                                                << QStringLiteral("The answer was cut off.");
        // With chunked off, the body's end is the close of the connection, and no end marker came
        // before it.
        Script closedEarly = Script().send(sse("a")).send(sse("b"), 20);
        closedEarly.chunked = false;
        QTest::newRow("connection closed without DONE") << closedEarly << QStringList{}
                                                        << QStringLiteral("The answer was cut off.");
        // A finish_reason of "length" ends the answer as "stop" does; the close that follows is
        // not a failure.
        Script finishReason = Script().send(sse("a")).send(
            "data: {\"choices\":[{\"delta\":{\"content\":\"b\"},\"finish_reason\":\"length\"}]}\n\n", 20);
        finishReason.chunked = false;
        QTest::newRow("finish reason, then closed") << finishReason << QStringList{"a", "b"} << QString();
        // The end of the answer is the finish reason, not the end of the body.
        QTest::newRow("finish reason, connection held open")
            << Script().send(sse("a")).send(finishEvent("b", "stop"), 20).hang()
            << QStringList{"a", "b"} << QString();
        // A finish event with empty content still ends the answer; the "after" piece in the same
        // write, and "later", are ignored.
        QTest::newRow("finish reason, later lines ignored")
            << Script().send(sse("a") + finishEvent("", "length") + sse("after")).send(sse("later"), 20).hang()
            << QStringList{"a"} << QString();

        // A 200 whose body reports the server's own failure: its message, as
        // one line of plain text, instead of a cut-off answer.
        QTest::newRow("error event, connection held open")
            << Script().send(sse("partial")).send("data: {\"error\":{\"message\":\"Rate limit reached for "
                                                 "gpt-4o-mini\",\"type\":\"requests\"}}\n\n", 20).hang()
            << QStringList{} << QStringLiteral("AI service error: Rate limit reached for gpt-4o-mini");
        // The error's message wins over a choice that finished with reason "error"; the code 502
        // inside the JSON does not turn this into an HTTP error.
        QTest::newRow("error event beside a choice that finished in error")
            << Script().send(sse("partial")).send(
                   "data: {\"error\":{\"code\":502,\"message\":\"Provider disconnected\"},"
                   "\"choices\":[{\"delta\":{\"content\":\"\"},\"finish_reason\":\"error\"}]}\n\n")
            << QStringList{} << QStringLiteral("AI service error: Provider disconnected");
        // Runs of white space, including the escaped newline and tab, become one space and the
        // ends are trimmed: "  model\n  overloaded\t" becomes "model overloaded".
        QTest::newRow("error event as a string, then closed")
            << Script().send("data: {\"error\":\"  model\\n  overloaded\\t\"}\n\n")
            << QStringList{} << QStringLiteral("AI service error: model overloaded");
        // An error object with no message gets a fixed text after the prefix.
        QTest::newRow("error event without a message")
            << Script().send("data: {\"error\":{\"param\":null}}\n\n").hang()
            << QStringList{} << QStringLiteral("AI service error: The AI service reported an error without a message.");
        // "Quota exceeded. " has 16 characters, so this is 640; the first 299 are 18 whole repeats
        // plus "Quota excee", and the ellipsis follows those characters.
        const QString longMessage = QStringLiteral("Quota exceeded. ").repeated(40);
        QTest::newRow("long error message cut")
            << Script().send("data: {\"error\":{\"message\":\"" + longMessage.toUtf8() + "\"}}\n\n")
            << QStringList{}
            << QStringLiteral("AI service error: ") + longMessage.left(299).trimmed() + QChar(0x2026);

        // A 200 with the given content type whose body is plain, not events; chunked chooses
        // whether the body goes out in chunks or ends with the connection.
        const auto plainBody = [](const QByteArray& contentType, const QByteArray& body, bool chunked) {
            Script script;
            script.contentType = contentType;
            script.chunked = chunked;
            // Sent in two parts: a body is judged whole, not by its first read.
            script.send(body.left(body.size() / 2)).send(body.mid(body.size() / 2), 20);
            return script;
        };
        // The page's title is the message, with its inner run of spaces collapsed; the rest of the
        // page is not shown.
        QTest::newRow("HTML error page")
            << plainBody("text/html",
                         "<html>\r\n<head><title>502 Bad   Gateway</title></head>\r\n<body>\r\n"
                         "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n"
                         "</body>\r\n</html>\r\n", false)
            << QStringList{} << QStringLiteral("AI service error: 502 Bad Gateway");
        // With no title, script and style contents are dropped, so the "data:" inside the script
        // is not read as an event, tags are removed, and named and numeric entities are decoded.
        QTest::newRow("HTML page without a title")
            << plainBody("text/html; charset=utf-8",
                         "<!DOCTYPE html><body><script>var data: 1;\n</script><style>p{x:1}</style>"
                         "<p>Service&nbsp;unavailable &amp; <b>retrying</b> &#8211; try again&#x2E;</p>"
                         "</body>", true)
            << QStringList{} << QStringLiteral("AI service error: Service unavailable & retrying \u2013 try again.");
        // From error.message, with the JSON's other members left out.
        QTest::newRow("error JSON")
            << plainBody("application/json",
                         "{\n  \"error\": {\n    \"message\": \"Rate limit reached for requests\",\n"
                         "    \"type\": \"requests\",\n    \"code\": \"rate_limit_exceeded\"\n  }\n}\n", false)
            << QStringList{} << QStringLiteral("AI service error: Rate limit reached for requests");
        // The message is taken from the entry in the errors list.
        QTest::newRow("JSON with a list of errors")
            << plainBody("application/json", "{\"success\":false,\"errors\":[{\"code\":10000,"
                                              "\"message\":\"Authentication error\"}]}", false)
            << QStringList{} << QStringLiteral("AI service error: Authentication error");
        // The text of the elements, joined by a space, with &lt; and &gt; decoded.
        QTest::newRow("XML error")
            << plainBody("application/xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>"
                                             "AccessDenied</Code><Message>Access &lt;denied&gt;</Message></Error>", true)
            << QStringList{} << QStringLiteral("AI service error: AccessDenied Access <denied>");
        // A top-level detail string is taken as the message.
        QTest::newRow("JSON with a detail")
            << plainBody("application/json", "{\"detail\":\"Not Found\"}", true)
            << QStringList{} << QStringLiteral("AI service error: Not Found");
        // JSON without a message of its own is shown whole, on one line: the comma, newline and
        // space become ", ".
        QTest::newRow("JSON that says nothing of an error")
            << plainBody("application/json", "{\"status\": \"fail\",\n \"id\": 7}", true)
            << QStringList{} << QStringLiteral("AI service error: {\"status\": \"fail\", \"id\": 7}");
        // The CR LF between the two lines becomes a single space.
        QTest::newRow("plain text")
            << plainBody("text/plain", "upstream connect error or disconnect/reset before headers.\r\n"
                                       "reset reason: overflow", false)
            << QStringList{}
            << QStringLiteral("AI service error: upstream connect error or disconnect/reset before headers. "
                              "reset reason: overflow");
        // A complete non-streamed answer is taken as the answer: its message content arrives as
        // one piece, and the newline inside it is kept, not collapsed.
        QTest::newRow("whole answer from a server that does not stream")
            << plainBody("application/json",
                         "{\"id\":\"c1\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\","
                         "\"content\":\"ls -la\\nshows all\"},\"finish_reason\":\"stop\"}]}", true)
            << QStringList{"ls -la\nshows all"} << QString();
        // A body of only white space carries no message, so it counts as an answer cut off.
        QTest::newRow("white space only") << plainBody("text/plain", " \r\n\r\n ", true) << QStringList{}
                                         << QStringLiteral("The answer was cut off.");
        // Every status but 200, even 201, is refused by its number alone: the body's "unread"
        // piece never reaches the stream.
        for (int status : {201, 401, 500}) {
            Script refused;
            refused.status = status;
            refused.send(sse("unread")).send(done);
            QTest::addRow("status %d", status)
                << refused << QStringList{} << QStringLiteral("AI API error (HTTP %1)").arg(status);
        }
        // The connection is reset after two pieces; the exact text depends on the network stack,
        // so the row checks only the kind of failure.
        QTest::newRow("reset after two pieces")
            << Script().send(sse("a")).send(sse("b"), 20).reset(50)
            << QStringList{} << QString("*transport*");
    }

    // Every row runs against the hosted service, which needs no key.
    void streamReader()
    {
        QFETCH(Script, script);
        QFETCH(QStringList, pieces);
        QFETCH(QString, error);
        m_server.enqueue(script);
        auto service = hostedService();
        // Taken before the request, so the count after it can show that this exchange closed its
        // connection.
        const int closedBefore = m_server.clientClosedCount();
        const Outcome outcome = collect(service->streamChat(twoMessages()));
        // A server that holds the connection open sees it closed once the
        // answer has ended.
        if (script.steps.last().kind == ScriptedHttpServer::Step::Kind::hang)
            QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closedBefore + 1; }, 5000));
        // A connection failure must not be reported as an HTTP error, and it yields no pieces.
        if (error == QLatin1String("*transport*")) {
            QVERIFY(!outcome.error.isEmpty());
            QVERIFY2(!outcome.error.startsWith(QStringLiteral("AI API error")), qPrintable(outcome.error));
            QVERIFY(outcome.pieces.isEmpty());
            return;
        }
        QCOMPARE(outcome.error, error);
        if (!error.isEmpty()) {
            // A failed stream's pieces are never taken as an answer.
            return;
        }
        // Pieces read together arrive joined: the text is what counts.
        QCOMPARE(outcome.pieces.join(QString()), pieces.join(QString()));
    }

    // The idle time-out (400 ms here) counts from the last sign of work; the
    // rows run for many time-outs. A relay's comments are no sign of work.
    void idleTimeout_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        const QString timedOut = QStringLiteral("The request timed out.");
        const QByteArray done = ScriptedHttpServer::doneEvent();
        // The second piece comes 1200 ms after the first, three time-outs later.
        QTest::newRow("silent for longer than the time-out")
            << Script().send(sse("a")).send(sse("b"), 1200) << QString() << timedOut;
        // One piece every 200 ms, then the end marker after another 200 ms; no gap reaches 400 ms.
        Script trickle;
        for (int i = 0; i < 6; ++i)
            trickle.send(sse(QString::number(i)), 200);
        trickle.send(done, 200);
        QTest::newRow("a piece every half time-out") << trickle << "012345" << QString();
        // Long past the 10 s a stream is waited for, had the comments counted.
        Script comments = Script().send(sse("a"));
        // 150 comments, 100 ms apart, take 15 s.
        for (int i = 0; i < 150; ++i)
            comments.send(": keep-alive\n\n", 100);
        comments.send(done);
        QTest::newRow("comments only") << comments << QString() << timedOut;
        // A bare colon line is also a comment; with no piece at all, the time-out runs from the
        // start.
        Script commentsFirst;
        for (int i = 0; i < 150; ++i)
            commentsFirst.send(":\n", 100);
        commentsFirst.send(done);
        QTest::newRow("comments before the first piece") << commentsFirst << QString() << timedOut;
        // A comment and then a piece, each 100 ms after the one before, so a piece comes every 200
        // ms.
        Script mixed;
        for (int i = 0; i < 6; ++i)
            mixed.send(": keep-alive\n\n", 100).send(sse(QString::number(i)), 100);
        mixed.send(done, 100);
        QTest::newRow("comments between pieces") << mixed << "012345" << QString();
        // A line that takes several time-outs to arrive is work all along.
        const QByteArray line = sse(QStringLiteral("slow line"));
        Script slowLine;
        // Eight bytes every 150 ms, each write within the 400 ms time-out, although the whole line
        // takes several time-outs to arrive.
        for (qsizetype at = 0; at < line.size(); at += 8)
            slowLine.send(line.mid(at, 8), 150);
        slowLine.send(done, 150);
        QTest::newRow("one line arriving slowly") << slowLine << "slow line" << QString();
    }

    // Both idle time-outs are set to 400 ms for these rows.
    void idleTimeout()
    {
        QFETCH(Script, script);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        auto service = hostedService();
        service->setIdleTimeouts(400, 400);
        m_server.enqueue(script);
        const Outcome outcome = collect(service->streamChat(twoMessages()));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.pieces.join(QString()), answer);
    }

    // Events keep the idle time-out (400 ms here) from firing, but only text
    // counts against the time-out for text (700 ms here): a service that
    // keeps sending events without text ends as one that sends nothing.
    void eventsWithoutText_data()
    {
        // The same columns as idleTimeout_data, with the time-out for text added by the test
        // function.
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        const QString timedOut = QStringLiteral("The request timed out.");
        const QByteArray done = ScriptedHttpServer::doneEvent();
        // A chunk whose delta is empty.
        const QByteArray noDelta = "data: {\"choices\":[{\"index\":0,\"delta\":{}}]}\n\n";
        const QByteArray roleOnly = "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n";
        const QByteArray noChoices = "data: {\"id\":\"x\",\"choices\":[]}\n\n";
        // Each row runs for many time-outs, had the events counted.
        const auto endless = [&](const QByteArray& event, Script script) {
            for (int i = 0; i < 50; ++i)
                script.send(event, 100);
            return script.send(done);
        };
        QTest::newRow("empty deltas from the start") << endless(noDelta, Script()) << QString() << timedOut;
        QTest::newRow("empty content strings") << endless(sse(QString()), Script()) << QString() << timedOut;
        QTest::newRow("chunks without choices") << endless(noChoices, Script()) << QString() << timedOut;
        // The time for text counts from the "a" piece, and the role-only events after it do not
        // reset it.
        QTest::newRow("text, then only roles") << endless(roleOnly, Script().send(sse("a"))) << QString() << timedOut;
        Script mixed;
        // Two empty events and then a digit, each 100 ms apart, so text comes every 300 ms, within
        // 700; i % 10 gives "012345678901".
        for (int i = 0; i < 12; ++i)
            mixed.send(noDelta, 100).send(noDelta, 100).send(sse(QString::number(i % 10)), 100);
        mixed.send(done, 100);
        QTest::newRow("empty events between pieces of text") << mixed << "012345678901" << QString();
    }

    void eventsWithoutText()
    {
        QFETCH(Script, script);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        auto service = hostedService();
        service->setIdleTimeouts(400, 400);
        // Set after the idle time-outs, so for these rows both limits apply.
        service->setNoTextTimeout(700);
        m_server.enqueue(script);
        const Outcome outcome = collect(service->streamChat(twoMessages()));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.pieces.join(QString()), answer);
    }

    // A failure of the network never shows a text that stops at its colon:
    // a compressed answer that does not decompress says why.
    void failureTextsHaveTheirDetail_data()
    {
        // The Content-Encoding value to claim, and a body that does not decode under it.
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        const QByteArray gzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        // Plain event text labelled as gzip.
        QTest::newRow("gzip, not compressed at all") << QByteArray("gzip") << sse("plain");
        // A gzip header followed by 64 bytes that cannot be decompressed.
        QTest::newRow("gzip, damaged after its header") << QByteArray("gzip") << gzipHeader + QByteArray(64, '\xff');
        // Six bytes labelled as deflate that do not decompress.
        QTest::newRow("deflate, damaged") << QByteArray("deflate") << QByteArray("\x78\x9c\xff\xff\xff\xff", 6);
    }

    // A damaged compressed body must fail with a message that still has text after its last colon.
    void failureTextsHaveTheirDetail()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        Script script;
        // The only change from the default response is this extra header.
        script.extraHeaders = "Content-Encoding: " + encoding + "\r\n";
        script.send(body);
        m_server.enqueue(script);
        auto service = hostedService();
        const Outcome outcome = collect(service->streamChat(twoMessages()));
        QVERIFY(outcome.pieces.isEmpty());
        // "Decompression failed: " and the reason, ours when the network's is empty.
        const qsizetype colon = outcome.error.lastIndexOf(QLatin1Char(':'));
        // More than 10 characters after the colon, once trimmed, count as a reason.
        QVERIFY2(colon > 0 && outcome.error.mid(colon + 1).trimmed().size() > 10, qPrintable(outcome.error));
    }

    // Each case must fail with its message before anything is sent.
    void refusedBeforeConnecting_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("error");
        QTest::newRow("no key") << "noKey" << QStringLiteral("AI API key not configured \u2014 add it in Settings");
        QTest::newRow("key with a control character") << "controlKey" << AIEndpointRules::invalidAPIKeyMessage;
        QTest::newRow("plain http to another computer") << "insecure" << AIEndpointRules::insecureBaseURLMessage;
        QTest::newRow("hosted without relay") << "noRelay" << AIEndpointRules::relayNotConfiguredMessage;
    }

    // Each case sets up one flaw in the key or the address, then checks that the server received
    // no request.
    void refusedBeforeConnecting()
    {
        QFETCH(QString, case_);
        QFETCH(QString, error);
        const qsizetype before = m_server.requests().size();
        // The "noKey" case keeps the account that holds nothing.
        QString account = m_emptyAccount;
        if (case_ == QLatin1String("controlKey")) {
            account = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.aiApiKey.ctl"));
            // A key with CR LF and a header line after it, saved with the last flag true.
            m_keychain.save("sk-a\r\nX-Injected: 1", account, false, true).waitForFinished();
        } else if (case_ != QLatin1String("noKey")) {
            // The other cases use the real key, so only the address or the mode can cause their
            // refusal.
            account = m_account;
        }
        AIService service(&m_keychain, account);
        service.setBaseURL(m_server.url(QStringLiteral("/v1")));
        if (case_ == QLatin1String("insecure"))
            service.setBaseURL(QUrl(QStringLiteral("http://192.0.2.1:9/v1")));
        if (case_ == QLatin1String("noRelay"))
            service.setMode(AIServiceMode::hostedBackend(QUrl(), QStringLiteral("ID")));
        // The refusal is expected at once, so 3 s is enough.
        const Outcome outcome = collect(service.streamChat(twoMessages()), 3000);
        // Only the control-key case made a temporary account; it is deleted with the same flag it
        // was saved with.
        if (account != m_account && account != m_emptyAccount)
            m_keychain.deleteItem(account, true).waitForFinished();
        QCOMPARE(outcome.error, error);
        // The request count is unchanged, so the refusal came before any connection.
        QCOMPARE(m_server.requests().size(), before);
    }

    // The address a request is checked against is the one it goes to, even
    // while the setting changes under it: 0.0.0.0 is refused (it is not this
    // computer's loopback by name) although Linux would connect it to the
    // local server, which records where each request was sent.
    void checkedAddressIsTheUsedOne()
    {
        auto service = ownKeyService();
        const QUrl allowed = m_server.url(QStringLiteral("/v1"));
        QUrl refused = allowed;
        refused.setHost(QStringLiteral("0.0.0.0"));
        // The rules must refuse this address, or the test could not tell a checked request from an
        // unchecked one.
        QVERIFY(AIEndpointRules::baseURLProblem(refused).has_value());
        const qsizetype before = m_server.requests().size();
        std::atomic<bool> stop = false;
        // Another thread switches the setting as fast as it can while this thread starts streams,
        // so setBaseURL is called concurrently with streamChat.
        std::thread flipper([&] {
            for (bool flip = false; !stop; flip = !flip)
                service->setBaseURL(flip ? refused : allowed);
        });
        int refusals = 0;
        // 15 rounds of 20 streams give 300 requests, each racing a change of setting.
        for (int round = 0; round < 15; ++round) {
            QList<QFuture<QString>> streams;
            for (int i = 0; i < 20; ++i)
                streams << service->streamChat(twoMessages());
            for (const QFuture<QString>& stream : std::as_const(streams)) {
                // Only refusals are counted; streams sent to the allowed address end with the
                // default answer.
                if (collect(stream).error == AIEndpointRules::insecureBaseURLMessage)
                    ++refusals;
            }
        }
        stop = true;
        flipper.join();
        const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(allowed.port());
        for (qsizetype i = before; i < m_server.requests().size(); ++i)
            QCOMPARE(m_server.requests().at(i).headers.value("host"), expectedHost);
        // Both a refusal and a request that went out must have happened, or the race was never
        // exercised.
        QVERIFY(refusals > 0);
        QVERIFY(m_server.requests().size() > before);
    }

    // Cancelling a stream mid-answer closes its connection while the server still holds it open.
    void cancelClosesTheConnection()
    {
        m_server.enqueue(Script().send(sse("first")).hang());
        auto service = hostedService();
        const int closedBefore = m_server.clientClosedCount();
        QFuture<QString> stream = service->streamChat(twoMessages());
        // The first piece shows that the exchange is under way before it is cancelled.
        QVERIFY(waitUntil([&] { return stream.resultCount() == 1; }, 5000));
        stream.cancel();
        QVERIFY(waitUntil([&] { return m_server.clientClosedCount() == closedBefore + 1; }, 5000));
        QVERIFY(stream.isCanceled());
    }

    // Closing the service (as at quit) mid-answer, or after a refused one,
    // closes each exchange once.
    void destroyedMidAnswer()
    {
        // A 503 with a body, and the connection held open after it.
        Script refused;
        refused.status = 503;
        refused.send("busy").hang();
        // Scripts are used in the order they were enqueued, so the first stream gets the hanging
        // answer and the second gets the 503.
        m_server.enqueue(Script().send(sse("first")).hang());
        m_server.enqueue(refused);
        const int closedBefore = m_server.clientClosedCount();
        auto service = hostedService();
        QFuture<QString> streaming = service->streamChat(twoMessages());
        QFuture<QString> failed = service->streamChat(twoMessages());
        QVERIFY(waitUntil([&] { return streaming.resultCount() == 1 && failed.isFinished(); }, 5000));
        // Destroying the service must finish the running stream at once, with no wait for the
        // server.
        service.reset();
        QVERIFY(streaming.isFinished());
        QVERIFY(waitUntil([&] { return m_server.clientClosedCount() >= closedBefore + 1; }, 5000));
        // Gives late events time to run, so an exchange ended a second time would raise the
        // warning that init makes fatal.
        QTest::qWait(100);
    }

    // Memory freed while a keyed request's head goes out is wiped, in the
    // whole process: the window closes as soon as the head is out, so an
    // answer never streams under it, nor waits under it for a silent server.
    void wipeWindowEndsWithTheHead_data()
    {
        // Each row states how the server answers: 200 sends a piece and then holds the connection,
        // 503 refuses, and 0 accepts but never answers.
        QTest::addColumn<int>("status"); // 0: a server that never answers
        QTest::newRow("answer streaming") << 200;
        QTest::newRow("answer refused") << 503;
        QTest::newRow("no answer") << 0;
    }

    void wipeWindowEndsWithTheHead()
    {
        // Without the wipe in this build, there is no window to observe.
        if (!FreedMemoryWipe::isAvailable())
            QSKIP("The sanitizers' allocator stands in front: nothing is wiped in this build.");
        QFETCH(int, status);
        auto service = ownKeyService();
        SilentTcpListener silent;
        Script script;
        script.status = status;
        if (status == 0)
            service->setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(silent.start())));
        else
            m_server.enqueue(script.send(status == 200 ? sse("first") : "busy").hang());
        QFuture<QString> stream = service->streamChat(twoMessages());
        if (status == 200) {
            QVERIFY(waitUntil([&] { return stream.resultCount() == 1; }, 5000));
            // A piece has arrived, so the head went out and its window has already closed.
            QVERIFY(!FreedMemoryWipe::isActive());
        } else if (status == 0) {
            // Connected: the request was built, its window opened.
            QVERIFY(waitUntil([&] { return silent.acceptedCount() == 1; }, 5000));
            QVERIFY(waitUntil([] { return !FreedMemoryWipe::isActive(); }, 5000));
            // The window closed although no answer came and the stream is still waiting.
            QVERIFY(!stream.isFinished());
        } else {
            QVERIFY(waitUntil([&] { return stream.isFinished(); }, 5000));
            // The ended exchange tears its connection down under a wipe of
            // its own on the service's thread: wait for that to end.
            QVERIFY(waitUntil([] { return !FreedMemoryWipe::isActive(); }, 5000));
        }
        // The wipe must also be inactive once the exchange is cancelled and the service is
        // destroyed.
        stream.cancel();
        service.reset();
        QVERIFY(waitUntil([] { return !FreedMemoryWipe::isActive(); }, 5000));
    }

    // Qt runs test functions in the order they are declared, so this runs after every request that
    // used the stored key.
    void keyLeavesNoTrace()
    {
        // After requests that used the stored key, no file of this run holds it.
        QStringList roots{TestEnvironment::outputDir()};
        // The XDG directories are added when they are set; an unset one yields an empty string and
        // is skipped below.
        roots << qEnvironmentVariable("XDG_CONFIG_HOME") << qEnvironmentVariable("XDG_DATA_HOME")
              << qEnvironmentVariable("XDG_CACHE_HOME");
        const QByteArray key = m_key.toUtf8();
        for (const QString& root : std::as_const(roots)) {
            // An empty root or the file system's root is not searched.
            if (root.isEmpty() || root == QLatin1String("/"))
                continue;
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                // Files over 16 MiB, and files that cannot be opened, are not read.
                if (file.size() > 16 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                    continue;
                // A match fails the test and names the file that holds the key.
                QVERIFY2(!file.readAll().contains(key), qPrintable(file.fileName()));
            }
        }
    }
};

BRISVANE_TEST_MAIN(AIServiceTest)
#include "tst_aiservice.moc"
