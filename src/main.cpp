#include "app/BrisvaneApp.h"
#include "app/InstanceChannel.h"
#include "app/InstanceLauncher.h"
#include "app/UpdateChecker.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    // A later start hands its request to the running instance and ends,
    // before it needs a display.
    const std::optional<QString> socketPath = InstanceChannel::defaultSocketPath();
    const QStringList arguments = argumentsOf(argc, argv);
    InstanceLauncher::Decision decision =
        InstanceLauncher::decide(arguments, QDir::currentPath(), socketPath);
    if (!decision.runAsPrimary)
        return InstanceLauncher::finish(decision, out, err);

    QApplication application(argc, argv);
    // No organisation name: the data folder is ~/.local/share/Brisvane, one
    // level under the desktop's data folder.
    QApplication::setApplicationName(QStringLiteral("Brisvane"));
    QApplication::setApplicationVersion(BrisvaneApp::version());
    QApplication::setDesktopFileName(QStringLiteral("brisvane"));

    InstanceChannel channel(socketPath.value_or(QString()));
    if (socketPath) {
        QString reason;
        if (!channel.listen(&reason)) {
            // Another instance started at the same moment: hand it the request.
            decision = InstanceLauncher::decide(arguments, QDir::currentPath(), socketPath);
            if (!decision.runAsPrimary)
                return InstanceLauncher::finish(decision, out, err);
            err << "Brisvane: other starts of the program cannot reach this one: " << reason << Qt::endl;
        }
    }

    // Scratch copies a killed run left behind; other instances' are too new.
    UserDefaults::standard().removeStaleScratchFiles();
    BrisvaneApp app(UserDefaults::standard());
    app.useStandardSettings();
    QObject::connect(&channel, &InstanceChannel::requestReceived, &app,
                     [&app](const CommandLineRequest& request) { app.handleCommandLine(request); });

    if (const std::optional<QString> problem = app.start(decision.request))
        err << *problem << Qt::endl;
    app.updateChecker().startAutomaticChecks();

    return application.exec();
}
