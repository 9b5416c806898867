/*
 * Tests the start-up placeholder in both of its layouts: progress, with step text, a truncated
 * percentage and a bar, and failure, with the whole message and a "Try Again" button. Views are
 * either built directly from a phase, a progress fraction and an optional error, or made to follow
 * an AppBootstrapper whose store file is no database, which is retried after the file is moved
 * away. The helpers read what a person would see by gathering visible label texts and finding the
 * retry button by its title. Other tests check that single-line labels are not cut while a shown
 * window steps through the phases, and save pictures of both layouts.
 */
#include "app/AppBootstrapper.h"
#include "app/LaunchPlaceholderView.h"
#include "platform/UserDefaults.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// isVisibleTo asks whether a label would be visible once the view is shown, so this works on views
// that were never shown. Hidden and empty labels are left out, so checks see only what a person
// would read.
QStringList visibleTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&view) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// Matches on the retryTitle text instead of an object name. Hidden buttons are returned too, so
// callers check visibility themselves; null comes back only when no button has that title.
QPushButton* retryButton(const QWidget& view)
{
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String(LaunchPlaceholderView::retryTitle))
            return button;
    }
    return nullptr;
}

} // namespace

// The placeholder shows the step and percentage while the workspace opens,
// and the failure text with "Try Again" after it failed.
class LaunchPlaceholderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a phase and a progress fraction, then the step text and percentage label
    // expected. The last row shows truncation: 0.999 × 100 = 99.9 shows as "99%", not "100%".
    void showsEachStepWithTruncatedPercentage_data()
    {
        QTest::addColumn<BootstrapPhase>("phase");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("percent");
        // At progress 0.0 the first step's text and "0%" still show.
        QTest::newRow("idle") << BootstrapPhase::preparingStorage << 0.0
                              << QStringLiteral("Preparing local storage") << QStringLiteral("0%");
        QTest::newRow("preparing") << BootstrapPhase::preparingStorage << 0.10
                                   << QStringLiteral("Preparing local storage") << QStringLiteral("10%");
        QTest::newRow("sync") << BootstrapPhase::configuringSync << 0.28
                              << QStringLiteral("Configuring sync settings") << QStringLiteral("28%");
        QTest::newRow("opening") << BootstrapPhase::openingWorkspace << 0.62
                                 << QStringLiteral("Opening workspace database") << QStringLiteral("62%");
        QTest::newRow("loading") << BootstrapPhase::loadingData << 0.84
                                 << QStringLiteral("Loading startup data") << QStringLiteral("84%");
        QTest::newRow("finalizing") << BootstrapPhase::finalizing << 0.96
                                    << QStringLiteral("Finalizing setup") << QStringLiteral("96%");
        QTest::newRow("done") << BootstrapPhase::finalizing << 1.0 << QStringLiteral("Finalizing setup")
                              << QStringLiteral("100%");
        QTest::newRow("truncated, not rounded") << BootstrapPhase::loadingData << 0.999
                                                << QStringLiteral("Loading startup data") << QStringLiteral("99%");
    }

    void showsEachStepWithTruncatedPercentage()
    {
        QFETCH(BootstrapPhase, phase);
        QFETCH(double, progress);
        QFETCH(QString, text);
        QFETCH(QString, percent);
        // std::nullopt as the error picks the progress layout; the retry action is an empty
        // lambda.
        LaunchPlaceholderView view(std::nullopt, phase, progress, [] {});
        view.resize(640, 400);
        const QStringList texts = visibleTexts(view);
        QVERIFY(texts.contains(QStringLiteral("Brisvane")));
        QVERIFY(texts.contains(text));
        QVERIFY(texts.contains(percent));
        QVERIFY(texts.contains(QString::fromUtf8(LaunchPlaceholderView::caption)));
        QVERIFY(view.findChild<QProgressBar*>()->isVisibleTo(&view));
        // The retry button is expected to exist in the progress layout, only hidden; the call
        // dereferences it without a null check.
        QVERIFY(!retryButton(view)->isVisibleTo(&view));
    }

    void failureShowsWholeTextAndRetry()
    {
        // The message is the bootstrapper's fixed failure text, a blank line and the detail, and
        // it must appear whole as a single label text.
        const QString message = QString::fromUtf8(AppBootstrapper::failureText)
                                + QStringLiteral("\n\nThe data store could not be opened: file is not a database.");
        int retries = 0;
        LaunchPlaceholderView view(message, BootstrapPhase::openingWorkspace, 0.62, [&] { ++retries; });
        view.resize(640, 400);
        const QStringList texts = visibleTexts(view);
        QVERIFY(texts.contains(message));
        // The failure layout hides the percentage and the bar even though a progress of 0.62 was
        // passed.
        QVERIFY(!texts.contains(QStringLiteral("62%")));
        QVERIFY(!view.findChild<QProgressBar*>()->isVisibleTo(&view));
        QPushButton* retry = retryButton(view);
        QVERIFY(retry && retry->isVisibleTo(&view));
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retries, 1);

        // Without an action only the text shows.
        view.setOnRetry({});
        QVERIFY(!retry->isVisibleTo(&view));
        QVERIFY(visibleTexts(view).contains(message));
    }

    void followsTheBootstrapper()
    {
        // A store file that is no database: the failure shows, and "Try
        // Again" after the file was moved aside opens the workspace.
        QTemporaryDir dir;
        const QString storePath = dir.filePath(QStringLiteral("Brisvane.sqlite"));
        {
            QFile file(storePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 4096 bytes of 'x' make a file that exists but cannot be opened as a database, so the
            // bootstrapper fails.
            file.write(QByteArray(4096, 'x'));
        }
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        AppBootstrapper bootstrapper(defaults, storePath);
        LaunchPlaceholderView view;
        // After follow the view takes its phase, progress and error from the bootstrapper; before
        // start it shows "0%".
        view.follow(bootstrapper);
        view.resize(640, 400);
        QVERIFY(visibleTexts(view).contains(QStringLiteral("0%")));
        bootstrapper.start();
        QTRY_VERIFY(view.errorMessage().has_value());
        // The view shows exactly the error the bootstrapper reports.
        QCOMPARE(view.errorMessage(), bootstrapper.initializationError());
        QPushButton* retry = retryButton(view);
        QVERIFY(retry && retry->isVisibleTo(&view));

        // With the bad file moved aside, the retry can open the store. The view clears its error
        // and shows the bar at once, before the bootstrapper is ready.
        QVERIFY(QFile::rename(storePath, storePath + QStringLiteral(".kept")));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(!view.errorMessage());
        QVERIFY(view.findChild<QProgressBar*>()->isVisibleTo(&view));
        QTRY_VERIFY(bootstrapper.isReady());
        // A successful start ends at progress 1.0 in the finalizing phase.
        QCOMPARE(view.progress(), 1.0);
        QCOMPARE(view.phase(), BootstrapPhase::finalizing);
    }

    // init runs before each test function, so a "Negative sizes" warning fails whichever test is
    // running.
    void init()
    {
        // No layout complaint ("Negative sizes ...") from any view.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
    }

    void textsThatGrowOnScreenShowWhole()
    {
        // Inside a window, shown at the first step, then following the steps.
        QStackedWidget window;
        // The stacked widget is the parent and deletes the placeholder along with itself.
        auto* placeholder = new LaunchPlaceholderView(&window);
        window.addWidget(placeholder);
        LaunchPlaceholderView& view = *placeholder;
        // The first step arrives before the window is on screen.
        view.setProgress(0.10);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<std::pair<BootstrapPhase, double>> steps = {
            {BootstrapPhase::preparingStorage, 0.10}, {BootstrapPhase::configuringSync, 0.28},
            {BootstrapPhase::openingWorkspace, 0.62}, {BootstrapPhase::finalizing, 1.0}};
        for (const auto& [phase, progress] : steps) {
            view.setPhase(phase);
            view.setProgress(progress);
            // Checked before any relayout: a picture taken now (or a paint
            // before the layout runs) shows the labels as they are.
            for (const QLabel* label : view.findChildren<QLabel*>()) {
                // Word-wrapped labels are skipped because they grow in lines, not width; only
                // single-line labels must fit their contents rect.
                if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                    continue;
                // The width the text takes in the label's own font, compared with the room inside
                // the label's margins. The failure message gives the text, the room, then the
                // width needed.
                const int needed = label->fontMetrics().horizontalAdvance(label->text());
                QVERIFY2(needed <= label->contentsRect().width(),
                         qPrintable(QStringLiteral("\"%1\" is cut: %2 of %3 pixels")
                                        .arg(label->text())
                                        .arg(label->contentsRect().width())
                                        .arg(needed)));
            }
        }
        // The last step, progress 1.0, shows as "100%".
        QVERIFY(visibleTexts(view).contains(QStringLiteral("100%")));
        QVERIFY(saveScreenshot(&view, QStringLiteral("launch-placeholder-grown.png")));
    }

    void savesScreenshots()
    {
        // Both layouts as a person sees them.
        LaunchPlaceholderView progress(std::nullopt, BootstrapPhase::openingWorkspace, 0.62, [] {});
        progress.resize(640, 400);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        // The picture that is saved and the pixel that is checked come from the same grabbed
        // image.
        const QImage progressShot = progress.grab().toImage();
        QVERIFY(saveScreenshot(progressShot, QStringLiteral("launch-placeholder-progress.png")));
        // The background is the dark launch colour.
        QCOMPARE(progressShot.pixelColor(5, 5).rgb(), QColor::fromRgbF(0.06f, 0.08f, 0.10f).rgb());

        // The long path makes the message wrap over several lines.
        LaunchPlaceholderView failure(QString::fromUtf8(AppBootstrapper::failureText)
                                          + QStringLiteral("\n\nThe data store /home/user/.local/share/Brisvane/"
                                                           "Brisvane.sqlite could not be opened: file is not a "
                                                           "database."),
                                      BootstrapPhase::openingWorkspace, 0.62, [] {});
        failure.resize(640, 400);
        failure.show();
        QVERIFY(QTest::qWaitForWindowExposed(&failure));
        QVERIFY(saveScreenshot(&failure, QStringLiteral("launch-placeholder-failure.png")));
        // The whole text fits: no line of a long message is cut off.
        for (const QLabel* label : failure.findChildren<QLabel*>()) {
            // heightForWidth gives the height the wrapped text needs at the label's current width;
            // a lower label would cut off its last lines.
            if (label->wordWrap() && label->isVisible())
                QVERIFY(label->height() >= label->heightForWidth(label->width()));
        }
    }
};

BRISVANE_TEST_MAIN(LaunchPlaceholderTest)
#include "tst_launchplaceholder.moc"
