#include "settings/SSHKeyImportSheet.h"

#include "connections/ConnectionEditorSheet.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"

#include "support/KeyringFixture.h"
#include "support/Screenshot.h"
#include "support/SshdFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

void fill(SSHKeyImportSheet& sheet, const QString& name, const QString& passphrase, const QString& pem)
{
    sheet.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(name);
    sheet.findChild<QLineEdit*>(QStringLiteral("passphraseField"))->setText(passphrase);
    sheet.findChild<QPlainTextEdit*>(QStringLiteral("pemEdit"))->setPlainText(pem);
}

QPushButton* importButton(QWidget& sheet)
{
    return sheet.findChild<QPushButton*>(QStringLiteral("importButton"));
}

template <typename T>
T wait(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

} // namespace

class SSHKeyImportSheetTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    bool keyring()
    {
        QString why;
        return KeyringFixture::secretServiceAvailable(&why);
    }

private Q_SLOTS:
    void importEnabled_data();
    void importEnabled();
    void initialTextIsShownUntrimmed();
    void passphraseKeptAsTyped();
    void cancelDuringImportStillStoresAndReloads();
    void unrecognisedKeyKeepsEntries();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void editorImportsAndTestsWithKey();
    void screenshot();
};

void SSHKeyImportSheetTest::importEnabled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pem");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both") << QStringLiteral("work") << QStringLiteral("key") << true;
    QTest::newRow("blank name") << QStringLiteral(" \n ") << QStringLiteral("key") << false;
    QTest::newRow("blank key") << QStringLiteral("work") << QStringLiteral("\n\n  ") << false;
    QTest::newRow("empty") << QString() << QString() << false;
}

void SSHKeyImportSheetTest::importEnabled()
{
    QFETCH(QString, name);
    QFETCH(QString, pem);
    QFETCH(bool, enabled);
    SSHKeyImportSheet sheet([] { return QtFuture::makeReadyFuture(); });
    fill(sheet, name, QString(), pem);
    QCOMPARE(importButton(sheet)->isEnabled(), enabled);
}

void SSHKeyImportSheetTest::initialTextIsShownUntrimmed()
{
    const QString initial = QStringLiteral("\n  -----BEGIN X-----\n");
    SSHKeyImportSheet sheet([] { return QtFuture::makeReadyFuture(); }, initial);
    sheet.show();
    QCOMPARE(sheet.pemText(), initial);
}

void SSHKeyImportSheetTest::passphraseKeptAsTyped()
{
    if (!keyring())
        QSKIP("no Secret Service");
    KeychainService keychain;
    QTemporaryDir dir;
    SSHKeyStore store(keychain, dir.path());
    const QString passphrase = QStringLiteral("  two words ");
    const QString pem = KeyringFixture::generatePrivateKey(dir.path(), {"-t", "ed25519"}, passphrase);
    QVERIFY(!pem.isEmpty());

    bool reloaded = false;
    QPointer<SSHKeyImportSheet> sheet = SSHKeyImportSheet::present(
        nullptr,
        [&reloaded] {
            // A slow reload: the sheet waits for it before it closes.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QTimer::singleShot(200, [promise, &reloaded] {
                reloaded = true;
                promise->finish();
            });
            return promise->future();
        },
        &store);
    fill(*sheet, QStringLiteral("  laptop \n"), passphrase, QStringLiteral("\n\n") + pem + QStringLiteral("\n\n"));
    QSignalSpy finished(sheet.data(), &SSHKeyImportSheet::importFinished);
    importButton(*sheet)->click();
    QVERIFY(sheet->isImporting());
    QVERIFY(!importButton(*sheet)->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QVERIFY(reloaded);
    QCOMPARE(finished.first().first().toBool(), true);
    QTRY_VERIFY(!sheet); // released after closing

    const QList<SSHKey> keys = wait(store.keys());
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.first().name(), QStringLiteral("laptop"));
    QVERIFY(keys.first().hasPassphrase());
    QCOMPARE(wait(keychain.loadPassphrase(keys.first().id())), std::optional<QString>(passphrase));
    QCOMPARE(QString::fromUtf8(wait(keychain.load(SSHKey::keychainAccount(keys.first().id()), false))), pem.trimmed());
    wait(store.deleteKey(keys.first().id()).then([] { return true; }));
}

void SSHKeyImportSheetTest::cancelDuringImportStillStoresAndReloads()
{
    // Cancel while the key is on its way to the keyring: the sheet goes at
    // once, the import runs to its end, the key is stored and the list that
    // opened the sheet is reloaded; then the sheet is released.
    if (!keyring())
        QSKIP("no Secret Service");
    KeychainService keychain;
    QTemporaryDir dir;
    SSHKeyStore store(keychain, dir.path());
    const QString pem = KeyringFixture::generatePrivateKey(dir.path(), {"-t", "ed25519"}, QString());
    QVERIFY(!pem.isEmpty());

    QList<SSHKey> listed;
    int reloads = 0;
    QPointer<SSHKeyImportSheet> sheet = SSHKeyImportSheet::present(
        nullptr,
        [&] {
            ++reloads;
            return store.keys().then(qApp, [&listed](const QList<SSHKey>& keys) { listed = keys; });
        },
        &store);
    fill(*sheet, QStringLiteral("cancelled"), QString(), pem);
    QSignalSpy finished(sheet.data(), &SSHKeyImportSheet::importFinished);
    importButton(*sheet)->click();
    QVERIFY(sheet->isImporting());
    sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->result(), int(QDialog::Rejected));

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(reloads, 1);
    QTRY_COMPARE(listed.size(), 1);
    QCOMPARE(listed.first().name(), QStringLiteral("cancelled"));
    QTRY_VERIFY(!sheet); // released once the import ended

    const QList<SSHKey> keys = wait(store.keys());
    QCOMPARE(keys.size(), 1);
    QCOMPARE(QString::fromUtf8(wait(keychain.load(SSHKey::keychainAccount(keys.first().id()), false))), pem.trimmed());
    wait(store.deleteKey(keys.first().id()).then([] { return true; }));
}

void SSHKeyImportSheetTest::unrecognisedKeyKeepsEntries()
{
    if (!keyring())
        QSKIP("no Secret Service");
    KeychainService keychain;
    QTemporaryDir dir;
    SSHKeyStore store(keychain, dir.path());
    SSHKeyImportSheet sheet([] { return QtFuture::makeReadyFuture(); });
    sheet.setKeyStore(&store);
    sheet.show();
    fill(sheet, QStringLiteral(" name "), QStringLiteral(" pass "), QStringLiteral(" not a key "));
    QSignalSpy finished(&sheet, &SSHKeyImportSheet::importFinished);
    sheet.startImport();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(sheet.errorMessage().value_or(QString()),
             QStringLiteral("Unrecognized SSH key format. Supported: ED25519, RSA, ECDSA."));
    QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("errorLabel"))->isVisible());
    QVERIFY(!sheet.isImporting());
    QCOMPARE(sheet.name(), QStringLiteral(" name "));
    QCOMPARE(sheet.passphrase(), QStringLiteral(" pass "));
    QCOMPARE(sheet.pemText(), QStringLiteral(" not a key "));
    QVERIFY(sheet.isVisible());
    // The next attempt removes the old error first.
    sheet.startImport();
    QVERIFY(!sheet.errorMessage());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QVERIFY(wait(store.keys()).isEmpty());
}

void SSHKeyImportSheetTest::fileSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("small") << qint64(400) << true;
    QTest::newRow("exactly 1 MiB") << qint64(1024 * 1024) << true;
    QTest::newRow("one byte over") << qint64(1024 * 1024 + 1) << false;
    QTest::newRow("missing file") << qint64(-1) << false;
}

void SSHKeyImportSheetTest::fileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, loaded);
    const QString path = m_dir.filePath(QStringLiteral("key-%1").arg(size));
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'k'));
    }
    SSHKeyImportSheet sheet([] { return QtFuture::makeReadyFuture(); });
    fill(sheet, QStringLiteral("n"), QString(), QStringLiteral("typed before"));
    QSignalSpy done(&sheet, &SSHKeyImportSheet::fileLoaded);
    sheet.loadFile(path);
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), loaded);
    if (loaded) {
        QCOMPARE(sheet.pemText().size(), size);
        QVERIFY(!sheet.errorMessage());
    } else {
        QCOMPARE(sheet.pemText(), QStringLiteral("typed before"));
        QVERIFY(sheet.errorMessage());
    }
}

void SSHKeyImportSheetTest::editorImportsAndTestsWithKey()
{
    if (!keyring())
        QSKIP("no Secret Service");
    SshdFixture sshd;
    START_SSHD(sshd);
    const QString passphrase = QStringLiteral("correct horse ");
    const SshdFixture::ClientKey key = sshd.makeClientKey(QStringLiteral("ed25519"), passphrase);
    QVERIFY(!key.privateKey.isEmpty());
    QVERIFY(sshd.authorizeKey(key.publicKey));

    KeychainService keychain;
    QTemporaryDir dir;
    SSHKeyStore store(keychain, dir.path());
    ConnectionEditorSheet editor(nullptr, [](const ConnectionProfilePtr&) { return true; });
    editor.setKeychain(&keychain);
    editor.setKeyStore(&store);
    editor.setKeyImportPresenter(SSHKeyImportSheet::presenter(&store));
    QSignalSpy keysLoaded(&editor, &ConnectionEditorSheet::keysLoaded);
    editor.show();
    QTRY_COMPARE(keysLoaded.size(), 1);
    editor.setAuthType(AuthType::sshKey);
    QCOMPARE(editor.findChild<QComboBox*>(QStringLiteral("keyPicker"))->itemText(0), QStringLiteral("No keys yet"));

    editor.findChild<QPushButton*>(QStringLiteral("importKeyButton"))->click();
    SSHKeyImportSheet* sheet = editor.findChild<SSHKeyImportSheet*>();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QSignalSpy loaded(sheet, &SSHKeyImportSheet::fileLoaded);
    sheet->loadFile(key.path);
    QTRY_COMPARE(loaded.size(), 1);
    sheet->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("test key"));
    sheet->findChild<QLineEdit*>(QStringLiteral("passphraseField"))->setText(passphrase);
    importButton(*sheet)->click();
    QTRY_COMPARE_WITH_TIMEOUT(editor.availableKeys().size(), 1, 15000);
    QCOMPARE(editor.selectedKeyID(), std::optional<QUuid>(editor.availableKeys().first().id()));
    QTRY_VERIFY(!editor.findChild<SSHKeyImportSheet*>());

    editor.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("s"));
    Q_EMIT editor.findChild<QLineEdit*>(QStringLiteral("nameField"))->textEdited(QStringLiteral("s"));
    for (const auto& [field, text] : {std::pair{"hostField", sshd.host()},
                                      std::pair{"portField", QString::number(sshd.port())},
                                      std::pair{"usernameField", SshdFixture::username()}}) {
        auto* edit = editor.findChild<QLineEdit*>(QLatin1String(field));
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QVERIFY(editor.canSave());
    QSignalSpy tested(&editor, &ConnectionEditorSheet::testFinished);
    editor.startConnectionTest();
    QTRY_VERIFY_WITH_TIMEOUT(editor.hostKeyQuestion() && editor.hostKeyQuestion()->isVisible(), 15000);
    const QString question = editor.hostKeyQuestion()->text();
    QVERIFY2(question.contains(QStringLiteral("Host: 127.0.0.1:%1\nAlgorithm: ").arg(sshd.port())), qPrintable(question));
    QVERIFY(question.contains(QStringLiteral("Fingerprint: ") + sshd.hostKeyFingerprint()));
    for (QAbstractButton* b : editor.hostKeyQuestion()->buttons()) {
        if (b->text() == QLatin1String("Trust"))
            b->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(tested.size(), 1, 20000);
    QVERIFY2(editor.testResult() && editor.testResult()->success,
             qPrintable(editor.testResult() ? editor.testResult()->message : QString()));
    wait(store.deleteKey(editor.availableKeys().first().id()).then([] { return true; }));
}

void SSHKeyImportSheetTest::screenshot()
{
    SSHKeyImportSheet sheet([] { return QtFuture::makeReadyFuture(); });
    fill(sheet, QStringLiteral("work laptop"), QStringLiteral("secret"),
         QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAACmFlczI1Ni1jdHIAAAAGYmNyeXB0AAAAGAAAABD\n"
                        "…\n-----END OPENSSH PRIVATE KEY-----\n"));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(saveScreenshot(&sheet, QStringLiteral("ssh-key-import.png")));
}

BRISVANE_TEST_MAIN(SSHKeyImportSheetTest)
#include "tst_sshkeyimportsheet.moc"
