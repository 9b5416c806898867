// Output lines read behind their log prefixes, and labels that keep to their
// line and their word: every form of a secret a line announces goes as
// well behind each log prefix as bare; a prompt with no answer, a program
// named after a secret's word, a placeholder with text after it and log
// lines that only mention a password stay.

#include "ai/AIContextBuilder.h"
#include "ai/LogPrefixes.h"
#include "support/SecretChecks.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using secretchecks::redacted;

namespace {

// What only the basic patterns take of a text.
QString basicOnly(const QString& text)
{
    return AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(text);
}

// Each line of the text behind the prefix.
QString behind(const QString& prefix, const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line.prepend(prefix);
    return lines.join(QLatin1Char('\n'));
}

struct PrefixRow
{
    const char* name;
    const char* prefix;
};

// One prefix of each form, as the tools print them.
const PrefixRow logPrefixes[] = {
    {"syslog", "Dec 14 02:11:09 web01 mysqld[812]: "},
    {"syslog, one-digit day", "Dec  4 02:11:09 web01 kernel: "},
    {"journal with microseconds", "Dec 14 02:11:09.123456 web01 app[9]: "},
    {"journal, ISO time", "2026-01-02T03:04:05+0000 web01 app[812]: "},
    {"journal, monotonic", "[ 1234.567890] web01 app[812]: "},
    {"kernel ring buffer", "[ 1234.567890] "},
    {"ISO time, level, tag", "2026-01-02T03:04:05.123Z INFO [main] "},
    {"server log with thread and tags", "2026-01-02T03:04:05.123456Z 6 [Note] [MY-010454] [Server] "},
    {"database log", "2026-01-02 03:04:05.123 UTC [1234] LOG:  "},
    {"web server error log", "2026/01/02 03:04:05 [error] 123#0: "},
    {"application logger", "2026-01-02 03:04:05,123 INFO app: "},
    {"logger name between marks", "2026-01-02 03:04:05,123 - app.db - WARNING - "},
    {"framework log", "2026-01-02 03:04:05.123  INFO 1234 --- [           main] c.e.App                   : "},
    {"bracketed time", "[2026-01-02 03:04:05,123] ERROR in app: "},
    {"platform router", "2026-01-02T03:04:05.123456+00:00 app[web.1]: "},
    {"cluster component", "I0102 03:04:05.123456    1234 "},
    {"Ruby logger", "I, [2026-12-14T10:00:00.123456 #1234]  INFO -- : "},
    {"Ruby logger, error", "E, [2026-12-14T10:00:00.123456 #1234] ERROR -- : "},
    {"Ruby logger with its program", "E, [2026-01-02T03:04:05.123456 #1234] ERROR -- app: "},
    {"Ruby logger, a dotted program", "W, [2026-01-02T03:04:05.123456 #1234]  WARN -- web.worker: "},
    {"Ruby logger, any level", "A, [2026-01-02T03:04:05.123456 #1234]   ANY -- ActiveJob::Base: "},
    {"container column", "db-1  | "},
    {"container column, old name", "project_db_1  | "},
    {"container column and time", "db-1  | 2026-01-02T03:04:05.123456789Z "},
    {"pod prefix", "[pod/web-7d4b9c/app] "},
    {"CI job and step", "build\tRun tests\t2026-01-02T03:04:05.1234567Z "},
    {"CI raw log", "2026-01-02T03:04:05.1234567Z "},
    {"CI trace with its stream", "2026-01-02T03:04:05.123456Z 00O "},
};

} // namespace

class SecretLinesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageStart_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        for (const PrefixRow& row : logPrefixes)
            QTest::newRow(row.name) << QString::fromUtf8(row.prefix) + "the message" << QStringLiteral("the message");
        const auto bare = [](const char* name, const char* line) {
            QTest::newRow(name) << QString::fromUtf8(line) << QString::fromUtf8(line);
        };
        // Lines that only look like a prefix keep their start.
        bare("a key and its value", "password: hunter2");
        bare("a table row", "password | hunter2");
        bare("a column without its replica", "db  | password=x");
        bare("a date without a time", "2026-01-02 release notes");
        bare("a bracketed word", "[client] password=x");
        bare("a month in a sentence", "Dec 14 is the day");
        bare("a letter and a comma", "I, for one, set password=x");
        bare("a letter, a comma and a bracket", "A, [b] password=x");
        QTest::newRow("a label after a time stays in the message")
            << QStringLiteral("2026-01-02 03:04:05,123 INFO password: hunter2") << QStringLiteral("password: hunter2");
        // A Ruby logger's program is a name with a colon and a blank after it.
        const char* rubyLogger = "E, [2026-01-02T03:04:05.123456 #1234] ERROR -- ";
        for (const char* message : {"password: hunter2", "app:password=x", "app password=x", "api_key: x"})
            QTest::newRow(qPrintable(QStringLiteral("behind a Ruby logger: ") + QString::fromUtf8(message)))
                << QString::fromUtf8(rubyLogger) + QString::fromUtf8(message) << QString::fromUtf8(message);
        bare("a Ruby logger's level and program without its time", "ERROR -- app: password=x");
        QTest::newRow("a message's own blanks")
            << QStringLiteral("db-1  |    indented: yes") << QStringLiteral("   indented: yes");
    }
    void messageStart()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        // A prefix's padding may stand before the message.
        const QStringView read = QStringView(line).mid(LogPrefixes::messageStart(line));
        QCOMPARE(message.startsWith(QLatin1Char(' ')) ? read : read.trimmed(), QStringView(message));
    }

    void announcedBehindEveryPrefix_data()
    {
        secretchecks::addSecretColumns();
        const auto row = [](const char* name, const char* input, const char* secret, const char* kept) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(secret) << QString::fromUtf8(kept);
        };
        row("set to", "the root password has been set to Sunfl0wer", "Sunfl0wer", "the root password has been set to");
        row("temporary password is", "Your temporary password is Sunfl0wer", "Sunfl0wer", "Your temporary password is");
        row("generated for", "A temporary password is generated for root@localhost: Sunfl0wer", "Sunfl0wer",
            "A temporary password is generated for root@localhost:");
        row("name and value", "password=Sunfl0wer", "Sunfl0wer", "");
        row("environment key", "DB_PASSWORD: Sunfl0wer", "Sunfl0wer", "DB_");
        row("a whole value", "DB_PASSWORD=correct horse battery\nDB_HOST=db", "correct horse battery", "DB_HOST=db");
        row("a compose list", "environment:\n  - DB_PASSWORD=two words\n  - DB_USER=app", "two words", "DB_USER=app");
        row("announced on the line before", "Please use the following password to proceed:\n4f2b1c9d8e7a6b5c",
            "4f2b1c9d8e7a6b5c", "Please use the following password to proceed:");
        row("YAML block", "token: |\n  Zk3qW9xLp2\n  Rt7Vb4Nc8M\nuser: app", "Zk3qW9xLp2 Rt7Vb4Nc8M", "user: app");
        row("private key armour", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\nqQx9AbC\n"
                                  "-----END OPENSSH PRIVATE KEY-----\ndone",
            "b3BlbnNzaC1rZXk qQx9AbC", "done");
        row("comma table", "username,password\nadmin,Sunfl0wer", "Sunfl0wer", "username,password admin");
        row("a dump's key", "[password] => Sunfl0wer\n[user] => app", "Sunfl0wer", "[password] => [user] => app");
        row("session command", "USER bob\nPASS Sunfl0wer", "Sunfl0wer", "USER bob PASS");
        row("a list under a key", "credentials:\n  - first-item\n  - second-item\nport: 22", "first second item",
            "credentials port 22");
        row("a table's one column", "db=# select password from users;\n password \n----------\n Hunter2x\n two words\n"
                                    "(2 rows)",
            "Hunter2x two words", "select password from users; (2 rows)");
        row("a shadow line", "bob:$y$j9T$a1b2c3d4e5f6$K7mN2pQ9rS4tU8vW1xY5zA3bC6dE0fG:19700:0:99999:7:::",
            "a1b2c3d4e5f6 K7mN2pQ9rS4tU8vW1xY5zA3bC6dE0fG", "bob 19700");
        row("a list's name and value", "- name: DB_PASSWORD\n  value: two words\n- name: PORT\n  value: 5432",
            "two words", "DB_PASSWORD PORT 5432");
        row("revealed by a command", "$ vault kv get -field=password kv/db\nSunfl0wer\n$ ls", "Sunfl0wer",
            "vault kv get kv/db $ ls");
        row("a generator's output", "$ openssl rand -hex 16\n8d3e0c1a9b7f6e5d\n$ ls", "8d3e0c1a9b7f6e5d", "openssl rand $ ls");
    }
    void announcedBehindEveryPrefix()
    {
        QFETCH(QString, input);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        secretchecks::verifySecretGone(redacted(input), secret, kept);
        for (const PrefixRow& row : logPrefixes) {
            const QString prefix = QString::fromUtf8(row.prefix);
            const QString output = redacted(behind(prefix, input));
            secretchecks::verifySecretGone(output, secret, kept);
            QVERIFY2(output.startsWith(prefix), qPrintable(row.name + QLatin1String(": ") + output));
        }
    }

    void onlyWhatTheBasicPatternsTakeGoes_data()
    {
        QTest::addColumn<QString>("input");
        const auto row = [](const char* name, const char* input) { QTest::newRow(name) << QString::fromUtf8(input); };
        // Prompts with no answer: the next line is no value.
        row("database client", "Enter password: \nWelcome to the MySQL monitor.  Commands end with ; or \\g.");
        row("passwd", "Changing password for me.\nCurrent password: \nNew password: \nRetype new password: \n"
                      "passwd: password updated successfully");
        row("su", "Password: \nsu: Authentication failure");
        row("ssh", "me@db.example.com's password: \nPermission denied, please try again.\n"
                   "me@db.example.com's password: \nWelcome to Ubuntu 24.04 LTS");
        row("sudo", "[sudo] password for me: \nSorry, try again.");
        row("key passphrase", "Enter passphrase for key '/home/me/.ssh/id_ed25519': \nIdentity added: /home/me/.ssh/id_ed25519");
        // Names and messages that hold a secret's word.
        row("a program not found", "-bash: sshpass: command not found\nzsh: command not found: sshpass");
        row("an unset variable", "bash: DB_PASSWORD: unbound variable\nbash: API_TOKEN: parameter null or not set");
        row("a word ending in one", "bypass: true\ncompass: north\nUse the bypass: it is quicker");
        row("a placeholder with text after it",
            "    Environment:\n      DB_PASSWORD:  <set to the key 'password' in secret 'db'>  Optional: false\n"
            "      API_KEY:      <set to the key 'api-key' of config map 'app'>  Optional: true");
        // Log lines that only mention a password.
        row("authentication failure", "Dec 14 02:11:09 web01 sshd[812]: pam_unix(sshd:auth): authentication failure; "
                                      "logname= uid=0 euid=0 tty=ssh ruser= rhost=127.0.0.1  user=root");
        row("failed password", "Dec 14 02:11:09 web01 sshd[812]: Failed password for root from 127.0.0.1 port 22 ssh2\n"
                               "Dec 14 02:11:12 web01 sshd[812]: Accepted password for me from 127.0.0.1 port 22 ssh2");
        row("a client's failure", "2026-01-02 03:04:05.123 UTC [1234] FATAL:  password authentication failed for user \"app\"\n"
                                  "db-1  | 2026-01-02 03:04:05 [Warning] Access denied for user 'root'@'localhost' "
                                  "(using password: YES)");
        row("an error naming a secret", "[pod/web-1/app] Error: secret \"db-pass\" not found\n"
                                        "build\tdeploy\t2026-01-02T03:04:05.1234567Z Error: token \"ci-bot\" does not exist");
        row("a log line about rotation", "2026-01-02T03:04:05.123Z INFO [rotate] the password policy needs twelve characters");
    }
    void onlyWhatTheBasicPatternsTakeGoes()
    {
        QFETCH(QString, input);
        QCOMPARE(redacted(input), basicOnly(input));
    }

    void promptsWithoutAnswerKeepTheNextLine()
    {
        // The exact texts: no word of the next line is taken.
        QCOMPARE(redacted("Enter password:\nWelcome to the MySQL monitor."),
                 QStringLiteral("Enter password:\nWelcome to the MySQL monitor."));
        QCOMPARE(redacted("New password:\nRetype new password:\n"),
                 QStringLiteral("New password:\nRetype new password:\n"));
        QCOMPARE(redacted("-bash: sshpass: command not found"), QStringLiteral("-bash: sshpass: command not found"));
        // Kept on purpose: the word after a secret's word and ":" on its own line.
        QCOMPARE(redacted("Password: hunter2\nok"), QStringLiteral("[REDACTED]\nok"));
    }
};

BRISVANE_TEST_MAIN(SecretLinesTest)
#include "tst_secretlines.moc"
