#pragma once

#include "app/LaunchPlaceholderView.h"
#include "app/MainWindowTarget.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class BrisvaneApp;
class QStackedWidget;
class RootView;
class SessionManagerViewModel;

// A terminal window: 1280 × 800, with the menus of AppCommands, its own
// session manager and, until the workspace has opened, the launch
// placeholder; then the root view (sidebar and tabs). Its title is the
// current session's title and subtitle.
//
// Closing it stores the sessions of every window (through the application)
// and then closes its own sessions in tab order; other windows keep theirs.
// Deleted when closed.
class MainWindow : public QMainWindow, public MainWindowTarget
{
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 800;

    explicit MainWindow(BrisvaneApp& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    SessionManagerViewModel& sessionManager() const { return *m_sessionManager; }
    // Null until the workspace has opened.
    RootView* rootView() const { return m_rootView; }
    // Null once the root view has replaced it.
    LaunchPlaceholderView* placeholder() const { return m_placeholder; }
    bool isClosing() const { return m_closing; }

    void toggleSidebar();
    // The keyboard to the assistant panel's question field (see RootView).
    void focusAssistant();

    // MainWindowTarget
    void showNewConnectionSheet() override;
    void openLocalShell(const QUrl& folder) override;
    void bringToFront() override;

    // "<title> — <subtitle>", or the title alone without a subtitle.
    static QString windowTitleFor(const QString& title, const QString& subtitle);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showRootViewWhenReady();
    void updateTitle();
    void takeQueuedRequests();

    BrisvaneApp& m_app;
    std::unique_ptr<SessionManagerViewModel> m_sessionManager;
    QStackedWidget* m_stack = nullptr;
    QPointer<LaunchPlaceholderView> m_placeholder;
    RootView* m_rootView = nullptr;
    bool m_closing = false;
};
