#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNTExtensionImage;

// Decodes the images native pages show off the main thread, one decode per source: a file (by
// its path, size and modification time) or encoded bytes, at a scale. Asks for a source already
// decoding join that decode; a source whose image is still shown somewhere is answered at once
// with that image (the cache holds its images weakly: what no view shows any more is released).
// The answer (null for no image) comes on the main thread, unless the request was dropped
// before: dropping the last request of a decode that has not started drops the decode. Main
// thread.
class QNTImageDecoder {
public:
    using Ready = std::function<void(std::shared_ptr<QNTExtensionImage>)>;
    // Held by the asker while it waits; dropping it cancels the answer.
    using Request = std::shared_ptr<void>;

    // A file at the scale its name gives ("@2x", "@3x"); a missing file answers null at once.
    static Request decodeFile(const std::string& path, Ready ready);
    static Request decodeData(std::vector<uint8_t> data, double scale, Ready ready);

    // Decodes started so far in this process (not answered from the cache or joined).
    static uint64_t decodeCountForTesting();
};
