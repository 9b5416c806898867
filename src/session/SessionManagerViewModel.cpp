/*
 * Keeps one window's tabs as an ordered list of sessions, with each session's controller in a hash
 * under the session id, four pane slots, the focused pane and the active id. openSession adds a
 * session and its controller to both containers and then assignPane places it. closeSession
 * removes it from both, clears its slots, refills empty panes from the nearest tabs, picks the
 * next active session and only then hands the pair to release, which deletes them once the
 * controller's disconnect future finishes. The restore offer reads stored profile ids from the
 * defaults and holds the matches until restorePendingSessions or skipPendingRestore.
 */
#include "session/SessionManagerViewModel.h"

#include "model/UuidText.h"
#include "platform/ObjectStore.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/LocalTerminalConfiguration.h"
#include "session/SSHService.h"
#include "session/SessionSettings.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include <QFutureWatcher>
#include <QSet>

#include <algorithm>
#include <utility>

SessionManagerViewModel::SessionManagerViewModel(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // A changed keep-alive interval reaches the open connections at once,
    // not only the ones opened later.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key != SessionSettings::keepaliveIntervalKey)
            return;
        // Read once per change and already clamped by SessionSettings, so every open controller
        // gets the same value.
        const int seconds = SessionSettings::keepaliveInterval(m_defaults);
        // std::as_const keeps the range-for from detaching the shared hash.
        for (TerminalViewModel* viewModel : std::as_const(m_viewModels))
            viewModel->sshService().setKeepaliveInterval(seconds);
    });
}

SessionManagerViewModel::~SessionManagerViewModel()
{
    // Both containers are swapped out first, so the members are already empty while the pairs are
    // handed off, and no change signal is emitted.
    const QList<TerminalSession*> sessions = std::exchange(m_sessions, {});
    const QHash<QUuid, TerminalViewModel*> viewModels = std::exchange(m_viewModels, {});
    for (TerminalSession* session : sessions) {
        // A listed session without a controller is deleted at once; one with a controller goes
        // through release, which needs no manager and so outlives this destructor.
        if (TerminalViewModel* viewModel = viewModels.value(session->id()))
            release(viewModel, session);
        else
            delete session;
    }
}

void SessionManagerViewModel::setObjectStore(ObjectStore* store)
{
    // Held as a QPointer, so once the store is destroyed objectStore() returns null and later
    // controllers get null.
    m_store = store;
}

ObjectStore* SessionManagerViewModel::objectStore() const
{
    return m_store.data();
}

// ---- single values ----

void SessionManagerViewModel::setActiveSessionID(const std::optional<QUuid>& id)
{
    if (assignIfChanged(m_activeSessionID, id))
        Q_EMIT activeSessionIDChanged();
}

void SessionManagerViewModel::setIsShowingLocalTerminalSetup(bool showing)
{
    if (assignIfChanged(m_isShowingLocalTerminalSetup, showing))
        Q_EMIT isShowingLocalTerminalSetupChanged();
}

void SessionManagerViewModel::setPendingLocalWorkingDirectoryURL(const std::optional<QUrl>& url)
{
    if (assignIfChanged(m_pendingLocalWorkingDirectoryURL, url))
        Q_EMIT pendingLocalWorkingDirectoryURLChanged();
}

void SessionManagerViewModel::setSplitLayoutValue(SplitLayout layout)
{
    if (assignIfChanged(m_splitLayout, layout))
        Q_EMIT splitLayoutChanged();
}

void SessionManagerViewModel::setFocusedPaneIndex(int index)
{
    if (assignIfChanged(m_focusedPaneIndex, index))
        Q_EMIT focusedPaneIndexChanged();
}

void SessionManagerViewModel::setPaneSlots(const PaneSlots& slots)
{
    // Always emits, even for identical slots, so callers such as closeSession and fillEmptyPanes
    // check for a real change first.
    m_paneSessionIDs = slots;
    Q_EMIT paneSessionIDsChanged();
}

void SessionManagerViewModel::setShowRestoreConfirmation(bool showing)
{
    if (assignIfChanged(m_showRestoreConfirmation, showing))
        Q_EMIT showRestoreConfirmationChanged();
}

void SessionManagerViewModel::setPendingRestoreProfiles(const QList<ConnectionProfilePtr>& profiles)
{
    m_pendingRestoreProfiles = profiles;
    Q_EMIT pendingRestoreProfilesChanged();
}

// ---- lookups ----

TerminalSession* SessionManagerViewModel::sessionWithID(const QUuid& id) const
{
    // Linear scan in tab order; the first session with the id wins.
    for (TerminalSession* session : m_sessions) {
        if (session->id() == id)
            return session;
    }
    return nullptr;
}

TerminalSession* SessionManagerViewModel::activeSession() const
{
    return m_activeSessionID ? sessionWithID(*m_activeSessionID) : nullptr;
}

TerminalSession* SessionManagerViewModel::sessionForPane(int pane) const
{
    // Any of the four slots can be asked for, hidden ones included, so this can return a session
    // that no visible pane shows.
    if (pane < 0 || pane >= paneSlotCount)
        return nullptr;
    const std::optional<QUuid>& id = m_paneSessionIDs[static_cast<std::size_t>(pane)];
    return id ? sessionWithID(*id) : nullptr;
}

// ---- the session list ----

TerminalSession* SessionManagerViewModel::openSession(const ConnectionProfilePtr& profile)
{
    if (!profile)
        return nullptr;
    // Captured before anything changes: when no pane is empty, assignPane puts the new session in
    // the pane that showed this one.
    const std::optional<QUuid> previousActiveID = m_activeSessionID;

    ConnectionProfilePtr sessionProfile = profile;
    if (profile->authType() == AuthType::local) {
        sessionProfile = LocalTerminalConfiguration::load(m_defaults)
                             .makeProfile(profile->workingDirectoryURL());
    }

    auto* session = new TerminalSession(sessionProfile);
    // The controller gets the store and keychain as they are now, so later calls to setObjectStore
    // or setKeychain never reach it.
    auto* viewModel = new TerminalViewModel(session, m_store.data(), m_defaults, m_keychain);

    // Both in place before anyone hears of either: a session is never seen
    // without its controller.
    m_sessions.append(session);
    m_viewModels.insert(session->id(), viewModel);
    Q_EMIT sessionsChanged();
    Q_EMIT viewModelsChanged();

    // Placement comes after both signals, so the pane and active-id signals only ever name a
    // session that is already listed.
    assignPane(session, previousActiveID);
    return session;
}

void SessionManagerViewModel::closeSession(TerminalSession* session)
{
    if (!session)
        return;
    const QUuid id = session->id();

    // Computed before removal; an unlisted session gives the list size. Example: in tabs A B C,
    // closing B gives 1, and after removal sessionsNear(1) yields C, then A.
    const qsizetype closedIndex =
        std::find_if(m_sessions.cbegin(), m_sessions.cend(), [&id](TerminalSession* s) { return s->id() == id; })
        - m_sessions.cbegin();
    // take returns null when the id has no controller, which skips both the signal and the release
    // below.
    TerminalViewModel* viewModel = m_viewModels.take(id);
    const bool removed = m_sessions.removeIf([&id](TerminalSession* s) { return s->id() == id; }) > 0;
    if (viewModel)
        Q_EMIT viewModelsChanged();
    if (removed)
        Q_EMIT sessionsChanged();

    // No slot keeps a closed session.
    PaneSlots slots = m_paneSessionIDs;
    bool cleared = false;
    // All four slots are scanned, hidden ones too, so no slot keeps the closed id.
    for (std::optional<QUuid>& slot : slots) {
        if (slot == id) {
            slot.reset();
            cleared = true;
        }
    }
    if (cleared)
        setPaneSlots(slots);

    // Refilling happens before the new active session is chosen, so the pane search below can
    // already see sessions moved into empty panes.
    fillEmptyPanes(closedIndex);

    if (m_activeSessionID == id) {
        // Preference order: the focused pane's session, then the visible panes in order, then the
        // nearest remaining tab.
        TerminalSession* next = sessionForPane(m_focusedPaneIndex);
        for (int pane = 0; !next && pane < visiblePaneCount(); ++pane)
            next = sessionForPane(pane);
        // Else the closed tab's neighbour, never a jump to the first tab.
        if (!next && !m_sessions.isEmpty())
            next = sessionsNear(closedIndex).first();
        setActiveSessionID(next ? std::optional<QUuid>(next->id()) : std::nullopt);
        // In the single layout, pane 0 is made to show the new active session, or becomes empty
        // when none is left.
        if (m_splitLayout == SplitLayout::single) {
            PaneSlots single = m_paneSessionIDs;
            single[0] = m_activeSessionID;
            setPaneSlots(single);
        }
    }
    // The focus stays where it was, also on a pane that is empty now.

    // The tab is gone; the connection ends after.
    if (viewModel)
        release(viewModel, session);
}

void SessionManagerViewModel::release(TerminalViewModel* viewModel, TerminalSession* session)
{
    // The session outlives its controller; the watcher lives with the session.
    auto* watcher = new QFutureWatcher<void>(session);
    QObject::connect(watcher, &QFutureWatcherBase::finished, session, [viewModel, session] {
        delete viewModel;
        session->deleteLater();
    });
    // Connected before setFuture, so a future that has already finished still reaches the lambda.
    watcher->setFuture(viewModel->disconnect());
}

void SessionManagerViewModel::moveSessions(const QList<int>& fromOffsets, int toOffset)
{
    const int count = static_cast<int>(m_sessions.size());
    // A set drops duplicate and out-of-range offsets; moved tabs keep their list order, not the
    // order given in fromOffsets.
    QSet<int> moving;
    for (int offset : fromOffsets) {
        if (offset >= 0 && offset < count)
            moving.insert(offset);
    }
    if (moving.isEmpty())
        return;
    const int destination = std::clamp(toOffset, 0, count);

    QList<TerminalSession*> moved;
    QList<TerminalSession*> others;
    int insertAt = destination;
    // Example: tabs A B C D, moving {0, 2} to 3: moved is A C, others is B D, and insertAt drops
    // from 3 to 1, which gives B A C D, with both tabs placed before D.
    for (int i = 0; i < count; ++i) {
        if (moving.contains(i)) {
            moved.append(m_sessions[i]);
            // Each moved tab that stood before the destination shifts the insertion point one
            // place to the left in the list without the moved tabs.
            if (i < destination)
                --insertAt;
        } else {
            others.append(m_sessions[i]);
        }
    }
    for (int i = 0; i < moved.size(); ++i)
        others.insert(insertAt + i, moved[i]);
    m_sessions = others;
    Q_EMIT sessionsChanged();
}

// ---- panes ----

void SessionManagerViewModel::assignPane(TerminalSession* session,
                                         const std::optional<QUuid>& previousActiveID)
{
    const int visible = visiblePaneCount();
    int target = -1;
    // Single layout: pane 0 is always replaced. Split layouts: first empty visible pane, else the
    // pane that showed the previous active session, else the focused pane clamped to the visible
    // ones.
    if (m_splitLayout == SplitLayout::single) {
        target = 0;
    } else {
        for (int pane = 0; target < 0 && pane < visible; ++pane) {
            if (!m_paneSessionIDs[static_cast<std::size_t>(pane)])
                target = pane;
        }
        if (previousActiveID) {
            for (int pane = 0; target < 0 && pane < visible; ++pane) {
                if (m_paneSessionIDs[static_cast<std::size_t>(pane)] == previousActiveID)
                    target = pane;
            }
        }
        if (target < 0)
            target = std::min(m_focusedPaneIndex, visible - 1);
    }

    PaneSlots slots = m_paneSessionIDs;
    slots[static_cast<std::size_t>(target)] = session->id();
    setPaneSlots(slots);
    setFocusedPaneIndex(target);
    setActiveSessionID(session->id());
}

QList<TerminalSession*> SessionManagerViewModel::sessionsNear(qsizetype closedIndex) const
{
    // Clamped because closedIndex can equal the list size after the last tab or an unlisted
    // session closes. Example: closing X in A B X C D leaves A B C D with split 2, which gives C D
    // B A.
    const qsizetype split = std::clamp<qsizetype>(closedIndex, 0, m_sessions.size());
    QList<TerminalSession*> near = m_sessions.mid(split);
    for (qsizetype i = split - 1; i >= 0; --i)
        near.append(m_sessions[i]);
    return near;
}

void SessionManagerViewModel::fillEmptyPanes(qsizetype closedIndex)
{
    QSet<QUuid> shown;
    // Hidden slots count as shown, so a session that sits only in a hidden pane is not copied into
    // a visible one.
    for (const std::optional<QUuid>& slot : m_paneSessionIDs) {
        if (slot)
            shown.insert(*slot);
    }
    QList<QUuid> candidates;
    for (TerminalSession* session : sessionsNear(closedIndex)) {
        if (!shown.contains(session->id()))
            candidates.append(session->id());
    }

    PaneSlots slots = m_paneSessionIDs;
    bool filled = false;
    // Only visible panes are filled, in pane order, and filling stops once the candidates run out.
    for (int pane = 0; pane < visiblePaneCount(); ++pane) {
        std::optional<QUuid>& slot = slots[static_cast<std::size_t>(pane)];
        if (slot)
            continue;
        if (candidates.isEmpty())
            break;
        slot = candidates.takeFirst();
        filled = true;
    }
    if (filled)
        setPaneSlots(slots);
}

void SessionManagerViewModel::selectSession(TerminalSession* session)
{
    if (!session)
        return;
    const QUuid id = session->id();
    const int visible = visiblePaneCount();

    int pane = -1;
    for (int p = 0; pane < 0 && p < visible; ++p) {
        if (m_paneSessionIDs[static_cast<std::size_t>(p)] == id)
            pane = p;
    }
    // Only visible slots are searched, so a session held only in a hidden slot gets placed again
    // in a visible pane.
    if (pane < 0) {
        for (int p = 0; pane < 0 && p < visible; ++p) {
            if (!m_paneSessionIDs[static_cast<std::size_t>(p)])
                pane = p;
        }
        if (pane < 0)
            pane = std::min(m_focusedPaneIndex, visible - 1);
        PaneSlots slots = m_paneSessionIDs;
        slots[static_cast<std::size_t>(pane)] = id;
        setPaneSlots(slots);
    }
    setFocusedPaneIndex(pane);
    setActiveSessionID(id);

    // A null controller skips the focus request but still leaves the pane and active id set.
    if (TerminalViewModel* viewModel = m_viewModels.value(id))
        viewModel->setTerminalFocusRequested(true);
}

void SessionManagerViewModel::setSplitLayout(SplitLayout layout)
{
    // The value setter emits only on change, but the slots below are rebuilt on every call.
    setSplitLayoutValue(layout);

    QList<TerminalSession*> order = m_sessions;
    if (TerminalSession* active = activeSession()) {
        const qsizetype k = m_sessions.indexOf(active);
        // Rotates the tabs so the active one comes first. Example: A B C D E with C active gives C
        // D E A B, and the slots get C D E A.
        order = m_sessions.mid(k) + m_sessions.mid(0, k);
    }
    PaneSlots slots;
    // All four slots are rebuilt, hidden ones included; with fewer tabs than slots, the trailing
    // slots end empty.
    for (int pane = 0; pane < paneSlotCount; ++pane) {
        if (pane < order.size())
            slots[static_cast<std::size_t>(pane)] = order[pane]->id();
    }
    setPaneSlots(slots);
    setFocusedPaneIndex(0);
}

// ---- restore ----

void SessionManagerViewModel::persistSessions()
{
    QStringList ids;
    // Stores profile ids, not session ids: a profile opened twice is written twice, but the set
    // used on restore offers it only once.
    for (TerminalSession* session : m_sessions)
        ids.append(uuidText(session->profile()->id()));
    m_defaults.setStringList(persistedSessionsKey, ids);
}

void SessionManagerViewModel::checkForRestorableSessions(const QList<ConnectionProfilePtr>& allProfiles)
{
    // A window that already has tabs never offers a restore and leaves the stored list in place.
    if (!m_sessions.isEmpty())
        return;
    const std::optional<QStringList> stored = m_defaults.optionalStringList(persistedSessionsKey);
    if (!stored || stored->isEmpty())
        return;

    QSet<QUuid> wanted;
    for (const QString& text : *stored) {
        // Entries that uuidFromText cannot read are skipped silently.
        if (const std::optional<QUuid> id = uuidFromText(text))
            wanted.insert(*id);
    }
    QList<ConnectionProfilePtr> kept;
    // The offer follows the order of allProfiles, not the stored order, and ids with no matching
    // profile are dropped.
    for (const ConnectionProfilePtr& profile : allProfiles) {
        if (profile && wanted.contains(profile->id()))
            kept.append(profile);
    }

    // Only the first window that reads a list gets the offer.
    m_defaults.remove(persistedSessionsKey);

    if (kept.isEmpty())
        return;
    setPendingRestoreProfiles(kept);
    setShowRestoreConfirmation(true);
}

void SessionManagerViewModel::restorePendingSessions()
{
    const QList<ConnectionProfilePtr> profiles = m_pendingRestoreProfiles;
    // Each openSession makes its session active, so the last profile in the list ends as the
    // active tab.
    for (const ConnectionProfilePtr& profile : profiles)
        openSession(profile);
    setPendingRestoreProfiles({});
    setShowRestoreConfirmation(false);
}

void SessionManagerViewModel::skipPendingRestore()
{
    setPendingRestoreProfiles({});
    setShowRestoreConfirmation(false);
}

// ---- local shells ----

void SessionManagerViewModel::requestLocalShell(const std::optional<QUrl>& workingDirectory,
                                                bool forceSetup)
{
    const LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(m_defaults);
    // The sheet is shown only where local shells are not supported; where they are, forceSetup has
    // no effect and a shell opens directly.
    if (!LocalShellService::isSupported() && (!configuration.isConfigured || forceSetup)) {
        setPendingLocalWorkingDirectoryURL(workingDirectory);
        setIsShowingLocalTerminalSetup(true);
        return;
    }
    openSession(configuration.makeProfile(workingDirectory));
}

void SessionManagerViewModel::completeLocalTerminalSetup()
{
    // Read before it is cleared, because clearing it emits and resets the member.
    const std::optional<QUrl> folder = m_pendingLocalWorkingDirectoryURL;
    setPendingLocalWorkingDirectoryURL(std::nullopt);
    setIsShowingLocalTerminalSetup(false);

    // Loaded again because the sheet has just saved a new configuration; if it still does not read
    // as configured, nothing opens.
    const LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(m_defaults);
    if (configuration.isConfigured)
        openSession(configuration.makeProfile(folder));
}

void SessionManagerViewModel::cancelLocalTerminalSetup()
{
    setPendingLocalWorkingDirectoryURL(std::nullopt);
    setIsShowingLocalTerminalSetup(false);
}
