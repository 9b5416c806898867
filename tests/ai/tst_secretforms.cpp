// Secrets as they show up in a terminal, redacted by the standard patterns:
// every form of the table finds its own examples and leaves its near misses,
// and real lines come out with the secret gone and the rest as it was.

#include "ai/AIContextBuilder.h"
#include "ai/SecretForms.h"
#include "support/TestEnvironment.h"

#include <QtTest>

class SecretFormsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachFormFindsItsExamples()
    {
        for (const SecretForms::Form& form : SecretForms::all()) {
            QVERIFY2(form.pattern.isValid(), qPrintable(form.name + QLatin1String(": ")
                                                        + form.pattern.errorString()));
            QVERIFY2(!form.matches.isEmpty() && !form.keeps.isEmpty(), qPrintable(form.name));
            for (const QString& example : form.matches)
                QVERIFY2(form.pattern.match(example).hasMatch(),
                         qPrintable(form.name + QLatin1String(" misses: ") + example));
            for (const QString& nearMiss : form.keeps)
                QVERIFY2(!form.pattern.match(nearMiss).hasMatch(),
                         qPrintable(form.name + QLatin1String(" takes: ") + nearMiss));
        }
    }

    void standardOrder()
    {
        // The three basic patterns come first and stay as they are.
        const QList<QRegularExpression> patterns = AIContextBuilder::standardPatterns();
        const QList<QRegularExpression> basic = AIContextBuilder::basicPatterns();
        QCOMPARE(basic.size(), 3);
        QCOMPARE(patterns.size(), 3 + SecretForms::all().size());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(patterns[i].pattern(), basic[i].pattern());
        QCOMPARE(basic[0].pattern(),
                 QStringLiteral(R"((?i)(?:password|passwd|pass|secret|token|api.?key)\s*[=:]\s*\S+)"));
        QCOMPARE(basic[2].pattern(), QStringLiteral(R"([A-Za-z0-9+/]{40,}={0,2})"));
    }

    void redacted_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* input, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(input) << QString::fromUtf8(expected);
        };

        // Options with a space or attached.
        row("--password with a space", "$ mysql --password hunter2 -h db", "$ mysql --password [REDACTED] -h db");
        row("--passphrase", "restic --passphrase Tr0ub4dor backup", "restic --passphrase [REDACTED] backup");
        row("mysql -p attached", "mysql -u root -pS3cretPw shop", "mysql -u root -p[REDACTED] shop");
        row("mysql -p prompts", "mysql -u root -p shop", "mysql -u root -p shop");
        row("sshpass -p", "sshpass -p 'Tr0ub4dor' ssh admin@10.0.0.5", "sshpass -p [REDACTED] ssh admin@10.0.0.5");
        row("htpasswd -b", "htpasswd -b /etc/nginx/.htpasswd admin S3cret!", "htpasswd -b /etc/nginx/.htpasswd admin [REDACTED]");
        row("curl -u user:password", "curl -u admin:Pa55w0rd https://api.example.com/v1",
            "curl -u admin:[REDACTED] https://api.example.com/v1");
        row("docker login -p", "docker login -u ci -p dckr_pat_2b3c4d registry.example.com",
            "docker login -u ci -p [REDACTED] registry.example.com");
        row("ssh-keygen -P and -N", "ssh-keygen -p -f key -P old1 -N new2",
            "ssh-keygen -p -f key -P [REDACTED] -N [REDACTED]");
        row("mkdir -p stays", "mkdir -p /srv/app && ssh -p 2222 host", "mkdir -p /srv/app && ssh -p 2222 host");

        // Keys in env files, YAML, INI and JSON.
        row("env PWD key", "DB_PWD=Xk29fa\nPWD=/home/me\nOLDPWD=/tmp", "DB_PWD=[REDACTED]\nPWD=/home/me\nOLDPWD=/tmp");
        row("YAML passphrase", "ssh:\n  passphrase: correct horse battery\n  user: me",
            "ssh:\n  passphrase: [REDACTED]\n  user: me");
        row("INI secret key", "[s3]\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG\nregion = eu-west-1",
            "[s3]\naws_secret_access_key = [REDACTED]\nregion = eu-west-1");
        row("JSON token", "{\"token\": \"tk_8f2a91\", \"user\": \"me\"}", "{\"token\": [REDACTED], \"user\": \"me\"}");
        row("JSON client_secret", "{\"client_id\":\"web\",\"client_secret\":\"c2VjcmV0\"}",
            "{\"client_id\":\"web\",\"client_secret\":[REDACTED]}");

        // Quoted values with spaces.
        row("quoted password with spaces", "export PGPASSWORD=\"correct horse battery\" && psql",
            "export PG[REDACTED] && psql");
        row("single-quoted YAML password", "  password: 'two words' # old\n  user: me", "  [REDACTED] # old\n  user: me");
        row("quoted header stays quoted", "curl -H \"Authorization: Bearer 7f3c9a1e5b2d\" -d \"a b\"",
            "curl -H \"Authorization: Bearer [REDACTED]\" -d \"a b\"");

        // HTTP authorization.
        row("Authorization Bearer", "> Authorization: Bearer 4f9a2c1d8e7b6a5f", "> Authorization: Bearer [REDACTED]");
        row("Authorization Basic", "Authorization: Basic YWRtaW46aHVudGVyMg==", "Authorization: Basic [REDACTED]");
        row("Authorization token", "-H 'Authorization: token 0a1b2c3d4e'", "-H 'Authorization: token [REDACTED]'");
        row("bearer elsewhere", "X-Forwarded: bearer 9f8e7d6c5b4a", "X-Forwarded: bearer [REDACTED]");
        row("prose about authorization", "authorization failed: use a Bearer token",
            "authorization failed: use a Bearer token");

        // URLs and .netrc.
        row("URL credentials", "git clone https://deploy:hunter2@git.example.com/repo.git",
            "git clone https://deploy:[REDACTED]@git.example.com/repo.git");
        row("postgres URL", "DATABASE_URL=postgres://app:pw@db:5432/shop",
            "DATABASE_URL=postgres://app:[REDACTED]@db:5432/shop");
        row("URL with a port", "open https://example.com:8443/path", "open https://example.com:8443/path");
        row(".netrc", "machine api.example.com login me password s3cr3t",
            "machine api.example.com login me password [REDACTED]");

        // Well-known token prefixes.
        row("GitHub", "export GH=ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d", "export GH=[REDACTED]");
        row("GitHub in a clone URL", "git clone https://ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d@github.com/me/r.git",
            "git clone https://[REDACTED]@github.com/me/r.git");
        row("GitHub fine-grained",
            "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 ok",
            "[REDACTED] ok");
        row("GitLab", "glpat-Y40uvSwMFLZDe1f8rESQ", "[REDACTED]");
        row("Slack", "SLACK=xoxb-104974650752-9170342366712-CzJr4i0B3JrTAwR4y9ojfljo", "SLACK=[REDACTED]");
        row("AWS key id", "AccessKeyId AKIAOA5LQSAJ08XUI6D3", "AccessKeyId [REDACTED]");
        row("Stripe", "stripe login --api-key sk_live_53X83RZJzzzzgEOzdmenCkhv", "stripe login --api-key [REDACTED]");
        row("Google", "key=AIzagnatmUdjAWtGSU8po_799NksnRH9ucAUsdM&q=x", "key=[REDACTED]&q=x");
        row("OpenAI", "OPENAI=sk-proj-P3fS2qHx6kwXoIIXGvOoNZYW2mZp0zVZomHFwUbbYrEqmSM9 done", "OPENAI=[REDACTED] done");
        row("JWT whole",
            "jwt eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c end",
            "jwt [REDACTED] end");

        // Private keys.
        row("PKCS#8 block",
            "$ cat k.pem\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\nqQ==\n-----END PRIVATE KEY-----\n$ ls",
            "$ cat k.pem\n[REDACTED]\n$ ls");
        row("encrypted block",
            "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHzBJBgkq\n-----END ENCRYPTED PRIVATE KEY-----", "[REDACTED]");
        row("EC block", "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIBk\n-----END EC PRIVATE KEY-----", "[REDACTED]");
        row("block without END", "$ cat id_rsa\n-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA0\nshort",
            "$ cat id_rsa\n[REDACTED]");
        row("END without BEGIN", "qQx9\nAbC=\n-----END OPENSSH PRIVATE KEY-----\n$ ls", "[REDACTED]\n$ ls");
        row("certificate stays", "-----BEGIN CERTIFICATE-----\nMIIDdzCCAl+g\n-----END CERTIFICATE-----",
            "-----BEGIN CERTIFICATE-----\nMIIDdzCCAl+g\n-----END CERTIFICATE-----");

        // What is not a secret stays.
        row("prose", "The password policy needs twelve characters; tokens expire after a day.",
            "The password policy needs twelve characters; tokens expire after a day.");
        row("paths", "/home/me/.ssh/id_ed25519.pub /etc/ssl/private", "/home/me/.ssh/id_ed25519.pub /etc/ssl/private");
        row("git log hashes", "a1b2c3d (HEAD -> main) Fix the token refresh\n9f8e7d6 Add login page",
            "a1b2c3d (HEAD -> main) Fix the token refresh\n9f8e7d6 Add login page");
        row("short base64", "echo aGVsbG8gd29ybGQ= | base64 -d", "echo aGVsbG8gd29ybGQ= | base64 -d");
        row("public key line", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5 me@host", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5 me@host");
    }

    void redacted()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AIContextBuilder::standard().redact(input), expected);
    }
};

BRISVANE_TEST_MAIN(SecretFormsTest)
#include "tst_secretforms.moc"
