#pragma once

class KeychainService;
class SSHKeyStore;
class UserDefaults;

// The services a connection sheet reads and writes: the shared ones unless
// others are set (before the sheet is shown).
class SheetServices
{
public:
    void setKeychain(KeychainService* keychain) { m_keychain = keychain; }
    void setKeyStore(SSHKeyStore* keyStore) { m_keyStore = keyStore; }
    void setUserDefaults(UserDefaults* defaults) { m_defaults = defaults; }

    KeychainService& keychain() const;
    SSHKeyStore& keyStore() const;
    UserDefaults& defaults() const;

private:
    KeychainService* m_keychain = nullptr;
    SSHKeyStore* m_keyStore = nullptr;
    UserDefaults* m_defaults = nullptr;
};
