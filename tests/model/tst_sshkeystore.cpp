#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "support/KeyringFixture.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using KeyringFixture::failureOf;
using KeyringFixture::secretToolCount;
using KeyringFixture::secretToolGroupCount;
using KeyType = SSHKey::KeyType;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList setAsideFiles(const QString& directory)
{
    return QDir(directory).entryList({QStringLiteral("ssh_keys.json.unreadable-*")}, QDir::Files);
}

} // namespace

class TestSSHKeyStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_keyDir;
    // A group of this run's own, so every item the tests make can be counted.
    const QString m_group = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::Id128);
    KeychainService m_keychain{m_group};

    QString newDirectory()
    {
        const QString dir = m_keyDir.filePath(QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(dir);
        return dir;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!KeyringFixture::secretServiceAvailable(&why))
            QFAIL(qPrintable(why));
    }

    void defaultFileIsInTheDataFolder()
    {
        SSHKeyStore store(m_keychain);
        QCOMPARE(store.filePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                     + QStringLiteral("/ssh_keys.json"));
        QVERIFY(store.keys().result().isEmpty());
    }

    // Half-written copies of the list that a killed run left go when the
    // store starts; a fresh one (another instance writing now), a user's
    // own copies and those in the names of earlier versions (which look
    // alike) stay, and the list itself is read as before.
    void staleCopiesAreRemovedAtStart()
    {
        const QString dir = newDirectory();
        const QString list = QDir(dir).filePath(SSHKeyStore::fileName());
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[]");
        }
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        struct Copy
        {
            QString name;
            bool stale;
            bool removed;
        };
        const QList<Copy> copies = {
            {QStringLiteral(".ssh_keys.json.brisvane-tmp-aB3xY9"), true, true},
            {QStringLiteral(".ssh_keys.json.brisvane-tmp-Fresh1"), false, false},
            {QStringLiteral("ssh_keys.json.backup"), true, false},
            {QStringLiteral("ssh_keys.json.saved1"), true, false},
            {QStringLiteral("ssh_keys.json.aB3xY9"), true, false},
            {QStringLiteral("ssh_keys.json.unreadable-20260101T000000Z"), true, false},
            {QStringLiteral(".other.json.brisvane-tmp-aB3xY9"), true, false},
        };
        QStringList remaining = {SSHKeyStore::fileName()};
        for (const Copy& copy : copies) {
            QFile file(QDir(dir).filePath(copy.name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[{\"half\": ");
            QVERIFY(file.flush()); // a later flush would set the time again
            if (copy.stale)
                QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
            if (!copy.removed)
                remaining.append(copy.name);
        }
        SSHKeyStore store(m_keychain, dir);
        QCOMPARE(store.keys().result(), QList<SSHKey>{});
        QStringList listed = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        listed.sort();
        remaining.sort();
        QCOMPARE(listed, remaining);
    }

    void importStoresKeyAndRecord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("passphrase");
        QTest::addColumn<KeyType>("type");

        struct Made
        {
            const char* name;
            QStringList args;
            KeyType type;
        };
        const QList<Made> made{
            {"ed25519", {"-t", "ed25519"}, KeyType::ed25519},
            {"rsa", {"-t", "rsa", "-b", "2048"}, KeyType::rsa},
            {"rsa pem", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, KeyType::rsa},
            {"ecdsa", {"-t", "ecdsa"}, KeyType::ecdsa},
        };
        for (const Made& m : made) {
            const QString plain = KeyringFixture::generatePrivateKey(m_keyDir.path(), m.args, {});
            const QString locked =
                KeyringFixture::generatePrivateKey(m_keyDir.path(), m.args, QStringLiteral("pp-one-1"));
            QVERIFY(!plain.isEmpty() && !locked.isEmpty());
            QTest::newRow(qPrintable(QLatin1String(m.name) + QStringLiteral(", no passphrase")))
                << plain << std::optional<QString>() << m.type;
            QTest::newRow(qPrintable(QLatin1String(m.name) + QStringLiteral(", passphrase")))
                << locked << std::optional<QString>(QStringLiteral("pp-one-1")) << m.type;
        }
        const QString ed = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
        QTest::newRow("empty passphrase counts as given")
            << ed << std::optional<QString>(QString()) << KeyType::ed25519;
    }

    void importStoresKeyAndRecord()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, passphrase);
        QFETCH(KeyType, type);

        const QString dir = newDirectory();
        SSHKeyStore store(m_keychain, dir);
        // Announced to a receiver on this thread, queued from the store's.
        QObject receiver;
        QList<QList<SSHKey>> announced;
        bool onReceiverThread = true;
        connect(&store, &SSHKeyStore::keysChanged, &receiver, [&](const QList<SSHKey>& keys) {
            onReceiverThread = onReceiverThread && QThread::currentThread() == receiver.thread();
            announced.append(keys);
        });
        const QString name = QStringLiteral("  Work key ");
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);

        const SSHKey key =
            store.importKey(QStringLiteral("\n \n") + text + QStringLiteral("\n\n\t"), name, passphrase)
                .result();

        QCOMPARE(key.keyType(), type);
        QCOMPARE(key.hasPassphrase(), passphrase.has_value());
        QCOMPARE(key.name(), name);
        QCOMPARE(key.keychainTag(), QStringLiteral("com.brisvane.sshkey.") + uuidText(key.id()));
        QCOMPARE(key.publicKeyComment(), std::nullopt);
        QVERIFY(key.createdAt() >= before && key.createdAt() <= QDateTime::currentDateTimeUtc());

        // The trimmed text is what the keychain holds.
        QVERIFY(m_keychain.load(key.keychainTag(), false).result() == text.trimmed().toUtf8());
        QVERIFY(m_keychain.loadPassphrase(key.id()).result() == passphrase);

        // In memory, in the file, and read back by a new store.
        QCOMPARE(store.keys().result(), QList<SSHKey>{key});
        QTRY_COMPARE(announced.size(), 1);
        QCOMPARE(announced.first(), QList<SSHKey>{key});
        QVERIFY(onReceiverThread);
        const QJsonDocument file = QJsonDocument::fromJson(readFile(store.filePath()));
        QCOMPARE(file.array().size(), 1);
        {
            SSHKeyStore reread(m_keychain, dir);
            QCOMPARE(reread.keys().result(), QList<SSHKey>{key});
        }

        store.deleteKey(key.id()).waitForFinished();
    }

    void importsKeepTheirOrder()
    {
        const QString dir = newDirectory();
        SSHKeyStore store(m_keychain, dir);
        const QString text = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
        QList<QFuture<SSHKey>> imports;
        for (int i = 0; i < 5; ++i)
            imports.append(store.importKey(text, QString::number(i), std::nullopt));
        QStringList names;
        for (const SSHKey& key : store.keys().result())
            names.append(key.name());
        QCOMPARE(names, (QStringList{"0", "1", "2", "3", "4"}));
        SSHKeyStore reread(m_keychain, dir);
        QCOMPARE(reread.keys().result(), store.keys().result());
        for (auto& import : imports)
            store.deleteKey(import.result().id()).waitForFinished();
        QCOMPARE(secretToolGroupCount(m_group), 0);
    }

    void unrecognizedTextStoresNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("public key") << QStringLiteral("ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ me@host");
        QTest::newRow("pkcs8") << KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "rsa", "-b", "2048", "-m", "PKCS8"}, {});
        QTest::newRow("names only") << QStringLiteral("RSA EC ED25519");
        // A key of a known kind whose body is damaged: nothing could sign in with it.
        QString damaged = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "rsa", "-b", "2048", "-m", "PEM"}, {});
        damaged.replace(damaged.indexOf(QLatin1Char('\n')) + 40, 200, QString(200, QLatin1Char('A')));
        QTest::newRow("damaged RSA key") << damaged;
    }

    void unrecognizedTextStoresNothing()
    {
        QFETCH(QString, text);
        SSHKeyStore store(m_keychain, newDirectory());
        const auto error =
            failureOf<SSHKeyStoreError>(store.importKey(text, QStringLiteral("k"), QStringLiteral("pp")));
        QVERIFY(error);
        QCOMPARE(error->description(),
                 QStringLiteral("Unrecognized SSH key format. Supported: ED25519, RSA, ECDSA."));
        QVERIFY(*error == SSHKeyStoreError::unrecognizedKeyFormat());
        QVERIFY(store.keys().result().isEmpty());
        QVERIFY(!QFile::exists(store.filePath()));
        QCOMPARE(secretToolGroupCount(m_group), 0);
    }

    // An encrypted key is refused without the passphrase that opens it, so it
    // never fails later at a sign-in; nothing of it is stored.
    void passphraseMustOpenTheKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("passphrase");
        QTest::addColumn<int>("expected");
        const QList<std::pair<const char*, QStringList>> kinds{
            {"ed25519", {"-t", "ed25519"}},
            {"rsa pem", {"-t", "rsa", "-b", "2048", "-m", "PEM"}},
            {"ecdsa", {"-t", "ecdsa"}},
        };
        const QString secret = QStringLiteral("right one with spaces");
        for (const auto& [name, args] : kinds) {
            const QString locked = KeyringFixture::generatePrivateKey(m_keyDir.path(), args, secret);
            QVERIFY(!locked.isEmpty());
            QTest::newRow(qPrintable(QLatin1String(name) + QStringLiteral(", none given")))
                << locked << std::optional<QString>() << int(SSHKeyStoreError::Kind::passphraseRequired);
            QTest::newRow(qPrintable(QLatin1String(name) + QStringLiteral(", wrong")))
                << locked << std::optional<QString>(QStringLiteral("right one with space"))
                << int(SSHKeyStoreError::Kind::wrongPassphrase);
        }
    }

    void passphraseMustOpenTheKey()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, passphrase);
        QFETCH(int, expected);
        SSHKeyStore store(m_keychain, newDirectory());
        const auto error = failureOf<SSHKeyStoreError>(store.importKey(text, QStringLiteral("k"), passphrase));
        QVERIFY(error);
        QVERIFY2(int(error->kind()) == expected, qPrintable(error->description()));
        QVERIFY(store.keys().result().isEmpty());
        QVERIFY(!QFile::exists(store.filePath()));
        QCOMPARE(secretToolGroupCount(m_group), 0);
    }

    void deleteRemovesKeyAndPassphraseItems()
    {
        const QString dir = newDirectory();
        SSHKeyStore store(m_keychain, dir);
        const QString plain = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
        const QString locked = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, QStringLiteral("pp-long"));
        const SSHKey kept = store.importKey(plain, QStringLiteral("kept"), std::nullopt).result();
        const SSHKey gone = store.importKey(locked, QStringLiteral("gone"), QStringLiteral("pp-long")).result();
        QCOMPARE(secretToolCount(SSHKey::keychainAccount(gone.id()), false), 1);
        QCOMPARE(secretToolCount(SSHKey::passphraseKeychainAccount(gone.id()), false), 1);

        store.deleteKey(gone.id()).waitForFinished();

        QCOMPARE(secretToolCount(SSHKey::keychainAccount(gone.id()), false), 0);
        QCOMPARE(secretToolCount(SSHKey::passphraseKeychainAccount(gone.id()), false), 0);
        QCOMPARE(secretToolCount(SSHKey::keychainAccount(kept.id()), false), 1);
        QCOMPARE(store.keys().result(), QList<SSHKey>{kept});
        QCOMPARE(SSHKeyStore(m_keychain, dir).keys().result(), QList<SSHKey>{kept});

        // An id that is not in the list: its items go, the file is rewritten.
        const QUuid stray = QUuid::createUuid();
        m_keychain.saveSSHKey("stray", stray, QStringLiteral("x")).waitForFinished();
        QFile::remove(store.filePath());
        store.deleteKey(stray).waitForFinished();
        QCOMPARE(secretToolCount(SSHKey::keychainAccount(stray), false), 0);
        QCOMPARE(secretToolCount(SSHKey::passphraseKeychainAccount(stray), false), 0);
        QVERIFY(QFile::exists(store.filePath()));

        store.deleteKey(kept.id()).waitForFinished();
        QVERIFY(store.keys().result().isEmpty());
        QCOMPARE(readFile(store.filePath()), QByteArray("[]"));
        QCOMPARE(secretToolGroupCount(m_group), 0);
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("readable");
        QTest::addColumn<QString>("notice");
        const QByteArray good =
            R"({"id":"0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B","name":"a","keyType":"rsa",)"
            R"("keychainTag":"com.brisvane.sshkey.0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B","hasPassphrase":false,"createdAt":1})";
        const QByteArray dsa =
            R"({"id":"1F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B","name":"b","keyType":"dsa",)"
            R"("keychainTag":"com.brisvane.sshkey.1F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B","hasPassphrase":false,"createdAt":2})";
        const QByteArray other = QByteArray(good).replace("0F4A2B9C", "2F4A2B9C").replace("\"a\"", "\"c\"");
        QTest::newRow("one bad entry among good ones")
            << ("[" + good + "," + dsa + "," + other + "]") << 2
            << "One saved SSH key could not be read and is not listed.";
        QTest::newRow("two bad entries") << ("[" + dsa + ",17," + good + "]") << 1
                                         << "2 saved SSH keys could not be read and are not listed.";
        const QString whole = QStringLiteral("The list of saved SSH keys could not be read.");
        QTest::newRow("not JSON") << QByteArray("[{\"id\": trunc") << 0 << whole;
        QTest::newRow("object, not a list") << good << 0 << whole;
        QTest::newRow("empty file") << QByteArray() << 0 << whole;
    }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, readable);
        QFETCH(QString, notice);
        const QString dir = newDirectory();
        const QString path = QDir(dir).filePath(QStringLiteral("ssh_keys.json"));
        writeFile(path, content);

        QList<SSHKey> loaded;
        {
            SSHKeyStore store(m_keychain, dir);
            loaded = store.keys().result();
            QCOMPARE(loaded.size(), readable);
            // The original is copied aside at once, and the file left as it was.
            QCOMPARE(readFile(path), content);
            const QStringList aside = setAsideFiles(dir);
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readFile(QDir(dir).filePath(aside.first())), content);
            // The user is told once, with the place of the copy.
            const std::optional<QString> told = store.takeLoadNotice().result();
            QVERIFY(told);
            QCOMPARE(*told, notice + QStringLiteral(" The original file was kept as \"%1\".")
                                         .arg(QDir(dir).filePath(aside.first())));
            QCOMPARE(store.takeLoadNotice().result(), std::nullopt);
        }

        // Started again before any write: the same copy serves.
        SSHKeyStore store(m_keychain, dir);
        QCOMPARE(store.keys().result(), loaded);
        QVERIFY(store.takeLoadNotice().result());
        QCOMPARE(setAsideFiles(dir).size(), 1);

        const QString text = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
        const SSHKey key = store.importKey(text, QStringLiteral("new"), std::nullopt).result();

        const QStringList aside = setAsideFiles(dir);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QDir(dir).filePath(aside.first())), content);
        SSHKeyStore reopened(m_keychain, dir);
        QCOMPARE(reopened.keys().result(), loaded + QList<SSHKey>{key});
        QCOMPARE(reopened.takeLoadNotice().result(), std::nullopt);

        // Only the unreadable original is kept aside, once.
        store.deleteKey(key.id()).waitForFinished();
        QCOMPARE(setAsideFiles(dir).size(), 1);
    }

    void failedWriteLeavesListAndKeychainAsTheyWere()
    {
        // A folder that cannot exist: its parent is a file.
        const QString blocker = m_keyDir.filePath(QStringLiteral("blocker-") + QUuid::createUuid().toString(QUuid::Id128));
        writeFile(blocker, "not a folder");
        SSHKeyStore store(m_keychain, blocker + QStringLiteral("/Brisvane"));

        const QString text = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
        const auto error = failureOf<SSHKeyStoreError>(
            store.importKey(text, QStringLiteral("k"), QStringLiteral("pp")));
        QVERIFY(error);
        QCOMPARE(error->kind(), SSHKeyStoreError::Kind::fileWriteFailed);
        QVERIFY(error->description().startsWith(QStringLiteral("The key list could not be saved: ")));
        QVERIFY(store.keys().result().isEmpty());
        QCOMPARE(secretToolGroupCount(m_group), 0);

        const SSHKey record(QStringLiteral("direct"), KeyType::rsa, QStringLiteral("t"), false);
        QVERIFY(failureOf<SSHKeyStoreError>(store.add(record)));
        QVERIFY(store.keys().result().isEmpty());
    }
};

BRISVANE_TEST_MAIN(TestSSHKeyStore)
#include "tst_sshkeystore.moc"
