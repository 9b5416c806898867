/*
 * Builds the AI settings tab and writes each edit to the user defaults straight away, so nothing
 * waits for a later save. The base URL field, the provider picker and the warning label stay in
 * step through showBaseURL. It rereads the stored URL, selects the preset that URL matches, and
 * shows the endpoint rules' complaint, if there is one. Choosing a preset writes that preset's URL
 * and model and then calls showBaseURL too. Key status comes from asynchronous keyring reads
 * started on each show, and a counter drops answers that a newer check or a save has overtaken.
 * Only one visible key sheet is opened at a time, and it deletes itself once it is closed and no
 * save is still running.
 */
#include "settings/AISettingsView.h"

#include "ai/AIEndpointRules.h"
#include "ai/AISettings.h"
#include "model/KeychainService.h"
#include "platform/FutureWatch.h"
#include "platform/UserDefaults.h"
#include "platform/Utf8Scan.h"
#include "settings/APIKeySetupView.h"
#include "widgets/SegmentedControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

namespace {

// Serves as the last preset's name and as the fallback of selectedPresetName, and applyPreset
// matches presets by this name.
const QString customName = QStringLiteral("Custom");

// Whether a loaded key is UTF-8 text; read where it lies, never copied.
bool isUtf8(const SharedSecret& bytes)
{
    // A null secret, meaning no item was found, counts as no key, the same as bytes that are not
    // valid UTF-8.
    return bytes && utf8scan::isValid(bytes->view());
}

} // namespace

QList<AISettingsView::Preset> AISettingsView::presets()
{
    // The order matters: the picker lists the presets in this order, and selectedPresetName
    // returns the first URL match. OpenAI uses defaultBaseURL, so an unset URL, which reads back
    // as that default, shows OpenAI. Custom comes last with an empty URL, so it never matches and
    // applyPreset writes nothing for it.
    return {{QStringLiteral("OpenAI"), AISettings::defaultBaseURL, QStringLiteral("gpt-4o-mini")},
            {QStringLiteral("OpenRouter"), QStringLiteral("https://openrouter.ai/api/v1"),
             QStringLiteral("openai/gpt-4o-mini")},
            {QStringLiteral("Ollama"), QStringLiteral("http://localhost:11434/v1"), QStringLiteral("llama3")},
            {customName, QString(), QString()}};
}

QString AISettingsView::selectedPresetName(const QString& baseURL)
{
    for (const Preset& preset : presets()) {
        if (!preset.url.isEmpty() && preset.url == baseURL)
            return preset.name;
    }
    return customName;
}

AISettingsView::AISettingsView(const SettingsEnvironment& environment, QWidget* parent)
    : SettingsForm(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("aiTab"));
    UserDefaults* defaults = m_environment.defaults;

    QFormLayout* fennops = addSection(QStringLiteral("AI Fennops"), QStringLiteral("fennopsSection"));
    m_enabled = new QCheckBox(QStringLiteral("Enable AI features"), lastSection());
    m_enabled->setObjectName(QStringLiteral("aiEnabledToggle"));
    // The box is checked from the stored value before the toggled handler is connected, so loading
    // the tab writes nothing back.
    m_enabled->setChecked(defaults->boolValue(AISettings::enabledKey, AISettings::defaultEnabled));
    fennops->addRow(QString(), m_enabled);
    connect(m_enabled, &QCheckBox::toggled, this,
            [defaults](bool on) { defaults->setBool(AISettings::enabledKey, on); });
    m_mode = new SegmentedControl({QStringLiteral("AI Fennops"), QStringLiteral("My own API key")}, lastSection());
    m_mode->setObjectName(QStringLiteral("aiModePicker"));
    m_mode->setMaximumWidth(320);
    // Index 0 is the hosted backend and 1 is the user's own key; the activated handler below
    // writes back index == 0.
    m_mode->setCurrentIndex(
        defaults->boolValue(AISettings::hostedBackendEnabledKey, AISettings::defaultHostedBackendEnabled) ? 0 : 1);
    fennops->addRow(QStringLiteral("Use:"), m_mode);
    connect(m_mode, &SegmentedControl::activated, this,
            [defaults](int index) { defaults->setBool(AISettings::hostedBackendEnabledKey, index == 0); });
    addFooter(QStringLiteral("AI features send your question and recent terminal output to the AI service. Text "
                             "that looks like a password or key is removed first."));

    QFormLayout* own = addSection(QStringLiteral("Your Own API Key"), QStringLiteral("ownKeySection"));
    m_provider = new QComboBox(lastSection());
    m_provider->setObjectName(QStringLiteral("providerPicker"));
    for (const Preset& preset : presets())
        m_provider->addItem(preset.name, preset.name);
    own->addRow(QStringLiteral("Provider:"), m_provider);
    // QComboBox::activated fires only for a user's choice and not for the setCurrentIndex in
    // showBaseURL, so resyncing the picker never re-applies a preset.
    connect(m_provider, &QComboBox::activated, this,
            [this](int index) { applyPreset(m_provider->itemData(index).toString()); });

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The text is filled in at the end of the constructor, once the picker and the warning label
    // that showBaseURL updates exist.
    m_baseURL = new QLineEdit(lastSection());
    m_baseURL->setObjectName(QStringLiteral("baseURLField"));
    m_baseURL->setPlaceholderText(AISettings::defaultBaseURL);
    m_baseURL->setFont(mono);
    auto* urlColumn = new QWidget(lastSection());
    auto* urlLayout = new QVBoxLayout(urlColumn);
    urlLayout->setContentsMargins(0, 0, 0, 0);
    urlLayout->setSpacing(4);
    urlLayout->addWidget(m_baseURL);
    m_baseURLWarning = new QLabel(urlColumn);
    m_baseURLWarning->setObjectName(QStringLiteral("baseURLWarning"));
    m_baseURLWarning->setTextFormat(Qt::PlainText);
    m_baseURLWarning->setWordWrap(true);
    QPalette orange = m_baseURLWarning->palette();
    orange.setColor(QPalette::WindowText, QColor(0xb0, 0x5a, 0x00));
    m_baseURLWarning->setPalette(orange);
    urlLayout->addWidget(m_baseURLWarning);
    own->addRow(QStringLiteral("Base URL:"), urlColumn);
    // textEdited fires only for typing, not for setText, so applyPreset writes the URL itself and
    // this handler does not write it a second time.
    connect(m_baseURL, &QLineEdit::textEdited, this, [this, defaults](const QString& text) {
        // Stored as typed; the request checks it.
        defaults->setString(AISettings::baseURLKey, text);
        showBaseURL();
    });

    // Filled from the stored model, or defaultModel when unset; like the URL, it is written only
    // on user edits.
    m_model = new QLineEdit(defaults->stringValue(AISettings::modelKey, AISettings::defaultModel), lastSection());
    m_model->setObjectName(QStringLiteral("modelField"));
    m_model->setPlaceholderText(AISettings::defaultModel);
    m_model->setFont(mono);
    own->addRow(QStringLiteral("Model:"), m_model);
    connect(m_model, &QLineEdit::textEdited, this,
            [defaults](const QString& text) { defaults->setString(AISettings::modelKey, text); });

    auto* keyRow = new QWidget(lastSection());
    auto* keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(8);
    m_keyStatus = new QLabel(keyRow);
    m_keyStatus->setObjectName(QStringLiteral("apiKeyStatus"));
    m_keyStatus->setTextFormat(Qt::PlainText);
    keyLayout->addWidget(m_keyStatus);
    keyLayout->addStretch(1);
    m_keyButton = new QPushButton(keyRow);
    m_keyButton->setObjectName(QStringLiteral("apiKeyButton"));
    keyLayout->addWidget(m_keyButton);
    own->addRow(QStringLiteral("API key:"), keyRow);
    connect(m_keyButton, &QPushButton::clicked, this, &AISettingsView::openAPIKeySheet);
    addFooter(QStringLiteral("Works with any OpenAI-compatible service, such as OpenAI, OpenRouter, Ollama, Together "
                             "AI or Groq. Your provider bills you for its usage."));
    addStretch();

    {
        // Runs after every widget exists, with the field's signals blocked, so loading the stored
        // URL runs no handler. showBaseURL then syncs the picker and the warning once.
        const QSignalBlocker blocker(m_baseURL);
        m_baseURL->setText(defaults->stringValue(AISettings::baseURLKey, AISettings::defaultBaseURL));
    }
    showBaseURL();
    // m_hasAPIKey already starts false, so this only sets the label and button texts and emits
    // nothing; the real answer comes from the keyring check in showEvent.
    setHasAPIKey(false);
}

void AISettingsView::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Each show asks the keyring again, so a key stored or removed while the tab was hidden is
    // reflected.
    refreshAPIKeyStatus();
}

void AISettingsView::showBaseURL()
{
    // Reads the stored value rather than the field, so a preset write and a user edit take the
    // same path.
    const QString text = m_environment.defaults->stringValue(AISettings::baseURLKey, AISettings::defaultBaseURL);
    // findData always finds a match, because selectedPresetName returns only names that were added
    // to the picker.
    m_provider->setCurrentIndex(m_provider->findData(selectedPresetName(text)));
    // The request refuses what it cannot parse: the tab says so too.
    const std::optional<QString> problem =
        AIEndpointRules::baseURLProblem(AISettings::parseURL(text).value_or(QUrl()));
    m_baseURLWarning->setText(problem.value_or(QString()));
    // The label is hidden when there is no problem, so the empty label leaves no gap under the
    // field.
    m_baseURLWarning->setVisible(problem.has_value());
}

void AISettingsView::applyPreset(const QString& name)
{
    for (const Preset& preset : presets()) {
        if (preset.name != name)
            continue;
        // Custom has an empty URL, so picking it writes nothing and the picker falls back to
        // whatever the stored URL matches.
        if (!preset.url.isEmpty()) {
            m_environment.defaults->setString(AISettings::baseURLKey, preset.url);
            m_baseURL->setText(preset.url);
            // The model is replaced only when the preset names one, which keeps the user's model
            // for presets without one.
            if (!preset.placeholder.isEmpty()) {
                m_environment.defaults->setString(AISettings::modelKey, preset.placeholder);
                m_model->setText(preset.placeholder);
            }
        }
        break;
    }
    // "Custom" writes nothing: the picker shows what the URL matches.
    showBaseURL();
}

void AISettingsView::refreshAPIKeyStatus()
{
    // The chat service reads the synchronizable item first, then the
    // device-only one: either counts as a stored key.
    // A key saved meanwhile makes this check's answer stale.
    const quint64 check = ++m_statusCheck;
    KeychainService& keychain = m_environment.keychainService();
    const QString account = KeychainService::aiApiKeyAccount();
    // Loads the account with the flag set to true first; only if that fails or yields no usable
    // key is the flag-false item tried.
    FutureWatch::onFinished(this, keychain.loadSecret(account, true),
                            [this, &keychain, account, check](QFuture<SharedSecret> done) {
        // Example: two quick shows take checks 1 and 2; if check 1's answer arrives after
        // m_statusCheck has become 2, it is dropped.
        if (check != m_statusCheck)
            return;
        // A failure, a missing item or non-UTF-8 bytes each fall through to the second read
        // instead of concluding there is no key.
        if (!FutureWatch::failure(done) && isUtf8(done.result())) {
            setHasAPIKey(true);
            return;
        }
        // The same check value is carried over, so a save or a newer check made during the first
        // read also voids this second answer.
        FutureWatch::onFinished(this, keychain.loadSecret(account, false), [this, check](QFuture<SharedSecret> local) {
            if (check == m_statusCheck)
                setHasAPIKey(!FutureWatch::failure(local) && isUtf8(local.result()));
        });
    });
}

void AISettingsView::setHasAPIKey(bool hasKey)
{
    // apiKeyStatusChanged is emitted only on a real change, while the label, colour and button
    // text are redrawn every time.
    const bool changed = m_hasAPIKey != hasKey;
    m_hasAPIKey = hasKey;
    m_keyStatus->setText(hasKey ? QStringLiteral("\u2714 Saved in Keyring") : QStringLiteral("\u26A0 Not set"));
    QPalette palette = m_keyStatus->palette();
    palette.setColor(QPalette::WindowText, hasKey ? QColor(0x2e, 0xa0, 0x43) : QColor(0xb0, 0x5a, 0x00));
    m_keyStatus->setPalette(palette);
    m_keyButton->setText(hasKey ? QStringLiteral("Change\u2026") : QStringLiteral("Add Key\u2026"));
    if (changed)
        Q_EMIT apiKeyStatusChanged(hasKey);
}

APIKeySetupView* AISettingsView::apiKeySheet() const
{
    // Only direct children that are visible count. A sheet cancelled while its save still runs
    // stays alive but hidden, so it does not block opening a new one.
    for (APIKeySetupView* sheet : findChildren<APIKeySetupView*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

void AISettingsView::openAPIKeySheet()
{
    if (apiKeySheet())
        return;
    // Parented to the tab, so the sheet lives no longer than the tab does.
    auto* sheet = new APIKeySetupView(m_environment.keychainService(), this);
    connect(sheet, &APIKeySetupView::keySaved, this, [this] {
        // Bumping the counter voids any keyring check still pending, so a stale "not found" cannot
        // undo the saved state.
        ++m_statusCheck;
        setHasAPIKey(true);
    });
    // Released once closed and no save is under way: closed by Cancel with
    // nothing saving, by a successful save (which closes it), or closed
    // earlier by Cancel when the save it left running ends.
    connect(sheet, &QDialog::finished, sheet, [sheet] {
        // finished fires on both accept and reject. While a save is running, deletion is left to
        // the saveFinished handler below.
        if (!sheet->isSaving())
            sheet->deleteLater();
    });
    connect(sheet, &APIKeySetupView::saveFinished, sheet, [sheet](bool saved) {
        // A failed save on a visible sheet keeps it open to show the error and allow a retry.
        // deleteLater defers deletion, so the sheet's accept() after this signal still runs on a
        // live object.
        if (saved || !sheet->isVisible())
            sheet->deleteLater();
    });
    // open() shows the sheet window-modal and returns at once.
    sheet->open();
}
