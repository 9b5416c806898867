/*
 * Tests KeychainService against a live Secret Service keyring, checking each result by reading the
 * keyring back through KeyringFixture rather than trusting the service alone. Each test uses an
 * account from uniqueAccount or a fresh key UUID, saves through the service, counts or labels the
 * stored items with secretToolCount and secretToolLabels, and deletes what it made. The
 * synchronizable flag picks one of two separate item sets for the same account, so most checks
 * count both sets. Results are read by blocking on futures, and failures are taken either with
 * failureOf or by catching the KeychainError that result() rethrows.
 */
#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/SSHKey.h"
#include "model/UuidText.h"
#include "support/KeyringFixture.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QtTest>

using KeyringFixture::failureOf;
using KeyringFixture::secretToolCount;
using KeyringFixture::uniqueAccount;

// These declarations let AuthType and optional byte arrays travel as QTest data columns, which
// credentialForProfile_data needs.
Q_DECLARE_METATYPE(AuthType)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// What a credential holds, as text for comparing (secrets are test values).
QString describe(const SSHCredential& credential)
{
    // A credential holds either a password payload or a private-key payload, so when there is no
    // password the key payload is read.
    if (const auto* p = credential.passwordPayload())
        return credential.username() + QStringLiteral(" password:") + QString::fromUtf8(p->password->view());
    const auto* k = credential.privateKeyPayload();
    // Worked example: user alice with key text KEY and passphrase pp gives "alice key:KEY
    // passphrase:pp". An absent passphrase gives "no passphrase", and an empty one gives
    // "passphrase:" with nothing after it, which keeps those two cases apart.
    return credential.username() + QStringLiteral(" key:") + QString::fromUtf8(k->pemData->view())
        + (k->passphrase ? QStringLiteral(" passphrase:") + QString::fromUtf8(k->passphrase->view())
                         : QStringLiteral(" no passphrase"));
}

} // namespace

class TestKeychainService : public QObject
{
    Q_OBJECT

private:
    // Uses the default group and is paired with uniqueAccount names, so items left behind by other
    // runs cannot match.
    KeychainService m_keychain;
    // For the fixed account names: a group of its own keeps this run's items
    // apart from any other test's.
    KeychainService m_isolated{QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::Id128)};

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // Every test needs a reachable keyring, so the whole case fails with the fixture's reason
        // instead of passing silently.
        if (!KeyringFixture::secretServiceAvailable(&why))
            QFAIL(qPrintable(why));
    }

    void savingTwiceKeepsOneItemWithTheSecondData_data()
    {
        QTest::addColumn<bool>("synchronizable");
        QTest::newRow("synchronizable") << true;
        QTest::newRow("device only") << false;
    }

    // The second save to the same account and flag replaces the first. Counting under both flags
    // shows it neither duplicates the item nor spills into the other set, and the final delete
    // returning true shows the single item really existed.
    void savingTwiceKeepsOneItemWithTheSecondData()
    {
        QFETCH(bool, synchronizable);
        const QString account = uniqueAccount(QStringLiteral("kc.twice"));
        m_keychain.save("first", account, false, synchronizable).waitForFinished();
        m_keychain.save("second", account, false, synchronizable).waitForFinished();
        QVERIFY(m_keychain.load(account, synchronizable).result() == "second");
        QCOMPARE(secretToolCount(account, synchronizable), 1);
        QCOMPARE(secretToolCount(account, !synchronizable), 0);
        QCOMPARE(m_keychain.deleteItem(account, synchronizable).result(), true);
    }

    void synchronizableAndDeviceItemsAreSeparate()
    {
        const QString account = uniqueAccount(QStringLiteral("kc.namespaces"));
        m_keychain.save("cloud", account, false, true).waitForFinished();

        // The item was saved only as synchronizable, so the device-only lookup misses. Load fails
        // with itemNotFound, while delete reports the miss as false rather than as an error.
        const auto missing = failureOf<KeychainError>(m_keychain.load(account, false));
        QVERIFY(missing);
        QCOMPARE(missing->description(), QStringLiteral("Keyring item not found"));
        QCOMPARE(m_keychain.deleteItem(account, false).result(), false);
        QCOMPARE(secretToolCount(account, true), 1);

        QCOMPARE(m_keychain.deleteItem(account, true).result(), true);
        // A second delete returns false, so deleting an absent item is not treated as a failure.
        QCOMPARE(m_keychain.deleteItem(account, true).result(), false);
        QCOMPARE(secretToolCount(account, true), 0);
    }

    void biometryItemsStayOnThisDevice()
    {
        const QString account = uniqueAccount(QStringLiteral("kc.biometry"));
        // The third argument requests biometric protection. Even with synchronizable true, the
        // item lands only in the device-only set, which is why the load and delete below pass
        // false.
        m_keychain.save("guarded", account, true, true).waitForFinished();
        QCOMPARE(secretToolCount(account, false), 1);
        QCOMPARE(secretToolCount(account, true), 0);
        QVERIFY(m_keychain.load(account, false).result() == "guarded");
        QCOMPARE(m_keychain.deleteItem(account, false).result(), true);
    }

    void profilePasswordIsSynchronizableUtf8()
    {
        const QUuid profileID = QUuid::createUuid();
        const QString account = KeychainService::passwordAccount(profileID);
        QCOMPARE(account, QStringLiteral("com.brisvane.password.") + uuidText(profileID));
        // uuidText gives the UUID without braces and in upper case; the key tests below build
        // their account names the same way.
        QVERIFY(account.endsWith(profileID.toString(QUuid::WithoutBraces).toUpper()));

        const QString password = QStringLiteral("pä$$wörd 🔑");
        // savePassword stores the UTF-8 bytes as a synchronizable item, and its third argument
        // only feeds the readable label.
        m_keychain.savePassword(password, profileID, QStringLiteral("deploy@example.org")).waitForFinished();
        QVERIFY(m_keychain.load(account, true).result() == password.toUtf8());
        QCOMPARE(secretToolCount(account, true), 1);
        // A label a person can read; the item is still found by its account.
        QCOMPARE(KeyringFixture::secretToolLabels(account, true),
                 QStringList{QStringLiteral("Brisvane password for deploy@example.org")});
        QCOMPARE(secretToolCount(account, false), 0);
        m_keychain.deleteItem(account, true).waitForFinished();

        // Text with no UTF-8 form is refused before anything is stored.
        const QString broken = QStringLiteral("abc") + QChar(0xD800);
        // A lone surrogate cannot be encoded as UTF-8. savePassword must fail with unexpectedData,
        // and the count below shows nothing was written.
        const auto error = failureOf<KeychainError>(m_keychain.savePassword(broken, profileID));
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("Unexpected data format in keyring"));
        QCOMPARE(secretToolCount(account, true), 0);
    }

    void localTerminalPassword()
    {
        // The account name is fixed rather than unique, so this test uses m_isolated to stay clear
        // of other runs.
        const QString account = KeychainService::localTerminalPasswordAccount();
        QCOMPARE(account, QStringLiteral("com.brisvane.localTerminal.password"));
        QCOMPARE(m_isolated.hasLocalTerminalPassword().result(), false);

        // An empty password counts.
        m_isolated.saveLocalTerminalPassword(QString()).waitForFinished();
        // Presence is what counts: after an empty password is saved, hasLocalTerminalPassword is
        // true.
        QCOMPARE(m_isolated.hasLocalTerminalPassword().result(), true);
        m_isolated.saveLocalTerminalPassword(QStringLiteral("login-pw")).waitForFinished();
        QVERIFY(m_isolated.load(account, false).result() == "login-pw");
        // The password is kept device-only, so looking it up in the synchronizable set fails.
        QVERIFY(failureOf<KeychainError>(m_isolated.load(account, true)));

        // Bytes that are not UTF-8 are no password.
        m_isolated.save(QByteArray("\xff\xfe", 2), account, false, false).waitForFinished();
        QCOMPARE(m_isolated.hasLocalTerminalPassword().result(), false);
        QCOMPARE(m_isolated.deleteItem(account, false).result(), true);
        QCOMPARE(m_isolated.hasLocalTerminalPassword().result(), false);
    }

    // The rows cover three passphrase cases: absent, empty and non-empty. An empty passphrase
    // still counts as present and gets its own item.
    void keyAndPassphraseItems_data()
    {
        QTest::addColumn<std::optional<QString>>("passphrase");
        QTest::newRow("no passphrase") << std::optional<QString>();
        QTest::newRow("empty passphrase") << std::optional<QString>(QString());
        QTest::newRow("passphrase") << std::optional<QString>(QStringLiteral("open sesame"));
    }

    void keyAndPassphraseItems()
    {
        QFETCH(std::optional<QString>, passphrase);
        const QUuid keyID = QUuid::createUuid();
        // The key and its passphrase are stored device-only under two accounts derived from the
        // key UUID. The label trims the spaces from " Work key ".
        m_keychain.saveSSHKey("-----KEY TEXT-----", keyID, passphrase, QStringLiteral(" Work key ")).waitForFinished();

        const QString keyAccount = QStringLiteral("com.brisvane.sshkey.") + uuidText(keyID);
        const QString passAccount = QStringLiteral("com.brisvane.sshkey.passphrase.") + uuidText(keyID);
        QCOMPARE(secretToolCount(keyAccount, false), 1);
        QCOMPARE(secretToolCount(passAccount, false), passphrase ? 1 : 0);
        QCOMPARE(KeyringFixture::secretToolLabels(keyAccount, false),
                 QStringList{QStringLiteral("Brisvane SSH key “Work key”")});
        if (passphrase) {
            QCOMPARE(KeyringFixture::secretToolLabels(passAccount, false),
                     QStringList{QStringLiteral("Brisvane SSH key passphrase for “Work key”")});
        }
        QVERIFY(m_keychain.load(keyAccount, false).result() == "-----KEY TEXT-----");
        // loadPassphrase must return exactly what was saved, keeping an empty passphrase distinct
        // from no passphrase.
        QVERIFY(m_keychain.loadPassphrase(keyID).result() == passphrase);

        // deleteSSHKey removes both items. Afterwards loadPassphrase yields nullopt instead of
        // failing.
        m_keychain.deleteSSHKey(keyID).waitForFinished();
        QCOMPARE(secretToolCount(keyAccount, false), 0);
        QCOMPARE(secretToolCount(passAccount, false), 0);
        QCOMPARE(m_keychain.loadPassphrase(keyID).result(), std::nullopt);
    }

    // The rows spell out how credential() resolves each AuthType. For password, the synchronizable
    // item is read before the device item, and an item that is not UTF-8 is skipped. For sshKey,
    // only the key tag is used; it must parse as a UUID in either case. For local, a valid key tag
    // wins over the password, a tag that is not a UUID falls back to the password, only the device
    // item is read, and a valid tag with no stored key gives notFound.
    void credentialForProfile_data()
    {
        QTest::addColumn<AuthType>("authType");
        QTest::addColumn<QString>("passwordTag"); // "", "account"
        QTest::addColumn<QString>("keyTag");      // "", "key", "key lower", "not a uuid", "no key item"
        QTest::addColumn<std::optional<QByteArray>>("synchronizedItem");
        QTest::addColumn<std::optional<QByteArray>>("deviceItem");
        QTest::addColumn<std::optional<QString>>("keyPassphrase");
        QTest::addColumn<QString>("expected");

        const std::optional<QByteArray> none;
        const std::optional<QByteArray> cloud("cloud-pw");
        const std::optional<QByteArray> device("device-pw");
        // These two bytes are not valid UTF-8, which tests the fallback from the synchronizable
        // item to the device item.
        const std::optional<QByteArray> notUtf8(QByteArray("\xc3\x28", 2));
        const std::optional<QString> noPass;
        const QString notFound = QStringLiteral("Keyring item not found");
        const QString unexpected = QStringLiteral("Unexpected data format in keyring");

        QTest::newRow("password: no tag") << AuthType::password << "" << "" << cloud << device << noPass << notFound;
        QTest::newRow("password: synchronizable first") << AuthType::password << "account" << "" << cloud << device << noPass << "alice password:cloud-pw";
        QTest::newRow("password: device item only") << AuthType::password << "account" << "" << none << device << noPass << "alice password:device-pw";
        QTest::newRow("password: synchronizable not UTF-8") << AuthType::password << "account" << "" << notUtf8 << device << noPass << "alice password:device-pw";
        QTest::newRow("password: no items") << AuthType::password << "account" << "" << none << none << noPass << notFound;
        QTest::newRow("password: device not UTF-8") << AuthType::password << "account" << "" << notUtf8 << notUtf8 << noPass << unexpected;
        QTest::newRow("password: empty password") << AuthType::password << "account" << "" << std::optional<QByteArray>(QByteArray("")) << none << noPass << "alice password:";

        // sshKey ignores the password tag entirely, so even with a stored password the result is
        // notFound.
        QTest::newRow("key: no tag") << AuthType::sshKey << "account" << "" << cloud << none << noPass << notFound;
        QTest::newRow("key: tag not a UUID") << AuthType::sshKey << "" << "not a uuid" << none << none << noPass << unexpected;
        QTest::newRow("key: no key item") << AuthType::sshKey << "" << "no key item" << none << none << noPass << notFound;
        QTest::newRow("key: without passphrase") << AuthType::sshKey << "" << "key" << none << none << noPass << "alice key:KEY no passphrase";
        QTest::newRow("key: empty passphrase") << AuthType::sshKey << "" << "key" << none << none << std::optional<QString>(QString()) << "alice key:KEY passphrase:";
        QTest::newRow("key: passphrase") << AuthType::sshKey << "" << "key" << none << none << std::optional<QString>(QStringLiteral("pp")) << "alice key:KEY passphrase:pp";
        QTest::newRow("key: lower-case tag") << AuthType::sshKey << "" << "key lower" << none << none << noPass << "alice key:KEY no passphrase";

        QTest::newRow("local: key tag") << AuthType::local << "account" << "key" << none << device << std::optional<QString>(QStringLiteral("pp")) << "alice key:KEY passphrase:pp";
        QTest::newRow("local: bad key tag, password") << AuthType::local << "account" << "not a uuid" << none << device << noPass << "alice password:device-pw";
        QTest::newRow("local: password") << AuthType::local << "account" << "" << cloud << device << noPass << "alice password:device-pw";
        QTest::newRow("local: synchronizable item ignored") << AuthType::local << "account" << "" << cloud << none << noPass << notFound;
        QTest::newRow("local: password not UTF-8") << AuthType::local << "account" << "" << none << notUtf8 << noPass << unexpected;
        QTest::newRow("local: no tags") << AuthType::local << "" << "" << cloud << device << noPass << notFound;
        QTest::newRow("local: key tag without key item") << AuthType::local << "account" << "no key item" << none << device << noPass << notFound;
    }

    void credentialForProfile()
    {
        QFETCH(AuthType, authType);
        QFETCH(QString, passwordTag);
        QFETCH(QString, keyTag);
        QFETCH(std::optional<QByteArray>, synchronizedItem);
        QFETCH(std::optional<QByteArray>, deviceItem);
        QFETCH(std::optional<QString>, keyPassphrase);
        QFETCH(QString, expected);

        const QString account = uniqueAccount(QStringLiteral("kc.credential"));
        const QUuid keyID = QUuid::createUuid();
        if (synchronizedItem)
            m_keychain.save(*synchronizedItem, account, false, true).waitForFinished();
        if (deviceItem)
            m_keychain.save(*deviceItem, account, false, false).waitForFinished();
        // The prefix check matches "key" and "key lower" but not "no key item", so only those two
        // rows store a key.
        if (keyTag.startsWith(QLatin1String("key")))
            m_keychain.saveSSHKey("KEY", keyID, keyPassphrase).waitForFinished();

        ConnectionProfile profile(QUuid::createUuid(), QStringLiteral("p"), QStringLiteral("127.0.0.1"),
                                  22, QStringLiteral("alice"), authType);
        if (passwordTag == QLatin1String("account"))
            profile.setKeychainPasswordTag(account);
        // "no key item" points at a fresh UUID that has nothing stored under it, and any other
        // non-empty text is set as the tag unchanged.
        if (keyTag == QLatin1String("key"))
            profile.setKeychainKeyTag(uuidText(keyID));
        else if (keyTag == QLatin1String("key lower"))
            profile.setKeychainKeyTag(uuidText(keyID).toLower());
        else if (keyTag == QLatin1String("no key item"))
            profile.setKeychainKeyTag(uuidText(QUuid::createUuid()));
        else if (!keyTag.isEmpty())
            profile.setKeychainKeyTag(keyTag);

        QString actual;
        QFuture<SSHCredential> future = m_keychain.credential(profile);
        // result() rethrows the KeychainError carried by the future, so successes and failures
        // both reduce to one string to compare.
        try {
            actual = describe(future.result());
        } catch (const KeychainError& error) {
            actual = error.description();
        }
        // Cleanup runs before QCOMPARE because a failed comparison returns from the function and
        // would otherwise leave items in the keyring.
        m_keychain.deleteItem(account, true).waitForFinished();
        m_keychain.deleteItem(account, false).waitForFinished();
        m_keychain.deleteSSHKey(keyID).waitForFinished();
        // Test values only: no real secret is printed on a failure.
        QCOMPARE(actual, expected);
    }

    void resultsContinueOnTheCallersThread()
    {
        const QString account = uniqueAccount(QStringLiteral("kc.thread"));
        QObject context;
        bool onMainThread = false;
        QString errorText;
        bool done = false;
        // The account was never saved, so the load fails. Passing context to then and onFailed
        // makes the handlers run on the context's thread, which is this test's thread.
        m_keychain.load(account, false)
            .then(&context, [&](const QByteArray&) { done = true; })
            .onFailed(&context, [&](const KeychainError& error) {
                onMainThread = QThread::currentThread() == context.thread();
                errorText = error.description();
                done = true;
            });
        // The handlers arrive through the event loop, so the wait must spin it. QTRY does that for
        // up to 10000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(onMainThread);
        QCOMPARE(errorText, QStringLiteral("Keyring item not found"));
    }

    void operationsRunInTheOrderCalled()
    {
        const QString account = uniqueAccount(QStringLiteral("kc.order"));
        QList<QFuture<void>> saves;
        // All 20 saves are queued without waiting. The load returning "19" only holds if the
        // operations run in the order they were called, and the deletion after the load still
        // finds the item.
        for (int i = 0; i < 20; ++i)
            saves.append(m_keychain.save(QByteArray::number(i), account, false, false));
        QFuture<QByteArray> last = m_keychain.load(account, false);
        QFuture<bool> removed = m_keychain.deleteItem(account, false);
        QVERIFY(last.result() == "19");
        QCOMPARE(removed.result(), true);
        for (auto& save : saves)
            QVERIFY(save.isFinished());
    }

    void errorTexts()
    {
        // Each status code is appended to its description unchanged.
        QCOMPARE(KeychainError::saveFailed(-25291).description(), QStringLiteral("Keyring save failed: -25291"));
        QCOMPARE(KeychainError::loadFailed(-25308).description(), QStringLiteral("Keyring load failed: -25308"));
        QCOMPARE(KeychainError::deleteFailed(-26276).description(), QStringLiteral("Keyring delete failed: -26276"));
        QCOMPARE(KeychainError::itemNotFound().description(), QStringLiteral("Keyring item not found"));
        QCOMPARE(KeychainError::unexpectedData().description(), QStringLiteral("Unexpected data format in keyring"));
        QCOMPARE(KeychainError::authFailed().description(), QStringLiteral("Biometric authentication failed"));
    }
};

BRISVANE_TEST_MAIN(TestKeychainService)
#include "tst_keychainservice.moc"
