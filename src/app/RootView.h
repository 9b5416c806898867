#pragma once

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListView.h"
#include "model/ConnectionProfile.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class AIAssistantInspector;
class ObjectStore;
class QSplitter;
class SessionManagerViewModel;
class TerminalTabsView;
class ThemeStore;
class UserDefaults;

// The content of a main window once the workspace has opened: the sidebar
// of connections beside the tab host, split by a movable divider. It shows
// the window's sheets: the new-connection editor, the local-terminal setup
// while the session manager asks for it, and the "Restore Sessions?"
// question. Its sheets, and those of both connection lists, offer
// "Import Key…" with the key import sheet.
//
// Restore: each time the view comes on screen, and when the saved profiles
// go from none to some, a window without sessions is offered the stored
// session list (the session manager reads and consumes it). Only a window
// the application lets offer it looks (the first one of a run).
class RootView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarIdealWidth = 260;
    static constexpr const char* restoreTitle = "Restore Sessions?";
    static constexpr const char* restoreButtonTitle = "Restore";
    static constexpr const char* skipButtonTitle = "Skip";

    // The store must be open; it and the manager outlive the view.
    RootView(SessionManagerViewModel& manager, ObjectStore& store, ThemeStore* themeStore,
             UserDefaults& defaults, QWidget* parent = nullptr);
    ~RootView() override;

    SessionManagerViewModel& sessionManager() const { return m_manager; }
    QSplitter* splitter() const { return m_splitter; }
    ConnectionListView* sidebar() const { return m_sidebar; }
    // The list of the tab host's "New Session" sheet.
    ConnectionListView* newSessionList() const { return m_newSessionList; }
    TerminalTabsView* tabsView() const { return m_tabsView; }
    // The assistant column at the trailing side, shown while the tab host's
    // current session has its panel flag set.
    AIAssistantInspector* assistantInspector() const { return m_inspector; }

    // Every saved connection profile, in the store's order.
    const QList<ConnectionProfilePtr>& allProfiles() const { return m_allProfiles; }

    // "Restore 1 session from your last session?", "Restore 3 sessions ...".
    static QString restoreMessage(int count);

    void showNewConnectionSheet();
    ConnectionEditorSheet* newConnectionSheet() const { return m_newConnectionSheet; }
    QMessageBox* restorePrompt() const { return m_restorePrompt; }
    QWidget* localTerminalSetupSheet() const { return m_setupSheet; }

    // Whether this view looks for sessions to restore (on by default). Set
    // before the view is first shown.
    void setOffersRestore(bool offers) { m_offersRestore = offers; }
    bool offersRestore() const { return m_offersRestore; }

    void setSidebarVisible(bool visible);
    bool isSidebarVisible() const;

    // Gives the keyboard to the question field of the assistant panel on
    // screen (the user opened it to ask something); nothing without one.
    // The panel hands it back to the session's terminal when it closes.
    void focusAssistant();

Q_SIGNALS:
    // The window's title or subtitle changed.
    void windowTitlesChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadProfiles();
    void checkForRestorableSessions();
    void updateRestorePrompt();
    void updateSetupSheet();
    void updateAssistantInspector();

    SessionManagerViewModel& m_manager;
    ObjectStore& m_store;
    QPointer<ThemeStore> m_themeStore;
    QSplitter* m_splitter = nullptr;
    UserDefaults& m_defaults;
    ConnectionListView* m_sidebar = nullptr;
    TerminalTabsView* m_tabsView = nullptr;
    AIAssistantInspector* m_inspector = nullptr;
    int m_inspectorWidth = 0;
    QList<ConnectionProfilePtr> m_allProfiles;
    QPointer<ConnectionEditorSheet> m_newConnectionSheet;
    QPointer<QMessageBox> m_restorePrompt;
    QPointer<QWidget> m_setupSheet;
    QPointer<ConnectionListView> m_newSessionList;
    bool m_offersRestore = true;
};
