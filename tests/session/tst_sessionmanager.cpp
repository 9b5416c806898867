/*
 * Drives SessionManagerViewModel through Qt Test cases, each on a new manager built over a
 * per-case UserDefaults file and the test's KeychainService. Most cases use the Window helper to
 * run a short script of open, close, select and layout steps. Window maps the profile names in the
 * script to the sessions the manager returns, so expected tabs, pane slots and the active session
 * are written as comma-joined names. The _data tables feed the cases that share one body. init
 * gives each case an empty settings file, and cleanup flushes deferred deletions so released
 * sessions and controllers are gone before the next case.
 */
#include "session/SessionManagerViewModel.h"

#include "model/KeychainService.h"
#include "model/UuidText.h"
#include "platform/UserDefaults.h"
#include "session/LocalTerminalConfiguration.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds a password profile with a new UUID on every call, so two calls with the same name give
// profiles with different ids; the host is the lower-cased name under ".example" and the port is
// 22.
ConnectionProfilePtr serverProfile(const QString& name)
{
    return ConnectionProfile::create(QUuid::createUuid(), name, QStringLiteral("%1.example").arg(name.toLower()),
                                     22, QStringLiteral("alice"), AuthType::password);
}

// A window driven by a small script ("open A; layout grid; close A"), with
// its sessions known by the names of their profiles.
class Window
{
public:
    explicit Window(SessionManagerViewModel& manager)
        : m_manager(manager)
    {
    }

    // Runs the steps in order against the manager. A failed QVERIFY2 or QFAIL returns only from
    // run, not from the calling case, so callers check QTest::currentTestFailed afterwards before
    // trusting the state.
    void run(const QString& script)
    {
        // SkipEmptyParts drops the empty piece after a trailing ';' or between ";;", so such
        // scripts still run.
        const QStringList steps = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& step : steps) {
            // simplified trims the step and collapses runs of whitespace, so " open  A" splits
            // into exactly the two words "open" and "A".
            const QStringList words = step.simplified().split(QLatin1Char(' '));
            QVERIFY2(words.size() == 2, qPrintable(step));
            const QString& verb = words[0];
            const QString& name = words[1];
            if (verb == QLatin1String("open")) {
                // Opening a name twice replaces that name's entry in m_byName, so later steps
                // reach only the newest session, while m_names keeps both ids printing as the same
                // name.
                TerminalSession* session = m_manager.openSession(serverProfile(name));
                QVERIFY(session);
                m_byName.insert(name, session);
                m_names.insert(session->id(), name);
            } else if (verb == QLatin1String("close")) {
                QVERIFY2(m_byName.contains(name), qPrintable(step));
                // take removes the name, so a later close or select of it fails the step; m_names
                // keeps the id, so a slot still holding the closed id would print the name.
                m_manager.closeSession(m_byName.take(name));
            } else if (verb == QLatin1String("select")) {
                QVERIFY2(m_byName.contains(name), qPrintable(step));
                m_manager.selectSession(m_byName.value(name));
            } else if (verb == QLatin1String("layout")) {
                // Maps the four layout words to SplitLayout values; any other word fails the step
                // at the check below.
                static const QHash<QString, SplitLayout> layouts{
                    {QStringLiteral("single"), SplitLayout::single},
                    {QStringLiteral("horizontal"), SplitLayout::horizontal},
                    {QStringLiteral("vertical"), SplitLayout::vertical},
                    {QStringLiteral("grid"), SplitLayout::grid}};
                QVERIFY2(layouts.contains(name), qPrintable(step));
                m_manager.setSplitLayout(layouts.value(name));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
            }
        }
    }

    // Gives nullptr for a name that was never opened or has been closed.
    TerminalSession* operator[](const QString& name) const { return m_byName.value(name); }

    // An empty slot prints "-", and an id this window never opened prints "?", so a stray session
    // shows in the comparison instead of being hidden.
    QString name(const std::optional<QUuid>& id) const
    {
        return id ? m_names.value(*id, QStringLiteral("?")) : QStringLiteral("-");
    }
    // Reads the raw slot ids, including slots the current layout hides. For example, three
    // sessions in grid give "A,B,C,-".
    QString panes() const
    {
        QStringList names;
        for (const std::optional<QUuid>& slot : m_manager.paneSessionIDs())
            names.append(name(slot));
        return names.join(QLatin1Char(','));
    }
    // Follows the manager's tab order and gives an empty string when no session is open.
    QString tabs() const
    {
        QStringList names;
        for (TerminalSession* session : m_manager.sessions())
            names.append(name(session->id()));
        return names.join(QLatin1Char(','));
    }
    // Resolves each slot through sessionForPane instead of reading the id. paneRules requires this
    // to equal panes(), so every id left in a slot must still belong to an open session.
    QString shownPanes() const
    {
        QStringList names;
        for (int pane = 0; pane < SessionManagerViewModel::paneSlotCount; ++pane) {
            TerminalSession* session = m_manager.sessionForPane(pane);
            names.append(session ? name(session->id()) : QStringLiteral("-"));
        }
        return names.join(QLatin1Char(','));
    }

private:
    // Held by reference: a Window must not outlive the manager it drives.
    SessionManagerViewModel& m_manager;
    // Only names that are open, updated by the open and close steps.
    QHash<QString, TerminalSession*> m_byName;
    // Every id this window opened, including closed ones, used to print slot and tab contents.
    QHash<QUuid, QString> m_names;
};

// A manager whose controllers use the test's own keyring service.
class Manager : public SessionManagerViewModel
{
public:
    // The keychain is set after the base constructor runs, so every case shares the test object's
    // m_keychain instance.
    Manager(UserDefaults& defaults, KeychainService& keychain)
        : SessionManagerViewModel(defaults)
    {
        setKeychain(&keychain);
    }
};

} // namespace

class TestSessionManager : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file of every case; the directory goes away with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    KeychainService m_keychain;

private Q_SLOTS:
    void init()
    {
        // A fresh UUID in the file name gives each case an empty settings file, so a session list
        // stored by one case is never seen by the next.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.conf")
                                                                       .arg(QUuid::createUuid().toString(QUuid::Id128))));
    }

    void cleanup()
    {
        // Let released sessions and controllers go before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_defaults.reset();
    }

    void newManager()
    {
        Manager manager(*m_defaults, m_keychain);
        QVERIFY(manager.sessions().isEmpty());
        QVERIFY(manager.viewModels().isEmpty());
        QVERIFY(!manager.activeSessionID());
        QVERIFY(!manager.activeSession());
        QCOMPARE(manager.splitLayout(), SplitLayout::single);
        QCOMPARE(manager.focusedPaneIndex(), 0);
        for (const std::optional<QUuid>& slot : manager.paneSessionIDs())
            QVERIFY(!slot);
        // The range -1 to 4 covers one index below and one above the four slots, so out-of-range
        // pane indexes must also give no session.
        for (int pane = -1; pane <= 4; ++pane)
            QVERIFY(!manager.sessionForPane(pane));
        QVERIFY(!manager.isShowingLocalTerminalSetup());
        QVERIFY(!manager.pendingLocalWorkingDirectoryURL());
        QVERIFY(!manager.showRestoreConfirmation());
        QVERIFY(manager.pendingRestoreProfiles().isEmpty());
        // The key name is pinned because restoreRules and storedListIsPlainText read and write the
        // key directly.
        QCOMPARE(SessionManagerViewModel::persistedSessionsKey, QStringLiteral("persistedSessionProfileIDs"));
        // Pins both the members of allSplitLayouts and their order.
        QCOMPARE(allSplitLayouts(), (QList<SplitLayout>{SplitLayout::single, SplitLayout::horizontal,
                                                        SplitLayout::vertical, SplitLayout::grid}));
    }

    // Every rule for the pane slots, the focus and the active session.
    void paneRules_data()
    {
        // Steps for Window::run, separated by ';'.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("panes"); // the four slots, "-" for empty
        // Name of the active session, or "-" when there is none.
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("focus");
        // Tab names in order, empty when every session is closed.
        QTest::addColumn<QString>("tabs");

        QTest::newRow("single: every new session goes to pane 0")
            << "open A; open B; open C" << "C,-,-,-" << "C" << 0 << "A,B,C";
        QTest::newRow("single: a selected tab goes to pane 0")
            << "open A; open B; open C; select A" << "A,-,-,-" << "A" << 0 << "A,B,C";
        // A goes to pane 0 and B to the empty pane 1. With both panes full, C replaces B, the
        // active session, in pane 1, and focus follows to pane 1.
        QTest::newRow("split full: a new session takes the active session's pane")
            << "open A; layout horizontal; open B; open C" << "A,C,-,-" << "C" << 1 << "A,B,C";
        QTest::newRow("split full: a selected tab replaces the focused pane")
            << "open A; layout vertical; open B; open C; select A; select B" << "B,C,-,-" << "B" << 0
            << "A,B,C";
        QTest::newRow("grid: a new session takes the first empty pane")
            << "layout grid; open A; open B; open C" << "A,B,C,-" << "C" << 2 << "A,B,C";
        QTest::newRow("grid: selecting a shown session only moves the focus")
            << "layout grid; open A; open B; open C; select A" << "A,B,C,-" << "A" << 0 << "A,B,C";
        // With five tabs and C active, grid fills the slots with C, D and E, then wraps to A, the
        // first tab before C. B is left out because only four slots exist.
        QTest::newRow("layout: panes from the active session on, then the tabs before it")
            << "open A; open B; open C; open D; open E; select C; layout grid" << "C,D,E,A" << "C" << 0
            << "A,B,C,D,E";
        QTest::newRow("layout: hidden slots keep their sessions")
            << "open A; open B; open C; select A; layout horizontal" << "A,B,C,-" << "A" << 0 << "A,B,C";
        QTest::newRow("close: a session in a hidden slot does not refill a pane")
            << "open A; open B; open C; select A; layout horizontal; close B" << "A,-,C,-" << "A" << 0
            << "A,C";
        QTest::newRow("layout again: refills from the active session")
            << "open A; open B; open C; select A; layout horizontal; close B; layout horizontal"
            << "A,C,-,-" << "A" << 0 << "A,C";
        // Going back to single keeps the slots A,B,C,D. Selecting C writes it into pane 0, so C
        // then sits in both slot 0 and slot 2.
        QTest::newRow("select: a session only in a hidden slot is shown in a visible one too")
            << "open A; open B; open C; open D; select A; layout grid; layout single; select C"
            << "C,B,C,D" << "C" << 0 << "A,B,C,D";
        // Closing D in pane 3 gives that pane to E, the only tab in no slot, and E becomes active
        // with focus still on pane 3.
        QTest::newRow("close active in grid: a tab in no pane fills its pane and becomes active")
            << "open A; open B; open C; open D; open E; select A; layout grid; select D; close D"
            << "A,B,C,E" << "E" << 3 << "A,B,C,E";
        // With no tab outside the slots, pane 3 empties and A in pane 0 becomes active, but focus
        // stays at 3.
        QTest::newRow("close active in grid: no candidate, first shown pane active, focus stays")
            << "open A; open B; open C; open D; select A; layout grid; select D; close D" << "A,B,C,-"
            << "A" << 3 << "A,B,C";
        // Closing A in pane 0 puts its neighbour B there, so B fills both slot 0 and slot 1.
        QTest::newRow("close active in single after grid: its neighbour goes to pane 0")
            << "open A; open B; open C; open D; select A; layout grid; layout single; close A"
            << "B,B,C,D" << "B" << 0 << "B,C,D";
        QTest::newRow("close the last tab in single: the tab before it fills pane 0")
            << "open A; open B; open C; close C" << "B,-,-,-" << "B" << 0 << "A,B";
        QTest::newRow("close a middle tab in single: the tab after it, not the first")
            << "open A; open B; open C; open D; select B; close B" << "C,-,-,-" << "C" << 0 << "A,C,D";
        QTest::newRow("close another session: the active one stays, its pane empties")
            << "layout grid; open A; open B; open C; close A" << "-,B,C,-" << "C" << 2 << "B,C";
        QTest::newRow("open after a close: the emptied pane is the first empty one")
            << "layout grid; open A; open B; open C; close A; open D" << "D,B,C,-" << "D" << 0
            << "B,C,D";
        // Focus stays at 1, where B was shown, even though no session is left.
        QTest::newRow("close the last session: no active session, focus unchanged")
            << "layout grid; open A; open B; close A; close B" << "-,-,-,-" << "-" << 1 << "";
        QTest::newRow("close the last session in single")
            << "open A; close A" << "-,-,-,-" << "-" << 0 << "";
    }

    void paneRules()
    {
        QFETCH(QString, script);
        QFETCH(QString, panes);
        QFETCH(QString, active);
        QFETCH(int, focus);
        QFETCH(QString, tabs);

        Manager manager(*m_defaults, m_keychain);
        // Whoever hears of a change sees every session with its controller.
        int unpaired = 0;
        // Runs on every sessionsChanged and viewModelsChanged emission. It adds one for a size
        // mismatch and one for each session without a controller, so the manager must have both
        // lists in step whenever either signal is emitted.
        const auto checkPairs = [&] {
            if (manager.viewModels().size() != manager.sessions().size())
                ++unpaired;
            for (TerminalSession* session : manager.sessions())
                unpaired += manager.viewModel(session->id()) ? 0 : 1;
        };
        connect(&manager, &SessionManagerViewModel::sessionsChanged, this, checkPairs);
        connect(&manager, &SessionManagerViewModel::viewModelsChanged, this, checkPairs);
        Window window(manager);
        window.run(script);
        // A step that failed inside run has already recorded a failure; returning here avoids
        // comparing a half-built state.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(unpaired, 0);

        QCOMPARE(window.panes(), panes);
        QCOMPARE(window.name(manager.activeSessionID()), active);
        // activeSession() must point at the same session as activeSessionID().
        QCOMPARE(window.name(manager.activeSession() ? std::optional(manager.activeSession()->id())
                                                     : std::nullopt),
                 active);
        QCOMPARE(manager.focusedPaneIndex(), focus);
        QCOMPARE(window.tabs(), tabs);
        // A pane shows only open sessions, and every slot names one.
        QCOMPARE(window.shownPanes(), panes);
        // Every open session has exactly one controller, found by its id.
        QCOMPARE(manager.viewModels().size(), manager.sessions().size());
        for (TerminalSession* session : manager.sessions())
            QVERIFY(manager.viewModel(session->id()));
    }

    void selectingRequestsTheTerminalFocus()
    {
        Manager manager(*m_defaults, m_keychain);
        Window window(manager);
        // B was opened last, so A is not active and its controller has no pending focus request
        // yet.
        window.run(QStringLiteral("open A; open B"));
        TerminalViewModel* a = manager.viewModel(window[QStringLiteral("A")]->id());
        QVERIFY(!a->terminalFocusRequested());
        manager.selectSession(window[QStringLiteral("A")]);
        QVERIFY(a->terminalFocusRequested());
    }

    // Single values notify only on a change; slot writes always notify.
    void changeSignals()
    {
        Manager manager(*m_defaults, m_keychain);
        Window window(manager);
        window.run(QStringLiteral("layout grid; open A; open B"));

        QSignalSpy layout(&manager, &SessionManagerViewModel::splitLayoutChanged);
        QSignalSpy slots(&manager, &SessionManagerViewModel::paneSessionIDsChanged);
        QSignalSpy focus(&manager, &SessionManagerViewModel::focusedPaneIndexChanged);
        QSignalSpy active(&manager, &SessionManagerViewModel::activeSessionIDChanged);

        manager.selectSession(window[QStringLiteral("B")]); // already shown, focused and active
        QCOMPARE(slots.count(), 0);
        QCOMPARE(focus.count(), 0);
        QCOMPARE(active.count(), 0);

        // A already shows in pane 0 of the grid, so selecting it moves only the focus and the
        // active session and rewrites no slot.
        manager.selectSession(window[QStringLiteral("A")]);
        QCOMPARE(slots.count(), 0);
        QCOMPARE(focus.count(), 1);
        QCOMPARE(active.count(), 1);

        manager.setSplitLayout(SplitLayout::grid); // same layout: slots rewritten all the same
        QCOMPARE(layout.count(), 0);
        QCOMPARE(slots.count(), 1);
        // Changing to another layout is what emits splitLayoutChanged.
        manager.setSplitLayout(SplitLayout::vertical);
        QCOMPARE(layout.count(), 1);

        QSignalSpy flag(&manager, &SessionManagerViewModel::isShowingLocalTerminalSetupChanged);
        QSignalSpy folder(&manager, &SessionManagerViewModel::pendingLocalWorkingDirectoryURLChanged);
        QSignalSpy prompt(&manager, &SessionManagerViewModel::showRestoreConfirmationChanged);
        QSignalSpy pending(&manager, &SessionManagerViewModel::pendingRestoreProfilesChanged);
        // Each setter below writes the value the manager already holds. All stay silent except
        // setPendingRestoreProfiles, which is expected to notify even when the list is unchanged.
        manager.setIsShowingLocalTerminalSetup(false);
        manager.setPendingLocalWorkingDirectoryURL(std::nullopt);
        manager.setShowRestoreConfirmation(false);
        manager.setPendingRestoreProfiles({});
        QCOMPARE(flag.count(), 0);
        QCOMPARE(folder.count(), 0);
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(pending.count(), 1);
        // The second identical write must emit nothing, so only the first change counts.
        manager.setPendingLocalWorkingDirectoryURL(QUrl::fromLocalFile(QStringLiteral("/tmp")));
        manager.setPendingLocalWorkingDirectoryURL(QUrl::fromLocalFile(QStringLiteral("/tmp")));
        QCOMPARE(folder.count(), 1);
    }

    void moveSessions_data()
    {
        // Tab positions before the move; positions outside the list are ignored.
        QTest::addColumn<QList<int>>("from");
        // Insertion index in the original list: 3 means after the last of three tabs.
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("tabs");

        QTest::newRow("first to the end") << QList<int>{0} << 3 << "B,C,A";
        QTest::newRow("last to the front") << QList<int>{2} << 0 << "C,A,B";
        // A and C are inserted before B, which is at index 1, and keep their relative order,
        // giving A,C,B.
        QTest::newRow("two apart before the middle one") << QList<int>{0, 2} << 1 << "A,C,B";
        QTest::newRow("first two to the end") << QList<int>{0, 1} << 3 << "C,A,B";
        QTest::newRow("onto its own place") << QList<int>{1} << 1 << "A,B,C";
        // Index 2 is just after B's own place, so moving B there leaves the order unchanged.
        QTest::newRow("just after its own place") << QList<int>{1} << 2 << "A,B,C";
        QTest::newRow("a position outside the list is ignored") << QList<int>{5} << 0 << "A,B,C";
    }

    void moveSessions()
    {
        QFETCH(QList<int>, from);
        QFETCH(int, to);
        QFETCH(QString, tabs);

        Manager manager(*m_defaults, m_keychain);
        Window window(manager);
        // This script leaves panes "A,C" with C active and focus on pane 1. Every move must leave
        // that state untouched.
        window.run(QStringLiteral("layout horizontal; open A; open B; open C"));
        const QString panes = window.panes();
        const std::optional<QUuid> active = manager.activeSessionID();

        // Only the tab order may change: the slots, the active id and the focus are compared with
        // their earlier values.
        manager.moveSessions(from, to);
        QCOMPARE(window.tabs(), tabs);
        QCOMPARE(window.panes(), panes);
        QCOMPARE(manager.activeSessionID(), active);
        QCOMPARE(manager.focusedPaneIndex(), 1);
    }

    void openingTheSameProfileTwiceGivesTwoSessions()
    {
        Manager manager(*m_defaults, m_keychain);
        const ConnectionProfilePtr profile = serverProfile(QStringLiteral("Web"));
        TerminalSession* first = manager.openSession(profile);
        TerminalSession* second = manager.openSession(profile);

        QCOMPARE(manager.sessions(), (QList<TerminalSession*>{first, second}));
        QVERIFY(first->id() != second->id());
        QCOMPARE(first->profile(), profile);
        QCOMPARE(second->profile(), profile);
        QCOMPARE(first->status(), SessionStatus::idle());
        QCOMPARE(manager.viewModels().size(), 2);
        QVERIFY(manager.viewModel(first->id()) != manager.viewModel(second->id()));
        QCOMPARE(manager.viewModel(first->id())->session(), first);
        QCOMPARE(manager.activeSessionID(), second->id());
        // A null profile gives no session and adds no tab.
        QVERIFY(!manager.openSession(nullptr));
        QCOMPARE(manager.sessions().size(), 2);
    }

    void localProfileIsRebuiltAtEveryOpening()
    {
        // The stored username and host key fingerprint are what the rebuilt local profile is
        // expected to carry.
        LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(*m_defaults);
        configuration.username = QStringLiteral("carol");
        configuration.hostKeyFingerprint = QStringLiteral("SHA256:abc");
        configuration.save(*m_defaults);

        Manager manager(*m_defaults, m_keychain);
        const ConnectionProfilePtr given = ConnectionProfile::create(
            QUuid::createUuid(), QStringLiteral("Old"), QStringLiteral("somewhere"), 2222,
            QStringLiteral("mallory"), AuthType::local);
        given->setWorkingDirectoryURL(QUrl::fromLocalFile(QStringLiteral("/tmp")));

        // Both openings get a profile built from the stored configuration, not the given one. The
        // id, host, port and user differ from what was passed, and only the working directory is
        // carried over.
        TerminalSession* first = manager.openSession(given);
        TerminalSession* second = manager.openSession(given);
        for (TerminalSession* session : {first, second}) {
            const ConnectionProfilePtr profile = session->profile();
            QVERIFY(profile != given);
            QVERIFY(profile->id() != given->id());
            QCOMPARE(profile->authType(), AuthType::local);
            QCOMPARE(profile->host(), QStringLiteral("127.0.0.1"));
            QCOMPARE(profile->port(), 22);
            QCOMPARE(profile->username(), QStringLiteral("carol"));
            QCOMPARE(profile->keychainPasswordTag(), LocalTerminalConfiguration::passwordAccount);
            QCOMPARE(profile->hostKeyFingerprint(), QStringLiteral("SHA256:abc"));
            QVERIFY(profile->hostKeyTrusted());
            QCOMPARE(profile->workingDirectoryURL(), given->workingDirectoryURL());
        }
        // Each opening builds its own profile, so the two sessions' profile ids differ.
        QVERIFY(first->profile()->id() != second->profile()->id());
    }

    // The tab and its controller go at once; the disconnect runs after, and
    // then both are released.
    void closingRemovesTheTabAtOnceAndDisconnectsAfter()
    {
        Manager manager(*m_defaults, m_keychain);
        TerminalSession* kept = manager.openSession(serverProfile(QStringLiteral("Kept")));
        TerminalSession* closed = manager.openSession(serverProfile(QStringLiteral("Closed")));
        QPointer<TerminalSession> closedPointer(closed);
        const QUuid closedID = closed->id();
        QPointer<TerminalViewModel> controller(manager.viewModel(closed->id()));

        // The check starts as true, so a false value proves the status slot ran after the session
        // had left the tab list.
        bool listedWhenDisconnected = true;
        std::optional<SessionStatus> lastStatus;
        // Records the last status and whether the session was still listed at that moment;
        // closedPointer reads nullptr once the session is deleted.
        connect(closed, &TerminalSession::statusChanged, this, [&](const SessionStatus& status) {
            lastStatus = status;
            listedWhenDisconnected = manager.sessions().contains(closedPointer.data());
        });
        QSignalSpy tabs(&manager, &SessionManagerViewModel::sessionsChanged);
        QSignalSpy controllers(&manager, &SessionManagerViewModel::viewModelsChanged);

        // The tab, its controller and the active session must change before closeSession returns,
        // with one notification each.
        manager.closeSession(closed);
        QCOMPARE(manager.sessions(), QList<TerminalSession*>{kept});
        QVERIFY(!manager.viewModel(closedID));
        QCOMPARE(manager.viewModels().size(), 1);
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(controllers.count(), 1);
        QCOMPARE(manager.activeSessionID(), kept->id());

        // The disconnect and both deletions happen later. QTRY keeps processing events for up to
        // 5000 ms until both guarded pointers read null.
        QTRY_VERIFY_WITH_TIMEOUT(controller.isNull() && closedPointer.isNull(), 5000);
        QVERIFY(lastStatus);
        QCOMPARE(*lastStatus, SessionStatus::disconnected(DisconnectReason::userInitiated));
        QVERIFY(!listedWhenDisconnected);
        QVERIFY(manager.viewModel(kept->id()));
    }

    // The stored session list: written in tab order, read back once.
    void restoreRules_data()
    {
        QTest::addColumn<bool>("stored");       // whether the key holds a value
        QTest::addColumn<QStringList>("list");  // "id1", "id2", "ID1" (lower case id1), "unknown", else literal
        QTest::addColumn<bool>("windowHasSession");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("keyRemains");

        QTest::newRow("key absent") << false << QStringList{} << false << "" << false;
        // A stored empty list is left in place and offers nothing.
        QTest::newRow("empty list stays") << true << QStringList{} << false << "" << true;
        QTest::newRow("junk is removed without an offer")
            << true << QStringList{"junk"} << false << "" << false;
        QTest::newRow("no saved profile matches: removed, no offer")
            << true << QStringList{"unknown"} << false << "" << false;
        // The offer follows the caller's profile order, not the stored order, and an id stored
        // twice is offered once.
        QTest::newRow("profile list order, each once")
            << true << QStringList{"id2", "id1", "id1"} << false << "p1,p2" << false;
        // Strings that do not parse as plain UUIDs, including the braced form, are skipped while
        // the rest still match.
        QTest::newRow("a string that is not a UUID is skipped")
            << true << QStringList{"junk", "id2", "{braced}"} << false << "p2" << false;
        QTest::newRow("lower-case ids match") << true << QStringList{"ID1"} << false << "p1" << false;
        // A window that already has a session neither offers nor consumes the stored list.
        QTest::newRow("a window with a session leaves the key alone")
            << true << QStringList{"id1"} << true << "" << true;
    }

    void restoreRules()
    {
        QFETCH(bool, stored);
        QFETCH(QStringList, list);
        QFETCH(bool, windowHasSession);
        QFETCH(QString, offered);
        QFETCH(bool, keyRemains);

        const ConnectionProfilePtr p1 = serverProfile(QStringLiteral("p1"));
        const ConnectionProfilePtr p2 = serverProfile(QStringLiteral("p2"));
        const QList<ConnectionProfilePtr> profiles{p1, p2};
        const QString key = SessionManagerViewModel::persistedSessionsKey;

        // Turns the tokens into stored strings. "{braced}" becomes p1's id in QUuid's default
        // braced form, and unrecognised tokens are stored as written.
        QStringList texts;
        for (const QString& token : list) {
            if (token == QLatin1String("id1"))
                texts.append(uuidText(p1->id()));
            else if (token == QLatin1String("ID1"))
                texts.append(uuidText(p1->id()).toLower());
            else if (token == QLatin1String("id2"))
                texts.append(uuidText(p2->id()));
            else if (token == QLatin1String("unknown"))
                texts.append(uuidText(QUuid::createUuid()));
            else if (token == QLatin1String("{braced}"))
                texts.append(p1->id().toString());
            else
                texts.append(token);
        }
        // When stored is false the key is never written, so an absent key can be told apart from
        // an empty list.
        if (stored)
            m_defaults->setStringList(key, texts);

        Manager manager(*m_defaults, m_keychain);
        // Opened before the check so the manager already has a session when it looks at the stored
        // list.
        if (windowHasSession)
            manager.openSession(serverProfile(QStringLiteral("other")));
        QSignalSpy prompt(&manager, &SessionManagerViewModel::showRestoreConfirmationChanged);
        manager.checkForRestorableSessions(profiles);

        QStringList names;
        for (const ConnectionProfilePtr& profile : manager.pendingRestoreProfiles())
            names.append(profile->name());
        QCOMPARE(names.join(QLatin1Char(',')), offered);
        QCOMPARE(manager.showRestoreConfirmation(), !offered.isEmpty());
        QCOMPARE(prompt.count(), offered.isEmpty() ? 0 : 1);
        // Any case that makes an offer, or whose stored value matches nothing, also removes the
        // key, so the list is read once.
        QCOMPARE(m_defaults->contains(key), keyRemains);
        if (keyRemains)
            QCOMPARE(m_defaults->stringListValue(key), texts);

        if (windowHasSession) {
            // The list is still there for a window without sessions.
            Manager empty(*m_defaults, m_keychain);
            empty.checkForRestorableSessions(profiles);
            // The untouched list is consumed here by a window with no sessions, and the key is
            // removed afterwards.
            QCOMPARE(empty.pendingRestoreProfiles(), QList<ConnectionProfilePtr>{p1});
            QVERIFY(!m_defaults->contains(key));
        }
    }

    // Ids in upper case in tab order; local shells are written but never
    // come back; "Restore" opens the offer in order, "Skip" opens nothing.
    void persistAndRestore()
    {
        const ConnectionProfilePtr p1 = serverProfile(QStringLiteral("p1"));
        const ConnectionProfilePtr p2 = serverProfile(QStringLiteral("p2"));
        const QString key = SessionManagerViewModel::persistedSessionsKey;
        {
            Manager manager(*m_defaults, m_keychain);
            // Persisting with no sessions still writes the key, as an empty list; the default "x"
            // would show through if the key were missing.
            manager.persistSessions();
            QVERIFY(m_defaults->contains(key));
            QCOMPARE(m_defaults->stringListValue(key, {QStringLiteral("x")}), QStringList{});

            manager.openSession(p1);
            manager.openSession(p2);
            // The same profile opened twice is written twice, in tab order.
            manager.openSession(p1);
            TerminalSession* local = manager.openSession(
                LocalTerminalConfiguration::load(*m_defaults).makeProfile());
            manager.persistSessions();
            // Stored form: upper-case text without braces.
            const QStringList ids{p1->id().toString(QUuid::WithoutBraces).toUpper(),
                                  p2->id().toString(QUuid::WithoutBraces).toUpper(),
                                  p1->id().toString(QUuid::WithoutBraces).toUpper(),
                                  local->profile()->id().toString(QUuid::WithoutBraces).toUpper()};
            QCOMPARE(m_defaults->stringListValue(key), ids);

            // The caller's list may hold a local profile too; it never matches.
            Manager restoring(*m_defaults, m_keychain);
            const ConnectionProfilePtr anotherLocal =
                LocalTerminalConfiguration::load(*m_defaults).makeProfile();
            // The local profile does not match even though its id was written. The duplicate p1 is
            // offered once, in the caller's order p2, p1.
            restoring.checkForRestorableSessions({anotherLocal, p2, p1});
            QCOMPARE(restoring.pendingRestoreProfiles(), (QList<ConnectionProfilePtr>{p2, p1}));
            QVERIFY(restoring.showRestoreConfirmation());

            // Opens the offered profiles in order, leaves the last one active and clears both the
            // offer and the prompt.
            restoring.restorePendingSessions();
            QCOMPARE(restoring.sessions().size(), 2);
            QCOMPARE(restoring.sessions()[0]->profile(), p2);
            QCOMPARE(restoring.sessions()[1]->profile(), p1);
            QCOMPARE(restoring.activeSession(), restoring.sessions()[1]);
            QVERIFY(restoring.pendingRestoreProfiles().isEmpty());
            QVERIFY(!restoring.showRestoreConfirmation());
        }
        {
            Manager manager(*m_defaults, m_keychain);
            manager.openSession(p1);
            manager.persistSessions();
            Manager skipping(*m_defaults, m_keychain);
            skipping.checkForRestorableSessions({p1});
            QVERIFY(skipping.showRestoreConfirmation());
            // Skipping clears the offer and the prompt without opening any session.
            skipping.skipPendingRestore();
            QVERIFY(skipping.sessions().isEmpty());
            QVERIFY(skipping.pendingRestoreProfiles().isEmpty());
            QVERIFY(!skipping.showRestoreConfirmation());
            // Read once: a second window gets no offer.
            Manager second(*m_defaults, m_keychain);
            second.checkForRestorableSessions({p1});
            QVERIFY(!second.showRestoreConfirmation());
        }
    }

    // The list is stored as plain text a person can read and edit; the
    // forms earlier versions wrote through QSettings (a typed blob for one
    // id, "@Invalid()" for none) still read.
    void storedListIsPlainText_data()
    {
        QTest::addColumn<int>("sessions");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void storedListIsPlainText()
    {
        QFETCH(int, sessions);
        const QList<ConnectionProfilePtr> profiles{serverProfile(QStringLiteral("p1")),
                                                   serverProfile(QStringLiteral("p2"))};
        const QString key = SessionManagerViewModel::persistedSessionsKey;
        QStringList ids;
        // Expected ids in the form uuidText gives, which the INI line must reproduce exactly.
        for (int i = 0; i < sessions; ++i)
            ids.append(uuidText(profiles[i]->id()));

        // As an earlier version left it.
        const QString path = m_defaults->filePath();
        {
            // Writes the ids as a QVariantList through a separate QSettings on the same file.
            // Leaving the scope destroys it, which flushes the value to disk before UserDefaults
            // reads.
            QSettings earlier(path, QSettings::IniFormat);
            QVariantList list;
            for (const QString& id : ids)
                list.append(id);
            earlier.setValue(key, list);
        }
        // Called before the manager reads, so the value written through the separate QSettings is
        // in place.
        m_defaults->sync();
        Manager restoring(*m_defaults, m_keychain);
        restoring.checkForRestorableSessions(profiles);
        // first(sessions) takes the first sessions profiles, so the zero case expects no offer.
        QCOMPARE(restoring.pendingRestoreProfiles(), profiles.first(sessions));

        Manager manager(*m_defaults, m_keychain);
        // Opens the same profiles again so that persistSessions writes the same ids in the same
        // order.
        for (int i = 0; i < sessions; ++i)
            manager.openSession(profiles[i]);
        manager.persistSessions();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Expects a line "key=id1, id2" in the INI file. With zero sessions the line ends right
        // after '='.
        QVERIFY2(text.contains('\n' + key.toLatin1() + '=' + ids.join(QStringLiteral(", ")).toLatin1() + '\n'),
                 text.constData());
        // A new UserDefaults on the same path must read the list back as the same strings in the
        // same order.
        UserDefaults reread(path);
        QCOMPARE(reread.optionalStringList(key), std::optional<QStringList>(ids));
    }
};

BRISVANE_TEST_MAIN(TestSessionManager)
#include "tst_sessionmanager.moc"
