#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {

enum class PickerSource { Camera, SavedPhotosAlbum, PhotoLibrary };

// What the image picker is asked to show.
struct PickerRequest {
    PickerSource source = PickerSource::PhotoLibrary;
    bool images = true;
    bool movies = false;
    bool allowsEditing = false;
    bool frontCamera = false;
    bool videoCapture = false;
};

// What the simulated user picked (or took): an image or a movie file. A library item has a
// reference address ("assets-library://asset/asset.PNG?id=...&ext=PNG", its extension telling
// the kind); a capture has none.
struct PickedMedia {
    bool isMovie = false;
    std::string file;
    std::string referenceURL;
    // With editing on, the edited picture (the picked one when empty).
    std::string editedFile;
};

// An item of the library as a page names it: its local identifier and its file (an image, a GIF
// or a movie).
struct LibraryAsset {
    std::string identifier;
    std::string file;
    bool isMovie = false;
};

// One item saved into the library, with the albums it was added to.
struct SavedAsset {
    std::string file;
    bool isMovie = false;
    std::vector<std::string> albums;
};

// The photo library and the image picker of the simulated device. The picker answers
// programmatically: what the simulated user picks next (or a cancel), on a later turn of the main
// run loop, or held until finishPending(). Saving keeps a copy of what it gets. Main thread.
class PhotoLibrary {
public:
    using PickCompletion = std::function<void(std::optional<PickedMedia>)>; // none: cancelled

    // The saved-photos album and the library exist unless a test says otherwise; the camera
    // follows the device's camera.
    bool isAlbumAvailable() const { return m_albumAvailable; }
    void setAlbumAvailable(bool available) { m_albumAvailable = available; }

    // The user's next answer: this item, or (none) a cancel.
    void setNextPick(std::optional<PickedMedia> pick) { m_nextPick = std::move(pick); }
    void setHoldsAnswers(bool holds) { m_hold = holds; }
    void presentPicker(const PickerRequest& request, PickCompletion completion);
    void finishPending();
    const std::vector<PickerRequest>& pickerRequests() const { return m_requests; }
    // The preview screen of a picked library image, confirmed at once.
    void showPreview(const std::string& address) { m_previews.push_back(address); }
    const std::vector<std::string>& previews() const { return m_previews; }

    // A copy of the file into the library's folder (set by the suite or the program); false when
    // the file is no such thing or cannot be copied.
    bool saveAsset(const std::string& file, bool isMovie, std::string* error = nullptr);
    const std::vector<SavedAsset>& savedAssets() const { return m_saved; }
    // Regular albums by title.
    const std::vector<std::string>& albums() const { return m_albums; }
    bool hasAlbum(const std::string& title) const;
    void createAlbum(const std::string& title);
    // Adds the last saved asset to the album; false when either is missing.
    bool addLastAssetToAlbum(const std::string& title);
    // The library's items by local identifier (a suite or the program fills it).
    void addAsset(LibraryAsset asset);
    std::optional<LibraryAsset> assetWithIdentifier(const std::string& identifier) const;

    // Where saved copies go (default: a folder under the system's temporary directory).
    void setStorageFolder(std::string folder) { m_storage = std::move(folder); }

    void reset();

private:
    bool m_albumAvailable = true;
    bool m_hold = false;
    std::optional<PickedMedia> m_nextPick;
    std::vector<PickerRequest> m_requests;
    std::vector<std::pair<std::optional<PickedMedia>, PickCompletion>> m_pending;
    std::vector<std::string> m_previews;
    std::vector<SavedAsset> m_saved;
    std::vector<LibraryAsset> m_assets;
    std::vector<std::string> m_albums;
    std::string m_storage;
};

} // namespace device
