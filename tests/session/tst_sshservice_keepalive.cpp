// Keep-alives and agent forwarding of SSHService against a real OpenSSH
// server: the server's log counts the keep-alive requests of an idle
// connection, and a real ssh-agent on a socket of its own is reached from
// the remote shell only while forwarding is asked for.

#include "SSHServiceTestSupport.h"

#include "session/SSHServiceWorker.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class SSHServiceKeepaliveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keepalivesWhileIdle_data();
    void keepalivesWhileIdle();
    void agentForwarding_data();
    void agentForwarding();

private:
    bool connectShell(ServiceHarness& h, const SSHConnectionProfile& profile);
    SshdFixture m_sshd;
    QTemporaryDir m_dir;
    QProcess m_agent;
    QString m_agentSocket;
    QString m_keyFingerprint;
};

void SSHServiceKeepaliveTest::initTestCase()
{
    START_SSHD(m_sshd);
    QVERIFY(m_dir.isValid());

    // An agent of the test's own, holding one key, on a socket nobody else uses.
    m_agentSocket = m_dir.filePath(QStringLiteral("agent.sock"));
    m_agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), m_agentSocket});
    QVERIFY(m_agent.waitForStarted(5000));
    QDeadlineTimer ready(10000);
    while (!QFile::exists(m_agentSocket) && !ready.hasExpired())
        QTest::qWait(20);
    QVERIFY(QFile::exists(m_agentSocket));

    const QString keyPath = m_dir.filePath(QStringLiteral("agent_key"));
    QCOMPARE(QProcess::execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"),
                                                             QStringLiteral("ed25519"), QStringLiteral("-N"),
                                                             QString(), QStringLiteral("-C"),
                                                             QStringLiteral("forwarded-key"), QStringLiteral("-f"),
                                                             keyPath}),
             0);
    QProcess add;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), m_agentSocket);
    add.setProcessEnvironment(environment);
    add.start(QStringLiteral("ssh-add"), {keyPath});
    QVERIFY(add.waitForFinished(10000));
    QCOMPARE(add.exitCode(), 0);

    QProcess fingerprint;
    fingerprint.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), keyPath + QStringLiteral(".pub")});
    QVERIFY(fingerprint.waitForFinished(10000));
    m_keyFingerprint = QString::fromUtf8(fingerprint.readAllStandardOutput()).section(QLatin1Char(' '), 1, 1);
    QVERIFY(m_keyFingerprint.startsWith(QStringLiteral("SHA256:")));
}

void SSHServiceKeepaliveTest::cleanupTestCase()
{
    if (m_agent.state() != QProcess::NotRunning) {
        m_agent.terminate();
        if (!m_agent.waitForFinished(3000))
            m_agent.kill();
        m_agent.waitForFinished(3000);
    }
}

bool SSHServiceKeepaliveTest::connectShell(ServiceHarness& h, const SSHConnectionProfile& profile)
{
    const ConnectOutcome outcome = waitForConnect(h.service.connect(profile, passwordCredential(), 10));
    if (!outcome.succeeded())
        qWarning() << "connect:" << outcome.error.value_or(QStringLiteral("cancelled or unfinished"));
    return outcome.succeeded();
}

void SSHServiceKeepaliveTest::keepalivesWhileIdle_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // 3.6 s idle: with 1 s between them three go out, each one answered. A
    // due keep-alive may be sent twice (libssh holds a new one back until the
    // last answer is read), so up to two a second may reach the log.
    QTest::addColumn<int>("changedTo"); // set on the open connection; -1: left alone
    QTest::newRow("every second") << 1 << 3 << 8 << -1;
    QTest::newRow("off") << 0 << 0 << 0 << -1;
    QTest::newRow("turned on while open") << 0 << 3 << 8 << 1;
    QTest::newRow("turned off while open") << 1 << 0 << 0 << 0;
}

void SSHServiceKeepaliveTest::keepalivesWhileIdle()
{
    QFETCH(int, interval);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, changedTo);
    ServiceHarness h;
    SSHConnectionProfile profile = trustedProfile(m_sshd);
    profile.keepaliveIntervalSeconds = interval;
    QVERIFY(connectShell(h, profile));
    QVERIFY(h.run("echo ready_$((40+2))"));
    QVERIFY(h.waitForOutput("ready_42"));
    if (changedTo >= 0)
        h.service.setKeepaliveInterval(changedTo);
    // Let a keep-alive already on its way reach the log first.
    QTest::qWait(changedTo >= 0 ? 300 : 0);
    const qint64 from = m_sshd.logSize();
    QTest::qWait(3600);
    const int requests = int(m_sshd.logText(from).count(QStringLiteral("rtype keepalive@openssh.com")));
    QVERIFY2(requests >= minimum && requests <= maximum, qPrintable(QString::number(requests)));
    // The connection stays usable.
    QVERIFY(h.run("echo still_$((40+3))"));
    QVERIFY(h.waitForOutput("still_43"));
}

void SSHServiceKeepaliveTest::agentForwarding_data()
{
    QTest::addColumn<QString>("socket"); // "<agent>", "<none>", "<dead>"
    QTest::addColumn<bool>("listsKey");
    QTest::newRow("forwarded") << "<agent>" << true;
    QTest::newRow("not asked for") << "<none>" << false;
    QTest::newRow("nothing listens") << "<dead>" << false;
}

void SSHServiceKeepaliveTest::agentForwarding()
{
    QFETCH(QString, socket);
    QFETCH(bool, listsKey);
    ServiceHarness h;
    SSHConnectionProfile profile = trustedProfile(m_sshd);
    if (socket == QLatin1String("<agent>"))
        profile.agentSocketPath = m_agentSocket;
    else if (socket == QLatin1String("<dead>"))
        profile.agentSocketPath = m_dir.filePath(QStringLiteral("gone.sock"));
    QVERIFY(connectShell(h, profile));
    QVERIFY(h.run("ssh-add -l; echo agent_done_$((40+2))"));
    QVERIFY(h.waitForOutput("agent_done_42", 15000));
    const QString output = QString::fromUtf8(h.output);
    if (listsKey) {
        QVERIFY2(output.contains(m_keyFingerprint), qPrintable(output));
        QVERIFY(output.contains(QStringLiteral("forwarded-key")));
        // A second use opens a second channel to the agent.
        QVERIFY(h.run("ssh-add -L | cut -c1-11; echo again_$((40+2))"));
        QVERIFY(h.waitForOutput("again_42", 15000));
        QVERIFY(h.output.contains("ssh-ed25519"));
    } else {
        QVERIFY2(!output.contains(m_keyFingerprint), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Could not open a connection to your authentication agent"))
                     || output.contains(QStringLiteral("Error connecting to agent")),
                 qPrintable(output));
    }
}

BRISVANE_TEST_MAIN(SSHServiceKeepaliveTest)
#include "tst_sshservice_keepalive.moc"
