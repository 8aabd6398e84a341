/*
 * Keeps the one process-wide advert store in a function-local static, empty until setSharedStore
 * fills it; a later call replaces it.
 */
#include "XQEngine/app/XQLaunchAdStore.h"

namespace {

std::shared_ptr<XQLaunchAdStore>& installedStore()
{
    static std::shared_ptr<XQLaunchAdStore> store;
    return store;
}

} // namespace

std::shared_ptr<XQLaunchAdStore> XQLaunchAdStore::sharedStore()
{
    return installedStore();
}

void XQLaunchAdStore::setSharedStore(std::shared_ptr<XQLaunchAdStore> store)
{
    installedStore() = std::move(store);
}
