#pragma once

#include "app/LocalShellOpenRequest.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <optional>

class AppNotifications;

// The queue of folder requests. The file manager's "Open in Brisvane"
// actions and folders opened with the program (both arrive through the
// command line, see CommandLineRequest) become LocalShellOpenRequests that
// wait here until a main window takes them; each is announced through
// AppNotifications right after it is queued. The queue lives in memory only,
// on the main thread, for the life of the program.
class FolderRequestQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* noFolderMessage =
        "Brisvane could not find a folder in the file manager selection.";

    explicit FolderRequestQueue(AppNotifications& notifications, QObject* parent = nullptr);

    // The paths that name an existing folder, in the given order; duplicates
    // are kept. Only absolute paths count: a relative one has no meaning here.
    static QStringList existingFolders(const QStringList& paths);

    // The "new tab" / "new window" actions of the file manager: queues one
    // request for the first existing folder among the paths (the others are
    // ignored). Without any folder nothing is queued and the returned text
    // says so.
    std::optional<QString> handleFolderAction(const QStringList& paths, bool openWindow);

    // Folders opened with the program: one tab request per existing folder,
    // each announced right after it is queued; anything else is skipped
    // without a message. Returns how many were queued.
    int openFolders(const QStringList& paths);

    // Appends the request and announces it (openLocalShellInNewWindowAtFolder
    // when it wants a window, openLocalShellAtFolder otherwise).
    void enqueueLocalShellRequest(const LocalShellOpenRequest& request);

    // Removes the pending request with this identifier; true when one was
    // found and removed.
    bool consumeLocalShellRequest(const QUuid& id);

    // Takes every pending request, in arrival order, leaving the queue empty.
    QList<LocalShellOpenRequest> takeAllPendingRequests();

    const QList<LocalShellOpenRequest>& pendingRequests() const { return m_pending; }

private:
    AppNotifications& m_notifications;
    QList<LocalShellOpenRequest> m_pending;
};
