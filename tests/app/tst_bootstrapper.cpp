/*
 * Exercises AppBootstrapper's start-up run against real store files in temporary folders, with its
 * store opener wrapped so each open attempt can be seen. A test connects to the progress,
 * container, snippets and ready signals, calls start() or retry(), then lets QTRY turn the event
 * loop until isReady() or initializationError() settles. OpenRecorder sits between the
 * bootstrapper and fileStoreOpener and logs each attempt's cloudMirroring flag and whether it ran
 * on the application's thread. The failure cases compare the folder listing and the blocking
 * file's bytes before and after, so any write by a failed or retried run shows up.
 */
#include "app/AppBootstrapper.h"
#include "model/CommandSnippet.h"
#include "model/SnippetsStore.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Turns a phase into the text used in the recorded event lines; a value outside the five named
// phases falls through the switch to an empty string.
QString phaseName(BootstrapPhase phase)
{
    switch (phase) {
    case BootstrapPhase::preparingStorage: return QStringLiteral("preparingStorage");
    case BootstrapPhase::configuringSync: return QStringLiteral("configuringSync");
    case BootstrapPhase::openingWorkspace: return QStringLiteral("openingWorkspace");
    case BootstrapPhase::loadingData: return QStringLiteral("loadingData");
    case BootstrapPhase::finalizing: return QStringLiteral("finalizing");
    }
    return {};
}

// Returns the whole file, or an empty array if it cannot be opened, so a missing file never equals
// the 5000 bytes written earlier.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps the standard opener, recording each attempt's options and thread.
struct OpenRecorder
{
    // Guards both fields: the wrapped opener writes them on the bootstrapper's worker thread while
    // the test thread reads them through attempts().
    QMutex mutex;
    QList<bool> mirroring;
    // Set once if any attempt runs on qApp's thread and never reset, so a single attempt there is
    // enough to fail the check.
    bool onMainThread = false;

    // The returned opener captures this, so the recorder must stay alive for as long as the
    // bootstrapper can still call it.
    AppBootstrapper::StoreOpener wrap(const QString& path)
    {
        // fileStoreOpener is built once here and captured by value, so every attempt is recorded
        // and then goes to the same path.
        return [this, base = AppBootstrapper::fileStoreOpener(path)](const ObjectStore::OpenOptions& options) {
            {
                QMutexLocker lock(&mutex);
                mirroring.append(options.cloudMirroring);
                if (QThread::currentThread() == qApp->thread())
                    onMainThread = true;
            }
            // Called after the lock's scope has closed, so a slow open does not keep attempts()
            // waiting.
            return base(options);
        };
    }
    // Returns a copy taken under the lock, which can be compared even while a worker is still
    // appending.
    QList<bool> attempts()
    {
        QMutexLocker lock(&mutex);
        return mirroring;
    }
};

} // namespace

// Start-up opens the store off the main thread, publishes its steps in
// order, and on failure keeps every file as it was until a retry succeeds.
class BootstrapperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void publishesStepsInOrderAndLoadsSnippets()
    {
        QTemporaryDir dir;
        const QString storePath = dir.filePath(QStringLiteral("data/Brisvane.sqlite"));
        {
            // One saved snippet from an earlier run.
            ObjectStore earlier(storePath, AppBootstrapper::schema());
            // Opening, inserting and saving through a separate ObjectStore with the same schema()
            // leaves a file the bootstrapper must read back, as "snippets 1" checks below.
            earlier.open();
            earlier.insert(CommandSnippet::create(QStringLiteral("List"), QStringLiteral("ls -la"), {}));
            earlier.save();
        }
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        AppBootstrapper bootstrapper(defaults, storePath);
        OpenRecorder recorder;
        bootstrapper.setStoreOpener(recorder.wrap(storePath));

        QStringList events;
        // Each progress value is paired with the phase current at that moment, so the list shows
        // both the order of the steps and the phase each belongs to.
        connect(&bootstrapper, &AppBootstrapper::progressChanged, this, [&](double progress) {
            events << QStringLiteral("%1 %2").arg(phaseName(bootstrapper.phase())).arg(progress);
        });
        connect(&bootstrapper, &AppBootstrapper::modelContainerChanged, this,
                [&] { events << QStringLiteral("container"); });
        connect(&bootstrapper, &AppBootstrapper::snippetsStoreChanged, this, [&] {
            // Counting snippets inside the handler proves the store is already filled when its
            // signal fires.
            events << QStringLiteral("snippets %1").arg(bootstrapper.snippetsStore()->allSnippets().size());
        });
        int readySignals = 0;
        connect(&bootstrapper, &AppBootstrapper::ready, this, [&] { ++readySignals; });

        // Every window that is shown calls start(); only one run happens.
        bootstrapper.start();
        bootstrapper.start();
        bootstrapper.start();
        // QTRY_VERIFY spins the event loop, and that is what lets the worker's result come back
        // and the remaining signals fire.
        QTRY_VERIFY(bootstrapper.isReady());

        // Progress climbs 0.1, 0.28, 0.62, 0.84, 0.96 with one phase per step; container and
        // snippets are published while still at 0.96, and the last step reaches 1.0 in finalizing,
        // which arg() prints as "1".
        const QStringList expected{
            QStringLiteral("preparingStorage 0.1"), QStringLiteral("configuringSync 0.28"),
            QStringLiteral("openingWorkspace 0.62"), QStringLiteral("loadingData 0.84"),
            QStringLiteral("finalizing 0.96"), QStringLiteral("container"),
            QStringLiteral("snippets 1"), QStringLiteral("finalizing 1"),
        };
        QCOMPARE(events, expected);
        QCOMPARE(readySignals, 1);
        // No sync setting was stored, so the single attempt is made without cloud mirroring.
        QCOMPARE(recorder.attempts(), QList<bool>{false});
        QVERIFY(!recorder.onMainThread);
        QVERIFY(!bootstrapper.initializationError());
        // The container is owned by the main thread even though the opening ran on a worker.
        QCOMPARE(bootstrapper.modelContainer()->thread(), qApp->thread());
        QCOMPARE(bootstrapper.snippetsStore()->allSnippets().first()->content(), QStringLiteral("ls -la"));

        // Ready is final: start() again changes nothing.
        bootstrapper.start();
        // The wait gives a wrongly started second run time to reach the opener before the attempts
        // are counted.
        QTest::qWait(50);
        QCOMPARE(recorder.attempts().size(), 1);
    }

    void mirroringSettingFallsBackSilently_data()
    {
        QTest::addColumn<bool>("syncEnabled");
        QTest::addColumn<QList<bool>>("attempts");
        // With sync on, the first attempt asks for mirroring and a second, plain attempt follows
        // it; with sync off only the plain attempt happens.
        QTest::newRow("sync on: two attempts") << true << QList<bool>{true, false};
        QTest::newRow("sync off: one attempt") << false << QList<bool>{false};
    }

    void mirroringSettingFallsBackSilently()
    {
        QFETCH(bool, syncEnabled);
        QFETCH(QList<bool>, attempts);
        QTemporaryDir dir;
        const QString storePath = dir.filePath(QStringLiteral("Brisvane.sqlite"));
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        defaults.setBool(QString::fromLatin1(AppBootstrapper::iCloudSyncEnabledKey), syncEnabled);
        AppBootstrapper bootstrapper(defaults, storePath);
        OpenRecorder recorder;
        bootstrapper.setStoreOpener(recorder.wrap(storePath));
        bootstrapper.start();
        QTRY_VERIFY(bootstrapper.isReady());
        QCOMPARE(recorder.attempts(), attempts);
        // The fallback to the plain attempt leaves no error behind.
        QVERIFY(!bootstrapper.initializationError());
        // The setting keeps its value for the next launch.
        QCOMPARE(defaults.boolValue(QString::fromLatin1(AppBootstrapper::iCloudSyncEnabledKey)), syncEnabled);
    }

    void unopenableStoreFailsKeepsFilesAndRetries_data()
    {
        QTest::addColumn<bool>("syncEnabled");
        QTest::addColumn<QString>("blocker"); // relative to the temporary folder
        QTest::addColumn<QString>("storePath");
        // The first two rows put the bytes where the store file goes; the third puts them where
        // its folder must be, so that folder cannot be created.
        QTest::newRow("not a database") << false << QStringLiteral("Brisvane.sqlite")
                                        << QStringLiteral("Brisvane.sqlite");
        QTest::newRow("not a database, sync on") << true << QStringLiteral("Brisvane.sqlite")
                                                 << QStringLiteral("Brisvane.sqlite");
        QTest::newRow("folder is a file") << false << QStringLiteral("data")
                                          << QStringLiteral("data/Brisvane.sqlite");
    }

    void unopenableStoreFailsKeepsFilesAndRetries()
    {
        QFETCH(bool, syncEnabled);
        QFETCH(QString, blocker);
        QFETCH(QString, storePath);
        QTemporaryDir dir;
        QByteArray garbage;
        // Builds 5000 bytes of fixed, varied content that no store can read, kept so the file can
        // be compared afterwards.
        for (int i = 0; i < 5000; ++i)
            garbage.append(char((i * 7919) % 251));
        {
            QFile file(dir.filePath(blocker));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }

        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        defaults.setBool(QString::fromLatin1(AppBootstrapper::iCloudSyncEnabledKey), syncEnabled);
        // Writing the settings now puts their file into the listing taken next, so the only
        // differences that can show up later are files a run creates.
        defaults.sync();
        // Hidden adds dot-files to the listing, so they are compared too.
        const QStringList filesWithSettings = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        AppBootstrapper bootstrapper(defaults, dir.filePath(storePath));
        OpenRecorder recorder;
        bootstrapper.setStoreOpener(recorder.wrap(dir.filePath(storePath)));
        bootstrapper.start();
        QTRY_VERIFY(bootstrapper.initializationError().has_value());

        const QString prefix = QString::fromUtf8(AppBootstrapper::failureText) + QStringLiteral("\n\n");
        QVERIFY(bootstrapper.initializationError()->startsWith(prefix));
        // Something must follow the blank line: the failure's own description.
        QVERIFY(bootstrapper.initializationError()->size() > prefix.size());
        // The description is the last attempt's: never the mirroring one.
        QVERIFY(!bootstrapper.initializationError()->contains(QStringLiteral("mirroring")));
        // With sync on both attempts fail, and the error text must come from the second, plain
        // one.
        const QList<bool> expectedAttempts = syncEnabled ? QList<bool>{true, false} : QList<bool>{false};
        QCOMPARE(recorder.attempts(), expectedAttempts);
        // A failed run stays at the step that failed, opening the workspace at 0.62, and publishes
        // nothing.
        QCOMPARE(bootstrapper.phase(), BootstrapPhase::openingWorkspace);
        QCOMPARE(bootstrapper.progress(), 0.62);
        QVERIFY(!bootstrapper.modelContainer());
        QVERIFY(!bootstrapper.snippetsStore());
        // hasStarted() stays true after a failure, which is why the start() below is refused.
        QVERIFY(bootstrapper.hasStarted());

        // Nothing on disk was touched.
        QCOMPARE(readAll(dir.filePath(blocker)), garbage);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), filesWithSettings);

        // A failure is left only by retry(): start() does nothing.
        bootstrapper.start();
        QTest::qWait(50);
        QCOMPARE(recorder.attempts().size(), syncEnabled ? 2 : 1);

        // The user moves the file aside; "Try Again" clears the text and the
        // progress at once, and the new run opens a fresh store.
        QVERIFY(QFile::rename(dir.filePath(blocker), dir.filePath(blocker + QStringLiteral(".kept"))));
        QList<BootstrapPhase> phases;
        // Connected just before retry(), so the first phase recorded belongs to the new run.
        connect(&bootstrapper, &AppBootstrapper::phaseChanged, this, [&](BootstrapPhase p) { phases << p; });
        bootstrapper.retry();
        // Checked right after retry() returns, before any event runs: the error and the progress
        // are cleared synchronously.
        QVERIFY(!bootstrapper.initializationError());
        QCOMPARE(bootstrapper.progress(), 0.0);
        QTRY_VERIFY(bootstrapper.isReady());
        QCOMPARE(phases.first(), BootstrapPhase::preparingStorage);
        QVERIFY(!bootstrapper.initializationError());
        // The moved file is left untouched by the successful run.
        QCOMPARE(readAll(dir.filePath(blocker + QStringLiteral(".kept"))), garbage);
    }

    void retryOutsideFailureDoesNothing()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        AppBootstrapper bootstrapper(defaults, dir.filePath(QStringLiteral("Brisvane.sqlite")));
        OpenRecorder recorder;
        bootstrapper.setStoreOpener(recorder.wrap(dir.filePath(QStringLiteral("Brisvane.sqlite"))));
        // Before any start there is no failure, so retry() starts nothing, as hasStarted() shows
        // after the wait.
        bootstrapper.retry();
        QTest::qWait(50);
        QVERIFY(!bootstrapper.hasStarted());
        bootstrapper.start();
        // A retry during a running start is ignored: only one attempt reaches the opener.
        bootstrapper.retry(); // while running
        QTRY_VERIFY(bootstrapper.isReady());
        QCOMPARE(recorder.attempts().size(), 1);
    }

    void destroyedWhileTheStoreOpensIsNeverCalledBack()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        const QString storePath = dir.filePath(QStringLiteral("Brisvane.sqlite"));
        auto bootstrapper = std::make_unique<AppBootstrapper>(defaults, storePath);
        // The opener holds the worker until the bootstrapper is gone.
        QSemaphore entered;
        // entered tells the test that the worker is inside the opener; release lets the worker go
        // on.
        QSemaphore release;
        // The semaphores are captured by reference; they outlive the worker because the test waits
        // for the thread pool before it returns.
        bootstrapper->setStoreOpener([&entered, &release, base = AppBootstrapper::fileStoreOpener(storePath)](
                                         const ObjectStore::OpenOptions& options) {
            entered.release();
            // The bounded wait keeps the worker from hanging for ever if the test stops before
            // releasing it.
            release.tryAcquire(1, 10000);
            return base(options);
        });
        int readyCount = 0;
        connect(bootstrapper.get(), &AppBootstrapper::ready, this, [&readyCount] { ++readyCount; });
        bootstrapper->start();
        // Waits until the open is under way, so that the reset below lands in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(entered.available() > 0, 10000);

        // Destroys the bootstrapper while its worker is still held inside the opener.
        bootstrapper.reset();
        release.release();
        // The worker finishes and its result has nobody to go to.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        // Delivers any result the worker posted, so a late ready would be counted before the
        // check.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(readyCount, 0);
    }
};

BRISVANE_TEST_MAIN(BootstrapperTest)
#include "tst_bootstrapper.moc"
