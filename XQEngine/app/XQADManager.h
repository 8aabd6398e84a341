#pragma once

#include "XQEngine/app/XQLaunchAdStore.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQURLTask;

// The launch advert store: keeps the one advert the statistics service delivered (the engine
// preference "XQADStoreKey", an array holding its dictionary) and caches its image in
// Library/Tessaryn/SaveFile/ads under the MD5 of the image address. An advert is ready once its
// image is in the cache; until then every getAds fetches it again. Only an answer with a 2xx
// status is cached. Main thread.
class XQADManager : public XQLaunchAdStore, public std::enable_shared_from_this<XQADManager> {
public:
    static constexpr const char* storeKey = "XQADStoreKey";

    static std::shared_ptr<XQADManager> sharedManager();

    // Stores `advert` (a dictionary; anything else changes nothing) in place of any earlier one
    // and fetches its "img".
    void setAd(const base::Value& advert);
    // Forgets the advert and deletes the image folder.
    void clearAd() override;
    // The adverts whose images are cached ("interval" 3 when missing), or none.
    std::optional<std::vector<XQAD>> getAds() override;
    // Fetches one image into the cache unless it is there.
    void downloadImage(const std::string& address);

    static std::string imageFolder();
    static std::string imagePathFor(const std::string& address);

    // Image fetches still running.
    size_t pendingDownloads() const { return m_downloads.size(); }

private:
    std::vector<std::shared_ptr<XQURLTask>> m_downloads;
};
