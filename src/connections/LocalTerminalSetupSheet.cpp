/*
 * A window-modal sheet that sets up signing in to this computer's SSH server for the local shell.
 * Construction builds the widgets and connects them so that each edit writes a member and calls
 * refresh(), which pushes the members back into the controls and enables the buttons. Showing the
 * sheet runs loadState(), which reads the stored configuration synchronously, then the key list
 * and the keyring's stored-password flag asynchronously. save() writes the typed password to the
 * keyring and reads it back before writeConfiguration() stores the configuration and calls
 * onComplete; an SSH key goes straight to writeConfiguration().
 */
#include "connections/LocalTerminalSetupSheet.h"

#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "platform/FutureWatch.h"
#include "platform/Utf8Scan.h"
#include "platform/UserDefaults.h"
#include "widgets/InlineErrorRow.h"
#include "widgets/KeyPickerRow.h"
#include "widgets/SecondaryLabel.h"
#include "widgets/SegmentedControl.h"
#include "widgets/SheetButtonBar.h"
#include "widgets/SheetFooter.h"
#include "widgets/SheetHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using Authentication = LocalTerminalConfiguration::Authentication;

} // namespace

LocalTerminalSetupSheet::LocalTerminalSetupSheet(std::function<void()> onComplete,
                                                 std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), m_onComplete(std::move(onComplete)), m_onCancel(std::move(onCancel))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Set Up Local Terminal"));
    buildUi();
    // buildUi() has set m_saveButton by now, so this refresh is not skipped: it shows the defaults
    // (password sign-in, no key, no stored password) until loadState() runs on show.
    refresh();
}

LocalTerminalSetupSheet::~LocalTerminalSetupSheet() = default;

void LocalTerminalSetupSheet::setKeyImportPresenter(KeyImportPresenter presenter)
{
    // Hands the key row whichever key store the services hold at this call, so any setKeyStore()
    // call should come first.
    m_keyRow->setImportPresenter(std::move(presenter), m_services.keyStore());
}

void LocalTerminalSetupSheet::buildUi()
{
    setFixedSize(520, 580);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 10, 20, 14);
    form->setSpacing(12);
    form->addWidget(buildServerStep());
    form->addWidget(buildSignInStep());
    m_errorRow = new InlineErrorRow(this);
    form->addWidget(m_errorRow);
    // The stretch takes the spare height, so the steps stay at the top and the footer at the
    // bottom of the fixed-size sheet.
    form->addStretch(1);
    root->addLayout(form, 1);
    buildFooter(root);
    connectControls();
}

void LocalTerminalSetupSheet::buildHeader(QVBoxLayout* root)
{
    SheetHeader header(QStringLiteral("Set Up Local Terminal"),
                       QStringLiteral("Two quick steps to open a shell on this computer"), this);
    // Falls back to the style's computer icon when the theme has no terminal icon, and tints the
    // badge with the palette's highlight colour at the screen's pixel ratio.
    header.icon->setPixmap(SheetHeader::badge(QIcon::fromTheme(QStringLiteral("utilities-terminal"),
                                                               style()->standardIcon(QStyle::SP_ComputerIcon)),
                                              palette().color(QPalette::Highlight), devicePixelRatioF()));
    root->addLayout(header.layout);
}

QWidget* LocalTerminalSetupSheet::buildServerStep()
{
    auto* step = new QGroupBox(QStringLiteral("1. Turn On the SSH Server"), this);
    auto* layout = new QVBoxLayout(step);
    auto* explanation = new SecondaryLabel(
        QStringLiteral("This version of Brisvane opens your local shell by signing in to this computer over "
                       "SSH. Install and start the <b>SSH server (sshd)</b> on this computer, and allow "
                       "access for your user."),
        step);
    // Rich text is needed for the <b> markup to render as bold rather than as literal tags.
    explanation->setTextFormat(Qt::RichText);
    layout->addWidget(explanation);
    return step;
}

QWidget* LocalTerminalSetupSheet::buildSignInStep()
{
    auto* step = new QGroupBox(QStringLiteral("2. Sign In to This Computer"), this);
    auto* layout = new QFormLayout(step);
    m_usernameField = new QLineEdit(step);
    m_usernameField->setObjectName(QStringLiteral("usernameField"));
    layout->addRow(QStringLiteral("Username"), m_usernameField);
    // Segment 0 is the password and segment 1 the SSH key; connectControls() and refresh() rely on
    // this order.
    m_authControl = new SegmentedControl({QStringLiteral("Login Password"), QStringLiteral("SSH Key")}, step);
    m_authControl->setObjectName(QStringLiteral("authControl"));
    layout->addRow(QStringLiteral("Sign in with"), m_authControl);
    m_passwordField = new QLineEdit(step);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    // refresh() uses this widget both to reach the form layout through its parent and to show or
    // hide the password row.
    m_passwordRow = m_passwordField;
    layout->addRow(QStringLiteral("Password"), m_passwordField);
    m_keyRow = new KeyPickerRow(step);
    layout->addRow(QStringLiteral("Key"), m_keyRow);
    layout->addRow(new SecondaryLabel(
        QStringLiteral("Your password or key stays in this computer's keyring and is never synced."), step));
    return step;
}

void LocalTerminalSetupSheet::buildFooter(QVBoxLayout* root)
{
    QHBoxLayout* footer = SheetFooter::addDivider(root, this);
    footer->addStretch(1);
    // The doubled ampersand shows one "&" instead of marking a keyboard mnemonic.
    const auto buttons = SheetButtonBar::addButtons(footer, QStringLiteral("Save && Open"), QStringLiteral("saveButton"), this);
    m_cancelButton = buttons.cancel;
    m_saveButton = buttons.confirm;
    root->addLayout(footer);
}

void LocalTerminalSetupSheet::connectControls()
{
    // textEdited fires only for user edits, not for setText(), so refresh() writing the field does
    // not loop back here.
    connect(m_usernameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_username = text;
        refresh();
    });
    connect(m_passwordField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_password = text;
        refresh();
    });
    connect(m_authControl, &SegmentedControl::activated, this, [this](int index) {
        setAuthentication(index == 1 ? Authentication::sshKey : Authentication::password);
    });
    connect(m_keyRow, &KeyPickerRow::keyChosen, this, &LocalTerminalSetupSheet::setSelectedKeyID);
    connect(m_keyRow, &KeyPickerRow::keysImported, this, &LocalTerminalSetupSheet::applyKeys);
    // Goes through the overridden reject(), so Cancel is ignored while a save runs, just like Esc.
    connect(m_cancelButton, &QPushButton::clicked, this, &LocalTerminalSetupSheet::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &LocalTerminalSetupSheet::save);
}

bool LocalTerminalSetupSheet::canSave() const
{
    if (m_username.trimmed().isEmpty())
        return false;
    // A blank field is enough when the keyring already holds a password, because save() then keeps
    // that one.
    if (m_authentication == Authentication::password)
        return !m_password.isEmpty() || m_hasStoredPassword;
    return m_selectedKeyID.has_value();
}

void LocalTerminalSetupSheet::setAuthentication(Authentication authentication)
{
    m_authentication = authentication;
    refresh();
}

void LocalTerminalSetupSheet::setSelectedKeyID(const std::optional<QUuid>& id)
{
    m_selectedKeyID = id;
    refresh();
}

void LocalTerminalSetupSheet::refresh()
{
    // The button check skips calls made before the widgets exist; m_updating stops re-entry from
    // signals the controls emit while being set.
    if (!m_saveButton || m_updating)
        return;
    m_updating = true;
    // Setting the text only when it differs keeps the cursor and selection of a field the user is
    // typing in.
    if (m_usernameField->text() != m_username)
        m_usernameField->setText(m_username);
    const bool password = m_authentication == Authentication::password;
    m_authControl->setCurrentIndex(password ? 0 : 1);
    auto* layout = static_cast<QFormLayout*>(m_passwordRow->parentWidget()->layout());
    layout->setRowVisible(m_passwordRow, password);
    layout->setRowVisible(m_keyRow, !password);
    // Only the placeholder reflects a stored password; the field itself is never filled from the
    // keyring.
    m_passwordField->setPlaceholderText(m_hasStoredPassword ? QStringLiteral("Saved — leave blank to keep")
                                                            : QStringLiteral("Your login password"));
    m_keyRow->setKeys(m_availableKeys, m_selectedKeyID);
    m_saveButton->setEnabled(canSave() && !m_isSaving);
    // Once the keyring write has begun, the save runs to its end: a cancel
    // then would leave the password and the configuration disagreeing.
    m_cancelButton->setEnabled(!m_isSaving);
    m_updating = false;
}

void LocalTerminalSetupSheet::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    m_errorRow->setMessage(message);
}

void LocalTerminalSetupSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, so keys imported or a password stored since the last show are picked up.
    loadState();
}

QFuture<void> LocalTerminalSetupSheet::loadState()
{
    const LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(m_services.defaults());
    m_username = configuration.username;
    m_authentication = configuration.authentication;
    m_selectedKeyID = configuration.keyID;
    refresh();
    // Finishes once everything is read; cancelled when the sheet goes first.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    FutureWatch::onFinished(this, m_services.keyStore().keys(), [this, promise](QFuture<QList<SSHKey>> keys) {
        QList<SSHKey> list;
        // A failed key read leaves the list empty instead of failing the load.
        if (!FutureWatch::failure(keys))
            list = keys.result();
        KeyPickerRow::sortByName(list);
        m_availableKeys = list;
        FutureWatch::onFinished(this, m_services.keychain().hasLocalTerminalPassword(), [this, promise](QFuture<bool> stored) {
            // A failed keyring query counts as having no stored password, so the user must type
            // one.
            m_hasStoredPassword = !FutureWatch::failure(stored) && stored.result();
            // With key sign-in and no key stored, the first key by name is preselected: of keys
            // "alpha" and "beta", "alpha".
            if (!m_selectedKeyID && m_authentication == Authentication::sshKey && !m_availableKeys.isEmpty())
                m_selectedKeyID = m_availableKeys.first().id();
            refresh();
            promise->finish();
            Q_EMIT stateLoaded();
        });
    });
    return promise->future();
}

QFuture<void> LocalTerminalSetupSheet::reloadKeys()
{
    return KeyPickerRow::loadKeys(this, m_services.keyStore(), [this](QList<SSHKey> keys) { applyKeys(std::move(keys)); });
}

void LocalTerminalSetupSheet::applyKeys(QList<SSHKey> keys, std::optional<QUuid> select)
{
    // takeKeys() replaces the list and may change the selection (to `select` when given), so
    // refresh() follows to show both.
    KeyPickerRow::takeKeys(std::move(keys), select, m_availableKeys, m_selectedKeyID);
    refresh();
}

void LocalTerminalSetupSheet::save()
{
    if (!canSave() || m_isSaving)
        return;
    // Setting the flag and refreshing disables both buttons before any asynchronous work starts,
    // so a second click or a cancel cannot interleave.
    m_isSaving = true;
    setErrorMessage(std::nullopt);
    refresh();

    if (m_authentication == Authentication::sshKey) {
        // Key sign-in keeps nothing in the keyring, so the configuration is written at once.
        writeConfiguration();
        return;
    }
    auto fail = [this](const std::exception_ptr& error) {
        const QString text =
            FutureWatch::description<KeychainError>(error).value_or(KeychainError::unexpectedData().description());
        // Clearing the flag re-enables Save and Cancel so the user can correct the input and
        // retry.
        m_isSaving = false;
        setErrorMessage(text);
        refresh();
        Q_EMIT saveFailed();
    };
    // The password must be readable before the configuration names it.
    auto readBack = [this, fail] {
        FutureWatch::onFinished(this, m_services.keychain().loadSecret(LocalTerminalConfiguration::passwordAccount, false),
                                [this, fail](QFuture<SharedSecret> loaded) {
                                    if (const std::exception_ptr error = FutureWatch::failure(loaded)) {
                                        fail(error);
                                        return;
                                    }
                                    // A stored secret that is not valid UTF-8 fails the save just
                                    // as a failed read does.
                                    if (!utf8scan::isValid(loaded.result()->view())) {
                                        fail(std::make_exception_ptr(KeychainError::unexpectedData()));
                                        return;
                                    }
                                    writeConfiguration();
                                });
    };
    // canSave() allows an empty password only when one is stored, so only the stored one needs
    // checking.
    if (m_password.isEmpty()) {
        readBack();
        return;
    }
    // Stored exactly as typed.
    FutureWatch::onFinished(this, m_services.keychain().saveLocalTerminalPassword(m_password),
                            [fail, readBack](QFuture<void> saved) {
                                if (const std::exception_ptr error = FutureWatch::failure(saved))
                                    fail(error);
                                else
                                    readBack();
                            });
}

void LocalTerminalSetupSheet::writeConfiguration()
{
    // Read again so that the stored host key of this computer is kept.
    LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(m_services.defaults());
    configuration.username = m_username.trimmed();
    configuration.authentication = m_authentication;
    // A key ID is kept only for key sign-in, so switching to password sign-in clears any earlier
    // key.
    configuration.keyID = m_authentication == Authentication::sshKey ? m_selectedKeyID : std::nullopt;
    configuration.save(m_services.defaults());
    // m_isSaving stays set after success, so both buttons stay disabled until the presenter
    // removes the sheet.
    if (m_onComplete)
        m_onComplete();
}

void LocalTerminalSetupSheet::reject()
{
    if (m_isSaving)
        return; // Esc or the window's close button while a save runs
    if (m_onCancel)
        m_onCancel();
}
