/*
 * Gives the abstract credential store its virtual destructor, defined out of line.
 */
#include "platform/credentials/CredentialStore.h"

CredentialStore::~CredentialStore() = default;
