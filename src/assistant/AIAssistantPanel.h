#pragma once

#include "ai/AIAction.h"
#include "ai/AIMessage.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class AIAssistantViewModel;
class AssistantStatusRow;
class PanelMessageBubble;
class PromptField;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SuggestedCommandCard;
class SuggestedCommandsView;
class QFrame;
class TerminalViewModel;

// The assistant column of one session: ask about the session with one click
// (the quick actions) or in one's own words, read the answer while it
// arrives and run, type or copy the commands it suggests.
//
// Everything it shows is read from the session's assistant, so it follows a
// request whoever started it (the command sheet, the selection popover, the
// chips). Its own state is the composer's text. Return in the composer sends
// (also while an answer arrives: the assistant then replaces that request);
// Shift+Return starts a new line. Colours are the window's, never a terminal
// theme's.
class AIAssistantPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* emptyTitle = "Ask about this session";
    static constexpr const char* emptyText =
        "Summarize output, explain a command, fix an error, or describe what you want to do in plain English.";
    static constexpr const char* composerPlaceholder = "Ask about this session…";
    static constexpr int composerMaximumLines = 5;

    // The quick actions, in grid order: Summarize, Explain, Fix Error, Suggest Command.
    static QList<AIAction> quickActions();
    // The help text of each action's button.
    static QString helpText(AIAction action);

    // The controller must outlive the panel (the owner deletes the panel with it).
    explicit AIAssistantPanel(TerminalViewModel& viewModel, QWidget* parent = nullptr);
    ~AIAssistantPanel() override;

    TerminalViewModel& viewModel() const { return m_viewModel; }
    // "AI Settings…" calls this.
    void setOpenSettings(std::function<void()> openSettings);

    // The trimmed composer text is not empty and the assistant is not busy.
    bool canSend() const;
    // Sends the composer's trimmed text as a plain-language request and
    // empties the composer; does nothing for blank text.
    void send();
    void runQuickAction(AIAction action);
    // Empties the conversation and the state; a request in flight runs on.
    void clearConversation();

    // Parts, for the window and for tests.
    PromptField* composer() const { return m_composer; }
    QToolButton* sendButton() const { return m_sendButton; }
    QPushButton* quickActionButton(AIAction action) const;
    QWidget* emptyState() const { return m_emptyState; }
    QLabel* sessionTitleLabel() const { return m_sessionTitle; }
    QToolButton* optionsButton() const { return m_optionsButton; }
    QMenu* optionsMenu() const { return m_optionsMenu; }
    QAction* clearAction() const { return m_clearAction; }
    QAction* settingsAction() const { return m_settingsAction; }
    QScrollArea* conversationArea() const { return m_scrollArea; }
    QList<PanelMessageBubble*> messageBubbles() const;
    // The growing answer while it streams, else null.
    PanelMessageBubble* streamingBubble() const { return m_streamingBubble; }
    QLabel* commandsCaption() const;
    QList<SuggestedCommandCard*> commandCards() const;
    // "Thinking…" or the error, else null.
    AssistantStatusRow* statusRow() const { return m_statusRow; }
    QLabel* noticeLabel() const { return m_notice; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildConversation(QVBoxLayout* column);
    void buildComposer(QVBoxLayout* column);
    void updateHistory();
    void updateState();
    void updateControls();
    void updateTitle();
    void updateNotice();
    void updateColors();
    void updateTextColors();
    void clearStateView();
    void dropFinishedAnswer();
    void scrollToMessage(int index);
    void applyScrollTarget();

    TerminalViewModel& m_viewModel;
    QPointer<AIAssistantViewModel> m_assistant;
    std::function<void()> m_openSettings;

    QLabel* m_headerTitle = nullptr;
    QLabel* m_sessionTitle = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_settingsAction = nullptr;

    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyMark = nullptr;
    QList<QPair<AIAction, QPushButton*>> m_quickButtons;
    QVBoxLayout* m_messagesLayout = nullptr;
    QList<PanelMessageBubble*> m_bubbles;
    QList<AIMessage> m_shownHistory;
    QVBoxLayout* m_stateLayout = nullptr;
    PanelMessageBubble* m_streamingBubble = nullptr;
    // The streamed answer, laid out already, until it becomes the last message.
    QPointer<PanelMessageBubble> m_finishedAnswer;
    SuggestedCommandsView* m_commands = nullptr;
    AssistantStatusRow* m_statusRow = nullptr;
    QLabel* m_notice = nullptr;

    QWidget* m_composerFrame = nullptr;
    PromptField* m_composer = nullptr;
    QToolButton* m_sendButton = nullptr;
    QList<QFrame*> m_dividers;
    // False while the panel is being made: the conversation it opens with is not scrolled to.
    bool m_shown = false;
    // The message the area scrolls to while it is being laid out.
    static constexpr int scrollSettleMs = 500;
    QPointer<PanelMessageBubble> m_scrollTarget;
    QElapsedTimer m_scrollTargetAge;
};
