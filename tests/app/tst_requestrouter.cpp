/*
 * Tests a router that sends new-tab, new-connection and local-shell folder requests to application
 * windows, using fake window and registry types that record every call instead of drawing
 * anything. A Shell holds notifications, a folder request queue fed by them, a fake registry and
 * the router that works with all three. The tests check that each request reaches only the active
 * window, that folder requests wait in the queue until windowShown() is called for a window, that
 * a new-window request opens exactly one window, and that a queued request can be consumed only
 * once.
 */
#include "app/AppNotifications.h"
#include "app/CommandLineRequest.h"
#include "app/FolderRequestQueue.h"
#include "app/MainWindowTarget.h"
#include "app/RequestRouter.h"
#include "app/WindowRegistry.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A main window that records what it was asked to do.
struct FakeWindow : MainWindowTarget
{
    // Each request is recorded as one string, in call order, with "shell " and the local path for
    // a shell, so tests can compare whole sequences.
    QStringList calls;
    void showNewConnectionSheet() override { calls << QStringLiteral("sheet"); }
    void openLocalShell(const QUrl& folder) override { calls << QStringLiteral("shell ") + folder.toLocalFile(); }
    void bringToFront() override { calls << QStringLiteral("front"); }
};

// Owns its windows. active is what the router gets as the active window, where null means none,
// and opened counts calls to openNewWindow.
struct FakeRegistry : WindowRegistry
{
    std::vector<std::unique_ptr<FakeWindow>> windows;
    FakeWindow* active = nullptr;
    int opened = 0;

    FakeWindow* add()
    {
        windows.push_back(std::make_unique<FakeWindow>());
        return windows.back().get();
    }
    MainWindowTarget* activeOrLastActiveWindow() override { return active; }
    // The new window is appended but not made active, so queued requests reach it only once a test
    // passes it to windowShown().
    void openNewWindow() override
    {
        ++opened;
        add(); // comes on screen later: the test calls windowShown()
    }
};

// The router and what it works with.
struct Shell
{
    AppNotifications notifications;
    // Members are built in declaration order, so notifications exists before the queue and the
    // router take references to it, and the registry exists before the router.
    FolderRequestQueue queue{notifications};
    FakeRegistry registry;
    RequestRouter router{notifications, queue, registry};
};

QString shell(const QString& path)
{
    return QStringLiteral("shell ") + path;
}

} // namespace

// Every request is served once at application level: by the active (or
// last active) window, or by exactly one new window.
class RequestRouterTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_a, m_b, m_c, m_file;

private Q_SLOTS:
    // Makes three folders and one empty file, so tests can give a path that exists but is not a
    // folder.
    void initTestCase()
    {
        m_a = m_dir.filePath(QStringLiteral("a"));
        m_b = m_dir.filePath(QStringLiteral("b"));
        m_c = m_dir.filePath(QStringLiteral("c"));
        m_file = m_dir.filePath(QStringLiteral("notes.txt"));
        for (const QString& folder : {m_a, m_b, m_c})
            QVERIFY(QDir().mkpath(folder));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // post() accepts a known name and returns false for an unknown one, or for the folder
    // notification with no LocalShellOpenRequest payload; only accepted posts emit, hence one
    // signal on each spy.
    void notificationNamesAndObjects()
    {
        QCOMPARE(QString::fromLatin1(AppNotifications::openNewTabName), QStringLiteral("com.brisvane.openNewTab"));
        QCOMPARE(QString::fromLatin1(AppNotifications::openNewConnectionName),
                 QStringLiteral("com.brisvane.openNewConnection"));
        QCOMPARE(QString::fromLatin1(AppNotifications::openLocalShellAtFolderName),
                 QStringLiteral("com.brisvane.openLocalShellAtFolder"));
        QCOMPARE(QString::fromLatin1(AppNotifications::openLocalShellInNewWindowAtFolderName),
                 QStringLiteral("com.brisvane.openLocalShellInNewWindowAtFolder"));

        AppNotifications notifications;
        QSignalSpy tab(&notifications, &AppNotifications::openNewTab);
        QSignalSpy folder(&notifications, &AppNotifications::openLocalShellAtFolder);
        QVERIFY(notifications.post(QStringLiteral("com.brisvane.openNewTab")));
        const auto request = LocalShellOpenRequest::make(m_a, false);
        QVERIFY(notifications.post(QStringLiteral("com.brisvane.openLocalShellAtFolder"),
                                   QVariant::fromValue(request)));
        // A folder notification without a request, or with something else, is not posted.
        QVERIFY(!notifications.post(QStringLiteral("com.brisvane.openLocalShellAtFolder")));
        QVERIFY(!notifications.post(QStringLiteral("com.brisvane.openLocalShellAtFolder"), QVariant(m_a)));
        QVERIFY(!notifications.post(QStringLiteral("com.brisvane.unknown")));
        QCOMPARE(tab.count(), 1);
        QCOMPARE(folder.count(), 1);
        QCOMPARE(folder.first().first().value<LocalShellOpenRequest>(), request);
    }

    void newTabAndNewConnectionReachOneWindow_data()
    {
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("active"); // index, -1: none
        QTest::newRow("two windows, second active") << 2 << 1;
        QTest::newRow("one window") << 1 << 0;
        QTest::newRow("no window: nothing happens") << 0 << -1;
    }

    // With two windows and the second active, window 1 records two sheets and window 0 none. With
    // no window the requests are dropped, and opened stays 0 in every case.
    void newTabAndNewConnectionReachOneWindow()
    {
        QFETCH(int, windows);
        QFETCH(int, active);
        Shell app;
        for (int i = 0; i < windows; ++i)
            app.registry.add();
        if (active >= 0)
            app.registry.active = app.registry.windows[active].get();
        app.notifications.postOpenNewTab();
        app.notifications.postOpenNewConnection();
        const QStringList twoSheets{QStringLiteral("sheet"), QStringLiteral("sheet")};
        for (int i = 0; i < windows; ++i)
            QCOMPARE(app.registry.windows[i]->calls, i == active ? twoSheets : QStringList());
        QCOMPARE(app.registry.opened, 0);
    }

    void tabRequestOpensExactlyOneShell()
    {
        Shell app;
        FakeWindow* first = app.registry.add();
        FakeWindow* second = app.registry.add();
        app.registry.active = second;
        // std::nullopt means no error. With an active window the request is served at once, front
        // then shell, so nothing is left in the queue.
        QCOMPARE(app.router.handleCommandLine({CommandLineRequest::Action::newTab, {m_a, m_b}}), std::nullopt);
        // Only the first folder of a selection is used.
        QCOMPARE(second->calls, (QStringList{QStringLiteral("front"), shell(m_a)}));
        QVERIFY(first->calls.isEmpty());
        QVERIFY(app.queue.pendingRequests().isEmpty());
        QCOMPARE(app.registry.opened, 0);

        // A notification for a request that is no longer queued is ignored.
        app.notifications.postOpenLocalShellAtFolder(LocalShellOpenRequest::make(m_c, false));
        QCOMPARE(second->calls.size(), 2);
    }

    void requestsWithoutWindowWaitForTheNextOne()
    {
        Shell app;
        // The file is not a folder, so of the four paths only a, b and c are queued; with no
        // active window none is served, and no window is opened for them.
        QCOMPARE(app.router.handleCommandLine({CommandLineRequest::Action::openFolders, {m_a, m_file, m_b, m_c}}),
                 std::nullopt);
        QCOMPARE(app.queue.pendingRequests().size(), 3);
        QCOMPARE(app.registry.opened, 0);

        FakeWindow* window = app.registry.add();
        app.registry.active = window;
        // windowShown() drains the queue in the order the requests were added, bringing the window
        // to front before each shell.
        app.router.windowShown(*window);
        QCOMPARE(window->calls, (QStringList{QStringLiteral("front"), shell(m_a), QStringLiteral("front"), shell(m_b),
                                             QStringLiteral("front"), shell(m_c)}));
        QVERIFY(app.queue.pendingRequests().isEmpty());
    }

    void windowRequestOpensExactlyOneWindow_data()
    {
        QTest::addColumn<int>("windows");
        QTest::newRow("two windows open") << 2;
        QTest::newRow("no window open") << 0;
    }

    void windowRequestOpensExactlyOneWindow()
    {
        QFETCH(int, windows);
        Shell app;
        for (int i = 0; i < windows; ++i)
            app.registry.add();
        if (windows > 0)
            app.registry.active = app.registry.windows.front().get();
        // A new-window request opens one window even when an active one exists, and queues its
        // folder marked with openWindow until that window is shown.
        QCOMPARE(app.router.handleCommandLine({CommandLineRequest::Action::newWindow, {m_b}}), std::nullopt);
        QCOMPARE(app.registry.opened, 1);
        QCOMPARE(app.queue.pendingRequests().size(), 1);
        QVERIFY(app.queue.pendingRequests().first().openWindow);

        // openNewWindow() appended this window last, so it is the one that was opened.
        FakeWindow* opened = app.registry.windows.back().get();
        app.router.windowShown(*opened);
        QCOMPARE(opened->calls, (QStringList{QStringLiteral("front"), shell(m_b)}));
        for (int i = 0; i < windows; ++i)
            QVERIFY(app.registry.windows[i]->calls.isEmpty());
    }

    void commandLinesWithoutFolder_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("new tab") << int(CommandLineRequest::Action::newTab);
        QTest::newRow("new window") << int(CommandLineRequest::Action::newWindow);
        QTest::newRow("open") << int(CommandLineRequest::Action::openFolders);
    }

    void commandLinesWithoutFolder()
    {
        QFETCH(int, action);
        Shell app;
        app.registry.active = app.registry.add();
        // A file and a relative path both count as no folder, so every action returns the
        // no-folder message, queues nothing, calls no window and opens none.
        const auto result =
            app.router.handleCommandLine({CommandLineRequest::Action(action), {m_file, QStringLiteral("relative")}});
        QCOMPARE(result, std::optional<QString>(QString::fromUtf8(FolderRequestQueue::noFolderMessage)));
        QVERIFY(app.queue.pendingRequests().isEmpty());
        QVERIFY(app.registry.windows.front()->calls.isEmpty());
        QCOMPARE(app.registry.opened, 0);
    }

    void plainStartOpensAWindow()
    {
        Shell app;
        app.registry.active = app.registry.add();
        // An empty command line asks for a new window even though a window is already active.
        QCOMPARE(app.router.handleCommandLine({}), std::nullopt);
        QCOMPARE(app.registry.opened, 1);
    }

    void consumingIsOnce()
    {
        AppNotifications notifications;
        FolderRequestQueue queue(notifications);
        QSignalSpy tab(&notifications, &AppNotifications::openLocalShellAtFolder);
        QSignalSpy window(&notifications, &AppNotifications::openLocalShellInNewWindowAtFolder);
        // Enqueuing posts a notification at once; the bool picks which one, false for a shell in a
        // window and true for a shell in a new window.
        queue.enqueueLocalShellRequest(LocalShellOpenRequest::make(m_a, false));
        queue.enqueueLocalShellRequest(LocalShellOpenRequest::make(m_b, true));
        QCOMPARE(tab.count(), 1);
        QCOMPARE(window.count(), 1);
        const QUuid id = queue.pendingRequests().first().id;
        // The first consume by id succeeds and removes the a request; the second finds nothing and
        // returns false, so only the b request remains.
        QVERIFY(queue.consumeLocalShellRequest(id));
        QVERIFY(!queue.consumeLocalShellRequest(id));
        QCOMPARE(queue.pendingRequests().size(), 1);
        QCOMPARE(queue.pendingRequests().first().url, QUrl::fromLocalFile(m_b));
    }
};

BRISVANE_TEST_MAIN(RequestRouterTest)
#include "tst_requestrouter.moc"
