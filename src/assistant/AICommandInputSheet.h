#pragma once

#include "ai/AIAction.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class AIAssistantViewModel;
class AssistantStatusRow;
class PromptField;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SelectableTextView;
class SuggestedCommandCard;
class SuggestedCommandsView;
class QFrame;
class TerminalViewModel;

// The command sheet of one session: say in plain words what to do, pick how
// the assistant treats it (the pills), and watch the answer arrive; each
// command of the answer gets a card whose Run, Insert or Copy also closes
// the sheet. The answer area shows the session's assistant whoever started
// its request, so an earlier answer is there when the sheet opens.
//
// Stop (only while the answer streams) cancels the request and keeps the
// sheet; Cancel and Esc cancel it, set the assistant to idle and close.
// The prompt and the chosen pill live only as long as one sheet.
class AICommandInputSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* title = "Command Fennop";
    static constexpr const char* heading = "What do you want to do?";
    static constexpr const char* placeholder = "e.g. find the 10 biggest files here";
    static constexpr int promptMaximumLines = 4;
    static constexpr int streamingMaximumHeight = 200;

    struct QuickAction
    {
        QString label;
        AIAction action;
    };
    // "Natural → Shell", "Improve command", "Make safer", in pill order.
    static QList<QuickAction> quickActions();

    // The controller must outlive the sheet.
    explicit AICommandInputSheet(TerminalViewModel& viewModel, QWidget* parent = nullptr);
    ~AICommandInputSheet() override;

    AIAction selectedAction() const { return m_selectedAction; }
    // The trimmed prompt is not empty and the assistant is enabled.
    bool canSubmit() const;
    // Sends the trimmed prompt with the selected action; nothing for a blank
    // prompt. The prompt stays and the sheet stays open.
    void submit();
    // Selects the pill's action and sends at once when the prompt holds text.
    void choosePill(int index);
    // Cancels the request in flight and sets the assistant to idle.
    void stop();

    // Esc and the window's close: Cancel.
    void reject() override;

    // Parts, for tests.
    PromptField* promptField() const { return m_prompt; }
    QToolButton* sendButton() const { return m_sendButton; }
    QList<QPushButton*> pills() const { return m_pills; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* stopButton() const { return m_stopButton; }
    AssistantStatusRow* statusRow() const { return m_statusRow; }
    SelectableTextView* streamingText() const { return m_streamingText; }
    QLabel* commandsCaption() const;
    QList<SuggestedCommandCard*> commandCards() const;
    SelectableTextView* resultText() const { return m_resultText; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildInput();
    QWidget* buildPills();
    void updateState();
    void updateControls();
    void updateColors();
    void clearAnswer();
    // A card's action, then the sheet closes (the assistant keeps its answer).
    void finishWith(const std::function<void()>& action);

    TerminalViewModel& m_viewModel;
    QPointer<AIAssistantViewModel> m_assistant;
    AIAction m_selectedAction = AIAction::naturalToShell;

    QLabel* m_titleLabel = nullptr;
    QLabel* m_headingLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    PromptField* m_prompt = nullptr;
    QToolButton* m_sendButton = nullptr;
    QList<QPushButton*> m_pills;
    QList<QFrame*> m_dividers;

    QVBoxLayout* m_answerLayout = nullptr;
    AssistantStatusRow* m_statusRow = nullptr;
    SelectableTextView* m_streamingText = nullptr;
    SuggestedCommandsView* m_commands = nullptr;
    SelectableTextView* m_resultText = nullptr;
};
