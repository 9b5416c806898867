#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class InlineErrorRow;
class KeychainService;
class QLineEdit;
class QPushButton;

// The sheet "Configure API Key": the key of the user's own AI provider, typed
// or pasted into a password field and stored in the keyring under the AI
// key's account as a synchronizable item, where the chat service finds it.
// It only writes: the field starts empty and no stored key is shown.
//
// The key is stored as the chat service sends it: all white space and line
// breaks around it are removed, and a key that still holds a control
// character is refused with a message. A keyring failure is shown in the
// sheet and the typed key stays. After a successful save savedKey() is
// emitted and the sheet closes; a save under way goes on after Cancel.
class APIKeySetupView : public QDialog
{
    Q_OBJECT
public:
    explicit APIKeySetupView(KeychainService& keychain, QWidget* parent = nullptr);

    QString keyInput() const;
    bool canSave() const;
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> errorMessage() const { return m_error; }

    void saveKey();

Q_SIGNALS:
    void keySaved();
    void saveFinished(bool saved);

private:
    void refresh();
    void setError(const std::optional<QString>& message);

    KeychainService& m_keychain;
    bool m_isSaving = false;
    std::optional<QString> m_error;
    QLineEdit* m_keyField;
    InlineErrorRow* m_errorRow;
    QPushButton* m_saveButton;
};
