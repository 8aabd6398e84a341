#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The records of the player kit's download manager.

// What the cloud video service needs to authorise a download.
struct SuperPlayerAuthParams {
    int64_t appId = 0;
    std::string fileId;
    std::string timeout;
    std::optional<int64_t> exper;
    std::string us;
    bool https = false;
    std::string sign;
};

// A cloud file to download, at a quality (1 fluent ... 6 4K, 0 unspecified).
struct SuperPlayerDataSource {
    SuperPlayerAuthParams auth;
    int quality = 0;
    std::string token;
    // Filled by the service for a download it started.
    std::string overlayKey;
    std::string overlayIv;
    std::string userName;
    std::string templateName;
};

// One download the manager knows: where it comes from, where it plays from, how far it is.
// Sizes are bytes, durations seconds, speed kilobytes a second, progress 0 to 1.
struct SuperPlayerDownloadMedia {
    enum State : int { Init = 0, Start = 1, Stop = 2, Error = 3, Finish = 4 };

    std::optional<SuperPlayerDataSource> dataSource;
    std::string userName;
    std::string url;
    std::string playPath;
    int64_t speed = 0;
    double progress = 0;
    int64_t downloadSegments = 0;
    int64_t segments = 0;
    int64_t downloadSize = 0;
    int64_t size = 0;
    int64_t duration = 0;
    int downloadState = Init;
    int64_t playableDuration = 0;
};
