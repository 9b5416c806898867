#pragma once

#include <QString>

#include <functional>

class KeychainService;
class QWidget;
class SSHKeyStore;
class ThemeStore;
class UpdateControls;
class UserDefaults;

// What the settings window works with, handed in by the application: the
// shared stores, the update checker and the version of this build, and the
// views of the tabs that other parts of the program build (the theme picker
// and the snippet manager). A missing factory shows that tab as not yet
// available.
struct SettingsEnvironment
{
    using TabFactory = std::function<QWidget*(QWidget* parent)>;

    UserDefaults* defaults = nullptr;       // required
    ThemeStore* themeStore = nullptr;       // required
    SSHKeyStore* keyStore = nullptr;        // null: the shared store
    KeychainService* keychain = nullptr;    // null: the shared service
    UpdateControls* updates = nullptr;      // null: no update section
    QString version;                        // "1.2.0"; empty: "—"
    QString build;                          // empty: none shown
    TabFactory snippetsTab;

    SSHKeyStore& sshKeyStore() const;
    KeychainService& keychainService() const;
};
