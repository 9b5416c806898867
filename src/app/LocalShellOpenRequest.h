#pragma once

#include <QMetaType>
#include <QUrl>
#include <QUuid>

// A request to open a local shell at a folder, from the file manager or the
// command line. The folder reaches the shell only as its working directory.
struct LocalShellOpenRequest
{
    QUuid id;                // identity of the request; a fresh random UUID each
    QUrl url;                // the folder, as a file URL
    bool openWindow = false; // true: in a new window; false: in a new tab

    static LocalShellOpenRequest make(const QString& folderPath, bool openWindow)
    {
        return {QUuid::createUuid(), QUrl::fromLocalFile(folderPath), openWindow};
    }

    friend bool operator==(const LocalShellOpenRequest&, const LocalShellOpenRequest&) = default;
};

Q_DECLARE_METATYPE(LocalShellOpenRequest)
