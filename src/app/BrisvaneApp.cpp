/*
 * Owns the application-wide objects and the list of main windows, and ties them together. The
 * constructor creates the stores, bootstrapper, notification routing, update checker and command
 * table, giving the commands callbacks that resolve the active main window when they run. start
 * begins bootstrapping, routes the command line and opens a window if none exists. Open sessions
 * are saved as profile ids when a window deactivates or closes, at quit and when the desktop
 * session ends, but only once the workspace is ready. The application palette follows the theme
 * store, returning to the desktop palettes captured at construction.
 */
#include "app/BrisvaneApp.h"

#include "app/AppBootstrapper.h"
#include "app/AppCommands.h"
#include "app/AppNotifications.h"
#include "app/FolderRequestQueue.h"
#include "app/MainWindow.h"
#include "app/RequestRouter.h"
#include "app/SettingsWindow.h"
#include "app/UpdateChecker.h"
#include "app/UpdateCheckerControls.h"
#include "app/UpdateResultDialog.h"
#include "assistant/OpenSettingsButton.h"
#include "platform/FutureWatch.h"
#include "model/SSHKeyStore.h"
#include "model/SnippetsStore.h"
#include "model/ThemeStore.h"
#include "model/UuidText.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "settings/SettingsView.h"
#include "snippets/AddEditSnippetView.h"
#include "snippets/SnippetsManagerView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QStyle>

// A missing key falls back to aiEnabledDefault.
bool BrisvaneApp::aiEnabled(const UserDefaults& defaults)
{
    return defaults.boolValue(QString::fromLatin1(aiEnabledKey), aiEnabledDefault);
}

QString BrisvaneApp::version()
{
    return QStringLiteral(BRISVANE_VERSION);
}

QString BrisvaneApp::buildNumber()
{
    return QStringLiteral(BRISVANE_BUILD);
}

BrisvaneApp::BrisvaneApp(UserDefaults& defaults, const Options& options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    m_themeStore = std::make_unique<ThemeStore>(m_defaults);
    connect(&m_defaults, &UserDefaults::writeFailed, this, &BrisvaneApp::tellSettingsWriteFailure);
    m_bootstrapper = std::make_unique<AppBootstrapper>(m_defaults, options.storeFilePath);
    m_settingsSessionManager = std::make_unique<SessionManagerViewModel>(m_defaults);
    m_notifications = std::make_unique<AppNotifications>();
    // Created before the queue and the router, which take the notifier by reference.
    m_folderRequests = std::make_unique<FolderRequestQueue>(*m_notifications);
    m_router = std::make_unique<RequestRouter>(*m_notifications, *m_folderRequests, *this);
    // A non-empty options.version replaces the built-in version.
    m_updateChecker = std::make_unique<UpdateChecker>(m_defaults,
                                                      options.version.isEmpty() ? version() : options.version);
    m_updateControls = std::make_unique<UpdateCheckerControls>(*m_updateChecker, m_defaults,
                                                               [this] { checkForUpdatesNow(); });
    connect(m_updateChecker.get(), &UpdateChecker::checkFinished, this, &BrisvaneApp::announceAutomaticResult);

    AppCommands::Environment environment;
    // Every callback looks up the active window when it runs, so one command table serves all main
    // windows.
    environment.focusedSessionManager = [this] { return focusedSessionManager(); };
    environment.openNewWindow = [this] { openNewWindow(); };
    environment.notifications = m_notifications.get();
    environment.updateChecker = m_updateChecker.get();
    environment.checkForUpdates = [this] { checkForUpdatesNow(); };
    environment.toggleSidebar = [this] {
        if (MainWindow* window = activeMainWindow())
            window->toggleSidebar();
    };
    environment.focusAssistant = [this] {
        if (MainWindow* window = activeMainWindow())
            window->focusAssistant();
    };
    environment.toggleSnippetPalette = [this] {
        // With no snippets store the toggle does nothing.
        if (SnippetsStore* store = m_bootstrapper->snippetsStore())
            store->setPaletteVisible(!store->isPaletteVisible());
    };
    environment.quit = [this] { quit(); };
    environment.openSettings = [this] { openSettings(); };
    environment.canOpenSettings = [this] { return hasSettings(); };
    // When false, the command table adds its "Configure Local Terminal…" item.
    environment.localShellSupported = LocalShellService::isSupported();
    m_commands = std::make_unique<AppCommands>(environment);
    // "Open Settings" in the assistant's error states.
    OpenSettingsButton::setOpenSettingsAction([this] {
        if (hasSettings())
            openSettings();
    });

    // Any focus change may move the focused main window, so the commands' enabled states are
    // re-evaluated.
    connect(qApp, &QApplication::focusChanged, m_commands.get(), &AppCommands::refresh);
    // Captured before applyColorScheme first runs, so this is the desktop's palette, the one
    // restored when no scheme is chosen.
    m_systemPalette = QApplication::palette();
    // A desktop theme may give some kinds of widget (the menu bar, menus)
    // palettes of their own; they stay when only the application's palette
    // changes, so a chosen appearance replaces them too.
    for (const char* className : themedWidgetClasses) {
        const QPalette own = QApplication::palette(className);
        // Only class palettes that differ from the application's are kept for later restoring.
        if (own != m_systemPalette)
            m_systemClassPalettes.append({className, own});
    }
    connect(m_themeStore.get(), &ThemeStore::appColorSchemeChanged, this, &BrisvaneApp::applyColorScheme);
    applyColorScheme();

    // The desktop session is ending: keep what is open for the next start.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { persistAllSessions(); });
}

BrisvaneApp::~BrisvaneApp()
{
    OpenSettingsButton::setOpenSettingsAction({});
    delete m_settingsWindow;
    // Windows first: their session managers go with them.
    const QList<MainWindow*> windows = mainWindows();
    // Cleared before deleting, so a forgetWindow call made during a window's deletion removes
    // nothing and emits no mainWindowsChanged.
    m_windows.clear();
    for (MainWindow* window : windows)
        delete window;
}

QList<MainWindow*> BrisvaneApp::mainWindows() const
{
    QList<MainWindow*> result;
    // Closed and deleted windows leave null QPointers behind; these are skipped.
    for (const QPointer<MainWindow>& window : m_windows) {
        if (window)
            result.append(window);
    }
    return result;
}

std::optional<QString> BrisvaneApp::start(const CommandLineRequest& request)
{
    m_bootstrapper->start();
    const std::optional<QString> problem = handleCommandLine(request);
    // The command line may open windows itself; a plain window opens only when none exists
    // afterwards.
    if (mainWindows().isEmpty())
        openWindow();
    // Asked after a window exists, so the warning can be parented to it.
    tellKeyListProblem();
    return problem;
}

void BrisvaneApp::tellSettingsWriteFailure(const QString& message)
{
    const QList<MainWindow*> windows = mainWindows();
    // windows.value(0) is null when no window exists, and the box then has no parent.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Settings Not Saved"), message, QMessageBox::Ok,
                                windows.value(0));
    box->setObjectName(QStringLiteral("settingsWriteFailure"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void BrisvaneApp::tellKeyListProblem()
{
    // Told once: the store answers its notice a single time.
    FutureWatch::onFinished(this, SSHKeyStore::shared().takeLoadNotice(),
                            [this](QFuture<std::optional<QString>> notice) {
                                // No result, or an empty optional, means there is nothing to tell.
                                if (notice.resultCount() == 0 || !notice.result())
                                    return;
                                const QList<MainWindow*> windows = mainWindows();
                                auto* box = new QMessageBox(QMessageBox::Warning,
                                                            QStringLiteral("Saved SSH Keys"), *notice.result(),
                                                            QMessageBox::Ok, windows.value(0));
                                box->setObjectName(QStringLiteral("keyListNotice"));
                                box->setTextFormat(Qt::PlainText);
                                box->setAttribute(Qt::WA_DeleteOnClose);
                                box->setWindowModality(Qt::WindowModal);
                                box->open();
                            });
}

std::optional<QString> BrisvaneApp::handleCommandLine(const CommandLineRequest& request)
{
    return m_router->handleCommandLine(request);
}

MainWindow* BrisvaneApp::openWindow()
{
    auto* window = new MainWindow(*this);
    m_windows.append(window);
    window->show();
    Q_EMIT mainWindowsChanged();
    return window;
}

bool BrisvaneApp::claimSessionRestore()
{
    // Only the first caller ever gets true.
    if (m_restoreClaimed)
        return false;
    m_restoreClaimed = true;
    return true;
}

void BrisvaneApp::forgetWindow(MainWindow* window)
{
    // Emits only when the window was actually listed, so repeated calls emit nothing.
    if (m_windows.removeAll(window) > 0)
        Q_EMIT mainWindowsChanged();
}

MainWindow* BrisvaneApp::activeMainWindow() const
{
    QWidget* widget = QApplication::activeWindow();
    // Climbs from the active window to the windows of its parents, at most 16 steps, so a sheet or
    // dialog over a main window resolves to that window. A main window no longer listed counts as
    // none.
    for (int depth = 0; widget && depth < 16; ++depth) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return m_windows.contains(window) ? window : nullptr;
        QWidget* parent = widget->parentWidget();
        widget = parent ? parent->window() : nullptr;
    }
    return nullptr;
}

SessionManagerViewModel* BrisvaneApp::focusedSessionManager() const
{
    MainWindow* window = activeMainWindow();
    return window ? &window->sessionManager() : nullptr;
}

MainWindowTarget* BrisvaneApp::activeOrLastActiveWindow()
{
    if (MainWindow* window = activeMainWindow())
        return window;
    // Fallback order: the active window, then the last one activated if still listed and not
    // closing, then the first listed window not closing.
    if (m_lastActive && m_windows.contains(m_lastActive) && !m_lastActive->isClosing())
        return m_lastActive;
    for (MainWindow* window : mainWindows()) {
        if (!window->isClosing())
            return window;
    }
    return nullptr;
}

void BrisvaneApp::openNewWindow()
{
    openWindow();
}

QStringList BrisvaneApp::sessionProfileIDs() const
{
    QStringList ids;
    for (MainWindow* window : mainWindows()) {
        for (TerminalSession* session : window->sessionManager().sessions()) {
            // Only sessions with a profile are saved, each as its profile id in text, window by
            // window in session order.
            if (session && session->profile())
                ids.append(uuidText(session->profile()->id()));
        }
    }
    return ids;
}

void BrisvaneApp::persistAllSessions()
{
    // Until the workspace is open no window has read the list of the last
    // run (nor can hold a saved connection's session): keep it.
    if (!m_bootstrapper->isReady())
        return;
    m_defaults.setStringList(SessionManagerViewModel::persistedSessionsKey, sessionProfileIDs());
}

void BrisvaneApp::setSettingsContentFactory(std::function<QWidget*(BrisvaneApp&, QWidget*)> factory)
{
    m_settingsContentFactory = std::move(factory);
    // Settings availability may have changed, so the Settings items' enabled states are recomputed
    // now.
    m_commands->refresh();
}

SettingsEnvironment BrisvaneApp::settingsEnvironment()
{
    SettingsEnvironment environment;
    environment.defaults = &m_defaults;
    environment.themeStore = m_themeStore.get();
    environment.updates = m_updateControls.get();
    environment.version = m_updateChecker->currentVersion();
    environment.build = buildNumber();
    environment.snippetsTab = [this](QWidget* parent) -> QWidget* {
        SnippetsStore* store = m_bootstrapper->snippetsStore();
        // Without a snippets store the tab factory returns null.
        return store ? new SnippetsManagerView(*store, parent) : nullptr;
    };
    return environment;
}

void BrisvaneApp::useStandardSettings()
{
    setSettingsContentFactory([](BrisvaneApp& app, QWidget* parent) -> QWidget* {
        return new SettingsView(app.settingsEnvironment(), parent);
    });
}

void BrisvaneApp::openSettings()
{
    if (!m_settingsContentFactory)
        return;
    // Created on first use and reused afterwards.
    if (!m_settingsWindow)
        m_settingsWindow = new SettingsWindow(*this, m_settingsContentFactory);
    // A hidden window opens over the window in front; a shown one stays put.
    if (!m_settingsWindow->isVisible())
        m_settingsWindow->placeOver(dynamic_cast<QWidget*>(activeOrLastActiveWindow()));
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void BrisvaneApp::quit()
{
    // A second call returns at once.
    if (m_quitting)
        return;
    // Saved before the windows close and before m_quitting is set; sync then flushes the settings
    // before exiting.
    persistAllSessions();
    m_defaults.sync();
    m_quitting = true;
    for (MainWindow* window : mainWindows())
        window->close();
    if (m_settingsWindow)
        m_settingsWindow->close();
    QCoreApplication::quit();
}

void BrisvaneApp::windowActivationChanged(MainWindow* window, bool active)
{
    if (active) {
        m_lastActive = window;
    } else if (!m_quitting) {
        // Leaving a window saves the open sessions, so the stored list stays current without
        // waiting for quit.
        persistAllSessions();
    }
    m_commands->refresh();
}

void BrisvaneApp::windowClosing(MainWindow* window)
{
    Q_UNUSED(window);
    // While quitting, the list written before the first window closed stands.
    if (!m_quitting)
        persistAllSessions();
}

QPalette BrisvaneApp::darkPalette()
{
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x21);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor disabledText(0x7c, 0x7c, 0x82);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabledText);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Light, window.lighter(150));
    dark.setColor(QPalette::Midlight, window.lighter(125));
    dark.setColor(QPalette::Mid, window.darker(125));
    dark.setColor(QPalette::Dark, window.darker(150));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    // Disabled text in these three roles gets the dimmer colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabledText);
    return dark;
}

void BrisvaneApp::applyColorScheme()
{
    const std::optional<ThemeStore::ColorScheme> scheme = m_themeStore->appColorScheme();
    // No scheme: the desktop palette; dark: darkPalette(); any other scheme: the style's standard
    // palette.
    const QPalette chosen = !scheme ? m_systemPalette
                            : *scheme == ThemeStore::ColorScheme::dark ? darkPalette()
                                                                       : QApplication::style()->standardPalette();
    QApplication::setPalette(chosen);
    for (const auto& [className, own] : std::as_const(m_systemClassPalettes))
        QApplication::setPalette(scheme ? chosen : own, className);
}

void BrisvaneApp::announceAutomaticResult(const UpdateCheckResult& result, bool userInitiated)
{
    // A check the user asked for shows its own outcome.
    if (userInitiated || result.status != UpdateCheckResult::Status::updateAvailable)
        return;
    const QString announcedKey = QString::fromLatin1(announcedUpdateVersionKey);
    // The announced version is remembered, so each new version is shown once however many
    // automatic checks find it.
    if (m_defaults.stringValue(announcedKey) == result.latestVersion)
        return;
    m_defaults.setString(announcedKey, result.latestVersion);
    UpdateResultDialog::show(result, activeMainWindow());
}

void BrisvaneApp::checkForUpdatesNow()
{
    // Held as QPointer: if the window closes before the check finishes, the dialog gets a null
    // parent instead of a dangling one.
    QPointer<QWidget> parent = activeMainWindow();
    // Shown only while the application lives.
    FutureWatch::onFinished(this, m_updateChecker->checkForUpdates(), [parent](QFuture<UpdateCheckResult> done) {
        // A failed future, or one without a result, shows nothing.
        if (!FutureWatch::failure(done) && done.resultCount() > 0)
            UpdateResultDialog::show(done.result(), parent);
    });
}
