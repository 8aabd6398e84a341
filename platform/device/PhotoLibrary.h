#pragma once

#include "platform/base/Value.h"
#include "platform/device/RecordLog.h"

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
// the kind); a capture has none. From the camera, an item without a file is a press of the
// shutter: the picker takes what the camera takes (Camera::captureFile).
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

// What the simulated user does on the preview of a picked image: confirms it with Done, or goes
// back to the picker's list.
enum class PreviewAnswer { Done, Back };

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
    void showPreview(const std::string& address) { appendRecord(m_previews, address); }
    const std::vector<std::string>& previews() const { return m_previews; }

    // Answers in order, for a picker asked more than once (back from a preview): each answer
    // takes the first queued one while there are any, else the next pick above.
    void queuePick(std::optional<PickedMedia> pick) { m_queuedPicks.push_back(std::move(pick)); }
    // The user's next answer to a picker already shown (back from a preview), without a new
    // request; on a later turn of the main run loop, or held like the first.
    void awaitPick(PickCompletion completion);
    // A preview screen of a picked image is shown: the address is recorded with the previews
    // above, and the user answers (the first queued preview answer, else Done) on a later turn,
    // or held until finishPending().
    void presentPreview(const std::string& address, std::function<void(PreviewAnswer)> answer);
    void queuePreviewAnswer(PreviewAnswer answer) { m_previewAnswers.push_back(answer); }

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

    // The device profile's "photos" entry: the library's items,
    //   {"assets": [{"identifier": "A1B2/L0/001", "file": "photos/harbour.png", "movie": false}]}
    // with paths, relative ones in `folder` (the profile's). False with a message in `error`,
    // changing nothing, for an entry of the wrong type, an item without identifier or a file
    // that is not there.
    bool load(const base::Value& json, const std::string& folder, std::string* error);

    // Where saved copies go (default: a folder under the system's temporary directory).
    void setStorageFolder(std::string folder) { m_storage = std::move(folder); }

    void reset();

private:
    std::optional<PickedMedia> takeNextPick();
    void answerLater(std::function<void()> answer);

    bool m_albumAvailable = true;
    bool m_hold = false;
    std::optional<PickedMedia> m_nextPick;
    std::vector<PickerRequest> m_requests;
    std::vector<std::function<void()>> m_pending;
    std::vector<std::optional<PickedMedia>> m_queuedPicks;
    std::vector<PreviewAnswer> m_previewAnswers;
    std::vector<std::string> m_previews;
    std::vector<SavedAsset> m_saved;
    std::vector<LibraryAsset> m_assets;
    std::vector<std::string> m_albums;
    std::string m_storage;
};

} // namespace device
