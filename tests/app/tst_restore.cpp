// Session restore across windows: the application stores the sessions of
// all its windows together, so after a restart every window's sessions are
// offered, once, in the first window.

#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "model/ConnectionProfile.h"
#include "model/UuidText.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList idsOf(const QList<ConnectionProfilePtr>& profiles)
{
    QStringList ids;
    for (const ConnectionProfilePtr& profile : profiles)
        ids.append(uuidText(profile->id()));
    return ids;
}

QStringList sessionProfileIDs(const SessionManagerViewModel& manager)
{
    QStringList ids;
    for (TerminalSession* session : manager.sessions())
        ids.append(uuidText(session->profile()->id()));
    return ids;
}

} // namespace

class RestoreTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_settingsFile;
    QString m_storeFile;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrisvaneApp> m_app;

    // Starts the program again over the same settings file and store, as a
    // new process would: settings read afresh from the file.
    void restart()
    {
        m_app.reset();
        m_defaults.reset();
        m_defaults = std::make_unique<UserDefaults>(m_settingsFile);
        BrisvaneApp::Options options;
        options.storeFilePath = m_storeFile;
        m_app = std::make_unique<BrisvaneApp>(*m_defaults, options);
    }

    MainWindow* openReadyWindow()
    {
        MainWindow* window = m_app->openWindow();
        m_app->bootstrapper().start();
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(window->rootView(), 10000);
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }();
        return window;
    }

    // Moves the activation directly: the sessions' own notices (their
    // servers cannot be reached here) may take it at any moment otherwise.
    static void activate(MainWindow* window)
    {
        QApplication::setActiveWindow(window);
        QCOMPARE(QApplication::activeWindow(), window);
        QVERIFY(window->isActiveWindow());
    }

    static QAbstractButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    QStringList storedList() const
    {
        return m_defaults->stringListValue(SessionManagerViewModel::persistedSessionsKey);
    }

private Q_SLOTS:
    void init()
    {
        static int run = 0;
        ++run;
        m_settingsFile = m_dir.filePath(QStringLiteral("settings-%1.conf").arg(run));
        m_storeFile = m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(run));
    }

    void cleanup()
    {
        m_app.reset();
        m_defaults.reset();
    }

    void bothWindowsSessionsAreOfferedAfterARestart()
    {
        restart();
        MainWindow* first = openReadyWindow();
        MainWindow* second = openReadyWindow();
        ObjectStore* store = m_app->bootstrapper().modelContainer();
        QList<ConnectionProfilePtr> saved;
        for (int i = 0; i < 3; ++i) {
            auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Server %1").arg(i),
                                                     QStringLiteral("192.0.2.%1").arg(i + 1), 22,
                                                     QStringLiteral("admin"), AuthType::password);
            store->insert(profile);
            saved.append(profile);
        }
        store->save();
        QTRY_COMPARE(first->rootView()->allProfiles().size(), 3);
        const QStringList queryOrder = idsOf(first->rootView()->allProfiles());

        // The first window shows the last two profiles, the second the first.
        first->sessionManager().openSession(saved[2]);
        first->sessionManager().openSession(saved[1]);
        second->sessionManager().openSession(saved[0]);
        const QStringList all = sessionProfileIDs(first->sessionManager())
                                + sessionProfileIDs(second->sessionManager());
        QCOMPARE(m_app->sessionProfileIDs(), all);

        // Whichever window becomes inactive, the stored list holds both
        // windows' sessions in window order.
        activate(first);
        activate(second);
        QCOMPARE(storedList(), all);
        activate(first);
        QCOMPARE(storedList(), all);

        // A window without sessions of its own stores everybody's too.
        MainWindow* third = openReadyWindow();
        activate(third);
        activate(first);
        QCOMPARE(storedList(), all);
        third->close();
        QTRY_COMPARE(m_app->mainWindows().size(), 2);
        QCOMPARE(storedList(), all);

        // Quitting stores once, before the windows close their sessions.
        m_app->quit();
        QCOMPARE(storedList(), all);

        restart();
        QCOMPARE(storedList(), all);
        MainWindow* restored = openReadyWindow();
        QTRY_VERIFY(restored->rootView()->restorePrompt());
        QMessageBox* prompt = restored->rootView()->restorePrompt();
        QCOMPARE(prompt->text(), QStringLiteral("Restore Sessions?"));
        QCOMPARE(prompt->informativeText(), QStringLiteral("Restore 3 sessions from your last session?"));
        QCOMPARE(prompt->windowModality(), Qt::WindowModal);
        QVERIFY(prompt->isVisible());
        // The list was taken: nothing is left to offer.
        QVERIFY(storedList().isEmpty());

        // A second window made no offer of its own.
        MainWindow* another = openReadyWindow();
        QVERIFY(!another->rootView()->restorePrompt());
        QVERIFY(!another->sessionManager().showRestoreConfirmation());

        QAbstractButton* restore = button(prompt, QStringLiteral("Restore"));
        QVERIFY(restore);
        QVERIFY(button(prompt, QStringLiteral("Skip")));
        restore->click();
        // Each profile once, in the order of the profile query.
        QCOMPARE(sessionProfileIDs(restored->sessionManager()), queryOrder);
        QTRY_VERIFY(!restored->rootView()->restorePrompt());
        QVERIFY(!restored->sessionManager().showRestoreConfirmation());
        QCOMPARE(another->sessionManager().sessions().size(), 0);
    }

    void closingAWindowStoresItsSessionsFirst()
    {
        restart();
        MainWindow* first = openReadyWindow();
        MainWindow* second = openReadyWindow();
        ObjectStore* store = m_app->bootstrapper().modelContainer();
        auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Only"),
                                                 QStringLiteral("192.0.2.9"), 22, QStringLiteral("admin"),
                                                 AuthType::password);
        store->insert(profile);
        store->save();
        second->sessionManager().openSession(profile);
        activate(first);
        m_defaults->remove(SessionManagerViewModel::persistedSessionsKey);

        QVERIFY(second->close());
        QCOMPARE(storedList(), QStringList{uuidText(profile->id())});

        // "Skip" opens nothing and leaves nothing to offer later. Leaving
        // the window before the workspace has opened keeps the list.
        restart();
        MainWindow* restored = m_app->openWindow();
        QApplication::setActiveWindow(restored);
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!restored->isActiveWindow());
        QCOMPARE(storedList(), QStringList{uuidText(profile->id())});
        m_app->bootstrapper().start();
        QTRY_VERIFY_WITH_TIMEOUT(restored->rootView(), 10000);
        QTRY_VERIFY(restored->rootView()->restorePrompt());
        QCOMPARE(restored->rootView()->restorePrompt()->informativeText(),
                 QStringLiteral("Restore 1 session from your last session?"));
        button(restored->rootView()->restorePrompt(), QStringLiteral("Skip"))->click();
        QCOMPARE(restored->sessionManager().sessions().size(), 0);
        QVERIFY(!restored->sessionManager().showRestoreConfirmation());
        QVERIFY(storedList().isEmpty());
    }

    void profilesArrivingLaterBringTheOffer()
    {
        restart();
        const QUuid id = QUuid::createUuid();
        m_defaults->setStringList(SessionManagerViewModel::persistedSessionsKey,
                                  {QStringLiteral("not-an-id"), uuidText(id)});
        MainWindow* window = openReadyWindow();
        QVERIFY(window->rootView()->allProfiles().isEmpty());
        QVERIFY(!window->rootView()->restorePrompt());
        // Nothing was read while there were no profiles.
        QCOMPARE(storedList().size(), 2);

        ObjectStore* store = m_app->bootstrapper().modelContainer();
        store->insert(ConnectionProfile::create(id, QStringLiteral("Later"), QStringLiteral("192.0.2.7"), 22,
                                                QStringLiteral("admin"), AuthType::password));
        store->save();
        QTRY_VERIFY(window->rootView()->restorePrompt());
        QCOMPARE(window->rootView()->restorePrompt()->informativeText(),
                 QStringLiteral("Restore 1 session from your last session?"));
        button(window->rootView()->restorePrompt(), QStringLiteral("Restore"))->click();
        QCOMPARE(sessionProfileIDs(window->sessionManager()), QStringList{uuidText(id)});

        // A window shown later in the same run makes no offer, and neither
        // do further profiles: the list stays for the next start.
        m_defaults->setStringList(SessionManagerViewModel::persistedSessionsKey, {uuidText(id)});
        MainWindow* second = openReadyWindow();
        QVERIFY(!second->rootView()->offersRestore());
        store->insert(ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Another"),
                                                QStringLiteral("192.0.2.8"), 22, QStringLiteral("admin"),
                                                AuthType::password));
        store->save();
        QTRY_COMPARE(second->rootView()->allProfiles().size(), 2);
        QVERIFY(!second->rootView()->restorePrompt());
        QVERIFY(!second->sessionManager().showRestoreConfirmation());
        QCOMPARE(storedList(), QStringList{uuidText(id)});
    }

    // New Window while the first window has sessions: leaving the first
    // window stores its sessions, and the new window must not offer them
    // again (a restore would open each a second time).
    void newWindowOffersNothing()
    {
        restart();
        MainWindow* first = openReadyWindow();
        ObjectStore* store = m_app->bootstrapper().modelContainer();
        QList<ConnectionProfilePtr> saved;
        for (int i = 0; i < 2; ++i) {
            auto profile = ConnectionProfile::create(QUuid::createUuid(), QStringLiteral("Server %1").arg(i),
                                                     QStringLiteral("192.0.2.%1").arg(i + 20), 22,
                                                     QStringLiteral("admin"), AuthType::password);
            store->insert(profile);
            saved.append(profile);
        }
        store->save();
        QTRY_COMPARE(first->rootView()->allProfiles().size(), 2);
        first->sessionManager().openSession(saved[0]);
        first->sessionManager().openSession(saved[1]);
        // The user was elsewhere for a moment: leaving the window stored
        // its sessions, as the list for the next start.
        activate(first);
        QApplication::setActiveWindow(nullptr);
        QCOMPARE(storedList().size(), 2);
        activate(first);

        m_app->openNewWindow();
        QCOMPARE(m_app->mainWindows().size(), 2);
        MainWindow* second = m_app->mainWindows().constLast();
        QTRY_VERIFY_WITH_TIMEOUT(second->rootView(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        activate(second);
        QCOMPARE(storedList().size(), 2);
        QTest::qWait(50);
        QVERIFY(!second->rootView()->restorePrompt());
        QVERIFY(!second->sessionManager().showRestoreConfirmation());
        QCOMPARE(second->sessionManager().sessions().size(), 0);
        QCOMPARE(first->sessionManager().sessions().size(), 2);
        // The list still waits for the next start.
        QCOMPARE(storedList().size(), 2);
    }

    void restoreMessage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << 1 << QStringLiteral("Restore 1 session from your last session?");
        QTest::newRow("two") << 2 << QStringLiteral("Restore 2 sessions from your last session?");
        QTest::newRow("twelve") << 12 << QStringLiteral("Restore 12 sessions from your last session?");
    }

    void restoreMessage()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        QCOMPARE(RootView::restoreMessage(count), message);
    }
};

BRISVANE_TEST_MAIN(RestoreTest)
#include "tst_restore.moc"
