#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One photo-library asset's default representation: its file name, size, MIME type and bytes.
class XQAssetRepresentation {
public:
    XQAssetRepresentation(std::string path, std::string filename, uint64_t size);

    const std::string& filename() const { return m_filename; }
    uint64_t size() const { return m_size; }
    // From the file name's extension; none for a kind the library does not know.
    std::optional<std::string> mimeType() const;
    // Up to `length` bytes from `offset`; fewer at the end of the file or on a read error.
    std::vector<uint8_t> bytes(uint64_t offset, size_t length) const;

private:
    std::string m_path;
    std::string m_filename;
    uint64_t m_size;
};

// The stand-in photo library: a folder "PhotoLibrary" in the sandbox's Library whose files are
// the assets. An asset's address is "assets-library://asset/asset.<EXT>?id=<ID>&ext=<EXT>"; it
// names the file <ID>.<EXT> of the folder (extension compared without regard to case). Ids are
// plain names: one holding "/" or starting with "." names nothing. Any thread.
class XQAssetsLibrary {
public:
    static constexpr std::string_view scheme = "assets-library://";

    // The folder of the current sandbox.
    static std::string folderPath();
    // The address of a file of the folder (tests and the simulated device add assets so).
    static std::string addressForFileName(std::string_view fileName);

    // The asset's representation; none for another address or a missing asset.
    std::shared_ptr<XQAssetRepresentation> assetForURL(std::string_view address) const;
};
