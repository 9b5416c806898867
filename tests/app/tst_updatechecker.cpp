/*
 * Exercises UpdateChecker against a local FeedServer whose status line and body each test sets,
 * with the feed URL written into a temporary settings file. A check returns a QFuture of
 * UpdateCheckResult and also emits checkFinished. The second argument of checkFinished is true
 * after checkForUpdates and false after a background check. Version comparison is tested on its
 * own as a static call. The schedule is tested through an injected clock that the test moves by
 * hand. UpdateResultDialog is tested by building message boxes straight from hand-filled results.
 */
#include "app/UpdateChecker.h"
#include "app/UpdateResultDialog.h"
#include "platform/UserDefaults.h"
#include "support/FeedServer.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Status = UpdateCheckResult::Status;
// Registers the enum with the meta-type system so it can serve as a QTest data column and travel
// in a QVariant.
Q_DECLARE_METATYPE(Status)

namespace {

// Polls with qWait, which runs the event loop the network reply needs, for at most 20 seconds. On
// timeout it returns a default-constructed result, so the caller's checks fail instead of hanging.
UpdateCheckResult waitFor(QFuture<UpdateCheckResult> future)
{
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    return future.isFinished() ? future.result() : UpdateCheckResult{};
}

} // namespace

// The checker fetches one small feed, compares versions by their numbers,
// shows only web links, and checks on its own at most once a day.
class UpdateCheckerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void comparesVersionsByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // 2: not comparable
        // Comparing 1.2 with 1.2.0: the missing third part counts as 0, so the two compare equal.
        QTest::newRow("missing parts are zero") << QStringLiteral("1.2") << QStringLiteral("1.2.0") << 0;
        // The parts are compared as numbers and 10 > 9, so 1.10 is newer even though it sorts
        // first as text.
        QTest::newRow("numeric, not text") << QStringLiteral("1.10") << QStringLiteral("1.9") << 1;
        QTest::newRow("major") << QStringLiteral("2") << QStringLiteral("10") << -1;
        QTest::newRow("patch") << QStringLiteral("1.2.3") << QStringLiteral("1.2.4") << -1;
        // Any part that is not plain digits, an empty part included, makes the pair not
        // comparable, giving nullopt.
        QTest::newRow("empty part") << QStringLiteral("1..2") << QStringLiteral("1.2") << 2;
        QTest::newRow("prefix") << QStringLiteral("v1.2") << QStringLiteral("1.2") << 2;
        QTest::newRow("suffix") << QStringLiteral("1.2-beta") << QStringLiteral("1.2") << 2;
        QTest::newRow("empty") << QString() << QStringLiteral("1.2") << 2;
    }

    void comparesVersionsByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const std::optional<int> result = UpdateChecker::compareVersions(a, b);
        // Comparable rows must also give the negated order when swapped: 1.10 against 1.9 is 1, so
        // 1.9 against 1.10 must be -1.
        QCOMPARE(result, order == 2 ? std::nullopt : std::optional<int>(order));
        if (order != 2)
            QCOMPARE(UpdateChecker::compareVersions(b, a), std::optional<int>(-order));
    }

    void checksTheFeed_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Status>("result");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QUrl>("page");

        const QUrl page(QStringLiteral("https://example.org/brisvane/1.4.0"));
        QTest::newRow("newer") << QByteArray("200 OK")
                               << QByteArray("{\"version\":\"1.4.0\",\"url\":\"https://example.org/brisvane/1.4.0\"}")
                               << Status::updateAvailable << QStringLiteral("1.4.0") << page;
        // 1.3 equals the current 1.3.0 by the missing-parts rule, so there is no update, and the
        // web link is still kept.
        QTest::newRow("same") << QByteArray("200 OK") << QByteArray("{\"version\":\"1.3\",\"url\":\"https://x.org/\"}")
                              << Status::upToDate << QStringLiteral("1.3") << QUrl(QStringLiteral("https://x.org/"));
        QTest::newRow("older") << QByteArray("200 OK") << QByteArray("{\"version\":\"1.2.9\"}") << Status::upToDate
                               << QStringLiteral("1.2.9") << QUrl();
        // The newer version is still reported, while a link that is not a web address is dropped,
        // leaving an empty page.
        QTest::newRow("newer, script link dropped")
            << QByteArray("200 OK") << QByteArray("{\"version\":\"2.0\",\"url\":\"javascript:alert(1)\"}")
            << Status::updateAvailable << QStringLiteral("2.0") << QUrl();
        QTest::newRow("newer, file link dropped")
            << QByteArray("200 OK") << QByteArray("{\"version\":\"2.0\",\"url\":\"file:///etc/passwd\"}")
            << Status::updateAvailable << QStringLiteral("2.0") << QUrl();
        QTest::newRow("malformed") << QByteArray("200 OK") << QByteArray("{\"version\":") << Status::failed
                                   << QString() << QUrl();
        QTest::newRow("version not numeric") << QByteArray("200 OK") << QByteArray("{\"version\":\"1.4-rc1\"}")
                                             << Status::failed << QString() << QUrl();
        // A JSON number rather than a string fails, even though its digits would compare.
        QTest::newRow("version not text") << QByteArray("200 OK") << QByteArray("{\"version\":1.4}")
                                          << Status::failed << QString() << QUrl();
        QTest::newRow("not found") << QByteArray("404 Not Found") << QByteArray("{}") << Status::failed << QString()
                                   << QUrl();
        // Over 70 KiB of padding surrounds a valid newer version, so the body is rejected for its
        // size, not its content.
        QTest::newRow("too large") << QByteArray("200 OK")
                                   << QByteArray("{\"version\":\"9.0\",\"pad\":\"") + QByteArray(70 * 1024, 'x')
                                          + QByteArray("\"}")
                                   << Status::failed << QString() << QUrl();
    }

    void checksTheFeed()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(Status, result);
        QFETCH(QString, latest);
        QFETCH(QUrl, page);
        FeedServer server;
        server.status = status;
        server.body = body;
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("s.conf")));
        defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), server.url());
        // Every row's feed version is compared with this current version, 1.3.0.
        UpdateChecker checker(defaults, QStringLiteral("1.3.0"));
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        QVERIFY(!checker.lastUpdateCheckDate());

        const UpdateCheckResult outcome = waitFor(checker.checkForUpdates());
        QCOMPARE(outcome.status, result);
        QCOMPARE(outcome.latestVersion, latest);
        QCOMPARE(outcome.releasePage, page);
        QCOMPARE(outcome.currentVersion, QStringLiteral("1.3.0"));
        // An error description is present exactly when the check failed.
        QCOMPARE(outcome.errorDescription.isEmpty(), result != Status::failed);
        QCOMPARE(server.requests, 1);
        QCOMPARE(finished.count(), 1);
        // True for a check started through checkForUpdates; the background check in
        // automaticChecksAtMostDaily reports false.
        QCOMPARE(finished.first().at(1).toBool(), true);
        // The date is recorded after a failed check too, as the unreachable case also shows.
        QVERIFY(checker.lastUpdateCheckDate().has_value());
        QVERIFY(checker.canCheckForUpdates());
    }

    void unreachableFeedFails()
    {
        quint16 port = 0;
        {
            // Port 0 lets the system pick a free port. Destroying the probe closes that port, so
            // the checker's connection finds no listener.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("s.conf")));
        defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey),
                           QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port));
        UpdateChecker checker(defaults, QStringLiteral("1.0"));
        const UpdateCheckResult outcome = waitFor(checker.checkForUpdates());
        QCOMPARE(outcome.status, Status::failed);
        QVERIFY(outcome.errorDescription.startsWith(QStringLiteral("The update feed could not be fetched")));
        QVERIFY(checker.lastUpdateCheckDate().has_value());
    }

    void canCheckFollowsFeedAndRunningCheck()
    {
        FeedServer server;
        server.body = "{\"version\":\"1.0\"}";
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("s.conf")));
        UpdateChecker checker(defaults, QStringLiteral("1.0"));
        QSignalSpy changes(&checker, &UpdateChecker::canCheckForUpdatesChanged);
        QVERIFY(!checker.canCheckForUpdates());
        // With no feed URL, the check fails without making any request.
        QCOMPARE(waitFor(checker.checkForUpdates()).status, Status::failed); // no feed set
        QCOMPARE(server.requests, 0);

        // A URL with the ftp scheme still leaves checking unavailable; only the http URL below
        // makes it available.
        defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), QStringLiteral("ftp://127.0.0.1/feed"));
        QVERIFY(!checker.canCheckForUpdates());
        defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), server.url());
        QVERIFY(checker.canCheckForUpdates());

        // While this check runs, canCheckForUpdates is false, and a second call fails at once
        // without a request.
        QFuture<UpdateCheckResult> running = checker.checkForUpdates();
        QVERIFY(!checker.canCheckForUpdates());
        QCOMPARE(waitFor(checker.checkForUpdates()).status, Status::failed); // one at a time
        QCOMPARE(waitFor(running).status, Status::upToDate);
        QVERIFY(checker.canCheckForUpdates());
        QCOMPARE(server.requests, 1);
        // Each change once: on, off while checking, on again.
        QCOMPARE(changes.count(), 3);
    }

    void automaticChecksAtMostDaily()
    {
        FeedServer server;
        server.body = "{\"version\":\"1.1\"}";
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("s.conf")));
        defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), server.url());
        UpdateChecker checker(defaults, QStringLiteral("1.0"));
        // The clock lambda reads now by reference, so each assignment to now moves the checker's
        // time.
        QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        checker.setClock([&] { return now; });
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        QVERIFY(checker.automaticallyChecksForUpdates()); // on by default

        // There is no last check date yet, so the first background call is due and starts a check.
        QVERIFY(checker.checkInBackgroundIfDue()); // never checked: due
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(finished.first().first().value<UpdateCheckResult>().status, Status::updateAvailable);
        QCOMPARE(*checker.lastUpdateCheckDate(), now);

        // 23 hours after the last check is not due; one more hour makes 24, which is due.
        now = now.addSecs(23 * 3600);
        QVERIFY(!checker.checkInBackgroundIfDue());
        now = now.addSecs(3600);
        QVERIFY(checker.checkInBackgroundIfDue());
        QTRY_COMPARE(finished.count(), 2);

        // Off: no automatic check, however old the last one.
        now = now.addDays(3);
        checker.setAutomaticallyChecksForUpdates(false);
        // The default passed is true, so reading false proves the choice was written to settings.
        QVERIFY(!defaults.boolValue(QString::fromLatin1(UpdateChecker::automaticChecksKey), true));
        QVERIFY(!checker.checkInBackgroundIfDue());
        // With automatic checks off, starting them sends nothing, so the request count stays at
        // the 2 made above.
        checker.startAutomaticChecks();
        QTest::qWait(100);
        QCOMPARE(server.requests, 2);

        // A user's check still runs and also counts as the day's check.
        QCOMPARE(waitFor(checker.checkForUpdates()).status, Status::updateAvailable);
        QCOMPARE(server.requests, 3);
    }

    void dialogShowsTheResult_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QUrl>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pageButton");
        // The release page link follows a blank line, and a button for it appears only when a page
        // is set.
        QTest::newRow("newer with page") << Status::updateAvailable << QUrl(QStringLiteral("https://example.org/r"))
                                         << QStringLiteral("Brisvane 2.0 is available; you have 1.0.\n\n"
                                                           "https://example.org/r")
                                         << true;
        QTest::newRow("newer without page") << Status::updateAvailable << QUrl()
                                            << QStringLiteral("Brisvane 2.0 is available; you have 1.0.") << false;
        QTest::newRow("up to date") << Status::upToDate << QUrl()
                                    << QStringLiteral("Brisvane 1.0 is the newest version available.") << false;
        // A failed result shows its error description as the text.
        QTest::newRow("failed") << Status::failed << QUrl() << QStringLiteral("The update feed could not be read.")
                                << false;
    }

    void dialogShowsTheResult()
    {
        QFETCH(Status, status);
        QFETCH(QUrl, page);
        QFETCH(QString, text);
        QFETCH(bool, pageButton);
        // Every field is filled whatever the status, so each row shows which fields the dialog
        // reads; the up-to-date row shows the current 1.0, not the latest 2.0.
        UpdateCheckResult result;
        result.status = status;
        result.currentVersion = QStringLiteral("1.0");
        result.latestVersion = QStringLiteral("2.0");
        result.releasePage = page;
        result.errorDescription = QStringLiteral("The update feed could not be read.");
        std::unique_ptr<QMessageBox> box(UpdateResultDialog::create(result));
        QCOMPARE(box->informativeText(), text);
        bool found = false;
        for (QAbstractButton* button : box->buttons())
            found = found || button->text() == QLatin1String(UpdateResultDialog::releasePageButtonTitle);
        QCOMPARE(found, pageButton);
        // Only the update-available rows are shown and saved as screenshots, one for each
        // page-button case.
        if (status == Status::updateAvailable) {
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            QVERIFY(saveScreenshot(box.get(), QStringLiteral("update-available-%1.png").arg(pageButton)));
        }
    }
};

BRISVANE_TEST_MAIN(UpdateCheckerTest)
#include "tst_updatechecker.moc"
