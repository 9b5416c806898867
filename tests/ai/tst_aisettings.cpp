// The assistant's settings as read before every request (defaults, values of
// another type, URLs that do not parse), the installation identifier, and
// the rules for the key and for where it may be sent.

#include "ai/AIEndpointRules.h"
#include "ai/AISettings.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class AISettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // Returns a path that has not been handed out before, without creating the file: after two
    // calls the third gives s3.conf inside m_dir, so each test starts from an empty store.
    QString freshFile() { return m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_files)); }

private Q_SLOTS:
    // Nothing is written to the file, so every field comes from the fallbacks in AISettings::read;
    // the relay address is expected to be empty rather than some default.
    void defaultsWhenAbsent()
    {
        UserDefaults defaults(freshFile());
        const AISettings settings = AISettings::read(defaults);
        QCOMPARE(settings.enabled, true);
        QCOMPARE(settings.hostedBackendEnabled, true);
        QCOMPARE(settings.baseURL, QUrl(QStringLiteral("https://api.openai.com/v1")));
        QCOMPARE(settings.model, QStringLiteral("gpt-4o-mini"));
        QCOMPARE(settings.backendURL, QUrl()); // no built-in relay
        QCOMPARE(settings.hostedModel, QStringLiteral("openai/gpt-oss-120b"));
    }

    // Each row writes one stored key, reads the settings back and compares one field; the field
    // column is a short name looked up in the map built in storedValues, where "hosted" stands for
    // hostedBackendEnabled.
    void storedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("enabled false") << "aiEnabled" << QVariant(false) << "enabled" << QVariant(false);
        // A string stored where a Boolean is expected is not read as false: the field keeps its
        // default of true.
        QTest::newRow("enabled not a Boolean") << "aiEnabled" << QVariant("perhaps") << "enabled" << QVariant(true);
        QTest::newRow("own provider") << "aiHostedBackendEnabled" << QVariant(false) << "hosted" << QVariant(false);
        QTest::newRow("base URL") << "aiBaseURL" << QVariant("http://127.0.0.1:11434/v1/") << "baseURL"
                                  << QVariant(QUrl("http://127.0.0.1:11434/v1/"));
        // Never the default provider's address: the key for the user's own
        // provider must not go there.
        for (const char* text : {"ht tp://a b", "https//api.example.com/v1", "api.example.com/v1", ""}) {
            // Every one of these texts, the empty string included, must read as an empty URL and
            // not as the default address; the text also goes into the row name through %s.
            QTest::addRow("base URL that does not parse: '%s'", text)
                << "aiBaseURL" << QVariant(QString::fromLatin1(text)) << "baseURL" << QVariant(QUrl());
        }
        QTest::newRow("model") << "aiModel" << QVariant("llama3") << "model" << QVariant("llama3");
        QTest::newRow("relay") << "aiBackendURL" << QVariant("https://relay.example") << "backendURL"
                               << QVariant(QUrl("https://relay.example"));
        // A relay text that does not parse gives an empty URL, just as an unparsable base URL
        // does.
        QTest::newRow("relay that does not parse") << "aiBackendURL" << QVariant("::") << "backendURL"
                                                   << QVariant(QUrl());
        QTest::newRow("hosted model") << "aiHostedModel" << QVariant("m") << "hostedModel" << QVariant("m");
    }

    // Stores the value under the row's key, reads it back through AISettings::read and compares
    // only the field the row names.
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        UserDefaults defaults(freshFile());
        // Boolean rows go through setBool and every other row through setString, so URL values are
        // stored as text and read must parse them itself.
        if (stored.typeId() == QMetaType::Bool)
            defaults.setBool(key, stored.toBool());
        else
            defaults.setString(key, stored.toString());
        const AISettings s = AISettings::read(defaults);
        // Maps each field name used in the data rows to the value just read. An unknown name would
        // make value() return an invalid QVariant, and the comparison would then fail.
        const QMap<QString, QVariant> fields{{"enabled", s.enabled},
                                            {"hosted", s.hostedBackendEnabled},
                                            {"baseURL", s.baseURL},
                                            {"model", s.model},
                                            {"backendURL", s.backendURL},
                                            {"hostedModel", s.hostedModel}};
        QCOMPARE(fields.value(field), expected);
    }

    // On the first call an identifier of uppercase hex groups 8-4-4-4-12 is made and stored; a
    // second call must return the stored one instead of making another.
    void installationIdentifier()
    {
        UserDefaults defaults(freshFile());
        const QString made = AISettings::loadOrCreateInstallationID(defaults);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(made)
                    .hasMatch());
        QCOMPARE(defaults.stringValue(QStringLiteral("aiFennopsInstallationID")), made);
        QCOMPARE(AISettings::loadOrCreateInstallationID(defaults), made);

        // A stored empty string counts as no identifier: the next call makes a new one, different
        // from the first, and stores it in its place.
        defaults.setString(QStringLiteral("aiFennopsInstallationID"), QString());
        const QString replaced = AISettings::loadOrCreateInstallationID(defaults);
        QVERIFY(!replaced.isEmpty());
        QVERIFY(replaced != made);
        QCOMPARE(defaults.stringValue(QStringLiteral("aiFennopsInstallationID")), replaced);
    }

    // The cleaned column is the expected result of cleanedAPIKey, and refused says whether
    // apiKeyProblem returns a message. Spaces, tabs and line breaks around the key are trimmed,
    // while control characters inside it (LF, CR, ESC, DEL, the C1 character U+0085) are left in
    // place and refused; a plain space and non-ASCII letters pass.
    void apiKeyRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "sk-abc" << "sk-abc" << false;
        QTest::newRow("spaces and line breaks around") << " \t sk-abc\r\n\n" << "sk-abc" << false;
        QTest::newRow("line break inside") << "sk-a\nbc" << "sk-a\nbc" << true;
        QTest::newRow("carriage return inside") << "sk-a\rbc" << "sk-a\rbc" << true;
        QTest::newRow("escape") << QStringLiteral("sk\x1b[2J") << QStringLiteral("sk\x1b[2J") << true;
        QTest::newRow("delete") << QStringLiteral("sk\x7f") << QStringLiteral("sk\x7f") << true;
        QTest::newRow("C1 control") << QStringLiteral("sk\u0085x") << QStringLiteral("sk\u0085x") << true;
        QTest::newRow("space inside is no control") << "sk a" << "sk a" << false;
        QTest::newRow("non-ASCII letters") << QStringLiteral("sk-\u00e9") << QStringLiteral("sk-\u00e9") << false;
    }

    // The problem check is given the typed text, not the cleaned one, so whitespace around a key
    // must not on its own lead to a refusal.
    void apiKeyRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cleaned);
        QFETCH(bool, refused);
        QCOMPARE(AIEndpointRules::cleanedAPIKey(typed), cleaned);
        // When a key is refused, the message must be the shared invalidAPIKeyMessage constant,
        // whatever the control character was.
        const std::optional<QString> problem = AIEndpointRules::apiKeyProblem(typed);
        QCOMPARE(problem.has_value(), refused);
        if (refused)
            QCOMPARE(*problem, AIEndpointRules::invalidAPIKeyMessage);
    }

    void baseURLRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // Rows that are whole addresses but refused get the http-specific message, ftp included.
        // Rows that are not whole addresses (no scheme, no host, empty, file) get
        // invalidBaseURLMessage instead.
        QTest::addColumn<bool>("whole"); // a whole address, refused (if at all) for plain http
        QTest::newRow("https") << "https://api.openai.com/v1" << true << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://openrouter.ai/api/v1" << true << true;
        QTest::newRow("http localhost") << "http://localhost:11434/v1" << true << true;
        QTest::newRow("http LOCALHOST") << "http://LOCALHOST:11434/v1" << true << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/v1" << true << true;
        QTest::newRow("http 127.8.9.10") << "http://127.8.9.10/v1" << true << true;
        QTest::newRow("http ::1") << "http://[::1]:8080/v1" << true << true;
        QTest::newRow("http other computer") << "http://192.168.1.5:11434/v1" << false << true;
        QTest::newRow("http name") << "http://api.example.com/v1" << false << true;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com/v1" << false << true;
        QTest::newRow("http 128.0.0.1") << "http://128.0.0.1/v1" << false << true;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/v1" << false << true;
        QTest::newRow("no scheme") << "api.openai.com/v1" << false << false;
        QTest::newRow("colon left out") << "https//api.openai.com/v1" << false << false;
        QTest::newRow("no host") << "https:api.openai.com/v1" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    // The text is parsed by QUrl before the rule sees it, so rows such as "https//…" reach
    // baseURLProblem as whatever QUrl makes of them.
    void baseURLRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QFETCH(bool, whole);
        const std::optional<QString> problem = AIEndpointRules::baseURLProblem(QUrl(url));
        QCOMPARE(!problem.has_value(), allowed);
        // The two refusal messages are told apart by the whole column: the http wording for
        // refused whole addresses, the generic constant for everything else.
        if (!allowed && whole)
            QCOMPARE(*problem, QStringLiteral("Use an https:// address for the AI service; plain "
                                              "http is allowed only for this computer."));
        if (!whole)
            QCOMPARE(*problem, AIEndpointRules::invalidBaseURLMessage);
    }
};

BRISVANE_TEST_MAIN(AISettingsTest)
#include "tst_aisettings.moc"
