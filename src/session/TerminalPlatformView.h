#pragma once

#include <QPointer>
#include <QWidget>

class TerminalNSView;
class TerminalViewModel;

// Places a session's one terminal view into a widget tree and keeps its theme
// and keyboard focus in step with the session's controller. It never makes a
// terminal of its own: every host of a session shows the same view, which it
// takes into itself when it is made or shown, and gives up (without deleting
// it) when it is destroyed, so the terminal with its scroll-back outlives tab
// switches and layout changes.
class TerminalPlatformView : public QWidget
{
    Q_OBJECT
public:
    explicit TerminalPlatformView(TerminalViewModel* viewModel, QWidget* parent = nullptr);
    // Hands the terminal view back to nobody; it lives as long as its controller.
    ~TerminalPlatformView() override;

    TerminalViewModel* viewModel() const { return m_viewModel; }
    // The terminal view while this host holds it, else null.
    TerminalNSView* terminalView() const;

    // The reduce-motion setting the theme is applied with; read from the
    // desktop's accessibility settings when the host is made.
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);

    // Applies the controller's theme with the reduce-motion flag (the view
    // skips a theme and flag equal to the last ones) and acts on a focus
    // request after the current turn of the event loop.
    void updateTerminal();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void adoptTerminal();
    void applyFocusRequest();

    QPointer<TerminalViewModel> m_viewModel;
    QPointer<TerminalNSView> m_terminal;
    bool m_reduceMotion = false;
    bool m_focusScheduled = false;
};
