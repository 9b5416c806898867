// The secrets of command lines, redacted by the standard builder wherever
// the command stands on a line: bare, behind every shape of prompt, a
// history number, a trace, the columns of a process table, a crontab's
// time fields, after an operator and inside a sentence; every command row
// behind every prefix, so that none of them hides a command again.

#include "ai/AIContextBuilder.h"
#include "support/SecretChecks.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using secretchecks::redacted;

namespace {

// One command that carries a secret. The secret and kept fields hold words separated by spaces;
// every secret word must be gone after redaction and every kept word must still be there.
struct CommandRow
{
    const char* name;
    const char* command;
    const char* secret; // no word of it may stay
    const char* kept;   // these words stay
    // Only the "connect" row sets this to false, which keeps it out of the prefixes that place a
    // command inside prose.
    bool anywhere = true; // also inside a sentence (false: a common word that starts a command only)
};

// Commands that carry a secret of their own, one per rule of the tables.
const CommandRow commandRows[] = {
    {"mysql -p", "mysql -u root -pS3cretPw app", "S3cretPw", "mysql -u root app"},
    {"mysqldump -p", "mysqldump -uapp -pXy9z_q shop", "Xy9z_q", "mysqldump shop"},
    {"sshpass -p", "sshpass -p 'two words here' ssh admin@host", "two words here", "sshpass ssh admin@host"},
    {"docker login -p", "docker login -u ci -p Gr3yCat registry.example.com", "Gr3yCat", "docker login registry.example.com"},
    {"redis-cli -a", "redis-cli -h cache -a Zq8mW2xV ping", "Zq8mW2xV", "redis-cli cache ping"},
    {"ldapsearch -w", "ldapsearch -x -D cn=admin -w hunter2 -b dc=ex", "hunter2", "ldapsearch cn=admin dc=ex"},
    {"zip -P", "zip -P plainword archive.zip file", "plainword", "zip archive.zip file"},
    {"7z -p", "7z a -pMyPass99 out.7z dir", "MyPass99", "out.7z dir"},
    {"snmpwalk -A -X", "snmpwalk -v3 -u mon -A authpass123 -X privpass456 host", "authpass123 privpass456", "snmpwalk mon host"},
    {"ipmitool -P", "ipmitool -H bmc -U admin -P calvin power status", "calvin", "ipmitool bmc admin power status"},
    {"mongosh -p", "mongosh -u root -p Mng0Pass --authenticationDatabase admin", "Mng0Pass", "mongosh root admin"},
    {"openssl -k", "openssl enc -aes-256-cbc -k Enc0dePw -in f", "Enc0dePw", "openssl enc"},
    {"ssh-keygen -N", "ssh-keygen -t ed25519 -N 'new phrase' -f key", "new phrase", "ssh-keygen ed25519 key"},
    {"curl -u", "curl -u admin:Pa55word https://api.example.com", "Pa55word", "curl admin https://api.example.com"},
    {"curl -U proxy user", "curl -U proxy:Pr0xyPw -x http://proxy:3128 https://x", "Pr0xyPw", "curl proxy https://x"},
    {"http -a", "http -a me:HttpPw7 GET https://api.example.com", "HttpPw7", "http me GET"},
    {"lftp -u", "lftp -u deploy,Ftp9Pass sftp://files", "Ftp9Pass", "lftp deploy sftp://files"},
    {"doctl -t", "doctl auth init -t Dg7Tok9x --context ci", "Dg7Tok9x", "doctl auth init ci"},
    {"any login -p", "oc login -u dev -p OcPass9 https://api:6443", "OcPass9", "oc login dev https://api:6443"},
    {"kubectl --from-literal", "kubectl create secret generic db --from-literal=password=Kub3Pw", "Kub3Pw",
     "kubectl create secret generic db"},
    {"rabbitmqctl add_user", "rabbitmqctl add_user deploy Rabb1tPw", "Rabb1tPw", "rabbitmqctl add_user deploy"},
    {"mc alias set", "mc alias set s3 https://s3.example.com AKIDEXAMPLE9 wJalrXUtnFEMIK7MDENG",
     "AKIDEXAMPLE9 wJalrXUtnFEMIK7MDENG", "mc alias set s3 https://s3.example.com"},
    {"wpa_passphrase", "wpa_passphrase HomeNet 'tulip garden'", "tulip garden", "wpa_passphrase HomeNet"},
    {"net user", "net user bob B0bPass9 /add", "B0bPass9", "net user bob /add"},
    {"htpasswd -b", "htpasswd -b /etc/nginx/.htpasswd admin S3cret9", "S3cret9", "htpasswd admin"},
    {"htpasswd -nb", "htpasswd -nb admin S3cret9", "S3cret9", "htpasswd admin"},
    {"sqlplus user/pw", "sqlplus scott/tiger@orcl", "tiger", "sqlplus scott orcl"},
    {"connect user/pw", "connect scott/tiger@orcl", "tiger", "connect scott orcl", false},
    {"sudo -u runs mysql", "sudo -u backup mysqldump -pB4ckupPw shop", "B4ckupPw", "sudo backup mysqldump shop"},
    {"runners before mysql", "FOO=1 time nice -n 5 mysql -pRunn3rPw", "Runn3rPw", "mysql"},
    {"echo into sudo -S", "echo 'Sudo Pass' | sudo -S apt update", "Sudo Pass", "sudo apt update"},
    {"printf into chpasswd", "printf 'bob:NewPw123' | sudo chpasswd", "NewPw123", "sudo chpasswd"},
    {"echo into cryptsetup", "echo -n 'Lu7ks pass' | cryptsetup open /dev/sdb1 data", "Lu7ks pass",
     "cryptsetup open /dev/sdb1 data"},
    {"echo into sshpass without -p", "echo Ssh9Pass | sshpass ssh admin@host", "Ssh9Pass", "sshpass ssh admin@host"},
    {"echo into mkpasswd -s", "echo Mk9Pass | mkpasswd -s -m sha-512", "Mk9Pass", "mkpasswd sha-512"},
    {"echo into openssl passwd -stdin", "echo Ossl9Pw | openssl passwd -6 -stdin", "Ossl9Pw", "openssl passwd"},
    {"vault login token", "vault login s.Ab12Cd", "s.Ab12Cd", "vault login"},
    {"ipmitool user set password", "ipmitool user set password 2 Calv1nPw", "Calv1nPw", "ipmitool user set password 2"},
    {"curl --user", "curl --user admin:Pa55word https://api.example.com", "Pa55word", "curl admin https://api.example.com"},
    {"curl --proxy-user=", "curl --proxy-user=proxy:Pr0xyPw https://x", "Pr0xyPw", "curl proxy https://x"},
    {"twine -p", "twine upload -u __token__ -p pypi-Tw1neTok dist/x.whl", "pypi-Tw1neTok", "twine upload __token__"},
    {"impacket target", "psexec.py corp/admin:Imp4cketPw@10.0.0.5 cmd", "Imp4cketPw", "psexec.py corp/admin 10.0.0.5"},
    {"mkpasswd password", "mkpasswd -m sha-512 Mkp4sswd9", "Mkp4sswd9", "mkpasswd sha-512"},
    {"ConvertTo-SecureString", "ConvertTo-SecureString 'Ps5ecure9' -AsPlainText -Force", "Ps5ecure9",
     "ConvertTo-SecureString -AsPlainText -Force"},
    {"here-string into sudo -S", "sudo -S <<< 'hunter two' systemctl restart nginx", "hunter two", "systemctl restart nginx"},
    {"mysql in sh -c", "sh -c 'mysql -u root -pQuot3dPw app'", "Quot3dPw", "mysql root app"},
    {"mysql over ssh", "ssh db1 \"mysql -pSshPw42 -e 'show databases'\"", "SshPw42", "ssh db1 show databases"},
    {"mysql in a container", "docker exec -it db mysql -uroot -pD0ckerPw", "D0ckerPw", "docker exec mysql"},
    {"sshpass -p $'…' with an escaped quote", "sshpass -p $'Tw\\'o W0rds' ssh admin@host", "W0rds", "sshpass ssh admin@host"},
    {"mysql -p$'…'", "mysql -u root -p$'Esc\\'Pw9' app", "Pw9", "mysql root app"},
    {"here-string $'…' into sudo -S", "sudo -S <<< $'hunter\\'s two' true", "hunter two", "sudo true"},
};

// What can stand before a command on a line, and after it.
struct Prefix
{
    // Appears in the row names of secretGoesWhereverTheCommandStands_data, in front of the command
    // row's name.
    const char* name;
    // Must come through redaction unchanged: the test checks that the output starts with it.
    const char* before;
    // Appended after the command, for example a crontab's output redirection or the rest of a
    // sentence.
    const char* after;
    bool sentence; // inside prose: only tools whose names no sentence uses
};

// Every prefix is combined with every command row. The two entries marked sentence skip rows whose
// anywhere flag is false.
const Prefix prefixes[] = {
    {"bare", "", "", false},
    {"$ prompt", "$ ", "", false},
    {"# prompt", "# ", "", false},
    {"% prompt", "% ", "", false},
    {"> prompt", "> ", "", false},
    {"arrow prompt", "\u276F ", "", false},
    {"user@host prompt", "me@web-01:~/src$ ", "", false},
    {"bracket prompt", "[root@db01 backups]# ", "", false},
    {"venv prompt", "(venv) me@box:/srv/app$ ", "", false},
    {"zsh theme prompt", "\u279C  project git:(main) \u2717 ", "", false},
    {"zsh theme prompt, clean tree", "\u279C  backups ", "", false},
    {"root prompt", "root@host:/# ", "", false},
    {"shell version prompt", "bash-5.1$ ", "", false},
    {"fish prompt", "me@host ~/src> ", "", false},
    {"PowerShell prompt", "PS C:\\Users\\me> ", "", false},
    {"lambda prompt", "\u03BB ", "", false},
    {"history number", " 1020  ", "", false},
    {"history number with star", "  988* ", "", false},
    {"set -x trace", "+ ", "", false},
    {"nested trace", "++ ", "", false},
    {"ps aux row", "root      4242  0.0  0.1  12345  6789 pts/0    S+   10:02   0:00 ", "", false},
    {"ps -ef row", "backup    4242  4100  0 10:02 pts/0    00:00:00 ", "", false},
    {"crontab fields", "*/15 2 * * 1-5 ", " >/dev/null 2>&1", false},
    {"crontab @reboot", "@reboot ", "", false},
    {"system crontab with user", "30 3 * * * root ", "", false},
    {"after ;", "cd /srv; ", "", false},
    {"after &&", "test -d /srv && ", " || true", false},
    {"in $( )", "out=$(", ")", false},
    {"in $( ) in double quotes", "out=\"$(", " -e \"select 1\")\"", false},
    {"in a ${…} default", "pw=${PW:-$(", ")}", false},
    {"in a ${…} default in double quotes", "pw=\"${PW:-$(", ")}\"", false},
    {"in backquotes in double quotes", "echo \"`", "`\"", false},
    {"in backquotes of a sentence", "why does `", "` fail with access denied?", false},
    {"in a sentence", "why does ", " fail with access denied?", true},
    {"after an apostrophe", "it doesn't work: ", " says denied", true},
};

// Where a command stands among others, and what runs it: %1 is the command.
const char* const positions[] = {
    "cd /srv/app && %1",
    "source .env; %1",
    "export X=1; %1",
    "( %1 )",
    "{ %1; }",
    "if true; then %1; fi",
    "while true; do %1; done",
    "out=$(%1)",
    "timeout 5 %1",
    "nice -n 5 %1",
    "ionice -c2 -n7 %1",
    "sudo -iu deploy %1",
    "doas -u deploy %1",
    "env FOO=1 %1",
    "nohup %1",
    "stdbuf -oL %1",
    "watch -n 5 %1",
    "time %1",
    "command %1",
    "exec %1",
    "xargs -0 %1",
    "ssh -p 2222 db1 %1",
    "docker exec -it app %1",
    "kubectl exec -it web-0 -- %1",
    "\\%1",
    "\"%1",
    // Runners whose own words are quoted or carry a folder, read as the
    // shell reads them.
    "\"sudo\" -u deploy %1",
    "sudo \"-u\" deploy %1",
    "/usr/bin/sudo -- %1",
    "'timeout' -s KILL 5 %1",
    "env -u HOME 'A=1' %1",
};

// The prompt shapes a command line is tried behind.
const char* const promptShapes[] = {"", "$ ", "user@host:~$ ", "# ", " 1020  ", "+ "};

// The command with its first word put in quotes ("mysql" …).
QString withQuotedProgram(const QString& command)
{
    // Index of the first space, which ends the program word. For example, "mysql -u root
    // -pS3cretPw app" gives 5, and the result is "\"mysql\" -u root -pS3cretPw app". Every command
    // row contains a space.
    const qsizetype blank = command.indexOf(QLatin1Char(' '));
    return QLatin1Char('"') + command.left(blank) + QLatin1Char('"') + command.mid(blank);
}

} // namespace

class CommandLineSecretsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the cross product of prefixes and command rows. The before column is kept separately
    // so the test can check that the prefix survives redaction unchanged.
    void secretGoesWhereverTheCommandStands_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept");
        for (const Prefix& prefix : prefixes) {
            for (const CommandRow& row : commandRows) {
                // A row such as "connect scott/tiger@orcl" begins with a common word. It is tried
                // only where a command is expected, not inside a sentence.
                if (prefix.sentence && !row.anywhere)
                    continue;
                const QString before = QString::fromUtf8(prefix.before);
                // For example, the row "$ prompt | mysql -p" has the input "$ mysql -u root
                // -pS3cretPw app", the secret S3cretPw and the kept words "mysql -u root app".
                QTest::addRow("%s | %s", prefix.name, row.name)
                    << before << before + QString::fromUtf8(row.command) + QString::fromUtf8(prefix.after)
                    << QString::fromUtf8(row.secret) << QString::fromUtf8(row.kept);
            }
        }
    }

    // Redacts the line, then checks two things: the text before the command is intact, and the
    // secret and kept words match the row.
    void secretGoesWhereverTheCommandStands()
    {
        QFETCH(QString, before);
        QFETCH(QString, input);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        const QString output = redacted(input);
        // Redaction must not reach back into the prompt, history number, ps columns or crontab
        // fields. On failure the output is printed.
        QVERIFY2(output.startsWith(before), qPrintable(output));
        secretchecks::verifySecretGone(output, secret, kept);
    }

    // Every command row in every place of a command line, behind every
    // prompt shape: after operators, in groups and bodies, behind runners,
    // with its program escaped or quoted.
    void secretGoesInEveryPlace_data()
    {
        // Each row places a command in one position behind one prompt shape. This yields the
        // input, secret and kept columns that the shared check reads.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept");
        // Three nested loops: prompt shape, then position, then command row. So every command row
        // is tried in every position behind every prompt.
        for (const char* prompt : promptShapes) {
            for (const char* position : positions) {
                for (const CommandRow& row : commandRows) {
                    const QString command = QString::fromUtf8(row.command);
                    // An assignment in quotes is a command name of its own.
                    if (QByteArray(position).startsWith("\\") || QByteArray(position).startsWith("\""))
                        if (command.section(QLatin1Char(' '), 0, 0).contains(QLatin1Char('=')))
                            continue;
                    // The quoted position does not go through arg. Instead, the command's first
                    // word is wrapped in quotes by withQuotedProgram. Every other position has %1
                    // replaced with the whole command.
                    const QString placed = QByteArray(position) == "\"%1" ? withQuotedProgram(command)
                                                                           : QString::fromUtf8(position).arg(command);
                    // The row name starts with the prompt shape itself. For the empty shape it
                    // starts with "|", as in "| cd /srv/app && %1 | mysql -p".
                    QTest::addRow("%s| %s | %s", prompt, position, row.name)
                        << QString::fromUtf8(prompt) + placed << QString::fromUtf8(row.secret)
                        << QString::fromUtf8(row.kept);
                }
            }
        }
    }

    // The same shared check is used by stringsReadAsTheirLanguage. It takes its rows from the
    // columns built in secretGoesInEveryPlace_data.
    void secretGoesInEveryPlace() { secretchecks::checkSecretGoes(); }

    // A string handed to another language is read as that text: SQL that
    // sets a password in a client's statement, an interpreter's code, a
    // script; a literal fed to an encoder or a hash, and what it prints.
    void stringsReadAsTheirLanguage_data()
    {
        // The shared columns are filled by the lambda below with three strings per row: the input,
        // the secret words and the kept words.
        secretchecks::addSecretColumns();
        // Turns the C strings into QStrings as UTF-8 and adds them as one named row.
        const auto row = [](const char* name, const char* input, const char* secret, const char* kept) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(secret) << QString::fromUtf8(kept);
        };
        // The secret sits inside an SQL string quoted inside a shell string. It must go, while the
        // statement's words before it stay.
        row("psql -c", "$ psql -c \"ALTER ROLE app PASSWORD 'Sq1Secret'\"", "Sq1Secret", "psql ALTER ROLE app");
        row("psql --command=", "psql --command=\"CREATE ROLE app LOGIN PASSWORD 'Sq1Secret'\"", "Sq1Secret",
            "psql CREATE ROLE app LOGIN");
        row("mysql -e", "mysql -u root -e \"CREATE USER 'app'@'%' IDENTIFIED BY 'Sq1Secret'\"", "Sq1Secret",
            "mysql root CREATE USER");
        row("mysql --execute", "user@host:~$ mysql --execute \"SET PASSWORD FOR 'app'@'%' = 'Sq1Secret'\"",
            "Sq1Secret", "mysql SET PASSWORD FOR");
        row("sqlite3 statement", "sqlite3 app.db \"UPDATE users SET password='Sq1Secret' WHERE id=1\"", "Sq1Secret",
            "sqlite3 app.db UPDATE users");
        row("mongosh --eval", "mongosh --eval \"db.createUser({user: 'app', pwd: 'Sq1Secret', roles: []})\"",
            "Sq1Secret", "mongosh db.createUser");
        row("redis-cli command", "redis-cli CONFIG SET requirepass Sq1Secret", "Sq1Secret", "redis-cli CONFIG SET");
        row("through docker exec", "docker exec -it db psql -U postgres -c \"ALTER USER app WITH PASSWORD 'Sq1Secret';\"",
            "Sq1Secret", "docker exec psql ALTER USER app");
        row("through kubectl exec", "kubectl exec -it pg-0 -- psql -c \"ALTER ROLE app PASSWORD 'Sq1Secret'\"",
            "Sq1Secret", "kubectl exec psql ALTER ROLE");
        // The inner quotes are escaped for the outer double quotes, so the SQL lies two quoting
        // levels deep.
        row("over ssh, quotes escaped", "ssh db1 \"psql -c \\\"ALTER ROLE app PASSWORD 'Sq1Secret'\\\"\"", "Sq1Secret",
            "ssh db1 psql ALTER ROLE");
        row("in su -c", "su -c \"mysql -e \\\"CREATE USER u IDENTIFIED BY 'Sq1Secret'\\\"\" postgres", "Sq1Secret",
            "su mysql CREATE USER postgres");
        row("in sh -c", "sh -c \"psql -c 'ALTER ROLE app PASSWORD Sq1Secret'\"", "Sq1Secret", "sh psql ALTER ROLE");
        row("behind a runner with quoted options", "sudo \"-u\" postgres psql -c \"ALTER ROLE app PASSWORD 'Sq1Secret'\"",
            "Sq1Secret", "sudo postgres psql ALTER ROLE app");
        row("in a script behind a quoted runner", "'sudo' -u postgres sh -c \"psql -c 'ALTER ROLE app PASSWORD Sq1Secret'\"",
            "Sq1Secret", "sudo postgres sh psql ALTER ROLE");
        row("python -c", "python3 -c \"import db; db.connect(user='app', password='Sq1Secret')\"", "Sq1Secret",
            "python3 import db");
        row("node -e", "node -e \"const password = 'Sq1Secret'; run(password)\"", "Sq1Secret", "node const");
        row("php -r", "php -r \"\\$pdo = new PDO('mysql:host=db', 'app', 'x', ['password' => 'Sq1Secret']);\"",
            "Sq1Secret", "php PDO");
        row("ruby -e", "ruby -e \"Client.new(password: 'Sq1Secret')\"", "Sq1Secret", "ruby Client.new");
        row("perl -e", "perl -e \"DBI->connect(\\$dsn, 'app', 'x', {password => 'Sq1Secret'})\"", "Sq1Secret",
            "perl DBI->connect");
        // The input spans several lines. Both the literal and the line that base64 prints after it
        // count as secret words. The later "$ ls" prompt must still be there.
        row("echo into base64", "$ echo -n 'admin:Sq1Secret' | base64\nYWRtaW46U3ExU2VjcmV0\n$ ls",
            "Sq1Secret YWRtaW46U3ExU2VjcmV0", "echo base64 $ ls");
        // Same shape with a hash: the printed digest line is a secret word as well, not just the
        // literal fed in.
        row("printf into a hash", "$ printf '%s' Sq1Secret | sha256sum\n5e884898da28047151d0e56f8dc629  -\n$ ls",
            "Sq1Secret 5e884898da28047151d0e56f8dc629", "printf sha256sum $ ls");
        // The secret sits inside a command substitution that is itself inside the double-quoted
        // header value.
        row("Basic header built in $( )",
            "curl -H \"Authorization: Basic $(echo -n user:Sq1Secret | base64)\" https://api.example.com",
            "Sq1Secret", "curl Authorization: Basic base64 https://api.example.com");
    }

    void stringsReadAsTheirLanguage() { secretchecks::checkSecretGoes(); }

    // Strings that only look like one: a statement that sets no password,
    // an error that names a secret, a placeholder, a program not found.
    void stringLookAlikesStay_data()
    {
        // Each row holds only an input; the expected output is derived in the test.
        QTest::addColumn<QString>("input");
        const auto row = [](const char* name, const char* input) { QTest::newRow(name) << QString::fromUtf8(input); };
        row("a statement without a password", "$ psql -c \"SELECT usename FROM pg_user\"");
        row("an error naming a secret", "ERROR:  password authentication failed for user \"app\"");
        row("code that prints", "$ python3 -c \"print('hello world')\"");
        row("a placeholder", "$ psql -c \"ALTER ROLE app PASSWORD '<password>'\"");
        row("a decode of a file", "$ base64 -d payload.b64 > payload.bin");
    }

    // The full redaction must give exactly what a builder with only the basic patterns gives. So
    // the command-line rules must add no change to these lines.
    void stringLookAlikesStay()
    {
        QFETCH(QString, input);
        QCOMPARE(redacted(input), AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(input));
    }

    // Lines and blocks read whole: a password fed over lines, a process
    // table and a crontab listing.
    void listings_data()
    {
        // Each row gives the exact expected text. A secret is replaced by the [REDACTED] marker
        // right where it stood, so "-pCr0nPw" becomes "-p[REDACTED]" and every other column and
        // line stays as it was.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* input, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(expected);
        };
        row("ps aux",
            "USER       PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND\n"
            "root         1  0.0  0.1 167744 11788 ?        Ss   09:12   0:01 /sbin/init\n"
            "backup    4242  0.0  0.0   8272  3556 ?        S    03:00   0:00 /usr/bin/mysqldump -u root -pCr0nPw shop\n"
            "me        4300  0.0  0.0   9000  4000 pts/1    S+   10:02   0:00 sshpass -p Ps9pass ssh db",
            "USER       PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND\n"
            "root         1  0.0  0.1 167744 11788 ?        Ss   09:12   0:01 /sbin/init\n"
            "backup    4242  0.0  0.0   8272  3556 ?        S    03:00   0:00 /usr/bin/mysqldump -u root -p[REDACTED] shop\n"
            "me        4300  0.0  0.0   9000  4000 pts/1    S+   10:02   0:00 sshpass -p [REDACTED] ssh db");
        // The crontab header comment line and the time fields stay. Only the value after -p and
        // the password after "ping:" are replaced.
        row("crontab -l",
            "$ crontab -l\n# m h dom mon dow command\n0 3 * * * mysqldump -uroot -pCr0nPw shop | gzip > /b/shop.gz\n"
            "@hourly curl -fsS -u ping:Hc9Token https://hc.example.com/ping",
            "$ crontab -l\n# m h dom mon dow command\n0 3 * * * mysqldump -uroot -p[REDACTED] shop | gzip > /b/shop.gz\n"
            "@hourly curl -fsS -u ping:[REDACTED] https://hc.example.com/ping");
        row("history",
            "$ history | tail -3\n 1019  ls\n 1020  mysql -u root -pHist0ryPw app\n 1021  history | tail -3",
            "$ history | tail -3\n 1019  ls\n 1020  mysql -u root -p[REDACTED] app\n 1021  history | tail -3");
        row("trace of a script",
            "+ echo 'Sudo Pass'\n+ sudo -S true\n++ mysql -uroot -pTr4cePw -e 'select 1'",
            "+ echo 'Sudo Pass'\n+ sudo -S true\n++ mysql -uroot -p[REDACTED] -e 'select 1'");
        // The whole line between <<EOF and EOF is replaced, user name and all, because it is fed
        // to chpasswd. The prompts and the EOF line stay.
        row("here-document after a prompt", "me@h:~$ sudo chpasswd <<EOF\nbob:NewPw123\nEOF\nme@h:~$ ls",
            "me@h:~$ sudo chpasswd <<EOF\n[REDACTED]\nEOF\nme@h:~$ ls");
        // The quoted echo argument is replaced together with its quotes: 'Sudo Pass' becomes
        // [REDACTED].
        row("prompt and pipe", "[me@h ~]$ echo 'Sudo Pass' | sudo -S apt update",
            "[me@h ~]$ echo [REDACTED] | sudo -S apt update");
        // The shell joins these words into one quoted argument; read with
        // plain strings they still show the option and its value.
        row("option in a quoted argument of a substitution", "x=\"$(a \" --password Zq9S3cretx \" b)\"",
            "x=\"$(a \" --password [REDACTED] \" b)\"");
    }

    void listings()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redacted(input), expected);
    }

    // Commands whose options or words only look like a password slot stay
    // as they are, wherever they stand.
    void lookAlikesStay_data()
    {
        // Inputs whose options only resemble a password slot. Examples are -P 3306 as a port,
        // docker's -p 8080:80, a bare -p with nothing attached, and sudo -S reading from a prompt.
        QTest::addColumn<QString>("input");
        const auto row = [](const char* name, const char* input) { QTest::newRow(name) << QString::fromUtf8(input); };
        row("ports after a prompt", "me@h:~$ mysql -P 3306 -h db && docker run -p 8080:80 nginx");
        row("no password given", "$ mysql -u root -p app");
        row("ps row of a server", "mysql      812  0.4  5.1 2456789 412345 ?     Ssl  09:12   1:02 /usr/sbin/mysqld");
        row("connect in a sentence", "I cannot connect to host/db from here");
        row("sql in a sentence", "the sql client reads ~/.my.cnf");
        row("crontab without secrets", "*/5 * * * * /usr/local/bin/backup.sh --quiet");
        row("history without secrets", " 1019  ls -la /etc/nginx");
        row("password read from a prompt", "$ sudo -S -v");
    }

    // Uses the same comparison as stringLookAlikesStay. Anything the command rules change beyond
    // the basic patterns makes the test fail.
    void lookAlikesStay()
    {
        QFETCH(QString, input);
        QCOMPARE(redacted(input), AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(input));
    }

    // The user's own question is redacted with the same rules.
    void questionIsRedacted()
    {
        // The question goes through buildUserMessage of the standard builder. Both secrets must be
        // gone, whether inside backquotes or loose in the sentence.
        AIContext context;
        context.userPrompt = QStringLiteral("why does `mysql -u root -pQu3stionPw` fail and sshpass -p Sp4ss ssh x hang?");
        const QString message = AIContextBuilder::standard().buildUserMessage(context);
        QVERIFY2(!message.contains(QLatin1String("Qu3stionPw")), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("Sp4ss")), qPrintable(message));
        // The message must begin with the "User request: " label and the question unchanged up to
        // the -p option. So the redaction does not disturb the text before the secret.
        QVERIFY2(message.startsWith(QLatin1String("User request: why does `mysql -u root -p")), qPrintable(message));
    }

    // A line of many thousand words reads in linear time: it is checked
    // for its results, the speed is the benchmark's.
    void longLinesKeepEveryCommand()
    {
        // Each repetition holds one secret. Exactly 2000 markers must come out, so any missed or
        // doubled redaction in a long line changes the count.
        const QString unit = QStringLiteral("$ mysql -pL0ngPw app; ");
        const QString output = redacted(unit.repeated(2000));
        QVERIFY(!output.contains(QLatin1String("L0ngPw")));
        QCOMPARE(output.count(AIContextBuilder::redactedText), 2000);
    }
};

BRISVANE_TEST_MAIN(CommandLineSecretsTest)
#include "tst_commandlinesecrets.moc"
