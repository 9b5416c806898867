#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// The outcome of one update check.
struct UpdateCheckResult
{
    enum class Status {
        updateAvailable, // the feed names a newer version
        upToDate,        // the feed's version is this one or older
        failed,          // the feed could not be fetched or read
    };

    Status status = Status::failed;
    QString currentVersion;
    QString latestVersion;    // the feed's version, when it was read
    QUrl releasePage;         // the feed's link; empty unless http or https
    QString errorDescription; // for a failed check
};

Q_DECLARE_METATYPE(UpdateCheckResult)
