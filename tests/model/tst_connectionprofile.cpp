/*
 * Checks ConnectionProfile: how authentication types map to and from their exact raw strings, and
 * what a new or default-built profile holds. It also checks which setter calls emit changed, and
 * that a trusted host key is dropped when the address moves. Other cases cover the storage of
 * every field through ObjectStore, including cleared optionals, and rolling back after a save the
 * store refused. Profiles behave as identities: two with the same id and values remain separate
 * objects in hash sets and separate rows in the store.
 */
#include "model/CommandSnippet.h"
#include "model/ConnectionProfile.h"
#include "platform/ObjectStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unordered_set>

class ConnectionProfileTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Every store in this file opens with both entity kinds, so a profile store also holds a
    // snippet table.
    static QList<EntityDescription> schema()
    {
        return {ConnectionProfile::entityDescription(), CommandSnippet::entityDescription()};
    }

private Q_SLOTS:
    void authTypeRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected"); // -1: no value
        QTest::newRow("password") << "password" << int(AuthType::password);
        QTest::newRow("sshKey") << "sshKey" << int(AuthType::sshKey);
        QTest::newRow("local") << "local" << int(AuthType::local);
        // Raw names are matched exactly: any change of case, a leading space or an empty string
        // gives no type.
        QTest::newRow("Password") << "Password" << -1;
        QTest::newRow("sshkey") << "sshkey" << -1;
        QTest::newRow("SSHKEY") << "SSHKEY" << -1;
        QTest::newRow("LOCAL") << "LOCAL" << -1;
        QTest::newRow("padded") << " local" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void authTypeRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const std::optional<AuthType> type = authTypeFromRawValue(raw);
        if (expected < 0) {
            QVERIFY(!type.has_value());
            return;
        }
        QVERIFY(type.has_value());
        QCOMPARE(int(*type), expected);
        // Parsing and printing round-trip: a known type prints back as the same raw string.
        QCOMPARE(authTypeRawValue(*type), raw);
    }

    void allCasesInOrder()
    {
        // allAuthTypes lists the three types in this order.
        QCOMPARE(allAuthTypes(), (QList<AuthType>{AuthType::password, AuthType::sshKey, AuthType::local}));
    }

    void newProfileDefaults()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QUuid id = QUuid::createUuid();
        const auto p = ConnectionProfile::create(id, "web", "example.org", 2222, "deploy", AuthType::sshKey);
        QCOMPARE(p->id(), id);
        QCOMPARE(p->name(), QStringLiteral("web"));
        QCOMPARE(p->host(), QStringLiteral("example.org"));
        QCOMPARE(p->port(), 2222);
        QCOMPARE(p->username(), QStringLiteral("deploy"));
        QCOMPARE(p->authType(), AuthType::sshKey);
        QVERIFY(!p->hostKeyTrusted());
        QCOMPARE(p->keychainPasswordTag(), std::nullopt);
        QCOMPARE(p->keychainKeyTag(), std::nullopt);
        QCOMPARE(p->hostKeyFingerprint(), std::nullopt);
        QCOMPARE(p->lastConnectedAt(), std::nullopt);
        QCOMPARE(p->colorLabel(), std::nullopt);
        QCOMPARE(p->group(), std::nullopt);
        QCOMPARE(p->workingDirectory(), std::nullopt);
        QCOMPARE(p->workingDirectoryURL(), std::nullopt);
        QVERIFY(p->createdAt() >= before);
        QVERIFY(p->createdAt() <= QDateTime::currentDateTimeUtc());
        // A created profile belongs to no store until it is inserted.
        QCOMPARE(p->objectStore(), nullptr);

        // A profile built with no arguments still gets a non-null id, port 22 and password
        // authentication.
        ConnectionProfile blank;
        QVERIFY(!blank.id().isNull());
        QCOMPARE(blank.port(), 22);
        QCOMPARE(blank.authType(), AuthType::password);
        QCOMPARE(blank.name(), QString());
    }

    void settersNotifyOnlyOnChange()
    {
        ConnectionProfile p;
        QSignalSpy changed(&p, &ConnectionProfile::changed);
        p.setHost("a");
        p.setHost("a");
        p.setPort(22);
        p.setKeychainKeyTag(std::nullopt);
        p.setKeychainKeyTag(QStringLiteral("k"));
        p.setKeychainKeyTag(QStringLiteral("k"));
        p.setHostKeyTrusted(true);
        // Three notifications: the first setHost("a"), setKeychainKeyTag("k") and
        // setHostKeyTrusted(true). The repeated host, port 22 (already the default), nullopt over
        // nullopt and the second "k" change nothing and emit nothing.
        QCOMPARE(changed.size(), 3);
        p.setWorkingDirectory(QStringLiteral("/tmp")); // in memory only, not observed
        QCOMPARE(changed.size(), 3);
    }

    // A trusted key belongs to one host and port: moving the profile
    // forgets it, keeping the address keeps it.
    void addressChangeForgetsTheHostKey_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same address") << QStringLiteral("example.org") << qint64(2222) << true;
        QTest::newRow("other host") << QStringLiteral("example.net") << qint64(2222) << false;
        QTest::newRow("other port") << QStringLiteral("example.org") << qint64(22) << false;
        // Hosts compare case-sensitively, so "Example.org" counts as another address and the key
        // is forgotten.
        QTest::newRow("host case") << QStringLiteral("Example.org") << qint64(2222) << false;
    }

    void addressChangeForgetsTheHostKey()
    {
        QFETCH(QString, host);
        QFETCH(qint64, port);
        QFETCH(bool, kept);
        const auto p = ConnectionProfile::create(QUuid::createUuid(), "n", "example.org", 2222, "u",
                                                 AuthType::password);
        // A fingerprint in the form "SHA256:" followed by 43 characters.
        const QString fingerprint = QStringLiteral("SHA256:") + QString(43, QLatin1Char('A'));
        p->trustHostKey(fingerprint);
        QVERIFY(p->hostKeyTrusted());
        // Host and port change in one call, and the trusted key is checked against both together.
        p->setAddress(host, port);
        QCOMPARE(p->host(), host);
        QCOMPARE(p->port(), port);
        QCOMPARE(p->hostKeyTrusted(), kept);
        QCOMPARE(p->hostKeyFingerprint(), kept ? std::optional<QString>(fingerprint) : std::nullopt);

        p->trustHostKey(fingerprint);
        // Forgetting clears both the trusted flag and the stored fingerprint.
        p->forgetHostKey();
        QVERIFY(!p->hostKeyTrusted());
        QCOMPARE(p->hostKeyFingerprint(), std::nullopt);
    }

    void identityNotValues()
    {
        const QUuid id = QUuid::createUuid();
        const auto a = ConnectionProfile::create(id, "n", "h", 22, "u", AuthType::password);
        const auto b = ConnectionProfile::create(id, "n", "h", 22, "u", AuthType::password);
        // Creation times are aligned, so the two profiles differ only as objects.
        b->setCreatedAt(a->createdAt());
        QVERIFY(a != b);
        const ConnectionProfilePtr sameRecord = a;
        QVERIFY(sameRecord == a);
        // Both the standard and the Qt hash set keep a and b apart and treat the copy of a as a
        // itself, giving two entries.
        std::unordered_set<ConnectionProfilePtr> set{a, b, sameRecord};
        QCOMPARE(set.size(), size_t(2));
        const QSet<ConnectionProfilePtr> qset{a, b, sameRecord};
        QCOMPARE(qset.size(), 2);
        QVERIFY(qset.contains(sameRecord));

        const QString path = m_dir.filePath("identity.sqlite");
        {
            ObjectStore store(path, schema());
            store.open();
            store.insert(a);
            store.insert(b);
            store.save();
        }
        ObjectStore store(path, schema());
        store.open();
        const auto first = store.fetch<ConnectionProfile>();
        const auto again = store.fetch<ConnectionProfile>();
        QCOMPARE(first.size(), 2);
        // A second fetch hands back the same objects, in the same order.
        QVERIFY(first[0] == again[0] && first[1] == again[1]);
        QVERIFY(first[0] != first[1]);
        // The store keeps two rows that share one id, since identity is the object and not the id.
        QCOMPARE(first[0]->id(), first[1]->id());
    }

    // Every stored field is written under its own name and read back; the
    // in-memory folder fields are not stored.
    void everyFieldRoundTrips()
    {
        // The roundtrip folder does not exist in the fresh temporary folder, so opening the store
        // has to create it.
        const QString path = m_dir.filePath("roundtrip/Brisvane.sqlite");
        const QUuid id = QUuid::createUuid();
        const QDateTime connected(QDate(2025, 7, 1), QTime(8, 30, 15, 250), Qt::UTC);
        const QDateTime created(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
        {
            ObjectStore store(path, schema());
            store.open();
            // 65535, the highest TCP port, has to survive storage.
            const auto p = ConnectionProfile::create(id, "Prod DB", "db.internal", 65535, "ops", AuthType::local);
            p->setKeychainPasswordTag(QStringLiteral("com.brisvane.password.") + id.toString(QUuid::WithoutBraces));
            // A random key tag, so only its presence is checked after the reload.
            p->setKeychainKeyTag(QUuid::createUuid().toString(QUuid::WithoutBraces));
            p->setHostKeyFingerprint(QStringLiteral("SHA256:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"));
            p->setHostKeyTrusted(true);
            p->setLastConnectedAt(connected);
            p->setCreatedAt(created);
            p->setColorLabel(QStringLiteral("red"));
            p->setGroup(QStringLiteral("Servers"));
            p->setWorkingDirectory(QStringLiteral("/srv/app"));
            p->setWorkingDirectoryURL(QUrl::fromLocalFile(QStringLiteral("/srv/app")));
            store.insert(p);
            store.save();
        }
        ObjectStore store(path, schema());
        store.open();
        const auto all = store.fetch<ConnectionProfile>();
        QCOMPARE(all.size(), 1);
        const ConnectionProfilePtr p = all[0];
        QCOMPARE(p->id(), id);
        QCOMPARE(p->name(), QStringLiteral("Prod DB"));
        QCOMPARE(p->host(), QStringLiteral("db.internal"));
        QCOMPARE(p->port(), 65535);
        QCOMPARE(p->username(), QStringLiteral("ops"));
        QCOMPARE(p->authType(), AuthType::local);
        QCOMPARE(p->keychainPasswordTag(), QStringLiteral("com.brisvane.password.") + id.toString(QUuid::WithoutBraces));
        QVERIFY(p->keychainKeyTag().has_value());
        QCOMPARE(p->hostKeyFingerprint(), QStringLiteral("SHA256:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"));
        QVERIFY(p->hostKeyTrusted());
        QCOMPARE(p->lastConnectedAt(), connected);
        QCOMPARE(p->createdAt(), created);
        QCOMPARE(p->colorLabel(), QStringLiteral("red"));
        QCOMPARE(p->group(), QStringLiteral("Servers"));
        // Working directory fields live only in memory and come back empty from the store.
        QCOMPARE(p->workingDirectory(), std::nullopt);
        QCOMPARE(p->workingDirectoryURL(), std::nullopt);
        // Profiles just fetched carry no pending changes.
        QVERIFY(!store.hasChanges());

        // Clearing the optional fields is stored too.
        p->setKeychainPasswordTag(std::nullopt);
        p->setLastConnectedAt(std::nullopt);
        p->setGroup(std::nullopt);
        store.save();
        // Closing and reopening makes the cleared values come from the file and not from memory.
        store.close();
        store.open();
        // value(0) gives a null pointer when nothing was fetched, which the next check catches.
        const ConnectionProfilePtr q = store.fetch<ConnectionProfile>().value(0);
        QVERIFY(q);
        QCOMPARE(q->keychainPasswordTag(), std::nullopt);
        QCOMPARE(q->lastConnectedAt(), std::nullopt);
        QCOMPARE(q->group(), std::nullopt);
        // The untouched color label keeps its value beside the cleared fields.
        QCOMPARE(q->colorLabel(), QStringLiteral("red"));
    }

    // A failed save leaves the edit pending; rolling the profile back (the
    // editor's Cancel) restores what is stored.
    void cancelAfterFailedSaveRollsBack()
    {
        ObjectStore store(m_dir.filePath("cancel.sqlite"), schema());
        store.open();
        const auto p = ConnectionProfile::create(QUuid::createUuid(), "a", "h", 22, "u", AuthType::password);
        store.insert(p);
        store.save();
        p->setHost(QStringLiteral("other"));
        p->setAuthType(AuthType::sshKey);
        // A store set to query-only makes save throw ObjectStoreError.
        store.setQueryOnly(true);
        QVERIFY_THROWS_EXCEPTION(ObjectStoreError, store.save());
        // After the failed save, the edit is still in the object.
        QCOMPARE(p->host(), QStringLiteral("other"));
        // Rollback restores both edited fields from the store and leaves no pending changes.
        store.rollback(p);
        QCOMPARE(p->host(), QStringLiteral("h"));
        QCOMPARE(p->authType(), AuthType::password);
        QVERIFY(!store.hasChanges());
    }
};

BRISVANE_TEST_MAIN(ConnectionProfileTest)
#include "tst_connectionprofile.moc"
