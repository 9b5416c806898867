#pragma once

#include "model/ThemeStore.h"
#include "session/SessionManagerViewModel.h"
#include "session/SplitLayout.h"
#include "terminal/TerminalView.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class QToolButton;
class ContentUnavailableView;
class SessionSwitcherSheet;
class SplitPaneView;
class TabStrip;
class TerminalSession;

// The terminal area of a window: the tab strip of the window's sessions and
// below it the split panes, or, without sessions, the "No Open Sessions"
// empty state. It offers the window its "Panes" layout menu, its title and
// subtitle, and two sheets nothing opens yet: the session switcher and
// "New Session" (which shows a list the window hands in). Everything it does
// goes to the window's session manager; a new server connection is asked for
// through a signal.
class TerminalTabsView : public QWidget
{
    Q_OBJECT
public:
    // `manager` is watched, not owned; `themeStore` may be null.
    TerminalTabsView(SessionManagerViewModel* manager, ThemeStore* themeStore, QWidget* parent = nullptr);
    ~TerminalTabsView() override;

    SessionManagerViewModel* manager() const { return m_manager; }

    // The session the window is about: the active one, else the first tab;
    // null without sessions.
    TerminalSession* currentSession() const;
    // The current session's title, or "Brisvane".
    QString windowTitleText() const;
    // See subtitleFor().
    QString windowSubtitle() const;
    // Server: "<status> · <host>". Connected local shell with a folder: the
    // folder with the home folder shortened to "~". Other local shells: the
    // status. No session: "".
    static QString subtitleFor(const TerminalSession* session);

    // The layout menu for the window's toolbar: "Panes" with the current
    // layout's symbol, enabled while there are sessions.
    QAction* panesAction() const { return m_panesAction; }
    QMenu* panesMenu() const { return m_panesMenu; }
    // A toolbar button for panesAction(), opening its menu on a click and
    // labelled for assistive technology.
    QToolButton* createPanesButton(QWidget* parent) const;
    static QString layoutTitle(SplitLayout layout);

    // The panes show the snippet palette through this, and the "Snippets"
    // action toggles the store's palette flag (enabled while there are
    // sessions).
    void setSnippetPaletteSupport(const SnippetPaletteSupport& support);
    QAction* snippetsAction() const { return m_snippetsAction; }
    // A toolbar button for snippetsAction().
    QToolButton* createSnippetsButton(QWidget* parent) const;

    // The panes show the assistant's sheets, alert and chips through this.
    void setAssistantPaneSupport(const AssistantPaneSupport& support);

    // The controller of currentSession(), or null.
    TerminalViewModel* currentViewModel() const;
    // Whether the window shows the assistant column: the current
    // controller's isAIPanelVisible (false without one).
    bool isAIPanelShown() const;
    // "AI Assistant": checked while the column is shown, enabled while there
    // is a current controller; toggling it writes that controller's flag.
    // When the active session changes, the newly current controller takes
    // the panel flag last seen, so the column stays as it was.
    QAction* aiAssistantAction() const { return m_aiAssistantAction; }
    // A toolbar button for aiAssistantAction().
    QToolButton* createAIAssistantButton(QWidget* parent) const;

    TabStrip* tabStrip() const { return m_tabStrip; }
    SplitPaneView* splitPaneView() const { return m_splitPanes; }
    ContentUnavailableView* emptyState() const { return m_emptyState; }
    bool isShowingEmptyState() const;

    // The list the "New Session" sheet shows; the sheet takes it over while
    // it is open and hands it back when it closes.
    void setNewSessionContent(QWidget* content);
    void showNewSessionSheet();
    QDialog* newSessionSheet() const { return m_newSessionSheet; }
    void showSessionSwitcher();
    SessionSwitcherSheet* sessionSwitcher() const { return m_sessionSwitcher; }

Q_SIGNALS:
    // "New Server Connection…" was chosen (empty state or new-tab menu).
    void newServerConnectionRequested();
    // The window title or subtitle changed.
    void windowTitlesChanged();
    // currentViewModel() or isAIPanelShown() changed.
    void assistantChanged();
    // The toolbar's "AI Assistant" showed the panel: the user means to type
    // a question.
    void assistantOpenedByUser();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sessionsChanged();
    void watchSessions();
    void updateTitles();
    void updatePanesAction();
    void updateSnippetsAction();
    void openLocalShell();
    void updateAssistant();
    void activeSessionChanged();

    QPointer<SessionManagerViewModel> m_manager;
    QPointer<ThemeStore> m_themeStore;
    TabStrip* m_tabStrip = nullptr;
    QWidget* m_stripDivider = nullptr;
    QStackedWidget* m_stack = nullptr;
    ContentUnavailableView* m_emptyState = nullptr;
    SplitPaneView* m_splitPanes = nullptr;
    QAction* m_panesAction = nullptr;
    QMenu* m_panesMenu = nullptr;
    QActionGroup* m_layoutGroup = nullptr;
    QAction* m_snippetsAction = nullptr;
    SnippetPaletteSupport m_paletteSupport;
    AssistantPaneSupport m_assistantSupport;
    QAction* m_aiAssistantAction = nullptr;
    QPointer<TerminalViewModel> m_watchedViewModel;
    bool m_lastAIPanelVisible = false;
    QList<QMetaObject::Connection> m_sessionConnections;
    QString m_title;
    QString m_subtitle;
    QPointer<QWidget> m_newSessionContent;
    QPointer<QDialog> m_newSessionSheet;
    QPointer<SessionSwitcherSheet> m_sessionSwitcher;
    int m_sessionCountAtSheet = 0;
};
