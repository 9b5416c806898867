#pragma once

#include "model/ConnectionProfile.h"
#include "platform/UserDefaults.h"
#include "session/SplitLayout.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>

class KeychainService;
class ObjectStore;
class TerminalSession;
class TerminalViewModel;

// The sessions of one window: the tabs in order, the active one, the
// controller of each, the four pane slots of the split layout with the
// focused pane, the window's "Restore Sessions?" prompt and its
// local-terminal setup sheet. The menu commands act on the manager of the
// focused window; the window closes every session through it when it goes
// away.
//
// The manager creates and releases sessions and their controllers; it never
// connects (a session connects when its pane is first shown). It owns both:
// a closed session leaves the lists at once and is released once its
// controller has finished disconnecting.
//
// Pane slots: there are always four, whatever the layout; the layout only
// shows the first one, two or four. Hidden slots keep their contents until
// the next layout change and count as shown when empty panes are refilled.
// A slot never keeps the id of a closed session.
//
// Main thread only; no operation fails. Setters of single values emit their
// change signal only when the value changes; every change of the session
// list, the controllers, the pane slots or the restore list emits.
class SessionManagerViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int focusedPaneIndex READ focusedPaneIndex NOTIFY focusedPaneIndexChanged)
    Q_PROPERTY(bool isShowingLocalTerminalSetup READ isShowingLocalTerminalSetup WRITE setIsShowingLocalTerminalSetup NOTIFY isShowingLocalTerminalSetupChanged)
    Q_PROPERTY(bool showRestoreConfirmation READ showRestoreConfirmation WRITE setShowRestoreConfirmation NOTIFY showRestoreConfirmationChanged)

public:
    static constexpr int paneSlotCount = 4;
    using PaneSlots = std::array<std::optional<QUuid>, paneSlotCount>;

    // Where the profile ids of a window's sessions are kept between runs.
    static inline const QString persistedSessionsKey = QStringLiteral("persistedSessionProfileIDs");

    // No sessions, no active session, the single layout with four empty
    // slots and pane 0 focused, no restore offer, no setup sheet.
    // `defaults` holds the local terminal configuration and the stored
    // session list, and is handed to every controller.
    explicit SessionManagerViewModel(UserDefaults& defaults = UserDefaults::standard(),
                                     QObject* parent = nullptr);
    // Disconnects and releases every session still open, without signals.
    ~SessionManagerViewModel() override;

    // Handed to each new controller: where it records host keys of stored
    // profiles (may be null: then only in memory) and the keyring (null: the
    // shared one). Sessions already open keep what they were given.
    void setObjectStore(ObjectStore* store);
    ObjectStore* objectStore() const;
    void setKeychain(KeychainService* keychain) { m_keychain = keychain; }

    // The tabs, in order.
    const QList<TerminalSession*>& sessions() const { return m_sessions; }
    std::optional<QUuid> activeSessionID() const { return m_activeSessionID; }
    // The controller of each open session, under the session's id.
    const QHash<QUuid, TerminalViewModel*>& viewModels() const { return m_viewModels; }
    // The controller of the session with this id, or null.
    TerminalViewModel* viewModel(const QUuid& sessionID) const { return m_viewModels.value(sessionID); }

    bool isShowingLocalTerminalSetup() const { return m_isShowingLocalTerminalSetup; }
    void setIsShowingLocalTerminalSetup(bool showing);
    // The folder at which the local shell waiting for the setup opens.
    std::optional<QUrl> pendingLocalWorkingDirectoryURL() const { return m_pendingLocalWorkingDirectoryURL; }
    void setPendingLocalWorkingDirectoryURL(const std::optional<QUrl>& url);

    SplitLayout splitLayout() const { return m_splitLayout; }
    int visiblePaneCount() const { return ::visiblePaneCount(m_splitLayout); }
    // The id each of the four panes shows, or none for an empty pane.
    const PaneSlots& paneSessionIDs() const { return m_paneSessionIDs; }
    // Always 0 to 3.
    int focusedPaneIndex() const { return m_focusedPaneIndex; }

    bool showRestoreConfirmation() const { return m_showRestoreConfirmation; }
    void setShowRestoreConfirmation(bool showing);
    // The profiles the restore prompt offers, in the order they will open.
    const QList<ConnectionProfilePtr>& pendingRestoreProfiles() const { return m_pendingRestoreProfiles; }
    void setPendingRestoreProfiles(const QList<ConnectionProfilePtr>& profiles);

    // The first session whose id is the active id, or null.
    TerminalSession* activeSession() const;
    // The open session shown in pane `pane`, or null for a number outside
    // 0 to 3, an empty slot or a slot whose session is no longer open.
    TerminalSession* sessionForPane(int pane) const;

    // Opens the profile as a new tab, places it in a pane and makes it
    // active. A local-shell profile is replaced by one built anew from the
    // local terminal configuration (keeping the given profile's folder), so
    // every local session has a profile of its own. Opening the same profile
    // twice gives two sessions. Null for a null profile.
    TerminalSession* openSession(const ConnectionProfilePtr& profile);
    // Removes the tab, its controller and its pane slots at once, chooses
    // the next active session when it was the active one, then disconnects
    // it; the session and its controller are released after that.
    void closeSession(TerminalSession* session);
    // Takes the tabs at the given positions out (keeping their order) and
    // puts them before the tab that stood at `toOffset` (at the end when it
    // is the number of tabs). Positions outside the list are ignored. The
    // active session, the panes and the focus stay.
    void moveSessions(const QList<int>& fromOffsets, int toOffset);
    // Shows the session in a pane (the one already showing it, else the
    // first empty visible pane, else the focused one), focuses that pane,
    // makes it active and asks its terminal for the keyboard focus.
    void selectSession(TerminalSession* session);
    // Sets the layout and refills all four slots from the active session on
    // (then the tabs before it), focusing pane 0; also when the layout is
    // the current one.
    void setSplitLayout(SplitLayout layout);

    // Writes the profile ids of the open sessions, in tab order, as the
    // stored session list (an empty list when there are none).
    void persistSessions();
    // In a window without sessions: reads the stored session list and, when
    // it names saved profiles, offers them (in the order of `allProfiles`,
    // each once). A non-empty list is removed once read, matched or not;
    // an absent or empty one stays. Local shells never come back this way.
    void checkForRestorableSessions(const QList<ConnectionProfilePtr>& allProfiles);
    // "Restore": opens the offered profiles in order (the last ends active)
    // and ends the prompt.
    void restorePendingSessions();
    // "Skip": ends the prompt, opening nothing.
    void skipPendingRestore();

    // Opens a local shell at the folder, or, when this program may not spawn
    // processes and the local terminal is not configured yet (or `forceSetup`
    // asks for the setup), remembers the folder and shows the setup sheet.
    void requestLocalShell(const std::optional<QUrl>& workingDirectory = std::nullopt,
                           bool forceSetup = false);
    // The setup sheet saved the configuration: hides the sheet and, when the
    // configuration now reads as configured, opens a local shell at the
    // remembered folder.
    void completeLocalTerminalSetup();
    // The setup sheet was cancelled: forgets the folder and hides the sheet.
    void cancelLocalTerminalSetup();

Q_SIGNALS:
    void sessionsChanged();
    void activeSessionIDChanged();
    void viewModelsChanged();
    void isShowingLocalTerminalSetupChanged();
    void pendingLocalWorkingDirectoryURLChanged();
    void splitLayoutChanged();
    void paneSessionIDsChanged();
    void focusedPaneIndexChanged();
    void showRestoreConfirmationChanged();
    void pendingRestoreProfilesChanged();

private:
    void setActiveSessionID(const std::optional<QUuid>& id);
    void setSplitLayoutValue(SplitLayout layout);
    void setFocusedPaneIndex(int index);
    void setPaneSlots(const PaneSlots& slots);

    TerminalSession* sessionWithID(const QUuid& id) const;
    // Places a newly opened session and makes it active.
    void assignPane(TerminalSession* session, const std::optional<QUuid>& previousActiveID);
    // Puts the open sessions that stand in no slot into the empty visible
    // panes, nearest to the closed tab's place first.
    void fillEmptyPanes(qsizetype closedIndex);
    // The open sessions by nearness to a closed tab's place: the tabs after
    // it first, then those before it, nearest first each.
    QList<TerminalSession*> sessionsNear(qsizetype closedIndex) const;
    // Disconnects the controller, then releases it and its session.
    static void release(TerminalViewModel* viewModel, TerminalSession* session);

    UserDefaults& m_defaults;
    QPointer<ObjectStore> m_store;
    KeychainService* m_keychain = nullptr;

    QList<TerminalSession*> m_sessions;
    std::optional<QUuid> m_activeSessionID;
    QHash<QUuid, TerminalViewModel*> m_viewModels;
    bool m_isShowingLocalTerminalSetup = false;
    std::optional<QUrl> m_pendingLocalWorkingDirectoryURL;
    SplitLayout m_splitLayout = SplitLayout::single;
    PaneSlots m_paneSessionIDs;
    int m_focusedPaneIndex = 0;
    bool m_showRestoreConfirmation = false;
    QList<ConnectionProfilePtr> m_pendingRestoreProfiles;
};
