// The connection sheet's host-key rules against a real sshd and keyring: a
// key trusted in "Test Connection" is kept for the saved address, a change
// of host or port forgets it, "Forget Host Key" makes the next connection
// ask, and a key imported through the sheet is the one it selects.
#include "EditorSheetFixture.h"

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/LocalTerminalSetupSheet.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "session/SSHConnectionProfile.h"
#include "session/SSHHostKeyDelegate.h"
#include "session/SSHService.h"
#include "support/KeyringFixture.h"
#include "support/ProfileStoreFiles.h"
#include "support/Screenshot.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"
#include "widgets/SelectableTextView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the sheet's test, answering a host-key question with `trust`;
// returns whether it was asked.
bool runTest(ConnectionEditorSheet& sheet, bool trust)
{
    bool asked = false;
    sheet.startConnectionTest();
    QDeadlineTimer deadline(20000);
    while (sheet.isTesting() && !deadline.hasExpired()) {
        if (QMessageBox* box = sheet.hostKeyQuestion(); box && box->isVisible()) {
            asked = true;
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == (trust ? QLatin1String("Trust") : QLatin1String("Cancel")))
                    b->click();
            }
        }
        QTest::qWait(20);
    }
    return asked;
}

// Counts the questions of a plain connection, trusting each.
class CountingDelegate : public SSHHostKeyDelegate
{
public:
    int asked = 0;
    QFuture<bool> confirmHostKey(const HostKeyInfo&) override
    {
        ++asked;
        return QtFuture::makeReadyFuture(true);
    }
};

// Connects to the profile's saved address with the test password; returns
// the number of host-key questions, or -1 when the connection failed.
int questionsOnConnect(const ConnectionProfile& profile)
{
    SSHService service;
    CountingDelegate delegate;
    service.setHostKeyDelegate(&delegate);
    QFuture<void> done = service.connect(SSHConnectionProfile::fromProfile(profile),
                                         SSHCredential::password(SshdFixture::username(), SshdFixture::password()), 15);
    QDeadlineTimer deadline(20000);
    while (!done.isFinished() && !deadline.hasExpired())
        QTest::qWait(20);
    if (!done.isFinished())
        return -2;
    try {
        done.waitForFinished();
    } catch (const QException&) {
        return -1;
    }
    // The disconnect finishes on this thread's event loop: wait in it.
    QFuture<void> closed = service.disconnect();
    QDeadlineTimer closing(10000);
    while (!closed.isFinished() && !closing.hasExpired())
        QTest::qWait(20);
    return delegate.asked;
}

QMessageBox* openAlert(QWidget* over)
{
    for (QMessageBox* box : over->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class ConnectionTrustTest : public QObject
{
    Q_OBJECT
private:
    ProfileStoreFiles m_files;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
    }

    // A key trusted in "Test Connection" is kept when the entry is saved for
    // the address it was tested on, and not when the entry moved after the test.
    void keyTrustedInTest_data()
    {
        QTest::addColumn<QString>("movedTo"); // empty: saved for the tested address
        QTest::newRow("same address") << QString();
        QTest::newRow("moved after the test") << QStringLiteral("localhost");
    }

    void keyTrustedInTest()
    {
        QFETCH(QString, movedTo);
        const bool kept = movedTo.isEmpty();
        SshdFixture sshd;
        START_SSHD(sshd);
        NewConnectionSheet entry(m_files);
        auto& [store, keychain, model, sheet] = entry;
        fillServerEntry(sheet, QStringLiteral("test server"), sshd);

        QVERIFY(runTest(sheet, true));
        if (kept) {
            QVERIFY2(sheet.testResult() && sheet.testResult()->success, qPrintable(sheet.testResult()->message));
            // A second test of the same address asks nothing.
            QVERIFY(!runTest(sheet, true));
            QVERIFY(sheet.testResult()->success);
        } else {
            typeInto(sheet, "hostField", movedTo);
        }

        QSignalSpy saved(&sheet, &ConnectionEditorSheet::saveFinished);
        sheet.saveConnection();
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(saved.first().first().toBool());
        const ConnectionProfilePtr profile = model.profiles().first();
        QCOMPARE(profile->hostKeyTrusted(), kept);
        QCOMPARE(profile->hostKeyFingerprint(),
                 kept ? std::optional<QString>(sshd.hostKeyFingerprint()) : std::nullopt);
        if (kept) {
            {
                ObjectStore reopened(store->filePath(), ProfileStoreFiles::schema());
                reopened.open();
                QVERIFY(reopened.fetch<ConnectionProfile>().first()->hostKeyTrusted());
            }
            // The first real connection asks nothing either.
            QCOMPARE(questionsOnConnect(*profile), 0);
        }
        QVERIFY(model.deleteProfile(profile));
    }

    // Editing the host or port of a trusted connection forgets its key: the
    // next test and connection ask instead of failing with a mismatch.
    void addressChangeForgetsTheKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("host") << QStringLiteral("hostField");
        QTest::newRow("port") << QStringLiteral("portField");
    }

    void addressChangeForgetsTheKey()
    {
        QFETCH(QString, field);
        SshdFixture sshd;
        START_SSHD(sshd);
        KeychainService keychain;
        // Trusted for an address that is not the server's.
        const QString staleKey = QStringLiteral("SHA256:") + QString(43, QLatin1Char('Q'));
        const bool movePort = field == QLatin1String("portField");
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("old"),
                                                 movePort ? sshd.host() : QStringLiteral("old.invalid"),
                                                 movePort ? 1 : sshd.port(), SshdFixture::username(), AuthType::password);
        profile->trustHostKey(staleKey);
        const auto store = m_files.freshStore({profile});
        ConnectionEditorSheet sheet(profile, savingStore(*store));
        sheet.setKeychain(&keychain);
        sheet.show();
        if (movePort)
            typeInto(sheet, "portField", QString::number(sshd.port()));
        else
            typeInto(sheet, "hostField", sshd.host());
        typeInto(sheet, "passwordField", SshdFixture::password());
        // The test of the new address asks about its key; no mismatch.
        QVERIFY(runTest(sheet, false));
        QVERIFY(!sheet.testResult()->success);
        QVERIFY(!sheet.testResult()->message.contains(QLatin1String("mismatch")));

        QSignalSpy saved(&sheet, &ConnectionEditorSheet::saveFinished);
        sheet.saveConnection();
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!profile->hostKeyTrusted());
        QCOMPARE(profile->hostKeyFingerprint(), std::nullopt);
        QCOMPARE(questionsOnConnect(*profile), 1);
        keychain.deleteItem(KeychainService::passwordAccount(profile->id()), true).waitForFinished();
    }

    // A trusted connection's editor names its key and forgets it after a
    // confirmation; the next connection asks again.
    void forgetHostKey()
    {
        SshdFixture sshd;
        START_SSHD(sshd);
        // The server's key changed since it was trusted.
        const QString oldKey = QStringLiteral("SHA256:") + QString(43, QLatin1Char('Z'));
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("changed"), sshd.host(),
                                                 sshd.port(), SshdFixture::username(), AuthType::password);
        profile->trustHostKey(oldKey);
        const auto store = m_files.freshStore({profile});
        QCOMPARE(questionsOnConnect(*profile), -1); // refused: mismatch

        ConnectionEditorSheet sheet(profile, savingStore(*store));
        sheet.resize(560, 700);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto* shown = sheet.findChild<SelectableTextView*>(QStringLiteral("hostKeyLabel"));
        QVERIFY(shown && shown->isVisible());
        QVERIFY(shown->text().contains(oldKey));
        auto* forget = sheet.findChild<QPushButton*>(QStringLiteral("forgetHostKeyButton"));
        QVERIFY(forget && forget->isVisible());
        QVERIFY(saveScreenshot(&sheet, QStringLiteral("edit-connection-host-key.png")));

        // Cancelled: nothing changes.
        forget->click();
        QMessageBox* confirm = nullptr;
        QTRY_VERIFY((confirm = openAlert(&sheet)));
        QVERIFY(saveScreenshot(confirm, QStringLiteral("forget-host-key-alert.png")));
        buttonNamed(confirm, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!openAlert(&sheet));
        QVERIFY(profile->hostKeyTrusted());

        forget->click();
        QTRY_VERIFY((confirm = openAlert(&sheet)));
        QCOMPARE(confirm->defaultButton(), buttonNamed(confirm, QStringLiteral("Cancel")));
        buttonNamed(confirm, QStringLiteral("Forget Host Key"))->click();
        QTRY_VERIFY(!profile->hostKeyTrusted());
        QCOMPARE(profile->hostKeyFingerprint(), std::nullopt);
        QVERIFY(!forget->isVisible());
        {
            ObjectStore reopened(store->filePath(), ProfileStoreFiles::schema());
            reopened.open();
            QVERIFY(!reopened.fetch<ConnectionProfile>().first()->hostKeyTrusted());
        }
        QCOMPARE(questionsOnConnect(*profile), 1);
    }

    // "Import Key…" in either sheet that offers it: the imported key is the
    // selected one, also when another was selected before.
    void importedKeyIsSelected_data()
    {
        QTest::addColumn<bool>("localTerminal");
        QTest::newRow("connection sheet") << false;
        QTest::newRow("local terminal setup") << true;
    }

    void importedKeyIsSelected()
    {
        QFETCH(bool, localTerminal);
        KeychainService keychain;
        QTemporaryDir keyDir;
        SSHKeyStore keys(keychain, keyDir.path());
        UserDefaults defaults(keyDir.filePath(QStringLiteral("settings.conf")));
        const QString first = KeyringFixture::generatePrivateKey(keyDir.path(), {"-t", "ed25519"}, QString());
        const SSHKey old = keys.importKey(first, QStringLiteral("a old key"), std::nullopt).result();
        std::optional<SSHKey> imported;
        const KeyImportPresenter presenter = [&](QWidget*, std::function<QFuture<void>()> onImported) {
            const QString pem = KeyringFixture::generatePrivateKey(keyDir.path(), {"-t", "ed25519"}, QString());
            imported = keys.importKey(pem, QStringLiteral("z new key"), std::nullopt).result();
            onImported();
        };

        std::unique_ptr<QDialog> sheet;
        std::function<void()> useKey;
        std::function<qsizetype()> listed;
        std::function<std::optional<QUuid>()> selected;
        if (localTerminal) {
            auto* setup = new LocalTerminalSetupSheet([] {}, [] {});
            setup->setKeychain(&keychain);
            setup->setKeyStore(&keys);
            setup->setUserDefaults(&defaults);
            setup->setKeyImportPresenter(presenter);
            useKey = [setup] { setup->setAuthentication(LocalTerminalConfiguration::Authentication::sshKey); };
            listed = [setup] { return setup->availableKeys().size(); };
            selected = [setup] { return setup->selectedKeyID(); };
            sheet.reset(setup);
        } else {
            auto* editor = new ConnectionEditorSheet(nullptr, [](const ConnectionProfilePtr&) { return true; });
            editor->setKeychain(&keychain);
            editor->setKeyStore(&keys);
            editor->setKeyImportPresenter(presenter);
            useKey = [editor] { editor->setAuthType(AuthType::sshKey); };
            listed = [editor] { return editor->availableKeys().size(); };
            selected = [editor] { return editor->selectedKeyID(); };
            sheet.reset(editor);
        }
        sheet->show();
        QTRY_COMPARE(listed(), 1);
        // The user signs in with a key and picks the one there is.
        useKey();
        auto* picker = sheet->findChild<QComboBox*>(QStringLiteral("keyPicker"));
        picker->setCurrentIndex(1);
        Q_EMIT picker->activated(1);
        QCOMPARE(selected(), std::optional<QUuid>(old.id()));
        sheet->findChild<QPushButton*>(QStringLiteral("importKeyButton"))->click();
        QVERIFY(imported);
        QTRY_COMPARE(selected(), std::optional<QUuid>(imported->id()));
        QCOMPARE(picker->currentText(), QStringLiteral("z new key (ED25519)"));
        keys.deleteKey(old.id()).waitForFinished();
        keys.deleteKey(imported->id()).waitForFinished();
    }
};

BRISVANE_TEST_MAIN(ConnectionTrustTest)
#include "tst_connectiontrust.moc"
