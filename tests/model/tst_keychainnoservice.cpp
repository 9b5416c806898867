#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "support/KeyringFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <memory>
#include <QTemporaryDir>
#include <QtTest>

#include <gio/gio.h>

using KeyringFixture::failureOf;

// The keychain without a usable Secret Service: no session bus at all, a bus
// on which nothing provides org.freedesktop.secrets, and a provider that
// never answers. Each must end in a KeychainError, quickly, never in a hang.
// The cases run in this order in one process: the session bus connection is
// made once per process, so the bus-less case comes first.
class TestKeychainNoService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSessionBus> m_bus;
    QString m_busAddress;
    GMainContext* m_silentContext = nullptr;
    GDBusConnection* m_silentConnection = nullptr;

    // Every operation fails with the given status and the right texts. (A
    // call that waited for the service's time-out would say so: -25297.)
    void checkEveryOperationFails(KeychainService& keychain, int status)
    {
        const QString suffix = QStringLiteral(": ") + QString::number(status);
        const QString account = KeyringFixture::uniqueAccount(QStringLiteral("noservice"));

        auto saved = failureOf<KeychainError>(keychain.save("secret", account, false, true));
        QVERIFY(saved);
        QCOMPARE(saved->description(), QStringLiteral("Keyring save failed") + suffix);

        auto loaded = failureOf<KeychainError>(keychain.load(account, false));
        QVERIFY(loaded);
        QCOMPARE(loaded->description(), QStringLiteral("Keyring load failed") + suffix);

        auto deleted = failureOf<KeychainError>(keychain.deleteItem(account, true));
        QVERIFY(deleted);
        QCOMPARE(deleted->description(), QStringLiteral("Keyring delete failed") + suffix);

        auto password = failureOf<KeychainError>(keychain.savePassword(QStringLiteral("pw"), QUuid::createUuid()));
        QVERIFY(password);
        QCOMPARE(password->description(), QStringLiteral("Keyring save failed") + suffix);

        QCOMPARE(keychain.hasLocalTerminalPassword().result(), false);
        QCOMPARE(keychain.loadPassphrase(QUuid::createUuid()).result(), std::nullopt);

        ConnectionProfile profile(QUuid::createUuid(), QStringLiteral("p"), QStringLiteral("127.0.0.1"),
                                  22, QStringLiteral("alice"), AuthType::password);
        profile.setKeychainPasswordTag(account);
        auto credential = failureOf<KeychainError>(keychain.credential(profile));
        QVERIFY(credential);
        QCOMPARE(credential->description(), QStringLiteral("Keyring load failed") + suffix);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void noSessionBus()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        // Nor a bus socket in the runtime folder.
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

        KeychainService keychain;
        checkEveryOperationFails(keychain, SecretStore::serviceUnavailable);
    }

    void busWithoutSecretService()
    {
        // A bus of our own that can start nothing.
        m_bus = std::make_unique<PrivateSessionBus>(m_dir.path());
        QString why;
        QVERIFY2(m_bus->startAsSessionBus(PrivateSessionBus::Keyring::none, &why), qPrintable(why));
        m_busAddress = m_bus->address();

        KeychainService keychain;
        checkEveryOperationFails(keychain, SecretStore::serviceUnavailable);

        // The key store passes the keychain's failure on and changes nothing.
        SSHKeyStore store(keychain, m_dir.filePath(QStringLiteral("keys")));
        QTemporaryDir keyDir;
        const QString text = KeyringFixture::generatePrivateKey(keyDir.path(), {"-t", "ed25519"}, {});
        auto imported = failureOf<KeychainError>(store.importKey(text, QStringLiteral("k"), std::nullopt));
        QVERIFY(imported);
        QCOMPARE(imported->description(), QStringLiteral("Keyring save failed: -25291"));
        QVERIFY(store.keys().result().isEmpty());
        QVERIFY(!QFile::exists(store.filePath()));

        // A key that cannot leave the keychain stays listed, file untouched.
        const QString listedDir = m_dir.filePath(QStringLiteral("listed"));
        QDir().mkpath(listedDir);
        const SSHKey listed(QStringLiteral("listed"), SSHKey::KeyType::rsa, QStringLiteral("tag"), false);
        QFile keyFile(QDir(listedDir).filePath(SSHKeyStore::fileName()));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        const QByteArray content = "[" + QJsonDocument(listed.toJson()).toJson(QJsonDocument::Compact) + "]";
        keyFile.write(content);
        keyFile.close();
        SSHKeyStore listedStore(keychain, listedDir);
        auto deleted = failureOf<KeychainError>(listedStore.deleteKey(listed.id()));
        QVERIFY(deleted);
        QCOMPARE(deleted->description(), QStringLiteral("Keyring delete failed: -25291"));
        QCOMPARE(listedStore.keys().result(), QList<SSHKey>{listed});
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        QCOMPARE(keyFile.readAll(), content);
    }

    void unresponsiveSecretService()
    {
        QVERIFY(!m_busAddress.isEmpty());
        // Owns the service name on the bus, but its handlers are bound to a
        // main context nobody runs: every call to it stays unanswered.
        m_silentContext = g_main_context_new();
        g_main_context_push_thread_default(m_silentContext);
        GError* error = nullptr;
        m_silentConnection = g_dbus_connection_new_for_address_sync(
            m_busAddress.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        guint registration = 0;
        if (m_silentConnection) {
            static const GDBusSubtreeVTable vtable = {nullptr, nullptr, nullptr, {}};
            registration = g_dbus_connection_register_subtree(
                m_silentConnection, "/org/freedesktop/secrets", &vtable,
                G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                nullptr, nullptr, &error);
        }
        g_main_context_pop_thread_default(m_silentContext);
        QVERIFY2(m_silentConnection && registration, error ? error->message : "no connection");

        GVariant* reply = g_dbus_connection_call_sync(
            m_silentConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        QVERIFY2(reply, error ? error->message : "no reply");
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        QCOMPARE(result, 1u); // primary owner

        // The keychain's own half-second time-out ends each call, not the
        // service's default one of 30 seconds: a generous wait for the end.
        KeychainService keychain(std::nullopt, 500);
        const auto load = keychain.load(QStringLiteral("com.brisvane.test"), false);
        QVERIFY(waitUntil([&] { return load.isFinished(); }, SecretStore::defaultTimeoutMs / 2));
        auto loaded = failureOf<KeychainError>(load);
        QVERIFY(loaded);
        QCOMPARE(loaded->description(), QStringLiteral("Keyring load failed: -25297"));
        const QFuture<bool> stored = keychain.hasLocalTerminalPassword();
        QVERIFY(waitUntil([&] { return stored.isFinished(); }, SecretStore::defaultTimeoutMs / 2));
        QCOMPARE(stored.result(), false);
    }

    void cleanupTestCase()
    {
        if (m_silentConnection) {
            g_dbus_connection_close_sync(m_silentConnection, nullptr, nullptr);
            g_object_unref(m_silentConnection);
        }
        m_bus.reset();
    }
};

BRISVANE_TEST_MAIN(TestKeychainNoService)
#include "tst_keychainnoservice.moc"
