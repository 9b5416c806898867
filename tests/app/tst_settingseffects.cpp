// The Terminal tab's settings take effect on the terminals of open local
// shells at once: the font family and size change the cell size, the cursor
// style and blinking change the cursor, and the history length is how many
// lines a terminal keeps (a smaller one drops the oldest at once).

#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/SessionSettings.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "settings/SettingsView.h"

#include "support/AppFixture.h"
#include "support/ReadyLocalShell.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class SettingsEffectsTest : public QObject
{
    Q_OBJECT

    AppFixture m_run;
    SettingsView* m_settings = nullptr;

    TerminalNSView* terminal()
    {
        SessionManagerViewModel& manager = m_run.window->sessionManager();
        return manager.viewModel(manager.sessions().last()->id())->terminalSurface();
    }

    // Prints `count` numbered lines and waits for the marker after them.
    bool printLines(int count, const QString& marker)
    {
        SessionManagerViewModel& manager = m_run.window->sessionManager();
        TerminalViewModel* viewModel = manager.viewModel(manager.sessions().last()->id());
        viewModel->runCommand(QStringLiteral("seq 1 %1; echo %2_$((40+2))").arg(count).arg(marker));
        return QTest::qWaitFor(
            [&] { return terminal()->recentTerminalText(5).contains(marker + QStringLiteral("_42")); }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        QVERIFY(m_run.prepare());
        QVERIFY(m_run.start(QSize(900, 600)));
        QVERIFY(openReadyLocalShell(m_run.window->sessionManager()));
        m_run.app->openSettings();
        QVERIFY(QTest::qWaitFor([&] { return m_run.app->settingsWindow()->content() != nullptr; }, 10000));
        m_settings = qobject_cast<SettingsView*>(m_run.app->settingsWindow()->content());
        QVERIFY(m_settings);
        m_settings->selectTab(SettingsView::Tab::terminal);
    }

    void cleanupTestCase()
    {
        m_run.stop();
    }

    void fontSizeAndFamilyChangeTheCells()
    {
        const QSizeF before = terminal()->cellSize();
        auto* size = m_settings->findChild<QSpinBox*>(QStringLiteral("fontSizeStepper"));
        size->setValue(size->value() + 6);
        QVERIFY(QTest::qWaitFor([&] { return terminal()->cellSize().height() > before.height(); }, 2000));
        QCOMPARE(terminal()->terminalFont().pointSizeF(), double(size->value()));

        // Another family (as the picker stores a family name): other cells.
        const QSizeF monoCells = terminal()->cellSize();
        m_run.app->themeStore().setFontName(QStringLiteral("DejaVu Serif"));
        QVERIFY(QTest::qWaitFor([&] { return terminal()->cellSize() != monoCells; }, 2000));
        QCOMPARE(terminal()->terminalFont().family(), QStringLiteral("DejaVu Serif"));
        // An unknown name falls back to the desktop's fixed font.
        m_run.app->themeStore().setFontName(QStringLiteral("System Mono"));
        QVERIFY(QTest::qWaitFor([&] { return terminal()->cellSize() == monoCells; }, 2000));
    }

    void cursorStyleAndBlinking()
    {
        QWidget* picker = m_settings->findChild<QWidget*>(QStringLiteral("cursorStylePicker"));
        const auto segments = picker->findChildren<QAbstractButton*>();
        segments.at(2)->click();
        QVERIFY(QTest::qWaitFor([&] { return terminal()->cursorShape() == CursorStyle::bar; }, 2000));
        segments.at(1)->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return terminal()->cursorShape() == CursorStyle::underline; }, 2000));
        auto* blink = m_settings->findChild<QCheckBox*>(QStringLiteral("cursorBlinksToggle"));
        blink->setChecked(false);
        QVERIFY(QTest::qWaitFor([&] { return !terminal()->cursorBlinks(); }, 2000));
    }

    void historyLengthIsWhatTheTerminalKeeps()
    {
        auto* history = m_settings->findChild<QSpinBox*>(QStringLiteral("scrollbackStepper"));
        // The default is the terminal's capacity from the start.
        QCOMPARE(terminal()->scrollbackLimit(), SessionSettings::defaultScrollbackLines);
        history->setValue(1000);
        QCOMPARE(terminal()->scrollbackLimit(), 1000);
        QVERIFY(printLines(2500, QStringLiteral("first")));
        QCOMPARE(terminal()->scrollbackLineCount(), 1000);

        // Growing keeps what is there and lets more in.
        history->setValue(3000);
        QCOMPARE(terminal()->scrollbackLineCount(), 1000);
        QVERIFY(printLines(2500, QStringLiteral("second")));
        QCOMPARE(terminal()->scrollbackLineCount(), 3000);

        // Shrinking drops the oldest lines at once; the newest stay.
        const QString newest = terminal()->recentTerminalText(40);
        history->setValue(2000);
        QCOMPARE(terminal()->scrollbackLineCount(), 2000);
        QCOMPARE(terminal()->recentTerminalText(40), newest);
        QVERIFY(!terminal()->recentTerminalText(2000 + terminal()->rows()).contains(QStringLiteral("first_42")));

        // A new session starts with the setting as it is now.
        SessionManagerViewModel& manager = m_run.window->sessionManager();
        QVERIFY(openReadyLocalShell(manager));
        QCOMPARE(terminal()->scrollbackLimit(), 2000);
    }
};

BRISVANE_TEST_MAIN(SettingsEffectsTest)
#include "tst_settingseffects.moc"
