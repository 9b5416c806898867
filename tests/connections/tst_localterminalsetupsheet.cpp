/*
 * Checks the local terminal setup sheet against the system keyring and a settings file made fresh
 * for each test: which field combinations enable Save, that saving with a key keeps an earlier
 * host-key fingerprint and stored password, that a password is stored exactly as typed and
 * recognised later, and that Escape and Cancel only call the cancel callback. Each test gives the
 * sheet its keychain, key store and defaults, then waits for loadState before editing any field.
 * Tests that need a Secret Service skip without one, while the cancel and screenshot tests still
 * run.
 */
#include "connections/LocalTerminalSetupSheet.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "platform/UserDefaults.h"

#include "support/KeyringFixture.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Authentication = LocalTerminalConfiguration::Authentication;

namespace {

// Blocks on the future and returns its value; the void-returning calls below are turned into
// QFuture<bool> with then() so that they come here.
template <typename T>
T wait(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// Spins the event loop in 5 ms steps instead of blocking, so work that finishes on this thread can
// run; it records a failure if 15 s pass first.
void wait(QFuture<void> future)
{
    QDeadlineTimer deadline(15000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    QVERIFY(future.isFinished());
}

void retype(QWidget& sheet, const char* field, const QString& text)
{
    auto* edit = sheet.findChild<QLineEdit*>(QLatin1String(field));
    edit->setText(text);
    // setText alone does not emit textEdited, which only fires for user edits, so the signal is
    // emitted by hand as if the user had typed.
    Q_EMIT edit->textEdited(text);
}

} // namespace

class LocalTerminalSetupSheetTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_counter = 0;
    // Each call names a new file in the shared temporary directory, e.g. settings1.conf and then
    // settings2.conf, so no test sees settings another test wrote.
    QString freshSettings() { return m_dir.filePath(QStringLiteral("settings%1.conf").arg(++m_counter)); }

private Q_SLOTS:
    void initTestCase();
    void saveEnabled_data();
    void saveEnabled();
    void keySaveKeepsHostKeyAndPassword();
    void passwordStoredAsTyped();
    void cancelOnlyTellsThePresenter();
    void screenshot();

private:
    std::unique_ptr<KeychainService> m_keychain;
    // Set in initTestCase instead of skipping the whole case there, so tests that do not touch the
    // keyring still run without one.
    bool m_hasKeyring = false;
};

void LocalTerminalSetupSheetTest::initTestCase()
{
    QString why;
    m_hasKeyring = KeyringFixture::secretServiceAvailable(&why);
    m_keychain = std::make_unique<KeychainService>();
}

void LocalTerminalSetupSheetTest::saveEnabled_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<int>("method"); // 0 password, 1 key
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("keySelected");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("password typed") << QStringLiteral("me") << 0 << QStringLiteral("p") << false << true;
    QTest::newRow("blank user") << QStringLiteral("   ") << 0 << QStringLiteral("p") << false << false;
    // The password item is deleted before each row, so this row has neither a stored password nor
    // a typed one.
    QTest::newRow("no password stored or typed") << QStringLiteral("me") << 0 << QString() << false << false;
    QTest::newRow("key chosen") << QStringLiteral("me") << 1 << QString() << true << true;
    // A typed password does not enable Save once key authentication is chosen.
    QTest::newRow("no key") << QStringLiteral("me") << 1 << QStringLiteral("p") << false << false;
}

void LocalTerminalSetupSheetTest::saveEnabled()
{
    QFETCH(QString, username);
    QFETCH(int, method);
    QFETCH(QString, password);
    QFETCH(bool, keySelected);
    QFETCH(bool, enabled);
    if (!m_hasKeyring)
        QSKIP("no Secret Service");
    // Without this, a password left by an earlier test would make hasStoredPassword true and
    // enable Save in the rows that expect it disabled.
    wait(m_keychain->deleteItem(LocalTerminalConfiguration::passwordAccount, false));
    UserDefaults defaults(freshSettings());
    QTemporaryDir keys;
    SSHKeyStore store(*m_keychain, keys.path());
    LocalTerminalSetupSheet sheet([] {}, [] {});
    sheet.setKeychain(m_keychain.get());
    sheet.setKeyStore(&store);
    sheet.setUserDefaults(&defaults);
    wait(sheet.loadState());
    QVERIFY(!sheet.hasStoredPassword());
    retype(sheet, "usernameField", username);
    retype(sheet, "passwordField", password);
    sheet.setAuthentication(method == 0 ? Authentication::password : Authentication::sshKey);
    // A random ID that the store does not hold is enough here: canSave only looks at whether some
    // key is selected.
    sheet.setSelectedKeyID(keySelected ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt);
    QCOMPARE(sheet.canSave(), enabled);
    QCOMPARE(sheet.findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled(), enabled);
}

void LocalTerminalSetupSheetTest::keySaveKeepsHostKeyAndPassword()
{
    if (!m_hasKeyring)
        QSKIP("no Secret Service");
    UserDefaults defaults(freshSettings());
    // Preset so the test can show that saving with a key leaves the trusted fingerprint in place.
    defaults.setString(LocalTerminalConfiguration::hostKeyFingerprintKey, QStringLiteral("SHA256:kept"));
    // Stores a password first; after the key save, exactly one item must still be under that
    // account.
    wait(m_keychain->saveLocalTerminalPassword(QStringLiteral("earlier")).then([] { return true; }));
    QTemporaryDir keys;
    SSHKeyStore store(*m_keychain, keys.path());
    const QString pem = KeyringFixture::generatePrivateKey(keys.path(), {"-t", "ed25519"}, QString());
    const SSHKey key = wait(store.importKey(pem, QStringLiteral("k"), std::nullopt));

    int completed = 0;
    LocalTerminalSetupSheet sheet([&completed] { ++completed; }, [] {});
    sheet.setKeychain(m_keychain.get());
    sheet.setKeyStore(&store);
    sheet.setUserDefaults(&defaults);
    wait(sheet.loadState());
    QVERIFY(sheet.hasStoredPassword());
    QCOMPARE(sheet.availableKeys().size(), 1);
    // Leading and trailing blanks and the newline are trimmed on save, giving "alice".
    retype(sheet, "usernameField", QStringLiteral("  alice \n"));
    sheet.setAuthentication(Authentication::sshKey);
    // Switching by hand selects nothing by itself.
    QVERIFY(!sheet.selectedKeyID());
    QVERIFY(!sheet.canSave());
    sheet.setSelectedKeyID(key.id());
    sheet.save();
    // The completion callback has already run once while the sheet still reports that it is
    // saving.
    QCOMPARE(completed, 1);
    QVERIFY(sheet.isSaving());

    const LocalTerminalConfiguration saved = LocalTerminalConfiguration::load(defaults);
    QCOMPARE(saved.username, QStringLiteral("alice"));
    QCOMPARE(saved.authentication, Authentication::sshKey);
    QCOMPARE(saved.keyID, std::optional<QUuid>(key.id()));
    QCOMPARE(saved.hostKeyFingerprint, std::optional<QString>(QStringLiteral("SHA256:kept")));
    QVERIFY(saved.isConfigured);
    QCOMPARE(KeyringFixture::secretToolCount(LocalTerminalConfiguration::passwordAccount, false), 1);
    wait(store.deleteKey(key.id()).then([] { return true; }));
}

void LocalTerminalSetupSheetTest::passwordStoredAsTyped()
{
    if (!m_hasKeyring)
        QSKIP("no Secret Service");
    wait(m_keychain->deleteItem(LocalTerminalConfiguration::passwordAccount, false));
    UserDefaults defaults(freshSettings());
    // A stale key ID in the settings; saving with a password must remove the entry, not just
    // ignore it.
    defaults.setString(LocalTerminalConfiguration::keyIDKey, uuidText(QUuid::createUuid()));
    int completed = 0;
    LocalTerminalSetupSheet sheet([&completed] { ++completed; }, [] {});
    sheet.setKeychain(m_keychain.get());
    sheet.setUserDefaults(&defaults);
    QTemporaryDir keys;
    SSHKeyStore store(*m_keychain, keys.path());
    sheet.setKeyStore(&store);
    wait(sheet.loadState());
    retype(sheet, "usernameField", QStringLiteral("bob"));
    // Unlike the username, the password keeps its surrounding blanks byte for byte.
    retype(sheet, "passwordField", QStringLiteral(" blanks around "));
    sheet.save();
    // Waits up to 10 s because this save finishes only after the keychain write.
    QTRY_COMPARE_WITH_TIMEOUT(completed, 1, 10000);
    const QByteArray stored = wait(m_keychain->load(LocalTerminalConfiguration::passwordAccount, false));
    QVERIFY(stored == QByteArrayLiteral(" blanks around "));
    const LocalTerminalConfiguration saved = LocalTerminalConfiguration::load(defaults);
    QCOMPARE(saved.authentication, Authentication::password);
    QVERIFY(!saved.keyID);
    QVERIFY(!defaults.contains(LocalTerminalConfiguration::keyIDKey));

    // Shown again, it knows the password is there and needs none typed.
    LocalTerminalSetupSheet again([] {}, [] {});
    again.setKeychain(m_keychain.get());
    again.setUserDefaults(&defaults);
    again.setKeyStore(&store);
    wait(again.loadState());
    QVERIFY(again.hasStoredPassword());
    QCOMPARE(again.username(), QStringLiteral("bob"));
    QVERIFY(again.canSave());
    QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("passwordField"))->placeholderText(),
             QStringLiteral("Saved — leave blank to keep"));
}

void LocalTerminalSetupSheetTest::cancelOnlyTellsThePresenter()
{
    UserDefaults defaults(freshSettings());
    int cancelled = 0;
    LocalTerminalSetupSheet sheet([] {}, [&cancelled] { ++cancelled; });
    sheet.setUserDefaults(&defaults);
    sheet.show();
    // Escape goes through the same cancel callback as the Cancel button; the sheet does not close
    // itself.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QCOMPARE(cancelled, 1);
    QVERIFY(sheet.isVisible()); // the presenter removes it
    sheet.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QCOMPARE(cancelled, 2);
    // Cancelling never marks the local terminal as configured.
    QVERIFY(!defaults.contains(LocalTerminalConfiguration::configuredKey));
}

void LocalTerminalSetupSheetTest::screenshot()
{
    UserDefaults defaults(freshSettings());
    QTemporaryDir keys;
    SSHKeyStore store(*m_keychain, keys.path());
    LocalTerminalSetupSheet sheet([] {}, [] {});
    sheet.setUserDefaults(&defaults);
    sheet.setKeyStore(&store);
    sheet.setKeychain(m_keychain.get());
    // Showing the sheet starts loading, so the spy waits for stateLoaded before the screenshot is
    // taken.
    QSignalSpy loaded(&sheet, &LocalTerminalSetupSheet::stateLoaded);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    QVERIFY(saveScreenshot(&sheet, QStringLiteral("local-terminal-setup.png")));
}

BRISVANE_TEST_MAIN(LocalTerminalSetupSheetTest)
#include "tst_localterminalsetupsheet.moc"
