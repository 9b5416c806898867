/*
 * Turns notifications into signals: callers either post by name with an optional QVariant payload
 * or call the typed post methods. Each post method does nothing but emit its matching signal.
 */
#include "app/AppNotifications.h"

AppNotifications::AppNotifications(QObject* parent)
    : QObject(parent)
{
    // Registers the request type so it can travel in a QVariant and through queued signal
    // connections.
    qRegisterMetaType<LocalShellOpenRequest>();
}

bool AppNotifications::post(const QString& name, const QVariant& object)
{
    if (name == QLatin1String(openNewTabName) && !object.isValid()) {
        postOpenNewTab();
        return true;
    }
    if (name == QLatin1String(openNewConnectionName) && !object.isValid()) {
        postOpenNewConnection();
        return true;
    }
    // A payload on a no-object name, or any unknown name, ends up here: anything but a
    // LocalShellOpenRequest is refused.
    if (object.metaType() != QMetaType::fromType<LocalShellOpenRequest>())
        return false;
    const auto request = object.value<LocalShellOpenRequest>();
    if (name == QLatin1String(openLocalShellAtFolderName)) {
        postOpenLocalShellAtFolder(request);
        return true;
    }
    if (name == QLatin1String(openLocalShellInNewWindowAtFolderName)) {
        postOpenLocalShellInNewWindowAtFolder(request);
        return true;
    }
    return false;
}

void AppNotifications::postOpenNewTab()
{
    Q_EMIT openNewTab();
}

void AppNotifications::postOpenNewConnection()
{
    Q_EMIT openNewConnection();
}

void AppNotifications::postOpenLocalShellAtFolder(const LocalShellOpenRequest& request)
{
    Q_EMIT openLocalShellAtFolder(request);
}

void AppNotifications::postOpenLocalShellInNewWindowAtFolder(const LocalShellOpenRequest& request)
{
    Q_EMIT openLocalShellInNewWindowAtFolder(request);
}
