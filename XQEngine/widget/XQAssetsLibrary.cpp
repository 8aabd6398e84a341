#include "XQEngine/widget/XQAssetsLibrary.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

namespace {

std::string lowercased(std::string_view text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    std::string lower(text);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// The value of `name` in the address's query, as written (ids and extensions need no decoding).
std::string queryValue(std::string_view address, std::string_view name)
{
    size_t question = address.find('?');
    if (question == std::string_view::npos)
        return {};
    std::string_view query = address.substr(question + 1);
    query = query.substr(0, query.find('#'));
    // Takes the pairs from left to right, so the first match wins: in "id=A1&ext=JPG", a search
    // for "ext" passes over "id=A1" and returns "JPG". A pair without '=' never matches.
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

bool isPlainName(std::string_view name)
{
    // Refusing a leading '.' shuts out "." and "..", refusing separators keeps the joined path
    // inside the folder, and a NUL could end the path early in C file calls.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos
        && name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

XQAssetRepresentation::XQAssetRepresentation(std::string path, std::string filename, uint64_t size)
    : m_path(std::move(path))
    , m_filename(std::move(filename))
    , m_size(size)
{
}

std::optional<std::string> XQAssetRepresentation::mimeType() const
{
    static const std::map<std::string, std::string> types {
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "png", "image/png" },
        { "gif", "image/gif" },
        { "heic", "image/heic" },
        { "heif", "image/heif" },
        { "tif", "image/tiff" },
        { "tiff", "image/tiff" },
        { "bmp", "image/bmp" },
        { "webp", "image/webp" },
        { "mov", "video/quicktime" },
        { "mp4", "video/mp4" },
        { "m4v", "video/x-m4v" },
        { "3gp", "video/3gpp" },
    };
    size_t dot = m_filename.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    // Only the text after the last dot counts, in any case: "IMG.1.JPG" is looked up as "jpg".
    auto found = types.find(lowercased(std::string_view(m_filename).substr(dot + 1)));
    if (found == types.end())
        return std::nullopt;
    return found->second;
}

std::vector<uint8_t> XQAssetRepresentation::bytes(uint64_t offset, size_t length) const
{
    std::vector<uint8_t> bytes;
    // Besides ending a read loop, this keeps the unsigned m_size - offset below from wrapping
    // around.
    if (offset >= m_size)
        return bytes;
    std::ifstream file(m_path, std::ios::binary);
    if (!file || !file.seekg(static_cast<std::streamoff>(offset)))
        return bytes;
    // The buffer is bounded by the rest of the file, not by the caller's length: size 1000, offset
    // 900 and length 500 ask for 100 bytes.
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(length, m_size - offset)));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk since m_size was taken, so the buffer is cut to the bytes really
    // read.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

std::string XQAssetsLibrary::folderPath()
{
    return base::FileUtils::joinPath(base::Sandbox::current().libraryPath(), "PhotoLibrary");
}

std::string XQAssetsLibrary::addressForFileName(std::string_view fileName)
{
    size_t dot = fileName.rfind('.');
    // Without a dot, npos makes the whole name the id and ext stays empty. "IMG_1.JPG" gives
    // "asset/asset.JPG?id=IMG_1&ext=JPG" after the scheme.
    std::string_view id = fileName.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
    std::string address(scheme);
    address += "asset/asset.";
    address += ext;
    address += "?id=";
    address += id;
    address += "&ext=";
    address += ext;
    return address;
}

std::shared_ptr<XQAssetRepresentation> XQAssetsLibrary::assetForURL(std::string_view address) const
{
    if (!address.starts_with(scheme))
        return nullptr;
    std::string id = queryValue(address, "id");
    std::string ext = queryValue(address, "ext");
    if (!isPlainName(id) || (!ext.empty() && !isPlainName(ext)))
        return nullptr;
    // With no extension in the address, the id alone has to equal the whole file name.
    std::string wanted = lowercased(ext.empty() ? id : id + "." + ext);

    std::string folder = folderPath();
    auto names = base::FileUtils::listDirectory(folder);
    if (!names)
        return nullptr;
    for (const auto& name : *names) {
        // When two names differ only in case, the first one in the listing is taken.
        if (lowercased(name) != wanted)
            continue;
        std::string path = base::FileUtils::joinPath(folder, name);
        auto size = base::FileUtils::fileSize(path);
        if (!size)
            return nullptr;
        return std::make_shared<XQAssetRepresentation>(path, name, *size);
    }
    return nullptr;
}
