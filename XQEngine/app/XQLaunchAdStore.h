#pragma once

#include "XQEngine/app/XQAD.h"

#include <memory>
#include <optional>
#include <vector>

// The launch advert store as the launch screen uses it. The advert service (XQADManager) installs
// itself with setSharedStore; until one is installed there is no store and no advert is ever
// shown: the launch screen shows its ordinary picture and can always be removed.
class XQLaunchAdStore {
public:
    virtual ~XQLaunchAdStore() = default;

    // The adverts ready to show (their images cached), or none.
    virtual std::optional<std::vector<XQAD>> getAds() = 0;
    // Forgets the stored advert and its cached images.
    virtual void clearAd() = 0;

    // The installed store, or none. Main thread.
    static std::shared_ptr<XQLaunchAdStore> sharedStore();
    static void setSharedStore(std::shared_ptr<XQLaunchAdStore> store);
};
