#pragma once

#include "app/UpdateCheckResult.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class UserDefaults;

// Tells whether a newer version of the program exists. It fetches one small
// feed over HTTP(S) and compares versions; it downloads and runs nothing.
//
// The feed is one JSON object in UTF-8, at most maxFeedSize bytes:
//
//     {"version": "1.4.2", "url": "https://example.org/brisvane/releases/1.4.2"}
//
// "version" is whole numbers separated by dots (missing parts count as 0, so
// "1.4" equals "1.4.0"); "url" is the page of that release, shown only when
// it is an http or https link. Other members are ignored.
//
// Settings (user defaults): the feed address under "updates.feedURL" (http
// or https; without one no check can run), automatic checks under
// "updates.automaticChecks" (default on, at most one a day) and the time of
// the last completed check under "updates.lastCheckDate".
class UpdateChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    static constexpr const char* feedUrlKey = "updates.feedURL";
    static constexpr const char* automaticChecksKey = "updates.automaticChecks";
    static constexpr const char* lastCheckDateKey = "updates.lastCheckDate";
    static constexpr qint64 automaticCheckIntervalSeconds = 24 * 60 * 60;
    static constexpr qsizetype maxFeedSize = 64 * 1024;
    static constexpr int transferTimeoutMs = 15000;

    UpdateChecker(UserDefaults& defaults, const QString& currentVersion, QObject* parent = nullptr);
    ~UpdateChecker() override;

    QString currentVersion() const { return m_currentVersion; }

    // A check can start now: a usable feed address is set and no check runs.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    // The feed address from the settings; empty when unset or not http(s).
    QUrl feedUrl() const;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);

    // When the last check completed (successful or not); none before the first.
    std::optional<QDateTime> lastUpdateCheckDate() const;

    // A check the user asked for. The future finishes on the main thread
    // (also with a failed result when no check can start now).
    QFuture<UpdateCheckResult> checkForUpdates();

    // An automatic check, when they are on and the last check is a day old
    // or more. Returns whether one started.
    bool checkInBackgroundIfDue();

    // Checks now when due, then again whenever the next check falls due,
    // while the program runs.
    void startAutomaticChecks();

    // The clock used for the daily rule (tests move it).
    void setClock(std::function<QDateTime()> clock);

    // -1, 0 or 1 as a is older than, equal to or newer than b; none when
    // either is not a version.
    static std::optional<int> compareVersions(const QString& a, const QString& b);

    // Reads a feed's bytes against the running version.
    static UpdateCheckResult evaluateFeed(const QByteArray& feed, const QString& currentVersion);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool on);
    void lastUpdateCheckDateChanged();
    // Every completed check; userInitiated is false for automatic checks.
    void checkFinished(const UpdateCheckResult& result, bool userInitiated);

private:
    QFuture<UpdateCheckResult> fetch(bool userInitiated);
    void finishCheck(const UpdateCheckResult& result, bool userInitiated);
    void updateCanCheck();
    void scheduleNextAutomaticCheck();
    QDateTime now() const;

    UserDefaults& m_defaults;
    QString m_currentVersion;
    QNetworkAccessManager* m_network = nullptr;
    QTimer m_automaticTimer;
    std::function<QDateTime()> m_clock;
    bool m_checking = false;
    bool m_canCheckForUpdates = false;
    bool m_automaticChecksStarted = false;
};
