#include "settings/AISettingsView.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeySetupView.h"
#include "settings/KeyManagementView.h"

#include "support/KeyringFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The settings when the keyring daemon goes away while they are open: the
// API key sheet and the SSH key list show the failure and lose nothing, and
// work again once the daemon is back. A real keyring daemon runs on a bus of
// this program's own (so the program has its own test binary: the bus is
// chosen once per process), and the tests stop it between two actions.
class SettingsKeyringStoppedTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<ThemeStore> m_themeStore;

    SettingsEnvironment environment(KeychainService& keychain, SSHKeyStore* keyStore = nullptr)
    {
        SettingsEnvironment env;
        env.defaults = m_defaults.get();
        env.themeStore = m_themeStore.get();
        env.keychain = &keychain;
        env.keyStore = keyStore;
        return env;
    }

    // Opens the key sheet from the tab, types the key and presses Save;
    // returns the sheet once the save has ended, with its outcome.
    static APIKeySetupView* saveThroughSheet(AISettingsView& view, const QString& key, bool* saved)
    {
        view.findChild<QPushButton*>(QStringLiteral("apiKeyButton"))->click();
        APIKeySetupView* sheet = view.apiKeySheet();
        if (!sheet)
            return nullptr;
        sheet->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->setText(key);
        QSignalSpy finished(sheet, &APIKeySetupView::saveFinished);
        sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        if (!finished.wait(10000))
            return nullptr;
        *saved = finished.first().first().toBool();
        return sheet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bus = std::make_unique<PrivateSessionBus>(m_dir.path());
        QString why;
        QVERIFY2(m_bus->startAsSessionBus(PrivateSessionBus::Keyring::none, &why), qPrintable(why));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings.conf")));
        m_themeStore = std::make_unique<ThemeStore>(*m_defaults);
    }

    // Every test starts with the daemon running.
    void init()
    {
        QString why;
        if (!m_bus->secretServiceOwned())
            QVERIFY2(m_bus->startKeyring(&why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        m_bus.reset();
    }

    void failedSaveKeepsTheTypedKey()
    {
        KeychainService keychain(KeyringFixture::uniqueAccount(QStringLiteral("apikeystopped")));
        AISettingsView view(environment(keychain));
        view.resize(644, 560);
        view.show();
        auto* status = view.findChild<QLabel*>(QStringLiteral("apiKeyStatus"));

        // While the daemon runs a key is saved and the row says so.
        bool saved = false;
        APIKeySetupView* sheet = saveThroughSheet(view, QStringLiteral("sk-first"), &saved);
        QVERIFY(sheet);
        QVERIFY(saved);
        QVERIFY(waitUntil([&] { return !view.apiKeySheet(); }, 5000));
        QVERIFY(waitUntil([&] { return status->text().endsWith(QStringLiteral("Saved in Keyring")); }, 5000));

        // The daemon stops: the next save fails in the sheet, which stays
        // open with what the user typed and lets them try again.
        QVERIFY(m_bus->stopKeyring());
        sheet = saveThroughSheet(view, QStringLiteral(" sk-second-key "), &saved);
        QVERIFY(sheet);
        QVERIFY(!saved);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->text(), QStringLiteral(" sk-second-key "));
        const QString error = sheet->errorMessage().value_or(QString());
        QVERIFY2(error.startsWith(QStringLiteral("Keyring save failed")), qPrintable(error));
        auto* errorLabel = sheet->findChild<QLabel*>(QStringLiteral("errorLabel"));
        QVERIFY(errorLabel && errorLabel->isVisible());
        QCOMPARE(errorLabel->text(), error);
        QVERIFY(sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled());
        QVERIFY(saveScreenshot(sheet, QStringLiteral("settings-api-key-keyring-stopped.png")));

        // With the daemon back the same sheet saves the kept key.
        QString why;
        QVERIFY2(m_bus->startKeyring(&why), qPrintable(why));
        QSignalSpy finished(sheet, &APIKeySetupView::saveFinished);
        sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(keychain.load(KeychainService::aiApiKeyAccount(), true).result(), QByteArray("sk-second-key"));
    }

    void failedDeleteKeepsTheKey()
    {
        KeychainService keychain;
        QTemporaryDir storeDir;
        SSHKeyStore store(keychain, storeDir.path());
        const QString text = KeyringFixture::generatePrivateKey(storeDir.path(), {"-t", "ed25519"}, QStringLiteral("pp words"));
        QVERIFY(!text.isEmpty());
        store.importKey(text, QStringLiteral("deploy"), QStringLiteral("pp words")).waitForFinished();
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray listed = file.readAll();
        file.close();
        KeyManagementView view(environment(keychain, &store));
        view.resize(644, 560);
        view.show();
        QVERIFY(waitUntil([&] { return view.keys().size() == 1; }, 5000));
        const SSHKey key = view.keys().first();
        auto* list = view.findChild<QListWidget*>(QStringLiteral("keyList"));
        const auto deleteButton = [&] {
            return list->itemWidget(list->item(0))->findChild<QPushButton*>(QStringLiteral("deleteKeyButton"));
        };

        // The daemon stops: the delete fails where the user sees it, the key
        // stays listed and its file and keyring items are untouched.
        QVERIFY(m_bus->stopKeyring());
        deleteButton()->click();
        QVERIFY(waitUntil([&] { return view.errorMessage().has_value(); }, 10000));
        QVERIFY2(view.errorMessage()->contains(QStringLiteral("Keyring delete failed")), qPrintable(*view.errorMessage()));
        auto* errorLabel = view.findChild<QLabel*>(QStringLiteral("errorLabel"));
        QVERIFY(errorLabel && errorLabel->isVisible());
        QCOMPARE(view.keys(), QList<SSHKey>{key});
        QCOMPARE(list->count(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), listed);
        file.close();
        QVERIFY(saveScreenshot(&view, QStringLiteral("settings-keys-keyring-stopped.png")));

        // With the daemon back the same row deletes the key and both items.
        QString why;
        QVERIFY2(m_bus->startKeyring(&why), qPrintable(why));
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::keychainAccount(key.id()), false), 1);
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::passphraseKeychainAccount(key.id()), false), 1);
        deleteButton()->click();
        QVERIFY(waitUntil([&] { return view.keys().isEmpty(); }, 10000));
        QVERIFY(!view.errorMessage());
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::keychainAccount(key.id()), false), 0);
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::passphraseKeychainAccount(key.id()), false), 0);
    }
};

BRISVANE_TEST_MAIN(SettingsKeyringStoppedTest)
#include "tst_settingskeyringstopped.moc"
