/*
 * Each accessor returns the service set on this object if there is one, and otherwise the shared
 * or standard instance.
 */
#include "connections/SheetServices.h"

#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "platform/UserDefaults.h"

KeychainService& SheetServices::keychain() const
{
    return m_keychain ? *m_keychain : KeychainService::shared();
}

SSHKeyStore& SheetServices::keyStore() const
{
    return m_keyStore ? *m_keyStore : SSHKeyStore::shared();
}

UserDefaults& SheetServices::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}
