/*
 * Drives start-up as a chain of queued steps on the main thread. run() numbers a new run;
 * prepareStorage reads the mirroring setting on a worker, configureSync queues openWorkspace, and
 * openWorkspace opens the store on a worker through openOffMainThread. On success, loadData queues
 * finish, which publishes the store, then the snippet store, and emits ready(); any failure goes
 * to fail(). Each continuation compares its run number with m_runNumber, so steps left over from
 * an earlier run do nothing once retry() has started a new one.
 */
#include "app/AppBootstrapper.h"

#include "platform/FutureWatch.h"
#include "model/CommandSnippet.h"
#include "model/ConnectionProfile.h"
#include "model/SnippetsStore.h"
#include "platform/ObjectStoreError.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

// Used when the opener returns a null store, throws something that is neither kind caught below,
// or the worker's future yields no result.
constexpr const char* notOpened = "The data store could not be opened.";

// What the worker hands back from opening the store.
struct OpenOutcome
{
    std::shared_ptr<ObjectStore> store;
    QString error;
};

// Opens the store on a worker thread and hands it to the main thread.
OpenOutcome openOffMainThread(const AppBootstrapper::StoreOpener& opener, bool cloudMirroring, QThread* mainThread)
{
    OpenOutcome outcome;
    try {
        outcome.store = AppBootstrapper::makeModelContainer(opener, cloudMirroring);
        // Qt lets only the object's current thread move it, so the store is pushed to the main
        // thread here, on the worker that made it.
        if (outcome.store && outcome.store->thread() != mainThread)
            outcome.store->moveToThread(mainThread);
        // A null store with no exception still counts as a failure.
        if (!outcome.store)
            outcome.error = QString::fromLatin1(notOpened);
    } catch (const ObjectStoreError& error) {
        outcome.error = error.description();
    } catch (const std::exception& error) {
        outcome.error = QString::fromLocal8Bit(error.what());
    } catch (...) {
        outcome.error = QString::fromLatin1(notOpened);
    }
    return outcome;
}

} // namespace

AppBootstrapper::AppBootstrapper(UserDefaults& defaults, const QString& storeFilePath, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_opener(fileStoreOpener(storeFilePath.isEmpty() ? ObjectStore::defaultFilePath() : storeFilePath))
{
    qRegisterMetaType<BootstrapPhase>();
}

AppBootstrapper::~AppBootstrapper()
{
    // The snippet store works on the object store: it goes first.
    m_snippetsStore.reset();
    m_modelContainer.reset();
}

QList<EntityDescription> AppBootstrapper::schema()
{
    return {ConnectionProfile::entityDescription(), CommandSnippet::entityDescription()};
}

AppBootstrapper::StoreOpener AppBootstrapper::fileStoreOpener(const QString& filePath)
{
    return [filePath](const ObjectStore::OpenOptions& options) {
        auto store = std::make_shared<ObjectStore>(filePath, schema());
        store->open(options);
        return store;
    };
}

void AppBootstrapper::setStoreOpener(StoreOpener opener)
{
    m_opener = std::move(opener);
}

void AppBootstrapper::start()
{
    // A second start() is ignored until retry() clears the flag.
    if (m_hasStarted)
        return;
    m_hasStarted = true;
    run();
}

void AppBootstrapper::retry()
{
    if (!m_initializationError)
        return;
    setInitializationError(std::nullopt);
    setProgress(0.0);
    // The new run number taken in run() makes any step still queued from the failed run return
    // early.
    m_hasStarted = false;
    start();
}

std::shared_ptr<ObjectStore> AppBootstrapper::makeModelContainer(const StoreOpener& opener, bool cloudMirroring)
{
    ObjectStore::OpenOptions options;
    options.cloudMirroring = cloudMirroring;
    try {
        // With mirroring on, any exception falls through to one more attempt with mirroring off.
        // With it off, the exception is rethrown, so there are at most two attempts. For example,
        // mirroring on throws, then local throws: the local error reaches openOffMainThread.
        return opener(options);
    } catch (...) {
        if (!cloudMirroring)
            throw;
    }
    // Mirroring failed, whatever the reason: the local store alone, without a message.
    return makeModelContainer(opener, false);
}

void AppBootstrapper::run()
{
    // Incrementing first makes every closure that captured an earlier number compare unequal.
    const int runNumber = ++m_runNumber;
    inNextTurn(runNumber, [this, runNumber] { prepareStorage(runNumber); });
}

void AppBootstrapper::inNextTurn(int runNumber, std::function<void()> step)
{
    // The queued call runs in a later event-loop turn. That is why each phase's phase and progress
    // signals are delivered before the next step begins.
    QMetaObject::invokeMethod(this, [this, runNumber, step = std::move(step)] {
        if (runNumber == m_runNumber)
            step();
    }, Qt::QueuedConnection);
}

// The worker's results below come back only while this object lives: one
// destroyed during start-up is never called back.

void AppBootstrapper::prepareStorage(int runNumber)
{
    setPhase(BootstrapPhase::preparingStorage);
    setProgress(0.10);
    const QString settingsPath = m_defaults.filePath();
    const QFuture<bool> mirroringSetting = QtConcurrent::run([settingsPath] {
        // A settings object of this thread's own over the same file.
        UserDefaults defaults(settingsPath);
        return defaults.boolValue(QString::fromLatin1(iCloudSyncEnabledKey), false);
    });
    FutureWatch::onFinished(this, mirroringSetting, [this, runNumber](QFuture<bool> done) {
        if (runNumber == m_runNumber)
            configureSync(runNumber, !FutureWatch::failure(done) && done.resultCount() > 0 && done.result());
    });
}

void AppBootstrapper::configureSync(int runNumber, bool cloudMirroring)
{
    setPhase(BootstrapPhase::configuringSync);
    setProgress(0.28);
    inNextTurn(runNumber, [this, runNumber, cloudMirroring] { openWorkspace(runNumber, cloudMirroring); });
}

void AppBootstrapper::openWorkspace(int runNumber, bool cloudMirroring)
{
    setPhase(BootstrapPhase::openingWorkspace);
    setProgress(0.62);
    const QFuture<OpenOutcome> opening =
        QtConcurrent::run([opener = m_opener, cloudMirroring, mainThread = thread()] {
            return openOffMainThread(opener, cloudMirroring, mainThread);
        });
    FutureWatch::onFinished(this, opening, [this, runNumber](QFuture<OpenOutcome> done) {
        if (runNumber != m_runNumber)
            return;
        OpenOutcome outcome;
        // A future that failed or gave no result is reported as notOpened rather than with an
        // empty message.
        if (!FutureWatch::failure(done) && done.resultCount() > 0)
            outcome = done.result();
        else
            outcome.error = QString::fromLatin1(notOpened);
        if (outcome.store)
            loadData(runNumber, outcome.store);
        else
            fail(outcome.error);
    });
}

void AppBootstrapper::loadData(int runNumber, const std::shared_ptr<ObjectStore>& store)
{
    setPhase(BootstrapPhase::loadingData);
    setProgress(0.84);
    // Capturing the shared_ptr keeps the store alive until finish runs, or until the closure is
    // dropped for a stale run.
    inNextTurn(runNumber, [this, store] { finish(store); });
}

void AppBootstrapper::finish(const std::shared_ptr<ObjectStore>& container)
{
    setPhase(BootstrapPhase::finalizing);
    setProgress(0.96);
    // The store is published first. Its signal fires while isReady() is still false, because the
    // snippet store is not yet set.
    m_modelContainer = container;
    Q_EMIT modelContainerChanged();
    // The snippet store is reloaded before it is assigned, so snippetsStore() never returns one
    // that has not loaded.
    auto snippets = std::make_unique<SnippetsStore>(*m_modelContainer);
    snippets->reloadSnippets();
    m_snippetsStore = std::move(snippets);
    Q_EMIT snippetsStoreChanged();
    setProgress(1.0);
    Q_EMIT ready();
}

void AppBootstrapper::fail(const QString& description)
{
    // Phase and progress stay where the run stopped; nothing on disk is touched.
    setInitializationError(QString::fromUtf8(failureText) + QStringLiteral("\n\n") + description);
}

void AppBootstrapper::setPhase(BootstrapPhase phase)
{
    // An unchanged value emits no signal.
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
}

void AppBootstrapper::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

void AppBootstrapper::setInitializationError(const std::optional<QString>& error)
{
    // Compares presence and text, so clearing an already empty error emits nothing.
    if (m_initializationError == error)
        return;
    m_initializationError = error;
    Q_EMIT initializationErrorChanged();
}
