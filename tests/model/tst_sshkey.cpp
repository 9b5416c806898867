#include "model/SSHAgentSocket.h"
#include "model/SSHKey.h"
#include "model/UuidText.h"
#include "support/KeyringFixture.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using KeyType = SSHKey::KeyType;
Q_DECLARE_METATYPE(std::optional<SSHKey::KeyType>)

class TestSSHKey : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_keyDir;

    QJsonObject validObject() const
    {
        return QJsonDocument::fromJson(R"({"id":"0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B",
            "name":"work","keyType":"rsa","keychainTag":"com.brisvane.sshkey.0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B",
            "hasPassphrase":true,"createdAt":700000000.25})")
            .object();
    }

private Q_SLOTS:
    void encodedKeyRoundTrips_data()
    {
        QTest::addColumn<std::optional<QString>>("comment");
        QTest::newRow("no comment") << std::optional<QString>();
        QTest::newRow("comment") << std::optional<QString>(QStringLiteral("me@laptop"));
        QTest::newRow("empty comment") << std::optional<QString>(QString());
    }

    void encodedKeyRoundTrips()
    {
        QFETCH(std::optional<QString>, comment);
        const QUuid id = QUuid::createUuid();
        const SSHKey key(id, QStringLiteral("Büro ключ"), KeyType::ecdsa,
                         SSHKey::keychainAccount(id), false, comment,
                         QDateTime::fromMSecsSinceEpoch(1765619000123, Qt::UTC));
        const QJsonObject object = key.toJson();

        QCOMPARE(object.contains(QStringLiteral("publicKeyComment")), comment.has_value());
        QCOMPARE(object.value(QStringLiteral("id")).toString(), uuidText(id));
        QVERIFY(object.value(QStringLiteral("id")).toString()
                == object.value(QStringLiteral("id")).toString().toUpper());
        QCOMPARE(object.value(QStringLiteral("keyType")).toString(), QStringLiteral("ecdsa"));
        QCOMPARE(object.value(QStringLiteral("keychainTag")).toString(),
                 QStringLiteral("com.brisvane.sshkey.") + uuidText(id));

        // Through text, as the key file holds it.
        const QJsonObject reread =
            QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
        const std::optional<SSHKey> decoded = SSHKey::fromJson(reread);
        QVERIFY(decoded);
        QVERIFY(*decoded == key);
        QCOMPARE(decoded->publicKeyComment(), comment);
    }

    void creationTimeCountsFrom2001()
    {
        const SSHKey key(QUuid::createUuid(), QStringLiteral("k"), KeyType::ed25519,
                         QStringLiteral("t"), false, std::nullopt,
                         QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC));
        QCOMPARE(key.toJson().value(QStringLiteral("createdAt")).toDouble(), 1.5);

        const std::optional<SSHKey> decoded = SSHKey::fromJson(validObject());
        QVERIFY(decoded);
        QCOMPARE(decoded->createdAt(),
                 QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40, 250), Qt::UTC));
        QCOMPARE(decoded->keyType(), KeyType::rsa);
        QCOMPARE(decoded->hasPassphrase(), true);
        QCOMPARE(decoded->publicKeyComment(), std::nullopt);
    }

    void decodingChecksEveryField_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
        QTest::addColumn<bool>("decodes");

        const QJsonValue removed(QJsonValue::Undefined);
        QTest::newRow("comment null") << "publicKeyComment" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("comment text") << "publicKeyComment" << QJsonValue("c") << true;
        QTest::newRow("comment number") << "publicKeyComment" << QJsonValue(3) << false;
        QTest::newRow("unknown key ignored") << "color" << QJsonValue("red") << true;
        QTest::newRow("lower-case id") << "id" << QJsonValue("0f4a2b9c-1d2e-4f60-8a7b-9c0d1e2f3a4b") << true;
        QTest::newRow("id in braces") << "id" << QJsonValue("{0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4B}") << false;
        QTest::newRow("id malformed") << "id" << QJsonValue("0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4") << false;
        QTest::newRow("id not hex") << "id" << QJsonValue("0F4A2B9C-1D2E-4F60-8A7B-9C0D1E2F3A4X") << false;
        QTest::newRow("dsa key type") << "keyType" << QJsonValue("dsa") << false;
        QTest::newRow("key type case") << "keyType" << QJsonValue("RSA") << false;
        QTest::newRow("passphrase flag as text") << "hasPassphrase" << QJsonValue("true") << false;
        QTest::newRow("created as text") << "createdAt" << QJsonValue("700000000") << false;
        QTest::newRow("name as number") << "name" << QJsonValue(1) << false;
        for (const char* required : {"id", "name", "keyType", "keychainTag", "hasPassphrase", "createdAt"})
            QTest::newRow(qPrintable(QStringLiteral("without ") + QLatin1String(required)))
                << QString::fromLatin1(required) << removed << false;
    }

    void decodingChecksEveryField()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QJsonObject object = validObject();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        QCOMPARE(SSHKey::fromJson(object).has_value(), decodes);
    }

    void keyTypeComesFromTheKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<KeyType>>("expected");

        struct Made
        {
            const char* name;
            QStringList args;
            std::optional<KeyType> type;
        };
        const QList<Made> made{
            {"ed25519", {"-t", "ed25519"}, KeyType::ed25519},
            {"rsa openssh", {"-t", "rsa", "-b", "2048"}, KeyType::rsa},
            {"rsa pem", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, KeyType::rsa},
            {"ecdsa openssh", {"-t", "ecdsa"}, KeyType::ecdsa},
            {"ecdsa 521 openssh", {"-t", "ecdsa", "-b", "521"}, KeyType::ecdsa},
            {"ecdsa pem", {"-t", "ecdsa", "-m", "PEM"}, KeyType::ecdsa},
            {"rsa pkcs8", {"-t", "rsa", "-b", "2048", "-m", "PKCS8"}, std::nullopt},
        };
        for (const Made& m : made) {
            for (const QString& passphrase : {QString(), QStringLiteral("correct horse")}) {
                const QString text =
                    KeyringFixture::generatePrivateKey(m_keyDir.path(), m.args, passphrase);
                QVERIFY2(!text.isEmpty(), m.name);
                const QString row = QLatin1String(m.name)
                    + (passphrase.isEmpty() ? QStringLiteral(", no passphrase")
                                            : QStringLiteral(", passphrase"));
                QTest::newRow(qPrintable(row)) << text << m.type;
            }
        }

        const QString ed = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
        QTest::newRow("blank lines around") << (QStringLiteral("\n\n  ") + ed + QStringLiteral("\n\n"))
                                            << std::optional(KeyType::ed25519);
        QString crlf = ed;
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QTest::newRow("CRLF line ends") << crlf << std::optional(KeyType::ed25519);

        // An ed25519 key whose text happens to contain "RSA" or "EC" is still
        // an ed25519 key.
        QString tricky;
        for (int i = 0; i < 300 && tricky.isEmpty(); ++i) {
            const QString t = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "ed25519"}, {});
            if (t.contains(QLatin1String("RSA")) || t.contains(QLatin1String("EC")))
                tricky = t;
        }
        if (!tricky.isEmpty())
            QTest::newRow("ed25519 with RSA or EC in its body") << tricky << std::optional(KeyType::ed25519);

        const QString rsa = KeyringFixture::generatePrivateKey(m_keyDir.path(), {"-t", "rsa", "-b", "2048"}, {});
        QStringList lines = rsa.trimmed().split(QLatin1Char('\n'));
        QStringList cut = lines.mid(0, 2);
        cut << lines.last();
        QTest::newRow("openssh body cut short") << cut.join(QLatin1Char('\n')) << std::optional<KeyType>();
        QString damaged = rsa;
        damaged.replace(damaged.indexOf(QLatin1String("b3Blbn")), 6, QStringLiteral("AAAAAA"));
        QTest::newRow("openssh magic damaged") << damaged << std::optional<KeyType>();
        QTest::newRow("no end line") << lines.mid(0, lines.size() - 1).join(QLatin1Char('\n'))
                                     << std::optional<KeyType>();
        QTest::newRow("public key") << QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOm test")
                                    << std::optional<KeyType>();
        QTest::newRow("words naming key types")
            << QStringLiteral("my ED25519 RSA EC key") << std::optional<KeyType>();
        QTest::newRow("empty") << QString() << std::optional<KeyType>();
        QTest::newRow("pkcs8 marker only")
            << QStringLiteral("-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIEC=\n-----END PRIVATE KEY-----")
            << std::optional<KeyType>();
        QTest::newRow("openssh marker, other text")
            << QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nnot base64 at all!\n-----END OPENSSH PRIVATE KEY-----")
            << std::optional<KeyType>();
    }

    void keyTypeComesFromTheKey()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<KeyType>, expected);
        QCOMPARE(SSHKey::detectKeyType(text), expected);
    }

    void keyTypeRawValues()
    {
        QCOMPARE(SSHKey::allKeyTypes(), (QList<KeyType>{KeyType::ed25519, KeyType::rsa, KeyType::ecdsa}));
        for (KeyType type : SSHKey::allKeyTypes())
            QCOMPARE(SSHKey::keyTypeFromRawValue(SSHKey::keyTypeRawValue(type)), type);
        QCOMPARE(SSHKey::keyTypeRawValue(KeyType::ed25519), QStringLiteral("ed25519"));
        QCOMPARE(SSHKey::keyTypeFromRawValue(QStringLiteral("Ed25519")), std::nullopt);
    }

    void agentSocketIsTheEnvironmentValue()
    {
        const QByteArray saved = qgetenv("SSH_AUTH_SOCK");
        const bool wasSet = qEnvironmentVariableIsSet("SSH_AUTH_SOCK");

        qunsetenv("SSH_AUTH_SOCK");
        QCOMPARE(sshAgentSocketPath(), std::nullopt);
        qputenv("SSH_AUTH_SOCK", "");
        QCOMPARE(sshAgentSocketPath(), std::optional<QString>(QString()));
        qputenv("SSH_AUTH_SOCK", "/tmp/ssh-XXXX/agent.42 with space");
        QCOMPARE(sshAgentSocketPath(), std::optional<QString>(QStringLiteral("/tmp/ssh-XXXX/agent.42 with space")));

        if (wasSet)
            qputenv("SSH_AUTH_SOCK", saved);
        else
            qunsetenv("SSH_AUTH_SOCK");
    }
};

BRISVANE_TEST_MAIN(TestSSHKey)
#include "tst_sshkey.moc"
