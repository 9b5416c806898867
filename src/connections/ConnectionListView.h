#pragma once

#include "connections/ConnectionEditorSheet.h"
#include "model/ConnectionProfile.h"
#include "session/SessionManagerViewModel.h"
#include "session/SessionStatus.h"
#include "widgets/KeyImportPresenter.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class ConnectionListModel;
class KeychainService;
class ObjectStore;
class QLabel;
class QMenu;
class QPushButton;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SSHKeyStore;
class SidebarConnectionRow;
class UserDefaults;

// The sidebar of a terminal window: "This Computer" and the saved
// connections in two sections ("Local", "Servers"), filtered by a search
// field, each row marked with the state of the window's sessions on it.
// A double-click or Return opens the selected rows as sessions of the
// window's session manager; a context menu connects, edits or deletes; the
// Delete key deletes the selected connections (without asking). The "New"
// button adds a server connection in the editor sheet, and its menu opens a
// local shell or the local terminal setup.
//
// Its list model follows the object store, so a connection saved in any
// window or sheet shows up here.
class ConnectionListView : public QWidget
{
    Q_OBJECT
public:
    // What a row stands for.
    struct SidebarItem
    {
        bool thisComputer = false;
        QUuid profileID; // for a saved profile
        friend bool operator==(const SidebarItem&, const SidebarItem&) = default;
    };

    explicit ConnectionListView(ObjectStore& store, QWidget* parent = nullptr);
    ~ConnectionListView() override;

    // The window's sessions: where rows open and what their dots show.
    // Without one, opening a row emits openRequested / localShellRequested.
    void setSessionManager(SessionManagerViewModel* manager);
    SessionManagerViewModel* sessionManager() const { return m_sessionManager; }

    // Handed to the editor sheets this view opens.
    void setKeychain(KeychainService* keychain);
    void setKeyStore(SSHKeyStore* keyStore) { m_keyStore = keyStore; }
    void setUserDefaults(UserDefaults* defaults) { m_defaults = defaults; }
    void setKeyImportPresenter(KeyImportPresenter presenter) { m_keyImportPresenter = std::move(presenter); }
    // Whether local shells are spawned directly (default: as the system says).
    void setLocalShellSupported(bool supported);

    ConnectionListModel* model() const { return m_model; }
    QTreeWidget* list() const { return m_list; }
    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* newButton() const { return m_newButton; }
    // The editor sheet this view has open, if any.
    ConnectionEditorSheet* presentedEditor() const { return m_editor; }

    // The dot of a row: of the statuses of its sessions (in tab order) the
    // first one of the highest rank (connected; connecting or reconnecting;
    // failed; disconnected; idle). None without sessions.
    static std::optional<SessionStatus> combinedStatus(const QList<SessionStatus>& statuses);
    // Whether the "This Computer" row matches the search text.
    static bool thisComputerMatches(const QString& searchText);
    // "user@host", with ":port" unless the port is 22; "Local shell" for a
    // local profile.
    static QString subtitle(const ConnectionProfile& profile);

    // The rows shown, in order (section headers and the add button left out).
    QList<SidebarItem> visibleItems() const;
    SidebarConnectionRow* row(const SidebarItem& item) const;
    QList<SidebarItem> selectedItems() const;
    void setSelectedItems(const QList<SidebarItem>& items);
    // Whether the "no results" view is shown over the list.
    bool isShowingNoResults() const;

    // Actions of the rows, the menus and the keyboard.
    void open(const QList<SidebarItem>& items);
    void connectThisComputer();
    void connectProfile(const ConnectionProfilePtr& profile);
    // The new-connection sheet. Once it saved a server, the keyboard goes
    // to the terminal of the window's active session, or without one to
    // the list, on the new server's row.
    void showAddSheet();
    void editProfile(const ConnectionProfilePtr& profile);
    void deleteSelection();
    void requestLocalShell(bool forceSetup);
    // The context menu of a row: "Connect"; for a saved profile also
    // "Edit…" and "Delete".
    QMenu* makeContextMenu(const SidebarItem& item, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Opening a row without a session manager.
    void openRequested(const ConnectionProfilePtr& profile);
    void localShellRequested(bool forceSetup);

private:
    void rebuild();
    void returnKeyboardAfterAdding(const QUuid& profileID);
    void styleAddServerButton(QPushButton* button) const;
    void watchSessions();
    void showContextMenu(const QPoint& position);
    std::optional<SessionStatus> statusForProfile(const ConnectionProfile& profile) const;
    std::optional<SessionStatus> localShellStatus() const;
    QTreeWidgetItem* addRow(QTreeWidgetItem* section, const SidebarItem& item, const QString& title,
                            const QString& subtitle, const QIcon& icon,
                            const std::optional<SessionStatus>& status, std::function<void()> onConnect);
    SidebarItem itemOf(const QTreeWidgetItem* treeItem) const;
    bool isRow(const QTreeWidgetItem* treeItem) const;
    void updateRowSelection();
    // Opens the row, or the whole selection when the row is part of it.
    void openRow(QTreeWidgetItem* item);
    void presentEditor(ConnectionEditorSheet* sheet);
    void updateNoResults();

    ObjectStore& m_store;
    ConnectionListModel* m_model;
    QPointer<SessionManagerViewModel> m_sessionManager;
    QList<QMetaObject::Connection> m_sessionConnections;
    KeychainService* m_keychain = nullptr;
    SSHKeyStore* m_keyStore = nullptr;
    UserDefaults* m_defaults = nullptr;
    KeyImportPresenter m_keyImportPresenter;
    bool m_localShellSupported;
    QPointer<ConnectionEditorSheet> m_editor;
    bool m_rebuilding = false;

    QLineEdit* m_searchField;
    QToolButton* m_newButton;
    QAction* m_configureLocalAction = nullptr;
    QAction* m_configureSeparator = nullptr;
    QTreeWidget* m_list;
    QLabel* m_noResults;
};
