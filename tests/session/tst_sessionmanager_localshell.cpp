/*
 * Checks how SessionManagerViewModel answers a request for a local shell. Without the sandbox
 * variable it opens a session at the folder at once. Under the sandbox it does so only when a
 * configuration is saved and setup is not forced; otherwise it keeps the folder pending behind the
 * setup sheet until the sheet is completed or cancelled. init gives each row a fresh settings
 * file, and cleanup flushes deferred deletions before dropping it. The last test connects shells
 * as a pane does and polls until each shell process ends when its tab closes or its manager is
 * destroyed.
 */
#include "session/SessionManagerViewModel.h"

#include "model/KeychainService.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/LocalTerminalConfiguration.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// Environment variable that setSandboxed sets or clears; the data table expects a sandboxed
// request to need a saved configuration before a shell opens.
const char* const sandboxVariable = "APP_SANDBOX_CONTAINER_ID";

class Manager : public SessionManagerViewModel
{
public:
    Manager(UserDefaults& defaults, KeychainService& keychain)
        : SessionManagerViewModel(defaults)
    {
        // The pointer refers to the test object's own keychain member, which outlives every
        // manager made in a test.
        setKeychain(&keychain);
    }
};

bool processIsGone(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the pid; ESRCH means no such process, while any
    // other failure, or an exited child not yet reaped, still counts as present, which is why
    // callers poll with QTRY.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace

class TestSessionManagerLocalShell : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    KeychainService m_keychain;

    void setConfigured(bool configured)
    {
        if (configured) {
            // Loads what is stored so only the username changes before saving; requestLocalShell
            // later expects this "tester" name on the profile opened after setup.
            LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(*m_defaults);
            configuration.username = QStringLiteral("tester");
            configuration.save(*m_defaults);
        } else {
            m_defaults->remove(LocalTerminalConfiguration::configuredKey);
        }
    }

    void setSandboxed(bool sandboxed)
    {
        if (sandboxed)
            qputenv(sandboxVariable, "com.brisvane.test");
        else
            qunsetenv(sandboxVariable);
    }

    static QUrl folder(const QString& path) { return QUrl::fromLocalFile(path); }

private Q_SLOTS:
    void init()
    {
        // A new UUID in each name, as in defaults-<32 hex digits>.conf, keeps a row from seeing
        // settings written by an earlier one.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(
            QStringLiteral("defaults-%1.conf").arg(QUuid::createUuid().toString(QUuid::Id128))));
        setSandboxed(false);
        if (!LocalShellService::isSupported())
            QSKIP("this test runs inside a sandbox of its own");
    }

    void cleanup()
    {
        setSandboxed(false);
        // Destroys objects scheduled with deleteLater during the test before the settings object
        // is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_defaults.reset();
    }

    void requestLocalShell_data()
    {
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("forceSetup");
        QTest::addColumn<bool>("opens");

        // Builds eight rows: without the sandbox every row opens; sandboxed, only "configured, not
        // forced" opens, so "sandboxed, configured, setup forced" expects the sheet.
        for (bool configured : {false, true}) {
            for (bool force : {false, true}) {
                const QString name = QStringLiteral("%1, %2")
                                         .arg(configured ? "configured" : "not configured",
                                              force ? "setup forced" : "not forced");
                QTest::newRow(qPrintable(QStringLiteral("not sandboxed, ") + name))
                    << false << configured << force << true;
                QTest::newRow(qPrintable(QStringLiteral("sandboxed, ") + name))
                    << true << configured << force << (configured && !force);
            }
        }
    }

    // Opens a shell at the folder at once, or remembers the folder and shows
    // the setup sheet; saving the sheet then opens the shell there.
    void requestLocalShell()
    {
        QFETCH(bool, sandboxed);
        QFETCH(bool, configured);
        QFETCH(bool, forceSetup);
        QFETCH(bool, opens);

        // Both are set before the manager is built and the request is made.
        setConfigured(configured);
        setSandboxed(sandboxed);
        Manager manager(*m_defaults, m_keychain);
        const QUrl requested = folder(QStringLiteral("/tmp"));

        // The second argument asks for the setup sheet; the table shows it only takes effect under
        // the sandbox.
        manager.requestLocalShell(requested, forceSetup);
        // Exactly one outcome holds: one session with no sheet and no pending folder, or no
        // session with the sheet shown and the requested folder pending.
        QCOMPARE(manager.sessions().size(), opens ? 1 : 0);
        QCOMPARE(manager.isShowingLocalTerminalSetup(), !opens);
        QCOMPARE(manager.pendingLocalWorkingDirectoryURL(),
                 opens ? std::nullopt : std::optional<QUrl>(requested));
        if (opens) {
            const ConnectionProfilePtr profile = manager.sessions().first()->profile();
            QCOMPARE(profile->authType(), AuthType::local);
            QCOMPARE(profile->workingDirectoryURL(), requested);
            QCOMPARE(profile->workingDirectory(), QStringLiteral("/tmp"));
            QCOMPARE(manager.activeSession(), manager.sessions().first());
            return;
        }

        // Completing opens nothing unless the configuration reads as configured, as
        // setupSheetAnswers checks, so it is saved first.
        setConfigured(true);
        manager.completeLocalTerminalSetup();
        QVERIFY(!manager.isShowingLocalTerminalSetup());
        QVERIFY(!manager.pendingLocalWorkingDirectoryURL());
        QCOMPARE(manager.sessions().size(), 1);
        QCOMPARE(manager.sessions().first()->profile()->workingDirectoryURL(), requested);
        QCOMPARE(manager.sessions().first()->profile()->username(), QStringLiteral("tester"));
    }

    // Sandboxed and not configured: the sheet's answers.
    void setupSheetAnswers()
    {
        setSandboxed(true);
        setConfigured(false);
        Manager manager(*m_defaults, m_keychain);

        // A second request before the sheet is answered replaces the folder.
        manager.requestLocalShell(folder(QStringLiteral("/tmp")));
        manager.requestLocalShell(folder(QStringLiteral("/")));
        QCOMPARE(manager.pendingLocalWorkingDirectoryURL(), folder(QStringLiteral("/")));

        // Cancelling opens nothing and forgets the folder.
        manager.cancelLocalTerminalSetup();
        QVERIFY(!manager.isShowingLocalTerminalSetup());
        QVERIFY(!manager.pendingLocalWorkingDirectoryURL());
        QVERIFY(manager.sessions().isEmpty());

        // Saving while the configuration still reads as not configured opens nothing.
        manager.requestLocalShell(folder(QStringLiteral("/tmp")));
        manager.completeLocalTerminalSetup();
        QVERIFY(!manager.isShowingLocalTerminalSetup());
        QVERIFY(!manager.pendingLocalWorkingDirectoryURL());
        QVERIFY(manager.sessions().isEmpty());

        // A request without a folder opens the shell without one once saved.
        manager.requestLocalShell();
        QVERIFY(manager.isShowingLocalTerminalSetup());
        QVERIFY(!manager.pendingLocalWorkingDirectoryURL());
        setConfigured(true);
        manager.completeLocalTerminalSetup();
        QCOMPARE(manager.sessions().size(), 1);
        QVERIFY(!manager.sessions().first()->profile()->workingDirectoryURL());
        QCOMPARE(manager.sessions().first()->title(), QStringLiteral("Local Shell"));
    }

    // Connected the way a pane connects it, a local shell's process is gone
    // after its tab is closed, and after its window's manager goes away.
    void closingEndsTheShellProcess()
    {
        // Held by unique_ptr so the manager can be destroyed partway through the test.
        auto manager = std::make_unique<Manager>(*m_defaults, m_keychain);
        QList<pid_t> pids;
        for (int i = 0; i < 3; ++i) {
            manager->requestLocalShell();
            TerminalSession* session = manager->sessions().last();
            TerminalViewModel* viewModel = manager->viewModel(session->id());
            QVERIFY(viewModel);
            // connectIfNeeded starts the shell; the status reaches connected asynchronously and is
            // waited for up to 10 s.
            viewModel->connectIfNeeded();
            QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::connected(), 10000);
            QVERIFY(viewModel->localShell());
            const pid_t pid = viewModel->localShell()->processId();
            QVERIFY(pid > 0);
            QVERIFY(!processIsGone(pid));
            pids.append(pid);
        }

        TerminalSession* first = manager->sessions().first();
        // The QPointer turns null once the session object is deleted; that may come after
        // closeSession returns, so it is polled.
        QPointer<TerminalSession> firstPointer(first);
        manager->closeSession(first);
        QCOMPARE(manager->sessions().size(), 2);
        QCOMPARE(manager->viewModels().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(pids[0]), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(firstPointer.isNull(), 5000);
        QVERIFY(!processIsGone(pids[1]));
        QVERIFY(!processIsGone(pids[2]));

        manager.reset();
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(pids[1]) && processIsGone(pids[2]), 10000);
    }
};

BRISVANE_TEST_MAIN(TestSessionManagerLocalShell)
#include "tst_sessionmanager_localshell.moc"
