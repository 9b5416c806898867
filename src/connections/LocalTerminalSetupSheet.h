#pragma once

#include "connections/SheetServices.h"
#include "model/SSHKey.h"
#include "session/LocalTerminalConfiguration.h"
#include "widgets/KeyImportPresenter.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class InlineErrorRow;
class KeychainService;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class SSHKeyStore;
class KeyPickerRow;
class QVBoxLayout;
class SegmentedControl;
class UserDefaults;

// The two-step setup of the local shell for when this program may not spawn
// processes (it runs sandboxed, as a Flatpak): there a local shell signs in
// to this computer's SSH server (sshd). Step 1 tells the user to run the
// SSH server; step 2 takes the user name and the login password (kept in the
// keyring) or an imported key. "Save & Open" stores the local terminal
// configuration, which marks it configured, and hands back to the presenter.
//
// The sheet never closes itself: the presenter removes it from onComplete
// and onCancel. Window-modal; present it with open().
class LocalTerminalSetupSheet : public QDialog
{
    Q_OBJECT
public:
    LocalTerminalSetupSheet(std::function<void()> onComplete, std::function<void()> onCancel,
                            QWidget* parent = nullptr);
    ~LocalTerminalSetupSheet() override;

    // Services; the shared ones unless set (before the sheet is shown).
    void setKeychain(KeychainService* keychain) { m_services.setKeychain(keychain); }
    void setKeyStore(SSHKeyStore* keyStore) { m_services.setKeyStore(keyStore); }
    void setUserDefaults(UserDefaults* defaults) { m_services.setUserDefaults(defaults); }
    // Without one, "Import Key…" is not offered.
    void setKeyImportPresenter(KeyImportPresenter presenter);

    QString username() const { return m_username; }
    LocalTerminalConfiguration::Authentication authentication() const { return m_authentication; }
    std::optional<QUuid> selectedKeyID() const { return m_selectedKeyID; }
    const QList<SSHKey>& availableKeys() const { return m_availableKeys; }
    bool hasStoredPassword() const { return m_hasStoredPassword; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool canSave() const;

    void setAuthentication(LocalTerminalConfiguration::Authentication authentication);
    void setSelectedKeyID(const std::optional<QUuid>& id);

    // Fills the sheet from the stored configuration, the key store and the
    // keyring; runs each time the sheet is shown. Finishes once all is read.
    QFuture<void> loadState();
    QFuture<void> reloadKeys();
    void save();

Q_SIGNALS:
    void stateLoaded();
    void saveFailed();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void buildHeader(QVBoxLayout* root);
    QWidget* buildServerStep();
    QWidget* buildSignInStep();
    void buildFooter(QVBoxLayout* root);
    void connectControls();
    void refresh();
    void setErrorMessage(const std::optional<QString>& message);
    // Lists the keys; `select`, when given, becomes the selected key.
    void applyKeys(QList<SSHKey> keys, std::optional<QUuid> select = std::nullopt);
    void writeConfiguration();

    std::function<void()> m_onComplete;
    std::function<void()> m_onCancel;
    SheetServices m_services;

    QString m_username;
    LocalTerminalConfiguration::Authentication m_authentication =
        LocalTerminalConfiguration::Authentication::password;
    QString m_password;
    QList<SSHKey> m_availableKeys;
    std::optional<QUuid> m_selectedKeyID;
    bool m_hasStoredPassword = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    bool m_updating = false;

    QLineEdit* m_usernameField = nullptr;
    SegmentedControl* m_authControl = nullptr;
    QWidget* m_passwordRow = nullptr;
    QLineEdit* m_passwordField = nullptr;
    KeyPickerRow* m_keyRow = nullptr;
    InlineErrorRow* m_errorRow = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};
