// Choosing a theme in the Themes tab recolours the terminals of open local
// shells at once, in the tab on screen and in a tab shown later, and the
// choice is still there after a restart.

#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/MainWindow.h"
#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalNSView.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "settings/ThemePickerView.h"
#include "settings/ThemeRow.h"

#include "support/ReadyLocalShell.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const TerminalTheme& builtIn(const QString& name)
{
    for (const TerminalTheme& theme : TerminalTheme::builtInThemes()) {
        if (theme.name == name)
            return theme;
    }
    qFatal("no built-in theme %s", qPrintable(name));
}

QRgb background(const TerminalTheme& theme)
{
    return QColor::fromRgbF(theme.backgroundRed, theme.backgroundGreen, theme.backgroundBlue).rgb();
}

// A pixel of the terminal near its lower left corner, below the prompt.
QRgb terminalPixel(SessionManagerViewModel& manager, TerminalSession* session)
{
    TerminalNSView* terminal = manager.viewModel(session->id())->terminalSurface();
    const QImage image = terminal->grab().toImage();
    return image.pixel(6, image.height() - 6);
}

} // namespace

class ThemeSelectionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrisvaneApp> m_app;

    // The application over the test's settings file, with one window on screen.
    MainWindow* startApp()
    {
        m_app.reset();
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings.conf")));
        BrisvaneApp::Options options;
        options.storeFilePath = m_dir.filePath(QStringLiteral("store.sqlite"));
        m_app = std::make_unique<BrisvaneApp>(*m_defaults, options);
        m_app->bootstrapper().start();
        MainWindow* window = m_app->openWindow();
        window->resize(900, 600);
        if (!QTest::qWaitFor([&] { return m_app->bootstrapper().isReady(); }, 10000))
            return nullptr;
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Login shells read no start-up files of the person running the tests.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    }

    void cleanupTestCase()
    {
        m_app.reset();
    }

    void selectionRecoloursOpenTerminals()
    {
        if (!LocalShellService::isSupported())
            QSKIP("Local shells go over SSH in this environment");
        MainWindow* window = startApp();
        QVERIFY(window);
        SessionManagerViewModel& manager = window->sessionManager();
        TerminalSession* first = openReadyLocalShell(manager);
        QVERIFY(first);
        TerminalSession* second = openReadyLocalShell(manager);
        QVERIFY(second);
        const TerminalTheme& defaultDark = TerminalTheme::defaultDark();
        QTRY_COMPARE(terminalPixel(manager, second), background(defaultDark));

        ThemePickerView picker(m_app->themeStore());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const TerminalTheme& light = builtIn(QStringLiteral("Solarized Light"));
        ThemeRow* row = nullptr;
        for (ThemeRow* candidate : picker.builtInRows()) {
            if (candidate->theme().id == light.id)
                row = candidate;
        }
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);

        // The terminal on screen at once; the other when its tab is shown.
        QTRY_COMPARE(terminalPixel(manager, second), background(light));
        QVERIFY(saveScreenshot(window, QStringLiteral("themeselection-terminal.png")));
        manager.selectSession(first);
        QTRY_COMPARE(terminalPixel(manager, first), background(light));

        // A custom theme imported later recolours them as well.
        TerminalTheme custom = ThemePickerView::newThemeDraft(m_app->themeStore());
        custom.name = QStringLiteral("Deep Sea");
        custom.backgroundRed = 0.0f;
        custom.backgroundGreen = 0.2f;
        custom.backgroundBlue = 0.4f;
        picker.saveEditedTheme(custom);
        QTRY_COMPARE(terminalPixel(manager, first), background(custom));

        // After a restart: the same theme, in a new shell's terminal.
        picker.builtInRows().at(2)->click();
        const TerminalTheme& dracula = builtIn(QStringLiteral("Dracula"));
        QTRY_COMPARE(terminalPixel(manager, first), background(dracula));
        window = startApp();
        QVERIFY(window);
        QCOMPARE(m_app->themeStore().selectedThemeID(), dracula.idText());
        TerminalSession* again = openReadyLocalShell(window->sessionManager());
        QVERIFY(again);
        QTRY_COMPARE(terminalPixel(window->sessionManager(), again), background(dracula));
    }
};

BRISVANE_TEST_MAIN(ThemeSelectionTest)
#include "tst_themeselection.moc"
