#pragma once

#include "app/LocalShellOpenRequest.h"

#include <QObject>
#include <QString>
#include <QVariant>

// The application-level notifier: the four in-process notifications, one
// signal each, emitted on the main thread. There is one instance for the
// program, made at start-up and handed to whoever posts or observes.
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* openNewTabName = "com.brisvane.openNewTab";
    static constexpr const char* openNewConnectionName = "com.brisvane.openNewConnection";
    static constexpr const char* openLocalShellAtFolderName = "com.brisvane.openLocalShellAtFolder";
    static constexpr const char* openLocalShellInNewWindowAtFolderName =
        "com.brisvane.openLocalShellInNewWindowAtFolder";

    explicit AppNotifications(QObject* parent = nullptr);

    // Posts a notification by its name. The two folder notifications need a
    // LocalShellOpenRequest as object; the other two take none. Returns false
    // (and emits nothing) for an unknown name or an object of the wrong kind.
    bool post(const QString& name, const QVariant& object = QVariant());

    void postOpenNewTab();
    void postOpenNewConnection();
    void postOpenLocalShellAtFolder(const LocalShellOpenRequest& request);
    void postOpenLocalShellInNewWindowAtFolder(const LocalShellOpenRequest& request);

Q_SIGNALS:
    void openNewTab();
    void openNewConnection();
    void openLocalShellAtFolder(const LocalShellOpenRequest& request);
    void openLocalShellInNewWindowAtFolder(const LocalShellOpenRequest& request);
};
