/*
 * Tests the secret store against a running secret service; initTestCase fails the whole run when
 * none is available. Each test builds a Query from a fresh account name, a synchronizable flag and
 * an access group. It then checks add, load, update and remove by their result codes and removes
 * what it added. KeyringFixture::secretToolCount counts items per account and flag for the checks.
 */
#include "platform/SecretStore.h"
#include "support/KeyringFixture.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using Query = SecretStore::Query;

class TestSecretStore : public QObject
{
    Q_OBJECT

private:
    // One store serves every test; their items stay apart because each test uses its own account.
    SecretStore m_store;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // QFAIL rather than a skip, so a missing service shows as a failure.
        if (!KeyringFixture::secretServiceAvailable(&why))
            QFAIL(qPrintable(why));
    }

    void addFindsTheDuplicateAndUpdateReplacesIt()
    {
        const Query q{KeyringFixture::uniqueAccount(QStringLiteral("store.dup")), false, {}};
        QCOMPARE(m_store.add(q, "first"), int(SecretStore::success));
        // add refuses an item that already exists and reports duplicateItem; update is the call
        // that replaces it.
        QCOMPARE(m_store.add(q, "second"), int(SecretStore::duplicateItem));
        QCOMPARE(m_store.update(q, "second"), int(SecretStore::success));

        QByteArray data;
        QCOMPARE(m_store.load(q, &data), int(SecretStore::success));
        QVERIFY(data == "second");
        // After the update, exactly one item exists for the account.
        QCOMPARE(KeyringFixture::secretToolCount(q.account, false), 1);
        QCOMPARE(m_store.remove(q), int(SecretStore::success));
    }

    void synchronizableValuesAreSeparateItems()
    {
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("store.sync"));
        const Query synced{account, true, {}};
        const Query local{account, false, {}};

        QCOMPARE(m_store.add(synced, "cloud"), int(SecretStore::success));
        QByteArray data;
        // The synchronizable flag is part of the match: with only the synced item stored, every
        // call with the local flag finds nothing.
        QCOMPARE(m_store.load(local, &data), int(SecretStore::itemNotFound));
        QCOMPARE(m_store.update(local, "x"), int(SecretStore::itemNotFound));
        QCOMPARE(m_store.remove(local), int(SecretStore::itemNotFound));
        QCOMPARE(KeyringFixture::secretToolCount(account, true), 1);
        QCOMPARE(KeyringFixture::secretToolCount(account, false), 0);

        QCOMPARE(m_store.add(local, "device"), int(SecretStore::success));
        QCOMPARE(m_store.load(local, &data), int(SecretStore::success));
        QVERIFY(data == "device");
        QCOMPARE(m_store.load(synced, &data), int(SecretStore::success));
        QVERIFY(data == "cloud");

        QCOMPARE(m_store.remove(synced), int(SecretStore::success));
        QCOMPARE(KeyringFixture::secretToolCount(account, true), 0);
        // Removing the synced item leaves the local one in place.
        QCOMPARE(KeyringFixture::secretToolCount(account, false), 1);
        QCOMPARE(m_store.remove(local), int(SecretStore::success));
        // A second remove of the same item reports itemNotFound.
        QCOMPARE(m_store.remove(local), int(SecretStore::itemNotFound));
        QCOMPARE(KeyringFixture::secretToolCount(account, false), 0);
    }

    void bytesComeBackExactly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("nul and high bytes") << QByteArray("\x00\xff\xfe\x80 a\x00", 7);
        QTest::newRow("utf-8 text") << QStringLiteral("pässwörd ключ 🔑").toUtf8();
        QTest::newRow("large") << QByteArray(64 * 1024, 'k');
    }

    void bytesComeBackExactly()
    {
        QFETCH(QByteArray, bytes);
        const Query q{KeyringFixture::uniqueAccount(QStringLiteral("store.bytes")), false, {}};
        QCOMPARE(m_store.add(q, bytes), int(SecretStore::success));
        // Prefilled so that loading the empty secret must replace the contents, not leave them as
        // they were.
        QByteArray data("not yet read");
        QCOMPARE(m_store.load(q, &data), int(SecretStore::success));
        QVERIFY(data == bytes);
        QCOMPARE(m_store.remove(q), int(SecretStore::success));
    }

    void accessGroupNarrowsTheMatch()
    {
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("store.group"));
        const Query groupA{account, false, QStringLiteral("group.a")};
        const Query groupB{account, false, QStringLiteral("group.b")};
        QCOMPARE(m_store.add(groupA, "in a"), int(SecretStore::success));
        QByteArray data;
        // The access group narrows the match: group B finds nothing while only group A holds an
        // item, and adding to B is not a duplicate.
        QCOMPARE(m_store.load(groupB, &data), int(SecretStore::itemNotFound));
        QCOMPARE(m_store.add(groupB, "in b"), int(SecretStore::success));
        QCOMPARE(m_store.load(groupA, &data), int(SecretStore::success));
        QVERIFY(data == "in a");
        QCOMPARE(m_store.remove(groupA), int(SecretStore::success));
        QCOMPARE(m_store.remove(groupB), int(SecretStore::success));
    }
};

BRISVANE_TEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
