#include "ai/SecretForms.h"

namespace {

// One character of a token, or a "[REDACTED]" an earlier pattern left in it
// (a long alphanumeric stretch of a token is caught by the base64 pattern).
QString tokenChar(const QString& charClass)
{
    return QStringLiteral(R"((?:[)") + charClass + QStringLiteral(R"(]|\[REDACTED\]))");
}

// A token's body after its prefix: at least `minimum` characters of the
// class, or fewer that an earlier pattern already cut short.
QString tokenBody(const QString& charClass, int minimum)
{
    return QStringLiteral(R"((?:[%1]{%2,}|[%1]*\[REDACTED\])%3*)")
        .arg(charClass, QString::number(minimum), tokenChar(charClass));
}

// The rest of the same command on this line (no separator, no line break).
const QString restOfCommand = QStringLiteral(R"([^\n|;&]*?)");

// Words that name a secret in a config file, an environment variable or a
// JSON object: anything with password, passwd, pwd, passphrase, secret,
// token or a kind of key in it (PWD and OLDPWD, the shell's folders, are not).
const QString secretKey = QStringLiteral(
    R"re((?<![\w.-])(?!(?:old)?pwd\b)[\w.-]*?)re"
    R"re((?:password|passwd|pwd|passphrase|secret|token|api[_-]?key|access[_-]?key|private[_-]?key|auth[_-]?key|credentials?)[\w.-]*)re");

// The value after "=": a quoted string or a run up to white space, a comma,
// a semicolon, a closing brace or a quote.
const QString secretWord = QStringLiteral(R"re((?:"[^"\n]*"|'[^'\n]*'|[^\s"',;}]+))re");
// The value after ":" (YAML, JSON): a quoted string, or the rest of the line
// up to a comma or a closing brace, spaces included.
const QString secretLine = QStringLiteral(
    R"re((?:"[^"\n]*"|'[^'\n]*'|[^\s"',}][^\n,}]*?(?=[ \t]*(?:[\n,}]|\z))))re");

// A PEM label that ends in PRIVATE KEY (PGP says PRIVATE KEY BLOCK).
const QString privateKeyLabel = QStringLiteral(R"((?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?)");

SecretForms::Form form(const char* name, const QString& pattern, QStringList matches, QStringList keeps)
{
    return {QString::fromLatin1(name), QRegularExpression(pattern), std::move(matches), std::move(keeps)};
}

QList<SecretForms::Form> buildForms()
{
    const QString jwtPart = tokenChar(QStringLiteral(R"(A-Za-z0-9_-)"));
    return {
        // The rest of a quoted value with spaces in it, when the basic
        // password pattern took only its first word: PASSWORD="correct horse"
        // leaves "[REDACTED] horse\"". The closing quote is the one that leaves
        // the rest of the line with its quotes paired.
        form("rest of a quoted secret",
             QStringLiteral(R"re(\[REDACTED\](?:[^"\n]*?[ \t][^"\n]*"(?=(?:[^"\n]*"[^"\n]*")*[^"\n]*(?:\n|\z)))re")
                 + QStringLiteral(R"re(|[^'\n]*?[ \t][^'\n]*'(?=(?:[^'\n]*'[^'\n]*')*[^'\n]*(?:\n|\z))))re"),
             {"export DB_[REDACTED] horse battery\"", "[REDACTED] words' # note", "x=[REDACTED] b\" && echo \"ok\""},
             {"[REDACTED]\" -d \"a b\"", "[REDACTED] \"x\"", "[REDACTED] plain words"}),
        // Every PEM private key, with or without a key type in its label; a
        // block whose END is not there (scrolled away or not yet printed)
        // is redacted from its BEGIN to the end of the text.
        form("private key block",
             QStringLiteral("-----BEGIN ") + privateKeyLabel + QStringLiteral(R"(-----(?:[\s\S]*?-----END )")
                 + privateKeyLabel + QStringLiteral(R"(-----|[\s\S]*))"),
             {"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nqQ==\n-----END PRIVATE KEY-----",
              "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHzBJBgkqhkiG9w0BBQ0wPDAbBgkq",
              "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUA",
              "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF3x"},
             {"-----BEGIN CERTIFICATE-----\nMIIDdzCCAl+gAwIBAgIE\n-----END CERTIFICATE-----",
              "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcD",
              "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG me@host"}),
        // The end of a key whose BEGIN line is no longer in the text.
        form("private key tail",
             QStringLiteral(R"(\A[\s\S]*?-----END )") + privateKeyLabel + QStringLiteral("-----"),
             {"Gx5pQ3Vz\nAAAEC1==\n-----END RSA PRIVATE KEY-----"},
             {"-----END CERTIFICATE-----", "see the END PRIVATE KEY marker"}),
        // A JSON Web Token: header, payload and signature, each base64url.
        form("JSON web token",
             QStringLiteral(R"((?:\beyJ|\[REDACTED\])%1*\.(?:eyJ|\[REDACTED\])%1*\.%1+)").arg(jwtPart),
             {"eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
              "[REDACTED].[REDACTED].SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c"},
             {"eyJ.example.com", "version 1.2.3", "[REDACTED].tar.gz"}),
        // Options that take a password, with a space or "=" before it.
        form("password option",
             QStringLiteral(
                 R"re((?i)(?<![\w-])--?(?:password|passwd|pass|passphrase|secret|token|api-?key|auth-token|access-token|client-secret)(?:=|[ \t]+)\K(?!-)\S+)re"),
             {"mysqldump --password s3cr3t-Pw db", "restic --passphrase 'blue horse'", "vault login --token hvs.CAESI",
              "--client-secret Q2xpZW50"},
             {"docker login --password-stdin", "ssh-add --pass-through", "--token-file ~/.tok",
              "grep --password-file"}),
        // Tools that take a password as an argument of their own form.
        form("sshpass -p",
             QStringLiteral(R"((?<![\w-])sshpass\s+(?:-[^p\s]\S*\s+)*-p\s*\K\S+)"),
             {"sshpass -p 'Tr0ub4dor' ssh admin@10.0.0.5", "sshpass -pHunter2 scp a b:"},
             {"sshpass -f ~/.pw ssh host", "sshpass -e ssh host"}),
        form("mysql -p",
             QStringLiteral(R"((?<![\w-])(?:mysql|mysqldump|mysqladmin|mariadb|mariadb-dump)\b)") + restOfCommand
                 + QStringLiteral(R"(\s-p\K[^\s-]\S*)"),
             {"mysql -u root -pS3cretPw shop", "mysqldump -h db -uapp -pXy9_z shop > shop.sql"},
             {"mysql -u root -p shop", "mysql -P 3306 -h db", "mkdir -p /srv/mysql"}),
        form("curl -u user:password",
             QStringLiteral(R"re((?<![\w-])curl\b)re") + restOfCommand
                 + QStringLiteral(R"re(\s(?:-u|--user)(?:\s+|=)?["']?[^\s:"']*:\K[^\s"']+)re"),
             {"curl -u admin:Pa55w0rd https://api.example.com", "curl --user 'deploy:hunter2' -X POST u"},
             {"curl -u admin https://api.example.com", "curl -o out.txt https://example.com:8443/x"}),
        form("docker login -p",
             QStringLiteral(R"((?<![\w-])(?:docker|podman|buildah|skopeo|nerdctl)\b)") + restOfCommand
                 + QStringLiteral(R"(\slogin\b)") + restOfCommand + QStringLiteral(R"(\s-p\s*\K[^\s-]\S*)"),
             {"docker login -u ci -p dckr_pat_abc registry.example.com", "podman login -u me -pS3cret quay.io"},
             {"docker login -u ci --password-stdin registry", "docker run -p 8080:80 nginx"}),
        form("htpasswd -b",
             QStringLiteral(R"((?<![\w-])htpasswd\s+(?:-\w+\s+)*-\w*b\w*\s+(?:-\w+\s+)*\S+\s+\S+\s+\K\S+)"),
             {"htpasswd -b /etc/nginx/.htpasswd admin S3cret!", "htpasswd -cbB .htpasswd bob pw123"},
             {"htpasswd -c /etc/nginx/.htpasswd admin"}),
        form("ssh-keygen passphrase",
             // \G goes on from the previous match, so -P and -N both go.
             QStringLiteral(R"((?:(?<![\w-])ssh-keygen\b|\G(?!\A)))") + restOfCommand
                 + QStringLiteral(R"re(\s-[PN]\s*\K(?:"[^"\n]+"|'[^'\n]+'|[^\s"'-]\S*))re"),
             {"ssh-keygen -p -f id_ed25519 -P oldphrase -N 'new phrase'"},
             {"ssh-keygen -t ed25519 -N \"\" -f key", "ssh-keygen -l -f key.pub"}),
        // A secret-named key in an env file, YAML, INI, TOML or JSON, quoted
        // or not, with the value quoted or not.
        form("secret-named key",
             QStringLiteral(R"re((?i)["']?)re") + secretKey
                 + QStringLiteral(R"re(["']?[ \t]*(?:=[ \t]*\K)re") + secretWord
                 + QStringLiteral(R"re(|:[ \t]*\K)re") + secretLine + QLatin1Char(')'),
             {"DB_PWD=Xk29fa", "passphrase: correct horse", "{\"token\": \"tk_8f2a\"}",
              "{\"client_secret\":\"c2VjcmV0\"}", "aws_secret_access_key = wJalrXUtnFEMI", "'api-key': 'abc123'",
              "GITHUB_TOKEN=abc123", "password: \"two words\"", "db:\n  password: hunter two"},
             {"PWD=/home/me/project", "OLDPWD=/tmp", "passwords are stored in the keyring", "tokens:\n  - a",
              "secret santa"}),
        // HTTP authorization: a header with a scheme, or a bearer token.
        form("authorization header",
             QStringLiteral(
                 R"re((?i)\b(?:proxy-)?authorization["']?[ \t]*:[ \t]*["']?(?:(?:bearer|basic|token|bot|apikey)[ \t]+)?\K[^\s"']+)re"),
             {"Authorization: Basic YWRtaW46aHVudGVyMg==", "-H 'authorization: token 0a1b2c3d'",
              "{\"Authorization\": \"Bearer abc.def\"}"},
             {"authorization failed for user bob", "Authorization required"}),
        form("bearer token",
             QStringLiteral(R"((?i)\bbearer[ \t]+\K(?=[A-Za-z._~+/-]*[0-9])[A-Za-z0-9._~+/-]{8,}=*)"),
             {"Bearer 7c4a8d09ca3762af61e5", "curl -H \"X-Auth: bearer 9f8e7d6c5b4a\""},
             {"a Bearer token is required", "Bearer authentication", "bearer realm=\"api\""}),
        // Credentials in a URL: the password after the user name.
        form("URL credentials",
             QStringLiteral(R"(\b[A-Za-z][\w+.-]*://[^\s:/@]+:\K[^\s/@]+(?=@))"),
             {"https://deploy:hunter2@git.example.com/repo.git", "postgres://app:pw@db:5432/shop",
              "redis://default:Zx81@cache:6379"},
             {"https://example.com:8443/path", "ssh://git@example.com:2222/repo", "mailto:bob@example.com"}),
        // A .netrc entry: machine or login, then password and its value.
        form("netrc password",
             QStringLiteral(R"((?i)\b(?:(?:machine|login|account)\s+\S+|default)\s+password\s+\K\S+)"),
             {"machine api.example.com login me password s3cr3t", "machine h\n  login me\n  password s3cr3t"},
             {"the login password is needed", "password reset link"}),
        // Tokens whose prefix says what they are.
        form("GitHub token",
             QStringLiteral(R"(\b(?:gh[pousr]_|github_pat_))") + tokenBody(QStringLiteral("A-Za-z0-9_"), 30),
             {"ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d",
              "https://ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d@github.com/me/repo.git",
              "github_pat_KLzdocJ2isAjIhKtJ0RlgL_[REDACTED]"},
             {"ghp_short", "git checkout ghp_fix"}),
        form("GitLab token", QStringLiteral(R"(\bgl(?:pat|dt|rt|ptt|oas)-[A-Za-z0-9_-]{20,})"),
             {"glpat-Y40uvSwMFLZDe1f8rESQ"}, {"glpat-short"}),
        form("Slack token", QStringLiteral(R"(\bxox[abposre]-[A-Za-z0-9-]{10,})"),
             {"xoxb-104974650752-9170342366712-CzJr4i0B3JrTAwR4y9ojfljo"}, {"xoxo-hugs"}),
        form("AWS access key id", QStringLiteral(R"(\b(?:AKIA|ASIA|ABIA|ACCA)[A-Z0-9]{16}\b)"),
             {"AKIAOA5LQSAJ08XUI6D3", "aws_access_key_id=ASIAOA5LQSAJ08XUI6D3"},
             {"AKIA", "AKIAOA5LQSAJ08XUI6D3X9"}),
        form("Stripe key", QStringLiteral(R"(\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16,}|\bwhsec_[A-Za-z0-9]{16,})"),
             {"sk_live_53X83RZJzzzzgEOzdmenCkhv", "whsec_53X83RZJzzzzgEOzdmen"},
             {"pk_live_53X83RZJzzzzgEOzdmenCkhv", "sk_live_"}),
        form("Google API key", QStringLiteral(R"(\bAIza[0-9A-Za-z_-]{35}(?![0-9A-Za-z_-]))"),
             {"AIzagnatmUdjAWtGSU8po_799NksnRH9ucAUsdM"}, {"AIzaShort"}),
        form("OpenAI-style key",
             QStringLiteral(R"(\bsk-(?:proj-|svcacct-|admin-|ant-(?:api\d\d-)?)?)") + tokenBody(QStringLiteral("A-Za-z0-9_-"), 20),
             {"sk-wCZ7Uw9xfogoEmvnEN5N1aE6PwZPf1Qh6yYTWmE4lBYOvfZ8", "sk-proj-[REDACTED]"},
             {"pip install sk-learn", "task-1234567890123456789012"}),
    };
}

} // namespace

const QList<SecretForms::Form>& SecretForms::all()
{
    static const QList<Form> forms = buildForms();
    return forms;
}

QList<QRegularExpression> SecretForms::patterns()
{
    QList<QRegularExpression> list;
    for (const Form& form : all())
        list.append(form.pattern);
    return list;
}
