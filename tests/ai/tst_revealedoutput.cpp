// The output of a command that reveals a secret, redacted wherever the
// command stands on its line: after operators, inside subshells, groups,
// if/while/for/case bodies and substitutions, behind every runner, with a
// quoted or escaped program name, bare and behind every prompt shape; up
// to the next prompt, also where that prompt follows the output on the same
// line; and in a selection of the output alone.

#include "ai/AIContextBuilder.h"
#include "support/SecretChecks.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using secretchecks::redacted;

namespace {

// Commands whose output is a secret. None holds a quote, so that any of
// them can stand in a quoted script.
const char* const revealing[] = {
    "printenv DB_PASSWORD",
    "echo $API_TOKEN",
    "cat db-password.txt",
    "pass show db/prod",
    "gopass show -o db/prod",
    "vault read -field=value kv/app",
    "vault kv get -field=password secret/db",
    "op read op://vault/db/password",
    "gh auth token",
    "aws secretsmanager get-secret-value --secret-id prod/db",
    "gcloud auth print-access-token",
    "sops -d secrets.enc.yaml",
    "bw get password github",
    "terraform output -raw db_password",
};

// Where a command stands on its line: %1 is the command.
struct Position
{
    const char* name;
    const char* pattern;
};

const Position positions[] = {
    {"first", "%1"},
    {"after cd &&", "cd /srv/app && %1"},
    {"after source ;", "source .env; %1"},
    {"after export ;", "export X=1; %1"},
    {"after ||", "false || %1"},
    {"in a pipeline", "%1 | cat"},
    {"in a subshell", "( %1 )"},
    {"in a group", "{ %1; }"},
    {"in an if", "if true; then %1; fi"},
    {"in a while", "while true; do %1; break; done"},
    {"in a for", "for i in 1; do %1; done"},
    {"in a case", "case x in x) %1;; esac"},
    {"in $( ) in double quotes", "echo \"$(%1)\""},
    {"in bare $( )", "echo $(%1)"},
    {"in backquotes", "echo `%1`"},
    {"in process substitution", "cat <(%1)"},
    {"behind timeout", "timeout 5 %1"},
    {"behind nice -n", "nice -n 5 %1"},
    {"behind ionice", "ionice -c2 -n7 %1"},
    {"behind sudo", "sudo %1"},
    {"behind sudo -iu", "sudo -iu deploy %1"},
    {"behind doas -u", "doas -u deploy %1"},
    {"behind env", "env FOO=1 %1"},
    {"behind an assignment", "FOO=1 %1"},
    {"behind nohup", "nohup %1"},
    {"behind stdbuf", "stdbuf -oL %1"},
    {"behind watch", "watch -n 5 %1"},
    {"behind watch with a quoted script", "watch '%1'"},
    {"behind time", "time %1"},
    {"behind command", "command %1"},
    {"behind exec", "exec %1"},
    {"behind xargs", "xargs -0 %1"},
    {"behind ssh", "ssh db1 %1"},
    {"behind ssh with a quoted script", "ssh -p 2222 db1 '%1'"},
    {"behind docker exec", "docker exec -it app %1"},
    {"behind podman exec", "podman exec -u root app %1"},
    {"behind kubectl exec", "kubectl exec -it web-0 -n prod -- %1"},
    {"in sh -c", "sh -c '%1'"},
    {"in bash -c in double quotes", "bash -c \"%1\""},
    {"in su -c", "su -c '%1' deploy"},
    {"in sudo bash -c", "sudo -u deploy bash -c '%1'"},
    {"backslashed program", "\\%1"},
    {"quoted program", "\"%1"},
    // %2 is output longer than anyone types a command line, printed
    // without a line break before the command.
    {"past a long line's first characters", "%2; %1"},
    {"past a long line's first characters, behind sudo", "%2 && sudo %1"},
};

// What stands before the command on its line, and before the next one.
struct Prompt
{
    const char* name;
    const char* text;
    bool nextPrompt; // the next line with this prefix is a prompt
};

const Prompt prompts[] = {
    {"bare", "", false},
    {"$", "$ ", true},
    {"user@host", "user@host:~$ ", true},
    {"root #", "# ", true},
    {"history number", " 1020  ", false},
    {"trace", "+ ", false},
};

// Output of a long line: far more than anyone types as a command line.
const QString longOutput = QStringLiteral("word ").repeated(1000);

// "prog" for the quoted program's position: the command's first word in quotes.
QString placed(const Position& position, const QString& command)
{
    if (QByteArray(position.pattern) == "\"%1") {
        const qsizetype blank = command.indexOf(QLatin1Char(' '));
        return QLatin1Char('"') + command.left(blank) + QLatin1Char('"') + command.mid(blank);
    }
    const QString placed = QString::fromUtf8(position.pattern).arg(command);
    return placed.contains(QLatin1String("%2")) ? placed.arg(longOutput) : placed;
}

const QString secretLine = QStringLiteral("Zq8mW2xVhunter");

} // namespace

class RevealedOutputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outputGoesWhereverTheCommandStands_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("next");
        for (const Prompt& prompt : prompts) {
            for (const Position& position : positions) {
                for (const char* command : revealing) {
                    const QString before = QString::fromUtf8(prompt.text);
                    const QString next = prompt.nextPrompt ? before + QStringLiteral("uptime") : QString();
                    QTest::addRow("%s | %s | %s", prompt.name, position.name, command)
                        << before + placed(position, QString::fromUtf8(command)) + QLatin1Char('\n') + secretLine
                               + QLatin1Char('\n') + next
                        << next;
                }
            }
        }
    }

    void outputGoesWhereverTheCommandStands()
    {
        QFETCH(QString, input);
        QFETCH(QString, next);
        const QString output = redacted(input);
        QVERIFY2(!output.contains(secretLine), qPrintable(output));
        QVERIFY2(output.endsWith(next), qPrintable(output));
    }

    // Output printed without a final line break runs into the next prompt:
    // what stands before the prompt goes, the prompt and its command stay.
    void outputEndsAtAPromptOnItsLine_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user@host")
            << "user@host:~$ printenv DB_PASSWORD\nhunter2user@host:~$ ls -la"
            << "user@host:~$ printenv DB_PASSWORD\n[REDACTED]user@host:~$ ls -la";
        QTest::newRow("folder changed")
            << "user@host:~$ cd /srv && pass show db\nhunter2user@host:/srv$ uptime\n up 3 days"
            << "user@host:~$ cd /srv && pass show db\n[REDACTED]user@host:/srv$ uptime\n up 3 days";
        QTest::newRow("nothing typed yet")
            << "me@web-01:~/src$ vault kv get -field=password secret/db\nhunter2me@web-01:~/src$ "
            << "me@web-01:~/src$ vault kv get -field=password secret/db\n[REDACTED]me@web-01:~/src$ ";
        QTest::newRow("the next command reveals too")
            << "$ printenv DB_PASSWORD\nhunter2$ printenv API_TOKEN\nsunflower9\n$ ls"
            << "$ printenv DB_PASSWORD\n[REDACTED]$ printenv API_TOKEN\n[REDACTED]\n$ ls";
        QTest::newRow("a dollar inside the output is no prompt")
            << "$ pass show web\nab$cd9x\n$ ls" << "$ pass show web\n[REDACTED]\n$ ls";
        // The command after a long output is read from where it starts, as
        // far as a command line is read.
        QTest::newRow("a long output, then a command that reveals")
            << "$ printenv DB_PASSWORD\n" + longOutput + "$ printenv API_TOKEN\nsunflower9\n$ ls"
            << "$ printenv DB_PASSWORD\n[REDACTED] $ printenv API_TOKEN\n[REDACTED]\n$ ls";
        QTest::newRow("a long output, then a command that shows nothing")
            << "$ printenv DB_PASSWORD\n" + longOutput + "$ ls\nplain\n$ ls"
            << "$ printenv DB_PASSWORD\n[REDACTED] $ ls\nplain\n$ ls";
        // A command line longer than anyone types has its end read too.
        QTest::newRow("a long command line, then a command that reveals")
            << "$ printenv DB_PASSWORD\nhunter2$ echo " + longOutput + "; printenv API_TOKEN\nsunflower9\n$ ls"
            << "$ printenv DB_PASSWORD\n[REDACTED]$ echo " + longOutput + "; printenv API_TOKEN\n[REDACTED]\n$ ls";
    }

    void outputEndsAtAPromptOnItsLine()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redacted(input), expected);
    }

    // Lines that name a revealing program without running it stay.
    void lookAlikesStay_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("not found") << QStringLiteral("$ printenv DB_PASSWORD\n$ echo done\ndone");
        QTest::newRow("a sentence") << QStringLiteral("use pass show db/prod; it prints the password\nnext line stays");
        QTest::newRow("echo of a plain variable")
            << QStringLiteral("$ cd /srv && echo $HOME\n/home/me\n$ ls");
        QTest::newRow("cat of a plain file behind sudo")
            << QStringLiteral("$ sudo -iu deploy cat notes.txt\nmeeting at noon\n$ ls");
        // Past a long line's first characters as at its start, a command's
        // words in a quoted string are no command.
        QTest::newRow("a quoted command past a long line's first characters")
            << "$ echo \"" + longOutput + "; printenv DB_PASSWORD\"\nplain\n$ ls";
        QTest::newRow("a long line's command that shows nothing")
            << longOutput + "; printenv HOME\nplain\n$ ls";
    }

    void lookAlikesStay()
    {
        QFETCH(QString, input);
        QCOMPARE(redacted(input), AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(input));
    }

    // A selection of the output alone is read with the lines above it that
    // say it is secret, as the context window is.
    void selectedOutputLosesItsSecret_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("selection");
        QString far;
        for (int n = 0; n < 3000; ++n)
            far += QStringLiteral("quiet lamp river %1\n").arg(n);
        QTest::newRow("after cd &&") << "me@host:~$ cd /srv && printenv DB_PASSWORD\n" + secretLine + "\nme@host:~$ ls"
                                     << secretLine;
        QTest::newRow("behind sudo, far above")
            << "me@host:~$ sudo -iu deploy pass show db\n" + far + secretLine + "\nme@host:~$ ls" << secretLine;
    }

    void selectedOutputLosesItsSecret()
    {
        QFETCH(QString, source);
        QFETCH(QString, selection);
        AIContext context;
        context.selectedText = selection;
        context.selectionSource = source;
        const QString message = AIContextBuilder::standard().buildUserMessage(context);
        QVERIFY2(!message.contains(secretLine), qPrintable(message.left(400)));
    }
};

BRISVANE_TEST_MAIN(RevealedOutputTest)
#include "tst_revealedoutput.moc"
