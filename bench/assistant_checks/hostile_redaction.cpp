// Hostile terminal text for redaction: the shapes that made the secret rules
// backtrack (a word that starts a form repeated without its value, quotes
// that never close), a whole 1 MB context, and shapes that would make a
// line-by-line reader look ahead again and again (BEGIN lines without END,
// lines of one width, labels without values, log prefixes of every part). Each is timed on its own, a
// single call per round, best of the rounds; a call that takes over 5 s is
// reported once and not repeated.
//
// The hostile contexts time a whole request's message (AIContextBuilder::
// buildUserMessage) on terminal text of any size: 100 lines of 200 KB (a
// minified bundle on screen), one 2 MB JSON line, 1 MB of ':', and a
// selection taken from such lines, which is redacted with them.

#include "hostile_redaction.h"

#include "ai/AIContext.h"
#include "ai/AIContextBuilder.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

QString lines(const QString& unit, int count, int repeats)
{
    const QString line = unit.repeated(repeats);
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << line;
    return all.join(QLatin1Char('\n'));
}

QString upTo(const QString& unit, qsizetype size)
{
    return unit.repeated(std::max<qsizetype>(1, size / unit.size()));
}

// A megabyte of ordinary output with secrets among it.
QString megabyteContext()
{
    const QStringList block = {
        QStringLiteral("me@host:~/src/project$ ls -la build/"),
        QStringLiteral("-rw-r--r--  1 me me  18231 Dec 14 02:11 CMakeCache.txt"),
        QStringLiteral("a1b2c3d (HEAD -> main) Fix the token refresh when the session expires"),
        QStringLiteral("export DB_PASSWORD='blue horse' API_KEY=Zk3qW9xLp2Rt7Vb4Nc8M"),
        QStringLiteral("Authorization: Bearer 7f3c9a1e5b2d8f4a6c0e9b3d7a1f5c2e"),
        QStringLiteral("git clone https://deploy:p@ss@git.example.com/repo.git"),
        QStringLiteral("{\"client_secret\": \"c2VjcmV0\", \"password\": \"hunter2\", \"max_tokens\": 1024}"),
        QStringLiteral("mysql -u root -pS3cretPw shop && curl -u admin:Pa55 https://api.example.com"),
        QStringLiteral("[ 42%] Building CXX object src/ai/CMakeFiles/brisvane_ai.dir/AIService.cpp.o"),
        QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHb3nPq7xK2mZ9vL4cR8tY1wQ5aS6dF0gH2jK4lM6nB me@host"),
    };
    return upTo(block.join(QLatin1Char('\n')) + QLatin1Char('\n'), 1 << 20);
}

// A minified script: long runs without a line break, with strings,
// numbers and a secret-looking key among them.
QString bundleLine(qsizetype size)
{
    const QString unit = QStringLiteral(
        "function(e,t){var n=t.apiKey||\"Zk3qW9xLp2Rt7Vb4Nc8M\",r={password:e.p,token:n};"
        "return fetch(\"/api/v1/items?page=\"+e.page,{headers:{Authorization:\"Bearer \"+n}})},");
    return upTo(unit, size);
}

QString jsonLine(qsizetype size)
{
    return QStringLiteral("[") + upTo(QStringLiteral("{\"id\": 1234, \"name\": \"item\", \"password\": \"x\", "
                                                     "\"tags\": [\"a\", \"b\"]}, "), size)
           + QStringLiteral("{}]");
}

// One call per round, best of the rounds; a call over 5 s is not repeated.
template <typename Call>
double bestOfRounds(const Call& call)
{
    double best = 1e12;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        call();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        if (best > 5000)
            break;
    }
    return best;
}

} // namespace

HostileRedaction runHostileContexts(const AIContextBuilder& builder)
{
    const QString bundle = lines(bundleLine(200 * 1024), 100, 1);
    AIContext longLines;
    longLines.recentOutput = bundle;
    AIContext json;
    json.recentOutput = jsonLine(2 << 20);
    AIContext colons;
    colons.recentOutput = QString(1 << 20, QLatin1Char(':'));
    // A selection inside the last long line, with the lines it came from.
    AIContext selection;
    selection.recentOutput = bundle;
    selection.selectedText = bundle.right(300);
    selection.selectionSource = bundle.right(200 * 1024) + QLatin1Char('\n') + bundle;
    AIContext question;
    question.userPrompt = QStringLiteral("why does `mysql -u root -pX app` fail?");
    question.recentOutput = bundle;
    const std::pair<const char*, const AIContext*> cases[] = {
        {"context-100-lines-of-200kb", &longLines},
        {"context-json-line-2mb", &json},
        {"context-colons-1mb", &colons},
        {"context-selection-in-long-lines", &selection},
        {"context-question-and-long-lines", &question},
    };
    HostileRedaction worst;
    for (const auto& [name, context] : cases) {
        const double ms = bestOfRounds([&] { (void)builder.buildUserMessage(*context); });
        std::printf("message hostile %-31s %8d chars  %9.3f ms\n", name,
                    int(context->recentOutput.size() + context->selectionSource.value_or(QString()).size()), ms);
        if (ms > worst.ms) {
            worst.name = QString::fromLatin1(name);
            worst.ms = ms;
        }
    }
    std::printf("worst hostile message: %s %.3f ms\n", qPrintable(worst.name), worst.ms);
    return worst;
}

HostileRedaction runHostileRedaction(const AIContextBuilder& builder)
{
    const std::pair<const char*, QString> cases[] = {
        {"docker-login-100-lines", lines(QStringLiteral("docker login "), 100, 80)},
        {"docker-login-10k-line", upTo(QStringLiteral("docker login "), 10000)},
        // The same with an option -p whose value never comes.
        {"docker-login-p-100-lines", lines(QStringLiteral("docker login -p - "), 100, 55)},
        {"docker-login-p-10k-line", upTo(QStringLiteral("docker login -p - "), 10000)},
        {"password-quote-lines", lines(QStringLiteral("password=x \""), 100, 85)},
        {"mysql-p-lines", lines(QStringLiteral("mysql -p "), 100, 110)},
        {"curl-u-lines", lines(QStringLiteral("curl -u "), 100, 125)},
        {"context-1mb", megabyteContext()},
        {"begin-without-end-1mb", upTo(QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n"), 1 << 20)},
        {"unclosed-quotes-1mb", upTo(QStringLiteral("a password=\"x "), 1 << 20)},
        {"labels-without-values-1mb", upTo(QStringLiteral("api_key:\n"), 1 << 20)},
        {"assignments-one-line-1mb", upTo(QStringLiteral("a="), 1 << 20)},
        {"equal-width-lines-1mb", upTo(QString(63, QLatin1Char('a')) + QLatin1Char('\n'), 1 << 20)},
        {"colon-runs-one-line-1mb", upTo(QStringLiteral("aaaaaaaaaaaaaaaaaaaa:"), 1 << 20)},
        {"options-one-line-1mb", upTo(QStringLiteral("--password -p "), 1 << 20)},
        {"sudo-pipes-one-line", upTo(QStringLiteral("echo x | sudo -S "), 100000)},
        {"passwd-words-one-line", upTo(QStringLiteral("passwd htpasswd "), 100000)},
        {"base64-39-runs-1mb", upTo(QString(39, QLatin1Char('Q')) + QLatin1Char(' '), 1 << 20)},
        {"yaml-block-under-key-1mb", QStringLiteral("token: |\n") + upTo(QStringLiteral("  x\n"), 1 << 20)},
        // Short lines that each hold a secret, so every line is a cut of
        // the basic patterns and of the forms alike.
        {"token-lines-1mb", upTo(QStringLiteral("token: x\n"), 1 << 20)},
        {"password-lines-1mb", upTo(QStringLiteral("password=x\n"), 1 << 20)},
        {"pass-assignments-one-line-1mb", upTo(QStringLiteral("pass=x "), 1 << 20)},
        {"key-lines-1mb", upTo(QStringLiteral("key=abc\n"), 1 << 20)},
        {"curl-u-user-lines-1mb", upTo(QStringLiteral("curl -u a:b\n"), 1 << 20)},
        {"sudo-feed-lines-1mb", upTo(QStringLiteral("echo x | sudo -S\n"), 1 << 20)},
        {"secret-table-1mb", upTo(QStringLiteral("TOKEN  VALUE\n"), 1 << 20)},
        // One line without a newline; boundaries, URL credentials and
        // random tokens without end.
        {"one-line-no-newline-1mb", QString(1 << 20, QLatin1Char('x'))},
        {"begin-fragments-1mb", upTo(QStringLiteral("-----BEGIN"), 1 << 20)},
        {"url-credentials-1mb", upTo(QStringLiteral("x://a:b@"), 1 << 20)},
        {"random-tokens-1mb", upTo(QStringLiteral("Ab3dE5gH7jK9mN1pQ3sT5vX7zB9cD1fG3h "), 1 << 20)},
        // Whole values, doubled quotes and calls: each value runs to the
        // end of a long line or item.
        {"whole-value-lines-1mb", upTo(QStringLiteral("DB_PASSWORD=a b c d\n"), 1 << 20)},
        {"whole-value-one-line-1mb", QStringLiteral("DB_PASSWORD=") + upTo(QStringLiteral("a "), 1 << 20)},
        {"quoted-items-one-line-1mb", QStringLiteral("[") + upTo(QStringLiteral("\"A_TOKEN=x y\", "), 1 << 20)},
        {"doubled-quotes-one-line-1mb", upTo(QStringLiteral("password='a''"), 1 << 20)},
        {"call-pairs-one-line-1mb", upTo(QStringLiteral("f('password', "), 1 << 20)},
        // Output a command or a file reveals, up to a prompt that never comes
        // or after every line.
        {"reveal-commands-1mb", upTo(QStringLiteral("$ pass show x\n"), 1 << 20)},
        {"reveal-output-1mb", QStringLiteral("$ vault kv get kv/db\n") + upTo(QStringLiteral("sunflower\n"), 1 << 20)},
        {"credential-file-1mb", QStringLiteral("# cat /etc/ppp/chap-secrets\n") + upTo(QStringLiteral("# Note\nbob * x *\n"), 1 << 20)},
        {"prompt-lines-1mb", upTo(QStringLiteral("me@host:~$ \n"), 1 << 20)},
        // Phrases: manifests, prose, sessions, expect, devices, comma tables.
        {"secret-manifests-1mb", upTo(QStringLiteral("kind: Secret\ndata:\n  a: b\n"), 1 << 20)},
        {"prose-links-one-line-1mb", upTo(QStringLiteral("the password is is "), 1 << 20)},
        {"prose-lines-1mb", upTo(QStringLiteral("password for user admin is: x\n"), 1 << 20)},
        {"auth-login-lines-1mb", upTo(QStringLiteral("AUTH LOGIN\n334 x\n"), 1 << 20)},
        {"expect-lines-1mb", upTo(QStringLiteral("expect \"*assword*\"\n"), 1 << 20)},
        {"device-config-one-line-1mb", upTo(QStringLiteral("username a secret 5 "), 1 << 20)},
        {"comma-table-1mb", QStringLiteral("user,password\n") + upTo(QStringLiteral("a,b\n"), 1 << 20)},
        // Log prefixes: every line behind one, prefixes that are all parts,
        // and dumps' keys and calls' arguments.
        {"log-prefix-lines-1mb", upTo(QStringLiteral("Dec 14 02:11:09 web01 app[812]: password=x\n"), 1 << 20)},
        {"log-items-lines-1mb",
         upTo(QStringLiteral("db-1  | 2026-01-02T03:04:05.123Z INFO [a] [b] 12 #3 00O - -- --- | : UTC x\n"), 1 << 20)},
        {"log-prefix-one-line-1mb", QStringLiteral("2026-01-02T03:04:05Z ") + upTo(QStringLiteral("INFO [x] "), 1 << 20)},
        {"dump-keys-lines-1mb", upTo(QStringLiteral("  [\"password\":protected]=>\n"), 1 << 20)},
        {"connection-calls-one-line-1mb", upTo(QStringLiteral("PDO->__construct('a', 'b', "), 1 << 20)},
    };
    HostileRedaction worst;
    for (const auto& [name, text] : cases) {
        const double best = bestOfRounds([&] { (void)builder.redact(text); });
        std::printf("redact hostile %-30s %8d chars  %9.3f ms\n", name, int(text.size()), best);
        if (best > worst.ms) {
            worst.name = QString::fromLatin1(name);
            worst.ms = best;
        }
    }
    std::printf("worst hostile redaction: %s %.3f ms\n", qPrintable(worst.name), worst.ms);
    return worst;
}
