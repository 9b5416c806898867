#pragma once

#include "app/CommandLineRequest.h"
#include "app/SettingsWindow.h"
#include "app/UpdateCheckResult.h"
#include "settings/SettingsEnvironment.h"
#include "app/WindowRegistry.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppBootstrapper;
class AppCommands;
class AppNotifications;
class FolderRequestQueue;
class MainWindow;
class QWidget;
class RequestRouter;
class SessionManagerViewModel;
class ThemeStore;
class UpdateChecker;
class UpdateCheckerControls;
class UserDefaults;

// The application: the objects that live as long as the program (theme
// store, start-up bootstrapper, the settings window's session manager, the
// folder request queue and the router that serves every request once, the
// update checker and the menu commands) and the list of main windows, in
// the order they were opened.
//
// Each main window owns its session manager; the application writes the
// sessions of all its windows together (window order, then tab order)
// whenever one of them becomes inactive and before a closing window drops
// its sessions, so one window's list never overwrites another's.
//
// Main thread only.
class BrisvaneApp : public QObject, public WindowRegistry
{
    Q_OBJECT
public:
    // The one default with a registered value: the AI assistant is on until
    // the user turns it off.
    static constexpr const char* aiEnabledKey = "aiEnabled";
    static constexpr bool aiEnabledDefault = true;
    static bool aiEnabled(const UserDefaults& defaults);
    // The program's version, as the update checker compares it.
    static QString version();
    // The build number of this build (empty when unknown).
    static QString buildNumber();
    // The newer version an automatic check last told the user about: each
    // version is announced once.
    static constexpr const char* announcedUpdateVersionKey = "updates.announcedVersion";

    struct Options
    {
        QString storeFilePath;            // empty: the standard store file
        QString version;                  // empty: the application's version
    };

    explicit BrisvaneApp(UserDefaults& defaults, const Options& options = Options(), QObject* parent = nullptr);
    ~BrisvaneApp() override;

    UserDefaults& defaults() const { return m_defaults; }
    ThemeStore& themeStore() const { return *m_themeStore; }
    AppBootstrapper& bootstrapper() const { return *m_bootstrapper; }
    // The settings window's manager; it never holds sessions.
    SessionManagerViewModel& settingsSessionManager() const { return *m_settingsSessionManager; }
    AppNotifications& notifications() const { return *m_notifications; }
    FolderRequestQueue& folderRequests() const { return *m_folderRequests; }
    RequestRouter& router() const { return *m_router; }
    UpdateChecker& updateChecker() const { return *m_updateChecker; }
    AppCommands& commands() const { return *m_commands; }

    // The open main windows, in the order they were opened.
    QList<MainWindow*> mainWindows() const;

    // Starts the bootstrapper and serves the command line of this start;
    // opens the first window unless serving it opened one already. Returns
    // the text for the user when the request cannot be served.
    std::optional<QString> start(const CommandLineRequest& request = CommandLineRequest());
    // A command line from a later start of the program.
    std::optional<QString> handleCommandLine(const CommandLineRequest& request);

    // Opens and shows one main window.
    MainWindow* openWindow();

    // The main window the user works in: the active window, or the main
    // window whose sheet or message is the active window; none otherwise.
    MainWindow* activeMainWindow() const;
    // The session manager the menu commands act on (of activeMainWindow()).
    SessionManagerViewModel* focusedSessionManager() const;

    // WindowRegistry
    MainWindowTarget* activeOrLastActiveWindow() override;
    void openNewWindow() override;

    // The profile ids of every main window's sessions, window by window in
    // window order, each window's in tab order.
    QStringList sessionProfileIDs() const;
    // Stores them as the session list the next start offers to restore;
    // does nothing before the workspace has opened, so the list of the last
    // run stays until a window has read it.
    void persistAllSessions();
    // True for the first window whose workspace opens in this run, false
    // ever after: only a new start offers to restore the last sessions.
    // Later windows would otherwise be offered the sessions that the
    // windows already open have just stored.
    bool claimSessionRestore();

    // What the settings window shows once the workspace has opened; until
    // one is given, "Settings…" and "Setup AI…" are disabled.
    void setSettingsContentFactory(std::function<QWidget*(BrisvaneApp&, QWidget*)> factory);
    bool hasSettings() const { return bool(m_settingsContentFactory); }
    // Gives the settings window its standard content: the settings tabs
    // over this application's stores and update checker.
    void useStandardSettings();
    // The settings tabs' view of this application (for the standard content).
    SettingsEnvironment settingsEnvironment();
    // Opens the settings window, or brings it forward.
    void openSettings();
    SettingsWindow* settingsWindow() const { return m_settingsWindow; }

    // Stores the sessions, closes every window (each closes its sessions)
    // and ends the program.
    void quit();
    bool isQuitting() const { return m_quitting; }

    // The palette the dark appearance gives every window.
    static QPalette darkPalette();

    // Called by the main windows.
    void windowActivationChanged(MainWindow* window, bool active);
    void windowClosing(MainWindow* window);
    // From a window's destructor: it leaves the list of windows.
    void forgetWindow(MainWindow* window);

Q_SIGNALS:
    void mainWindowsChanged();

private:
    // Shows, once, what reading the saved key list at start went wrong with.
    void tellKeyListProblem();
    // Shows that the settings file did not take a change (once for a run of
    // failed writes: the settings say so only once).
    void tellSettingsWriteFailure(const QString& message);
    void checkForUpdatesNow();
    // Tells the user once about each newer version an automatic check finds.
    void announceAutomaticResult(const UpdateCheckResult& result, bool userInitiated);
    // Gives every window the appearance chosen in the settings.
    void applyColorScheme();

    UserDefaults& m_defaults;
    std::unique_ptr<ThemeStore> m_themeStore;
    std::unique_ptr<AppBootstrapper> m_bootstrapper;
    std::unique_ptr<SessionManagerViewModel> m_settingsSessionManager;
    std::unique_ptr<AppNotifications> m_notifications;
    std::unique_ptr<FolderRequestQueue> m_folderRequests;
    std::unique_ptr<RequestRouter> m_router;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<UpdateCheckerControls> m_updateControls;
    std::unique_ptr<AppCommands> m_commands;
    QList<QPointer<MainWindow>> m_windows;
    QPointer<MainWindow> m_lastActive;
    std::function<QWidget*(BrisvaneApp&, QWidget*)> m_settingsContentFactory;
    QPointer<SettingsWindow> m_settingsWindow;
    QPalette m_systemPalette;
    // The kinds of widget a desktop theme may give a palette of their own.
    static constexpr const char* themedWidgetClasses[] = {
        "QMenuBar", "QMenu", "QAbstractButton", "QToolButton", "QCheckBox", "QRadioButton", "QHeaderView",
        "QAbstractItemView", "QMessageBoxLabel", "QTabBar", "QLabel", "QGroupBox", "QTextEdit", "QTextControl",
        "QLineEdit", "QComboBox"};
    // Those the desktop gave one at the start, with it.
    QList<QPair<const char*, QPalette>> m_systemClassPalettes;
    bool m_quitting = false;
    bool m_restoreClaimed = false;
};
