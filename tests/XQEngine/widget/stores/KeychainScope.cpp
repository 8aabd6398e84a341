/*
 * Points the keychain store at the scope's own path, and puts the previous root back on
 * destruction.
 */
#include "tests/XQEngine/widget/stores/KeychainScope.h"

#include "platform/security/KeychainStore.h"

namespace xqtest {

KeychainScope::KeychainScope()
    : m_previous(security::KeychainStore::rootPath())
{
    security::KeychainStore::setRootPath(path());
}

KeychainScope::~KeychainScope()
{
    security::KeychainStore::setRootPath(m_previous);
}

} // namespace xqtest
