#pragma once

#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQImageCache.h"

#include <cstddef>
#include <string>

// The image cache's entry point: one job per URL and thumbnail flag, however many callers wait.
// Main thread.
class XQImageCacheManager {
public:
    // param: "url" (required), "policy", "thumbnail" (default true), "encode", "tag". A missing or
    // empty "url" answers {"msg": "param error"}, one that makes no URL {"msg": "The url is
    // malformed"}. A caller whose URL and thumbnail flag match a running job joins it and is
    // answered first, with its own tag.
    static void startWithParam(const base::Value& param, XQImageCache::Completion completion);
    // 0 without "encode", 1 when it reads true, 2 when false.
    static XQURLEncodeOption getUrlEncodeOption(const base::Value& param);
    // The download cache path of a URL text, with "_thumb" before the extension for thumbnails.
    static std::string cachePathForURL(const std::string& url);
    static std::string cachePathForURL(const std::string& url, bool thumbnail);
    // Jobs running now.
    static size_t runningJobCount();
};
