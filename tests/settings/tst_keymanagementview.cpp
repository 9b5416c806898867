/*
 * Drives the SSH key management settings view against the real Secret Service keyring, with a key
 * store in a temporary directory. initTestCase builds the UserDefaults and ThemeStore shared by
 * every test, and skips the whole class when no keyring is reachable; each test then builds its
 * own KeychainService, SSHKeyStore and view through environment(). Imports and deletes finish
 * asynchronously through QFuture, so the tests poll with waitUntil before checking the list, the
 * error label or the keyring item counts. drops writes its fixture files into the shared directory
 * and feeds their URLs to handleDroppedUrls; cleanup closes any dialog a test leaves open.
 */
#include "settings/KeyManagementView.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "settings/SSHKeyImportSheet.h"

#include "support/KeyringFixture.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Blocks until the future finishes and returns its value; it is used for store calls made outside
// the view.
template <typename T>
T wait(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

QStringList shownNames(const KeyManagementView& view)
{
    QStringList names;
    // Names come back in the list's display order, read from the keyName label of each row's item
    // widget.
    auto* list = view.findChild<QListWidget*>(QStringLiteral("keyList"));
    for (int i = 0; i < list->count(); ++i)
        names.append(list->itemWidget(list->item(i))->findChild<QLabel*>(QStringLiteral("keyName"))->text());
    return names;
}

} // namespace

// The SSH Keys tab against the real keyring and a real key file: newest
// first, import through the sheet, delete of both keyring items, drops.
class KeyManagementViewTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    UserDefaults* m_defaults = nullptr;
    ThemeStore* m_themeStore = nullptr;

    // The view gets only pointers, so the store and keychain must outlive it; each test declares
    // them before the view, so they are destroyed after it.
    SettingsEnvironment environment(SSHKeyStore& store, KeychainService& keychain)
    {
        SettingsEnvironment env;
        env.defaults = m_defaults;
        env.themeStore = m_themeStore;
        env.keyStore = &store;
        env.keychain = &keychain;
        return env;
    }

    // Each data row of drops calls this again, overwriting the same files with the same bytes.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_defaults = new UserDefaults(m_dir.filePath(QStringLiteral("settings.conf")), this);
        m_themeStore = new ThemeStore(*m_defaults, this);
        QString why;
        // QSKIP in initTestCase skips every test in the class, not just this one.
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
    }

    void cleanup()
    {
        // Runs after every test, so an import sheet left open by a failed check is closed rather
        // than carried into the next test.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                widget->close();
    }

    void importListsNewestFirstAndDeleteEmptiesTheKeyring()
    {
        KeychainService keychain;
        QTemporaryDir storeDir;
        SSHKeyStore store(keychain, storeDir.path());
        KeyManagementView view(environment(store, keychain));
        view.show();
        // The empty state must be showing before anything is imported; the 5000 ms is the longest
        // the poll waits.
        QVERIFY(waitUntil([&] { return view.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible(); }, 5000));

        // Two keys imported a moment apart; the store keeps them oldest first.
        const QString first = KeyringFixture::generatePrivateKey(storeDir.path(), {"-t", "ed25519"}, QString());
        const QString second = KeyringFixture::generatePrivateKey(storeDir.path(), {"-t", "rsa", "-b", "2048"},
                                                                  QStringLiteral("secret words"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // Imported straight through the store with no passphrase; only the second key goes through
        // the sheet.
        const SSHKey older = wait(store.importKey(first, QStringLiteral("older"), std::nullopt));
        // The pause gives the two imports distinct creation times, so newest-first has a definite
        // answer.
        QThread::msleep(20);
        QSignalSpy shown(&view, &KeyManagementView::keysShown);

        // The second comes through the sheet, as a user imports it.
        view.findChild<QPushButton*>(QStringLiteral("importKeyButton"))->click();
        SSHKeyImportSheet* sheet = view.importSheet();
        QVERIFY(sheet);
        sheet->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("newer"));
        sheet->findChild<QLineEdit*>(QStringLiteral("passphraseField"))->setText(QStringLiteral("secret words"));
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("pemEdit"))->setPlainText(second);
        sheet->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
        // The sheet reloads the list before it closes.
        QVERIFY(waitUntil([&] { return view.keys().size() == 2; }, 15000));
        // The sheet's key was imported last, so it is listed first even though the store keeps
        // keys oldest first.
        QCOMPARE(shownNames(view), (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
        QCOMPARE(view.keys().first().keyType(), SSHKey::KeyType::rsa);
        // The passphrase label only on the key that has one.
        auto* list = view.findChild<QListWidget*>(QStringLiteral("keyList"));
        QWidget* newerRow = list->itemWidget(list->item(0));
        QWidget* olderRow = list->itemWidget(list->item(1));
        QVERIFY(newerRow->findChild<QLabel*>(QStringLiteral("passphraseLabel")));
        QVERIFY(!olderRow->findChild<QLabel*>(QStringLiteral("passphraseLabel")));
        QCOMPARE(newerRow->findChild<QLabel*>(QStringLiteral("keyType"))->text(), QStringLiteral("RSA"));
        QCOMPARE(olderRow->findChild<QLabel*>(QStringLiteral("keyType"))->text(), QStringLiteral("ED25519"));

        const SSHKey newer = view.keys().first();
        // The key imported with a passphrase has exactly one keyring item for the key and one for
        // the passphrase.
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::keychainAccount(newer.id()), false), 1);
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::passphraseKeychainAccount(newer.id()), false), 1);

        // Delete asks nothing: the row's button removes the key and both items.
        QCOMPARE(newerRow->property("keyID").toUuid(), newer.id());
        newerRow->findChild<QPushButton*>(QStringLiteral("deleteKeyButton"))->click();
        QVERIFY(waitUntil([&] { return view.keys().size() == 1; }, 10000));
        QCOMPARE(shownNames(view), QStringList{QStringLiteral("older")});
        QVERIFY(!view.errorMessage());
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::keychainAccount(newer.id()), false), 0);
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::passphraseKeychainAccount(newer.id()), false), 0);
        // The older key has no passphrase, so only its key item is checked after this delete.
        const QFuture<void> deleted = view.deleteKey(older.id());
        QVERIFY(waitUntil([&] { return deleted.isFinished(); }, 10000));
        QCOMPARE(KeyringFixture::secretToolCount(SSHKey::keychainAccount(older.id()), false), 0);
        QVERIFY(view.keys().isEmpty());
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    }

    void sortIsStableNewestFirst()
    {
        const QDateTime t = QDateTime::currentDateTimeUtc();
        // a and c share the time t and b is five seconds later; the result b, a, c shows that
        // equal times keep their input order.
        QList<SSHKey> keys{SSHKey(QUuid::createUuid(), QStringLiteral("a"), SSHKey::KeyType::rsa, {}, false, {}, t),
                           SSHKey(QUuid::createUuid(), QStringLiteral("b"), SSHKey::KeyType::rsa, {}, false, {},
                                  t.addSecs(5)),
                           SSHKey(QUuid::createUuid(), QStringLiteral("c"), SSHKey::KeyType::rsa, {}, false, {}, t)};
        KeyManagementView::sortNewestFirst(keys);
        QCOMPARE(keys.at(0).name(), QStringLiteral("b"));
        QCOMPARE(keys.at(1).name(), QStringLiteral("a"));
        QCOMPARE(keys.at(2).name(), QStringLiteral("c"));
    }

    // One row a drop: which files, whether it is taken, and what follows.
    void drops_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sheetText"); // empty: no sheet
        QTest::addColumn<QString>("error");     // a part of the message; empty: none
        // Extension matching ignores case (.PEM), files that are not keys are skipped, and when
        // two keys are dropped the first URL wins. A .ppk file or one of 2 MiB (2097152 bytes) is
        // still accepted, but opens no sheet and shows an error.
        QTest::newRow("pem in capitals") << QStringList{"id.PEM"} << true << "pem text" << "";
        QTest::newRow("txt refused") << QStringList{"notes.txt"} << false << "" << "";
        QTest::newRow("txt and key") << QStringList{"notes.txt", "id.key"} << true << "key text" << "";
        QTest::newRow("two keys: first") << QStringList{"id.key", "id.PEM"} << true << "key text" << "";
        QTest::newRow("ppk") << QStringList{"putty.ppk"} << true << "" << "OpenSSH format";
        QTest::newRow("2 MiB") << QStringList{"huge.pem"} << true << "" << "larger than 1 MB";
    }

    void drops()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        QFETCH(QString, sheetText);
        QFETCH(QString, error);
        writeFile(QStringLiteral("id.PEM"), "pem text");
        writeFile(QStringLiteral("id.key"), "key text");
        writeFile(QStringLiteral("notes.txt"), "notes");
        writeFile(QStringLiteral("putty.ppk"), "PuTTY-User-Key-File-3: ssh-ed25519");
        writeFile(QStringLiteral("huge.pem"), QByteArray(2 * 1024 * 1024, 'k'));

        KeychainService keychain;
        QTemporaryDir storeDir;
        SSHKeyStore store(keychain, storeDir.path());
        KeyManagementView view(environment(store, keychain));
        view.show();
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(m_dir.filePath(file)));
        // The return value tells whether the drop was taken at all.
        QCOMPARE(view.handleDroppedUrls(urls), accepted);
        if (!sheetText.isEmpty()) {
            QVERIFY(waitUntil([&] { return view.importSheet() && view.importSheet()->isVisible(); }, 5000));
            QCOMPARE(view.importSheet()->pemText(), sheetText);
            // Cancelled, the next Import Key opens an empty sheet.
            view.importSheet()->reject();
            QVERIFY(waitUntil([&] { return !view.importSheet(); }, 5000));
            view.findChild<QPushButton*>(QStringLiteral("importKeyButton"))->click();
            QVERIFY(view.importSheet());
            QCOMPARE(view.importSheet()->pemText(), QString());
            view.importSheet()->reject();
        } else {
            // Gives any sheet that would wrongly open time to appear before its absence is
            // checked.
            QTest::qWait(100);
            QVERIFY(!view.importSheet() || !view.importSheet()->isVisible());
        }
        if (error.isEmpty()) {
            QVERIFY(!view.errorMessage());
        } else {
            QVERIFY(waitUntil([&] { return view.errorMessage().has_value(); }, 5000));
            // The whole message is printed on failure, since only part of it is matched.
            QVERIFY2(view.errorMessage()->contains(error), qPrintable(*view.errorMessage()));
            QVERIFY(view.findChild<QLabel*>(QStringLiteral("errorLabel"))->isVisible());
        }
    }

    void screenshot()
    {
        KeychainService keychain;
        QTemporaryDir storeDir;
        SSHKeyStore store(keychain, storeDir.path());
        const QString plain = KeyringFixture::generatePrivateKey(storeDir.path(), {"-t", "ed25519"}, QString());
        const QString locked = KeyringFixture::generatePrivateKey(storeDir.path(), {"-t", "ecdsa"}, QStringLiteral("pw"));
        const SSHKey a = wait(store.importKey(plain, QStringLiteral("Build server deploy key"), std::nullopt));
        const SSHKey b = wait(store.importKey(locked, QStringLiteral("Laptop"), QStringLiteral("pw")));
        KeyManagementView view(environment(store, keychain));
        // A fixed size keeps the screenshot the same from run to run.
        view.resize(644, 560);
        view.show();
        QVERIFY(waitUntil([&] { return view.keys().size() == 2; }, 5000));
        QVERIFY(saveScreenshot(&view, QStringLiteral("settings-keys-list.png")));
        // The keyring outlives the temporary directory, so both keys are deleted to leave no items
        // behind; deleteKey yields QFuture<void>, and then() turns it into a bool so wait has a
        // result to return.
        wait(store.deleteKey(a.id()).then([] { return true; }));
        wait(store.deleteKey(b.id()).then([] { return true; }));
    }
};

BRISVANE_TEST_MAIN(KeyManagementViewTest)
#include "tst_keymanagementview.moc"
