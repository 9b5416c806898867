#pragma once

#include "app/BootstrapPhase.h"
#include "platform/ObjectStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SnippetsStore;
class UserDefaults;

// Opens the program's object store once per run and then makes the snippet
// store on it. Until both are published, windows show the launch placeholder
// with the current phase and progress, or the failure text with a retry.
//
// Published state changes only on the main thread; reading the sync setting
// and opening the store happen on a worker thread. A failure never deletes,
// moves or resets anything on disk.
class AppBootstrapper : public QObject
{
    Q_OBJECT
public:
    // The setting that asks for cloud mirroring; the key keeps its stored name.
    static constexpr const char* iCloudSyncEnabledKey = "iCloudSyncEnabled";
    static constexpr const char* failureText =
        "Your saved workspace could not be opened. Its files have been kept intact.";

    // Opens the store with the given options, on a worker thread; throws
    // ObjectStoreError. The store it returns is handed to the main thread.
    using StoreOpener = std::function<std::shared_ptr<ObjectStore>(const ObjectStore::OpenOptions&)>;

    // Starts nothing. An empty storeFilePath means the standard store file.
    explicit AppBootstrapper(UserDefaults& defaults, const QString& storeFilePath = QString(),
                             QObject* parent = nullptr);
    ~AppBootstrapper() override;

    // The store's record kinds: connection profiles, then command snippets.
    static QList<EntityDescription> schema();
    // The standard way of opening the store file at the path.
    static StoreOpener fileStoreOpener(const QString& filePath);
    // Replaces how the store is opened (before start()).
    void setStoreOpener(StoreOpener opener);

    // Starts the start-up run unless one was started already.
    void start();
    // After a failure: clears it and starts a new run. Does nothing otherwise.
    void retry();

    ObjectStore* modelContainer() const { return m_modelContainer.get(); }
    SnippetsStore* snippetsStore() const { return m_snippetsStore.get(); }
    const std::optional<QString>& initializationError() const { return m_initializationError; }
    BootstrapPhase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    bool hasStarted() const { return m_hasStarted; }
    // Both the store and the snippet store are published.
    bool isReady() const { return m_modelContainer && m_snippetsStore; }

    // Opens the store with cloud mirroring when asked and, should that fail
    // for any reason, once more without; throws the last attempt's error.
    static std::shared_ptr<ObjectStore> makeModelContainer(const StoreOpener& opener, bool cloudMirroring);

Q_SIGNALS:
    void modelContainerChanged();
    void snippetsStoreChanged();
    void initializationErrorChanged();
    void phaseChanged(BootstrapPhase phase);
    void progressChanged(double progress);
    // Both the store and the snippet store are published: windows switch to their content.
    void ready();

private:
    // The start-up run, one method a phase; each published step is its own
    // turn of the main event loop, and a step of an older run does nothing.
    void run();
    void inNextTurn(int runNumber, std::function<void()> step);
    void prepareStorage(int runNumber);
    void configureSync(int runNumber, bool cloudMirroring);
    void openWorkspace(int runNumber, bool cloudMirroring);
    void loadData(int runNumber, const std::shared_ptr<ObjectStore>& store);
    void finish(const std::shared_ptr<ObjectStore>& container);
    void fail(const QString& description);
    void setPhase(BootstrapPhase phase);
    void setProgress(double progress);
    void setInitializationError(const std::optional<QString>& error);

    UserDefaults& m_defaults;
    StoreOpener m_opener;
    std::shared_ptr<ObjectStore> m_modelContainer;
    std::unique_ptr<SnippetsStore> m_snippetsStore;
    std::optional<QString> m_initializationError;
    BootstrapPhase m_phase = BootstrapPhase::preparingStorage;
    double m_progress = 0.0;
    bool m_hasStarted = false;
    int m_runNumber = 0; // continuations of an older run are ignored
};
