// The keyring module: the QtKeychain store behind the plain credential-store interface, loaded by
// ModuleCredentialStore when a password is first needed.
#include "platform/credentials/KeyringCredentialStore.h"
#include "platform/credentials/KeyringModule.h"

extern "C" __attribute__((visibility("default"))) CredentialStore*
nirvo_keyring_store_for_user(const QString& configDir) {
    return KeyringCredentialStore::forUser(configDir).release();
}

// The program calls the entry through this type: a change of signature on one side only must
// not build.
[[maybe_unused]] static constexpr KeyringModule::EntryFunction entryType =
    &nirvo_keyring_store_for_user;
