#pragma once

#include "settings/SettingsEnvironment.h"
#include "settings/SettingsForm.h"

#include <QList>
#include <QString>

#include <optional>

class FontPreview;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class SegmentedControl;

// The Terminal tab: font, size and cursor (kept by the theme store, which
// every open terminal follows), the length of the history, SSH keep-alives
// and agent forwarding. Every control writes its setting at once.
class TerminalSettingsTab : public SettingsForm
{
    Q_OBJECT
public:
    struct FontChoice
    {
        QString display;
        QString name; // what the store keeps
    };
    static inline const QString systemMonoName = QStringLiteral("System Mono");

    struct KeepaliveChoice
    {
        QString title;
        int seconds;
    };
    static QList<KeepaliveChoice> keepaliveChoices();
    // Shown under the scrollback stepper when a typed count was raised to the least.
    static QString scrollbackRaisedText();

    explicit TerminalSettingsTab(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    // "System Mono" (the desktop's fixed font) first, then every installed
    // fixed-pitch family by name.
    static QList<FontChoice> fontChoices();

    // What the agent row shows for a socket path: the path or "Not
    // available", whether something exists there, and so whether the
    // warning shows.
    struct AgentStatus
    {
        QString text;
        bool available = false;
    };
    static AgentStatus agentStatus(const std::optional<QString>& socketPath);

private:
    void showFont();
    void showCursor();
    void showAgentRow();

    SettingsEnvironment m_environment;
    QComboBox* m_fontPicker = nullptr;
    QSpinBox* m_sizeStepper = nullptr;
    FontPreview* m_preview = nullptr;
    SegmentedControl* m_cursorStyle = nullptr;
    QCheckBox* m_cursorBlinks = nullptr;
    QSpinBox* m_scrollback = nullptr;
    QLabel* m_scrollbackNote = nullptr;
    QComboBox* m_keepalive = nullptr;
    QCheckBox* m_agentForwarding = nullptr;
    QWidget* m_agentRow = nullptr;
    QLabel* m_agentPath = nullptr;
    QLabel* m_agentWarning = nullptr;
};
