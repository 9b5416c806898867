/*
 * Drives the AI settings tab and its key sheet the way a user would, by finding child widgets by
 * object name. It then checks what ends up in the settings file, in the keyring and in outgoing
 * HTTP requests. Each test gets a fresh view from makeView, which also creates a new settings
 * file, so stored values never carry from one test to the next. One keychain object with a
 * run-unique access group is shared by all tests, and cleanup empties it after each. Key saves
 * finish asynchronously, so tests wait on saveFinished or poll with waitUntil before reading
 * results.
 */
#include "settings/AISettingsView.h"

#include "ai/AIAssistantViewModel.h"
#include "ai/AIEndpointRules.h"
#include "ai/AISettings.h"
#include "model/ConnectionProfile.h"
#include "model/KeychainService.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "settings/APIKeySetupView.h"

#include "support/KeyringFixture.h"
#include "support/Screenshot.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The AI tab and its key sheet against the real keyring: presets, the
// base-URL warning, the key row and saving a key. Each test's keychain has an
// access group of its own, so its items never meet another test's.
class AISettingsViewTest : public QObject
{
    Q_OBJECT
private:
    // Holds every numbered settings file of the run, so it must outlive each UserDefaults that
    // writes into it.
    QTemporaryDir m_dir;
    // Numbers the settings files, so the first view writes s1.conf and the second writes s2.conf.
    int m_run = 0;
    // Replaced by every makeView call, so tests read this object to see what the newest view
    // stored.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<ThemeStore> m_themeStore;
    // Built once in initTestCase and shared by all tests; it stays null when the whole case is
    // skipped for lack of a keyring.
    std::unique_ptr<KeychainService> m_keychain;
    // Access group unique to this run; it is also passed to the fixture to count this run's items.
    QString m_group;

    // prepare runs on the new settings before the theme store and view exist, so the view sees
    // seeded values from its construction on, as the screenshot test's seeded base URL shows.
    std::unique_ptr<AISettingsView> makeView(const std::function<void(UserDefaults&)>& prepare = {})
    {
        ++m_run;
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("s%1.conf").arg(m_run)));
        if (prepare)
            prepare(*m_defaults);
        m_themeStore = std::make_unique<ThemeStore>(*m_defaults);
        SettingsEnvironment environment;
        environment.defaults = m_defaults.get();
        environment.themeStore = m_themeStore.get();
        environment.keychain = m_keychain.get();
        auto view = std::make_unique<AISettingsView>(environment);
        view->resize(644, 560);
        // Showing the window matters because isVisible on the warning label is true only when the
        // label and all its ancestors are shown.
        view->show();
        return view;
    }

    // Stores a key through the tab's key sheet, as a user does.
    static bool saveKeyThroughSheet(AISettingsView& view, const QString& key)
    {
        control<QPushButton>(&view, "apiKeyButton")->click();
        APIKeySetupView* sheet = view.apiKeySheet();
        if (!sheet)
            return false;
        sheet->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->setText(key);
        // The spy is attached before Save is clicked, so even a save that finishes during the
        // click is recorded; false comes back when no sheet opened, no signal came within 10 s, or
        // the signal reported failure.
        QSignalSpy finished(sheet, &APIKeySetupView::saveFinished);
        sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        return finished.wait(10000) && finished.first().first().toBool();
    }

    template <typename T>
    static T* control(QWidget* view, const char* name)
    {
        // Returns null when no descendant has that name and type.
        return view->findChild<T*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString why;
        // When the secret service is missing, every test is skipped with the reason given by the
        // fixture.
        if (!KeyringFixture::secretServiceAvailable(&why))
            QSKIP(qPrintable(why));
        m_group = KeyringFixture::uniqueAccount(QStringLiteral("aisettings"));
        m_keychain = std::make_unique<KeychainService>(m_group);
    }

    void cleanup()
    {
        // Removes the AI key in both its synchronizable and device-only forms, waiting for each,
        // so the next test starts with no key whichever form was stored.
        for (bool synchronizable : {true, false})
            m_keychain->deleteItem(KeychainService::aiApiKeyAccount(), synchronizable).waitForFinished();
    }

    void defaultsWhenNothingIsStored()
    {
        auto view = makeView();
        QVERIFY(control<QCheckBox>(view.get(), "aiEnabledToggle")->isChecked());
        QCOMPARE(control<QComboBox>(view.get(), "providerPicker")->currentText(), QStringLiteral("OpenAI"));
        QCOMPARE(control<QLineEdit>(view.get(), "baseURLField")->text(), QStringLiteral("https://api.openai.com/v1"));
        QCOMPARE(control<QLineEdit>(view.get(), "modelField")->text(), QStringLiteral("gpt-4o-mini"));
        QVERIFY(!control<QLabel>(view.get(), "baseURLWarning")->isVisible());
        // "Use": the relay is the first choice.
        const auto segments = control<QWidget>(view.get(), "aiModePicker")->findChildren<QAbstractButton*>();
        QVERIFY(segments.at(0)->isChecked());
        // Picking the second segment writes "false" for the hosted backend but does not copy the
        // displayed default URL into the settings file.
        segments.at(1)->click();
        QCOMPARE(m_defaults->stringValue(AISettings::hostedBackendEnabledKey), QStringLiteral("false"));
        QVERIFY(!m_defaults->contains(AISettings::baseURLKey));
        control<QCheckBox>(view.get(), "aiEnabledToggle")->setChecked(false);
        QCOMPARE(m_defaults->stringValue(AISettings::enabledKey), QStringLiteral("false"));
    }

    void presetsWriteURLAndModel_data()
    {
        QTest::addColumn<QString>("preset");
        // value_or(QString()) later turns an absent key into an empty string, so an empty column
        // means nothing was written.
        QTest::addColumn<QString>("url");   // stored afterwards; empty: untouched
        QTest::addColumn<QString>("model");
        QTest::newRow("Ollama") << "Ollama" << "http://localhost:11434/v1" << "llama3";
        QTest::newRow("OpenRouter") << "OpenRouter" << "https://openrouter.ai/api/v1" << "openai/gpt-4o-mini";
        QTest::newRow("Custom") << "Custom" << "" << "";
    }

    void presetsWriteURLAndModel()
    {
        QFETCH(QString, preset);
        QFETCH(QString, url);
        QFETCH(QString, model);
        auto view = makeView();
        auto* picker = control<QComboBox>(view.get(), "providerPicker");
        const int index = picker->findText(preset);
        picker->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so
        // the test emits it to act like one.
        Q_EMIT picker->activated(index);
        QCOMPARE(m_defaults->optionalString(AISettings::baseURLKey).value_or(QString()), url);
        QCOMPARE(m_defaults->optionalString(AISettings::modelKey).value_or(QString()), model);
        // Custom while the URL is still OpenAI's leaves the picker there.
        QCOMPARE(picker->currentText(), url.isEmpty() ? QStringLiteral("OpenAI") : preset);
        QVERIFY(!control<QLabel>(view.get(), "baseURLWarning")->isVisible());
    }

    void typedBaseURL_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("warning"); // the text under the field; empty for none
        const QString insecure = AIEndpointRules::insecureBaseURLMessage;
        const QString invalid = AIEndpointRules::invalidBaseURLMessage;
        // The preset match is exact: a trailing slash or different letter case no longer counts as
        // OpenAI and the picker shows Custom, while OpenRouter's exact address selects that
        // preset.
        QTest::newRow("trailing slash") << "https://api.openai.com/v1/" << "Custom" << QString();
        QTest::newRow("other case") << "https://API.openai.com/v1" << "Custom" << QString();
        QTest::newRow("preset typed") << "https://openrouter.ai/api/v1" << "OpenRouter" << QString();
        // Plain http warns only for a distant host; the loopback row gets no warning.
        QTest::newRow("plain http far away") << "http://ai.example.com/v1" << "Custom" << insecure;
        QTest::newRow("plain http loopback") << "http://127.0.0.1:8080/v1" << "Custom" << QString();
        // What the request cannot parse, it refuses; the tab says so.
        QTest::newRow("empty") << "" << "Custom" << invalid;
        QTest::newRow("colon left out") << "https//api.example.com/v1" << "Custom" << invalid;
        QTest::newRow("no scheme") << "api.example.com/v1" << "Custom" << invalid;
        QTest::newRow("space in it") << "https://api example.com/v1" << "Custom" << invalid;
    }

    void typedBaseURL()
    {
        QFETCH(QString, typed);
        QFETCH(QString, provider);
        QFETCH(QString, warning);
        auto view = makeView();
        auto* field = control<QLineEdit>(view.get(), "baseURLField");
        field->selectAll();
        // Clearing through a key event means the empty row still goes through an edit and stores
        // an empty string.
        QTest::keyClick(field, Qt::Key_Backspace);
        // The stored value is compared only after the last keystroke, so it must equal the full
        // typed text.
        QTest::keyClicks(field, typed);
        QCOMPARE(m_defaults->stringValue(AISettings::baseURLKey), typed);
        QCOMPARE(control<QComboBox>(view.get(), "providerPicker")->currentText(), provider);
        auto* warningLabel = control<QLabel>(view.get(), "baseURLWarning");
        QCOMPARE(warningLabel->isVisible(), !warning.isEmpty());
        if (!warning.isEmpty())
            QCOMPARE(warningLabel->text(), warning);
        // The model is untouched.
        QVERIFY(!m_defaults->contains(AISettings::modelKey));
    }

    void keyRowReadsBothKindsOfItem_data()
    {
        QTest::addColumn<int>("stored"); // 0 none, 1 synchronizable, 2 device-only, 3 not UTF-8
        QTest::addColumn<bool>("saved");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("synchronizable") << 1 << true;
        QTest::newRow("device-only") << 2 << true;
        QTest::newRow("not text") << 3 << false;
    }

    void keyRowReadsBothKindsOfItem()
    {
        QFETCH(int, stored);
        QFETCH(bool, saved);
        const QString account = KeychainService::aiApiKeyAccount();
        // The last argument chooses synchronizable (true) or device-only (false); row 3 stores
        // three bytes that are not valid UTF-8 and expects the row to show Not set.
        if (stored == 1)
            m_keychain->save("sk-sync", account, false, true).waitForFinished();
        else if (stored == 2)
            m_keychain->save("sk-local", account, false, false).waitForFinished();
        else if (stored == 3)
            m_keychain->save(QByteArray("\xff\xfe\xfd", 3), account, false, true).waitForFinished();
        auto view = makeView();
        QSignalSpy changed(view.get(), &AISettingsView::apiKeyStatusChanged);
        QTest::qWait(50);
        // When nothing should be found, the condition is true at once; the positive case waits up
        // to 5 s for the asynchronous read.
        QVERIFY(waitUntil([&] { return !saved || view->hasAPIKey(); }, 5000));
        // The extra pause lets a late read finish, so a wrong "saved" state cannot slip past the
        // Not set check.
        QTest::qWait(200);
        QCOMPARE(view->hasAPIKey(), saved);
        auto* status = control<QLabel>(view.get(), "apiKeyStatus");
        // Only the ending of the status text is compared.
        QVERIFY(status->text().endsWith(saved ? QStringLiteral("Saved in Keyring") : QStringLiteral("Not set")));
        QCOMPARE(control<QPushButton>(view.get(), "apiKeyButton")->text(),
                 saved ? QStringLiteral("Change\u2026") : QStringLiteral("Add Key\u2026"));
    }

    void keySheetStoresTheCleanedKey()
    {
        auto view = makeView();
        control<QPushButton>(view.get(), "apiKeyButton")->click();
        APIKeySetupView* sheet = view->apiKeySheet();
        QVERIFY(sheet);
        auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("apiKeyField"));
        auto* save = sheet->findChild<QPushButton*>(QStringLiteral("saveButton"));
        QCOMPARE(field->text(), QString());
        // Blanks alone cannot be saved.
        field->setText(QStringLiteral(" \t "));
        QVERIFY(!save->isEnabled());
        // A control character inside the key is refused; the text stays.
        field->setText(QStringLiteral("sk-\x01oops"));
        save->click();
        QCOMPARE(sheet->errorMessage().value_or(QString()), AIEndpointRules::invalidAPIKeyMessage);
        // After a refused save the typed text is left as it was, control character included, and
        // the sheet stays open.
        QCOMPARE(field->text(), QStringLiteral("sk-\x01oops"));
        QVERIFY(sheet->isVisible());

        // Surrounding blanks and the newline are removed before storing, so the keyring holds
        // exactly "sk-test-123".
        field->setText(QStringLiteral("  sk-test-123\n"));
        QSignalSpy finished(sheet, &APIKeySetupView::saveFinished);
        save->click();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(waitUntil([&] { return !view->apiKeySheet(); }, 5000));
        // Closed and gone, not kept hidden until the tab closes.
        QVERIFY(waitUntil([&] { return view->findChildren<APIKeySetupView*>().isEmpty(); }, 5000));
        QVERIFY(view->hasAPIKey());
        QVERIFY(control<QLabel>(view.get(), "apiKeyStatus")->text().endsWith(QStringLiteral("Saved in Keyring")));
        const QByteArray storedKey = m_keychain->load(KeychainService::aiApiKeyAccount(), true).result();
        QCOMPARE(storedKey, QByteArray("sk-test-123"));
        // Exactly one item in this run's group means the save left no second copy behind.
        QCOMPARE(KeyringFixture::secretToolGroupCount(m_group), 1);
        // Neither the settings file holds it.
        m_defaults->sync();
        QFile file(m_defaults->filePath());
        // Passes when the file cannot be opened, since nothing was written, or when its contents
        // lack the key.
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("sk-test-123"));
    }

    // What the tab changes (service, address, model, key) is what the next
    // request of an open session uses: read before each request, as the
    // assistant views do, with no restart.
    void nextRequestTakesTheChangedSettings()
    {
        ScriptedHttpServer first;
        ScriptedHttpServer second;
        for (ScriptedHttpServer* server : {&first, &second}) {
            // A zero return from start counts as failure to start.
            QVERIFY(server->start() != 0);
            // Every request gets an "ok" content event followed by a done event, so each ask can
            // reach a result.
            server->setDefaultScript(ScriptedHttpServer::Script()
                                         .send(ScriptedHttpServer::contentEvent(QStringLiteral("ok")))
                                         .send(ScriptedHttpServer::doneEvent()));
        }
        auto view = makeView();
        TerminalSession session(ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Local Shell"),
                                                          QStringLiteral("127.0.0.1"), 22, QStringLiteral("me"),
                                                          AuthType::local));
        TerminalViewModel viewModel(&session, nullptr, *m_defaults, m_keychain.get());
        // Counts requests first, then rereads the settings before asking, since the request is
        // built from what was read last; succeeds only when this server gets exactly one more
        // request and the assistant reaches result.
        const auto askAndWait = [&](ScriptedHttpServer& server) {
            const qsizetype before = server.requests().size();
            viewModel.configureAIFromSettings();
            viewModel.askAI(AIAction::explain);
            return waitUntil([&] { return server.requests().size() == before + 1; }, 10000)
                   && waitUntil([&] { return viewModel.aiViewModel()->state().kind == AIAssistantState::Kind::result; },
                                10000);
        };
        const auto retype = [&](const char* field, const QString& text) {
            auto* edit = control<QLineEdit>(view.get(), field);
            edit->selectAll();
            // Typing over the selection replaces the whole field with the new text.
            QTest::keyClicks(edit, text);
        };
        const auto checkRequest = [](const ScriptedHttpServer::Request& request, const QByteArray& target,
                                     const QByteArray& authorization, const QString& model) {
            QCOMPARE(request.target, target);
            QCOMPARE(request.headers.value("authorization"), authorization);
            // The model is read from the JSON body's "model" field.
            QCOMPARE(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("model")).toString(), model);
        };

        // The user's own provider: address, model and key as typed.
        QWidget* modePicker = control<QWidget>(view.get(), "aiModePicker");
        // The second segment selects the user's own provider, so the typed address, model and key
        // are used.
        modePicker->findChildren<QAbstractButton*>().at(1)->click();
        retype("baseURLField", first.url(QStringLiteral("/v1")).toString());
        retype("modelField", QStringLiteral("model-one"));
        QVERIFY(saveKeyThroughSheet(*view, QStringLiteral("sk-one")));
        QVERIFY(askAndWait(first));
        // The /v1 base gets /chat/completions appended, and the key is sent as a Bearer header.
        checkRequest(first.requests().last(), "/v1/chat/completions", "Bearer sk-one", QStringLiteral("model-one"));
        // QCOMPARE inside the lambda only returns from the lambda, so the test stops here when a
        // check has already failed.
        if (QTest::currentTestFailed())
            return;

        // Everything changed while the session stays open: the next request follows.
        retype("baseURLField", second.url(QStringLiteral("/api")).toString());
        retype("modelField", QStringLiteral("model-two"));
        QVERIFY(saveKeyThroughSheet(*view, QStringLiteral("sk-two")));
        QVERIFY(askAndWait(second));
        // With base /api the path becomes /api/chat/completions, which shows the new address
        // replaced the old one.
        checkRequest(second.requests().last(), "/api/chat/completions", "Bearer sk-two", QStringLiteral("model-two"));
        // Two saves leave no sheet behind.
        QVERIFY(waitUntil([&] { return view->findChildren<APIKeySetupView*>().isEmpty(); }, 5000));
        if (QTest::currentTestFailed())
            return;
        // The first server still has its single request, so the second ask went only to the new
        // address.
        QCOMPARE(first.requests().size(), 1);

        // Back to the relay (its address comes from the settings file): no key goes with it.
        m_defaults->setString(AISettings::backendURLKey, first.url(QStringLiteral("/relay")).toString());
        // The relay uses the backendURLKey just stored in the settings file; the typed base URL
        // plays no part.
        modePicker->findChildren<QAbstractButton*>().at(0)->click();
        QVERIFY(askAndWait(first));
        // The relay path is /relay/v1/ai/stream, with no authorization header and the default
        // hosted model instead of model-two.
        checkRequest(first.requests().last(), "/relay/v1/ai/stream", QByteArray(), AISettings::defaultHostedModel);
        // The second server got nothing new from the relay request.
        QCOMPARE(second.requests().size(), 1);
    }

    void screenshot()
    {
        auto view = makeView([](UserDefaults& defaults) {
            // A plain-http, non-loopback address is seeded so that the first screenshot shows the
            // warning.
            defaults.setString(AISettings::baseURLKey, QStringLiteral("http://ai.example.com/v1"));
        });
        QTest::qWait(200);
        QVERIFY(saveScreenshot(view.get(), QStringLiteral("settings-ai-warning.png")));
        control<QPushButton>(view.get(), "apiKeyButton")->click();
        APIKeySetupView* sheet = view->apiKeySheet();
        QVERIFY(sheet);
        // The control character makes Save fail, so the second screenshot shows the sheet's error.
        sheet->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->setText(QStringLiteral("sk-\x02"));
        sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QTest::qWait(100);
        QVERIFY(saveScreenshot(sheet, QStringLiteral("settings-api-key-sheet.png")));
        sheet->reject();
        // The view is freed before the next makeView replaces the settings and theme store it was
        // built on.
        view.reset();

        // A stored address that does not parse: the warning under the field.
        auto unparseable = makeView([](UserDefaults& defaults) {
            defaults.setString(AISettings::baseURLKey, QStringLiteral("https//api.example.com/v1"));
        });
        QTest::qWait(200);
        // A stored address without the colon shows the warning as soon as the tab opens, with no
        // typing.
        QVERIFY(control<QLabel>(unparseable.get(), "baseURLWarning")->isVisible());
        QVERIFY(saveScreenshot(unparseable.get(), QStringLiteral("settings-ai-unparseable-url.png")));
    }
};

BRISVANE_TEST_MAIN(AISettingsViewTest)
#include "tst_aisettingsview.moc"
