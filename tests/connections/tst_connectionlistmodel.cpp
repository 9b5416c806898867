/*
 * Tests ConnectionListModel against a new ObjectStore file for each test, so no test sees
 * another's data. Each test opens a store at a fresh path from m_files and fills it either
 * directly with insert/save or through the model. It then checks the model's profiles(),
 * filteredProfiles() and error(). Data-driven tests pair a _data method, which declares columns
 * and rows, with a test method that QFETCHes one row per run. Write failures come from
 * setQueryOnly(true) on the store, and opening a second ObjectStore on the same file shows what
 * actually reached disk.
 */
#include "connections/ConnectionListModel.h"

#include "model/KeychainService.h"
#include "platform/ObjectStore.h"

#include "support/KeyringFixture.h"
#include "support/ProfileStoreFiles.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A fresh random id per call keeps profiles with equal names distinct. Every profile uses port 22,
// user "alice" and password auth; only the host varies.
ConnectionProfilePtr makeProfile(const QString& name, const QString& host = QStringLiteral("h.example"))
{
    return ConnectionProfile::create(QUuid::createUuid(), name, host, 22, QStringLiteral("alice"),
                                     AuthType::password);
}

// Keeps the model's order, so QCOMPARE on the result checks the sort as well as the contents.
QStringList names(const QList<ConnectionProfilePtr>& profiles)
{
    QStringList result;
    for (const ConnectionProfilePtr& p : profiles)
        result.append(p->name());
    return result;
}

} // namespace

class ConnectionListModelTest : public QObject
{
    Q_OBJECT
private:
    // Supplies a new store path and the schema to each test, so every ObjectStore here starts
    // empty.
    ProfileStoreFiles m_files;

private Q_SLOTS:
    void nameOrder_data();
    void nameOrder();
    void search_data();
    void search();
    void emptyStore();
    void saveInsertsOnceAndReloadsEverywhere();
    void failedSaveKeepsListAndError();
    void failedDeleteIsUndone();
    void deleteRemovesStoredPassword();
};

void ConnectionListModelTest::nameOrder_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("expected");
    // Numbers compare by value and case is ignored, so "A" sorts before "a 9" as a shorter prefix,
    // and "a 9" sorts before "a 10" because 9 < 10.
    QTest::newRow("digits by value, case ignored")
        << QStringList{"b", "A", "a 10", "a 9"} << QStringList{"A", "a 9", "a 10", "b"};
    QTest::newRow("numbers inside names")
        << QStringList{"web12", "web2", "Web1"} << QStringList{"Web1", "web2", "web12"};
    // All three names are equal when case is ignored, so the expected result is the insert order;
    // the sort must be stable.
    QTest::newRow("equal names keep stored order")
        << QStringList{"x", "X", "x"} << QStringList{"x", "X", "x"};
}

void ConnectionListModelTest::nameOrder()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    for (const QString& name : stored) {
        store.insert(makeProfile(name));
        store.save(); // one at a time: the stored order is the insert order
    }
    ConnectionListModel model(store);
    model.loadProfiles();
    QCOMPARE(names(model.profiles()), expected);
}

void ConnectionListModelTest::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty: all") << QString() << QStringList{"alpha", "Prod DB", "web"};
    QTest::newRow("capitals match lower case") << QStringLiteral("ALPHA") << QStringList{"alpha"};
    QTest::newRow("host") << QStringLiteral("prod.internal") << QStringList{"web"};
    QTest::newRow("name or host") << QStringLiteral("prod") << QStringList{"Prod DB", "web"};
    // Every profile has user "alice", so an empty result shows the user name is not matched.
    QTest::newRow("user name is not searched") << QStringLiteral("alice") << QStringList{};
    // Only "Prod DB" has a space in its name or host.
    QTest::newRow("one space") << QStringLiteral(" ") << QStringList{"Prod DB"};
    // With the leading space, " web" matches nothing, which shows the text is used exactly as
    // typed.
    QTest::newRow("not trimmed") << QStringLiteral(" web") << QStringList{};
}

void ConnectionListModelTest::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    store.insert(makeProfile(QStringLiteral("web"), QStringLiteral("web1.prod.internal")));
    store.insert(makeProfile(QStringLiteral("alpha"), QStringLiteral("10.0.0.5")));
    store.insert(makeProfile(QStringLiteral("Prod DB"), QStringLiteral("db.example")));
    store.save();
    ConnectionListModel model(store);
    model.loadProfiles();
    model.setSearchText(search);
    QCOMPARE(names(model.filteredProfiles()), expected);
}

void ConnectionListModelTest::emptyStore()
{
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    ConnectionListModel model(store);
    model.loadProfiles();
    QVERIFY(model.profiles().isEmpty());
    QVERIFY(model.filteredProfiles().isEmpty());
    // An empty store is not an error: error() stays unset.
    QVERIFY(!model.error());
}

void ConnectionListModelTest::saveInsertsOnceAndReloadsEverywhere()
{
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    // Two models on one store stand for two windows showing the same profiles.
    ConnectionListModel window1(store);
    ConnectionListModel window2(store);
    window1.loadProfiles();
    window2.loadProfiles();
    // "m" goes straight into the store, not through either model, yet the models list it after the
    // next save.
    store.insert(makeProfile(QStringLiteral("m")));
    store.save();

    const ConnectionProfilePtr added = makeProfile(QStringLiteral("b"));
    QVERIFY(window1.saveProfile(added));
    QCOMPARE(names(window1.profiles()), (QStringList{"b", "m"}));
    // The other window's list follows the store without being asked.
    QCOMPARE(names(window2.profiles()), (QStringList{"b", "m"}));
    // Saving the same profile again updates it in place, so the count stays at 2.
    QVERIFY(window1.saveProfile(added));
    QCOMPARE(window1.profiles().size(), 2);

    // A second store on the same file checks what was written to disk, not what is held in memory.
    ObjectStore reopened(store.filePath(), ProfileStoreFiles::schema());
    reopened.open();
    QCOMPARE(reopened.fetch<ConnectionProfile>().size(), 2);
}

void ConnectionListModelTest::failedSaveKeepsListAndError()
{
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    ConnectionListModel model(store);
    QVERIFY(model.saveProfile(makeProfile(QStringLiteral("kept"))));
    // A query-only store rejects writes, so the next save must fail and set a non-empty error.
    store.setQueryOnly(true);
    QVERIFY(!model.saveProfile(makeProfile(QStringLiteral("lost"))));
    QVERIFY(model.error());
    QVERIFY(!model.error()->isEmpty());
    store.setQueryOnly(false);
    // A later successful save clears the error.
    QVERIFY(model.saveProfile(makeProfile(QStringLiteral("again"))));
    QVERIFY(!model.error());
}

void ConnectionListModelTest::failedDeleteIsUndone()
{
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    ConnectionListModel model(store);
    const ConnectionProfilePtr doomed = makeProfile(QStringLiteral("doomed"));
    QVERIFY(model.saveProfile(doomed));
    store.setQueryOnly(true);
    // The delete fails on the read-only store, and the model still lists the profile afterwards.
    QVERIFY(!model.deleteProfile(doomed));
    QVERIFY(model.error());
    QCOMPARE(names(model.profiles()), QStringList{"doomed"});
    store.setQueryOnly(false);

    // The next unrelated save must not carry the failed delete out.
    QVERIFY(model.saveProfile(makeProfile(QStringLiteral("other"))));
    QCOMPARE(names(model.profiles()), (QStringList{"doomed", "other"}));
    ObjectStore reopened(store.filePath(), ProfileStoreFiles::schema());
    reopened.open();
    // Two stored profiles show that "doomed" was never removed on disk.
    QCOMPARE(reopened.fetch<ConnectionProfile>().size(), 2);
}

void ConnectionListModelTest::deleteRemovesStoredPassword()
{
    QString why;
    // Skips with the reason in `why` when no secret service is reachable.
    if (!KeyringFixture::secretServiceAvailable(&why))
        QSKIP(qPrintable(why));
    ObjectStore store(m_files.freshPath(), ProfileStoreFiles::schema());
    store.open();
    KeychainService keychain;
    ConnectionListModel model(store, &keychain);

    const ConnectionProfilePtr profile = makeProfile(QStringLiteral("with password"));
    // waitForFinished blocks until the password is stored, so the count check below sees it.
    keychain.savePassword(QStringLiteral("not-a-real-secret"), profile->id()).waitForFinished();
    const QString account = KeychainService::passwordAccount(profile->id());
    // The tag ties the profile to its keychain account, which lets deleteProfile find the password
    // to remove.
    profile->setKeychainPasswordTag(account);
    QVERIFY(model.saveProfile(profile));
    QCOMPARE(KeyringFixture::secretToolCount(account, true), 1);

    QVERIFY(model.deleteProfile(profile));
    QVERIFY(model.profiles().isEmpty());
    // Polls for up to 10 seconds, because the password may be removed after deleteProfile returns.
    QTRY_COMPARE_WITH_TIMEOUT(KeyringFixture::secretToolCount(account, true), 0, 10000);
}

BRISVANE_TEST_MAIN(ConnectionListModelTest)
#include "tst_connectionlistmodel.moc"
