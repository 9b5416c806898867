/*
 * Collects one API key and stores it in the keychain asynchronously. refresh enables Save only
 * while no save is running and the cleaned key is non-empty, and it runs on every text change.
 * saveKey checks the key, starts the keychain write and, when the write ends, reports through
 * keySaved and saveFinished, then accepts the dialog if it is still shown. Failures appear in the
 * inline error row and the typed key stays. m_isSaving is cleared only on failure, so after a
 * successful save, Save stays disabled.
 */
#include "settings/APIKeySetupView.h"

#include "ai/AIEndpointRules.h"
#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "platform/FutureWatch.h"
#include "settings/SettingsForm.h"
#include "settings/SheetTitleLabel.h"
#include "widgets/InlineErrorRow.h"
#include "widgets/SettingsChromeModifier.h"
#include "widgets/SheetButtonBar.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

APIKeySetupView::APIKeySetupView(KeychainService& keychain, QWidget* parent)
    : QDialog(parent), m_keychain(keychain)
{
    setWindowTitle(QStringLiteral("Configure API Key"));
    // Window-modal, so it blocks only the settings window it belongs to.
    setWindowModality(Qt::WindowModal);
    SettingsChromeModifier::apply(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(10);
    // The sheet keeps the natural size of its content, also when the error
    // row appears.
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->addWidget(new SheetTitleLabel(QStringLiteral("Configure API Key"), this));

    auto* section = new QGroupBox(QStringLiteral("API Key"), this);
    auto* form = new QVBoxLayout(section);
    m_keyField = new QLineEdit(section);
    m_keyField->setObjectName(QStringLiteral("apiKeyField"));
    m_keyField->setPlaceholderText(QStringLiteral("API key\u2026"));
    // Password echo keeps the typed key hidden on screen.
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setMinimumWidth(360);
    form->addWidget(m_keyField);
    root->addWidget(section);
    root->addWidget(SettingsForm::secondaryLabel(
        QStringLiteral("Your API key for the selected provider. Stored securely in this computer's keyring \u2014 "
                       "never shared, logged, or written to the settings file."),
        this));

    m_errorRow = new InlineErrorRow(this);
    root->addWidget(m_errorRow);

    auto* buttons = new SheetButtonBar(QStringLiteral("Save"), QStringLiteral("saveButton"), this);
    m_saveButton = buttons->confirmButton();
    QFont bold = m_saveButton->font();
    bold.setWeight(QFont::DemiBold);
    m_saveButton->setFont(bold);
    root->addLayout(buttons);

    connect(m_keyField, &QLineEdit::textChanged, this, &APIKeySetupView::refresh);
    connect(buttons->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &APIKeySetupView::saveKey);
    // The field starts empty, so Save starts disabled.
    refresh();
}

QString APIKeySetupView::keyInput() const
{
    return m_keyField->text();
}

bool APIKeySetupView::canSave() const
{
    // The check uses the cleaned key, so input made only of spaces or line breaks cleans to empty
    // and leaves Save disabled.
    return !m_isSaving && !AIEndpointRules::cleanedAPIKey(keyInput()).isEmpty();
}

void APIKeySetupView::refresh()
{
    m_saveButton->setEnabled(canSave());
}

void APIKeySetupView::setError(const std::optional<QString>& message)
{
    m_error = message;
    m_errorRow->setMessage(message);
}

void APIKeySetupView::saveKey()
{
    // Guards against a second click, or a direct call, while a save runs or the field is blank.
    if (!canSave())
        return;
    setError(std::nullopt);
    const QString key = AIEndpointRules::cleanedAPIKey(keyInput());
    // A refused key never reaches the keychain: m_isSaving stays false, and saveFinished(false)
    // still lets the owner react.
    if (const std::optional<QString> problem = AIEndpointRules::apiKeyProblem(key)) {
        setError(problem);
        Q_EMIT saveFinished(false);
        return;
    }
    // Set before the keychain call so that refresh disables Save for as long as the write runs.
    m_isSaving = true;
    refresh();
    const QFuture<void> saved =
        m_keychain.save(key.toUtf8(), KeychainService::aiApiKeyAccount(), false, true);
    // The sheet may be closed meanwhile; the key is still stored then, and
    // whoever listens to keySaved() still hears of it while the sheet lives.
    FutureWatch::onFinished(this, saved, [this](QFuture<void> done) {
        // On failure, Save is enabled again and a KeychainError's own description is shown, or a
        // general message when there is none.
        if (const std::exception_ptr error = FutureWatch::failure(done)) {
            m_isSaving = false;
            setError(FutureWatch::description<KeychainError>(error).value_or(
                QStringLiteral("The key could not be saved.")));
            refresh();
            Q_EMIT saveFinished(false);
            return;
        }
        // keySaved comes before saveFinished so that listeners record the key before the owner may
        // schedule the sheet's deletion.
        Q_EMIT keySaved();
        Q_EMIT saveFinished(true);
        // A sheet already cancelled stays hidden; the key is stored all the same.
        if (isVisible())
            accept();
    });
}
