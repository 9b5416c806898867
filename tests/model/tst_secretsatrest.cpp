/*
 * Runs one end-to-end scenario against a throwaway keyring group. Real model objects (a saved
 * profile, the local terminal settings and an imported encrypted key) store four secrets, and the
 * test checks that each one can be read back from the keyring. It then searches every file under
 * the generic data and config locations for recognisable pieces of those secrets. Finally it
 * removes the secrets from the keyring and checks that the group is empty.
 */
#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "support/KeyringFixture.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Secrets go to the keyring and nowhere else: after the program has stored a
// profile password, the local terminal password, an imported key and its
// passphrase, none of them is found in the settings file, the object store,
// the key file or any other file of the program's folders.
class TestSecretsAtRest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_keyDir; // outside the program's folders

    static QStringList filesUnder(const QString& root)
    {
        QStringList files;
        // Hidden and system entries are included so dotfiles are scanned too, and Subdirectories
        // makes the walk recursive.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QFAIL(qPrintable(why));
    }

    void noSecretInAnyFile()
    {
        // A fresh group means secretToolGroupCount sees only this run's items.
        const QString group = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::Id128);
        KeychainService keychain(group);

        // The random suffixes make each secret unique, so a match in a file cannot be a
        // coincidence.
        const QString profilePassword = QStringLiteral("Profile-Pw-") + QUuid::createUuid().toString(QUuid::Id128);
        const QString localPassword = QStringLiteral("Local-Pw-") + QUuid::createUuid().toString(QUuid::Id128);
        const QString passphrase = QStringLiteral("Key-Pp-") + QUuid::createUuid().toString(QUuid::Id128);
        // The generated ed25519 key is encrypted with the passphrase, which importKey must be
        // given to accept it.
        const QString keyText =
            KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, passphrase);
        QVERIFY(!keyText.isEmpty());

        // A saved profile that signs in with the stored password.
        ObjectStore objects({ConnectionProfile::entityDescription()});
        objects.open();
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("server"),
                                                 QStringLiteral("127.0.0.1"), 22,
                                                 QStringLiteral("alice"), AuthType::password);
        // The tag is set to the account savePassword writes to, so credential(*profile) below can
        // find the password.
        profile->setKeychainPasswordTag(KeychainService::passwordAccount(profile->id()));
        objects.insert(profile);
        objects.save();
        keychain.savePassword(profilePassword, profile->id()).waitForFinished();

        keychain.saveLocalTerminalPassword(localPassword).waitForFinished();
        UserDefaults::standard().setString(QStringLiteral("localTerminal.username"), QStringLiteral("alice"));
        UserDefaults::standard().sync();

        SSHKeyStore keys(keychain);
        const SSHKey key = keys.importKey(keyText, QStringLiteral("key"), passphrase).result();

        // Everything did reach the keyring.
        QVERIFY(keychain.credential(*profile).result().passwordPayload()->password->view() == profilePassword.toUtf8());
        QVERIFY(keychain.load(KeychainService::localTerminalPasswordAccount(), false).result()
                == localPassword.toUtf8());
        QVERIFY(keychain.loadPassphrase(key.id()).result() == passphrase);
        // The four items are the profile password, the local terminal password, the key and its
        // passphrase.
        QCOMPARE(KeyringFixture::secretToolGroupCount(group), 4);

        // Distinctive pieces of each secret, in the encodings a file could hold.
        QList<QByteArray> needles;
        // Each secret is searched for as UTF-8, as its raw UTF-16 code units in memory order
        // (size()*2 bytes), and as Base64 of the UTF-8 form.
        for (const QString& secret : {profilePassword, localPassword, passphrase}) {
            needles.append(secret.toUtf8());
            needles.append(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2));
            needles.append(secret.toUtf8().toBase64());
        }
        const QStringList keyLines = keyText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(keyLines.size() > 3);
        for (const QString& line : keyLines.mid(1, keyLines.size() - 2))
            needles.append(line.toLatin1());

        QStringList files = filesUnder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        files += filesUnder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        // These checks prove the scan really covers the files the program wrote, so an empty scan
        // cannot pass by accident.
        QVERIFY(files.contains(UserDefaults::standard().filePath()));
        QVERIFY(files.contains(objects.filePath()));
        QVERIFY(files.contains(keys.filePath()));

        // A match reports only the needle's index and the file path, never the secret itself.
        for (const QString& path : files) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray content = file.readAll();
            for (int i = 0; i < needles.size(); ++i)
                QVERIFY2(!content.contains(needles.at(i)),
                         qPrintable(QStringLiteral("secret piece %1 found in %2").arg(i).arg(path)));
        }

        // deleteKey is expected to remove both the key and its passphrase, so after the two
        // deleteItem calls the group count drops from 4 to 0.
        keys.deleteKey(key.id()).waitForFinished();
        keychain.deleteItem(KeychainService::passwordAccount(profile->id()), true).waitForFinished();
        keychain.deleteItem(KeychainService::localTerminalPasswordAccount(), false).waitForFinished();
        QCOMPARE(KeyringFixture::secretToolGroupCount(group), 0);
    }
};

BRISVANE_TEST_MAIN(TestSecretsAtRest)
#include "tst_secretsatrest.moc"
