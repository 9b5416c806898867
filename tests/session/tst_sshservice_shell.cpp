// SSHService's PTY shell against a real OpenSSH server: terminal type and
// size, the input queue and its bound, output flow and how a shell ends.

#include "SSHServiceTestSupport.h"

#include "model/ConnectionProfile.h"

#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/resource.h>

class SSHServiceShellTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void terminalTypeIsXterm256();
    void windowSizeFollowsResize();
    void environmentIsRequested();
    void localeVariables_data();
    void localeVariables();
    void localLocaleReachesShell_data();
    void localLocaleReachesShell();
    void inputQueueBound();
    void largeInputArrivesIntactAndInOrder();
    void exitCallsCloseHandlerOnceWithoutMessage();
    void killedServerEndsWithMessage();
    void slowOutputHandlerHoldsBackReading();
    void disconnectIsSilent();
    void idleConnectionDoesNotSpin();

private:
    bool connectShell(ServiceHarness& h, const SSHConnectionProfile& profile);
    SshdFixture m_sshd;
};

void SSHServiceShellTest::initTestCase()
{
    START_SSHD(m_sshd);
}

bool SSHServiceShellTest::connectShell(ServiceHarness& h, const SSHConnectionProfile& profile)
{
    const ConnectOutcome outcome = waitForConnect(h.service.connect(profile, passwordCredential(), 10));
    if (!outcome.succeeded())
        qWarning() << "connect:" << outcome.error.value_or(QStringLiteral("cancelled or unfinished"));
    return outcome.succeeded();
}

void SSHServiceShellTest::terminalTypeIsXterm256()
{
    ServiceHarness h;
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("echo \"term=[$TERM]\""));
    QVERIFY(h.waitForOutput("term=[xterm-256color]"));
}

void SSHServiceShellTest::windowSizeFollowsResize()
{
    ServiceHarness h;
    h.service.resize(0, -5);
    QCOMPARE(h.service.columns(), 1);
    QCOMPARE(h.service.rows(), 1);

    // Set before connecting: the PTY starts with it.
    h.service.resize(101, 31);
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("echo size=[$(stty size)]"));
    QVERIFY(h.waitForOutput("size=[31 101]"));

    // Changed while the shell runs.
    h.service.resize(132, 43);
    QTest::qWait(50);
    QVERIFY(h.run("echo size=[$(stty size)]"));
    QVERIFY(h.waitForOutput("size=[43 132]"));
}

void SSHServiceShellTest::environmentIsRequested()
{
    SSHConnectionProfile profile = trustedProfile(m_sshd);
    profile.environment.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
    profile.environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    profile.environment.insert(QStringLiteral("NOT_ACCEPTED"), QStringLiteral("x")); // refused, harmless
    ServiceHarness h;
    QVERIFY(connectShell(h, profile));
    QVERIFY(h.run("echo \"env=[$LANG|$LC_CTYPE|${NOT_ACCEPTED:-unset}]\""));
    QVERIFY(h.waitForOutput("env=[C.UTF-8|C.UTF-8|unset]"));
}

void SSHServiceShellTest::localeVariables_data()
{
    QTest::addColumn<QStringList>("local"); // NAME=value
    QTest::addColumn<QStringList>("sent");
    const QStringList none;
    QTest::newRow("LANG and LC_* as they are")
        << QStringList{"LANG=de_DE.UTF-8", "LC_TIME=en_GB.UTF-8", "LC_PAPER=de_DE.utf8", "HOME=/root",
                       "LANGUAGE=de", "LC_=x", "LC_lower=x", "MY_LC_ALL=x"}
        << QStringList{"LANG=de_DE.UTF-8", "LC_PAPER=de_DE.utf8", "LC_TIME=en_GB.UTF-8"};
    QTest::newRow("no locale at all") << none << QStringList{"LANG=xx_YY.UTF-8"};
    QTest::newRow("empty LANG") << QStringList{"LANG="} << QStringList{"LANG=xx_YY.UTF-8"};
    QTest::newRow("LANG without a codeset") << QStringList{"LANG=C", "LC_TIME=C"}
                                            << QStringList{"LANG=xx_YY.UTF-8", "LC_TIME=C"};
    QTest::newRow("LANG in Latin-1") << QStringList{"LANG=de_DE.ISO-8859-1"} << QStringList{"LANG=xx_YY.UTF-8"};
    QTest::newRow("UTF-8 with a modifier") << QStringList{"LANG=sr_RS.UTF-8@latin"}
                                           << QStringList{"LANG=sr_RS.UTF-8@latin"};
    QTest::newRow("LC_CTYPE decides over LANG")
        << QStringList{"LANG=de_DE.ISO-8859-1", "LC_CTYPE=C.UTF-8"}
        << QStringList{"LANG=de_DE.ISO-8859-1", "LC_CTYPE=C.UTF-8"};
    QTest::newRow("a non-UTF-8 LC_CTYPE is replaced")
        << QStringList{"LANG=de_DE.UTF-8", "LC_CTYPE=POSIX"}
        << QStringList{"LANG=de_DE.UTF-8", "LC_CTYPE=xx_YY.UTF-8"};
    QTest::newRow("LC_ALL decides over both")
        << QStringList{"LANG=de_DE.UTF-8", "LC_CTYPE=C.UTF-8", "LC_ALL=C"}
        << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=xx_YY.UTF-8", "LC_CTYPE=C.UTF-8"};
}

void SSHServiceShellTest::localeVariables()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, sent);
    QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
    environment.clear();
    for (const QString& entry : local)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    const QMap<QString, QString> variables =
        SSHConnectionProfile::localeEnvironment(environment, QStringLiteral("xx_YY.UTF-8"));
    QStringList entries;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        entries.append(it.key() + QLatin1Char('=') + it.value());
    QCOMPARE(entries, sent);
}

void SSHServiceShellTest::localLocaleReachesShell_data()
{
    QTest::addColumn<bool>("serverAccepts");
    QTest::addColumn<QByteArray>("expected");
    // With the locale, bash counts the six characters of the Devanagari word.
    QTest::newRow("server accepts the locale") << true << QByteArray("loc=[C.UTF-8|C.UTF-8|UTF-8] chars=6");
    // A server that refuses every environment request still opens the shell.
    QTest::newRow("server refuses environment requests") << false << QByteArray("loc=[|unset|");
}

void SSHServiceShellTest::localLocaleReachesShell()
{
    QFETCH(bool, serverAccepts);
    QFETCH(QByteArray, expected);
    SshdFixture ownServer;
    SshdFixture* sshd = &m_sshd;
    if (!serverAccepts) {
        ownServer.setAcceptsLocaleEnvironment(false);
        START_SSHD(ownServer);
        sshd = &ownServer;
    }

    // This program's own locale, as a desktop session would have set it.
    const QByteArray oldLang = qgetenv("LANG");
    const QByteArray oldIdentification = qgetenv("LC_IDENTIFICATION");
    const bool hadLang = qEnvironmentVariableIsSet("LANG");
    const bool hadIdentification = qEnvironmentVariableIsSet("LC_IDENTIFICATION");
    const auto restore = qScopeGuard([&] {
        hadLang ? qputenv("LANG", oldLang) : qunsetenv("LANG");
        hadIdentification ? qputenv("LC_IDENTIFICATION", oldIdentification) : qunsetenv("LC_IDENTIFICATION");
    });
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_IDENTIFICATION", "C.UTF-8");
    const ConnectionProfilePtr saved = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Locale"),
                                                                 sshd->host(), sshd->port(),
                                                                 SshdFixture::username(), AuthType::password);
    saved->setHostKeyFingerprint(sshd->hostKeyFingerprint());
    saved->setHostKeyTrusted(true);
    const SSHConnectionProfile profile = SSHConnectionProfile::fromProfile(*saved);

    ServiceHarness h;
    QVERIFY(connectShell(h, profile));
    QVERIFY(h.run("x='\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87'; "
                  "echo \"loc=[${LANG:-}|${LC_IDENTIFICATION:-unset}|$(locale charmap 2>/dev/null)] chars=${#x}\""));
    QVERIFY2(h.waitForOutput(expected), h.output.constData());
}

void SSHServiceShellTest::inputQueueBound()
{
    ServiceHarness h;
    QVERIFY(!h.service.send("before connecting"));
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QCOMPARE(h.service.queuedInputBytes(), 0);

    // The shell swallows whatever comes next, unechoed.
    QVERIFY(h.run("stty raw -echo; echo swallow-$((2+3)); cat > /dev/null"));
    QVERIFY(h.waitForOutput("swallow-5"));

    const qint64 limit = SSHService::maximumQueuedInputBytes;
    QCOMPARE(limit, qint64(8388608));
    QVERIFY(!h.service.send(QByteArray(limit + 1, 'a'))); // refused whole
    QCOMPARE(h.service.queuedInputBytes(), 0);
    QVERIFY(h.service.send(QByteArray(limit, 'b'))); // fits exactly
    QCOMPARE(h.service.queuedInputBytes(), limit);
    QVERIFY(!h.service.send("c")); // one byte more
    QCOMPARE(h.service.queuedInputBytes(), limit);
    QVERIFY(h.service.send(QByteArray())); // empty: accepted, counts nothing

    // Everything drains; the room comes back.
    QTRY_COMPARE_WITH_TIMEOUT(h.service.queuedInputBytes(), 0, 15000);
    QVERIFY(h.service.send("d"));
}

void SSHServiceShellTest::largeInputArrivesIntactAndInOrder()
{
    ServiceHarness h;
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    // Raw mode: the canonical line limit of the remote tty would cut lines.
    QVERIFY(h.run("stty raw -echo; echo ready-$((3+4)); head -c 40000 | sha256sum; stty sane"));
    QVERIFY(h.waitForOutput("ready-7"));

    QByteArray data(40000, Qt::Uninitialized);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QRandomGenerator random(4242);
    for (char& c : data)
        c = alphabet[random.bounded(int(sizeof alphabet - 1))];
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();

    QVERIFY(h.service.send(data));
    QVERIFY2(h.waitForOutput(digest, 10000), h.output.right(300).constData());
    QTRY_COMPARE_WITH_TIMEOUT(h.service.queuedInputBytes(), 0, 5000);
}

void SSHServiceShellTest::exitCallsCloseHandlerOnceWithoutMessage()
{
    ServiceHarness h;
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("echo bye-$((5+5)); exit"));
    QVERIFY(h.waitForClose());
    QVERIFY(h.output.contains("bye-10")); // output before the end is delivered first
    QTest::qWait(200);
    QCOMPARE(h.closeMessages.size(), 1);
    QVERIFY(!h.closeMessages.first());
    QVERIFY(!h.service.isConnected());
    QVERIFY(!h.service.connectionID());
    QVERIFY(!h.service.send("x"));
}

void SSHServiceShellTest::killedServerEndsWithMessage()
{
    ServiceHarness h;
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("while :; do echo streaming-$((1+1)); done"));
    QVERIFY(h.waitForOutput("streaming-2"));
    QVERIFY(m_sshd.killSessionProcesses() > 0);
    QVERIFY(h.waitForClose());
    QTest::qWait(200);
    QCOMPARE(h.closeMessages.size(), 1);
    QVERIFY(h.closeMessages.first());
    QVERIFY(!h.closeMessages.first()->isEmpty());
    QVERIFY(!h.service.isConnected());
}

void SSHServiceShellTest::slowOutputHandlerHoldsBackReading()
{
    // While a chunk is being handled, nothing more is read: at most one chunk
    // is ever outstanding, however fast the server writes.
    int outstanding = 0;
    int maxOutstanding = 0;
    qint64 received = 0;
    QList<std::shared_ptr<QPromise<void>>> pending;
    ServiceHarness h; // destroyed first: no handler runs after the counters are gone
    h.service.setAsyncOutputHandler([&](const QByteArray& chunk) {
        received += chunk.size();
        h.output += chunk.right(64);
        maxOutstanding = std::max(maxOutstanding, ++outstanding);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pending.append(promise);
        QTimer::singleShot(20, &h.service, [promise, &outstanding] {
            --outstanding;
            promise->finish();
        });
        return promise->future();
    });
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("head -c 3000000 /dev/zero | tr '\\0' x; echo; echo flood-$((6+6))"));
    QVERIFY(h.waitForOutput("flood-12", 20000));
    QTRY_COMPARE_WITH_TIMEOUT(outstanding, 0, 2000);
    QCOMPARE(maxOutstanding, 1);
    QVERIFY(received >= 3000000);
}

void SSHServiceShellTest::disconnectIsSilent()
{
    ServiceHarness h;
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    const quint64 generation = h.service.operationGeneration();
    QFuture<void> closed = h.service.disconnect();
    QCOMPARE(h.service.operationGeneration(), generation + 1);
    QVERIFY(!h.service.isConnected());
    QVERIFY(!h.service.send("x"));
    QTRY_VERIFY_WITH_TIMEOUT(closed.isFinished(), 3000);
    QTest::qWait(100);
    QVERIFY(h.closeMessages.isEmpty());

    // The same service connects again.
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("echo again-$((4+4))"));
    QVERIFY(h.waitForOutput("again-8"));
}

void SSHServiceShellTest::idleConnectionDoesNotSpin()
{
    const auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
               + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    ServiceHarness h;
    QVERIFY(connectShell(h, trustedProfile(m_sshd)));
    QVERIFY(h.run("echo idle-$((9+9))"));
    QVERIFY(h.waitForOutput("idle-18"));
    const double before = cpuSeconds();
    QTest::qWait(1000);
    const double used = cpuSeconds() - before;
    QVERIFY2(used < 0.2, qPrintable(QStringLiteral("%1 s of CPU in one idle second").arg(used)));
    QVERIFY(h.service.isConnected());
}

BRISVANE_TEST_MAIN(SSHServiceShellTest)
#include "tst_sshservice_shell.moc"
