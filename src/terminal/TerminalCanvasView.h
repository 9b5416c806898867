#pragma once

#include "session/TerminalViewModel.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class TerminalPlatformView;
class TerminalViewModel;

// The area of a pane that shows the session's one terminal view, with a
// "Latest Output" button in the bottom-right corner while the user reads
// the scroll-back. It owns nothing: the terminal view belongs to the
// session's controller.
class TerminalCanvasView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int buttonInset = 12;

    explicit TerminalCanvasView(TerminalViewModel* viewModel, QWidget* parent = nullptr);

    TerminalViewModel* viewModel() const { return m_viewModel; }
    TerminalPlatformView* host() const { return m_host; }
    QPushButton* latestOutputButton() const { return m_latestOutput; }

    // Scrolls the terminal to its latest output and gives it the keyboard
    // focus when it is in a window. The button goes away once the terminal
    // has reported its new position to the controller.
    void scrollToLatestOutput();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLatestOutputButton();
    void placeLatestOutputButton();
    void styleLatestOutputButton();

    QPointer<TerminalViewModel> m_viewModel;
    TerminalPlatformView* m_host = nullptr;
    QPushButton* m_latestOutput = nullptr;
};
