/*
 * Simulates the photo picker, the media preview and the library behind them. Presenting records
 * the request and chooses its answer right away; answerLater() then posts the answer or, under
 * m_hold, keeps it for finishPending(). Two collections stay apart: m_saved lists the file copies
 * made by saveAsset(), with their albums, and m_assets holds what load() and addAsset() supplied,
 * found by identifier.
 */
#include "platform/device/PhotoLibrary.h"

#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/device/ProfileEntry.h"
#include "platform/device/RecordLog.h"

#include <algorithm>
#include <filesystem>

namespace device {

void PhotoLibrary::presentPicker(const PickerRequest& request, PickCompletion completion)
{
    appendRecord(m_requests, request);
    awaitPick(std::move(completion));
}

void PhotoLibrary::awaitPick(PickCompletion completion)
{
    // The pick is taken now, not when the answer runs, so held requests keep the order of the
    // queue.
    answerLater([pick = takeNextPick(), completion = std::move(completion)] { completion(pick); });
}

void PhotoLibrary::presentPreview(const std::string& address, std::function<void(PreviewAnswer)> answer)
{
    appendRecord(m_previews, address);
    // Done is the answer when none is queued.
    PreviewAnswer given = PreviewAnswer::Done;
    if (!m_previewAnswers.empty()) {
        given = m_previewAnswers.front();
        m_previewAnswers.erase(m_previewAnswers.begin());
    }
    answerLater([given, answer = std::move(answer)] { answer(given); });
}

// Queued picks are used up, the standing one is not: with A queued and B as m_nextPick, three
// requests get A, B, B.
std::optional<PickedMedia> PhotoLibrary::takeNextPick()
{
    if (m_queuedPicks.empty())
        return m_nextPick;
    auto pick = std::move(m_queuedPicks.front());
    m_queuedPicks.erase(m_queuedPicks.begin());
    return pick;
}

void PhotoLibrary::answerLater(std::function<void()> answer)
{
    if (m_hold) {
        m_pending.push_back(std::move(answer));
        return;
    }
    base::post(std::move(answer));
}

void PhotoLibrary::finishPending()
{
    // Taken out first because an answer may present again and append to m_pending during the loop;
    // such a new one waits for the next call. The answers run directly, inside this call.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& answer : pending)
        answer();
}

bool PhotoLibrary::saveAsset(const std::string& file, bool isMovie, std::string* error)
{
    if (!base::FileUtils::isFile(file)) {
        if (error)
            *error = "no file at " + file;
        return false;
    }
    std::string folder = m_storage.empty()
        ? (std::filesystem::temp_directory_path() / "xq-simulated-photos").string()
        : m_storage;
    base::FileUtils::createDirectory(folder);
    // The number keeps equal file names apart: with two assets saved, cat.jpg becomes 3-cat.jpg.
    std::string copy = base::FileUtils::joinPath(
        folder, std::to_string(m_saved.size() + 1) + "-" + std::filesystem::path(file).filename().string());
    // The numbering restarts after reset() while the folder stays, so a file of this name may be
    // left from before.
    std::filesystem::remove(copy);
    auto copied = base::FileUtils::copy(file, copy);
    if (!copied) {
        if (error)
            *error = copied.error();
        return false;
    }
    m_saved.push_back({ copy, isMovie, {} });
    return true;
}

bool PhotoLibrary::hasAlbum(const std::string& title) const
{
    return std::find(m_albums.begin(), m_albums.end(), title) != m_albums.end();
}

void PhotoLibrary::createAlbum(const std::string& title)
{
    if (!hasAlbum(title))
        m_albums.push_back(title);
}

bool PhotoLibrary::addLastAssetToAlbum(const std::string& title)
{
    // The album must have been created first; the asset meant is the latest successful save.
    if (m_saved.empty() || !hasAlbum(title))
        return false;
    m_saved.back().albums.push_back(title);
    return true;
}

void PhotoLibrary::addAsset(LibraryAsset asset)
{
    // Identifiers stay unique: a newcomer replaces its namesake and goes to the end of the list.
    std::erase_if(m_assets, [&](const LibraryAsset& item) { return item.identifier == asset.identifier; });
    m_assets.push_back(std::move(asset));
}

std::optional<LibraryAsset> PhotoLibrary::assetWithIdentifier(const std::string& identifier) const
{
    auto found = std::find_if(m_assets.begin(), m_assets.end(),
        [&](const LibraryAsset& item) { return item.identifier == identifier; });
    if (found == m_assets.end())
        return std::nullopt;
    return *found;
}

bool PhotoLibrary::load(const base::Value& json, const std::string& folder, std::string* error)
{
    ProfileEntry profileEntry("photos", error);
    auto fail = [&profileEntry](std::string_view message) { return profileEntry.fail(message); };
    if (json.is_null())
        return true;
    if (!json.is_object())
        return fail("not an object");
    auto list = json.find("assets");
    if (list == json.end())
        return true;
    if (!list->is_array())
        return fail("\"assets\" is not an array");
    std::vector<LibraryAsset> assets;
    for (const auto& item : *list) {
        std::string place = "asset " + std::to_string(assets.size() + 1);
        if (!item.is_object())
            return fail(place + " is not an object");
        LibraryAsset asset;
        auto identifier = item.find("identifier");
        auto file = item.find("file");
        if (identifier == item.end() || !identifier->is_string() || identifier->get<std::string>().empty())
            return fail(place + " has no \"identifier\"");
        if (file == item.end() || !file->is_string())
            return fail(place + " has no \"file\"");
        asset.identifier = identifier->get<std::string>();
        asset.file = ProfileEntry::filePath(folder, file->get<std::string>());
        if (!base::FileUtils::isFile(asset.file))
            return fail(place + ": no file " + asset.file);
        if (auto movie = item.find("movie"); movie != item.end()) {
            if (!movie->is_boolean())
                return fail(place + ": \"movie\" is not true or false");
            asset.isMovie = movie->get<bool>();
        }
        assets.push_back(std::move(asset));
    }
    // Added only after the whole list has passed, so an error leaves the library as it was. Assets
    // from before stay unless an identifier repeats, and within the list the later one wins.
    for (auto& asset : assets)
        addAsset(std::move(asset));
    return true;
}

void PhotoLibrary::reset()
{
    // The assignment below starts the object afresh and would replace the folder too, so it is put
    // aside first.
    std::string storage = std::move(m_storage);
    *this = PhotoLibrary();
    m_storage = std::move(storage);
}

} // namespace device
