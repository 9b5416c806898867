#include "settings/AISettingsView.h"

#include "model/KeychainService.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeySetupView.h"

#include "support/KeyringFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The API key sheet when the keyring daemon goes away while the settings are
// open. A real keyring daemon runs on a bus of this program's own (so the
// program has its own test binary: the bus is chosen once per process), and
// the test stops it between two saves.
class APIKeyKeyringStoppedTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSessionBus> m_bus;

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
        QVERIFY2(m_bus->start(&why), qPrintable(why));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        QVERIFY2(m_bus->startKeyring(&why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        m_bus.reset();
    }

    void failedSaveKeepsTheTypedKey()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("settings.conf")));
        ThemeStore themeStore(defaults);
        KeychainService keychain(KeyringFixture::uniqueAccount(QStringLiteral("apikeystopped")));
        SettingsEnvironment environment;
        environment.defaults = &defaults;
        environment.themeStore = &themeStore;
        environment.keychain = &keychain;
        AISettingsView view(environment);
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
        QVERIFY2(error.startsWith(QStringLiteral("Keychain save failed")), qPrintable(error));
        auto* errorLabel = sheet->findChild<QLabel*>(QStringLiteral("errorLabel"));
        QVERIFY(errorLabel && errorLabel->isVisible());
        QCOMPARE(errorLabel->text(), error);
        QVERIFY(sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled());
        QVERIFY(QDir().mkpath(TestEnvironment::outputDir()));
        QVERIFY(sheet->grab().save(TestEnvironment::outputDir() + QStringLiteral("/settings-api-key-keyring-stopped.png")));

        // With the daemon back the same sheet saves the kept key.
        QString why;
        QVERIFY2(m_bus->startKeyring(&why), qPrintable(why));
        QSignalSpy finished(sheet, &APIKeySetupView::saveFinished);
        sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(keychain.load(KeychainService::aiApiKeyAccount(), true).result(), QByteArray("sk-second-key"));
    }
};

BRISVANE_TEST_MAIN(APIKeyKeyringStoppedTest)
#include "tst_apikeykeyringstopped.moc"
