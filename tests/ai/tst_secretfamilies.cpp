// Families of secrets beyond a label and its one-word value, redacted by the
// standard builder: values that run to the end of their line or item, a
// .netrc over several lines, doubled quotes, what a command or a credential
// file reveals up to the next prompt, values marked secret by their
// neighbour or their object, prose that gives a secret, labels written as
// calls, device configuration and session commands; and the look-alikes
// that stay.

#include "ai/AIContextBuilder.h"
#include "ai/SecretReveals.h"
#include "ai/ShellPrompts.h"
#include "support/SecretChecks.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using secretchecks::checkSecretGoes;
using secretchecks::redacted;

namespace {

// Appends one row to the current QTest data table from three UTF-8 literals, streamed in the order
// input, secret, kept. QTest checks each streamed value against the columns already added, so this
// helper only fits slots that first call secretchecks::addSecretColumns.
void addRow(const char* name, const char* input, const char* secret, const char* kept)
{
    QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(secret) << QString::fromUtf8(kept);
}

} // namespace

// Most _data slots here fill the three shared columns and pair with a one-line slot that calls
// checkSecretGoes, so each family is pure data. The exceptions check for themselves:
// revealedBehindEveryPrompt builds its own inputs in loops, lookAlikesStay compares with a
// baseline builder, and promptLines calls ShellPrompts::commandAfter directly.
class SecretFamiliesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values whose secret is more than one word and runs to the end of its line or list item, so
    // redaction must not stop at the first blank. For example, "MYSQL_PASSWORD=correct horse
    // battery staple" must lose all four words while the next line, "HOME=/home/me", stays.
    void wholeValues_data()
    {
        // The columns must exist before any row is streamed; the same call opens every
        // three-column _data slot in this class.
        secretchecks::addSecretColumns();
        // Binds addRow to a local name so each slot reads as a plain list of row(...) calls, like
        // the lambdas used in the slots with other columns.
        const auto row = addRow;
        row("env output", "MYSQL_PASSWORD=correct horse battery staple\nHOME=/home/me", "correct horse battery staple",
            "HOME=/home/me");
        row("properties", "spring.datasource.password=my secret pass\nspring.datasource.url=jdbc:h2:mem",
            "my secret pass", "spring.datasource.url=jdbc:h2:mem");
        row(".env with a comment", "DB_PASS=blue horse river # from ops\nDEBUG=1", "blue horse river", "DEBUG=1");
        // The kept text "environment: DB_USER=app" joins pieces from different lines with single
        // blanks, so it is not one contiguous run of the input; most secret and kept strings in
        // this class are written the same way.
        row("compose list", "    environment:\n      - DB_PASSWORD=two words\n      - DB_USER=app", "two words",
            "environment: DB_USER=app");
        row("container environment", "\"Env\": [\"DB_PASSWORD=two words\", \"PATH=/usr/bin\"],", "two words",
            "\"Env\": PATH=/usr/bin");
        row("INI", "[client]\npassword=blue sky river\nuser=me", "blue sky river", "[client] user=me");
        // A leading NAME=value before a command: the value has no quote to mark its end, yet only
        // it goes, while the command and its flags after the blank stay.
        row("an assignment before a command", "PGPASSWORD=Xk29fa psql -h db -U app", "Xk29fa", "psql -h db -U app");
        row("an assignment before a script", "API_TOKEN=tk9 ./deploy.sh --fast && echo done", "tk9",
            "./deploy.sh --fast && echo done");
        // A .netrc spreads one entry over several lines. Each machine's password must go, while
        // "machine", the host names and the logins stay, and the second machine line starts a new
        // entry.
        row(".netrc over lines",
            "machine api.example.com\n  login me\n  password plainword\nmachine git.example.com\n  login you\n"
            "  password otherword",
            "plainword otherword", "machine api.example.com login me git.example.com you");
        row(".netrc default entry", "default\nlogin anonymous\npassword guestword", "guestword", "default login anonymous");
        row(".netrc one line, value in quotes", "machine h login me password \"two words\"", "two words", "machine h login me");
        // Doubled single quotes stand for one quote inside the value in these three forms. The
        // whole "it''s my secret" must go, so a redaction that ended at the first closing quote
        // would leave "s my secret" behind and fail.
        row("doubled quotes, shell", "password='it''s my secret' user=bob", "it''s my secret", "user=bob");
        row("doubled quotes, YAML", "password: 'it''s my secret'\nuser: bob", "it''s my secret", "user: bob");
        // Here the SQL keyword PASSWORD is the label; "ALTER USER app WITH" stays while the quoted
        // literal goes, doubled quote and all.
        row("doubled quotes, SQL", "ALTER USER app WITH PASSWORD 'pa''ss word here';", "pa''ss word here",
            "ALTER USER app WITH");
    }
    // The checking for this and every other one-line slot below that mirrors a three-column _data
    // slot is shared: each just calls checkSecretGoes, which takes no arguments.
    void wholeValues() { checkSecretGoes(); }

    // Here the label is the command, not anything in the output. A line that runs a revealing
    // program makes the lines after it secret up to the next prompt; for example, "$ vault kv get
    // -field=password secret/db", then "bluehorse", then "$ ls" loses only "bluehorse".
    void revealedByCommand_data()
    {
        secretchecks::addSecretColumns();
        const auto row = addRow;
        row("vault field", "$ vault kv get -field=password secret/db\nbluehorse\n$ ls", "bluehorse",
            "vault kv get secret/db $ ls");
        // The next prompt has nothing typed after it, yet it still ends the output, and the prompt
        // "me@host:~$" is among the kept text.
        row("vault read", "me@host:~$ vault read -field=value kv/app\nbluehorse\nme@host:~$ ", "bluehorse",
            "vault read kv/app me@host:~$");
        row("op read", "me@host:~$ op read op://vault/db/password\nbluehorse\nme@host:~$ uptime", "bluehorse",
            "op read op://vault/db/password uptime");
        // The output spans two lines before the prompt; "correct horse" on the first must go even
        // though a plainer "user: me" line follows it.
        row("pass show, several lines", "$ pass show email/work\ncorrect horse\nuser: me\n$ echo done",
            "correct horse", "pass show email/work $ echo done");
        row("gopass in a root prompt", "[root@web01 ~]# gopass show -o db/prod\nplainpass\n[root@web01 ~]# ls",
            "plainpass", "gopass show db/prod [root@web01 ~]# ls");
        // The value "blue horse" stands under the JSON key "db", which names no secret; it goes
        // because the command that printed it reveals secrets.
        row("secrets manager", "$ aws secretsmanager get-secret-value --secret-id prod/db --query SecretString --output text\n"
                               "{\"user\":\"app\",\"db\":\"blue horse\"}\n$ ",
            "blue horse", "aws secretsmanager get-secret-value prod/db");
        row("gcloud access", "$ gcloud secrets versions access latest --secret=db-pass\nsunshine river\n$ ",
            "sunshine river", "gcloud secrets versions access latest");
        row("az keyvault", "$ az keyvault secret show --vault-name kv --name db --query value -o tsv\nsunshine\n$",
            "sunshine", "az keyvault secret show");
        // In this pipeline the revealing stage is the jsonpath read of .data.password, and the
        // decoded "hunter" printed by the last stage goes.
        row("cluster secret decoded", "$ kubectl get secret db -o jsonpath='{.data.password}' | base64 -d\nhunter\n$ ",
            "hunter", "kubectl get secret db base64");
        row("gh auth token", "$ gh auth token\nplainvalue\n$ gh pr list", "plainvalue", "gh auth token $ gh pr list");
        row("ecr password", "$ aws ecr get-login-password --region eu-west-1\nopaquevalue\n$", "opaquevalue",
            "aws ecr get-login-password");
        row("access token", "$ gcloud auth print-access-token\nya29.opaque\n$", "opaque", "gcloud auth print-access-token");
        row("heroku token", "$ heroku auth:token\nopaquevalue\n$", "opaquevalue", "heroku auth:token");
        row("token after a warning behind a mark",
            "$ heroku auth:token\n \u203a   Warning: token will expire today\nopaquevalue\n$ ls", "opaquevalue",
            "heroku auth:token $ ls");
        row("show-secrets option", "$ nmcli -s -g 802-11-wireless-security.psk connection show Home\ntulipgarden\n$ ",
            "tulipgarden", "nmcli connection show Home");
        row("--reveal", "$ op item get db --fields password --reveal\nsunflower\n$", "sunflower", "op item get db");
        row("printenv of a secret", "$ printenv DB_PASSWORD\nsunflower\n$ ", "sunflower", "printenv DB_PASSWORD");
        row("echo of a secret variable", "$ echo \"$GITHUB_TOKEN\"\nsunflower\n$ ", "sunflower", "echo GITHUB_TOKEN");
        row("a secret manager's get", "$ doppler secrets get DB_PASS --plain\nBl0wFish22\n$ ls", "Bl0wFish22",
            "doppler secrets get DB_PASS --plain $ ls");
        row("a password manager's get", "$ bw get password github\nBl0wFish22\n$ ls", "Bl0wFish22", "bw get password github $ ls");
        row("a key read from the CLI's configuration", "$ aws configure get aws_secret_access_key\nwJalrXUtnFEMIK7MDENG\n$ ls",
            "wJalrXUtnFEMIK7MDENG", "aws configure get aws_secret_access_key $ ls");
        row("keyring lookup", "$ secret-tool lookup service db\nsunflower\n$ ", "sunflower", "secret-tool lookup service db");
        row("decrypted file", "$ sops -d secrets.enc.yaml\ndb: sunflower\n$ ", "sunflower", "sops secrets.enc.yaml");
        row("parameter with decryption", "$ aws ssm get-parameter --name /app/db --with-decryption --query Parameter.Value\n"
                                         "\"blue horse\"\n$ ",
            "blue horse", "aws ssm get-parameter /app/db");
        // The dotted token "opaque.value.here" is listed as three separate words, each of which
        // must go.
        row("service account token", "$ kubectl create token deployer\nopaque.value.here\n$ ", "opaque value here",
            "kubectl create token deployer");
        row("jq then a decode", "$ kubectl get secret db -o json | jq -r .data.password | base64 --decode\nhunter\n$ ",
            "hunter", "jq .data.password base64");
        row("terraform output of a secret", "$ terraform output -raw db_password\nsunflower\n$ ", "sunflower",
            "terraform output db_password");
        // Decrypted text counts as secret as a whole: the sentence "the vault code is sunflower"
        // lists three of its words as secret, not just the last one.
        row("decrypted with gpg", "$ gpg -d notes.txt.gpg\nthe vault code is sunflower\n$ ", "vault code sunflower",
            "gpg notes.txt.gpg");
        // With no later prompt, the output is secret to the end of the input, so both lines after
        // the command go.
        row("to the end without a prompt", "$ pass show web\nsunflower\nmore words", "sunflower more words", "pass show web");
        // The program is named by its full path, "/usr/bin/pass", and still counts as the
        // revealing pass command.
        row("program by its path", "$ /usr/bin/pass show web\nsunflower\n$ ", "sunflower", "/usr/bin/pass show web");
        row("show-secrets option with a value", "$ tool config --show-secrets=true\nsunflower\n$ ", "sunflower",
            "tool config");
        // A history number and sudo stand before the command; "512 sudo vault kv get" stays while
        // the output line goes.
        row("behind sudo and a history number", "  512  sudo vault kv get -field=pw kv/db\nsunflower\n$ ", "sunflower",
            "512 sudo vault kv get");
    }
    void revealedByCommand() { checkSecretGoes(); }

    // Not data-driven: 10 prompt shapes times 6 commands give 60 inputs in one slot, and the first
    // failing pair stops the slot, printing the redacted text. For example, "$ " with "printenv
    // DB_PASSWORD" builds "$ printenv DB_PASSWORD\nsunflower field\n$ uptime".
    void revealedBehindEveryPrompt()
    {
        // Each revealing command behind each prompt shape: its output goes,
        // the next prompt's command stays.
        const QStringList prompts = {"$ ", "# ", "% ", "> ", "\u276f ", "me@host:~$ ", "[root@web01 ~]# ",
                                     "(venv) me@host:~/src$ ", "me@host ~ % ", "bash-5.2$ "};
        // "sudo cat /etc/rsyncd.secrets" adds a credential file read behind sudo to the commands
        // that print a secret directly.
        const QStringList commands = {"vault kv get -field=password kv/db", "op read op://v/db/password",
                                      "gcloud auth print-access-token", "sudo cat /etc/rsyncd.secrets",
                                      "printenv DB_PASSWORD", "pass show web/site"};
        for (const QString& prompt : prompts) {
            for (const QString& command : commands) {
                // The output is two words on one line, and the same prompt follows with "uptime",
                // so that next prompt is where the secret output ends.
                const QString input = prompt + command + "\nsunflower field\n" + prompt + "uptime";
                const QString output = redacted(input);
                // The check looks for "field\n" and not "field" because "-field=password" in the
                // vault command also holds the word. With the line break, it can only match the
                // output line's second word, so a redaction that took "sunflower" but left "
                // field" fails.
                QVERIFY2(!output.contains("sunflower") && !output.contains("field\n"), qPrintable(output));
                // The next prompt and its command must survive untouched at the very end of the
                // text.
                QVERIFY2(output.endsWith(prompt + "uptime"), qPrintable(output));
                // Only the prompt and the command's first six characters are pinned, for example
                // "$ printe" or "# sudo c"; the rest of the command line is not checked here.
                QVERIFY2(output.startsWith(prompt + command.left(6)), qPrintable(output));
            }
        }
    }

    // Reading a file whose name marks it as a credential store (chap-secrets, rsyncd.secrets,
    // .vault-token, or names with credentials, token or password in them) makes what is printed
    // secret. This holds whatever program prints it: cat, head, tail, less or grep.
    void credentialFiles_data()
    {
        secretchecks::addSecretColumns();
        const auto row = addRow;
        // As root, the prompt "# " is also the file's comment mark. The file's comment lines must
        // stay, so "Secrets for authentication using CHAP" is kept, while the data line loses
        // "sunflower"; the input ends with a line break and no next prompt.
        row("chap-secrets as root",
            "# cat /etc/ppp/chap-secrets\n# Secrets for authentication using CHAP\n# client\tserver\tsecret\tIP addresses\n"
            "bob\t*\tsunflower\t*\n",
            "sunflower", "cat /etc/ppp/chap-secrets Secrets for authentication using CHAP");
        row("chap-secrets then a prompt",
            "me@host:~$ sudo cat /etc/ppp/chap-secrets\nbob * sunflower *\nme@host:~$ ls -l", "sunflower",
            "sudo cat /etc/ppp/chap-secrets me@host:~$ ls -l");
        row("rsyncd.secrets", "$ cat /etc/rsyncd.secrets\nbackup:sunflower\n$ ls", "sunflower", "cat /etc/rsyncd.secrets $ ls");
        row(".vault-token", "$ cat ~/.vault-token\ns.sunflowerfield\n$", "sunflowerfield", "cat ~/.vault-token");
        row("a credentials file", "$ head -2 creds/app.credentials\nadmin sunflower\n$", "sunflower", "head creds/app.credentials");
        row("a token file", "$ tail deploy_token\nsunflower\n$ ", "sunflower", "tail deploy_token");
        row("a password file with an extension", "$ less db-password.txt\nsunflower\n$ ", "sunflower", "less db-password.txt");
        // The root prompt again ends the output: "# ls" must stay even though it looks like one
        // more comment line of the file.
        row("filtered by grep", "# grep -v '^#' /etc/ppp/chap-secrets\n\"bob\" * \"s3cret\" *\n# ls", "s3cret",
            "grep /etc/ppp/chap-secrets # ls");
        row("*.secrets", "$ cat app.secrets\nsunflower river\n$ ", "sunflower river", "cat app.secrets");
    }
    void credentialFiles() { checkSecretGoes(); }

    // The value carries no label of its own. Either a sibling field names it (name/value,
    // ParameterKey/ParameterValue, a Terraform variable's name) or the object's kind, Secret,
    // marks all of its data.
    void markedByNeighbour_data()
    {
        secretchecks::addSecretColumns();
        const auto row = addRow;
        row("name and value in JSON", "{\"name\": \"DB_PASSWORD\", \"value\": \"two words\"}", "two words", "DB_PASSWORD");
        // The pairing works item by item: DB_PASSWORD's value goes, but the next item's value,
        // "db.local", stays, so the mark must not carry past its own list item.
        row("name and value in YAML", "- name: DB_PASSWORD\n  value: two words\n- name: DB_HOST\n  value: db.local",
            "two words", "DB_PASSWORD DB_HOST db.local");
        row("name as a path", "{\"Parameter\": {\"Name\": \"/app/db/password\", \"Type\": \"SecureString\", \"Value\": \"two words\"}}",
            "two words", "/app/db/password \"Type\": \"SecureString\"");
        row("ParameterKey and ParameterValue", "[{\"ParameterKey\": \"DBPassword\", \"ParameterValue\": \"two words\"}]",
            "two words", "\"ParameterKey\": \"DBPassword\", \"ParameterValue\":");
        row("variable block", "variable \"db_password\" {\n  type    = string\n  default = \"two words\"\n}\nvariable \"region\" {\n  default = \"eu-west-1\"\n}",
            "two words", "variable \"db_password\" type = string eu-west-1");
        // Here kind: Secret comes after the data block, so the data values must go even though the
        // kind appears only later in the text. Both go, including the one under "username".
        row("Secret manifest, data before kind",
            "apiVersion: v1\ndata:\n  password: aHVudGVy\n  username: YWRtaW4=\nkind: Secret\nmetadata:\n  name: db",
            "aHVudGVy YWRtaW4", "username kind: Secret name: db");
        // The "---" separator ends the Secret, so the ConfigMap after it keeps "mode: prod". Under
        // stringData every value goes, including "jdbc:h2:mem", although its key, DB_URL, names no
        // secret.
        row("Secret manifest, stringData",
            "kind: Secret\nstringData:\n  DB_URL: jdbc:h2:mem\n  api: sunflower\n---\nkind: ConfigMap\ndata:\n  mode: prod",
            "jdbc sunflower", "DB_URL api mode: prod");
        // The same rule in JSON, where "kind" is the object's last key, after the data it marks.
        row("Secret in JSON",
            "{\n  \"apiVersion\": \"v1\",\n  \"data\": {\n    \"password\": \"aHVudGVy\",\n    \"user\": \"YWRtaW4=\"\n  },\n"
            "  \"kind\": \"Secret\"\n}",
            "aHVudGVy YWRtaW4", "\"password\" \"user\" \"kind\": \"Secret\"");
    }
    void markedByNeighbour() { checkSecretGoes(); }

    // Sentences that give a secret, either through a linking phrase after the secret's word (is,
    // has been set to, will be, changed to, remains) or by naming the value first and the secret's
    // word after it.
    void prose_data()
    {
        secretchecks::addSecretColumns();
        const auto row = addRow;
        row("generated", "Generated password: Xk9mP2qa", "Xk9mP2qa", "Generated");
        row("has been set to", "the root password has been set to sunflower.", "sunflower",
            "the root password has been set to");
        row("temporary password is", "Your temporary password is sunflower", "sunflower", "Your temporary password is");
        row("password for user is:", "The password for user admin is: sunflower", "sunflower", "The password for user admin is:");
        row("quoted", "Your new API token is 'opaque value'.", "opaque value", "Your new API token is");
        // A blank line separates the announcing sentence from the value. The value two lines down
        // goes, while the announcement and the sentence after the value stay.
        row("announced on the line before",
            "Please use the following password to proceed to installation:\n\n4ff3161fbaa39cf496b712eb8489986a\n\nThis may also be found",
            "4ff3161fbaa39cf496b712eb8489986a", "Please use the following password This may also be found");
        row("will be", "The new password will be sunflower", "sunflower", "The new password will be");
        row("changed to", "Password for bob changed to Tulip-42, please rotate", "Tulip", "Password for bob changed to please rotate");
        row("link in capitals", "YOUR PASSWORD IS Sunflower42", "Sunflower42", "YOUR PASSWORD IS");
        row("remains", "The initial token remains tulipgarden", "tulipgarden", "The initial token remains");
        // The value comes first: the quoted 'Sup3rS3cret' goes because "as the admin password"
        // follows it.
        row("value named first", "Use 'Sup3rS3cret' as the admin password.", "Sup3rS3cret", "Use as the admin password.");
        row("value named first, then is", "Kx9-mQ2z-77pL is your new password", "Kx9-mQ2z-77pL", "is your new password");
    }
    void prose() { checkSecretGoes(); }

    // Labels unlike a plain password key: joined or shortened names, labels written as subscripts
    // or calls, network device configuration lines, credentials typed into a protocol session, and
    // tables with a password column.
    void labelFamilies_data()
    {
        secretchecks::addSecretColumns();
        const auto row = addRow;
        // Joined and abbreviated names.
        row("bindpw", "binddn cn=nss,dc=ex\nbindpw sunflower", "sunflower", "binddn bindpw");
        // Property-list and XML pairs: the label sits in a key element and the value in the
        // element after it, even on the next line.
        row("a property list's key", "<key>Password</key>\n\t<string>Pl1stPw9</string>\n"
                                     "<entry><key>api_token</key><value>XmlK3yTok</value></entry>",
            "Pl1stPw9 XmlK3yTok", "Password api_token");
        row("a .netrc line echoed into the file",
            "$ echo 'machine api.example.com login bob password N3trcPw9' >> ~/.netrc", "N3trcPw9",
            "echo machine api.example.com login bob password ~/.netrc");
        // The input holds a backslash and n, not a line break, so "bindpw Ech0Bind9" becomes its
        // own line only once printed; the value must still go in the command as typed.
        row("lines printed into a file", "$ printf 'binddn cn=x\\nbindpw Ech0Bind9\\n' > /etc/nslcd.conf", "Ech0Bind9",
            "printf binddn bindpw /etc/nslcd.conf");
        row("a PowerShell parameter", "PS C:\\> Invoke-Sqlcmd -ServerInstance db -Username sa -Password Ps5qlPw9 -Query x",
            "Ps5qlPw9", "Invoke-Sqlcmd -ServerInstance db -Username sa -Password -Query x");
        row("fish's set -gx", "$ set -gx DB_PASSWORD Fish9Shell", "Fish9Shell", "set -gx DB_PASSWORD");
        // The whole "$ dotnet user-secrets set DbPassword", prompt included, is kept; only the
        // value after the name goes.
        row("a name after a subcommand", "$ dotnet user-secrets set DbPassword Hunt3rTwo", "Hunt3rTwo",
            "$ dotnet user-secrets set DbPassword");
        row("rootpw", "rootpw sunflower", "sunflower", "rootpw");
        row("dbpass quoted", "$dbpass = \"two words\";", "two words", "$db");
        row("adminpwd", "adminpwd: two words", "two words", "adminpwd");
        row("db_passwd", "db_passwd  sunflower", "sunflower", "db_passwd");
        // Labels written as an index or a call.
        row("PHP subscript", "$cfg['Servers'][$i]['password'] = 'two words';", "two words", "$cfg['Servers'][$i]['password']");
        // The label is the quoted key inside the subscript, and the value stands after " = "; the
        // subscript expression itself stays.
        row("environment subscript", "os.environ[\"DB_PASSWORD\"] = \"two words\"", "two words", "os.environ[\"DB_PASSWORD\"]");
        row("config.set", "config.set('auth', 'password', 'two words')", "two words", "config.set('auth', 'password',");
        row("define", "define('DB_PASSWORD', 'two words');", "two words", "define('DB_PASSWORD',");
        // In a setter call, the method name carries the label and the quoted argument is the
        // value.
        row("setter", "conn.setPassword(\"two words\");", "two words", "conn.setPassword(");
        // Device configuration.
        row("username secret hash", "username admin privilege 15 secret 5 $1$mERr$hx5rVt7rPNoS4wqbXKX7m0",
            "mERr hx5rVt7rPNoS4wqbXKX7m0", "username admin privilege 15 secret 5");
        // The type number 0 after the label stays, and only the word after it goes.
        row("username password type 0", "username admin password 0 sunflower", "sunflower", "username admin password 0");
        row("enable secret", "enable secret sunflower", "sunflower", "enable secret");
        row("snmp community", "snmp-server community sunflower RO", "sunflower", "snmp-server community RO");
        // The leading blank is the indentation of a configuration block; the type number 7 before
        // the value stays.
        row("key-string", " key-string 7 sunflower", "sunflower", "key-string 7");
        row("pre-shared-key", " pre-shared-key sunflower", "sunflower", "pre-shared-key");
        row("isakmp key", "crypto isakmp key sunflower address 10.0.0.1", "sunflower", "crypto isakmp key address 10.0.0.1");
        // The label "key" comes after an algorithm and a key number, both of which stay;
        // "authentication" is not among the kept words.
        row("ospf key after its algorithm", " ip ospf authentication md5 1 key sunflower", "sunflower", "ip ospf md5 1 key");
        row("Junos community", "set snmp community sunflower authorization read-only", "sunflower",
            "set snmp community authorization read-only");
        // A tacacs key written in hex digits after type 7 goes, while the 7 itself stays.
        row("tacacs key", "tacacs-server key 7 0822455D0A16", "0822455D0A16", "tacacs-server key 7");
        // The same device line inside a question, in three forms: closed backquotes, a backquote
        // left open, and a blank after the opening backquote. In each, the value goes and the
        // words around it stay.
        row("device line quoted in a question", "why does `enable secret sunflower` fail?", "sunflower",
            "why does enable secret fail?");
        row("device line after a backquote left open", "why does ` pre-shared-key sunflower", "sunflower",
            "why does pre-shared-key");
        row("device line quoted with a blank", "why does ` pre-shared-key sunflower` fail?", "sunflower",
            "why does pre-shared-key fail?");
        // Typed into a session.
        row("the ftp client's user command", "$ ftp -n files.example.com <<END\nuser bob FtpH3rePw\nput a.tgz\nEND",
            "FtpH3rePw", "ftp -n files.example.com user bob put a.tgz END");
        // Here PASS carries the password in the command itself. The server's numbered replies
        // around it stay, including the reply line "331 Password required".
        row("FTP PASS", "USER bob\n331 Password required\nPASS sunflower\n230 Logged in", "sunflower",
            "USER bob 331 Password required PASS 230 Logged in");
        // The encoded argument after AUTH PLAIN goes; "235 ok" on the next line stays.
        row("AUTH PLAIN", "AUTH PLAIN AGJvYgBzdW5mbG93ZXI=\n235 ok", "AGJvYgBzdW5mbG93ZXI", "AUTH PLAIN 235 ok");
        // The server's 334 challenges alternate with the client's answers. Only the answer after
        // the second challenge is listed as secret, and the answer after the first is listed
        // neither as secret nor as kept.
        row("AUTH LOGIN", "AUTH LOGIN\n334 VXNlcm5hbWU6\nYm9i\n334 UGFzc3dvcmQ6\nc3VuZmxvd2Vy\n235 Authentication succeeded",
            "c3VuZmxvd2Vy", "AUTH LOGIN 334 235 Authentication succeeded");
        // Behind the "smtp> " client prompt, both answers are listed as secret and both challenge
        // strings as kept.
        row("AUTH LOGIN behind a client's prompt", "smtp> AUTH LOGIN\n334 VXNlcm5hbWU6\ndXNlcg==\n334 UGFzc3dvcmQ6\ncGFzcw==\n235 ok",
            "dXNlcg cGFzcw", "smtp> AUTH LOGIN 334 VXNlcm5hbWU6 UGFzc3dvcmQ6 235 ok");
        row("IMAP LOGIN", "a1 LOGIN bob sunflower\na1 OK done", "sunflower", "a1 LOGIN bob a1 OK done");
        // The password stands in the send line below an expect whose pattern holds "assword". The
        // "\\r" in the literal puts a backslash and r into that send string.
        row("expect, send below", "expect \"*assword*\"\nsend -- \"sunflower\\r\"\nexpect eof", "sunflower",
            "expect \"*assword*\" send expect eof");
        row("expect, send in braces", "expect \"Password:\" { send \"sunflower\\r\" }", "sunflower", "expect send");
        // A comma-separated table with a password column.
        row("credentials CSV", "username,password,role\nadmin,sunflower,ops\nbob,tulip99,dev", "sunflower tulip99",
            "username,password,role admin ops bob dev");
        // A header row names the secret columns, and the fields in those columns go in every later
        // row. In this table, columns two and four go while the access key ID in column three
        // stays.
        row("access keys CSV", "User name,Password,Access key ID,Secret access key\nbob,Tulip-42x,AKIDEXAMPLE,sunflowerfield",
            "Tulip-42x sunflowerfield", "User name,Password,Access key ID,Secret access key bob AKIDEXAMPLE");
    }
    void labelFamilies() { checkSecretGoes(); }

    // Output of one-liners that call a random or secret generator, dumps of configuration objects
    // from several languages, and stack frames or tracebacks that show a connection call's
    // password.
    void generatedAndDumped_data()
    {
        secretchecks::addSecretColumns();
        const auto row = addRow;
        // What a one-liner that calls a secret generator prints.
        row("python's secrets", "$ python3 -c 'import secrets; print(secrets.token_hex(32))'\n8d3e0c1a9b7f6e5d\n$ ls",
            "8d3e0c1a9b7f6e5d", "python3 $ ls");
        // The one-liner is in double quotes and its output holds a "+". Only the part before the
        // "+" is listed as secret, and of the command line only "python" and "$ ls" must stay.
        row("python's urandom", "$ python -c \"import os, base64; print(base64.b64encode(os.urandom(24)).decode())\"\n"
                                "q8Zx3k+AbQ\n$ ls",
            "q8Zx3k", "python $ ls");
        row("node's random bytes", "$ node -e \"console.log(require('crypto').randomBytes(32).toString('hex'))\"\n"
                                   "8d3e0c1a9b7f\n$ ls",
            "8d3e0c1a9b7f", "node $ ls");
        row("ruby's SecureRandom", "$ ruby -rsecurerandom -e 'puts SecureRandom.base64(24)'\nq8Zx3kAbQ\n$ ls", "q8Zx3kAbQ",
            "ruby $ ls");
        row("php's random bytes", "$ php -r 'echo bin2hex(random_bytes(16)), PHP_EOL;'\n8d3e0c1a9b7f\n$ ls", "8d3e0c1a9b7f",
            "php $ ls");
        // No script language here: the random source is /dev/urandom read by head, with base64 as
        // the encoder.
        row("random bytes encoded", "$ head -c 32 /dev/urandom | base64\nq8Zx3k+AbQ\n$ ls", "q8Zx3k", "head base64 $ ls");
        row("random characters", "$ tr -dc 'A-Za-z0-9' </dev/urandom | head -c 20; echo\nq8Zx3kAbQ\n$ ls", "q8Zx3kAbQ",
            "tr head $ ls");
        row("gpg's random", "$ gpg --gen-random --armor 1 24\nq8Zx3kAbQ\n$ ls", "q8Zx3kAbQ", "gpg $ ls");
        row("openssl rand", "$ openssl rand -base64 32\nq8Zx3k+AbQ=\n$ ls", "q8Zx3k", "openssl rand $ ls");
        // A configuration or an environment dumped by its keys.
        row("print_r", "Array\n(\n    [user] => app\n    [password] => correct horse\n)", "correct horse",
            "Array [user] => app [password] =>");
        // Nested print_r: the pass key sits one level down, inside an inner Array block, and its
        // value still goes.
        row("print_r nested", "Array\n(\n    [db] => Array\n        (\n            [pass] => Sunfl0wer\n        )\n)",
            "Sunfl0wer", "[db] => Array [pass] =>");
        // var_dump puts the key and the value on separate lines, with a type-and-length line
        // between them. "correct horse" is 7 + 1 + 5 = 13 characters, so "string(13)" stays while
        // the string itself goes.
        row("var_dump", "array(2) {\n  [\"user\"]=>\n  string(3) \"app\"\n  [\"password\"]=>\n  string(13) \"correct horse\"\n}",
            "correct horse", "[\"user\"]=> string(3) \"app\" [\"password\"]=> string(13)");
        row("var_dump of an object", "object(Config)#1 (1) {\n  [\"password\":protected]=>\n  string(9) \"Sunfl0wer\"\n}",
            "Sunfl0wer", "[\"password\":protected]=> string(9)");
        // A key with an int value stays whole, "int(4711)" included, while the string under
        // api_key goes.
        row("var_dump of a number", "  [\"pin\"]=>\n  int(4711)\n  [\"api_key\"]=>\n  string(4) \"Zk3q\"", "Zk3q",
            "[\"pin\"]=> int(4711) [\"api_key\"]=>");
        row("python's dict", "{'user': 'app', 'password': 'correct horse'}", "correct horse", "'user': 'app'");
        // In the environment dump, only the entry whose key names a secret goes; PATH and its
        // value stay.
        row("python's environment", "environ({'PATH': '/usr/bin', 'DB_PASSWORD': 'two words'})", "two words",
            "'PATH': '/usr/bin'");
        row("ruby's hash", "{:user=>\"app\", :password=>\"correct horse\"}", "correct horse", ":user=>\"app\"");
        row("ruby's new hash", "{user: \"app\", password: \"correct horse\"}", "correct horse", "user: \"app\"");
        // A printed object with named arguments: the arguments before and after the password, user
        // and port, are kept.
        row("a printed object", "Config(user='a', password='correct horse', port=5432)", "correct horse",
            "Config(user='a', port=5432)");
        row("an object with braces", "Config{user='a', password='correct horse'}", "correct horse", "Config{user='a',");
        row("a struct", "{User:app Password:Sunfl0wer Port:5432}", "Sunfl0wer", "{User:app Port:5432}");
        row("perl's dumper", "$VAR1 = {\n          'password' => 'correct horse',\n          'user' => 'app'\n        };",
            "correct horse", "$VAR1 'user' => 'app'");
        // Stack frames and tracebacks that show a connection call's password.
        row("PHP frame", "#0 /var/www/db.php(12): PDO->__construct('mysql:host=db;dbname=app', 'root', 'Sunfl0wer', Array)",
            "Sunfl0wer", "#0 /var/www/db.php(12): PDO->__construct('mysql:host=db;dbname=app', 'root', Array)");
        // In a frame, the password is recognised by its position as the connection call's third
        // argument. The host, the user and the database name after it stay.
        row("PHP frame of a function", "#1 /var/www/db.php(7): mysqli_connect('db', 'root', 'Sunfl0wer', 'app')", "Sunfl0wer",
            "mysqli_connect('db', 'root', 'app')");
        // The call appears after "thrown in" on the frame's continuation line, written as new PDO
        // rather than as a frame entry.
        row("PHP new", "#2 {main}\n  thrown in new PDO('pgsql:host=db', 'app', 'Sunfl0wer')", "Sunfl0wer", "new PDO('pgsql:host=db', 'app',");
        row("python traceback, positional", "  File \"app.py\", line 3, in <module>\n    conn = pymysql.connect('db', 'root', 'Sunfl0wer')",
            "Sunfl0wer", "pymysql.connect('db', 'root',");
        // The same call with keyword arguments: the value after password= goes, while host and
        // user stay.
        row("python traceback, by name", "  File \"app.py\", line 3, in <module>\n    conn = psycopg2.connect(host='db', user='app', password='Sunfl0wer')",
            "Sunfl0wer", "psycopg2.connect(host='db', user='app',");
        // Traceback locals: the value goes both inside a dict under 'password' and on a line where
        // blanks pad the name before "=".
        row("traceback locals", "conn_args = {'host': 'db', 'password': 'Sunfl0wer'}\npassword   = 'two words'", "Sunfl0wer two words",
            "conn_args 'host': 'db'");
    }
    void generatedAndDumped() { checkSecretGoes(); }

    // This table has one column, because these rows have no secret to check. Each input holds a
    // secret-sounding word (key, token, password, secret, pass) in a place that gives no value.
    void lookAlikesStay_data()
    {
        QTest::addColumn<QString>("input");
        // A local lambda replaces addRow because this table has only the input column.
        const auto row = [](const char* name, const char* input) { QTest::newRow(name) << QString::fromUtf8(input); };
        // "Key" and "Cipher key" here are followed by a size in bits, not a key value.
        row("LUKS2 key size", "Digests:\n  0: pbkdf2\nKeyslots:\n  0: luks2\n\tKey:        512 bits\n\tCipher key: 512 bits");
        row("LUKS1 key size", "MK bits:       \t512\nKey Slot 0: ENABLED\n\tKey material offset:\t8");
        // signingkey holds a key id, and it stays along with the e-mail line after it.
        row("git signing key id", "user.signingkey=ABCDEF0123456789\nuser.email=me@example.com");
        row("missing secret", "Error: secret \"db-pass\" not found");
        row("missing secret from the server", "Error from server (NotFound): secrets \"db-pass\" not found");
        row("no such token", "error: no such token\nError: token \"ci-bot\" does not exist");
        row("parse error", "SyntaxError: Unexpected token } in JSON at position 12");
        row("prose mentioning a password",
            "enter your password to continue\npsql: error: password authentication failed for user \"app\"\n"
            "The password is incorrect.\nYour password has expired.");
        row("PWD", "PWD=/home/me/src\nOLDPWD=/home/me");
        row("ConfigMap data", "kind: ConfigMap\ndata:\n  mode: production\n  level: info");
        // These are the listing and status forms of programs whose show or token forms reveal in
        // revealedByCommand; their output stays.
        row("a command that only lists", "$ pass ls\nPassword Store\n|-- email\n$ gh auth status\nLogged in to github.com");
        // Same programs, other fields: asking for a region or a username prints no secret, unlike
        // the secret-key and password forms in revealedByCommand.
        row("a setting that is no secret", "$ aws configure get region\neu-west-1\n$ bw get username github\nbob");
        // Without a field read or a decode, "kubectl get secret db" prints only a table of
        // metadata, and that table stays.
        row("outputs that are no secret", "$ terraform output -raw region\neu-west-1\n$ gh auth status\nLogged in\n"
                                          "$ kubectl get secret db\nNAME   TYPE     DATA   AGE\ndb     Opaque   2      1d");
        // These file names hold a secret's word or a system file name, but what they print stays.
        row("a public file", "$ cat /etc/passwd\nroot:x:0:0:root:/root:/bin/bash\n$ cat token.go\npackage token");
        row("expect without a secret", "expect \"$ \"\nsend \"ls\\r\"");
        // USER and LIST lines without a PASS, and prompts followed by an odd or empty command,
        // stay.
        row("commands typed at a prompt", "USER bob\nLIST\nQUIT\n$ /usr/bin/ x\n$ sudo\n$ \"\" a");
        // PASS at a line start here is test-runner output, not a session's PASS command.
        row("test runners", "PASS src/app.test.js\nPASS   : SecretFormsTest::prose()\nok 1 - pass");
        // The sudo prompt asks for a password, but the line after it is plain output.
        row("a sudo prompt, then output", "[sudo] password for me: \nroot\n");
        row("a list in a sentence", "Rotate the user, password, and token\nthen check logs, alerts, and dashboards");
        row("a listing of programs", "apg\nage\npwgen\nxkcdpass\nzip");
        row("values and sentences", "Your password is about to expire.\nThe token is valid for 24 hours.\n"
                                    "token: <nil>");
        // In the listing table, "password" is the name of a secret, not a value, and the
        // subcommands after a secret's word are no labels either.
        row("subcommands and types after a secret's name",
            "$ dotnet user-secrets list\n$ gh secret list\n$ kubectl get secrets\nNAME       TYPE     DATA\n"
            "password   Opaque   1\n");
        row("a sentence echoed into a file", "$ echo 'Reset the password from the admin page' >> notes.txt\n"
                                             "$ printf 'key size 4096\\npassword prompt off\\n'");
        row("PowerShell switches", "PS> Get-Credential -Message 'Password for the share' | Export-Clixml -Path cred.xml\n"
                                   "PS> Set-Item -Path WSMan:\\localhost\\Client\\TrustedHosts -Value *");
        row("a property list's other keys", "<key>Label</key>\n<string>com.example.agent</string>\n"
                                            "<key>KeepAlive</key>\n<true/>\n<key>ProgramArguments</key>");
        row("a log of users", "user alice created\nuser bob deleted\nuser carol ok");
        // Headings underlined with dashes, and an empty "(0 rows)" result: the heading word has no
        // value under it.
        row("a heading over a rule, an empty result", "Password\n--------\nReset it from the account page.\n\n"
                                                     " token \n-------\n(0 rows)\n");
        row("words before a secret's word", "Use the same one as your password.\nThis is the password policy.\n"
                                            "It is your password, keep it safe.");
        // Prose from manuals, change logs and comments that only mentions a secret's word.
        row("prose with apostrophes", "You don't usually need a secret keyring, she said.\n"
                                      "Don't pass NULL/0 to memset to appease sanitizers.\n"
                                      "handshake: don't regenerate legacy_session_id in second CH\n"
                                      "Immediately expire an account's password. This in effect can force\n"
                                      "It keeps a secret store's literal value and a password reader's input.");
        // Prose where the secret's word is followed by a linking verb but no value, such as "is
        // derived", "is now Argon2id", "remains Argon2i" or "is GNUTLS_E_DECRYPTION_FAILED". Each
        // line must stay as it is.
        row("prose linking a secret's word to a state",
            "notified when a new secret is derived and installed.  That way,\n"
            " - The default password hashing algorithm is now Argon2id. The\n"
            "The default algorithm for newly hashed passwords remains Argon2i in\n"
            "Pass CI commit check if branches are 'even'\n"
            "An expect script's send after a password prompt: lines left to find it.\n"
            "decrypt without a password is GNUTLS_E_DECRYPTION_FAILED.\n"
            "private key. The default cipher used now is aes-128. The old behavior can");
        row("a viewer's name in a sentence", "most common/useful PKCS#11 token flags, in addition to trusted and HW\n"
                                             "flags.\n\nAuthor: Someone <someone@example.com>");
        row("a dump's other keys", "Array\n(\n    [user] => app\n    [db] => Array\n        (\n        )\n)\n"
                                   "array(1) {\n  [\"token_count\"]=>\n  int(12)\n}");
        // The password position holds an object placeholder or NULL, so nothing goes; uuidgen's
        // output also stays, unlike the random generators in generatedAndDumped.
        row("calls with their place's argument harmless",
            "#0 /var/www/db.php(12): PDO->__construct('mysql:host=db', 'root', Object(SensitiveParameterValue))\n"
            "#1 /var/www/db.php(7): mysqli_connect('db', 'root', NULL)\n$ uuidgen\n1b4e28ba-2fa1-11d2-883f-0016d3cca427");
        // A flag and function names that hold a secret's word, privkey or master_secret, in
        // change-log text.
        row("names in a change log", "specify the proxy certificate's private key with --load-privkey, the\n"
                                     "New functions to retrieve the master secret value:\n"
                                     "  gnutls_session_get_master_secret\n"
                                     "  credentials structure.");
    }
    // The test compares with a baseline, not with the input: AIContextBuilder built with only
    // basicPatterns. Any redaction the standard builder makes beyond that baseline fails the row,
    // while matches of the basic patterns go on both sides.
    void lookAlikesStay()
    {
        // Only what the three basic patterns take goes.
        QFETCH(QString, input);
        QCOMPARE(redacted(input), AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(input));
    }

    // The command column holds the text expected after the prompt, or a null QString where the
    // line is no prompt at all.
    void promptLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command"); // null: no prompt
        const auto row = [](const char* name, const char* line, const char* command) {
            // nullptr becomes a default-constructed, null QString, and promptLines checks isNull,
            // so only these rows expect -1.
            QTest::newRow(name) << QString::fromUtf8(line) << (command ? QString::fromUtf8(command) : QString());
        };
        row("dollar", "$ ls -l", "ls -l");
        row("root hash", "# cat f", "cat f");
        row("user at host", "me@host:~/src$ make", "make");
        row("bracketed", "[root@web01 ~]# ls", "ls");
        row("virtualenv", "(venv) me@host:~$ pytest", "pytest");
        row("percent", "% ls", "ls");
        row("arrow", "\u276f git status", "git status");
        // A zsh theme line with a folder, a branch in parentheses and a dirty mark: commandAfter
        // must skip all three before "pass show db".
        row("zsh folder", "\u279c  project git:(main) \u2717 pass show db", "pass show db");
        row("zsh folder, clean tree", "\u279c  src pass show db", "pass show db");
        row("zsh mark alone", "\u279c pass show db", "pass show db");
        row("PowerShell", "PS C:\\Users\\me> Get-Secret db", "Get-Secret db");
        row("greater than", "> cat f", "cat f");
        // A prompt with nothing typed gives an index at the line's end: "me@host:~$ " is 11
        // characters, so the index is 11 and mid returns an empty string.
        row("empty prompt", "me@host:~$ ", "");
        // " 1020  " is seven characters, so commandAfter must return 7, and mid(7) is "mysql -u
        // root".
        row("history number", " 1020  mysql -u root", "mysql -u root");
        row("output", "total 48", nullptr);
        // A dollar sign inside a sentence, as in "5$", is not at a prompt's place, and the call
        // gives -1.
        row("sentence with a dollar", "It costs 5$ a month", nullptr);
        // An assignment line is output, not a prompt, even though it starts with a word and holds
        // "=".
        row("assignment", "PATH=/usr/bin:/bin", nullptr);
    }
    void promptLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        // commandAfter returns where the command starts in the line, or -1 when the line is no
        // prompt; for "$ ls -l" it returns 2.
        const qsizetype at = ShellPrompts::commandAfter(line);
        if (command.isNull()) {
            QCOMPARE(at, qsizetype(-1));
            return;
        }
        // Asserted first, with the line as the failure message, so a missing prompt fails here
        // before the mid comparison runs.
        QVERIFY2(at >= 0, qPrintable(line));
        // The rest of the line from that index must equal the expected command exactly, trailing
        // text included.
        QCOMPARE(line.mid(at), command);
    }
};

// The moc include after this macro is needed because SecretFamiliesTest declares Q_OBJECT inside a
// .cpp file, so moc's output for it must be compiled in this file.
BRISVANE_TEST_MAIN(SecretFamiliesTest)
#include "tst_secretfamilies.moc"
