#pragma once

#include <QMetaType>

// The five steps of start-up, in order, as the bootstrapper publishes them
// and the launch placeholder shows them.
enum class BootstrapPhase {
    preparingStorage,
    configuringSync,
    openingWorkspace,
    loadingData,
    finalizing,
};

Q_DECLARE_METATYPE(BootstrapPhase)
