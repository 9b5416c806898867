#pragma once

#include "settings/SettingsEnvironment.h"
#include "settings/SettingsForm.h"

#include <QList>
#include <QString>

class APIKeySetupView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SegmentedControl;

// The AI tab: AI features on or off, the hosted relay or the user's own
// provider, the provider presets, the base URL and model, and whether a key
// is stored, with the sheet that stores one. Every change is written at once;
// the next assistant request reads it.
//
// A base URL that the chat service refuses (one that is not a whole address,
// or plain http to another computer) shows the service's own words under the
// field.
class AISettingsView : public SettingsForm
{
    Q_OBJECT
public:
    struct Preset
    {
        QString name;
        QString url;         // empty: writes nothing
        QString placeholder; // the model it writes; empty: none
    };
    static QList<Preset> presets();
    // The first preset whose URL equals the base URL exactly; "Custom" otherwise.
    static QString selectedPresetName(const QString& baseURL);

    explicit AISettingsView(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    bool hasAPIKey() const { return m_hasAPIKey; }
    // Asks the keyring again (both kinds of item the chat service reads).
    void refreshAPIKeyStatus();
    APIKeySetupView* apiKeySheet() const;
    void openAPIKeySheet();

Q_SIGNALS:
    void apiKeyStatusChanged(bool hasKey);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setHasAPIKey(bool hasKey);
    void showBaseURL();
    void applyPreset(const QString& name);

    SettingsEnvironment m_environment;
    bool m_hasAPIKey = false;
    quint64 m_statusCheck = 0;
    QCheckBox* m_enabled = nullptr;
    SegmentedControl* m_mode = nullptr;
    QComboBox* m_provider = nullptr;
    QLineEdit* m_baseURL = nullptr;
    QLabel* m_baseURLWarning = nullptr;
    QLineEdit* m_model = nullptr;
    QLabel* m_keyStatus = nullptr;
    QPushButton* m_keyButton = nullptr;
};
