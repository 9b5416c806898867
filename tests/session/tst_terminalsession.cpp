/*
 * Tests TerminalSession and SessionStatus together: how a session's first title comes from its
 * connection profile, the label and colour of each status, status equality, and that each setter
 * emits its change signal only when the stored value differs. The data-driven tests pair a _data
 * slot, which adds one row per case, with a slot that reads the row through QFETCH. The
 * localProfile helper builds local-shell profiles with or without a working folder.
 */
#include "session/TerminalSession.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

// Registers ConnectionProfilePtr with Qt's meta-type system so it can be a QTest data column and
// be read back by QFETCH.
Q_DECLARE_METATYPE(ConnectionProfilePtr)

namespace {

// Expected status colours for labelsAndColours; idle is the one status whose colour comes from the
// application palette instead of these.
const QColor orange(255, 149, 0);
const QColor red(255, 59, 48);
const QColor green(52, 199, 89);

// Each call makes a new UUID and uses AuthType::local, so the title comes from the folder or the
// profile name rather than user@host; a nullopt folder leaves no working directory set.
ConnectionProfilePtr localProfile(const std::optional<QString>& folder)
{
    ConnectionProfilePtr profile = ConnectionProfile::create(
        QUuid::createUuid(), QStringLiteral("Local Shell"), QStringLiteral("127.0.0.1"), 22,
        QStringLiteral("me"), AuthType::local);
    profile->setWorkingDirectory(folder);
    return profile;
}

} // namespace

class TestTerminalSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleAtCreation_data()
    {
        QTest::addColumn<ConnectionProfilePtr>("profile");
        QTest::addColumn<QString>("title");

        QTest::newRow("server") << ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Web"),
                                                             QStringLiteral("example.com"), 22,
                                                             QStringLiteral("alice"), AuthType::password)
                                << QStringLiteral("alice@example.com");
        QTest::newRow("server on another port")
            << ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Web"),
                                         QStringLiteral("10.0.0.5"), 2222, QStringLiteral("bob"),
                                         AuthType::sshKey)
            << QStringLiteral("bob@10.0.0.5");
        QTest::newRow("server without a user name")
            << ConnectionProfile::create(QUuid::createUuid(), QString(), QStringLiteral("host"), 22,
                                         QString(), AuthType::password)
            << QStringLiteral("@host");
        // A local shell is titled by the last part of its folder, with a trailing slash ignored;
        // the root stays "/", and with no folder the profile name "Local Shell" is used.
        QTest::newRow("local shell at a folder")
            << localProfile(QStringLiteral("/home/me/projects")) << QStringLiteral("projects");
        QTest::newRow("folder with a trailing slash")
            << localProfile(QStringLiteral("/home/me/projects/")) << QStringLiteral("projects");
        QTest::newRow("root folder") << localProfile(QStringLiteral("/")) << QStringLiteral("/");
        QTest::newRow("local shell without a folder") << localProfile(std::nullopt)
                                                      << QStringLiteral("Local Shell");
    }

    void titleAtCreation()
    {
        QFETCH(ConnectionProfilePtr, profile);
        QFETCH(QString, title);
        // Read before the session is built so createdAt can be bounded from below; the upper bound
        // is read after construction.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        TerminalSession session(profile);
        QCOMPARE(session.title(), title);
        QCOMPARE(session.profile(), profile);
        QCOMPARE(session.status(), SessionStatus::idle());
        QCOMPARE(session.currentDirectory(), std::nullopt);
        QCOMPARE(session.connectedAt(), std::nullopt);
        QVERIFY(session.createdAt() >= before && session.createdAt() <= QDateTime::currentDateTimeUtc());
        QVERIFY(!session.id().isNull());
        // A second session on the same profile gets another id, so the id belongs to the session,
        // not to the profile.
        QVERIFY(TerminalSession(profile).id() != session.id());
    }

    void labelsAndColours_data()
    {
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");

        // The attempt count appears in the label before the ellipsis (U+2026), with two digits as
        // well as one.
        QTest::newRow("reconnecting 3") << SessionStatus::reconnecting(3)
                                        << QStringLiteral("Reconnecting (3)\u2026") << orange;
        QTest::newRow("reconnecting 12") << SessionStatus::reconnecting(12)
                                         << QStringLiteral("Reconnecting (12)\u2026") << orange;
        const QList<std::pair<const char*, DisconnectReason>> reasons{
            {"disconnected userInitiated", DisconnectReason::userInitiated},
            {"disconnected networkLost", DisconnectReason::networkLost},
            {"disconnected serverClosed", DisconnectReason::serverClosed},
            {"disconnected authFailure", DisconnectReason::authFailure},
            {"disconnected timeout", DisconnectReason::timeout},
        };
        // Every disconnect reason gives the same label and colour; the reason does not show.
        for (const auto& [name, reason] : reasons)
            QTest::newRow(name) << SessionStatus::disconnected(reason) << QStringLiteral("Disconnected") << red;
        QTest::newRow("failed") << SessionStatus::failed(QStringLiteral("Connection timed out"))
                                << QStringLiteral("Failed") << red;
        QTest::newRow("failed without message") << SessionStatus::failed(QString())
                                                << QStringLiteral("Failed") << red;
        // The idle colour is read from the running application's palette at data time, so it
        // follows the platform's theme instead of a fixed value.
        QTest::newRow("idle") << SessionStatus::idle() << QStringLiteral("Idle")
                              << QGuiApplication::palette().color(QPalette::PlaceholderText);
        QTest::newRow("connecting") << SessionStatus::connecting() << QStringLiteral("Connecting\u2026")
                                    << orange;
        QTest::newRow("connected") << SessionStatus::connected() << QStringLiteral("Connected") << green;
    }

    void labelsAndColours()
    {
        QFETCH(SessionStatus, status);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QCOMPARE(status.label(), label);
        QCOMPARE(status.color(), colour);
    }

    void equality_data()
    {
        QTest::addColumn<SessionStatus>("a");
        QTest::addColumn<SessionStatus>("b");
        QTest::addColumn<bool>("equal");

        // Equality compares the case and then its payload (attempt, reason or message); messages
        // compare case-sensitively ("x" differs from "X"), and a failed status never equals a
        // disconnected one, even with an empty message.
        QTest::newRow("same case") << SessionStatus::connected() << SessionStatus::connected() << true;
        QTest::newRow("different cases") << SessionStatus::connecting() << SessionStatus::connected() << false;
        QTest::newRow("same attempt") << SessionStatus::reconnecting(2) << SessionStatus::reconnecting(2) << true;
        QTest::newRow("other attempt") << SessionStatus::reconnecting(2) << SessionStatus::reconnecting(3) << false;
        QTest::newRow("same reason") << SessionStatus::disconnected(DisconnectReason::timeout)
                                     << SessionStatus::disconnected(DisconnectReason::timeout) << true;
        QTest::newRow("other reason") << SessionStatus::disconnected(DisconnectReason::userInitiated)
                                      << SessionStatus::disconnected(DisconnectReason::serverClosed) << false;
        QTest::newRow("same message") << SessionStatus::failed(QStringLiteral("x"))
                                      << SessionStatus::failed(QStringLiteral("x")) << true;
        QTest::newRow("other message") << SessionStatus::failed(QStringLiteral("x"))
                                       << SessionStatus::failed(QStringLiteral("X")) << false;
        QTest::newRow("failed is not disconnected")
            << SessionStatus::failed(QString()) << SessionStatus::disconnected(DisconnectReason::userInitiated)
            << false;
    }

    void equality()
    {
        QFETCH(SessionStatus, a);
        QFETCH(SessionStatus, b);
        QFETCH(bool, equal);
        // Both operators are checked so that != stays the exact negation of ==.
        QCOMPARE(a == b, equal);
        QCOMPARE(a != b, !equal);
    }

    void changesAreSignalledOnlyWhenTheValueDiffers()
    {
        TerminalSession session(localProfile(std::nullopt));
        QSignalSpy status(&session, &TerminalSession::statusChanged);
        QSignalSpy title(&session, &TerminalSession::titleChanged);
        QSignalSpy directory(&session, &TerminalSession::currentDirectoryChanged);
        QSignalSpy connectedAt(&session, &TerminalSession::connectedAtChanged);

        // A new session is already idle, so this emits nothing. Counts add up across steps: 1
        // after connected twice, then 3 after a, b, b, because b differs from a but then repeats.
        session.setStatus(SessionStatus::idle());
        QCOMPARE(status.count(), 0);
        session.setStatus(SessionStatus::connected());
        session.setStatus(SessionStatus::connected());
        QCOMPARE(status.count(), 1);
        session.setStatus(SessionStatus::failed(QStringLiteral("a")));
        session.setStatus(SessionStatus::failed(QStringLiteral("b")));
        session.setStatus(SessionStatus::failed(QStringLiteral("b")));
        QCOMPARE(status.count(), 3);
        // The signal passes the new status as its first argument.
        QCOMPARE(status.last().first().value<SessionStatus>(), SessionStatus::failed(QStringLiteral("b")));

        // A session without a folder starts titled "Local Shell", so setting that title again
        // emits nothing.
        session.setTitle(QStringLiteral("Local Shell"));
        QCOMPARE(title.count(), 0);
        session.setTitle(QStringLiteral("~"));
        session.setTitle(QStringLiteral("~"));
        QCOMPARE(title.count(), 1);
        QCOMPARE(session.title(), QStringLiteral("~"));

        // The directory starts as nullopt; an empty QString is a value distinct from both nullopt
        // and "/usr/local", so setting it emits (count 2).
        session.setCurrentDirectory(std::nullopt);
        QCOMPARE(directory.count(), 0);
        session.setCurrentDirectory(QStringLiteral("/usr/local"));
        session.setCurrentDirectory(QStringLiteral("/usr/local"));
        QCOMPARE(directory.count(), 1);
        session.setCurrentDirectory(QString());
        QCOMPARE(directory.count(), 2);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The same instant twice emits once; a time one second later emits again and is stored.
        session.setConnectedAt(now);
        session.setConnectedAt(now);
        QCOMPARE(connectedAt.count(), 1);
        session.setConnectedAt(now.addSecs(1));
        QCOMPARE(connectedAt.count(), 2);
        QCOMPARE(session.connectedAt(), std::optional<QDateTime>(now.addSecs(1)));
    }
};

BRISVANE_TEST_MAIN(TestTerminalSession)
#include "tst_terminalsession.moc"
