// SSHService against a real OpenSSH server: signing in, the host-key check
// and the ways a connection attempt fails.

#include "SSHServiceTestSupport.h"

#include "support/SilentTcpListener.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QtTest>

// All test functions share the one server in m_sshd, started once in initTestCase.
class SSHServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signsIn_data();
    void signsIn();
    void refusesCredentials_data();
    void refusesCredentials();
    void fingerprintMatchesServerKey();
    void hostKeyMismatchFailsBeforeSignIn_data();
    void hostKeyMismatchFailsBeforeSignIn();
    void unknownHostKeyWithoutTrustFails_data();
    void unknownHostKeyWithoutTrustFails();
    void hostKeyQuestionPausesTimeout();
    void silentServerTimesOut();
    void closedPortFails();
    void secondConnectCancelsFirst();
    void callerCancelsConnect();

private:
    SshdFixture m_sshd;
};

void SSHServiceTest::initTestCase()
{
    START_SSHD(m_sshd);
}

void SSHServiceTest::signsIn_data()
{
    QTest::addColumn<QString>("keyType"); // empty: password
    QTest::addColumn<bool>("withPassphrase");
    // The key format is kept as an int and cast back to SshdFixture::KeyFormat in signsIn.
    QTest::addColumn<int>("format");

    const int openssh = int(SshdFixture::KeyFormat::openssh);
    const int pem = int(SshdFixture::KeyFormat::pem);
    // Seven rows: a password, then ed25519 and RSA keys with and without a passphrase, RSA in both
    // OpenSSH and PEM form.
    QTest::newRow("password") << QString() << false << openssh;
    QTest::newRow("ed25519") << "ed25519" << false << openssh;
    QTest::newRow("ed25519 with passphrase") << "ed25519" << true << openssh;
    QTest::newRow("rsa openssh") << "rsa" << false << openssh;
    QTest::newRow("rsa openssh with passphrase") << "rsa" << true << openssh;
    QTest::newRow("rsa pem") << "rsa" << false << pem;
    QTest::newRow("rsa pem with passphrase") << "rsa" << true << pem;
}

void SSHServiceTest::signsIn()
{
    QFETCH(QString, keyType);
    QFETCH(bool, withPassphrase);
    QFETCH(int, format);

    std::optional<SSHCredential> credential;
    if (keyType.isEmpty()) {
        credential = passwordCredential();
    } else {
        // An empty passphrase is passed when the row asks for none.
        const QString passphrase = withPassphrase ? QStringLiteral("key-phrase-7") : QString();
        const SshdFixture::ClientKey key =
            m_sshd.makeClientKey(keyType, passphrase, SshdFixture::KeyFormat(format));
        QVERIFY(!key.privateKey.isEmpty());
        // The server must accept the public key before the private one can sign in.
        QVERIFY(m_sshd.authorizeKey(key.publicKey));
        // The passphrase is handed on only for encrypted rows; otherwise nullopt.
        credential = SSHCredential::privateKey(SshdFixture::username(), key.privateKey,
                                               withPassphrase ? std::optional<QString>(passphrase) : std::nullopt);
    }

    ServiceHarness h;
    // The last argument is the timeout in seconds; trustedProfile carries the server's known host
    // key, so no question is asked.
    const ConnectOutcome outcome = waitForConnect(h.service.connect(trustedProfile(m_sshd), *credential, 10));
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.error.value_or(QStringLiteral("not finished or cancelled"))));
    QVERIFY(h.service.isConnected());
    // The shell on the server expands $((40+2)) to 42, so the expected "-42" ending can only come
    // from a command that ran there, not from echoed input.
    QVERIFY(h.run("echo signed-in-as-$(whoami)-$((40+2))"));
    QVERIFY(h.waitForOutput("signed-in-as-" + SshdFixture::username().toUtf8() + "-42"));
    QVERIFY(!h.service.lastSeenFingerprint()); // the trusted key was expected, not newly seen
}

void SSHServiceTest::refusesCredentials_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("reachesServer");

    // Every refused credential gets this one message except ECDSA, which has a message of its own.
    const QString authFailed = QStringLiteral("Authentication failed — check credentials");
    QTest::newRow("wrong password") << "wrong password" << authFailed << true;
    QTest::newRow("key not authorized") << "unauthorized key" << authFailed << true;
    // reachesServer false marks keys that must be rejected locally, before any network traffic.
    QTest::newRow("encrypted key, no passphrase") << "no passphrase" << authFailed << false;
    QTest::newRow("encrypted pem key, no passphrase") << "pem no passphrase" << authFailed << false;
    QTest::newRow("wrong passphrase") << "wrong passphrase" << authFailed << false;
    QTest::newRow("key bytes not utf-8") << "not utf8" << authFailed << false;
    QTest::newRow("ecdsa key") << "ecdsa"
                               << QStringLiteral("Connection failed: ECDSA keys not yet supported. Use ED25519 or RSA.")
                               << false;
}

void SSHServiceTest::refusesCredentials()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(bool, reachesServer);

    const QString user = SshdFixture::username();
    std::optional<SSHCredential> credential;
    if (kind == QLatin1String("wrong password")) {
        credential = SSHCredential::password(user, QStringLiteral("not-the-password"));
    } else if (kind == QLatin1String("unauthorized key")) {
        // A freshly made key that was never authorized on the server.
        credential = SSHCredential::privateKey(user, m_sshd.makeClientKey(QStringLiteral("ed25519")).privateKey,
                                               std::nullopt);
    } else if (kind == QLatin1String("no passphrase")) {
        const auto key = m_sshd.makeClientKey(QStringLiteral("ed25519"), QStringLiteral("secret-1"));
        QVERIFY(m_sshd.authorizeKey(key.publicKey));
        // The key is encrypted but given without its passphrase.
        credential = SSHCredential::privateKey(user, key.privateKey, std::nullopt);
    } else if (kind == QLatin1String("pem no passphrase")) {
        // Must fail at once rather than ask for a passphrase on a terminal.
        const auto key = m_sshd.makeClientKey(QStringLiteral("rsa"), QStringLiteral("secret-2"),
                                              SshdFixture::KeyFormat::pem);
        QVERIFY(m_sshd.authorizeKey(key.publicKey));
        credential = SSHCredential::privateKey(user, key.privateKey, std::nullopt);
    } else if (kind == QLatin1String("wrong passphrase")) {
        // Encrypted with secret-3 but offered secret-4.
        const auto key = m_sshd.makeClientKey(QStringLiteral("rsa"), QStringLiteral("secret-3"));
        QVERIFY(m_sshd.authorizeKey(key.publicKey));
        credential = SSHCredential::privateKey(user, key.privateKey, QStringLiteral("secret-4"));
    } else if (kind == QLatin1String("not utf8")) {
        // The 0xff and 0xfe bytes are not valid UTF-8.
        credential = SSHCredential::privateKey(user, QByteArray("-----BEGIN \xff\xfe KEY-----\n"), std::nullopt);
    } else if (kind == QLatin1String("ecdsa")) {
        const auto key = m_sshd.makeClientKey(QStringLiteral("ecdsa"));
        QVERIFY(m_sshd.authorizeKey(key.publicKey));
        credential = SSHCredential::privateKey(user, key.privateKey, std::nullopt);
    }
    // Fails the row if its kind matched no branch.
    QVERIFY(credential);

    // Only log lines written after this mark belong to this attempt.
    const qint64 mark = m_sshd.logSize();
    ServiceHarness h;
    const ConnectOutcome outcome = waitForConnect(h.service.connect(trustedProfile(m_sshd), *credential, 10));
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.cancelled);
    QCOMPARE(outcome.error.value_or(QString()), expected);
    QVERIFY(!h.service.isConnected());
    // send must fail too while no connection is open.
    QVERIFY(!h.service.send("x"));
    // A failed sign-in leaves no close message in the harness.
    QVERIFY(h.closeMessages.isEmpty());
    if (!reachesServer) {
        // Gives the server 100 ms to log a connection before checking that none came.
        QTest::qWait(100);
        QVERIFY2(!m_sshd.logText(mark).contains(QLatin1String("Connection from")),
                 "a key that cannot be used must fail before any network traffic");
    }
}

void SSHServiceTest::fingerprintMatchesServerKey()
{
    const QString expected = m_sshd.hostKeyFingerprint();
    // "SHA256:" is 7 characters and a 32-byte digest in unpadded base64 is 43, giving 50.
    QCOMPARE(expected.size(), 50);

    // Answers yes to the host-key question and records each HostKeyInfo it is asked about.
    ScriptedHostKeyDelegate delegate(true);
    ServiceHarness h;
    h.service.setHostKeyDelegate(&delegate);
    QVERIFY(waitForConnect(h.service.connect(untrustedProfile(m_sshd), passwordCredential(), 10)).succeeded());
    QCOMPARE(delegate.asked.size(), 1);
    const HostKeyInfo asked = delegate.asked.first();
    QCOMPARE(asked.fingerprint(), expected);
    QCOMPARE(asked.algorithm(), QStringLiteral("ssh-ed25519"));
    QCOMPARE(asked.host(), m_sshd.host());
    QCOMPARE(asked.port(), int(m_sshd.port()));
    // After the question is answered, the service keeps the newly seen fingerprint.
    QCOMPARE(h.service.lastSeenFingerprint().value_or(QString()), expected);

    // A second connection presents the same text; a profile marked trusted
    // but without a fingerprint is asked about like a new one.
    SSHConnectionProfile trustedWithoutKey = untrustedProfile(m_sshd);
    trustedWithoutKey.hostKeyTrusted = true;
    QVERIFY(waitForConnect(h.service.connect(trustedWithoutKey, passwordCredential(), 10)).succeeded());
    QCOMPARE(delegate.asked.size(), 2);
    QCOMPARE(delegate.asked.last().fingerprint(), expected);
}

void SSHServiceTest::hostKeyMismatchFailsBeforeSignIn_data()
{
    QTest::addColumn<QString>("change");
    // Three ways a stored fingerprint can differ from the real one; each must be refused without
    // asking anyone.
    QTest::newRow("one character") << "one character";
    QTest::newRow("letter case") << "letter case";
    QTest::newRow("base64 padding kept") << "padding";
}

void SSHServiceTest::hostKeyMismatchFailsBeforeSignIn()
{
    QFETCH(QString, change);
    const QString actual = m_sshd.hostKeyFingerprint();
    QString stored = actual;
    if (change == QLatin1String("one character")) {
        // Index 20 lies past the 7-character "SHA256:" prefix, and the character becomes 'A', or
        // 'B' if it already was 'A', so it always changes.
        const int at = 20;
        stored[at] = stored[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    } else if (change == QLatin1String("letter case")) {
        // Changes only the case of the base64 part; if lowercasing leaves it unchanged,
        // uppercasing is tried, and the check below catches a part with no letters.
        stored = QStringLiteral("SHA256:") + actual.mid(7).toLower();
        if (stored == actual)
            stored = QStringLiteral("SHA256:") + actual.mid(7).toUpper();
    } else {
        // A trailing '=' must not be ignored by the comparison.
        stored += QLatin1Char('=');
    }
    QVERIFY(stored != actual);

    SSHConnectionProfile profile = trustedProfile(m_sshd);
    // Trusted, but with the altered fingerprint stored.
    profile.hostKeyFingerprint = stored;
    ScriptedHostKeyDelegate delegate(true); // must not be asked
    ServiceHarness h;
    h.service.setHostKeyDelegate(&delegate);
    const qint64 mark = m_sshd.logSize();
    const ConnectOutcome outcome = waitForConnect(h.service.connect(profile, passwordCredential(), 10));
    // Both keys are named, and the way on.
    const QString error = outcome.error.value_or(QString());
    QVERIFY2(error.startsWith(QStringLiteral("Host key mismatch. Received: ") + actual), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("expected: ") + stored), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Forget Host Key")), qPrintable(error));
    // A mismatch is never turned into a question and leaves no last-seen fingerprint.
    QVERIFY(delegate.asked.isEmpty());
    QVERIFY(!h.service.lastSeenFingerprint());

    // The server saw the key exchange and nothing of a sign-in.
    QTest::qWait(200);
    const QString log = m_sshd.logText(mark);
    QVERIFY(log.contains(QLatin1String("Connection from")));
    QVERIFY2(!log.contains(QLatin1String("userauth-request")), qPrintable(log.right(800)));
}

void SSHServiceTest::unknownHostKeyWithoutTrustFails_data()
{
    QTest::addColumn<bool>("withDelegate");
    QTest::newRow("delegate cancels") << true;
    QTest::newRow("no delegate") << false;
}

void SSHServiceTest::unknownHostKeyWithoutTrustFails()
{
    QFETCH(bool, withDelegate);
    // Answers no after 50 ms; in the "no delegate" row it is made but never attached.
    ScriptedHostKeyDelegate delegate(false, 50);
    ServiceHarness h;
    if (withDelegate)
        h.service.setHostKeyDelegate(&delegate);
    const qint64 mark = m_sshd.logSize();
    const ConnectOutcome outcome = waitForConnect(h.service.connect(untrustedProfile(m_sshd), passwordCredential(), 10));
    // The error is the same whether the delegate refused or there was none to ask.
    QCOMPARE(outcome.error.value_or(QString()),
             QStringLiteral("Unknown host key for 127.0.0.1: ") + m_sshd.hostKeyFingerprint());
    QCOMPARE(delegate.asked.size(), withDelegate ? 1 : 0);
    QVERIFY(!h.service.lastSeenFingerprint());
    QTest::qWait(200);
    // Refusing the key stops the connection before any authentication request.
    QVERIFY(!m_sshd.logText(mark).contains(QLatin1String("userauth-request")));
}

void SSHServiceTest::hostKeyQuestionPausesTimeout()
{
    // The answer takes longer than the whole timeout.
    ScriptedHostKeyDelegate delegate(true, 2500);
    ServiceHarness h;
    h.service.setHostKeyDelegate(&delegate);
    // A 2-second timeout against a 2500 ms answer: success shows the timer does not run while the
    // delegate is deciding.
    const ConnectOutcome outcome = waitForConnect(h.service.connect(untrustedProfile(m_sshd), passwordCredential(), 2));
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.error.value_or(QStringLiteral("cancelled"))));
    QCOMPARE(delegate.asked.size(), 1);
}

void SSHServiceTest::silentServerTimesOut()
{
    SilentTcpListener listener;
    // A port of 0 from start fails the test here.
    const quint16 port = listener.start();
    QVERIFY(port != 0);
    const SSHConnectionProfile profile = loopbackProfile(port);

    ServiceHarness h;
    QElapsedTimer clock;
    clock.start();
    // A timeout argument of 0 still gives the server about a second; waitForConnect waits up to
    // 5000 ms.
    const ConnectOutcome outcome = waitForConnect(h.service.connect(profile, passwordCredential(), 0), 5000);
    QCOMPARE(outcome.error.value_or(QString()), QStringLiteral("Connection timed out"));
    QVERIFY(clock.elapsed() >= 900); // a timeout of 0 counts as one second
    // The connection id is cleared after the timeout.
    QVERIFY(!h.service.connectionID());
    QVERIFY(h.closeMessages.isEmpty());
}

void SSHServiceTest::closedPortFails()
{
    const SSHConnectionProfile profile = loopbackProfile(SshdFixture::closedPort());
    ServiceHarness h;
    const ConnectOutcome outcome = waitForConnect(h.service.connect(profile, passwordCredential(), 5), 5000);
    QVERIFY(outcome.error);
    QVERIFY2(outcome.error->startsWith(QLatin1String("Connection failed: ")), qPrintable(*outcome.error));
    // The message must say more than its prefix alone.
    QVERIFY(outcome.error->size() > int(qstrlen("Connection failed: ")));
}

void SSHServiceTest::secondConnectCancelsFirst()
{
    SilentTcpListener listener;
    const SSHConnectionProfile hanging = loopbackProfile(listener.start());

    ServiceHarness h;
    QFuture<void> first = h.service.connect(hanging, passwordCredential(), 10);
    // Each connect raises the operation generation; a larger value after the second call shows the
    // first was superseded.
    const quint64 generation = h.service.operationGeneration();
    QFuture<void> second = h.service.connect(trustedProfile(m_sshd), passwordCredential(), 10);
    QVERIFY(h.service.operationGeneration() > generation);

    // The first attempt finishes within 1000 ms as cancelled, without an error, while the second
    // goes on to sign in.
    const ConnectOutcome firstOutcome = waitForConnect(first, 1000);
    QVERIFY(firstOutcome.finished);
    QVERIFY(firstOutcome.cancelled);
    QVERIFY(!firstOutcome.error);
    QVERIFY(waitForConnect(second).succeeded());
    // $((1+1)) expands to 2 on the server, so "second-2" comes from the second connection's shell.
    QVERIFY(h.run("echo second-$((1+1))"));
    QVERIFY(h.waitForOutput("second-2"));
}

void SSHServiceTest::callerCancelsConnect()
{
    SilentTcpListener listener;
    const SSHConnectionProfile hanging = loopbackProfile(listener.start());

    ServiceHarness h;
    QFuture<void> attempt = h.service.connect(hanging, passwordCredential(), 10);
    // Waits 100 ms so the attempt is under way and holds a connection id.
    QTest::qWait(100);
    QVERIFY(h.service.connectionID());
    // Cancelling the returned future clears the connection id within 2 s and sends no close
    // message.
    attempt.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!h.service.connectionID(), 2000);
    QVERIFY(h.closeMessages.isEmpty());
    // The service is idle and connects again.
    QVERIFY(waitForConnect(h.service.connect(trustedProfile(m_sshd), passwordCredential(), 10)).succeeded());
}

BRISVANE_TEST_MAIN(SSHServiceTest)
#include "tst_sshservice.moc"
