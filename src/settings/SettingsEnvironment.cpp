/*
 * Resolves the optional key store and keychain pointers, using the shared instance when null.
 */
#include "settings/SettingsEnvironment.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"

SSHKeyStore& SettingsEnvironment::sshKeyStore() const
{
    return keyStore ? *keyStore : SSHKeyStore::shared();
}

KeychainService& SettingsEnvironment::keychainService() const
{
    return keychain ? *keychain : KeychainService::shared();
}
