/*
 * Keeps one advert in the preferences and its image as a file, and offers the advert only when
 * that file exists. setAd stores the advert and starts the image fetch; getAds reads the
 * preference back, checks the cache and starts the fetch again for a missing image. Running
 * fetches are held in m_downloads until their callback removes them.
 */
#include "XQEngine/app/XQADManager.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQHttpRequestClient.h"
#include "XQEngine/network/XQURLResponse.h"
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPreference.h"
#include "platform/base/FileUtils.h"

#include <algorithm>

std::shared_ptr<XQADManager> XQADManager::sharedManager()
{
    static const std::shared_ptr<XQADManager> manager = std::make_shared<XQADManager>();
    return manager;
}

std::string XQADManager::imageFolder()
{
    return XQPathResolver::filePathInLibrary("Tessaryn/SaveFile/ads");
}

std::string XQADManager::imagePathFor(const std::string& address)
{
    // The digest turns an address with slashes into one file name of fixed length, and the same
    // address leads to the same file again.
    return base::FileUtils::joinPath(imageFolder(), XQSecurityUtils::md5Value(address));
}

void XQADManager::setAd(const base::Value& advert)
{
    if (!advert.is_object())
        return;
    XQPreference::preference()->setObject(base::Value::array({ advert }), storeKey);
    if (auto image = stringValueForKey(advert, "img"); image && !image->empty())
        downloadImage(*image);
}

void XQADManager::clearAd()
{
    XQPreference::preference()->removeObjectForKey(storeKey);
    (void)base::FileUtils::removeRecursively(imageFolder());
}

std::optional<std::vector<XQAD>> XQADManager::getAds()
{
    auto stored = XQPreference::preference()->objectForKey(storeKey);
    if (!stored.is_array())
        return std::nullopt;
    std::vector<XQAD> adverts;
    for (const auto& element : stored) {
        // Stored elements of the wrong type are passed over, so one bad element does not hide the
        // others.
        if (!element.is_object())
            continue;
        auto image = stringValueForKey(element, "img");
        auto extra = stringValueForKey(element, "extra");
        double interval = 3;
        // A value that is no number, or that boundedNumber gives no result for, leaves the 3
        // seconds in place.
        if (const auto* value = objectForKey(element, "interval"); value && value->is_number())
            interval = base::boundedNumber(*value, base::NumberKind::Seconds).value_or(interval);
        if (!image)
            continue;
        auto path = imagePathFor(*image);
        if (base::FileUtils::isFile(path))
            adverts.emplace_back(path, extra, interval);
        else
            downloadImage(*image);
    }
    // An empty list is turned into none, so a caller has one case to test.
    if (adverts.empty())
        return std::nullopt;
    return adverts;
}

void XQADManager::downloadImage(const std::string& address)
{
    (void)base::FileUtils::createDirectory(imageFolder());
    auto path = imagePathFor(address);
    if (base::FileUtils::exists(path))
        return;
    auto url = toRequestUrl(address);
    if (!url)
        return;
    // The callback needs its task, which exists only after get returns, so the task is filled in
    // afterwards. The pointer is weak so that the callback does not own the task.
    auto holder = std::make_shared<std::weak_ptr<XQURLTask>>();
    std::weak_ptr<XQADManager> weakSelf = weak_from_this();
    auto task = XQHttpRequestClient::get(*url,
        [weakSelf, holder, path](
            std::optional<std::vector<uint8_t>> data, std::optional<net::URLError> error) {
            // This reference keeps the task alive after it leaves m_downloads, as its response is
            // still read below. If the holder is not filled yet, it is null and nothing is cached.
            auto finished = holder->lock();
            if (auto self = weakSelf.lock())
                std::erase(self->m_downloads, finished);
            // An error page is no image: only a 2xx answer with content is cached.
            bool succeeded = finished && finished->response() && finished->response()->statusCode() >= 200
                && finished->response()->statusCode() < 300;
            if (error || !data || data->empty() || !succeeded)
                return;
            (void)base::FileUtils::writeAtomically(path, *data);
        });
    if (task) {
        *holder = task;
        m_downloads.push_back(task);
    }
}
