#pragma once

#include "session/TerminalViewModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class AIAssistantPanel;
class QLabel;
class QStackedWidget;

// The window's assistant column: the panel of the session in front, or,
// without one, "No Session". Each session keeps its own panel while it is
// open, so what was typed in its composer and where its conversation was
// scrolled survive switching to another session and back.
class AIAssistantInspector : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 280;
    static constexpr int idealColumnWidth = 340;
    static constexpr int maximumColumnWidth = 520;
    static constexpr const char* noSessionTitle = "No Session";
    static constexpr const char* noSessionText = "Open a session to use the assistant.";

    explicit AIAssistantInspector(QWidget* parent = nullptr);
    ~AIAssistantInspector() override;

    // The controller whose panel shows; null shows "No Session".
    void setViewModel(TerminalViewModel* viewModel);
    TerminalViewModel* viewModel() const { return m_viewModel; }
    // Handed to every panel's "AI Settings…".
    void setOpenSettings(std::function<void()> openSettings);

    // The panel on screen, or null while "No Session" shows.
    AIAssistantPanel* currentPanel() const;
    QWidget* noSessionView() const { return m_noSession; }
    bool isShowingNoSession() const;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    QStackedWidget* m_stack = nullptr;
    QWidget* m_noSession = nullptr;
    QLabel* m_noSessionMark = nullptr;
    QLabel* m_noSessionText = nullptr;
    QPointer<TerminalViewModel> m_viewModel;
    QHash<TerminalViewModel*, QPointer<AIAssistantPanel>> m_panels;
    std::function<void()> m_openSettings;
};
