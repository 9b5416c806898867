#pragma once

#include "ai/AIAction.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class AIActionButton;
class OpenSettingsButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;
class SelectableTextView;
class SuggestedCommandCard;
class TerminalViewModel;

// A small sheet about text selected in a terminal: a preview of the
// selection (its first 500 characters as the user sees them, in a box at
// most 100 px tall that scrolls), the actions to ask about it, and then the
// assistant's answer for the chosen action with a card per suggested
// command. It always opens on the action list. The whole selection goes to
// the request, however long.
//
// "Done" (and Escape) closes the sheet and nothing else: a request still
// running goes on and its answer lands in the session's assistant. "Back"
// gives up the request (its connection is closed), leaves the assistant idle
// and shows the actions again. A card's Insert, Copy or Run does its work and
// closes the sheet.
class AISelectionPopover : public QDialog
{
    Q_OBJECT
public:
    static const QString windowTitleText; // "AI Assistant"
    static constexpr int previewLimit = 500;
    static constexpr int previewMaximumHeight = 100;
    static constexpr int sheetWidth = 440;
    static constexpr int sheetHeight = 460;

    AISelectionPopover(const QString& selectedText, TerminalViewModel& viewModel,
                       const QList<AIAction>& actions, QWidget* parent = nullptr);

    // The sheet for the session's current selection (empty when there is
    // none) with the actions explain, fixError, suggestCommand and summarize.
    static AISelectionPopover* forSession(TerminalViewModel& viewModel, QWidget* window);

    // The first `limit` user-perceived characters of the text.
    static QString leadingGraphemes(const QString& text, int limit);

    QString selectedText() const { return m_selectedText; }
    std::optional<AIAction> selectedAction() const { return m_selectedAction; }

    // What a click on an action's button and on "Back" do.
    void pickAction(AIAction action);
    void goBack();

    // Parts, for tests.
    QTextEdit* previewView() const { return m_preview; }
    QList<AIActionButton*> actionButtons() const { return m_actionButtons; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* backButton() const { return m_back; }
    QLabel* thinkingLabel() const { return m_thinking; }
    SelectableTextView* answerView() const { return m_answer; }
    QLabel* commandsCaption() const { return m_commandsCaption; }
    QList<SuggestedCommandCard*> commandCards() const { return m_cards; }
    QLabel* errorLabel() const { return m_error; }
    OpenSettingsButton* openSettingsButton() const { return m_openSettings; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildPreview(QVBoxLayout* column);
    QWidget* buildActionList();
    QWidget* buildAnswerView();
    void showState();
    void setCommands(const QStringList& commands);
    void updateColors();
    void fitPreviewHeight();

    QString m_selectedText;
    QPointer<TerminalViewModel> m_viewModel;
    QList<AIAction> m_actions;
    std::optional<AIAction> m_selectedAction;
    QStringList m_shownCommands;

    QPushButton* m_done = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_heading = nullptr;
    QTextEdit* m_preview = nullptr;
    QStackedWidget* m_pages = nullptr;
    QList<AIActionButton*> m_actionButtons;
    QStackedWidget* m_answerPages = nullptr;
    QWidget* m_idlePage = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_thinking = nullptr;
    QProgressBar* m_spinner = nullptr;
    QScrollArea* m_answerArea = nullptr;
    SelectableTextView* m_answer = nullptr;
    QLabel* m_commandsCaption = nullptr;
    QWidget* m_commandsBox = nullptr;
    QVBoxLayout* m_commandsColumn = nullptr;
    QList<SuggestedCommandCard*> m_cards;
    QLabel* m_moreCommands = nullptr; // the commands without a card, when there are any
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_error = nullptr;
    OpenSettingsButton* m_openSettings = nullptr;
};
