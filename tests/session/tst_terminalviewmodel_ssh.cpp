// The terminal view model over real SSH connections to a private sshd on
// loopback, with passwords in the real keyring: the status path, the host-key
// question and its record in the object store, a changed host key, a
// disconnect while the credential loads, stale output after a reconnect,
// the screen reset on reconnect, both input limits, answers to queries that
// the remote program never reads, commands typed as text and the local shell
// that signs in to this computer when the program is sandboxed.

#include "model/ConnectionProfile.h"
#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "model/UuidText.h"
#include "model/SSHKeyStore.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "ai/AIAssistantViewModel.h"
#include "session/AnswerBacklog.h"
#include "session/LocalShellService.h"
#include "session/LocalTerminalConfiguration.h"
#include "session/SSHError.h"
#include "session/SSHService.h"
#include "session/SessionManagerViewModel.h"
#include "session/SessionSettings.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "support/KeyringFixture.h"
#include "support/QueryFlood.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

constexpr int connectMs = 20000;

QString screen(TerminalViewModel& viewModel)
{
    return viewModel.terminalSurface()->recentTerminalText(400);
}

// The screen's lines below the last "[New connection]" line.
QString screenAfterReset(TerminalViewModel& viewModel)
{
    // lastIndexOf picks the newest marker, so after several reconnects only the latest section
    // counts. The returned text starts at the marker itself, so "OLD\n[New connection]\nNEW_5"
    // gives "[New connection]\nNEW_5". With no marker it returns an empty string, so a check such
    // as contains("NEW_5") fails instead of matching older output.
    const QString text = screen(viewModel);
    const qsizetype at = text.lastIndexOf(QStringLiteral("[New connection]"));
    return at < 0 ? QString() : text.mid(at);
}

// A session and its view model, without a store.
struct SessionWithViewModel
{
    // Declared before viewModel, so the session is built first and the view model's pointer to it
    // is valid from construction. Members are destroyed in reverse order, so the view model also
    // goes before the session.
    TerminalSession session;
    TerminalViewModel viewModel;

    // The profile is moved into the session. The view model gets a null store, so host-key trust
    // answered here changes the profile only.
    SessionWithViewModel(ConnectionProfilePtr profile, UserDefaults& defaults, KeychainService* keychain)
        : session(std::move(profile))
        , viewModel(&session, nullptr, defaults, keychain)
    {
    }
};

} // namespace

// initTestCase creates one temporary directory, one keychain service and one defaults file, and
// every test slot shares them. Each test starts its own SshdFixture, so servers and host keys are
// never shared between tests.
class TerminalViewModelSshTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that initTestCase can skip before creating it and cleanupTestCase can
    // release it at the end of the run.
    std::unique_ptr<KeychainService> m_keychain;
    // Stored in defaults.conf inside m_dir. Only the keep-alive test uses a file of its own, so
    // its interval settings stay out of the shared file.
    std::unique_ptr<UserDefaults> m_defaults;

    // A password profile for the fixture whose password is in the keyring.
    ConnectionProfilePtr serverProfile(const SshdFixture& sshd, bool trusted)
    {
        // A fresh id on every call gives each profile its own keyring account through
        // passwordAccount(id), so saved passwords from different tests never collide.
        const QUuid id = QUuid::createUuid();
        auto profile = ConnectionProfile::create(id, QStringLiteral("Fixture"), sshd.host(),
                                                 sshd.port(), SshdFixture::username(),
                                                 AuthType::password);
        // The tag is derived from the same id that savePassword receives below, which is how the
        // view model finds this password when it loads the credential.
        profile->setKeychainPasswordTag(KeychainService::passwordAccount(id));
        // A trusted profile carries the fixture's fingerprint and connects without a question. An
        // untrusted one makes the view model stop and show the host-key question.
        if (trusted) {
            profile->setHostKeyFingerprint(sshd.hostKeyFingerprint());
            profile->setHostKeyTrusted(true);
        }
        // Blocks until the save finishes, so the password is in the keyring before any connect
        // attempt reads it. The future carries no result to check.
        QFuture<void> saved = m_keychain->savePassword(SshdFixture::password(), id);
        saved.waitForFinished();
        return profile;
    }

    // A session on the fixture's trusted profile, connected; null when it
    // did not connect in time.
    std::unique_ptr<SessionWithViewModel> connectedSession(const SshdFixture& sshd)
    {
        // Always uses a trusted profile, so the returned session never waits on a host-key
        // question.
        auto connected = std::make_unique<SessionWithViewModel>(serverProfile(sshd, true), *m_defaults,
                                                                m_keychain.get());
        // The returned future is ignored. Progress is judged only by polling the session status.
        connected->viewModel.connectIfNeeded();
        // Returns null on timeout, and every caller QVERIFYs the pointer before using it.
        if (!waitConnected(connected->session))
            return nullptr;
        return connected;
    }

    // Polls every 20 ms for up to connectMs. A failed status is only logged and does not end the
    // loop, so an attempt that fails and stays failed uses the whole 20 s before this returns
    // false.
    bool waitConnected(TerminalSession& session)
    {
        QElapsedTimer timer;
        timer.start();
        while (session.status() != SessionStatus::connected() && timer.elapsed() < connectMs) {
            if (session.status().kind() == SessionStatus::Kind::failed)
                qWarning("failed: %s", qPrintable(session.status().message()));
            QTest::qWait(20);
        }
        return session.status() == SessionStatus::connected();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // Without a secret service every slot is skipped, and the keychain and defaults members
        // stay null.
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        m_keychain = std::make_unique<KeychainService>();
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.conf")));
    }

    void cleanupTestCase()
    {
        m_keychain.reset();
    }

    void trustQuestionRecordAndChangedKey()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        const QString storePath = m_dir.filePath(QStringLiteral("trust.sqlite"));
        // The profile is inserted and saved before connecting. Trust answered later then updates a
        // record that already exists on disk, which the reopened store checks below.
        ObjectStore store(storePath, {ConnectionProfile::entityDescription()});
        store.open();
        ConnectionProfilePtr profile = serverProfile(sshd, false);
        store.insert(profile);
        store.save();

        TerminalSession session(profile);
        // The store is passed in here, unlike in SessionWithViewModel, so a trust answer is saved
        // through it.
        TerminalViewModel viewModel(&session, &store, *m_defaults, m_keychain.get());
        QStringList labels;
        // Collects each status label in order, so the sequence that reconnect produces can be
        // compared exactly.
        connect(&session, &TerminalSession::statusChanged, this,
                [&labels](const SessionStatus& status) { labels.append(status.label()); });
        QCOMPARE(session.status().label(), QStringLiteral("Idle"));

        // "Cancel" ends the attempt and trusts nothing.
        viewModel.connectIfNeeded();
        // Right after connectIfNeeded the status is still Idle, because the password is loaded
        // from the keyring before the network attempt begins.
        QCOMPARE(session.status().label(), QStringLiteral("Idle")); // the credential still loads
        // The question appears only after the server has sent its key, and by then the status has
        // moved to Connecting….
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isShowingHostKeyTrust(), connectMs);
        QCOMPARE(session.status().label(), QStringLiteral("Connecting…"));
        const std::optional<HostKeyInfo> asked = viewModel.pendingHostKey();
        QVERIFY(asked);
        QCOMPARE(asked->fingerprint(), sshd.hostKeyFingerprint());
        QCOMPARE(asked->host(), sshd.host());
        QCOMPARE(asked->port(), int(sshd.port()));
        QVERIFY(!asked->algorithm().isEmpty());
        // Passing false is the "Cancel" answer. The question and the pending key clear at once,
        // and the attempt ends as failed with an error message.
        viewModel.resolveHostKeyTrust(false);
        QVERIFY(!viewModel.isShowingHostKeyTrust());
        QVERIFY(!viewModel.pendingHostKey());
        QTRY_COMPARE_WITH_TIMEOUT(session.status().kind(), SessionStatus::Kind::failed, connectMs);
        QVERIFY(viewModel.errorMessage());
        QVERIFY(!profile->hostKeyTrusted());
        QVERIFY(!viewModel.hasStartedConnection());

        // After attempts that all failed a reconnect keeps the screen as it is.
        viewModel.terminalSurface()->feed("KEPT_FROM_BEFORE\r\n");
        // Cleared so the comparison below sees only the transitions caused by reconnect.
        labels.clear();
        viewModel.reconnect();
        // reconnect clears the previous attempt's error at once, before the new attempt has any
        // result.
        QVERIFY(!viewModel.errorMessage());
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isShowingHostKeyTrust(), connectMs);
        viewModel.resolveHostKeyTrust(true);
        QVERIFY(waitConnected(session));
        // Reconnect passes through Disconnected and Idle before the new attempt reports
        // Connecting… and then Connected.
        QCOMPARE(labels, (QStringList{QStringLiteral("Disconnected"), QStringLiteral("Idle"),
                                      QStringLiteral("Connecting…"), QStringLiteral("Connected")}));
        QVERIFY(screen(viewModel).contains(QStringLiteral("KEPT_FROM_BEFORE")));
        QVERIFY(!screen(viewModel).contains(QStringLiteral("[New connection]")));

        // The arithmetic is expanded by the remote shell, so "SSH_42" can only come from the
        // shell's output and not from the echo of the typed command.
        viewModel.runCommand(QStringLiteral("echo SSH_$((6*7))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("SSH_42")), 10000);

        // The key is in the profile and on disk at once.
        QVERIFY(profile->hostKeyTrusted());
        QCOMPARE(profile->hostKeyFingerprint(), std::optional<QString>(sshd.hostKeyFingerprint()));
        // The store has no unsaved changes, so accepting the key has already written it.
        QVERIFY(!store.hasChanges());
        {
            // A second store on the same file reads only what is on disk, which proves the trust
            // was saved and not just held in memory.
            ObjectStore reopened(storePath, {ConnectionProfile::entityDescription()});
            reopened.open();
            const auto stored = reopened.fetch<ConnectionProfile>();
            QCOMPARE(stored.size(), 1);
            QVERIFY(stored.first()->hostKeyTrusted());
            QCOMPARE(stored.first()->hostKeyFingerprint(),
                     std::optional<QString>(sshd.hostKeyFingerprint()));
        }

        // Another key on the same server: refused, no question asked.
        QFuture<void> closed = viewModel.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(closed.isFinished(), 10000);
        const QString trusted = sshd.hostKeyFingerprint();
        QString error;
        // Gives the server a new host key. On failure the error text becomes the assertion
        // message.
        QVERIFY2(sshd.swapHostKey(&error), qPrintable(error));
        viewModel.reconnect();
        QTRY_COMPARE_WITH_TIMEOUT(session.status().kind(), SessionStatus::Kind::failed, connectMs);
        // The mismatch text names the received fingerprint first and also contains the trusted
        // one, and the view model shows it unchanged as both the status message and the error.
        const QString expected = SSHError::hostKeyMismatch(trusted, sshd.hostKeyFingerprint()).description();
        QVERIFY(expected.startsWith(QStringLiteral("Host key mismatch. Received: ") + sshd.hostKeyFingerprint()));
        QVERIFY(expected.contains(trusted));
        QCOMPARE(session.status().message(), expected);
        QCOMPARE(viewModel.errorMessage(), std::optional<QString>(expected));
        QVERIFY(!viewModel.isShowingHostKeyTrust());
        // A mismatch fails without asking, and the stored fingerprint stays the old one.
        QCOMPARE(profile->hostKeyFingerprint(), std::optional<QString>(trusted)); // never re-trusted silently

        // Forgetting the key: the next connection asks about the new one.
        profile->forgetHostKey();
        viewModel.reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isShowingHostKeyTrust(), connectMs);
        QCOMPARE(viewModel.pendingHostKey()->fingerprint(), sshd.hostKeyFingerprint());
        viewModel.resolveHostKeyTrust(true);
        QVERIFY(waitConnected(session));
        QCOMPARE(profile->hostKeyFingerprint(), std::optional<QString>(sshd.hostKeyFingerprint()));
        QVERIFY(profile->hostKeyTrusted());
    }

    void disconnectWhileTheCredentialLoads()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        TerminalSession session(serverProfile(sshd, true));
        TerminalViewModel viewModel(&session, nullptr, *m_defaults, m_keychain.get());
        // Marks the server log's current size, so only log lines written during this test are
        // searched.
        const qint64 logMark = sshd.logSize();

        QFuture<void> attempt = viewModel.connectIfNeeded();
        // Called right after connectIfNeeded, while the password is still loading, and before any
        // network step. Both futures must still finish.
        QFuture<void> closed = viewModel.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(attempt.isFinished() && closed.isFinished(), 10000);
        QCOMPARE(session.status(), SessionStatus::disconnected(DisconnectReason::userInitiated));
        // Waiting a second and checking again shows that the late credential result does not
        // restart the attempt or change the status.
        QTest::qWait(1000);
        QCOMPARE(session.status(), SessionStatus::disconnected(DisconnectReason::userInitiated));
        QVERIFY(!viewModel.sshService().connectionID());
        // With no "Connection from" line in the server log, the attempt never reached the server
        // at all.
        QVERIFY(!sshd.logText(logMark).contains(QStringLiteral("Connection from")));
        QVERIFY(!viewModel.hasStartedConnection());
        QVERIFY(!viewModel.errorMessage());
    }

    void missingCredential()
    {
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Nowhere"),
                                                 QStringLiteral("127.0.0.1"),
                                                 SshdFixture::closedPort(), QStringLiteral("nobody"),
                                                 AuthType::password);
        // A unique account that was never saved, so the keychain lookup fails with itemNotFound.
        // The closed port would refuse a connection anyway, but none is made.
        profile->setKeychainPasswordTag(KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.test.none")));
        TerminalSession session(profile);
        TerminalViewModel viewModel(&session, nullptr, *m_defaults, m_keychain.get());
        QFuture<void> attempt = viewModel.connectIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(attempt.isFinished(), 10000);
        const QString expected = KeychainError::itemNotFound().description();
        QCOMPARE(session.status(), SessionStatus::failed(expected));
        QCOMPARE(viewModel.errorMessage(), std::optional<QString>(expected));
        QVERIFY(!viewModel.hasStartedConnection());
        // An epoch of zero shows that no connection was started, since the failure happened while
        // the credential loaded.
        QCOMPARE(viewModel.connectionEpoch(), quint64(0));
    }

    // The keep-alive interval written in the settings reaches a session that
    // is already open, through its window's session manager.
    void keepaliveChangeReachesOpenSessions()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("keepalive.conf")));
        // Starts with the interval at 0, and the first 2.5 s of the server log must contain no
        // keep-alive request.
        defaults.setInt(SessionSettings::keepaliveIntervalKey, 0);
        SessionManagerViewModel manager(defaults);
        manager.setKeychain(m_keychain.get());
        // The session is opened through the manager, so settings changes reach it through the
        // manager, not through a view model built here.
        TerminalSession* session = manager.openSession(serverProfile(sshd, true));
        manager.viewModel(session->id())->connectIfNeeded();
        QVERIFY(waitConnected(*session));

        qint64 from = sshd.logSize();
        QTest::qWait(2500);
        QCOMPARE(int(sshd.logText(from).count(QStringLiteral("rtype keepalive@openssh.com"))), 0);

        // Changed only after the session is open. At a 1 s interval, 3.6 s of log should hold
        // about three requests, and ">= 3" leaves some room for timing.
        defaults.setInt(SessionSettings::keepaliveIntervalKey, 1);
        from = sshd.logSize();
        QTest::qWait(3600);
        const int requests = int(sshd.logText(from).count(QStringLiteral("rtype keepalive@openssh.com")));
        QVERIFY2(requests >= 3, qPrintable(QString::number(requests)));
        // Closes the session through the same manager that opened it.
        manager.closeSession(session);
    }

    // A profile whose imported key was deleted: the error names the key
    // (while the key store knows it) and says where to choose another.
    void missingKeyIsNamed_data()
    {
        // Both rows fail the same way. Only the wording differs, depending on whether the key
        // store still knows the key's name.
        QTest::addColumn<bool>("known");
        QTest::newRow("key deleted in this run") << true;
        QTest::newRow("key never seen") << false;
    }

    void missingKeyIsNamed()
    {
        QFETCH(bool, known);
        QTemporaryDir keyDir;
        SSHKeyStore keys(*m_keychain, keyDir.path());
        QUuid keyID = QUuid::createUuid();
        // The key is imported under the name "Deploy <laptop>" and then deleted, so the store
        // still knows its name while the keyring no longer holds it. In the other row a random id
        // is used that the store has never seen.
        if (known) {
            const QString pem = KeyringFixture::generatePrivateKey(keyDir.path(), {"-t", "ed25519"}, QString());
            QFuture<SSHKey> imported = keys.importKey(pem, QStringLiteral("Deploy <laptop>"), std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(imported.isFinished(), 10000);
            keyID = imported.result().id();
            QFuture<void> deleted = keys.deleteKey(keyID);
            QTRY_VERIFY_WITH_TIMEOUT(deleted.isFinished(), 10000);
            deleted.waitForFinished();
        }
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Keyed"),
                                                 QStringLiteral("127.0.0.1"), SshdFixture::closedPort(),
                                                 QStringLiteral("nobody"), AuthType::sshKey);
        // The profile refers to the key by the text form of its id, the same id the store used.
        profile->setKeychainKeyTag(uuidText(keyID));
        TerminalSession session(profile);
        TerminalViewModel viewModel(&session, nullptr, *m_defaults, m_keychain.get());
        // Gives the view model the key store, which is where the key's name in the error comes
        // from.
        viewModel.setKeyStore(&keys);
        QFuture<void> attempt = viewModel.connectIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(attempt.isFinished(), 10000);
        // Only the known-key row puts the key's name, in curly quotes, into the message. Both
        // forms tell the user to choose another key in Edit Connection.
        const QString expected =
            known ? QStringLiteral("The SSH key \u201CDeploy <laptop>\u201D that this connection signs in with is no "
                                   "longer in the keyring. Choose another key in Edit Connection.")
                  : QStringLiteral("The SSH key that this connection signs in with is no longer in the keyring. "
                                   "Choose another key in Edit Connection.");
        QCOMPARE(viewModel.errorMessage(), std::optional<QString>(expected));
        QCOMPARE(session.status(), SessionStatus::failed(expected));
        QVERIFY(!viewModel.hasStartedConnection());
    }

    void disconnectWhileTheHostKeyQuestionIsOpen()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        ConnectionProfilePtr profile = serverProfile(sshd, false);
        TerminalSession session(profile);
        TerminalViewModel viewModel(&session, nullptr, *m_defaults, m_keychain.get());
        viewModel.connectIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isShowingHostKeyTrust(), connectMs);

        // Disconnecting closes the open question at once, before the returned future has finished.
        QFuture<void> closed = viewModel.disconnect();
        QVERIFY(!viewModel.isShowingHostKeyTrust());
        QVERIFY(!viewModel.pendingHostKey());
        QTRY_VERIFY_WITH_TIMEOUT(closed.isFinished(), 10000);
        // A short wait lets any late callback arrive. The status must still be user-initiated, and
        // nothing may be trusted or recorded.
        QTest::qWait(300);
        QCOMPARE(session.status(), SessionStatus::disconnected(DisconnectReason::userInitiated));
        QVERIFY(!profile->hostKeyTrusted());
        QVERIFY(!profile->hostKeyFingerprint());
        QVERIFY(!viewModel.errorMessage());
    }

    void reconnectDropsOldOutputAndResetsTheScreen()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        const auto connected = connectedSession(sshd);
        QVERIFY(connected);
        // References into the object that connected owns, which stays alive until the end of the
        // test.
        auto& [session, viewModel] = *connected;
        QVERIFY(!viewModel.isShowingHostKeyTrust());

        // The loop prints OLD_OUTPUT every 20 ms, so the old connection is still producing output
        // when reconnect happens.
        viewModel.runCommand(QStringLiteral("echo MARK_$((1+1)); while :; do echo OLD_OUTPUT; sleep 0.02; done"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).count(QStringLiteral("OLD_OUTPUT")) > 3, 10000);
        // Output from the old connection is tagged with this epoch, and the reconnect must raise
        // it.
        const quint64 oldEpoch = viewModel.connectionEpoch();

        QFuture<void> reconnected = viewModel.reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(reconnected.isFinished(), connectMs);
        QVERIFY(waitConnected(session));
        QVERIFY(viewModel.connectionEpoch() > oldEpoch);
        // Old text stays above the reset, so MARK_2 is still on screen. Only the part from the
        // newest "[New connection]" line onward must be free of old output.
        QVERIFY(screen(viewModel).contains(QStringLiteral("MARK_2")));
        viewModel.runCommand(QStringLiteral("echo NEW_$((2+3))"));
        QTRY_VERIFY_WITH_TIMEOUT(screenAfterReset(viewModel).contains(QStringLiteral("NEW_5")), 10000);

        // Whatever the old connection still delivers is dropped.
        QFuture<void> late = viewModel.handleOutput("LATE_OLD_CHUNK\r\n", oldEpoch);
        QVERIFY(late.isFinished());
        QTest::qWait(300);
        const QString after = screenAfterReset(viewModel);
        QVERIFY(!after.contains(QStringLiteral("OLD_OUTPUT")));
        QVERIFY(!after.contains(QStringLiteral("LATE_OLD_CHUNK")));
        QCOMPARE(session.status(), SessionStatus::connected());

        // The server ends the shell: disconnected by the server, no message.
        viewModel.runCommand(QStringLiteral("exit"));
        QTRY_COMPARE_WITH_TIMEOUT(session.status(),
                                  SessionStatus::disconnected(DisconnectReason::serverClosed), 10000);
        QVERIFY(!viewModel.errorMessage());
        QVERIFY(!viewModel.hasStartedConnection());
    }

    void inputLimits()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        const auto connected = connectedSession(sshd);
        QVERIFY(connected);
        auto& [session, viewModel] = *connected;

        const qint64 limit = TerminalViewModel::inputLimitBytes;
        // 8388608 is 8 × 1024 × 1024 bytes.
        QCOMPARE(limit, 8388608);
        const QString file = QDir(SshdFixture::homeDirectory())
                                 .filePath(QStringLiteral("input-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // The remote side holds its input back for a while, then keeps the
        // bytes expected; anything sent beyond them would reach the prompt.
        viewModel.runCommand(QStringLiteral("stty raw -echo; echo HOLD_$((3+4)); sleep 4; "
                                            "head -c %1 > '%2'; stty sane; echo DONE_$((5+5))")
                                 .arg(limit + 1)
                                 .arg(file));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("HOLD_7")), 10000);

        // One byte waits: a paste of the full limit does not fit beside it.
        viewModel.sendInput(QByteArray(1, 'a'));
        QCOMPARE(viewModel.pendingInputBytes(), 1);
        // 1 + 8388608 bytes would exceed the limit, so the whole paste is refused, not cut to fit.
        // The one waiting byte stays queued.
        viewModel.sendInput(QByteArray(limit, 'b'));
        QCOMPARE(viewModel.errorMessage(), std::optional<QString>(TerminalViewModel::inputQueueFullMessage));
        QCOMPARE(viewModel.pendingInputBytes(), 1);
        // The waiting byte moves on to the service, and the service then writes it to the channel.
        QTRY_COMPARE(viewModel.pendingInputBytes(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.sshService().queuedInputBytes(), 0, 5000);

        // With nothing waiting, exactly the limit is taken.
        viewModel.setErrorMessage(std::nullopt);
        // With nothing waiting, 0 + limit is not above the limit, so all of it is taken and no
        // error is set.
        viewModel.sendInput(QByteArray(limit, 'b'));
        QCOMPARE(viewModel.pendingInputBytes(), limit);
        QVERIFY(!viewModel.errorMessage());
        QTRY_COMPARE(viewModel.pendingInputBytes(), 0);
        QVERIFY(!viewModel.errorMessage());

        // The service still holds most of it unwritten: it refuses the next
        // chunk, and what was typed after that chunk is dropped with it.
        QVERIFY(viewModel.sshService().queuedInputBytes() > limit / 2);
        viewModel.sendInput(QByteArray(10, 'c'));
        viewModel.sendInput(QByteArray(10, 'd'));
        QCOMPARE(viewModel.pendingInputBytes(), 20);
        QTRY_COMPARE(viewModel.pendingInputBytes(), 0);
        QCOMPARE(viewModel.errorMessage(), std::optional<QString>(TerminalViewModel::inputNotSentMessage));

        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("DONE_10")), 20000);
        QFile received(file);
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QByteArray bytes = received.readAll();
        received.remove();
        // The file holds exactly what was accepted: the 'a' first, then limit 'b' bytes.
        QCOMPARE(bytes.size(), limit + 1);
        QCOMPARE(bytes.front(), 'a');
        QCOMPARE(bytes.count('b'), limit);
        QTest::qWait(300);
        // Neither refused chunk reaches the shell prompt once head has finished.
        QVERIFY(!screen(viewModel).contains(QStringLiteral("cccccccccc")));
        QVERIFY(!screen(viewModel).contains(QStringLiteral("dddddddddd")));
    }

    // A remote program that asks the terminal questions and never reads
    // the answers: what waits to be written (in the controller's chain and
    // in the service's queue) stays under the answer limit, the user's
    // input is never refused for it, and the shell reads typed input again
    // once the program has drained its input.
    void answersToUnreadQueriesStayBounded()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        const auto connected = connectedSession(sshd);
        QVERIFY(connected);
        auto& [session, viewModel] = *connected;

        // About 4.4 MB of queries whose answers (about 10 MB) fill the
        // remote terminal and the channel's window (2 MB), then back up.
        const QueryFlood flood = floodWithUnreadQueries(viewModel, 200, [&viewModel] {
            // Measures everything not yet written to the channel, in both the view model and the
            // service. The flood records the largest value it sees.
            return viewModel.pendingInputBytes() + viewModel.sshService().queuedInputBytes();
        });
        QVERIFY(flood.finished);
        // More than 4000000 bytes of queries must have been fed, so the test really pushed past
        // the window and the remote buffers.
        QVERIFY2(flood.fed > 4000000, qPrintable(QString::number(flood.fed)));
        QVERIFY2(flood.mostUnwritten > 0, "the program's input should have backed up");
        // The input must have backed up, yet its peak stays within AnswerBacklog::limitBytes, and
        // no error was raised for the user.
        QVERIFY2(flood.mostUnwritten <= AnswerBacklog::limitBytes,
                 qPrintable(QString::number(flood.mostUnwritten)));
        QVERIFY(!viewModel.errorMessage());
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("DRAINED_7")), 30000);

        // Typed after the flood to show that the shell reads typed input normally again.
        const QString sentinel = QStringLiteral("echo AFTER_$((4+4))");
        viewModel.runCommand(sentinel);
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("AFTER_8")), 10000);
        // Checks where the sentinel's echoed line sits against the prompt, and prints that line
        // when the check fails.
        QVERIFY2(echoedRightBehindPrompt(echoedLine(viewModel, sentinel), sentinel),
                 qPrintable(echoedLine(viewModel, sentinel)));
        // All answers and typed input have been written, so nothing is left queued anywhere.
        QCOMPARE(viewModel.pendingInputBytes() + viewModel.sshService().queuedInputBytes(), 0);
        QVERIFY(!viewModel.errorMessage());
    }

    // A remote program that asks and ends without reading (`yes` through
    // `head`): the remote shell reads what it leaves in its input at once,
    // Ctrl+C clears the line and the next command is typed on a clean line.
    void answersLeftByAProgramThatEndsAreFew()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        const auto connected = connectedSession(sshd);
        QVERIFY(connected);
        auto& [session, viewModel] = *connected;
        // A bash with no profile or rc files, so the prompt and line editing come only from bash's
        // defaults.
        viewModel.runCommand(QStringLiteral("exec /bin/bash --noprofile --norc"));

        // floodAndQuit returns an empty string when every step went as expected, and otherwise a
        // description used as the failure message.
        const QString problem = floodAndQuit(viewModel, [&viewModel] {
            return viewModel.pendingInputBytes() + viewModel.sshService().queuedInputBytes();
        });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!viewModel.errorMessage());
    }

    // A command with a tab and other characters the line editor acts on
    // reaches the remote bash as the card shows it, with bracketed paste
    // and without, and Run runs it once.
    void commandsReachTheShellAsText_data()
    {
        QTest::addColumn<bool>("bracketedPaste");
        QTest::newRow("bracketed paste") << true;
        QTest::newRow("quoted") << false;
    }

    void commandsReachTheShellAsText()
    {
        QFETCH(bool, bracketedPaste);
        SshdFixture sshd;
        START_SSHD(sshd);
        const auto connected = connectedSession(sshd);
        QVERIFY(connected);
        auto& [session, viewModel] = *connected;

        viewModel.runCommand(QStringLiteral("exec /bin/bash --noprofile --norc"));
        // Only the "quoted" row turns bracketed paste off in readline, so commands have to reach
        // bash some other way than as a paste.
        if (!bracketedPaste)
            viewModel.runCommand(QStringLiteral("bind 'set enable-bracketed-paste off'"));
        viewModel.runCommand(QStringLiteral("cd; echo BASH_$((6*7))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("BASH_42")), 10000);
        // The surface's bracketed-paste mode follows what the remote bash asked for, in both rows.
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.terminalSurface()->isBracketedPasteEnabled(), bracketedPaste, 5000);

        const QString name = QStringLiteral("typed-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Tab, an escape sequence, Ctrl+A, Ctrl+U and DEL are keys the line editor would act on if
        // typed raw. The string is split after \x01, \x15 and \x7f so the next letter is not read
        // as part of the hex escape.
        const QString literal = QStringLiteral("a\tb\x1b[1mc\x01" "d\x15" "e\x7f" "f\t\t" "g");
        // The single-quoted argument is printed unchanged by printf and appended with >>, so
        // running the command twice would leave two lines in the file.
        viewModel.runCommand(QStringLiteral("printf '%s\\n' '") + literal + QStringLiteral("' >> ") + name);
        // Running this command raised no notice in the assistant view model.
        QVERIFY(viewModel.aiViewModel()->notice().isEmpty());
        // TYPED_49 appears only after the command above it has run, so the file is complete once
        // it shows.
        viewModel.runCommand(QStringLiteral("echo TYPED_$((7*7))"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).contains(QStringLiteral("TYPED_49")), 10000);
        QFile written(QDir(SshdFixture::homeDirectory()).filePath(name));
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(screen(viewModel)));
        const QByteArray bytes = written.readAll();
        written.remove();
        // Exactly one line equal to the literal, which shows both that the text arrived byte for
        // byte and that Run ran the command once.
        QCOMPARE(bytes, (literal + QLatin1Char('\n')).toUtf8());
    }

    void localShellOverSsh()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        // The sandbox variable makes LocalShellService report no support, and the guard removes
        // the variable when the test ends.
        qputenv("APP_SANDBOX_CONTAINER_ID", "com.brisvane.test");
        const auto restore = qScopeGuard([] { qunsetenv("APP_SANDBOX_CONTAINER_ID"); });
        QVERIFY(!LocalShellService::isSupported());

        // A folder whose name needs quoting, made for this test and removed after it.
        const QString folder = QStringLiteral("/tmp/it's");
        // The folder is removed afterwards only if this test created it.
        const bool madeFolder = !QFileInfo::exists(folder);
        QDir().mkpath(folder);
        const auto removeFolder = qScopeGuard([&] {
            if (madeFolder)
                QDir().rmdir(folder);
        });
        ::chmod(QFile::encodeName(folder).constData(), 0755);

        LocalTerminalConfiguration configuration;
        configuration.username = SshdFixture::username();
        configuration.authentication = LocalTerminalConfiguration::Authentication::password;
        // The profile is built from the folder URL. Its port then points at the fixture, and its
        // password is stored under a unique account.
        ConnectionProfilePtr profile = configuration.makeProfile(QUrl::fromLocalFile(folder));
        profile->setPort(sshd.port());
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("com.brisvane.test.local"));
        profile->setKeychainPasswordTag(account);
        QFuture<void> saved = m_keychain->save(SshdFixture::password().toUtf8(), account, false, false);
        saved.waitForFinished();

        TerminalSession session(profile);
        TerminalViewModel viewModel(&session, nullptr, *m_defaults, m_keychain.get());
        // Under the sandbox the local terminal does not spawn a shell and signs in over SSH
        // instead, so no local shell exists after connecting.
        QVERIFY(!viewModel.spawnsLocalShell());
        viewModel.connectIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isShowingHostKeyTrust(), connectMs);
        viewModel.resolveHostKeyTrust(true);
        QVERIFY(waitConnected(session));
        QVERIFY(!viewModel.localShell());

        // The expected line is "AT=/tmp/it's LANG=" followed by the UTF-8 locale name. It is
        // matched as a whole line, so the shell must have started in the quoted folder with that
        // locale.
        viewModel.runCommand(QStringLiteral("echo \"AT=$(pwd)\" \"LANG=$LANG\""));
        const QString locale = LocalShellService::utf8LocaleName(QLocale::system());
        const QString expected = QStringLiteral("AT=/tmp/it's LANG=") + locale;
        QTRY_VERIFY_WITH_TIMEOUT(screen(viewModel).split(QLatin1Char('\n')).contains(expected), 10000);
        // There is no store here, so the accepted fingerprint for the local terminal is kept in
        // the defaults under its own key.
        QCOMPARE(m_defaults->optionalString(LocalTerminalConfiguration::hostKeyFingerprintKey),
                 std::optional<QString>(sshd.hostKeyFingerprint()));
        QVERIFY(profile->hostKeyTrusted());

        // A failed sign-in to this computer says what to check.
        QFuture<void> closed = viewModel.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(closed.isFinished(), 10000);
        // A closed port makes the sign-in fail. The error then starts with the local-terminal
        // message and a blank line, and ends with the status message.
        profile->setPort(SshdFixture::closedPort());
        viewModel.reconnect();
        QTRY_COMPARE_WITH_TIMEOUT(session.status().kind(), SessionStatus::Kind::failed, connectMs);
        QVERIFY(viewModel.errorMessage());
        QVERIFY(viewModel.errorMessage()->startsWith(TerminalViewModel::localTerminalFailedMessage
                                                     + QStringLiteral("\n\n")));
        QVERIFY(viewModel.errorMessage()->endsWith(session.status().message()));
    }
};

BRISVANE_TEST_MAIN(TerminalViewModelSshTest)
#include "tst_terminalviewmodel_ssh.moc"
