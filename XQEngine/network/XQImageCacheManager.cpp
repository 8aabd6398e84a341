/*
 * Checks a caller's parameters and either starts an image job or attaches the caller to an equal
 * one already running. The map of running jobs holds the reference that keeps a started job alive,
 * as the job's own blocks are weak; the finished block removes the entry. The map has no lock, so
 * all of this must stay on the main thread.
 */
#include "XQEngine/network/XQImageCacheManager.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/widget/XQWidget.h"

#include <map>

namespace {

// Running jobs by URL text and thumbnail flag ("1" or "0").
std::map<std::string, std::shared_ptr<XQImageCache>>& runningJobs()
{
    // Never freed, so jobs still running at exit are not destroyed during static destruction.
    static auto* jobs = new std::map<std::string, std::shared_ptr<XQImageCache>>;
    return *jobs;
}

} // namespace

XQURLEncodeOption XQImageCacheManager::getUrlEncodeOption(const base::Value& param)
{
    const base::Value* encode = objectForKey(param, "encode");
    // An explicit null counts as absent, so it differs from a false value, which gives No.
    if (!encode || encode->is_null())
        return XQURLEncodeOption::Absent;
    return boolValueOf(*encode, false) ? XQURLEncodeOption::Yes : XQURLEncodeOption::No;
}

std::string XQImageCacheManager::cachePathForURL(const std::string& url)
{
    // The path is made from the text as passed, without the encoding step of startWithParam().
    return XQURLDownloadTask::defaultSavePathForUrl(url);
}

std::string XQImageCacheManager::cachePathForURL(const std::string& url, bool thumbnail)
{
    std::string path = cachePathForURL(url);
    return thumbnail ? XQImageCache::thumbnailPathOf(path) : path;
}

size_t XQImageCacheManager::runningJobCount()
{
    return runningJobs().size();
}

void XQImageCacheManager::startWithParam(const base::Value& param, XQImageCache::Completion completion)
{
    // Parameter errors are answered through this before startWithParam() returns; callers must
    // expect the completion to run inside the call.
    auto answer = [&](std::optional<base::Value> result, std::optional<base::Value> error) {
        if (completion)
            completion(std::move(result), std::move(error));
    };
    std::string text = stringValueForKey(param, "url", "");
    if (text.empty()) {
        answer(std::nullopt, base::Value { { "msg", "param error" } });
        return;
    }
    auto url = toRequestUrlWithEncodeOption(text, getUrlEncodeOption(param));
    if (!url) {
        answer(std::nullopt, base::Value { { "msg", "The url is malformed" } });
        return;
    }
    // Lower-cased because the job compares policy names exactly: "No_Cache" must arrive as
    // "no_cache".
    std::string policy = lowercaseString(stringValueForKey(param, "policy", "default"));
    bool thumbnail = boolValueForKey(param, "thumbnail", true);
    std::optional<std::string> tag = stringValueForKey(param, "tag");
    // "a.png" with a thumbnail gives "a.png1". Policy and tag are not in the key, so a caller who
    // joins gets the running job's policy.
    std::string key = *url + (thumbnail ? "1" : "0");

    auto& jobs = runningJobs();
    if (auto running = jobs.find(key); running != jobs.end()) {
        auto& job = running->second;
        auto previous = job->completionBlock();
        std::string joinedTag = tag.value_or("");
        // Each joiner wraps the completion before it: if A started the job and B and then C
        // joined, the order is C, B, A. The tag is written to a copy, so the earlier callers'
        // result stays untouched.
        job->setCompletionBlock([completion, previous, joinedTag](
                                    std::optional<base::Value> result, std::optional<base::Value> error) {
            if (completion) {
                std::optional<base::Value> copy = result;
                if (copy && copy->is_object())
                    (*copy)["tag"] = joinedTag;
                completion(copy, error);
            }
            if (previous)
                previous(std::move(result), std::move(error));
        });
        return;
    }
    auto job = XQImageCache::initWithURL(*url);
    job->setTag(tag.value_or(""));
    auto widget = XQWidget::currentWidget();
    job->setValidatesServerCertificate(widget ? widget->checkSslTrusted() : true);
    job->setPolicy(policy);
    job->setThumbnail(thumbnail);
    job->setCompletionBlock(std::move(completion));
    // Unregistered before anyone is answered, so that an answered caller may ask again.
    job->setFinishedBlock([key] { runningJobs().erase(key); });
    // Registered before start(), so that a job finishing within that call finds its entry to erase
    // instead of leaving a stale one behind.
    jobs[key] = job;
    job->start();
}
