#pragma once

#include <QUrl>

// What the application-level request router needs of one main window.
class MainWindowTarget
{
public:
    virtual ~MainWindowTarget() = default;

    // Shows the window's new-connection sheet.
    virtual void showNewConnectionSheet() = 0;
    // Opens a local-shell tab whose working directory is the folder.
    virtual void openLocalShell(const QUrl& folder) = 0;
    // Raises and activates the window.
    virtual void bringToFront() = 0;
};
