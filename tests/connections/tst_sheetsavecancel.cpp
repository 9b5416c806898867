// A save that has begun writing the keyring cannot be cancelled half-way:
// while the keyring is slow to answer (here: its daemon held still, as when
// it waits for its unlock password), Cancel, Esc and the close button leave
// the sheet open, and the save ends with keyring and store agreeing.

#include "EditorSheetFixture.h"

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/LocalTerminalSetupSheet.h"
#include "session/LocalTerminalConfiguration.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"

#include "support/KeyringFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/ProfileStoreFiles.h"
#include "support/TestEnvironment.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Looks the button up by its object name among the sheet's children. Qt returns null when no child
// has that name, and callers dereference the result directly, so both sheets must name their
// buttons "saveButton" and "cancelButton".
QPushButton* sheetButton(QWidget& sheet, const char* name)
{
    return sheet.findChild<QPushButton*>(QLatin1String(name));
}

QString storedText(KeychainService& keychain, const QString& account, bool synchronizable)
{
    QFuture<QByteArray> loaded = keychain.load(account, synchronizable);
    QDeadlineTimer deadline(15000);
    while (!loaded.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    try {
        return QString::fromUtf8(loaded.result());
    } catch (...) {
        return QStringLiteral("<none>");
    }
}

// Every way a user cancels: the button (when it can be clicked), Esc and
// the window's close button.
void tryToCancel(QDialog& sheet, QPushButton* cancel)
{
    // The click is tried only while Cancel is enabled. If a sheet wrongly enabled Cancel during a
    // save, the click would go through and the visibility and callback checks after this call
    // would catch it.
    if (cancel->isEnabled())
        cancel->click();
    // Esc reaches QDialog's key handling and close() sends a close event; a sheet that is saving
    // has to refuse both.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.close();
}

} // namespace

// Every case shares one private session bus started with a live keyring. Each case freezes the
// keyring just before Save and thaws it after the cancel attempts.
class SheetSaveCancelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in initTestCase only after the temporary folder is known to be valid, and reset in
    // cleanupTestCase.
    std::unique_ptr<PrivateSessionBus> m_bus;
    // Source of a fresh object store and of settings file paths for each case.
    ProfileStoreFiles m_files;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bus = std::make_unique<PrivateSessionBus>(m_dir.path());
        QString why;
        // The keyring daemon must be running on this bus so that pauseKeyring and resumeKeyring
        // can hold it still and let it go; on failure, why carries the reason into the message.
        QVERIFY2(m_bus->startAsSessionBus(PrivateSessionBus::Keyring::running, &why), qPrintable(why));
    }

    void cleanup()
    {
        // Runs after every case even when a check failed half-way, so a case that stopped while
        // the keyring was paused does not leave the next case with a keyring that never answers.
        m_bus->resumeKeyring();
    }

    void cleanupTestCase()
    {
        m_bus.reset();
    }

    // One row saves a brand-new connection. The other saves over a stored profile that already has
    // a keyring password.
    void connectionSaveRunsToItsEnd_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("new connection") << false;
        QTest::newRow("edited connection") << true;
    }

    void connectionSaveRunsToItsEnd()
    {
        QFETCH(bool, editing);
        KeychainService keychain;
        // A fresh store for each row, so the profile saved by the other row cannot change the
        // count of one checked below.
        std::unique_ptr<ObjectStore> store = m_files.freshStore();
        ConnectionListModel model(*store, &keychain);
        model.loadProfiles();

        ConnectionProfilePtr edited;
        // The edited row stores a profile and its "old secret" first. The save under test must
        // then overwrite that keyring item and update the record instead of adding a second one.
        if (editing) {
            edited = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Stored"),
                                               QStringLiteral("127.0.0.1"), 22, QStringLiteral("admin"),
                                               AuthType::password);
            keychain.savePassword(QStringLiteral("old secret"), edited->id()).waitForFinished();
            edited->setKeychainPasswordTag(KeychainService::passwordAccount(edited->id()));
            QVERIFY(model.saveProfile(edited));
        }
        // The sheet calls this callback to write the profile through the model.
        ConnectionEditorSheet sheet(edited, [&model](const ConnectionProfilePtr& p) { return model.saveProfile(p); });
        sheet.setKeychain(&keychain);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        typeInto(sheet, "nameField", QStringLiteral("Typed"));
        typeInto(sheet, "hostField", QStringLiteral("127.0.0.1"));
        typeInto(sheet, "usernameField", QStringLiteral("admin"));
        typeInto(sheet, "passwordField", QStringLiteral("new secret"));
        // The spy is attached before Save is clicked, so it cannot miss an early saveFinished.
        QSignalSpy finished(&sheet, &ConnectionEditorSheet::saveFinished);

        // Paused before the click, so the save stalls inside the keyring write with the sheet in
        // its saving state.
        QVERIFY(m_bus->pauseKeyring());
        sheetButton(sheet, "saveButton")->click();
        QVERIFY(sheet.isSaving());
        QVERIFY(!sheetButton(sheet, "cancelButton")->isEnabled());
        tryToCancel(sheet, sheetButton(sheet, "cancelButton"));
        QVERIFY(sheet.isVisible());
        // Rejected is also a dialog's starting result, so this only shows that nothing accepted or
        // ended the sheet while the keyring was held.
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(finished.size(), 0);

        QVERIFY(m_bus->resumeKeyring());
        // Waits up to 20 seconds after the keyring resumes. The save must finish with true and
        // leave the sheet Accepted.
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));

        // The profile and its password were saved together.
        ObjectStore reopened(store->filePath(), ProfileStoreFiles::schema());
        reopened.open();
        const QList<ConnectionProfilePtr> profiles = reopened.fetch<ConnectionProfile>();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first()->name(), QStringLiteral("Typed"));
        QCOMPARE(profiles.first()->keychainPasswordTag().value_or(QString()),
                 KeychainService::passwordAccount(profiles.first()->id()));
        // The connection password is stored as synchronizable (true). The local terminal one below
        // uses false.
        QCOMPARE(storedText(keychain, KeychainService::passwordAccount(profiles.first()->id()), true),
                 QStringLiteral("new secret"));
        // Deletes the keyring item so the next row and the next run do not find this password.
        keychain.deleteItem(KeychainService::passwordAccount(profiles.first()->id()), true).waitForFinished();
    }

    void localTerminalSaveRunsToItsEnd()
    {
        KeychainService keychain;
        UserDefaults defaults(m_files.filePath(QStringLiteral("local.conf")));
        QTemporaryDir keys;
        SSHKeyStore keyStore(keychain, keys.path());
        int completed = 0;
        int cancelled = 0;
        // The two callbacks only count calls. The check is that the held save leads to one
        // completion and never to a cancel.
        LocalTerminalSetupSheet sheet([&completed] { ++completed; }, [&cancelled] { ++cancelled; });
        sheet.setKeychain(&keychain);
        sheet.setKeyStore(&keyStore);
        sheet.setUserDefaults(&defaults);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QFuture<void> loaded = sheet.loadState();
        // The sheet's stored state loads asynchronously. The fields are typed into only after that
        // load has finished, waiting at most 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(loaded.isFinished(), 15000);
        for (const auto& [field, text] : {std::pair{"usernameField", QStringLiteral("alice")},
                                          std::pair{"passwordField", QStringLiteral("local secret")}}) {
            auto* edit = sheet.findChild<QLineEdit*>(QLatin1String(field));
            QVERIFY(edit);
            edit->setText(text);
            // setText does not emit textEdited, which Qt sends only for user edits. It is emitted
            // by hand so the sheet reacts as if the text had been typed.
            Q_EMIT edit->textEdited(text);
        }

        QVERIFY(m_bus->pauseKeyring());
        sheetButton(sheet, "saveButton")->click();
        QVERIFY(sheet.isSaving());
        QVERIFY(!sheetButton(sheet, "cancelButton")->isEnabled());
        tryToCancel(sheet, sheetButton(sheet, "cancelButton"));
        // None of the three cancel attempts made during the held save reached the cancel callback.
        QCOMPARE(cancelled, 0);

        QVERIFY(m_bus->resumeKeyring());
        // Exactly one completion once the keyring answers, and the later check shows still no
        // cancel.
        QTRY_COMPARE_WITH_TIMEOUT(completed, 1, 20000);
        QCOMPARE(cancelled, 0);
        const LocalTerminalConfiguration saved = LocalTerminalConfiguration::load(defaults);
        QCOMPARE(saved.username, QStringLiteral("alice"));
        QCOMPARE(storedText(keychain, LocalTerminalConfiguration::passwordAccount, false),
                 QStringLiteral("local secret"));
        keychain.deleteItem(LocalTerminalConfiguration::passwordAccount, false).waitForFinished();
    }
};

BRISVANE_TEST_MAIN(SheetSaveCancelTest)
#include "tst_sheetsavecancel.moc"
