/*
 * Filters requested paths to existing folders and keeps the resulting local-shell requests in
 * memory until a window consumes one by identifier or takes them all. Every request passes through
 * enqueueLocalShellRequest, which appends before announcing, so a listener reacting to the
 * announcement already finds it pending.
 */
#include "app/FolderRequestQueue.h"

#include "app/AppNotifications.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

FolderRequestQueue::FolderRequestQueue(AppNotifications& notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
{
}

QStringList FolderRequestQueue::existingFolders(const QStringList& paths)
{
    QStringList folders;
    for (const QString& path : paths) {
        // Relative paths are skipped rather than resolved, since no working directory is known
        // here.
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            continue;
        if (QFileInfo(path).isDir())
            folders.append(QDir::cleanPath(path));
    }
    return folders;
}

std::optional<QString> FolderRequestQueue::handleFolderAction(const QStringList& paths, bool openWindow)
{
    const QStringList folders = existingFolders(paths);
    if (folders.isEmpty())
        return QString::fromUtf8(noFolderMessage);
    // Only the first existing folder is used; the rest are dropped.
    enqueueLocalShellRequest(LocalShellOpenRequest::make(folders.first(), openWindow));
    return std::nullopt;
}

int FolderRequestQueue::openFolders(const QStringList& paths)
{
    const QStringList folders = existingFolders(paths);
    for (const QString& folder : folders)
        enqueueLocalShellRequest(LocalShellOpenRequest::make(folder, false));
    return int(folders.size());
}

void FolderRequestQueue::enqueueLocalShellRequest(const LocalShellOpenRequest& request)
{
    m_pending.append(request);
    if (request.openWindow)
        m_notifications.postOpenLocalShellInNewWindowAtFolder(request);
    else
        m_notifications.postOpenLocalShellAtFolder(request);
}

bool FolderRequestQueue::consumeLocalShellRequest(const QUuid& id)
{
    // A linear search; consuming the same identifier twice returns false the second time.
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).id == id) {
            m_pending.removeAt(i);
            return true;
        }
    }
    return false;
}

QList<LocalShellOpenRequest> FolderRequestQueue::takeAllPendingRequests()
{
    // Returns the old list and leaves an empty one in its place.
    return std::exchange(m_pending, {});
}
