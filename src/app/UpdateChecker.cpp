/*
 * Checks a JSON update feed for a newer version, either on request or automatically on a timer.
 * fetch() makes one bounded GET at a time, evaluateFeed() turns the body into a result, and
 * finishCheck() records the time, reports the result and schedules the next automatic check. The
 * feed URL, the automatic-check switch and the last check time all live in the user defaults,
 * which the checker watches. m_checking and the feed URL together decide canCheckForUpdates, which
 * is reported only when it changes.
 */
#include "app/UpdateChecker.h"

#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include <memory>

namespace {

// Caps on a version string: at most 8 dot-separated parts, each of at most 9 digits, so every part
// fits in a qint64.
constexpr int maxVersionParts = 8;
constexpr int maxVersionDigits = 9;

std::optional<QList<qint64>> versionParts(const QString& text)
{
    // Only ASCII digits and dots are accepted: "1.10.2" gives {1, 10, 2}, while "", "1..2",
    // "1.2-beta" or "v1" give nothing.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty() || parts.size() > maxVersionParts)
        return std::nullopt;
    QList<qint64> numbers;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > maxVersionDigits)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        numbers.append(part.toLongLong());
    }
    return numbers;
}

UpdateCheckResult failure(const QString& currentVersion, const QString& description)
{
    UpdateCheckResult result;
    result.status = UpdateCheckResult::Status::failed;
    result.currentVersion = currentVersion;
    result.errorDescription = description;
    return result;
}

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

UpdateChecker::UpdateChecker(UserDefaults& defaults, const QString& currentVersion, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_currentVersion(currentVersion)
    , m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<UpdateCheckResult>();
    m_automaticTimer.setSingleShot(true);
    // When the timer fires without starting a check, it reschedules here; a check that does start
    // reschedules from finishCheck().
    connect(&m_automaticTimer, &QTimer::timeout, this, [this] {
        if (!checkInBackgroundIfDue())
            scheduleNextAutomaticCheck();
    });
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(feedUrlKey)) {
            updateCanCheck();
        } else if (key == QLatin1String(automaticChecksKey)) {
            // Turning automatic checks off stops the timer through scheduleNextAutomaticCheck();
            // turning them on rearms it once startAutomaticChecks() has run.
            Q_EMIT automaticallyChecksForUpdatesChanged(automaticallyChecksForUpdates());
            scheduleNextAutomaticCheck();
        }
    });
    updateCanCheck();
}

UpdateChecker::~UpdateChecker() = default;

QUrl UpdateChecker::feedUrl() const
{
    // After trimming, anything other than a valid http or https URL with a host counts as no feed.
    const QUrl url(m_defaults.stringValue(QString::fromLatin1(feedUrlKey)).trimmed(), QUrl::StrictMode);
    return isWebUrl(url) ? url : QUrl();
}

bool UpdateChecker::automaticallyChecksForUpdates() const
{
    return m_defaults.boolValue(QString::fromLatin1(automaticChecksKey), true);
}

void UpdateChecker::setAutomaticallyChecksForUpdates(bool on)
{
    if (on != automaticallyChecksForUpdates())
        m_defaults.setBool(QString::fromLatin1(automaticChecksKey), on);
}

std::optional<QDateTime> UpdateChecker::lastUpdateCheckDate() const
{
    const QString text = m_defaults.stringValue(QString::fromLatin1(lastCheckDateKey));
    // Read back in the same ISO form that finishCheck() writes; an empty or unreadable value
    // counts as never checked.
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (text.isEmpty() || !date.isValid())
        return std::nullopt;
    return date;
}

QFuture<UpdateCheckResult> UpdateChecker::checkForUpdates()
{
    return fetch(true);
}

bool UpdateChecker::checkInBackgroundIfDue()
{
    if (!automaticallyChecksForUpdates() || !canCheckForUpdates())
        return false;
    const QDateTime current = now();
    if (const std::optional<QDateTime> last = lastUpdateCheckDate()) {
        // A last check in the future (the clock was set back) does not hold checks off.
        const qint64 age = last->secsTo(current);
        // A check is due when the last one is at least the interval old, or lies in the future.
        if (age >= 0 && age < automaticCheckIntervalSeconds)
            return false;
    }
    // The future is dropped; the result reaches listeners through checkFinished with userInitiated
    // false.
    fetch(false);
    return true;
}

void UpdateChecker::startAutomaticChecks()
{
    // Must be called before the timer ever runs, because scheduleNextAutomaticCheck() stops the
    // timer while this flag is unset.
    m_automaticChecksStarted = true;
    if (!checkInBackgroundIfDue())
        scheduleNextAutomaticCheck();
}

void UpdateChecker::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QDateTime UpdateChecker::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

std::optional<int> UpdateChecker::compareVersions(const QString& a, const QString& b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype count = qMax(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0", and parts compare as numbers, so
        // "1.10" is newer than "1.9".
        const qint64 x = i < left->size() ? left->at(i) : 0;
        const qint64 y = i < right->size() ? right->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateCheckResult UpdateChecker::evaluateFeed(const QByteArray& feed, const QString& currentVersion)
{
    const QString unreadable = QStringLiteral("The update feed could not be read.");
    if (feed.size() > maxFeedSize)
        return failure(currentVersion, QStringLiteral("The update feed is larger than expected."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failure(currentVersion, unreadable);
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString() || !versionParts(version.toString()))
        return failure(currentVersion, unreadable);
    const std::optional<int> order = compareVersions(version.toString(), currentVersion);
    // The feed's version has already parsed, so a failure here means the current version is the
    // unreadable one.
    if (!order)
        return failure(currentVersion,
                       QStringLiteral("This copy's version \"%1\" cannot be compared.").arg(currentVersion));

    UpdateCheckResult result;
    result.currentVersion = currentVersion;
    result.latestVersion = version.toString();
    // Only a strictly newer feed version counts as an update; an equal or older one is up to date.
    result.status = *order > 0 ? UpdateCheckResult::Status::updateAvailable : UpdateCheckResult::Status::upToDate;
    const QUrl page(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // A missing or non-web "url" leaves the release page empty, while the result still stands.
    if (isWebUrl(page))
        result.releasePage = page;
    return result;
}

QFuture<UpdateCheckResult> UpdateChecker::fetch(bool userInitiated)
{
    auto promise = std::make_shared<QPromise<UpdateCheckResult>>();
    promise->start();
    QFuture<UpdateCheckResult> future = promise->future();

    const QUrl url = feedUrl();
    // Either case fails at once with a finished future, without touching m_checking or the
    // network.
    if (url.isEmpty() || m_checking) {
        promise->addResult(failure(m_currentVersion, url.isEmpty()
                                                         ? QStringLiteral("No update feed is set.")
                                                         : QStringLiteral("An update check is already running.")));
        promise->finish();
        return future;
    }
    m_checking = true;
    updateCanCheck();

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    // Redirects may not go from https to http, and at most 5 are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brisvane/%1").arg(m_currentVersion));
    QNetworkReply* reply = m_network->get(request);

    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    auto readBounded = [reply, body, tooLarge] {
        if (*tooLarge)
            return;
        // Reads at most one byte past the cap: with a cap of 1000 and 990 bytes held, it asks for
        // 11, so an oversized body is noticed without keeping more of it.
        body->append(reply->read(maxFeedSize + 1 - body->size()));
        if (body->size() > maxFeedSize) {
            *tooLarge = true;
            // Aborting makes the reply finish with an error, but the tooLarge flag is checked
            // first, so the result names the size.
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, this, readBounded);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge, promise, userInitiated,
                                                     readBounded] {
        reply->deleteLater();
        UpdateCheckResult result;
        if (*tooLarge) {
            result = failure(m_currentVersion, QStringLiteral("The update feed is larger than expected."));
        } else if (reply->error() != QNetworkReply::NoError) {
            result = failure(m_currentVersion,
                             QStringLiteral("The update feed could not be fetched: %1").arg(reply->errorString()));
        } else {
            // Drains whatever arrived after the last readyRead before the body is judged.
            readBounded();
            result = *tooLarge ? failure(m_currentVersion, QStringLiteral("The update feed is larger than expected."))
                               : evaluateFeed(*body, m_currentVersion);
        }
        // The check is recorded before the future gets its result, so anything waiting on the
        // future already sees the updated date and canCheck state.
        finishCheck(result, userInitiated);
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

void UpdateChecker::finishCheck(const UpdateCheckResult& result, bool userInitiated)
{
    // Failed checks are recorded too, so a failure also holds the next automatic check off for the
    // full interval.
    m_defaults.setString(QString::fromLatin1(lastCheckDateKey), now().toUTC().toString(Qt::ISODateWithMs));
    Q_EMIT lastUpdateCheckDateChanged();
    m_checking = false;
    updateCanCheck();
    Q_EMIT checkFinished(result, userInitiated);
    scheduleNextAutomaticCheck();
}

void UpdateChecker::updateCanCheck()
{
    const bool canCheck = !m_checking && !feedUrl().isEmpty();
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

void UpdateChecker::scheduleNextAutomaticCheck()
{
    if (!m_automaticChecksStarted || !automaticallyChecksForUpdates()) {
        m_automaticTimer.stop();
        return;
    }
    constexpr qint64 minimumWaitMs = 60 * 1000;
    const qint64 intervalMs = automaticCheckIntervalSeconds * 1000;
    qint64 waitMs = intervalMs;
    if (const std::optional<QDateTime> last = lastUpdateCheckDate())
        waitMs = now().msecsTo(last->addSecs(automaticCheckIntervalSeconds));
    // The wait is clamped between one minute and the full interval: an overdue check waits 60 s,
    // and a last check in the future (clock set back) waits one interval.
    m_automaticTimer.start(std::chrono::milliseconds(qBound(minimumWaitMs, waitMs, intervalMs)));
}
