/*
 * Checks how LocalTerminalConfiguration is read from and written to a UserDefaults store, and how
 * it builds a connection profile. Before each case, init gives it its own empty defaults file, so
 * stored values never carry over between cases. Data-driven cases pair a _data method, which lists
 * the rows, with a test method that fetches each row's columns by name through QFETCH. The tests
 * cover the defaults load falls back to, exact matching of the stored authentication text, strict
 * parsing of key IDs, and what save writes and how load reads it back. They also check makeProfile
 * field by field for password and key setups, with and without a folder.
 */
#include "session/LocalTerminalConfiguration.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

using Authentication = LocalTerminalConfiguration::Authentication;
// Registers the alias with Qt's meta-type system, so Authentication can serve as a QTest column
// type and be compared by QCOMPARE.
Q_DECLARE_METATYPE(Authentication)

namespace {

// Key ID text in upper-case hyphenated form without braces; rows derive the lower-case and braced
// variants from it.
const QString keyText = QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
// Host-key fingerprint text, used unchanged both as the stored value and as the expected profile
// field.
const QString fingerprint = QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");

} // namespace

class TestLocalTerminalConfiguration : public QObject
{
    Q_OBJECT

private:
    // Holds every per-case defaults file and lives as long as the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    // Numbers each case's file (defaults-1.conf, defaults-2.conf, and so on), so no case reads a
    // store another case wrote, even though all files share one directory.
    int m_fileNumber = 0;

private Q_SLOTS:
    void init()
    {
        // A fresh, empty store for every case.
        m_defaults = std::make_unique<UserDefaults>(
            m_dir.filePath(QStringLiteral("defaults-%1.conf").arg(++m_fileNumber)));
    }

    void defaultsWhenNothingIsStored_data()
    {
        QTest::addColumn<QByteArray>("userVariable");
        QTest::addColumn<QString>("expectedUsername");

        // When USER is absent, the expected username falls back to the login name of the process's
        // account in the password database.
        const passwd* account = getpwuid(getuid());
        QTest::newRow("USER set") << QByteArray("alice") << QStringLiteral("alice");
        // A null QByteArray marks the row where USER is removed, not set to empty text.
        QTest::newRow("USER not set") << QByteArray() << QString::fromLocal8Bit(account->pw_name);
    }

    void defaultsWhenNothingIsStored()
    {
        QFETCH(QByteArray, userVariable);
        QFETCH(QString, expectedUsername);

        // USER is saved and restored around the load so that later cases see it unchanged; wasSet
        // tells unset apart from set-to-empty, which qgetenv alone cannot do.
        const QByteArray saved = qgetenv("USER");
        const bool wasSet = qEnvironmentVariableIsSet("USER");
        if (userVariable.isNull())
            qunsetenv("USER");
        else
            qputenv("USER", userVariable);
        // The store is empty here, so every field comes from load's defaults.
        const LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(*m_defaults);
        if (wasSet)
            qputenv("USER", saved);
        else
            qunsetenv("USER");

        QCOMPARE(configuration.username, expectedUsername);
        QCOMPARE(configuration.authentication, Authentication::password);
        QCOMPARE(configuration.keyID, std::nullopt);
        QCOMPARE(configuration.hostKeyFingerprint, std::nullopt);
        // A store that save has never written to loads as not configured.
        QCOMPARE(configuration.isConfigured, false);
    }

    void storedUsernameIsTakenAsItIs()
    {
        // With USER non-empty, the stored empty string still wins: load returns "" instead of
        // falling back to USER.
        qputenv("USER", "alice");
        m_defaults->setString(LocalTerminalConfiguration::usernameKey, QString());
        QCOMPARE(LocalTerminalConfiguration::load(*m_defaults).username, QString());
    }

    void authenticationIsReadExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Authentication>("expected");

        QTest::newRow("sshKey") << QStringLiteral("sshKey") << Authentication::sshKey;
        QTest::newRow("password") << QStringLiteral("password") << Authentication::password;
        // Matching is case-sensitive: "SSHKey" fails to match, so it falls back to password, like
        // any unknown text.
        QTest::newRow("other case") << QStringLiteral("SSHKey") << Authentication::password;
        QTest::newRow("anything else") << QStringLiteral("certificate") << Authentication::password;
    }

    void authenticationIsReadExactly()
    {
        QFETCH(QString, stored);
        QFETCH(Authentication, expected);
        m_defaults->setString(LocalTerminalConfiguration::authenticationKey, stored);
        QCOMPARE(LocalTerminalConfiguration::load(*m_defaults).authentication, expected);
    }

    void keyIDIsReadOnlyFromUuidText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isKey");

        QTest::newRow("upper case") << keyText << true;
        QTest::newRow("lower case") << keyText.toLower() << true;
        // The braced form is rejected, even though QUuid::fromString accepts it, so load checks
        // the text form more strictly.
        QTest::newRow("braces") << QLatin1Char('{') + keyText + QLatin1Char('}') << false;
        QTest::newRow("not a uuid") << QStringLiteral("my-key") << false;
        // Empty stored text gives no key ID rather than a null UUID.
        QTest::newRow("empty") << QString() << false;
    }

    void keyIDIsReadOnlyFromUuidText()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isKey);
        m_defaults->setString(LocalTerminalConfiguration::keyIDKey, stored);
        const std::optional<QUuid> keyID = LocalTerminalConfiguration::load(*m_defaults).keyID;
        QCOMPARE(keyID.has_value(), isKey);
        // Upper- and lower-case text both parse to the same UUID.
        if (isKey)
            QCOMPARE(*keyID, QUuid::fromString(keyText));
    }

    void saveWritesEveryKeyAndLoadReadsItBack()
    {
        LocalTerminalConfiguration configuration;
        configuration.username = QStringLiteral("bob");
        configuration.authentication = Authentication::sshKey;
        configuration.keyID = QUuid::fromString(keyText);
        configuration.hostKeyFingerprint = fingerprint;
        // Set to false on purpose, to show that save writes the configured flag as true
        // regardless.
        configuration.isConfigured = false;
        configuration.save(*m_defaults);

        QCOMPARE(m_defaults->optionalString(QStringLiteral("localTerminal.username")),
                 std::optional<QString>(QStringLiteral("bob")));
        QCOMPARE(m_defaults->optionalString(QStringLiteral("localTerminal.authentication")),
                 std::optional<QString>(QStringLiteral("sshKey")));
        QCOMPARE(m_defaults->optionalString(QStringLiteral("localTerminal.keyID")),
                 std::optional<QString>(keyText));
        QCOMPARE(m_defaults->optionalString(QStringLiteral("localTerminal.hostKeyFingerprint")),
                 std::optional<QString>(fingerprint));
        // Written as true even though the configuration said otherwise.
        QCOMPARE(m_defaults->optionalBool(QStringLiteral("localTerminal.configured")),
                 std::optional<bool>(true));

        LocalTerminalConfiguration expected = configuration;
        expected.isConfigured = true;
        // Relies on operator== comparing every field, including isConfigured, which now reads back
        // as true.
        QVERIFY(LocalTerminalConfiguration::load(*m_defaults) == expected);

        // Without a key or a fingerprint their entries are removed.
        configuration.authentication = Authentication::password;
        // Saving again over the same store after clearing the key and fingerprint shows that save
        // deletes stale entries instead of leaving the old values.
        configuration.keyID.reset();
        configuration.hostKeyFingerprint.reset();
        configuration.save(*m_defaults);
        QVERIFY(!m_defaults->contains(QStringLiteral("localTerminal.keyID")));
        QVERIFY(!m_defaults->contains(QStringLiteral("localTerminal.hostKeyFingerprint")));
        QCOMPARE(m_defaults->optionalString(QStringLiteral("localTerminal.authentication")),
                 std::optional<QString>(QStringLiteral("password")));
        expected = configuration;
        expected.isConfigured = true;
        QVERIFY(LocalTerminalConfiguration::load(*m_defaults) == expected);
    }

    void makeProfile_data()
    {
        QTest::addColumn<Authentication>("authentication");
        QTest::addColumn<QString>("keyID");
        QTest::addColumn<QString>("hostKey");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("passwordTag");
        QTest::addColumn<QString>("keyTag");
        QTest::addColumn<QString>("workingDirectory");

        // Keychain account expected as the password tag whenever the method is password.
        const QString passwordAccount = QStringLiteral("com.brisvane.localTerminal.password");
        // A key ID is set here, yet under password authentication it gives no key tag.
        QTest::newRow("password, no folder")
            << Authentication::password << keyText << QString() << QString()
            << QStringLiteral("Local Shell") << passwordAccount << QString() << QString();
        QTest::newRow("password, folder")
            << Authentication::password << QString() << fingerprint << QStringLiteral("/tmp/projects/web")
            << QStringLiteral("Local Shell - web") << passwordAccount << QString()
            << QStringLiteral("/tmp/projects/web");
        // The trailing slash is dropped from both the name suffix and the working directory, while
        // the apostrophe is kept verbatim.
        QTest::newRow("folder with a trailing slash")
            << Authentication::password << QString() << QString() << QStringLiteral("/tmp/it's/")
            << QStringLiteral("Local Shell - it's") << passwordAccount << QString()
            << QStringLiteral("/tmp/it's");
        // The root folder has no last component, so "/" itself becomes both the name suffix and
        // the working directory.
        QTest::newRow("root folder")
            << Authentication::password << QString() << QString() << QStringLiteral("/")
            << QStringLiteral("Local Shell - /") << passwordAccount << QString() << QStringLiteral("/");
        QTest::newRow("key")
            << Authentication::sshKey << keyText << fingerprint << QString()
            << QStringLiteral("Local Shell") << QString() << keyText << QString();
        // The sshKey method without a key ID gives neither a key tag nor a password tag.
        QTest::newRow("key method without a key")
            << Authentication::sshKey << QString() << QString() << QString()
            << QStringLiteral("Local Shell") << QString() << QString() << QString();
    }

    void makeProfile()
    {
        QFETCH(Authentication, authentication);
        QFETCH(QString, keyID);
        QFETCH(QString, hostKey);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, passwordTag);
        QFETCH(QString, keyTag);
        QFETCH(QString, workingDirectory);

        // Empty column text stands for nullopt, so rows can express optional values as plain
        // QString.
        const auto optionalText = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        LocalTerminalConfiguration configuration;
        configuration.username = QStringLiteral("carol");
        configuration.authentication = authentication;
        if (!keyID.isEmpty())
            configuration.keyID = QUuid::fromString(keyID);
        configuration.hostKeyFingerprint = optionalText(hostKey);
        // The folder follows the same rule: empty text means no URL is passed.
        const std::optional<QUrl> url =
            folder.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(folder));

        const ConnectionProfilePtr profile = configuration.makeProfile(url);
        QVERIFY(profile);
        QCOMPARE(profile->name(), name);
        QCOMPARE(profile->host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(profile->port(), qint64(22));
        QCOMPARE(profile->username(), QStringLiteral("carol"));
        QCOMPARE(profile->authType(), AuthType::local);
        QCOMPARE(profile->keychainPasswordTag(), optionalText(passwordTag));
        QCOMPARE(profile->keychainKeyTag(), optionalText(keyTag));
        QCOMPARE(profile->hostKeyFingerprint(), optionalText(hostKey));
        // The host key counts as trusted only when a fingerprint was supplied.
        QCOMPARE(profile->hostKeyTrusted(), !hostKey.isEmpty());
        QCOMPARE(profile->workingDirectory(), optionalText(workingDirectory));
        // The URL is kept as given, while workingDirectory holds its local path without the
        // trailing slash; for example, "/tmp/it's/" becomes "/tmp/it's".
        QCOMPARE(profile->workingDirectoryURL(), url);
        // A freshly made profile has no connection time recorded.
        QCOMPARE(profile->lastConnectedAt(), std::nullopt);

        // Every profile is new.
        QVERIFY(configuration.makeProfile(url)->id() != profile->id());
    }
};

BRISVANE_TEST_MAIN(TestLocalTerminalConfiguration)
#include "tst_localterminalconfiguration.moc"
