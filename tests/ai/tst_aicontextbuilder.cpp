// The text that leaves the program for a model: the actions' system prompts,
// redaction of secrets (in every part of the context), the output budget in
// user-perceived characters and the sections of the user message.

#include "ai/AIAction.h"
#include "ai/AIContextBuilder.h"
#include "support/TestEnvironment.h"

#include <QtTest>

Q_DECLARE_METATYPE(AIContext)

class AIContextBuilderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actionsAndSystemPrompts()
    {
        const QStringList titles{"Explain", "Fix Error", "Suggest Command", "Summarize",
                                 QStringLiteral("Natural \u2192 Shell"), "Make Safer"};
        QCOMPARE(AIActions::all().size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(AIActions::title(AIActions::all()[i]), titles[i]);
            QCOMPARE(AIActions::fromTitle(titles[i]), AIActions::all()[i]);
        }
        QCOMPARE(AIActions::fromTitle(QStringLiteral("explain")), std::nullopt);
        QCOMPARE(AIActions::fromTitle(QStringLiteral("Explain ")), std::nullopt);

        const QString prompt = AIActions::systemPrompt(AIAction::fixError);
        QCOMPARE(prompt,
                 QStringLiteral("You are an expert shell/Linux assistant embedded in a terminal SSH "
                                "client called Brisvane.\nBe concise: 2\u20134 line explanations. "
                                "Format actionable commands in ```bash code blocks```.\nNever "
                                "suggest commands that could be destructive without explicit "
                                "warning.\nDiagnose the error and suggest a fix."));
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString run39(39, QLatin1Char('a'));
        const QString run40(40, QLatin1Char('a'));
        QTest::newRow("password value") << "Password: hunter2 next" << "[REDACTED] next";
        QTest::newRow("line break after Password:")
            << "Password:\nhunter2 next" << "[REDACTED] next";
        QTest::newRow("word ending in pass") << "bypass=1 ok" << "by[REDACTED] ok";
        QTest::newRow("api key forms") << "API_KEY=x apikey:y Api-Key = z"
                                       << "[REDACTED] [REDACTED] [REDACTED]";
        QTest::newRow("token any case") << "ToKeN=abc" << "[REDACTED]";
        QTest::newRow("no separator stays") << "password is secret" << "password is secret";
        QTest::newRow("39 characters stay") << run39 << run39;
        QTest::newRow("40 characters go") << run40 << "[REDACTED]";
        QTest::newRow("base64 with padding") << "k " + run40 + "== end" << "k [REDACTED] end";
        QTest::newRow("path of letters and slashes")
            << "/usr/share/applications/brisvane/data/images" << "[REDACTED]";
        QTest::newRow("PEM block")
            << "before\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\nbnNz\n-----END OPENSSH "
               "PRIVATE KEY-----\nafter"
            << "before\n[REDACTED]\nafter";
        QTest::newRow("PEM block without key type")
            << "-----BEGIN PRIVATE KEY-----\n" + run40 + "\nshort\n-----END PRIVATE KEY-----"
            << "-----BEGIN PRIVATE KEY-----\n[REDACTED]\nshort\n-----END PRIVATE KEY-----";
        QTest::newRow("redacted text not matched again") << "secret=" + run40 << "[REDACTED]";
        QTest::newRow("empty") << "" << "";
    }

    void redaction()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AIContextBuilder::standard().redact(input), expected);
    }

    void noPatternsChangeNothing()
    {
        QCOMPARE(AIContextBuilder(2000, {}).redact(QStringLiteral("password=x")),
                 QStringLiteral("password=x"));
    }

    void budgetCountsGraphemes_data()
    {
        QTest::addColumn<QString>("unit");     // one user-perceived character
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("cut");
        QTest::newRow("8000 ascii") << "a" << 8000 << false;
        QTest::newRow("8001 ascii") << "a" << 8001 << true;
        QTest::newRow("8000 with combining marks") << QStringLiteral("e\u0301\u0302") << 8000 << false;
        QTest::newRow("8001 with combining marks") << QStringLiteral("e\u0301\u0302") << 8001 << true;
        QTest::newRow("8000 emoji families")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 8000 << false;
        QTest::newRow("8001 flags") << QStringLiteral("\U0001F1EB\U0001F1EE") << 8001 << true;
    }

    void budgetCountsGraphemes()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(bool, cut);
        const QString head = QStringLiteral("X");
        QString text = head + unit.repeated(count - 1);
        const QString result = AIContextBuilder::standard().truncateToBudget(text);
        if (!cut) {
            QCOMPARE(result, text);
            return;
        }
        // The first character is dropped, the newest 8000 kept whole.
        QCOMPARE(result, QStringLiteral("\u2026\n") + unit.repeated(8000));
    }

    void messageSections_data()
    {
        QTest::addColumn<AIContext>("context");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << AIContext{} << QString();
        AIContext outputOnly;
        outputOnly.recentOutput = QStringLiteral("$ ls\nfile");
        QTest::newRow("output only") << outputOnly
                                     << QStringLiteral("Recent terminal output:\n```\n$ ls\nfile\n```");
        AIContext empties;
        empties.userPrompt = QString();
        empties.selectedText = QString();
        empties.currentCommand = QString();
        QTest::newRow("empty optionals") << empties << QString();
        AIContext all;
        all.userPrompt = QStringLiteral("why token=abc fails");
        all.currentCommand = QStringLiteral("curl -H pass:x");
        all.selectedText = QStringLiteral("error 1");
        all.recentOutput = QStringLiteral("line");
        all.profileHost = QStringLiteral("root@example.org");
        QTest::newRow("all, redacted, host not sent")
            << all
            << QStringLiteral("User request: why [REDACTED] fails\n\nCurrent command: `curl -H "
                              "[REDACTED]`\n\nSelected text:\n```\nerror 1\n```\n\nRecent "
                              "terminal output:\n```\nline\n```");
    }

    void messageSections()
    {
        QFETCH(AIContext, context);
        QFETCH(QString, expected);
        QCOMPARE(AIContextBuilder::standard().buildUserMessage(context), expected);
    }

    void outputRedactedBeforeTheCut()
    {
        // The budget counts the redacted text: 8,001 characters before
        // redaction, 7,993 after, so nothing is cut.
        AIContext context;
        context.recentOutput = QStringLiteral("password=topsecret ") + QStringLiteral("x ").repeated(3991);
        const QString message = AIContextBuilder::standard().buildUserMessage(context);
        QVERIFY(!message.contains(QStringLiteral("topsecret")));
        QVERIFY(!message.contains(QStringLiteral("secret")));
        QVERIFY(message.contains(QStringLiteral("[REDACTED] ")));
        QVERIFY(!message.contains(QStringLiteral("\u2026")));
    }
};

BRISVANE_TEST_MAIN(AIContextBuilderTest)
#include "tst_aicontextbuilder.moc"
