#pragma once

#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The records of the on-demand player kit: what a play request carries and the marks shown on
// the progress bar.

// One titled address of a list the user switches between (qualities).
struct SuperPlayerUrl {
    std::string title;
    std::string url;
};

// A file of the cloud video service: its id and the optional play signature.
struct SuperPlayerVideoId {
    std::string fileId;
    std::string pSign;
};

// A text that wanders over the picture.
struct SuperPlayerDynamicWatermark {
    std::string tipText;
    double tipTextSize = 30;
    ui::Color tipTextColor = ui::Color::white();
};

// One play request: an address, or a list of titled addresses with the index to start at, or a
// cloud file by application id; a watermark optionally.
struct SuperPlayerModel {
    std::string videoURL;
    std::vector<SuperPlayerUrl> multiVideoURLs;
    int64_t defaultPlayIndex = 0;
    int64_t appId = 0;
    std::optional<SuperPlayerVideoId> videoId;
    std::shared_ptr<SuperPlayerDynamicWatermark> dynamicWatermark;
};

// A mark on the progress bar at `time` seconds.
struct SuperPlayerKeyFrame {
    double time = 0;
    std::string text;
    double where = 0;
    bool operator==(const SuperPlayerKeyFrame&) const = default;
};
