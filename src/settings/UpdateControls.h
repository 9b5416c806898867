#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// What the General tab drives of the program's update checker; the
// application hands one in. The checker compares the running version with
// the version named by a feed and links to the release page: it downloads
// and installs nothing.
class UpdateControls : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // When the last check completed; none before the first.
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    // The feed's address as stored (empty: none).
    virtual QString feedAddress() const = 0;
    virtual void setFeedAddress(const QString& address) = 0;
    // A check the user asked for; its outcome is shown by the application.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void lastUpdateCheckDateChanged();
};
