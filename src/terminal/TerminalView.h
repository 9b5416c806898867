#pragma once

#include "model/HostKeyInfo.h"
#include "terminal/AssistantPaneSupport.h"
#include "session/SessionStatus.h"

#include "model/ThemeStore.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;
class QMessageBox;
class QPushButton;
class QShortcut;
class SessionManagerViewModel;
class SessionStatusBadge;
class SnippetsStore;
class TerminalCanvasView;
class TerminalSession;
class TerminalViewModel;
class ThemeStore;

// What the panes need to show the snippet palette: the shared store whose
// palette flag they follow and toggle, and a maker of the palette widget
// that hands the chosen text to the given action.
struct SnippetPaletteSupport
{
    QPointer<SnippetsStore> store;
    std::function<QWidget*(QWidget* parent, std::function<void(const QString&)> onInsert)> makePalette;

    // Takes `next` in place of this support for `watcher`, which stops
    // hearing the old store and calls `onFlagChange` whenever the new
    // store's palette flag changes.
    void replace(const SnippetPaletteSupport& next, QObject* watcher, const std::function<void()>& onFlagChange);
};

// The pane of one open session: the terminal canvas over a background in
// the theme's colour, and below it a status strip (badge and "Reconnect")
// whenever the session is not connected. It starts the session's connection
// the first time it is shown, keeps the controller's theme in step with the
// theme store, turns a click into selecting its session, binds the
// font-size keys and presents the session's host-key question and notices.
// Whenever one of the session's sheets or alerts closes (these, the
// assistant's, the snippet palette's), the keyboard goes back to the
// terminal, or to the palette while that is open.
// While the snippet store's palette flag is set it shows a palette of its
// own over the terminal, which sends the chosen text with a carriage return
// to this pane's session; Ctrl+Shift+Space in the terminal toggles the flag
// and never reaches the shell.
//
// Everything it shows comes from the controller the window's session
// manager holds for the session. A pane whose session the manager no longer
// holds shows nothing, connects nothing and asks nothing.
class TerminalView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minimumFontSize = ThemeStore::minimumFontSize;
    static constexpr double maximumFontSize = ThemeStore::maximumFontSize;
    // The terminal background between the pane's left and top edges and the text.
    static constexpr int textInset = 8;

    // `manager` and `session` are watched, not owned; `themeStore` may be null.
    TerminalView(SessionManagerViewModel* manager, ThemeStore* themeStore, TerminalSession* session,
                 QWidget* parent = nullptr);
    ~TerminalView() override;

    TerminalSession* session() const { return m_session; }
    // The manager's controller of the session, or null once it holds none.
    TerminalViewModel* viewModel() const;

    // What Ctrl+= (Ctrl++) and Ctrl+- make of a font size.
    static double increasedFontSize(double size);
    static double decreasedFontSize(double size);
    // The host-key question: "Host: h:p", "Algorithm: a", "Fingerprint: f".
    static QString hostKeyMessage(const HostKeyInfo& hostKey);
    // Whether the status strip shows for a status, and "Reconnect" on it.
    static bool showsStatusStrip(const SessionStatus& status);
    static bool offersReconnect(const SessionStatus& status);

    // Parts, for the window and for tests. Null while not present.
    TerminalCanvasView* canvas() const { return m_canvas; }
    QWidget* statusStrip() const { return m_statusStrip; }
    SessionStatusBadge* statusBadge() const { return m_badge; }
    QPushButton* reconnectButton() const { return m_reconnect; }
    // Why a connection that was open ended, beside "Disconnected" in the
    // status strip; hidden while there is no such message.
    QLabel* endedMessageLabel() const { return m_endedMessage; }
    // True for a session whose open connection ended by itself: its message
    // belongs in the status strip, with "Reconnect", not in an alert.
    static bool showsMessageInline(const SessionStatus& status);
    QMessageBox* hostKeyAlert() const { return m_hostKeyAlert; }
    QMessageBox* noticeAlert() const { return m_noticeAlert; }

    void increaseFontSize();
    void decreaseFontSize();

    void setSnippetPaletteSupport(const SnippetPaletteSupport& support);
    // The palette on screen, or null.
    QWidget* snippetPalette() const { return m_palette; }
    // Ctrl+Shift+Space.
    static bool isSnippetPaletteKey(const QKeyEvent* event);

    // The session's assistant sheets, its safety alert and the failed-command
    // chips, each shown while the controller's flag for it is set.
    void setAssistantPaneSupport(const AssistantPaneSupport& support);
    // The views on screen, or null.
    QDialog* commandSheet() const { return m_commandSheet; }
    QDialog* selectionPopover() const { return m_selectionPopover; }
    QDialog* safetyAlert() const { return m_safetyAlert; }
    QWidget* suggestionChips() const { return m_suggestionChips; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void dropContent();
    void checkViewModel();
    void startSession();
    void applyStoreTheme();
    void updateBackground();
    void updateStatusStrip();
    void updateHostKeyAlert();
    void updateNoticeAlert();
    void selectOwnSession();
    void watchTerminalKeys(bool watch);
    void updateSnippetPalette();
    void updateAssistantViews();
    void updateAssistantDialog(QPointer<QDialog>& slot, bool wanted, const AssistantPaneSupport::DialogMaker& maker,
                               void (*onClosed)(TerminalViewModel&));
    void updateSuggestionChips();
    // Opens one of the session's sheets or alerts: window-modal, deleted
    // once closed, and the keyboard back in the terminal when it closes.
    void present(QDialog* dialog);
    // Whether one of them is on screen.
    bool isPresenting() const;
    void focusTerminalAfterDialog(bool activate);

    QPointer<SessionManagerViewModel> m_manager;
    QPointer<ThemeStore> m_themeStore;
    QPointer<TerminalSession> m_session;
    QPointer<TerminalViewModel> m_viewModel;

    QWidget* m_background = nullptr;
    TerminalCanvasView* m_canvas = nullptr;
    QWidget* m_statusStrip = nullptr;
    SessionStatusBadge* m_badge = nullptr;
    QPushButton* m_reconnect = nullptr;
    QLabel* m_endedMessage = nullptr;
    QPointer<QMessageBox> m_hostKeyAlert;
    QPointer<QMessageBox> m_noticeAlert;
    QPointer<QWidget> m_watchedTerminal;
    QList<QShortcut*> m_shortcuts;
    SnippetPaletteSupport m_paletteSupport;
    QPointer<QWidget> m_palette;
    AssistantPaneSupport m_assistantSupport;
    QPointer<QDialog> m_commandSheet;
    QPointer<QDialog> m_selectionPopover;
    QPointer<QDialog> m_safetyAlert;
    QPointer<QWidget> m_suggestionChips;
};
