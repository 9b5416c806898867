// The text that leaves the program for a model: the actions' system prompts,
// redaction of secrets (in every part of the context), the output budget in
// user-perceived characters and the sections of the user message.

#include "ai/AIAction.h"
#include "ai/AIContextBuilder.h"
#include "ai/WindowLead.h"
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
        // The basic patterns' own cases, redacted by them alone and by the
        // standard builder, whose secret forms may take more of a value.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("standard");
        const QString run39(39, QLatin1Char('a'));
        const QString run40(40, QLatin1Char('a'));
        const auto row = [](const char* name, const QString& input, const QString& expected,
                            const QString& standard = QString()) {
            QTest::newRow(name) << input << expected << (standard.isNull() ? expected : standard);
        };
        // A value after "Password: " is the rest of its line to the forms.
        row("password value", "Password: hunter2 next", "[REDACTED] next", "[REDACTED]");
        // A secret's word takes the word after it on its own line only, and
        // only where it stands as a word; there the basic pattern is kept as
        // it is, whatever the word after it is.
        row("line break after Password:", "Password:\nhunter2 next", "Password:\nhunter2 next");
        row("prompt without an answer", "Enter password:\nWelcome to the MySQL monitor.",
            "Enter password:\nWelcome to the MySQL monitor.");
        row("blank line after the label", "token: \r\n\nls", "token: \r\n\nls");
        row("word ending in pass", "bypass=1 ok", "bypass=1 ok");
        row("joined name with a secret's value", "mypass=Xk29fa ok", "my[REDACTED] ok");
        // A longer word that ends in a secret's word other than "pass" names
        // a secret, whatever its value is; at a line's end it takes nothing.
        row("joined name ending in token", "mytoken: hello ok", "my[REDACTED] ok");
        row("joined name ending in secret", "appsecret=hello ok", "app[REDACTED] ok", "app[REDACTED]");
        row("joined name ending in password", "dbpassword: hello ok", "db[REDACTED] ok", "db[REDACTED]");
        row("joined name at a line's end", "Enter mytoken:\nhello there", "Enter mytoken:\nhello there");
        row("a word ending in pass with a plain value", "compass: north ok", "compass: north ok");
        row("program named after a secret's word", "-bash: sshpass: command not found",
            "-bash: sshpass: command not found");
        row("name in capitals", "PGPASSWORD=x psql -h db", "PG[REDACTED] psql -h db");
        row("capital inside a name", "dbPassword: x y", "db[REDACTED] y", "db[REDACTED]");
        row("after a word's mark", "DB_PASS=x MY-TOKEN:y", "DB_[REDACTED] MY-[REDACTED]");
        row("next word on the same line", "passwd: files", "[REDACTED]");
        row("a later label after a rejected one", "bypass: x\npassword: y", "bypass: x\n[REDACTED]");
        row("api key forms", "API_KEY=x apikey:y Api-Key = z", "[REDACTED] [REDACTED] [REDACTED]");
        row("token any case", "ToKeN=abc", "[REDACTED]");
        row("no separator stays", "password is secret", "password is secret");
        // Letters that fold into a word's letter ("\u017F" into "s", the
        // Kelvin sign into "k") are read as the expression reads them, also
        // after a match and in a later line.
        row("a long s in a word", QStringLiteral("pas\u017Fword=x ok"), QStringLiteral("[REDACTED] ok"));
        row("a folding letter after a match", QStringLiteral("token=a ok\n\u017Fecret=b ok"),
            QStringLiteral("[REDACTED] ok\n[REDACTED] ok"), QStringLiteral("[REDACTED]\n[REDACTED] ok"));
        row("a Kelvin sign as a word's third letter", QStringLiteral("to\u212Aen=x ok"), QStringLiteral("[REDACTED] ok"));
        row("a Kelvin sign after a turned-away word", QStringLiteral("bypass: x api_\u212Aey=y ok"),
            QStringLiteral("bypass: x [REDACTED] ok"));
        row("39 characters stay", run39, run39);
        row("40 characters go", run40, "[REDACTED]");
        row("a run of 40 after shorter ones", "ab " + run39 + ".x." + run40 + "+/ end", "ab " + run39 + ".x.[REDACTED] end");
        row("runs of 39 and 40 apart by one mark", run39 + "-" + run40, run39 + "-[REDACTED]");
        row("base64 with padding", "k " + run40 + "== end", "k [REDACTED] end");
        row("path of letters and slashes", "/usr/share/applications/brisvane/data/images", "[REDACTED]");
        row("PEM block",
            "before\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\nbnNz\n-----END OPENSSH PRIVATE KEY-----\nafter",
            "before\n[REDACTED]\nafter");
        // The block pattern needs a key type: alone, it leaves a block
        // without one but for its long body lines; the forms take it whole.
        row("PEM block without key type",
            "-----BEGIN PRIVATE KEY-----\n" + run40 + "\nshort\n-----END PRIVATE KEY-----",
            "-----BEGIN PRIVATE KEY-----\n[REDACTED]\nshort\n-----END PRIVATE KEY-----", "[REDACTED]");
        row("two blocks, a BEGIN after the last END",
            "-----BEGIN RSA PRIVATE KEY-----\nAA\n-----END RSA PRIVATE KEY-----\nmid\n"
            "-----BEGIN EC PRIVATE KEY-----\nBB\n-----END EC PRIVATE KEY-----\n-----BEGIN RSA PRIVATE KEY-----\nCC",
            "[REDACTED]\nmid\n[REDACTED]\n-----BEGIN RSA PRIVATE KEY-----\nCC", "[REDACTED]\nmid\n[REDACTED]\n[REDACTED]");
        row("redacted text not matched again", "secret=" + run40, "[REDACTED]");
        row("empty", "", "");
    }

    void redaction()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, standard);
        QCOMPARE(AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(input), expected);
        QCOMPARE(AIContextBuilder::standard().redact(input), standard);
    }

    void patternsRunOnWhatTheOnesBeforeLeft()
    {
        // A later pattern that takes in an earlier "[REDACTED]" covers what
        // it covered; an empty list changes nothing.
        const AIContextBuilder builder(2000, {QRegularExpression(QStringLiteral("pw=\\S+")),
                                              QRegularExpression(QStringLiteral("\\[REDACTED\\] \\w+"))});
        QCOMPARE(builder.redact(QStringLiteral("a pw=1 two three")), QStringLiteral("a [REDACTED] three"));
        QCOMPARE(AIContextBuilder(2000, {}).redact(QStringLiteral("password=x")), QStringLiteral("password=x"));
    }

    void excerptIsRedactedWithItsLine_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("label cut off") << "export password=hunter2 && ls" << "sword=hunter2 && ls"
                                       << "[REDACTED] && ls";
        QTest::newRow("value alone") << "DB_PASSWORD='blue horse' # x" << "horse' # x" << "[REDACTED] # x";
        QTest::newRow("option cut off") << "mysql --password Zq8mW2xV shop" << "Zq8mW2xV shop" << "[REDACTED] shop";
        QTest::newRow("next line of a key") << "api_secret: |\n  first line\n  second line\nx: 1" << "second line"
                                            << "[REDACTED]";
        QTest::newRow("middle of a key block")
            << "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5v\nbmUAAAAEbm9uZQAAAAAAAAAB\n-----END OPENSSH PRIVATE KEY-----"
            << "bmUAAAAEbm9u" << "[REDACTED]";
        QTest::newRow("harmless stays") << "ls -la /srv\ntotal 8" << "-la /srv" << "-la /srv";
        QTest::newRow("not in the source") << "other text" << "token=abc && next" << "[REDACTED] && next";
        QTest::newRow("every place it occurs") << "key x\nmy_secret=x9 and\nkey x" << "x" << "[REDACTED]";
        // The lines around a place are read, not the whole source.
        const QString filler = (QStringLiteral("x ").repeated(10000) + QLatin1Char('\n')).repeated(50);
        QTest::newRow("label cut off among long lines")
            << filler + "export password=hunter2 && ls\n" + filler << "sword=hunter2 && ls" << "[REDACTED] && ls";
        QTest::newRow("value inside a long line")
            << QStringLiteral("y ").repeated(50000) + "db_password=Zk3qW9xLp2 " + QStringLiteral("z ").repeated(50000)
            << "Zk3qW9xLp2 z z" << "[REDACTED] z z";
    }

    void excerptIsRedactedWithItsLine()
    {
        QFETCH(QString, source);
        QFETCH(QString, excerpt);
        QFETCH(QString, expected);
        QCOMPARE(AIContextBuilder::standard().redactExcerpt(excerpt, source), expected);
    }

    void credentialReadingAgreesWithTheExpression()
    {
        // The credential pattern is read character by character where the
        // text has no letter that folds into a word's letter, and by the
        // expression from the first such letter on: three Kelvin signs on a
        // line of their own put the whole text to the expression, and must
        // change nothing else. Texts of secrets' words in any case, some
        // with a folding letter for an "s" or a "k", seeded.
        const QStringList words = {"password", "passwd", "pass",  "secret", "token", "api_key", "apikey",
                                   "api-key",  "bypass", "mytoken", "ap",   "to",    "pa",      "key"};
        const QStringList separators = {"=", ":", " = ", "\t:", " ", "\n:", "\r=", "", QStringLiteral("\u2028:")};
        const QStringList values = {"x", "Ab3", "", " ", "\n", QStringLiteral("\u00E9")};
        const QString lead = QStringLiteral("\u212A\u212A\u212A\n");
        const AIContextBuilder builder(2000, AIContextBuilder::basicPatterns());
        QRandomGenerator random(46);
        const auto pick = [&random](const QStringList& list) { return list[int(random.bounded(int(list.size())))]; };
        for (int n = 0; n < 3000; ++n) {
            QString text;
            for (int k = int(random.bounded(1, 6)); k > 0; --k) {
                QString word = pick(words);
                for (QChar& c : word) {
                    const quint32 roll = random.bounded(10);
                    if (roll == 0 && c == QLatin1Char('s'))
                        c = QChar(0x017F);
                    else if (roll == 0 && c == QLatin1Char('k'))
                        c = QChar(0x212A);
                    else if (roll < 3)
                        c = c.toUpper();
                }
                text += word + pick(separators) + pick(values) + pick({" ", "\n", "", "x"});
            }
            const QString byExpression = builder.redact(lead + text);
            QVERIFY(byExpression.startsWith(lead));
            QCOMPARE(builder.redact(text), byExpression.mid(lead.size()));
        }
    }

    void longBase64RunsAreAllFound()
    {
        // The long base64 pattern is only run where a run of 40 such
        // characters stands: the same pattern written so that it is not
        // known as that one reads the whole text, and must find the same.
        // Runs of about 40 characters apart by one or more others, seeded.
        const AIContextBuilder windowed(2000, {AIContextBuilder::basicPatterns()[2]});
        const AIContextBuilder whole(2000, {QRegularExpression(QStringLiteral("(?:[A-Za-z0-9+/]){40,}={0,2}"))});
        const QString base64 = QStringLiteral("abcXYZ019+/");
        const QStringList apart = {" ", "=", "-", "\n", ".", "==", QStringLiteral("\u00E9")};
        QRandomGenerator random(40);
        for (int n = 0; n < 2000; ++n) {
            QString text;
            for (int k = int(random.bounded(1, 8)); k > 0; --k) {
                for (int c = int(random.bounded(0, 46)); c > 0; --c)
                    text += base64[int(random.bounded(int(base64.size())))];
                text += apart[int(random.bounded(int(apart.size())))];
            }
            QCOMPARE(windowed.redact(text), whole.redact(text));
        }
    }

    void basicPatternsAlone()
    {
        // Without the secret forms, a block whose BEGIN names no key type
        // loses only its long body lines.
        const QString run40(40, QLatin1Char('a'));
        QCOMPARE(AIContextBuilder(2000, AIContextBuilder::basicPatterns())
                     .redact("-----BEGIN PRIVATE KEY-----\n" + run40 + "\nshort\n-----END PRIVATE KEY-----"),
                 QStringLiteral("-----BEGIN PRIVATE KEY-----\n[REDACTED]\nshort\n-----END PRIVATE KEY-----"));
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

    // Redaction reads a window of the recent output a few budgets wide: on
    // terminal text of any size the message is the one the whole text
    // gives, and costs the same.
    void windowGivesTheWholeTextsMessage_data()
    {
        QTest::addColumn<QString>("output");
        const QString secretLine = QStringLiteral("mysql -u root -pS3cretPw shop && export API_TOKEN=Zk3qW9xLp2Rt7Vb4Nc8M");
        QTest::newRow("many short lines")
            << (QStringLiteral("me@host:~$ ls -la\n") + secretLine + QLatin1Char('\n')).repeated(2000);
        QTest::newRow("100 long lines")
            << (QStringLiteral("var a=1, b={password: p, token: t}; ").repeated(1000) + secretLine + QLatin1Char('\n'))
                   .repeated(100);
        QTest::newRow("one long JSON line")
            << QStringLiteral("[") + QStringLiteral("{\"id\": 1, \"password\": \"x9\", \"tags\": [\"a\"]}, ").repeated(20000)
                   + QStringLiteral("{}]");
        QTest::newRow("a megabyte of colons") << QString(1 << 20, QLatin1Char(':'));
        QTest::newRow("output just over the window") << secretLine + QLatin1Char('\n') + QString(32000, QLatin1Char('a'));
    }

    void windowGivesTheWholeTextsMessage()
    {
        QFETCH(QString, output);
        const AIContextBuilder builder = AIContextBuilder::standard();
        QVERIFY(builder.recentWindow(output).size() <= AIContextBuilder::windowBudgets * 8000);
        QCOMPARE(builder.recentOutputForBudget(output), builder.truncateToBudget(builder.redact(output)));
        AIContext context;
        context.recentOutput = output;
        const QString message = builder.buildUserMessage(context);
        QVERIFY(!message.contains(QLatin1String("S3cretPw")));
        QVERIFY(!message.contains(QLatin1String("Zk3qW9xLp2Rt7Vb4Nc8M")));
    }

    void windowStartsWhereNoValueLosesItsLabel_data()
    {
        // A builder of budget 10 (40 characters, a window of 160): outputs
        // whose redaction leaves the window's start in view.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        const QString base64Line(60, QLatin1Char('B'));
        QTest::newRow("cut inside a line: the line goes")
            << "password = correct horse battery staple\n" + base64Line + "\n" + base64Line
            << QStringLiteral("[REDACTED]\n[REDACTED]\n[REDACTED]");
        QTest::newRow("one line: its word goes, and what stands before a redaction")
            << QStringLiteral("x ").repeated(100) + "password = correct horse battery staple " + QString(600, QLatin1Char('B'))
            << QStringLiteral("\u2026\n[REDACTED]");
        const QString listing = QStringLiteral("first line\n") + QStringLiteral("ls -la /srv/app\n").repeated(20) + "done";
        QTest::newRow("lines of a window: cut as the budget cuts") << listing << QStringLiteral("\u2026\n") + listing.right(40);
    }

    void windowStartsWhereNoValueLosesItsLabel()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        const AIContextBuilder builder(10, AIContextBuilder::basicPatterns(), true);
        const QString sent = builder.recentOutputForBudget(output);
        QCOMPARE(sent, expected);
        for (const char* word : {"correct", "horse", "battery", "staple"})
            QVERIFY2(!sent.contains(QLatin1String(word)), qPrintable(sent));
    }

    // A window that starts inside a stretch whose first lines made it
    // secret (a revealing command's output, a key, a secret YAML value, a
    // Secret's data, a here-document fed to a password reader) is read with
    // them: nothing of it is sent.
    void windowKeepsWhatTheLinesAboveSay_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("secret");
        const auto lines = [](const char* pattern, int count) {
            QString text;
            for (int n = 0; n < count; ++n)
                text += QString::fromUtf8(pattern).arg(n) + QLatin1Char('\n');
            return text;
        };
        const QString after = QStringLiteral("me@host:~$ ");
        QTest::newRow("secret manager read")
            << "me@host:~$ vault kv get -field=password secret/db\n" + lines("quiet lamp river %1", 4000) + after
            << "quiet lamp river 3999";
        QTest::newRow("credential file shown")
            << "[root@gw ~]# cat /etc/ppp/chap-secrets\n" + lines("alice%1 * quiet lamp river *", 4000) + after
            << "quiet lamp river";
        QTest::newRow("zsh prompt, token command")
            << "\u279c  infra git:(main) gh auth token\n" + lines("quiet lamp river %1", 4000) + after
            << "quiet lamp river 3999";
        QTest::newRow("private key armour")
            << "-----BEGIN OPENSSH PRIVATE KEY-----\n" + lines("b3Blbn%1NzaC1rZXktdjEAAAAABG5vbmU", 2000)
                   + "-----END OPENSSH PRIVATE KEY-----\n" + after
            << "NzaC1rZXktdjEAAAAABG5vbmU";
        QTest::newRow("YAML block scalar under a secret key")
            << "db:\n  password: |\n" + lines("    quiet lamp river %1", 3000) + "  host: db01\n" + after
            << "quiet lamp river 2999";
        QTest::newRow("Secret manifest data")
            << "apiVersion: v1\nkind: Secret\nmetadata:\n  name: db\ndata:\n" + lines("  item%1: cXVpZXQgbGFtcA==", 3000)
                   + after
            << "cXVpZXQgbGFtcA==";
        QTest::newRow("here-document to a password reader")
            << "me@host:~$ sudo chpasswd <<EOF\n" + lines("user%1:quiet lamp river", 3000) + "EOF\n" + after
            << "quiet lamp river";
        // Lines longer than a look back at each character takes in, one of
        // them far longer, with marks that only start a redirection.
        const QString longLine = QStringLiteral(" a<b lamp").repeated(10);
        const QString longest = QStringLiteral("lamp a<b ").repeated(400) + QLatin1Char('\n');
        QTest::newRow("secret manager read, long lines")
            << "me@host:~$ vault kv get -field=password secret/db\n" + longest
                   + lines(qPrintable("quiet lamp river %1" + longLine), 900) + after
            << "quiet lamp river 899";
        QTest::newRow("here-document to a password reader, long lines")
            << "me@host:~$ sudo chpasswd <<EOF\n" + longest
                   + lines(qPrintable("user%1:quiet lamp river" + longLine), 900) + "EOF\n" + after
            << "quiet lamp river";
    }

    // The lines above a window's start are found back to the prompt
    // whatever their length: the prompt's line alone opens the command's
    // output, from a start inside its last line.
    void windowLeadFindsEachLineAbove_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        QTest::newRow("short lines") << 20 << 50;
        QTest::newRow("lines a little longer") << 100 << 50;
        QTest::newRow("lines of a few hundred characters") << 600 << 20;
        QTest::newRow("lines longer than the longest stretch read") << 70000 << 3;
    }

    void windowLeadFindsEachLineAbove()
    {
        QFETCH(int, length);
        QFETCH(int, count);
        // A long command after short lines: its line's start is found past
        // them.
        const QString prompt = "me@host:~$ vault kv get -field=password secret/" + QString(400, QLatin1Char('d')) + "\n";
        QString text = QStringLiteral("build started\n").repeated(30) + prompt;
        for (int n = 0; n < count; ++n)
            text += QStringLiteral("lamp%1 ").arg(n).leftJustified(length, QLatin1Char('x')) + QLatin1Char('\n');
        QCOMPARE(WindowLead::of(text, text.size() - length / 2), prompt);
        QCOMPARE(WindowLead::of(text, text.size() - length - 1), prompt);
    }

    void windowKeepsWhatTheLinesAboveSay()
    {
        QFETCH(QString, output);
        QFETCH(QString, secret);
        const AIContextBuilder builder = AIContextBuilder::standard();
        QVERIFY(builder.recentWindow(output).size() < output.size() / 2);
        QVERIFY2(builder.redact(output).count(secret) == 0, "the whole text keeps its secret");
        const QString sent = builder.recentOutputForBudget(output);
        QVERIFY2(!sent.contains(secret), qPrintable(sent.left(400)));
        QCOMPARE(sent, builder.truncateToBudget(builder.redact(output)));
    }

    // The lines above a window are read back to the text's start and no
    // further: a revealing command at the end of the text says nothing
    // about a window above it, whether the text starts with an empty line
    // or not.
    void windowLeadStopsAtTheTextStart_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("text starts with a line") << QStringLiteral("build started\n");
        QTest::newRow("text starts with an empty line") << QStringLiteral("\n");
        QTest::newRow("text starts with blank lines") << QStringLiteral("\n  \n\n");
    }

    void windowLeadStopsAtTheTextStart()
    {
        QFETCH(QString, first);
        QString output = first;
        for (int n = 0; n < 4000; ++n)
            output += QStringLiteral("step %1 of the build passed\n").arg(n);
        output += QStringLiteral("me@host:~$ pass show web");
        const AIContextBuilder builder = AIContextBuilder::standard();
        QVERIFY(builder.recentWindow(output).size() < output.size() / 2);
        const QString sent = builder.recentOutputForBudget(output);
        QVERIFY2(sent.contains(QStringLiteral("step 3999 of the build passed")), qPrintable(sent.left(400)));
        QCOMPARE(sent, builder.truncateToBudget(builder.redact(output)));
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
