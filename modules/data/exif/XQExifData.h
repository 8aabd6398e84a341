#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// EXIF metadata inside JPEG files (an APP1 "Exif" segment) and PNG files (an "eXIf" chunk), read
// and written with libexif.
namespace XQExifData {

// The fields a copy gets; a field left empty is not written.
struct Fields {
    std::optional<std::string> dateTimeOriginal;
    std::optional<std::string> userComment;
    std::optional<std::string> latitude;
    std::optional<std::string> latitudeRef;
    std::optional<std::string> longitude;
    std::optional<std::string> longitudeRef;
};

// The metadata groups of the file ("{TIFF}", "{Exif}", "{GPS}", each only when it holds fields)
// and "Orientation" when the file gives one; an empty dictionary without metadata. `type` is
// "jpeg" or "png"; other types carry none here.
base::Value properties(std::span<const uint8_t> file, const std::string& type);

// The file's bytes with new Exif and GPS groups holding just `fields` (the other groups kept);
// nothing for a type that cannot carry them or bytes that are no such file.
std::optional<std::vector<uint8_t>> withFields(
    std::span<const uint8_t> file, const std::string& type, const Fields& fields);

} // namespace XQExifData
