/*
 * Builds a fresh application for each test and drives its settings window the way a user would,
 * then reads back what changed: stored keys, widget states, rendered pixels or the update
 * checker's message boxes. makeApp gives every run its own settings file and store, numbered by
 * m_run, and runs an optional prepare callback that seeds keys before the app exists, so the app
 * starts from those values. openSettings opens the window and waits for its content view. Tests
 * then find controls by object name. cleanup closes any open message boxes and destroys the app,
 * so no test sees another test's windows. The helpers in the anonymous namespace count visible
 * message boxes and measure icon ink and text contrast from rendered images.
 */
#include "app/AppCommands.h"
#include "app/BrisvaneApp.h"
#include "app/SettingsWindow.h"
#include "app/UpdateChecker.h"
#include "app/UpdateResultDialog.h"
#include "widgets/SegmentedControl.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/SettingsView.h"
#include "settings/TerminalSettingsTab.h"
#include "session/TerminalNSView.h"
#include "app/MainWindow.h"

#include "support/FeedServer.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Gathers the message boxes a user could see right now. Boxes that are hidden, for example ones
// already closed with done, are not counted. The update tests count these to tell whether a
// version was announced.
QList<QMessageBox*> openMessages()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// The colour of the most opaque pixel of a tab's symbol.
QColor symbolInk(const QIcon& icon)
{
    // Rendered at 18×18 and converted to ARGB32, so pixelColor gives a real alpha for each pixel
    // whatever format the icon has.
    const QImage image = icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts at alpha 0, so any pixel with some opacity replaces it. The strict comparison keeps
    // the first pixel, in row order, among equally opaque ones. A fully transparent icon leaves
    // ink transparent, and the screenshots test's alpha check then fails on it.
    QColor ink(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > ink.alpha())
                ink = pixel;
        }
    }
    return ink;
}

// How far the lightest or darkest pixel of a widget stands from its corner's
// colour: whether its text can be read.
int textContrast(QWidget* widget)
{
    // grab paints the widget afresh into a pixmap, so the image reflects its current palette and
    // text, not stale screen contents.
    const QImage image = widget->grab().toImage();
    // The top-left pixel is taken as the background, on the assumption that no text reaches the
    // widget's corner.
    const int ground = image.pixelColor(0, 0).lightness();
    int contrast = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            contrast = std::max(contrast, std::abs(image.pixelColor(x, y).lightness() - ground));
    }
    return contrast;
}

void closeMessages()
{
    // openMessages returns a list built before any box closes, so closing boxes inside the loop
    // does not disturb the iteration. done(0) closes each box with result 0, whichever buttons it
    // has.
    for (QMessageBox* box : openMessages())
        box->done(0);
}

} // namespace

// The settings window of a real application: its size and remembered tab,
// every control writing its key at once, the update controls over the real
// checker, and the About section.
class SettingsWindowTest : public QObject
{
    Q_OBJECT
private:
    // Holds every run's settings and store files. It is removed with the test object, so runs
    // never touch the user's real settings.
    QTemporaryDir m_dir;
    // Numbers each makeApp call so every app gets new files: the first run uses settings-1.conf
    // and store-1.sqlite, the second uses -2, and so on. No test therefore inherits keys written
    // by an earlier test.
    int m_run = 0;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrisvaneApp> m_app;

    BrisvaneApp& makeApp(const std::function<void(UserDefaults&)>& prepare = {})
    {
        // The previous app is destroyed before the defaults it was given are replaced below. It
        // never outlives them.
        m_app.reset();
        ++m_run;
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(m_run)));
        // Runs before the app is constructed, so seeded keys are what the app reads when it
        // starts, not later changes it must react to.
        if (prepare)
            prepare(*m_defaults);
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(m_run));
        // This version is what updateControlsDriveTheChecker's feed offers and what the About
        // section's version label must show.
        options.version = QStringLiteral("1.2.0");
        m_app = std::make_unique<BrisvaneApp>(*m_defaults, options);
        m_app->useStandardSettings();
        return *m_app;
    }

    SettingsView* openSettings(BrisvaneApp& app)
    {
        app.openSettings();
        SettingsWindow* window = app.settingsWindow();
        // Returns null when there is no window or its content does not appear within 10 seconds.
        // Every caller QVERIFYs the result, so a failure stops at that point instead of crashing
        // later.
        if (!window || !waitUntil([window] { return window->content() != nullptr; }, 10000))
            return nullptr;
        // qobject_cast also yields null if the content is some other widget than SettingsView.
        return qobject_cast<SettingsView*>(window->content());
    }

    // Looks up a child by object name and type, giving null when it is absent or of another type.
    // The About tests rely on that null to prove a link was not built.
    template <typename T>
    static T* control(SettingsView* view, const QString& name)
    {
        return view->findChild<T*>(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every later file path lies in this directory, so nothing else can run without it.
        QVERIFY(m_dir.isValid());
    }

    void cleanup()
    {
        // Message boxes left open by update checks are closed first, so the next test's
        // openMessages count starts at zero.
        closeMessages();
        m_app.reset();
    }

    void opensOnTheStoredTabAtAFixedSize_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A null string means the prepare callback writes no key at all, which is a different case
        // from storing an empty one.
        QTest::newRow("nothing stored") << QString() << QStringLiteral("general");
        QTest::newRow("ai") << QStringLiteral("ai") << QStringLiteral("ai");
        // Stored tab names match only in their exact case. "AI" is not "ai", so the window falls
        // back to General, as it does for an unknown name.
        QTest::newRow("AI in other case") << QStringLiteral("AI") << QStringLiteral("general");
        QTest::newRow("keys") << QStringLiteral("keys") << QStringLiteral("keys");
        QTest::newRow("snippets") << QStringLiteral("snippets") << QStringLiteral("snippets");
        QTest::newRow("unknown") << QStringLiteral("appearance") << QStringLiteral("general");
    }

    void opensOnTheStoredTabAtAFixedSize()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        BrisvaneApp& app = makeApp([&](UserDefaults& defaults) {
            if (!stored.isNull())
                defaults.setString(SettingsView::selectedTabKey, stored);
        });
        QVERIFY(app.commands().isEnabled(QStringLiteral("Settings…")));
        QVERIFY(app.commands().isEnabled(QStringLiteral("Setup AI…")));
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        // Checked again after switching tabs. Different tab contents must not resize the window.
        QCOMPARE(app.settingsWindow()->size(), QSize(660, 620));
        QCOMPARE(SettingsView::rawValue(view->selectedTab()), shown);
        QCOMPARE(view->tabs()->count(), 6);
        // Tabs are addressed by their enum value used as an index, so this checks the Keys tab
        // sits at that position and carries its label.
        QCOMPARE(view->tabs()->tabText(int(SettingsView::Tab::keys)), QStringLiteral("SSH Keys"));

        // Choosing a tab stores it at once; the window keeps its size.
        view->tabs()->setCurrentIndex(int(SettingsView::Tab::terminal));
        // Writing happens on the index change itself, with no apply step or window close needed.
        QCOMPARE(m_defaults->stringValue(SettingsView::selectedTabKey), QStringLiteral("terminal"));
        view->tabs()->setCurrentIndex(int(SettingsView::Tab::keys));
        QCOMPARE(m_defaults->stringValue(SettingsView::selectedTabKey), QStringLiteral("keys"));
        QCOMPARE(app.settingsWindow()->size(), QSize(660, 620));
    }

    // One row a control: what the user does to it, and the key and stored
    // text it leaves behind.
    void controlsWriteTheirKeysAtOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        // Each action is "kind:value". The test splits it at the first colon only, so a feed
        // address with colons of its own stays whole as the value.
        QTest::newRow("appearance dark") << "appearancePicker" << "segment:2" << "appColorScheme" << "dark";
        QTest::newRow("appearance light") << "appearancePicker" << "segment:1" << "appColorScheme" << "light";
        QTest::newRow("appearance system") << "appearancePicker" << "segment:0" << "appColorScheme" << "auto";
        QTest::newRow("font") << "fontPicker" << "choose:System Mono" << "termFontName" << "System Mono";
        QTest::newRow("font size") << "fontSizeStepper" << "spin:17" << "termFontSize" << "17";
        QTest::newRow("cursor bar") << "cursorStylePicker" << "segment:2" << "termCursorStyle" << "bar";
        QTest::newRow("cursor underline") << "cursorStylePicker" << "segment:1" << "termCursorStyle" << "underline";
        QTest::newRow("blink off") << "cursorBlinksToggle" << "check:false" << "termCursorBlinks" << "false";
        QTest::newRow("scrollback") << "scrollbackStepper" << "spin:20000" << "terminalScrollbackLines" << "20000";
        // Keepalive choices are stored as seconds, so Off becomes 0 and "Every minute" becomes 60.
        QTest::newRow("keepalive off") << "keepalivePicker" << "choose:Off" << "sshKeepaliveInterval" << "0";
        QTest::newRow("keepalive minute") << "keepalivePicker" << "choose:Every minute" << "sshKeepaliveInterval"
                                          << "60";
        QTest::newRow("agent forwarding") << "agentForwardingToggle" << "check:true" << "sshAgentForwardingEnabled"
                                          << "true";
        // Keys with a dot, like this one and the feed, share the same defaults store as the flat
        // terminal keys.
        QTest::newRow("automatic checks") << "automaticChecksToggle" << "check:false" << "updates.automaticChecks"
                                          << "false";
        QTest::newRow("feed") << "feedField" << "type:https://example.org/feed.json" << "updates.feedURL"
                              << "https://example.org/feed.json";
    }

    void controlsWriteTheirKeysAtOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        BrisvaneApp& app = makeApp();
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        QWidget* widget = view->findChild<QWidget*>(control);
        QVERIFY2(widget, qPrintable(control));
        // section(':', 1) has no end field, so it returns everything after the first colon. For
        // "type:" followed by a feed address, the value is the whole address.
        const QString kind = action.section(QLatin1Char(':'), 0, 0);
        const QString value = action.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("segment")) {
            // A segment number indexes the picker's child buttons in findChildren order. Clicking
            // that button is what a user does.
            const auto buttons = widget->findChildren<QAbstractButton*>();
            QVERIFY(value.toInt() < buttons.size());
            buttons.at(value.toInt())->click();
        } else if (kind == QLatin1String("choose")) {
            auto* combo = qobject_cast<QComboBox*>(widget);
            const int index = combo->findText(value);
            QVERIFY(index >= 0);
            // setCurrentIndex alone does not emit activated, which Qt sends only for user choices,
            // so the test emits it by hand as a real pick would.
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        } else if (kind == QLatin1String("spin")) {
            qobject_cast<QSpinBox*>(widget)->setValue(value.toInt());
        } else if (kind == QLatin1String("check")) {
            auto* box = qobject_cast<QCheckBox*>(widget);
            // Setting the opposite state first makes the second call a real change. The toggle
            // then fires even when the box already held the wanted state.
            box->setChecked(value != QLatin1String("true"));
            box->setChecked(value == QLatin1String("true"));
        } else if (kind == QLatin1String("type")) {
            auto* field = qobject_cast<QLineEdit*>(widget);
            // Cleared first so the stored text is exactly the typed value, not appended to a
            // default.
            field->clear();
            QTest::keyClicks(field, value);
        }
        // Every key is read back as text, so numbers and booleans compare as "17", "60" or
        // "false".
        QCOMPARE(m_defaults->stringValue(key), stored);
    }

    void terminalTabShowsTheStoreAndTheDefaults()
    {
        BrisvaneApp& app = makeApp([](UserDefaults& defaults) {
            // 13.5 is seeded so the integer stepper must show 13, as checked below, while the
            // store keeps the fraction.
            defaults.setDouble(ThemeStore::fontSizeKey, 13.5);
            // 45 seconds matches none of the picker's entries, which is why it ends with no
            // selection at -1.
            defaults.setInt(QStringLiteral("sshKeepaliveInterval"), 45);
        });
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        // The default font name is not installed here: the font in use shows.
        QCOMPARE(control<QComboBox>(view, QStringLiteral("fontPicker"))->currentText(), QStringLiteral("System Mono"));
        QCOMPARE(control<QSpinBox>(view, QStringLiteral("fontSizeStepper"))->value(), 13);
        QCOMPARE(control<QSpinBox>(view, QStringLiteral("fontSizeStepper"))->maximum(), 24);
        QCOMPARE(control<QSpinBox>(view, QStringLiteral("fontSizeStepper"))->minimum(), 8);
        auto* scrollback = control<QSpinBox>(view, QStringLiteral("scrollbackStepper"));
        // With nothing stored, history shows 10000, in steps of 1000, within 1000 to 50000.
        QCOMPARE(scrollback->value(), 10000);
        QCOMPARE(scrollback->singleStep(), 1000);
        QCOMPARE(scrollback->minimum(), 1000);
        QCOMPARE(scrollback->maximum(), 50000);
        // A stored 45 is none of the choices.
        QCOMPARE(control<QComboBox>(view, QStringLiteral("keepalivePicker"))->currentIndex(), -1);
        QVERIFY(!control<QCheckBox>(view, QStringLiteral("agentForwardingToggle"))->isChecked());
        // The store changed elsewhere (the zoom keys): the tab follows.
        app.themeStore().setFontSize(20);
        QCOMPARE(control<QSpinBox>(view, QStringLiteral("fontSizeStepper"))->value(), 20);
        app.themeStore().setFontName(QStringLiteral("System Mono"));
        // "System Mono" is the picker's first entry, index 0.
        QCOMPARE(control<QComboBox>(view, QStringLiteral("fontPicker"))->currentIndex(), 0);
    }

    void storedAppearanceSelectsItsSegment_data()
    {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<int>("segment");
        // Null here means the prepare callback skips the appearance key, unlike the rows that
        // store a value.
        QTest::newRow("nothing stored") << QString() << 0;
        QTest::newRow("auto") << QStringLiteral("auto") << 0;
        QTest::newRow("light") << QStringLiteral("light") << 1;
        QTest::newRow("dark") << QStringLiteral("dark") << 2;
        // A stored appearance none of the three selects no segment.
        QTest::newRow("Dark in other case") << QStringLiteral("Dark") << -1;
        QTest::newRow("unknown") << QStringLiteral("sepia") << -1;
    }

    void storedAppearanceSelectsItsSegment()
    {
        QFETCH(QString, stored);
        QFETCH(int, segment);
        BrisvaneApp& app = makeApp([&](UserDefaults& defaults) {
            defaults.setString(SettingsView::selectedTabKey, QStringLiteral("general"));
            if (!stored.isNull())
                defaults.setString(ThemeStore::appColorSchemeKey, stored);
        });
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        auto* picker = control<SegmentedControl>(view, QStringLiteral("appearancePicker"));
        QVERIFY(picker);
        // -1 means no segment is selected.
        QCOMPARE(picker->currentIndex(), segment);
        // Choosing a segment stores its value and selects it.
        picker->setCurrentIndex(1);
        // The test sets the index and emits activated, the pair a user's click produces, then
        // checks both the stored key and the selection.
        Q_EMIT picker->activated(1);
        QCOMPARE(m_defaults->stringValue(ThemeStore::appColorSchemeKey), QStringLiteral("light"));
        QCOMPARE(picker->currentIndex(), 1);
    }

    // Where the stored family is not installed, the picker shows the font the
    // terminal really draws with; the stored name is kept.
    void fontPickerShowsTheFontInUse_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("explained");
        QTest::newRow("default, not installed") << QStringLiteral("Menlo-Regular") << QStringLiteral("System Mono") << true;
        QTest::newRow("unknown family") << QStringLiteral("No Such Mono") << QStringLiteral("System Mono") << true;
        QTest::newRow("System Mono") << QStringLiteral("System Mono") << QStringLiteral("System Mono") << false;
        // Picks the first fixed-pitch, non-private family other than "System Mono" that this
        // machine has. When none exists, the two installed-family rows are simply not added.
        QString installed;
        for (const QString& family : QFontDatabase::families()) {
            if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)
                && family != QLatin1String("System Mono")) {
                installed = family;
                break;
            }
        }
        if (!installed.isEmpty()) {
            QTest::newRow("installed family") << installed << installed << false;
            // A style suffix after a hyphen must still show the bare family in the picker.
            QTest::newRow("installed family with a style") << installed + QStringLiteral("-Bold") << installed << false;
        }
    }

    void fontPickerShowsTheFontInUse()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, explained);
        BrisvaneApp& app = makeApp([&](UserDefaults& defaults) {
            defaults.setString(SettingsView::selectedTabKey, QStringLiteral("terminal"));
            defaults.setString(ThemeStore::fontNameKey, stored);
        });
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        auto* picker = control<QComboBox>(view, QStringLiteral("fontPicker"));
        QCOMPARE(picker->currentText(), shown);
        // The tooltip says "not installed" only when the picker fell back to another font than the
        // stored one.
        QCOMPARE(picker->toolTip().contains(QStringLiteral("not installed")), explained);
        // The terminal draws with that same family.
        const QString drawn = TerminalNSView::themeFont(stored, 13).family();
        // The picker's "System Mono" entry stands for the desktop's fixed font, so that family is
        // what the terminal must draw with in those rows.
        QCOMPARE(drawn, shown == QLatin1String("System Mono")
                            ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                            : shown);
        // The fallback changes only what is shown. The stored name survives in both the theme
        // store and the defaults.
        QCOMPARE(app.themeStore().fontName(), stored);
        QCOMPARE(m_defaults->stringValue(ThemeStore::fontNameKey), stored);
    }

    // Esc closes the window; it opens centred over the main window it was
    // opened from, kept on the screen.
    void escClosesAndOpensCentred()
    {
        BrisvaneApp& app = makeApp();
        app.openWindow();
        QList<MainWindow*> windows = app.mainWindows();
        QCOMPARE(windows.size(), 1);
        MainWindow* main = windows.first();
        // A known place for the main window, so the centring check below has a fixed reference.
        main->setGeometry(60, 160, 700, 500);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        SettingsWindow* window = app.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto placedOverMain = [&] {
            const QRect room = main->screen()->availableGeometry();
            const QRect frame = window->frameGeometry();
            // A one-pixel tolerance allows for rounding when odd sizes are halved.
            const bool centredAcross = std::abs(frame.center().x() - main->frameGeometry().center().x()) <= 1;
            // Centred down as far as the screen lets it be.
            const int centredTop = main->frameGeometry().center().y() - frame.height() / 2;
            // Clamps the centred top into the screen's available room. With room from 0 to 799 and
            // a frame 650 high, a main window centred at 410 gives 410 − 325 = 85, which fits. One
            // centred at 700 gives 375, which is lowered to 800 − 650 = 150.
            const int top = std::max(room.top(), std::min(centredTop, room.bottom() + 1 - frame.height()));
            const bool onScreen = std::abs(frame.top() - top) <= 1;
            // The geometry is printed only when the check fails, to show why.
            if (!centredAcross || !onScreen)
                qWarning("screen %d,%d %dx%d, settings at %d,%d %dx%d, main window at %d,%d %dx%d", room.x(), room.y(),
                         room.width(), room.height(), frame.x(), frame.y(), frame.width(),
                         frame.height(), main->frameGeometry().x(), main->frameGeometry().y(),
                         main->frameGeometry().width(), main->frameGeometry().height());
            return centredAcross && onScreen;
        };
        QVERIFY(placedOverMain());

        // From the control that has the keyboard, up to the window.
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        // Opened again after the main window moved: over it again.
        main->move(100, 120);
        // Window moves are applied by the window system later, so the test waits until the
        // position has changed before reopening.
        QTRY_COMPARE(main->pos(), QPoint(100, 120));
        app.openSettings();
        // The same window pointer is waited on, so reopening shows the existing settings window
        // again, placed afresh.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(placedOverMain());
    }

    // A history length typed below the least a terminal keeps becomes that
    // least, and the tab says why; a later change takes the note away.
    void shortHistoryIsRaisedAndExplained()
    {
        BrisvaneApp& app = makeApp([](UserDefaults& defaults) {
            defaults.setString(SettingsView::selectedTabKey, QStringLiteral("terminal"));
            // History starts well above the minimum, so typing a small count is a real change.
            defaults.setInt(QStringLiteral("terminalScrollbackLines"), 20000);
        });
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        auto* stepper = control<QSpinBox>(view, QStringLiteral("scrollbackStepper"));
        auto* note = control<QLabel>(view, QStringLiteral("scrollbackNote"));
        QVERIFY(stepper && note);
        QVERIFY(note->isHidden());
        app.settingsWindow()->activateWindow();
        // Activating the window, focusing the stepper and selecting its text makes the typed
        // digits replace the value, as a user's typing would.
        stepper->setFocus();
        stepper->selectAll();
        QTest::keyClicks(stepper, "500");
        QTest::keyClick(stepper, Qt::Key_Return);
        // 500 is below the 1000-line minimum, so the stepper clamps it and the clamped 1000 is
        // what gets stored.
        QCOMPARE(stepper->value(), 1000);
        QCOMPARE(m_defaults->intValue(QStringLiteral("terminalScrollbackLines")), 1000);
        QVERIFY(!note->isHidden());
        // The count is formatted with the current locale, so in English it reads "1,000".
        QCOMPARE(note->text(), QStringLiteral("Set to %1 lines, the fewest a terminal keeps.").arg(QLocale().toString(1000)));
        // Plain text format means the note's text is never read as markup.
        QCOMPARE(note->textFormat(), Qt::PlainText);
        QVERIFY(saveScreenshot(app.settingsWindow(), QStringLiteral("settings-terminal-history-raised.png")));
        app.themeStore().setAppColorScheme(ThemeStore::ColorScheme::dark);
        // A short wait lets the note repaint in the dark palette before its contrast is measured.
        QTest::qWait(20);
        QVERIFY(textContrast(note) > 90);
        QVERIFY(saveScreenshot(app.settingsWindow(), QStringLiteral("settings-terminal-history-raised-dark.png")));
        // Switched back to light so the rest of the test runs in the default appearance.
        app.themeStore().setAppColorScheme(ThemeStore::ColorScheme::light);
        // A count in range is taken as typed, and the note goes.
        QTest::qWait(10);
        stepper->selectAll();
        QTest::keyClicks(stepper, "3000");
        QTest::keyClick(stepper, Qt::Key_Return);
        // 3000 is in range, so it is kept exactly as typed.
        QCOMPARE(stepper->value(), 3000);
        QVERIFY(note->isHidden());
    }

    void agentRowFollowsTheSocket_data()
    {
        QTest::addColumn<QString>("socket"); // "<unset>", "<missing>", "<file>"
        QTest::addColumn<bool>("warning");
        QTest::newRow("unset") << "<unset>" << true;
        QTest::newRow("nothing there") << "<missing>" << true;
        QTest::newRow("exists") << "<file>" << false;
    }

    void agentRowFollowsTheSocket()
    {
        QFETCH(QString, socket);
        QFETCH(bool, warning);
        // Both the old value and whether the variable was set at all are saved, so an unset
        // variable is restored as unset, not as empty.
        const QByteArray saved = qgetenv("SSH_AUTH_SOCK");
        const bool wasSet = qEnvironmentVariableIsSet("SSH_AUTH_SOCK");
        QString path;
        if (socket == QLatin1String("<unset>")) {
            qunsetenv("SSH_AUTH_SOCK");
        } else {
            // The "<missing>" row uses a path that is never created, so the variable points at
            // nothing.
            path = m_dir.filePath(socket == QLatin1String("<file>") ? QStringLiteral("agent.sock")
                                                                    : QStringLiteral("no-agent.sock"));
            if (socket == QLatin1String("<file>")) {
                // Opening for writing creates an empty file, which is enough for the path to
                // exist.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            qputenv("SSH_AUTH_SOCK", QFile::encodeName(path));
        }
        // The app is built after the variable is set, so it sees this row's environment.
        BrisvaneApp& app = makeApp();
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        view->selectTab(SettingsView::Tab::terminal);
        auto* toggle = control<QCheckBox>(view, QStringLiteral("agentForwardingToggle"));
        auto* pathLabel = control<QLabel>(view, QStringLiteral("agentSocketLabel"));
        auto* warningLabel = control<QLabel>(view, QStringLiteral("agentWarningLabel"));
        // Off: neither row nor warning, whatever the environment holds.
        QVERIFY(!pathLabel->isVisible());
        QVERIFY(!warningLabel->isVisible());
        toggle->setChecked(true);
        QVERIFY(pathLabel->isVisible());
        // With the variable unset, the path is empty and the row reads "Not available". Otherwise
        // the row shows the path exactly.
        QCOMPARE(pathLabel->text(), path.isEmpty() ? QStringLiteral("Not available") : path);
        QCOMPARE(warningLabel->isVisible(), warning);
        QCOMPARE(warningLabel->text().contains(QStringLiteral("No SSH agent found (SSH_AUTH_SOCK isn't set).")), true);
        if (wasSet)
            qputenv("SSH_AUTH_SOCK", saved);
        else
            qunsetenv("SSH_AUTH_SOCK");
    }

    void updateControlsDriveTheChecker()
    {
        FeedServer feed;
        // The feed offers the same version the app was built with in makeApp.
        feed.body = R"({"version": "1.2.0", "url": "https://example.org/brisvane/1.2.0"})";
        BrisvaneApp& app = makeApp();
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        auto* checkNow = control<QPushButton>(view, QStringLiteral("checkNowButton"));
        auto* lastChecked = control<QLabel>(view, QStringLiteral("lastCheckedLabel"));
        // "Never" is shown before any check has run.
        QCOMPARE(lastChecked->text(), QStringLiteral("Never"));
        // Without a feed no check can run, neither here nor from the menu.
        QVERIFY(!checkNow->isEnabled());
        QVERIFY(!app.commands().isEnabled(QStringLiteral("Check for Updates…")));
        // Typing a feed address is enough to enable both the button and the menu command, with no
        // save step.
        QTest::keyClicks(control<QLineEdit>(view, QStringLiteral("feedField")), feed.url());
        QVERIFY(checkNow->isEnabled());
        QVERIFY(app.commands().isEnabled(QStringLiteral("Check for Updates…")));
        checkNow->click();
        // Disabled while the check runs, then the outcome and the time.
        QVERIFY(!checkNow->isEnabled());
        QVERIFY(waitUntil([&] { return lastChecked->text() != QLatin1String("Never"); }, 10000));
        QVERIFY(waitUntil([&] { return checkNow->isEnabled(); }, 5000));
        // The label must read exactly what the tab's formatter makes of the checker's recorded
        // check time.
        QCOMPARE(lastChecked->text(), GeneralSettingsTab::lastCheckedText(app.updateChecker().lastUpdateCheckDate()));
        // A manual check ends with a message box. cleanup closes it.
        QVERIFY(waitUntil([] { return !openMessages().isEmpty(); }, 5000));
    }

    void automaticCheckTellsOfEachNewVersionOnce()
    {
        FeedServer feed;
        feed.body = R"({"version": "1.3.0", "url": "https://example.org/brisvane/1.3.0"})";
        BrisvaneApp& app = makeApp([&](UserDefaults& defaults) {
            // The feed address is seeded before the app starts, so the background check has
            // somewhere to go.
            defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), feed.url());
        });
        QDateTime now = QDateTime::currentDateTimeUtc();
        // The lambda captures now by reference, so moving now forward below also moves the
        // checker's clock without waiting.
        app.updateChecker().setClock([&now] { return now; });
        // Returns true when a check is due and has started.
        QVERIFY(app.updateChecker().checkInBackgroundIfDue());
        QVERIFY(waitUntil([] { return openMessages().size() == 1; }, 10000));
        QVERIFY(openMessages().first()->informativeText().contains(QStringLiteral("1.3.0")));
        closeMessages();

        // A day later the same version says nothing more.
        now = now.addDays(2);
        QSignalSpy finished(&app.updateChecker(), &UpdateChecker::checkFinished);
        QVERIFY(app.updateChecker().checkInBackgroundIfDue());
        // The test waits for the check to finish, then 100 more milliseconds, so a late
        // announcement would have shown before the count is taken.
        QVERIFY(finished.wait(10000));
        QTest::qWait(100);
        QVERIFY(openMessages().isEmpty());

        // A newer one is announced again.
        feed.body = R"({"version": "1.4.0", "url": "https://example.org/brisvane/1.4.0"})";
        // Another two days on, so the check runs once more against the newer feed.
        now = now.addDays(2);
        QVERIFY(app.updateChecker().checkInBackgroundIfDue());
        QVERIFY(waitUntil([] { return openMessages().size() == 1; }, 10000));
        QVERIFY(openMessages().first()->informativeText().contains(QStringLiteral("1.4.0")));
    }

    void aboutShowsTheBuildAndOnlyConfiguredLinks()
    {
        BrisvaneApp& app = makeApp();
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        QCOMPARE(control<QLabel>(view, QStringLiteral("versionLabel"))->text(),
                 GeneralSettingsTab::versionText(QStringLiteral("1.2.0"), BrisvaneApp::buildNumber()));
        QVERIFY(!control<QLabel>(view, QStringLiteral("privacyPolicyLink")));
        // With no addresses configured, neither link label is even built.
        QVERIFY(!control<QLabel>(view, QStringLiteral("supportLink")));
        // No iCloud on this platform: the toggle is there, off and disabled.
        auto* sync = control<QCheckBox>(view, QStringLiteral("syncToggle"));
        QVERIFY(!sync->isEnabled());
        QVERIFY(!sync->isChecked());

        // A second makeApp destroys the first app, so view is fetched again from the new one.
        BrisvaneApp& configured = makeApp([](UserDefaults& defaults) {
            defaults.setString(GeneralSettingsTab::privacyPolicyURLKey, QStringLiteral("https://example.org/privacy"));
            // The terms address is a script address, which linkTargets shows yields no link, so no
            // terms label appears.
            defaults.setString(GeneralSettingsTab::termsURLKey, QStringLiteral("javascript:alert(1)"));
            defaults.setString(GeneralSettingsTab::supportEmailKey, QStringLiteral("help@example.org"));
        });
        view = openSettings(configured);
        QVERIFY(view);
        QVERIFY(control<QLabel>(view, QStringLiteral("privacyPolicyLink")));
        QVERIFY(!control<QLabel>(view, QStringLiteral("termsLink")));
        QVERIFY(control<QLabel>(view, QStringLiteral("supportLink")));
    }

    void linkTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("target"); // empty: hidden
        // Each row gives a raw configured address and the link it must become. Both http and https
        // pages pass.
        QTest::newRow("page") << "page" << "https://example.org/terms" << "https://example.org/terms";
        QTest::newRow("plain http page") << "page" << "http://example.org/terms" << "http://example.org/terms";
        QTest::newRow("script") << "page" << "javascript:alert(1)" << "";
        // File addresses are refused as well as script addresses.
        QTest::newRow("file") << "page" << "file:///etc/passwd" << "";
        QTest::newRow("empty page") << "page" << "" << "";
        // A single address becomes a mailto link with a fixed, percent-encoded subject.
        QTest::newRow("mail") << "mail" << "help@example.org" << "mailto:help@example.org?subject=Brisvane%20support";
        // Anything beyond one plain address, such as a query or a second recipient, gives no link.
        QTest::newRow("mail with query") << "mail" << "help@example.org?bcc=x@y.z" << "";
        QTest::newRow("two recipients") << "mail" << "a@example.org,b@example.org" << "";
        QTest::newRow("no address") << "mail" << "" << "";
    }

    void linkTargets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(QString, target);
        const std::optional<QUrl> url = kind == QLatin1String("page") ? GeneralSettingsTab::pageLink(address)
                                                                      : GeneralSettingsTab::supportLink(address);
        // An empty optional compares as an empty string, matching the hidden rows.
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), target);
    }

    void screenshots()
    {
        FeedServer feed;
        // A feed is configured so the update controls are enabled in the screenshots.
        feed.body = R"({"version": "1.2.0"})";
        BrisvaneApp& app = makeApp([&](UserDefaults& defaults) {
            defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), feed.url());
            defaults.setString(GeneralSettingsTab::privacyPolicyURLKey, QStringLiteral("https://example.org/privacy"));
            defaults.setString(GeneralSettingsTab::termsURLKey, QStringLiteral("https://example.org/terms"));
            defaults.setString(GeneralSettingsTab::supportEmailKey, QStringLiteral("help@example.org"));
            // Forwarding is on so the agent rows appear in the Terminal tab's pictures.
            defaults.setBool(QStringLiteral("sshAgentForwardingEnabled"), true);
        });
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        for (const bool dark : {false, true}) {
            app.themeStore().setAppColorScheme(dark ? std::optional(ThemeStore::ColorScheme::dark)
                                                    : std::optional(ThemeStore::ColorScheme::light));
            for (int i = 0; i < view->tabs()->count(); ++i) {
                view->tabs()->setCurrentIndex(i);
                // Gives the newly shown tab time to lay out and paint before it is grabbed.
                QTest::qWait(50);
                // Each tab shows its symbol in ink that stands out from the tab bar.
                const QColor ink = symbolInk(view->tabs()->tabIcon(i));
                const QColor bar = view->tabs()->tabBar()->palette().color(QPalette::Window);
                // The symbol needs a nearly opaque pixel, above 200, whose lightness stands more
                // than 120 from the tab bar's background.
                QVERIFY2(ink.alpha() > 200, qPrintable(view->tabs()->tabText(i)));
                QVERIFY2(std::abs(ink.lightness() - bar.lightness()) > 120, qPrintable(view->tabs()->tabText(i)));
                // Every tab follows the scheme, also the ones built before the switch.
                QWidget* content = view->tabs()->currentWidget();
                // Samples the middle of the tab near its bottom edge, 8 pixels up, as the tab's
                // background. It must read below 100 in dark and above 180 in light.
                const QColor ground = content->grab().toImage().pixelColor(content->width() / 2, content->height() - 8);
                QVERIFY2(dark ? ground.lightness() < 100 : ground.lightness() > 180, qPrintable(view->tabs()->tabText(i)));
                // Links too, which take their colour when their text is read.
                for (QLabel* link : content->findChildren<QLabel*>(QRegularExpression(QStringLiteral("Link$"))))
                    QVERIFY2(textContrast(link) > 90, qPrintable(link->objectName()));
                // Names come out like settings-general.png, plus -dark for the dark pass.
                const QString name = QStringLiteral("settings-%1%2.png")
                                         .arg(SettingsView::rawValue(view->selectedTab()),
                                              dark ? QStringLiteral("-dark") : QString());
                QVERIFY(saveScreenshot(app.settingsWindow(), name));
            }
        }
    }

    void themesListScrollsCleanly_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The Themes list's scroll bar shows its thumb apart from the track in
    // either appearance, and what reaches the screen while the list scrolls
    // is what the window draws afresh: the thumb where its value is, and no
    // pieces of earlier frames.
    void themesListScrollsCleanly()
    {
        QFETCH(bool, dark);
        BrisvaneApp& app = makeApp([](UserDefaults& defaults) {
            defaults.setString(SettingsView::selectedTabKey, QStringLiteral("themes"));
        });
        // The scheme is set before the window opens, so the list is built in that appearance from
        // the start.
        app.themeStore().setAppColorScheme(dark ? ThemeStore::ColorScheme::dark : ThemeStore::ColorScheme::light);
        // Ten custom copies of the default dark theme, each with a new id, make the list tall
        // enough to scroll more than 200 units.
        for (int i = 0; i < 10; ++i) {
            TerminalTheme theme = TerminalTheme::defaultDark();
            theme.id = QUuid::createUuid();
            theme.isBuiltIn = false;
            theme.name = QStringLiteral("Custom %1").arg(i + 1);
            app.themeStore().addCustomTheme(theme);
        }
        SettingsView* view = openSettings(app);
        QVERIFY(view);
        SettingsWindow* window = app.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* scroll = view->tabs()->currentWidget()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        // The style option mirrors the scroll bar's state by hand so subControlRect can say where
        // the thumb and the track lie.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->value();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        // The thumb stands out from its track, not only by its edges.
        {
            const QImage image = window->grab().toImage();
            const QPoint thumb = bar->mapTo(window, bar->style()
                                                        ->subControlRect(QStyle::CC_ScrollBar, &option,
                                                                         QStyle::SC_ScrollBarSlider, bar)
                                                        .center());
            const QPoint track = bar->mapTo(window, bar->style()
                                                        ->subControlRect(QStyle::CC_ScrollBar, &option,
                                                                         QStyle::SC_ScrollBarAddPage, bar)
                                                        .center());
            // Widget points are scaled by the image's device pixel ratio, because grabbed images
            // are in device pixels.
            const QColor thumbColor = image.pixelColor((QPointF(thumb) * image.devicePixelRatio()).toPoint());
            const QColor trackColor = image.pixelColor((QPointF(track) * image.devicePixelRatio()).toPoint());
            // The thumb and the track must differ by at least 15 in lightness.
            QVERIFY2(std::abs(thumbColor.lightness() - trackColor.lightness()) >= 15,
                     qPrintable(QStringLiteral("thumb %1, track %2").arg(thumbColor.name(), trackColor.name())));
        }
        // The wheel over the list, then the thumb dragged with the pointer.
        QPoint grip;
        int draggedFrom = 0;
        // Twenty-four frames in all: steps 0 to 11 turn the wheel, step 12 presses on the thumb,
        // and steps 13 to 23 drag it.
        for (int step = 0; step < 24; ++step) {
            if (step < 12) {
                // Every third step scrolls back. In each cycle of three, 97 + 97 − 53 = 141 units
                // go towards the end. The angle delta is negated because negative values scroll
                // down.
                const int delta = step % 3 == 2 ? -53 : 97;
                QWheelEvent wheel(QPointF(scroll->viewport()->rect().center()),
                                  scroll->viewport()->mapToGlobal(QPointF(scroll->viewport()->rect().center())), QPoint(),
                                  QPoint(0, -delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(scroll->viewport(), &wheel);
            } else if (step == 12) {
                // The option is refreshed with the current value so the thumb's rectangle is where
                // the wheel left it.
                option.sliderPosition = option.sliderValue = bar->value();
                grip = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
                draggedFrom = bar->value();
                QTest::mousePress(bar, Qt::LeftButton, {}, grip);
            } else {
                // The drag moves 17 down on most steps and 23 up on every fourth, so it changes
                // direction partway.
                grip.ry() += step % 4 == 3 ? -23 : 17;
                QTest::mouseMove(bar, grip);
            }
            // Waits 30 milliseconds so the frame reaches the screen before it is captured.
            QTest::qWait(30);
            // One image is what the window system shows, the other is a fresh paint. Both are
            // converted to RGB32 so the pixels compare directly.
            const QImage onScreen =
                window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Equal sizes are also what keeps the loop below inside both images.
            QCOMPARE(onScreen.size(), fresh.size());
            int differing = 0;
            for (int y = 0; y < fresh.height(); ++y) {
                for (int x = 0; x < fresh.width(); ++x)
                    differing += onScreen.pixel(x, y) != fresh.pixel(x, y);
            }
            // On a mismatch both images are saved under fixed names before the check fails, so the
            // last bad frame can be inspected.
            if (differing > 0) {
                saveScreenshot(onScreen, QStringLiteral("settings-themes-scrolled-screen.png"));
                saveScreenshot(fresh, QStringLiteral("settings-themes-scrolled-fresh.png"));
            }
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("step %1: %2 pixels").arg(step).arg(differing)));
        }
        // The pointer is still down and the value has moved, so the steps really dragged the
        // thumb.
        QVERIFY(bar->isSliderDown());
        QVERIFY(bar->value() != draggedFrom);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grip);
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("text");
        // The build number goes in parentheses after the version. Without a build only the version
        // shows, and without either an em dash shows.
        QTest::newRow("both") << "2.3" << "41" << "2.3 (41)";
        QTest::newRow("no build") << "2.3" << "" << "2.3";
        QTest::newRow("no version") << "" << "" << QStringLiteral("\u2014");
    }

    void versionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, text);
        QCOMPARE(GeneralSettingsTab::versionText(version, build), text);
    }
};

BRISVANE_TEST_MAIN(SettingsWindowTest)
#include "tst_settingswindow.moc"
