#pragma once

#include "app/CommandLineRequest.h"
#include "app/LocalShellOpenRequest.h"

#include <QObject>

#include <optional>

class AppNotifications;
class FolderRequestQueue;
class MainWindowTarget;
class WindowRegistry;

// Serves every application-level request exactly once, whatever the number
// of open main windows:
// - "new tab" and "new connection" show the new-connection sheet of the
//   active (or last active) main window; with no main window they do nothing;
// - a folder request for a tab is taken off the queue by that window, which
//   comes to the front and opens a local shell at the folder; with no main
//   window it stays queued;
// - a folder request for a new window opens exactly one new window, which
//   takes the queued requests when it comes on screen (windowShown()).
class RequestRouter : public QObject
{
    Q_OBJECT
public:
    RequestRouter(AppNotifications& notifications, FolderRequestQueue& queue, WindowRegistry& windows,
                  QObject* parent = nullptr);

    // A main window came on screen: it takes every queued folder request, in
    // queue order, and opens a local shell for each.
    void windowShown(MainWindowTarget& window);

    // A command line of this or of a later start of the program (already
    // checked): queues its folders, or opens a window when it names none.
    // Returns the text for the user when it cannot be served.
    std::optional<QString> handleCommandLine(const CommandLineRequest& request);

private:
    void onNewConnectionRequested();
    void onFolderForTab(const LocalShellOpenRequest& request);
    void onFolderForWindow(const LocalShellOpenRequest& request);

    FolderRequestQueue& m_queue;
    WindowRegistry& m_windows;
};
