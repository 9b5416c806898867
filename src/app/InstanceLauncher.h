#pragma once

#include "app/CommandLineRequest.h"

#include <QString>
#include <QTextStream>
#include <QStringList>

#include <optional>

// Decides at start whether this process becomes the running instance or only
// hands its command line to the one already running and ends. At start-up:
//
//     const auto decision = InstanceLauncher::decide(app.arguments(), QDir::currentPath(),
//                                                    InstanceChannel::defaultSocketPath());
//     if (!decision.runAsPrimary)
//         return InstanceLauncher::finish(decision, out, err);
//     // listen on the channel, then serve decision.request through the RequestRouter
class InstanceLauncher
{
public:
    struct Decision
    {
        bool runAsPrimary = false;  // keep running: serve the request here
        int exitCode = 0;           // otherwise: end with this code
        QString message;            // printed when set (to stderr when exitCode != 0)
        CommandLineRequest request; // what the primary instance is to serve
    };

    // Reads the arguments, checks the folders, and tries the running instance
    // on socketPath (none: the runtime folder is unusable, so this process
    // runs on its own). A request without a folder ends with exit code 1 and
    // the no-folder message before anything is sent; bad arguments end with 2.
    static Decision decide(const QStringList& arguments, const QString& workingDirectory,
                           const std::optional<QString>& socketPath,
                           int timeoutMs = 5000);

    // For a process that ends here: prints the decision's message (to err
    // when the exit code is not 0, else to out) and returns the exit code.
    static int finish(const Decision& decision, QTextStream& out, QTextStream& err);
};
