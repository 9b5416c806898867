#pragma once

#include "ai/SafetyWarning.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class SelectableTextView;
class TerminalViewModel;

// The sheet that stands between a risky command and its session: how risky
// the command is (danger or warning), the command itself (selectable) and
// why, and three answers: "Let AI Suggest Safer Alternative", "Proceed
// Anyway" and "Cancel". Each answer calls its action once and closes the
// sheet; Escape or the window's close button count as "Cancel". No answer
// has a key of its own (Return presses nothing). Without a warning the sheet
// is empty and closing it still cancels.
class AICommandSafetyAlert : public QDialog
{
    Q_OBJECT
public:
    static const QString windowTitleText;     // "Safety Warning"
    static const QString suggestTitle;        // "Let AI Suggest Safer Alternative"
    static const QString proceedTitle;        // "Proceed Anyway"
    static const QString cancelTitle;         // "Cancel"
    static constexpr int sheetWidth = 460;
    static constexpr int maximumSheetHeight = 620;

    AICommandSafetyAlert(const std::optional<SafetyWarning>& warning, std::function<void()> onProceed,
                         std::function<void()> onAISuggestion, std::function<void()> onCancel,
                         QWidget* parent = nullptr);

    // The alert for the session's pending command, answered through its
    // controller: proceed, ask for a safer alternative or cancel.
    static AICommandSafetyAlert* forSession(TerminalViewModel& viewModel, QWidget* window);

    // "Dangerous Command" / "Potentially Risky Command" and their subtitles.
    static QString title(SafetyLevel level);
    static QString subtitle(SafetyLevel level);

    // Parts, for tests; null without a warning.
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    SelectableTextView* commandView() const { return m_command; }
    SelectableTextView* reasonView() const { return m_reason; }
    QPushButton* suggestButton() const { return m_suggest; }
    QPushButton* proceedButton() const { return m_proceed; }
    QPushButton* cancelButton() const { return m_cancel; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildContent(const SafetyWarning& warning);
    void answer(const std::function<void()>& action, int result);
    void updateColors();

    std::optional<SafetyWarning> m_warning;
    std::function<void()> m_onProceed;
    std::function<void()> m_onAISuggestion;
    std::function<void()> m_onCancel;
    bool m_answered = false;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    SelectableTextView* m_command = nullptr;
    SelectableTextView* m_reason = nullptr;
    QList<QLabel*> m_groupIcons;
    QList<QLabel*> m_secondaryLabels;
    QPushButton* m_suggest = nullptr;
    QPushButton* m_proceed = nullptr;
    QPushButton* m_cancel = nullptr;
};
