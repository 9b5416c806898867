// Secrets as they show up in a terminal, redacted by the standard builder:
// by label, by shape and by randomness, each value gone whole (every word
// of it), the rest of the line as it was; and the look-alikes that stay.

#include "ai/AIContextBuilder.h"
#include "ai/SecretForms.h"
#include "support/SecretChecks.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using secretchecks::redacted;

class SecretFormsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void basicPatternsComeFirst()
    {
        const AIContextBuilder builder = AIContextBuilder::standard();
        const QList<QRegularExpression> basic = AIContextBuilder::basicPatterns();
        QCOMPARE(builder.sensitivePatterns().size(), 3);
        QVERIFY(builder.findsSecretForms());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(builder.sensitivePatterns()[i].pattern(), basic[i].pattern());
        QCOMPARE(basic[0].pattern(),
                 QStringLiteral(R"((?i)(?:password|passwd|pass|secret|token|api.?key)\s*[=:]\s*\S+)"));
        QCOMPARE(basic[1].pattern(),
                 QStringLiteral(R"(-----BEGIN [A-Z ]+PRIVATE KEY-----[\s\S]+?-----END [A-Z ]+PRIVATE KEY-----)"));
        QCOMPARE(basic[2].pattern(), QStringLiteral(R"([A-Za-z0-9+/]{40,}={0,2})"));
    }

    void everyTokenPrefixIsFound()
    {
        for (const SecretForms::TokenPrefix& row : SecretForms::tokenPrefixes()) {
            QVERIFY2(row.example.startsWith(row.prefix), qPrintable(row.name));
            QCOMPARE(redacted(QStringLiteral("t=") + row.example + QStringLiteral(" ok")), QStringLiteral("t=[REDACTED] ok"));
            QCOMPARE(redacted(QStringLiteral("export X=") + row.example), QStringLiteral("export X=[REDACTED]"));
            // The prefix with a body too short for a token stays.
            const QString shortToken = row.prefix + QStringLiteral("ab1");
            QCOMPARE(redacted(QStringLiteral("see ") + shortToken + QStringLiteral(" here")),
                     QStringLiteral("see ") + shortToken + QStringLiteral(" here"));
        }
    }

    void secretGoesWhole_data()
    {
        secretchecks::addSecretColumns();

        const auto row = [](const char* name, const char* input, const char* secret, const char* kept) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(secret) << QString::fromUtf8(kept);
        };
        // Quoted values with spaces, under every kind of label.
        row("--passphrase quoted", "restic --passphrase 'blue horse' backup", "blue horse", "restic --passphrase backup");
        row("--password double quotes", "mysqldump --password \"red fish cake\" shop", "red fish cake", "mysqldump --password shop");
        row("sshpass -p quoted", "sshpass -p 'two words here' ssh admin@host", "two words here", "sshpass ssh admin@host");
        row("--token quoted", "vault login --token 'hvs two' -x", "hvs two", "vault login --token");
        row("docker login -p quoted", "docker login -u ci -p 'grey cat' registry.example.com", "grey cat",
            "docker login -u ci -p registry.example.com");
        row("curl -u quoted user:two words", "curl -u 'admin:two words' https://api.example.com", "two words",
            "curl -u admin https://api.example.com");
        row("env quoted with an apostrophe later", "DB_PASS='blue horse' # don't", "blue horse", "# don't");
        row("INI spaced value", "password = correct horse battery", "correct horse battery", "");
        row("YAML plain value", "  passphrase: purple monkey dishwasher\n  user: me", "purple monkey dishwasher", "user: me");
        row("JSON quoted", "{\"client_secret\": \"blue horse\", \"id\": \"web\"}", "blue horse", "\"id\": \"web\"");
        // Password options of other tools.
        row("mysql -p attached", "mysql -u root -pS3cretPw shop", "S3cretPw", "mysql -u root shop");
        row("mariadb-dump -p", "mariadb-dump -uapp -pXy9z_q shop", "Xy9z_q", "mariadb-dump shop");
        row("redis-cli -a", "redis-cli -h cache -a Zq8mW2xV ping", "Zq8mW2xV", "redis-cli -h cache ping");
        row("ldapsearch -w", "ldapsearch -x -D cn=admin -w hunter2 -b dc=ex", "hunter2", "ldapsearch -D cn=admin -b dc=ex");
        row("zip -P", "zip -P plainword archive.zip file", "plainword", "zip archive.zip file");
        row("7z -p attached", "7z a -pMyPass99 out.7z dir", "MyPass99", "7z out.7z dir");
        row("xfreerdp /p:", "xfreerdp /u:admin /p:Rdp!Pass2 /v:host", "Rdp!Pass2", "xfreerdp /u:admin /v:host");
        row("snmpwalk -A -X", "snmpwalk -v3 -u mon -A authpass123 -X privpass456 host", "authpass123 privpass456",
            "snmpwalk -u mon host");
        row("keytool -storepass", "keytool -list -keystore ks.jks -storepass changeit", "changeit", "keytool -list -keystore ks.jks");
        row("ipmitool -P", "ipmitool -H bmc -U admin -P calvin power status", "calvin", "ipmitool -H bmc -U admin power status");
        row("smbclient user%pw", "smbclient //srv/share -U alice%Wonder1and", "Wonder1and", "smbclient //srv/share alice");
        row("mongo -p", "mongosh -u root -p Mng0Pass --authenticationDatabase admin", "Mng0Pass", "mongosh -u root admin");
        row("openssl -passin", "openssl rsa -in k.pem -passin pass:Sup3rS3cret", "Sup3rS3cret", "openssl rsa -in k.pem -passin");
        row("wget --http-password", "wget --http-user=bob --http-password=Bob2pass http://x/y", "Bob2pass", "wget --http-user=bob");
        row("sqlcmd -P", "sqlcmd -S db -U sa -P 'Str0ng!Pass' -Q 'select 1'", "Str0ng!Pass", "sqlcmd -S db -U sa");
        row("new option name", "frobctl sync --upstream-secret Fr0b0zz --dry-run", "Fr0b0zz", "frobctl sync --upstream-secret --dry-run");
        row("single-dash long option", "tool -password hunter22 -v", "hunter22", "tool -password -v");
        row("single-dash option of a tool with -p", "influx -username admin -password 'blue moon'", "blue moon",
            "influx -username admin -password");
        row("any tool's login -p", "oc login -u dev -p OcPass9 https://api:6443", "OcPass9", "oc login -u dev -p https://api:6443");
        row("crypt hash option", "usermod -p '$6$rounds=5000$Zk3qW9xLp2Rt7Vb4$Nc8Mq1wE5rT7yU9iO' bob",
            "rounds 5000 Zk3qW9xLp2Rt7Vb4 Nc8Mq1wE5rT7yU9iO", "usermod -p bob");
        // Positional slots.
        row("password positional", "nmcli dev wifi connect Home password 'tulip garden'", "tulip garden", "nmcli dev wifi connect Home password");
        row("psk positional", "nmcli con mod home wifi-sec.psk Hom3Wifi", "Hom3Wifi", "wifi-sec.psk");
        row("rabbitmqctl add_user", "rabbitmqctl add_user deploy Rabb1tPw", "Rabb1tPw", "rabbitmqctl add_user deploy");
        row("rabbitmqctl change_password", "rabbitmqctl change_password guest NewRabbit1", "NewRabbit1",
            "rabbitmqctl change_password guest");
        row("wpa_passphrase", "wpa_passphrase HomeNet 'tulip garden'", "tulip garden", "wpa_passphrase HomeNet");
        row("mc alias set", "mc alias set s3 https://s3.example.com AKIDEXAMPLE9 wJalrXUtnFEMIK7MDENG",
            "AKIDEXAMPLE9 wJalrXUtnFEMIK7MDENG", "mc alias set s3 https://s3.example.com");
        row("htpasswd -b", "htpasswd -b /etc/nginx/.htpasswd admin S3cret!", "S3cret", "htpasswd -b /etc/nginx/.htpasswd admin");
        row("sqlplus user/pw@db", "sqlplus scott/tiger@orcl", "tiger", "sqlplus scott orcl");
        row("echo into sudo -S", "echo 'Sudo Pass' | sudo -S apt update", "Sudo Pass", "sudo -S apt update");
        row("here-string into sudo -S", "sudo -S <<< \"hunter two\" systemctl restart nginx", "hunter two", "sudo -S systemctl restart nginx");
        row("chpasswd", "echo 'bob:NewPw123' | sudo chpasswd", "NewPw123", "sudo chpasswd");
        row("chpasswd here-string", "chpasswd <<< 'alice:Wonder99'", "Wonder99", "chpasswd");
        row("here-document into chpasswd", "cat <<EOF | chpasswd\nbob:NewPw123\nEOF\n$ ls", "NewPw123", "cat <<EOF | chpasswd EOF $ ls");
        row("here-document into sudo -S", "sudo -S apt update <<EOF\nhunter two\nEOF", "hunter two", "sudo -S apt update EOF");
        row("password-stdin", "printf '%s' 'dckr secret' | docker login -u me --password-stdin", "dckr secret", "docker login -u me --password-stdin");
        // SQL.
        row("SQL PASSWORD", "ALTER USER app WITH PASSWORD 'blue horse';", "blue horse", "ALTER USER app WITH PASSWORD");
        row("SQL IDENTIFIED BY", "CREATE USER 'app'@'%' IDENTIFIED BY 'S3cret pw';", "S3cret pw", "CREATE USER IDENTIFIED BY");
        row("SQL IDENTIFIED WITH … BY", "ALTER USER x IDENTIFIED WITH mysql_native_password BY 'pw two';", "pw two", "mysql_native_password BY");
        row("SQL SET PASSWORD", "SET PASSWORD FOR 'bob'@'localhost' = 'Bob pw';", "Bob pw", "SET PASSWORD FOR");
        // Keys with other names.
        row("*_KEY", "STRIPE_SECRET_KEY=abcdefgh12", "abcdefgh12", "STRIPE_SECRET_KEY");
        row("*_PW", "ADMIN_PW=Hunter2", "Hunter2", "ADMIN_PW");
        row("psk", "psk=\"wifi words\"", "wifi words", "psk");
        row("_auth", "_auth=YWRtaW46cGFzcw==", "YWRtaW46cGFzcw", "_auth");
        row("\"auth\":", "{\"auths\":{\"r.io\":{\"auth\":\"dXNlcjpwYXNz\"}}}", "dXNlcjpwYXNz", "auths");
        row("AccountKey", "DefaultEndpointsProtocol=https;AccountName=acct;AccountKey=abc+def/ghi==;EndpointSuffix=core",
            "abc def ghi", "AccountName=acct EndpointSuffix=core");
        row("sig= in a URL", "https://acct.blob.core.windows.net/c/f?sv=2020&sig=AbC%2Bdef123&se=2030", "AbC def123",
            "https://acct.blob.core.windows.net sv=2020 se=2030");
        row(".pgpass", "db.example.com:5432:shop:app:pg pass word", "pg pass word", "db.example.com:5432:shop:app:");
        row("camelCase key", "sessionToken: abcDEF123 two", "abcDEF123 two", "session");
        row("PGPASSWORD joined", "PGPASSWORD=joined1 psql -h db", "joined1", "psql -h db");
        row("XML element", "<Password>Tr0ub4dor wd</Password> <user>bob</user>", "Tr0ub4dor wd", "<Password> </Password> <user>bob</user>");
        row("key and value pair", "<add key=\"ApiKey\" value=\"abc123XYZ\" />", "abc123XYZ", "key=\"ApiKey\" value=");
        row("secret key holding a name-like value", "secret_key=RcL0neKey", "RcL0neKey", "secret_key");
        row("private key quoted name-like", "private_key: \"MyDeployKey\"", "MyDeployKey", "private_key");
        row("setting after a long switch", "git config --global user.password Gi7Pass", "Gi7Pass", "git config --global user.password");
        row("setting after an option holding its value", "npm config set --location=user _authToken Tk9aQ2", "Tk9aQ2",
            "npm config set --location=user _authToken");
        row("registry-scoped key", "npm config set //registry.example.com/:_authToken Tk9aQ2", "Tk9aQ2",
            "npm config set //registry.example.com/:_authToken");
        row("name and value on the next line", "env:\n- name: DB_PASSWORD\n  value: pw words\n- name: PORT", "pw words",
            "name: DB_PASSWORD value: name: PORT");
        row("connection string", "Server=tcp:db;User ID=sa;Password=AzurePw1!;Encrypt=yes", "AzurePw1", "Server=tcp:db User ID=sa");
        // Tables.
        row("key  value table", "Key                Value\n---                -----\ntoken              s.ABCdef123\ntoken_ttl          768h",
            "ABCdef123", "token_ttl 768h");
        row("pipe table column", " usename | passwd\n---------+---------\n postgres | md5abc123def\n app | md5zzz999yyy\n(2 rows)",
            "md5abc123def md5zzz999yyy", "postgres app rows");
        row("psql result of one column", "db=# select password from users;\n password \n----------\n Hunter2x\n two words\n(2 rows)\n\ndb=# ",
            "Hunter2x two words", "select password from users; password (2 rows) db=#");
        row("upper-case header column", "TOKEN                     TTL  EXPIRES\nabcdef.0123456789abcdef   23h  2026-12-15",
            "abcdef 0123456789abcdef", "TTL 23h 2026");
        // Cookies.
        row("Set-Cookie", "< Set-Cookie: sid=Zx81kQ9; Path=/; HttpOnly", "Zx81kQ9", "Set-Cookie sid Path HttpOnly");
        row("Cookie", "> Cookie: session=abc123; theme=dark", "abc123 dark", "Cookie session theme");
        row("cookie jar", ".example.com\tTRUE\t/\tTRUE\t1893456000\tsessionid\tq9w8e7r6t5", "q9w8e7r6t5", "sessionid");
        row("curl --cookie", "curl --cookie 'sid=Qw3rty' https://x", "Qw3rty", "curl --cookie https://x");
        // JSON and YAML across lines.
        row("JSON value on the next line", "{\n  \"password\":\n    \"next line pw\",\n  \"user\": \"me\"\n}", "next line pw", "password user me");
        row("JSON array", "{\"passwords\": [\"first pw\", \"second pw\"], \"n\": 2}", "first second", "passwords n");
        row("JSON array across lines", "\"api_keys\": [\n  \"key one\",\n  \"key two\"\n],\n\"n\": 1", "one two", "api_keys n");
        row("YAML block scalar", "api_secret: |\n  line one of it\n  line two of it\nother: 1", "line one two", "api_ other");
        row("YAML next line", "db_pw:\n  plainword\nuser: me", "plainword", "db_pw user me");
        row("YAML list", "credentials:\n  - first-item\n  - second-item\nport: 22", "first second item", "credentials port 22");
        // Shapes.
        row("URL password with @", "git clone https://deploy:p@ss@word@git.example.com/r.git", "ss word",
            "git clone https://deploy git.example.com/r.git");
        row("URL token as user", "https://Zk3qW9xLp2Rt7Vb4Nc8M@github.com/me/r.git", "Zk3qW9xLp2Rt7Vb4Nc8M", "https github.com");
        row("shadow line", "root:$6$rounds=5000$saltsalt$Q9bK3mP2xL7vN4cR8tY1wZ5aS6dF0gH2jK4lM6nB8vC0xZ2:19000:0:99999:7:::",
            "saltsalt Q9bK3mP2xL7vN4cR8tY1wZ5aS6dF0gH2jK4lM6nB8vC0xZ2", "root 19000 99999");
        row("yescrypt hash", "bob:$y$j9T$a1b2c3d4e5f6$K7mN2pQ9rS4tU8vW1xY5zA3bC6dE0fG:19700:0:99999:7:::",
            "a1b2c3d4e5f6 K7mN2pQ9rS4tU8vW1xY5zA3bC6dE0fG", "bob 19700");
        row("LDAP hash", "userPassword: {SSHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=", "W6ph5Mm5Pz8GgiULbPgzG37mj9g", "");
        row("SSH2 private key",
            "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"rsa-key\"\nP2/56wAAAi4AAAA3aWYtbW9kbntzaWdue3JzYS\nzQ9==\n---- END SSH2 ENCRYPTED PRIVATE KEY ----\n$ ls",
            "P2/56wAAAi4AAAA3aWYtbW9kbntzaWdue3JzYS zQ9 rsa", "$ ls");
        row("PuTTY private lines",
            "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nPublic-Lines: 1\nAAAAC3NzaC1lZDI1NTE5AAAAIPub\nPrivate-Lines: 2\nAAAAIGprivLineOne\nAAAAtwo\nPrivate-MAC: 0a1b",
            "AAAAIGprivLineOne AAAAtwo", "Private-Lines Private-MAC AAAAC3NzaC1lZDI1NTE5AAAAIPub");
        row("PGP private key with headers",
            "-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG\n\nlQOYBF3xAbC\n=Zx9a\n-----END PGP PRIVATE KEY BLOCK-----\nok",
            "GnuPG lQOYBF3xAbC Zx9a PGP", "ok");
        row("OpenVPN static key",
            "-----BEGIN OpenVPN Static key V1-----\ne0f1a2b3c4d5\n-----END OpenVPN Static key V1-----\nok",
            "e0f1a2b3c4d5 OpenVPN", "ok");
        row("key in a JSON string", "{\"private_key\": \"-----BEGIN PRIVATE KEY-----\\nMIIEvQ\\n-----END PRIVATE KEY-----\\n\", \"n\": 1}",
            "MIIEvQ BEGIN", "private_key n");
        row("JWT", "id_token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig_Part-1 end", "eyJhbGciOiJIUzI1NiJ9 eyJzdWIiOiIxIn0 sig_Part",
            "id_token end");
        row("other provider prefix", "HF=hf_aBcDeFgHiJkLmNoPqRsTuVwXyZ012345678", "aBcDeFgHiJkLmNoPqRsTuVwXyZ012345678", "HF=");
        // Randomness.
        row("random token", "export X=Zk3qW9xLp2Rt7Vb4Nc8M1", "Zk3qW9xLp2Rt7Vb4Nc8M1", "export");
        row("random with dots", "use hvs9.Kq2Lp8Zx4Rw7Nb3Vc6Mt1 now", "Kq2Lp8Zx4Rw7Nb3Vc6Mt1", "use now");
        row("webhook URL", "https://hooks.example.com/h/aB3dE5fG7hJ9kL1mN2pQ",
            "aB3dE5fG7hJ9kL1mN2pQ", "https://hooks.example.com/h/");
        row("folded token", "$ echo $T | fold -w 12\nZk3qW9xLp2Rt\n7Vb4Nc8M1aQw\nE5rT\n$ ls", "Zk3qW9xLp2Rt 7Vb4Nc8M1aQw E5rT",
            "fold $ ls");
    }

    void secretGoesWhole() { secretchecks::checkSecretGoes(); }

    void harmlessTextStays_data()
    {
        QTest::addColumn<QString>("input");
        const auto row = [](const char* name, const char* input) { QTest::newRow(name) << QString::fromUtf8(input); };
        // Settings named after a secret: the label's last word decides.
        row("tokenizers pin", "tokenizers==0.15.0\ntiktoken>=0.5.1");
        row("tiktoken", "import tiktoken; enc = tiktoken.get_encoding(\"cl100k_base\")");
        row("max_tokens", "max_tokens: 1024\ntemperature: 0.2");
        row("TOKEN_EXPIRY", "TOKEN_EXPIRY=3600");
        row("password_min_length", "password_min_length = 12");
        row("token count", "prompt_tokens: 120, completion_tokens: 80");
        row("key id", "key_id: 3F2A9C1D");
        row("public key field", "PublicKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
        row("routing key", "routing_key: orders.created");
        row("eos token", "\"eos_token\": \"</s>\", \"pad_token\": \"<pad>\"");
        row("password file option", "docker login --password-stdin -u me && psql --password-file ~/.pw");
        row("switch options", "ansible-playbook --ask-pass --ask-become-pass site.yml && psql --no-password mydb");
        row("login by a method's pairs", "vault login -method=userpass username=bob");
        row("password readers given no password", "sshpass -f ~/.pw ssh host && ls | cryptsetup --help");
        row("key file path", "ssh -i ~/.ssh/id_ed25519 host && curl --key /etc/ssl/private/client.key https://x");
        row("nsswitch", "group:          files systemd");
        // Code and references.
        row("environment reference", "API_TOKEN=\"$API_TOKEN\" DB_PASSWORD=${DB_PASSWORD}");
        row("code reads the secret", "api_key = os.environ.get(\"OPENAI_API_KEY\", \"unset default\")");
        row("template", "password: \"{{ vault_db_password }}\"");
        row("mask", "password: ********");
        // Prose.
        row("prose", "The password policy needs twelve characters; tokens expire after a day.");
        row("prose 2", "a Bearer token is required; the login password is needed; password reset link");
        row("token refresh", "a1b2c3d (HEAD -> main) Fix the token refresh when the session expires");
        // Public material.
        row("ssh public key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHb3nPq7xK2mZ9vL4cR8tY1wQ5aS6dF0gH2jK4lM6nB me@host");
        row("fingerprint", "ED25519 key fingerprint is SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8.");
        row("certificate short lines", "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQk9\nAbCdEf1234\n-----END CERTIFICATE-----");
        row("sha256 checksum", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  file.iso");
        row("short commit", "commit 9fceb02 (tag: v1.2) md5 9e107d9d372bb6826bd81d3542a419d6");
        row("uuid", "uid: 123e4567-e89b-12d3-a456-426614174000");
        row("SRI integrity", "\"integrity\": \"sha512-Q9bK3mP2xL7vN4cR8tY1wZ5aS6dF0gH2jK4lM6nB8vC0xZ2\"");
        row("go.sum", "golang.org/x/text v0.3.0 h1:g61tztE5qeGQ89tm6NTjjM9VPIm088od1l6aSorWRWg=");
        row("paths and names", "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2 src/ai/AIContextBuilder.cpp");
        row("versions", "Ubuntu-22.04.3-LTS-x86_64 nginx-deployment-66b6c48dd5-4jtvr v0.0.0-20210101000000-abcdef123456");
        row("CamelCase", "AbstractBeanFactory2Impl3Test4 QRegularExpressionMatchIterator");
        row("passwd entry", "root:x:0:0:root:/root:/bin/bash");
        row("locked shadow", "daemon:*:19000:0:99999:7:::");
        row("nouns in commands", "grep -rn token src/ && kubectl get secret db-creds -o yaml && gh secret list");
        row("ports", "mysql -P 3306 -h db && docker run -p 8080:80 nginx && mkdir -p /srv/app");
        row("ssh-keygen empty passphrase", "ssh-keygen -t ed25519 -N \"\" -f key");
        row("URL with port", "open https://example.com:8443/path and ssh://git@example.com:2222/r.git");
        row("URL with an empty user", "curl https://@example.com/ and x://@ and s://@@host");
        row("bearer realm", "WWW-Authenticate: Bearer realm=\"api\"");
    }

    void harmlessTextStays()
    {
        // The basic patterns take what they take (a run of 40 base64
        // characters, "password: " and its next word); nothing more goes.
        QFETCH(QString, input);
        QCOMPARE(redacted(input), AIContextBuilder(2000, AIContextBuilder::basicPatterns()).redact(input));
    }

    // Exact output where the label or the form should stay readable.
    void redactedLines_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* input, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(expected);
        };
        row("--password", "$ mysql --password hunter2 -h db", "$ mysql --password [REDACTED] -h db");
        row("quoted passphrase", "restic --passphrase 'blue horse' backup", "restic --passphrase [REDACTED] backup");
        row("basic pattern and the rest of the quote", "export PGPASSWORD=\"correct horse battery\" && psql",
            "export PG[REDACTED] && psql");
        row("apostrophe later on the line", "DB_PASS='blue horse' # don't", "DB_[REDACTED] # don't");
        row("env PWD keys", "DB_PWD=Xk29fa\nPWD=/home/me\nOLDPWD=/tmp", "DB_PWD=[REDACTED]\nPWD=/home/me\nOLDPWD=/tmp");
        row("YAML", "ssh:\n  passphrase: correct horse battery\n  user: me", "ssh:\n  passphrase: [REDACTED]\n  user: me");
        row("JSON token", "{\"token\": \"tk_8f2a91\", \"user\": \"me\"}", "{\"token\": [REDACTED], \"user\": \"me\"}");
        row("header keeps its quote", "curl -H \"Authorization: Bearer 7f3c9a1e5b2d\" -d \"a b\"",
            "curl -H \"Authorization: Bearer [REDACTED]\" -d \"a b\"");
        row("Authorization token", "-H 'Authorization: token 0a1b2c3d4e'", "-H 'Authorization: token [REDACTED]'");
        row("URL", "git clone https://deploy:hunter2@git.example.com/repo.git",
            "git clone https://deploy:[REDACTED]@git.example.com/repo.git");
        row(".netrc", "machine api.example.com login me password plainword", "machine api.example.com login me password [REDACTED]");
        row("PEM block", "$ cat k.pem\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkq\nqQ==\n-----END PRIVATE KEY-----\n$ ls",
            "$ cat k.pem\n[REDACTED]\n$ ls");
        row("block without END", "$ cat id_rsa\n-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA0\nshort\n$ ls",
            "$ cat id_rsa\n[REDACTED]\n$ ls");
        row("END without BEGIN", "qQx9\nAbC=\n-----END OPENSSH PRIVATE KEY-----\n$ ls", "[REDACTED]\n$ ls");
        row("GitHub in a clone URL", "git clone https://ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d@github.com/me/r.git",
            "git clone https://[REDACTED]@github.com/me/r.git");
    }

    void redactedLines()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redacted(input), expected);
    }

    void labelsByTheirLastWord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("label");
        const int none = int(SecretForms::Label::none);
        const int weak = int(SecretForms::Label::weak);
        const int strong = int(SecretForms::Label::strong);
        QTest::newRow("password") << "DB_ROOT_PASSWORD" << strong;
        QTest::newRow("joined") << "PGPASSWORD" << strong;
        QTest::newRow("camel") << "clientSecret" << strong;
        QTest::newRow("dotted") << "spring.datasource.password" << strong;
        QTest::newRow("digit") << "password2" << strong;
        QTest::newRow("api key") << "X-Api-Key" << strong;
        QTest::newRow("account key") << "AccountKey" << strong;
        QTest::newRow("plain key") << "ENCRYPTION_KEY" << strong;
        QTest::newRow("some key") << "mapbox_key" << weak;
        QTest::newRow("auth") << "_auth" << weak;
        QTest::newRow("session id") << "session_id" << strong;
        QTest::newRow("cookie") << "Set-Cookie" << strong;
        QTest::newRow("psk") << "wifi-sec.psk" << strong;
        QTest::newRow("setting") << "password_min_length" << none;
        QTest::newRow("expiry") << "TOKEN_EXPIRY" << none;
        QTest::newRow("counts") << "max_tokens" << none;
        QTest::newRow("tokenizer") << "tokenizers" << none;
        QTest::newRow("tiktoken") << "tiktoken" << none;
        QTest::newRow("public key") << "ssh_public_key" << none;
        QTest::newRow("primary key") << "primaryKey" << none;
        QTest::newRow("monkey") << "monkey" << none;
        QTest::newRow("bypass") << "bypass" << none;
    }

    void labelsByTheirLastWord()
    {
        QFETCH(QString, name);
        QFETCH(int, label);
        QCOMPARE(int(SecretForms::label(name)), label);
    }

    void randomness_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("random");
        QTest::newRow("base62") << "Zk3qW9xLp2Rt7Vb4Nc8M" << true;
        QTest::newRow("base64") << "q8Zt+3Lm/Wx9Kp2Vn7Rb4Yc=" << true;
        QTest::newRow("lower and digits") << "k2m9x7q1w5e4r6t0z8a3s5d7" << true;
        QTest::newRow("hex") << "9fceb02d0ae598e95dc970b74767f19372d61af8" << false;
        QTest::newRow("uuid") << "123e4567-e89b-12d3-a456-426614174000" << false;
        QTest::newRow("CamelCase") << "AIContextBuilderTestCase2" << false;
        QTest::newRow("words") << "configuration_management_tool" << false;
        QTest::newRow("short") << "aB3dE5fG7h" << false;
    }

    void randomness()
    {
        QFETCH(QString, token);
        QFETCH(bool, random);
        QCOMPARE(SecretForms::looksRandom(token), random);
    }
};

BRISVANE_TEST_MAIN(SecretFormsTest)
#include "tst_secretforms.moc"
