#pragma once

#include "connections/SheetServices.h"
#include "model/ConnectionProfile.h"
#include "model/SSHCredential.h"
#include "model/SSHKey.h"
#include "session/SSHConnectionProfile.h"
#include "session/SSHHostKeyDelegate.h"
#include "widgets/KeyImportPresenter.h"

#include <QDialog>
#include <QException>
#include <QFuture>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class KeychainService;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

class QPushButton;
class QScrollArea;
class QWidget;
class SelectableTextView;
class SSHKeyStore;
class SSHService;
class KeyPickerRow;
class QVBoxLayout;
class SegmentedControl;
class UserDefaults;

// The sheet that adds a saved connection or edits one: a server (host, port,
// user name, and a password or an imported key) or this computer's local
// shell. It checks the entries as they are typed, tests a connection with
// them and saves them through the caller's save action.
//
// The test opens a real connection with a throw-away SSH service and closes
// it at once. For a server whose host key this profile has not trusted yet
// it asks the same question as a session ("Verify Host Key"), and nothing is
// signed in before the answer. A key trusted there is expected by the next
// tests of the same address and, when the connection is saved with that
// host and port, stored as the profile's trusted key.
//
// A changed host or port forgets the key trusted for the old address. The
// editor of a trusted connection shows its key with "Forget Host Key", which
// after a confirmation forgets it at once, so the next connection asks.
//
// The save writes the password (if one was typed) to the keyring, then the
// entries (host and user name trimmed) into the profile, and hands it to the
// save action. A port outside 1-65535 is refused. When the save action fails
// the sheet stays open; leaving it then undoes that profile's pending change
// in the store. A profile switched from a password to a key loses its stored
// password once the save went through.
//
// Window-modal; present it with open().
class ConnectionEditorSheet : public QDialog, public SSHHostKeyDelegate
{
    Q_OBJECT
public:
    // Stores the profile; true when it was stored.
    using SaveAction = std::function<bool(const ConnectionProfilePtr&)>;

    enum class Destination { server, thisComputer };

    struct TestResult
    {
        bool success = false;
        QString message; // the failure's text
        friend bool operator==(const TestResult&, const TestResult&) = default;
    };

    // The failures of the test's own checks.
    class ConnectionTestError : public QException
    {
    public:
        enum class Kind { invalidPort, missingCredential, localTerminalNotConfigured };
        explicit ConnectionTestError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        QString description() const;
        void raise() const override { throw *this; }
        ConnectionTestError* clone() const override { return new ConnectionTestError(*this); }

    private:
        Kind m_kind;
    };

    static constexpr int defaultTestTimeoutSeconds = 10;

    // `profile` null: a new connection.
    ConnectionEditorSheet(ConnectionProfilePtr profile, SaveAction onSave,
                          QWidget* parent = nullptr);
    ~ConnectionEditorSheet() override;

    // Services; the shared ones unless set (before the sheet is shown).
    void setKeychain(KeychainService* keychain) { m_services.setKeychain(keychain); }
    void setKeyStore(SSHKeyStore* keyStore) { m_services.setKeyStore(keyStore); }
    void setUserDefaults(UserDefaults* defaults) { m_services.setUserDefaults(defaults); }
    // Without one, "Import Key…" is not offered.
    void setKeyImportPresenter(KeyImportPresenter presenter);
    void setTestTimeoutSeconds(int seconds) { m_testTimeoutSeconds = seconds; }
    // Whether local shells are spawned directly (default: as the system says).
    void setLocalShellSupported(bool supported);

    // The whole text as a base-10 integer with an optional sign; nothing is
    // trimmed. No range check.
    static std::optional<qint64> parsePort(const QString& text);
    // The text shown for a failed test.
    static QString friendlyTestError(const QString& description,
                                     int timeoutSeconds = defaultTestTimeoutSeconds);

    ConnectionProfilePtr profile() const { return m_profile; }
    ConnectionProfilePtr newDraft() const { return m_newDraft; }
    AuthType authType() const { return m_authType; }
    Destination destination() const;
    std::optional<qint64> parsedPort() const { return parsePort(m_port); }
    bool hasCredential() const;
    bool canSave() const;
    QString connectionSignature() const;
    const QList<SSHKey>& availableKeys() const { return m_availableKeys; }
    std::optional<QUuid> selectedKeyID() const { return m_selectedKeyID; }
    bool isTesting() const { return m_isTesting; }
    bool isSaving() const { return m_isSaving; }
    std::optional<TestResult> testResult() const { return m_testResult; }
    std::optional<QString> saveError() const { return m_saveError; }
    // The host-key question of a running test, while it is shown.
    QMessageBox* hostKeyQuestion() const { return m_hostKeyBox; }

    void setDestination(Destination destination);
    void setAuthType(AuthType authType);
    void setSelectedKeyID(const std::optional<QUuid>& id);

    void saveConnection();
    void startConnectionTest();
    // Reads the imported keys again; selects the first when none is selected.
    QFuture<void> reloadKeys();

    QFuture<bool> confirmHostKey(const HostKeyInfo& hostKey) override;

    // Asks to confirm, then forgets the edited profile's trusted host key and
    // stores that.
    void confirmForgetHostKey();

Q_SIGNALS:
    void testFinished();
    void saveFinished(bool saved);
    void keysLoaded();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void buildHeader(QVBoxLayout* root);
    QWidget* buildDestinationSection();
    QWidget* buildServerSection();
    QWidget* buildSignInSection();
    void buildFooter(QVBoxLayout* root);
    void connectControls();
    void loadProfile();
    // Lists the keys; `select`, when given, becomes the selected key.
    void applyKeys(QList<SSHKey> keys, std::optional<QUuid> select = std::nullopt);
    void refresh();
    void refreshKeyPicker();
    void addHostKeyRow(QFormLayout* layout);
    // The edited profile has a trusted key, shown with "Forget Host Key…".
    bool offersForgetHostKey() const;
    void refreshHostKeyRow();
    // Makes the sheet tall enough for its form, test result and buttons,
    // within the screen; it never shrinks here.
    void growToContent();
    void entriesChanged();
    void setTestResult(const std::optional<TestResult>& result);
    void setSaveError(const std::optional<QString>& error);
    void finishSave(const ConnectionProfilePtr& target);
    void connectWithStoredCredential(SSHService* service, const SSHConnectionProfile& target,
                                     const ConnectionProfile& credentialSource);
    void runTestConnect(SSHService* service, const SSHConnectionProfile& target,
                        const SSHCredential& credential);
    void failTest(SSHService* service, const QString& description);
    void finishTest(SSHService* service, const std::optional<TestResult>& result);
    // The key a test of the address expects: one trusted in this sheet's
    // test, else the profile's own for its unchanged address.
    std::optional<QString> knownHostKey(const QString& host, qint64 port) const;
    void forgetHostKey();

    const ConnectionProfilePtr m_profile;
    const SaveAction m_onSave;
    SheetServices m_services;
    int m_testTimeoutSeconds = defaultTestTimeoutSeconds;
    bool m_localShellSupported;

    // Entries as typed.
    QString m_name;
    QString m_host;
    QString m_port = QStringLiteral("22");
    QString m_username;
    AuthType m_authType = AuthType::password;
    QString m_password;
    QList<SSHKey> m_availableKeys;
    std::optional<QUuid> m_selectedKeyID;

    bool m_isTesting = false;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    ConnectionProfilePtr m_newDraft;
    // A password written for the new draft that no stored profile names yet.
    bool m_draftPasswordWritten = false;
    // A save action failed: the target's change is still pending in its store.
    bool m_hasPendingFailedSave = false;
    std::optional<TestResult> m_testResult;
    QString m_lastSignature;
    bool m_keysRequested = false;
    bool m_updating = false;
    std::optional<bool> m_sizedForLocal;
    QPointer<QMessageBox> m_hostKeyBox;
    // The host key last trusted in a test, with the address it was for.
    struct TrustedInTest
    {
        QString host;
        qint64 port = 0;
        QString fingerprint;
    };
    std::optional<TrustedInTest> m_trustedInTest;
    // The keys listed before an import through this sheet: the new one is
    // selected once the list is read again.
    QPointer<QMessageBox> m_saveErrorBox;

    // Widgets.
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    SegmentedControl* m_destinationControl = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_localFooter = nullptr;
    QGroupBox* m_serverSection = nullptr;
    QLineEdit* m_hostField = nullptr;
    QLineEdit* m_portField = nullptr;
    QLineEdit* m_usernameField = nullptr;
    QWidget* m_hostKeyRow = nullptr;
    SelectableTextView* m_hostKeyLabel = nullptr;
    QPushButton* m_forgetHostKeyButton = nullptr;
    QGroupBox* m_signInSection = nullptr;
    SegmentedControl* m_authControl = nullptr;
    QWidget* m_passwordRow = nullptr;
    QLineEdit* m_passwordField = nullptr;
    KeyPickerRow* m_keyRow = nullptr;
    QScrollArea* m_formArea = nullptr;
    QWidget* m_testControls = nullptr;
    QPushButton* m_testButton = nullptr;
    QWidget* m_testResultRow = nullptr;
    QLabel* m_testResultMark = nullptr;
    SelectableTextView* m_testResultLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};
