/*
 * Routes application notifications and command lines to main windows through the window registry
 * and the folder request queue. Folder requests stay in the queue until a window either consumes
 * one by id or takes them all when it comes on screen, so each is opened once, by whichever path
 * reaches it first.
 */
#include "app/RequestRouter.h"

#include "app/AppNotifications.h"
#include "app/FolderRequestQueue.h"
#include "app/MainWindowTarget.h"
#include "app/WindowRegistry.h"

#include <algorithm>

RequestRouter::RequestRouter(AppNotifications& notifications, FolderRequestQueue& queue, WindowRegistry& windows,
                             QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_windows(windows)
{
    // Both signals lead to the same slot, so a new tab and a new connection look the same to the
    // windows.
    connect(&notifications, &AppNotifications::openNewTab, this, &RequestRouter::onNewConnectionRequested);
    connect(&notifications, &AppNotifications::openNewConnection, this,
            &RequestRouter::onNewConnectionRequested);
    connect(&notifications, &AppNotifications::openLocalShellAtFolder, this, &RequestRouter::onFolderForTab);
    connect(&notifications, &AppNotifications::openLocalShellInNewWindowAtFolder, this,
            &RequestRouter::onFolderForWindow);
}

void RequestRouter::windowShown(MainWindowTarget& window)
{
    // Taking them all empties the queue, so a second window shown right after finds nothing to
    // open.
    const QList<LocalShellOpenRequest> requests = m_queue.takeAllPendingRequests();
    for (const LocalShellOpenRequest& request : requests) {
        window.bringToFront();
        window.openLocalShell(request.url);
    }
}

std::optional<QString> RequestRouter::handleCommandLine(const CommandLineRequest& request)
{
    switch (request.action) {
    case CommandLineRequest::Action::openWindow:
        m_windows.openNewWindow();
        return std::nullopt;
    case CommandLineRequest::Action::openFolders:
        // openFolders reports how many folders it queued; zero means none of the given folders
        // could be used.
        if (m_queue.openFolders(request.folders) == 0)
            return QString::fromUtf8(FolderRequestQueue::noFolderMessage);
        return std::nullopt;
    case CommandLineRequest::Action::newTab:
        return m_queue.handleFolderAction(request.folders, false);
    case CommandLineRequest::Action::newWindow:
        return m_queue.handleFolderAction(request.folders, true);
    }
    // Reached only for an action value outside the enum.
    return std::nullopt;
}

void RequestRouter::onNewConnectionRequested()
{
    if (MainWindowTarget* window = m_windows.activeOrLastActiveWindow())
        window->showNewConnectionSheet();
}

void RequestRouter::onFolderForTab(const LocalShellOpenRequest& request)
{
    MainWindowTarget* window = m_windows.activeOrLastActiveWindow();
    if (!window)
        return; // stays queued for the next window that comes on screen
    if (!m_queue.consumeLocalShellRequest(request.id))
        return; // already taken
    window->bringToFront();
    window->openLocalShell(request.url);
}

void RequestRouter::onFolderForWindow(const LocalShellOpenRequest& request)
{
    const auto& pending = m_queue.pendingRequests();
    // Opens a window only while the request is still queued; that window then receives it in
    // windowShown(), when it comes on screen.
    const bool queued = std::any_of(pending.begin(), pending.end(),
                                    [&](const LocalShellOpenRequest& r) { return r.id == request.id; });
    if (queued)
        m_windows.openNewWindow();
}
