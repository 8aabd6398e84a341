/*
 * Finds the EXIF block inside JPEG or PNG bytes and either turns it into a dictionary or builds a
 * copy of the file around a changed block. Reading and writing start alike: exifBlock walks the
 * container, and loadExif parses what it found. Reading then runs groupOf per group, while writing
 * empties two groups, refills them, serialises with savedBlock and walks the container again in
 * jpegWithBlock or pngWithBlock. Between these steps the block carries its six-byte header, which
 * the PNG side adds on reading and strips on writing. The input bytes are never changed, and the
 * CRC table is the one thing kept between calls.
 */
#include "modules/data/exif/XQExifData.h"

#include "platform/base/Numbers.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using Bytes = std::vector<uint8_t>;
using ExifDataPtr = std::unique_ptr<ExifData, void (*)(ExifData*)>;

constexpr std::array<uint8_t, 6> exifHeader { 'E', 'x', 'i', 'f', 0, 0 };
constexpr std::array<uint8_t, 8> pngSignature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

uint32_t bigEndian32(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

void appendBigEndian32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The CRC-32 that PNG chunks end with, worked out a byte at a time from a table built on the first
// call.
uint32_t crc32Of(std::span<const uint8_t> bytes)
{
    static const auto table = [] {
        std::array<uint32_t, 256> entries {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // Starting from all ones and inverting at the end are both part of the checksum's definition;
    // an empty input gives 0.
    uint32_t crc = 0xffffffffu;
    for (uint8_t byte : bytes)
        crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// One segment of a JPEG file before its scan data: the marker and where its content lies.
struct Segment {
    uint8_t marker;
    size_t start; // of the marker's 0xFF
    size_t end; // past the segment
};

bool isExifSegment(std::span<const uint8_t> file, const Segment& segment)
{
    // The marker alone is not enough, as other metadata such as XMP uses 0xe1 too. The 4 covers
    // the marker and length bytes, and the size test keeps the comparison inside the segment.
    return segment.marker == 0xe1 && segment.end - segment.start >= 4 + exifHeader.size()
        && std::memcmp(file.data() + segment.start + 4, exifHeader.data(), exifHeader.size()) == 0;
}

// The segments up to the start of scan (its offset in `scan`); nothing for bytes that are no JPEG.
std::optional<std::vector<Segment>> jpegSegments(std::span<const uint8_t> file, size_t& scan)
{
    if (file.size() < 4 || file[0] != 0xff || file[1] != 0xd8)
        return std::nullopt;
    std::vector<Segment> segments;
    size_t at = 2;
    while (at + 4 <= file.size()) {
        if (file[at] != 0xff)
            return std::nullopt;
        uint8_t marker = file[at + 1];
        // After the start of scan comes compressed data without segment lengths, so the walk ends
        // here. A file that runs out before this marker is refused, and `scan` then stays as the
        // caller set it.
        if (marker == 0xda) {
            scan = at;
            return segments;
        }
        // The length counts its own two bytes but not the marker, so less than 2 is malformed.
        // With `at` 2 and length 16 the segment spans 2 to 20, and the next marker is expected at
        // 20.
        size_t length = (size_t(file[at + 2]) << 8) | file[at + 3];
        if (length < 2 || at + 2 + length > file.size())
            return std::nullopt;
        segments.push_back({ marker, at, at + 2 + length });
        at += 2 + length;
    }
    return std::nullopt;
}

// A PNG chunk: its type and where its data lies.
struct Chunk {
    std::string type;
    size_t start; // of the length field
    size_t dataStart;
    size_t dataLength;
    size_t end; // past the CRC
};

std::optional<std::vector<Chunk>> pngChunks(std::span<const uint8_t> file)
{
    if (file.size() < pngSignature.size()
        || !std::equal(pngSignature.begin(), pngSignature.end(), file.begin()))
        return std::nullopt;
    std::vector<Chunk> chunks;
    size_t at = pngSignature.size();
    // The 12 bytes are the length, type and CRC fields, four each, which even a chunk without data
    // has.
    while (at + 12 <= file.size()) {
        size_t length = bigEndian32(file.data() + at);
        // Compared by subtraction, which the loop condition keeps from going below zero, so a huge
        // length cannot wrap the sum. A chunk at 8 with length 13 has its data at 16 and ends at
        // 33.
        if (length > file.size() - at - 12)
            return std::nullopt;
        Chunk chunk { std::string(reinterpret_cast<const char*>(file.data() + at + 4), 4), at, at + 8, length,
            at + 12 + length };
        chunks.push_back(chunk);
        at = chunk.end;
        // The list is complete only with IEND. Bytes after it belong to no chunk, so pngWithBlock
        // does not carry them over.
        if (chunk.type == "IEND")
            return chunks;
    }
    return std::nullopt;
}

// The "Exif\0\0" block of the file (header and TIFF data), or nothing.
std::optional<Bytes> exifBlock(std::span<const uint8_t> file, const std::string& type)
{
    if (type == "jpeg") {
        size_t scan = 0;
        auto segments = jpegSegments(file, scan);
        if (!segments)
            return std::nullopt;
        for (const auto& segment : *segments) {
            // The first Exif segment wins. The 4 skips marker and length, so the block begins at
            // the "Exif" header.
            if (isExifSegment(file, segment))
                return Bytes(file.begin() + segment.start + 4, file.begin() + segment.end);
        }
        return std::nullopt;
    }
    if (type == "png") {
        auto chunks = pngChunks(file);
        if (!chunks)
            return std::nullopt;
        for (const auto& chunk : *chunks) {
            if (chunk.type == "eXIf") {
                // An eXIf chunk holds bare TIFF data; the header is put in front because libexif
                // looks for it, and so that both file types yield the same form.
                Bytes block(exifHeader.begin(), exifHeader.end());
                block.insert(block.end(), file.begin() + chunk.dataStart,
                    file.begin() + chunk.dataStart + chunk.dataLength);
                return block;
            }
        }
    }
    return std::nullopt;
}

// The file's metadata as it stands: libexif's fix-ups, which add entries the file does not hold,
// stay off.
ExifDataPtr loadExif(const std::optional<Bytes>& block)
{
    ExifDataPtr data(exif_data_new(), exif_data_unref);
    if (!data)
        return data;
    // This has to come before the load, since libexif applies the fix-ups while loading.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Without a block the data stays empty, which lets withFields add metadata to a file that had
    // none.
    if (block)
        exif_data_load_data(data.get(), block->data(), static_cast<unsigned>(block->size()));
    return data;
}

// A GPS coordinate of three rationals (degrees, minutes, seconds) as decimal degrees.
std::optional<double> degreesOf(const ExifEntry& entry, ExifByteOrder order)
{
    if (entry.format != EXIF_FORMAT_RATIONAL || entry.components < 3 || entry.size < 24)
        return std::nullopt;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        ExifRational r = exif_get_rational(entry.data + 8 * i, order);
        // A zero denominator counts as 0 instead of dividing. The parts 39, 54 and 27 give 39 +
        // 0.9 + 0.0075 = 39.9075. The result has no sign: the hemisphere is in the separate Ref
        // entry.
        parts[i] = r.denominator ? double(r.numerator) / r.denominator : 0;
    }
    return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

// A user comment's text: the character code's eight bytes skipped, trailing NULs and blanks cut.
std::string userCommentOf(const ExifEntry& entry)
{
    if (entry.size <= 8)
        return {};
    std::string text(reinterpret_cast<const char*>(entry.data + 8), entry.size - 8);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    // With an explicit length GLib also rejects embedded NULs, so a comment stored as UTF-16 with
    // Latin letters comes back empty, not garbled.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ? text : std::string();
}

base::Value groupOf(ExifData* data, ExifIfd ifd)
{
    base::Value group = base::Value::object();
    ExifContent* content = data->ifd[ifd];
    ExifByteOrder order = exif_data_get_byte_order(data);
    for (unsigned i = 0; content && i < content->count; ++i) {
        ExifEntry* entry = content->entries[i];
        const char* tagName = exif_tag_get_name_in_ifd(entry->tag, ifd);
        // A tag libexif has no name for in this group has no key to go under and is skipped.
        if (!tagName)
            continue;
        std::string name = tagName;
        if (ifd == EXIF_IFD_GPS && name.rfind("GPS", 0) == 0)
            name = name.substr(3);
        // Tag numbers are unique only within a group, hence the group test beside the tag. A
        // malformed coordinate is left out and does not fall through to the text form.
        if (ifd == EXIF_IFD_GPS
            && (entry->tag == EXIF_TAG_GPS_LATITUDE || entry->tag == EXIF_TAG_GPS_LONGITUDE)) {
            if (auto degrees = degreesOf(*entry, order))
                group[name] = *degrees;
            continue;
        }
        if (entry->tag == EXIF_TAG_USER_COMMENT) {
            group[name] = userCommentOf(*entry);
            continue;
        }
        // Values longer than 1023 bytes are cut to fit, and text that is not UTF-8 is dropped.
        std::array<char, 1024> text {};
        exif_entry_get_value(entry, text.data(), text.size());
        std::string value = text.data();
        if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
            group[name] = value;
    }
    return group;
}

// An entry of the given form added to the content; the data is copied.
void addEntry(
    ExifContent* content, ExifTag tag, ExifFormat format, unsigned long components, const Bytes& bytes)
{
    // The entry and its data come from the same allocator, because libexif frees the data through
    // the entry's own ExifMem.
    ExifMem* memory = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(memory);
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    entry->size = static_cast<unsigned>(bytes.size());
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(memory, static_cast<ExifLong>(bytes.size())));
    if (entry->data) {
        std::memcpy(entry->data, bytes.data(), bytes.size());
        exif_content_add_entry(content, entry);
    }
    // The content took its own reference when the entry was added, so this gives up just the local
    // one. If the allocation failed, it frees the entry.
    exif_entry_unref(entry);
    exif_mem_unref(memory);
}

void addText(ExifContent* content, ExifTag tag, const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    // EXIF text counts its terminating NUL: "N" is stored as 2 components.
    bytes.push_back(0);
    addEntry(content, tag, EXIF_FORMAT_ASCII, bytes.size(), bytes);
}

void addUserComment(ExifContent* content, const std::string& text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    bool ascii
        = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Text outside ASCII goes under the undefined character code, as UTF-8.
    Bytes bytes = ascii ? Bytes { 'A', 'S', 'C', 'I', 'I', 0, 0, 0 } : Bytes(8, 0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    addEntry(content, EXIF_TAG_USER_COMMENT, EXIF_FORMAT_UNDEFINED, bytes.size(), bytes);
}

// Decimal degrees (the leading number of the text, its sign dropped) as degrees, minutes and
// seconds; nothing for a text without a number.
void addCoordinate(ExifContent* content, ExifTag tag, const std::string& text, ExifByteOrder order)
{
    auto read = base::boundedNumber(std::string_view(text), base::NumberKind::Coordinate);
    // A value beyond 180 either way adds no entry, just like text without a number.
    if (!read || std::fabs(*read) > 180)
        return;
    double value = std::fabs(*read);
    double degrees = std::floor(value);
    double minutesExact = (value - degrees) * 60;
    double minutes = std::floor(minutesExact);
    double seconds = (minutesExact - minutes) * 60;
    // EXIF rationals are unsigned, so the sign was dropped above and the direction must come from
    // the Ref field. "39.9075" becomes 39/1, 54/1 and 27000000/1000000. Seconds keep six decimals,
    // and their largest numerator, 60000000, fits in 32 bits.
    const ExifRational parts[3]
        = { { static_cast<ExifLong>(degrees), 1 }, { static_cast<ExifLong>(minutes), 1 },
              { static_cast<ExifLong>(std::llround(seconds * 1000000)), 1000000 } };
    Bytes bytes(24);
    // Entry data is kept raw in the byte order of the whole block, so another order here would
    // read back as wrong numbers.
    for (int i = 0; i < 3; ++i)
        exif_set_rational(bytes.data() + 8 * i, order, parts[i]);
    addEntry(content, tag, EXIF_FORMAT_RATIONAL, 3, bytes);
}

void clear(ExifContent* content)
{
    // Removal shortens the list, so the first entry is taken until none is left; stepping an index
    // forward would skip entries.
    while (content && content->count)
        exif_content_remove_entry(content, content->entries[0]);
}

std::optional<Bytes> savedBlock(ExifData* data)
{
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &saved, &size);
    if (!saved)
        return std::nullopt;
    // libexif allocates the buffer and the caller must free it, hence the copy into a vector
    // first. It begins with the "Exif" header.
    Bytes block(saved, saved + size);
    std::free(saved);
    return block;
}

std::optional<Bytes> jpegWithBlock(std::span<const uint8_t> file, const Bytes& block)
{
    size_t scan = 0;
    auto segments = jpegSegments(file, scan);
    // The two-byte length field includes itself, so a block can have at most 65533 bytes. One of
    // 300 bytes gets length 302, written as 0x01 0x2e.
    if (!segments || block.size() + 2 > 0xffff)
        return std::nullopt;
    Bytes out { 0xff, 0xd8, 0xff, 0xe1, static_cast<uint8_t>((block.size() + 2) >> 8),
        static_cast<uint8_t>((block.size() + 2) & 0xff) };
    out.insert(out.end(), block.begin(), block.end());
    // The new segment goes right after the start marker, and every old Exif segment is left out,
    // so readers find a single block.
    for (const auto& segment : *segments) {
        if (!isExifSegment(file, segment))
            out.insert(out.end(), file.begin() + segment.start, file.begin() + segment.end);
    }
    // From the scan on, the bytes are copied as they are; the picture is not encoded again.
    out.insert(out.end(), file.begin() + scan, file.end());
    return out;
}

std::optional<Bytes> pngWithBlock(std::span<const uint8_t> file, const Bytes& block)
{
    auto chunks = pngChunks(file);
    if (!chunks || block.size() < exifHeader.size())
        return std::nullopt;
    Bytes out(pngSignature.begin(), pngSignature.end());
    bool written = false;
    for (const auto& chunk : *chunks) {
        if (chunk.type == "eXIf")
            continue;
        // The chunk goes before the first IDAT, as eXIf may not stand between image data chunks.
        // `written` keeps later IDATs from adding another, and IEND catches a file without any.
        if (!written && (chunk.type == "IDAT" || chunk.type == "IEND")) {
            Bytes typed { 'e', 'X', 'I', 'f' };
            typed.insert(typed.end(), block.begin() + exifHeader.size(), block.end());
            // The length counts the data without the four type bytes, while the CRC covers type
            // and data together.
            appendBigEndian32(out, static_cast<uint32_t>(typed.size() - 4));
            out.insert(out.end(), typed.begin(), typed.end());
            appendBigEndian32(out, crc32Of(typed));
            written = true;
        }
        out.insert(out.end(), file.begin() + chunk.start, file.begin() + chunk.end);
    }
    return out;
}

} // namespace

namespace XQExifData {

base::Value properties(std::span<const uint8_t> file, const std::string& type)
{
    base::Value result = base::Value::object();
    auto block = exifBlock(file, type);
    if (!block)
        return result;
    auto data = loadExif(block);
    if (!data)
        return result;
    const std::pair<ExifIfd, const char*> groups[]
        = { { EXIF_IFD_0, "{TIFF}" }, { EXIF_IFD_EXIF, "{Exif}" }, { EXIF_IFD_GPS, "{GPS}" } };
    for (const auto& [ifd, key] : groups) {
        base::Value group = groupOf(data.get(), ifd);
        if (!group.empty())
            result[key] = std::move(group);
    }
    // The {TIFF} group already has this field as libexif's descriptive text; here it is the raw
    // number. Format and size are checked before two bytes are read.
    if (ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->size >= 2)
        result["Orientation"] = exif_get_short(orientation->data, exif_data_get_byte_order(data.get()));
    return result;
}

std::optional<std::vector<uint8_t>> withFields(
    std::span<const uint8_t> file, const std::string& type, const Fields& fields)
{
    // Tested first because exifBlock gives the same empty answer for an unsupported type and for a
    // file without metadata.
    if (type != "jpeg" && type != "png")
        return std::nullopt;
    auto data = loadExif(exifBlock(file, type));
    if (!data)
        return std::nullopt;
    ExifByteOrder order = exif_data_get_byte_order(data.get());
    ExifContent* exif = data->ifd[EXIF_IFD_EXIF];
    ExifContent* gps = data->ifd[EXIF_IFD_GPS];
    // Emptied first so that old entries, such as exposure or altitude, do not survive beside the
    // new ones. The other groups are not touched.
    clear(exif);
    clear(gps);
    if (fields.dateTimeOriginal)
        addText(exif, EXIF_TAG_DATE_TIME_ORIGINAL, *fields.dateTimeOriginal);
    if (fields.userComment)
        addUserComment(exif, *fields.userComment);
    if (fields.latitudeRef)
        addText(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), *fields.latitudeRef);
    if (fields.latitude)
        addCoordinate(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), *fields.latitude, order);
    if (fields.longitudeRef)
        addText(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), *fields.longitudeRef);
    if (fields.longitude)
        addCoordinate(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), *fields.longitude, order);
    auto block = savedBlock(data.get());
    if (!block)
        return std::nullopt;
    // Malformed bytes are refused here: loadExif merely started empty for them, but the container
    // walk fails again and returns nothing.
    return type == "jpeg" ? jpegWithBlock(file, *block) : pngWithBlock(file, *block);
}

} // namespace XQExifData
