/*
 * Simulates a device's music library: scripted permission, a list of songs, a picker screen and
 * exports that copy a song's file. load() fills the library from a profile entry, and lookups, the
 * picker and export sessions then work on copies of its tracks, so later changes to the library do
 * not reach them. An export runs on a detached thread that writes a partial file, renames it when
 * whole and reports back on the main thread. A process-wide gate, shared by all sessions, lets
 * tests pause exports after their first chunk. Library state has no lock and belongs to the main
 * thread; sessions cross threads through atomics and the gate's mutex.
 */
#include "platform/device/MusicLibrary.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/device/PickerScreen.h"
#include "platform/device/Permissions.h"
#include "platform/device/ProfileEntry.h"
#include "platform/ui/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace device {

namespace {

    // Cancellation is looked at once per chunk, so this size bounds how much is still copied after
    // a cancel.
    constexpr size_t exportChunkSize = 64 * 1024;

    // The test gate of exports (holdExports).
    struct ExportGate {
        // Guards the flags below; waiting exports sleep on `changed` with it.
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool fail = false;
        uint64_t generation = 0;
    };

    ExportGate& exportGate()
    {
        static ExportGate* gate = new ExportGate; // exports may still wait at exit
        return *gate;
    }

} // namespace

// Export sessions -----------------------------------------------------------------------------------

MusicExportSession::MusicExportSession(MusicTrack track)
    : m_track(std::move(track))
{
}

MusicExportSession::~MusicExportSession() = default;

void MusicExportSession::exportAsynchronously(const std::string& outputPath, Completion completion)
{
    Status expected = Status::Waiting;
    // Only the first call can move the status from Waiting, which makes a session single-use even
    // if two calls race.
    if (!m_status.compare_exchange_strong(expected, Status::Exporting)) {
        // Answered on a later turn through the caller's own completion; the path and completion of
        // the export already started stay untouched.
        base::post([completion = std::move(completion)] {
            if (completion)
                completion(Status::Failed);
        });
        return;
    }
    // Both are set before the thread starts, so run() reads them without a lock.
    m_outputPath = outputPath;
    m_completion = std::move(completion);
    // The detached thread holds a reference to the session, so the caller may drop its own during
    // the copy. This needs the session to be owned by a shared_ptr, as exportSession() makes it.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void MusicExportSession::cancelExport()
{
    // Set before the gate is locked: a waiting export either sees the flag when it checks its
    // condition or is already asleep when the notification comes, so the wake-up cannot be lost.
    m_cancelled = true;
    auto& gate = exportGate();
    std::lock_guard lock(gate.mutex);
    gate.changed.notify_all();
}

// Blocks the export thread until the gate opens or this session is cancelled. False means the copy
// should fail; a cancelled wait may return true, and the copy loop then notices the cancel before
// its next read.
bool MusicExportSession::waitWhileHeld()
{
    auto& gate = exportGate();
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return !gate.held || m_cancelled.load(); });
    return !gate.fail;
}

// The outcome starts as Failed, so each plain break out of the loop reports a failure; only the
// end of the source and a cancel set anything else.
void MusicExportSession::run()
{
    // The copy goes to a file of its own beside the destination and takes the destination's name
    // only once whole, so a destination never holds part of a song, even while a cancelled copy
    // to the same place is still winding down.
    static std::atomic<uint64_t> copies { 0 };
    // The counter is shared by all sessions, so two copies to one destination never share a
    // partial file: the third copy of the process to "a.m4a" writes "a.m4a.part3".
    std::string partial = m_outputPath + ".part" + std::to_string(++copies);
    Status outcome = Status::Failed;
    int source = ::open(m_track.filePath.c_str(), O_RDONLY | O_CLOEXEC);
    // The target is opened only once the source is, so a song whose audio cannot be read leaves no
    // partial file.
    int target = source < 0 ? -1 : ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (source >= 0 && target >= 0) {
        std::vector<uint8_t> chunk(exportChunkSize);
        bool firstChunk = true;
        for (;;) {
            if (m_cancelled) {
                outcome = Status::Cancelled;
                break;
            }
            ssize_t got = ::read(source, chunk.data(), chunk.size());
            // A read interrupted by a signal is repeated; other errors end the copy as failed.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            if (got == 0) {
                // The data is forced to disk before the rename below, so the destination's name is
                // not given to contents that are still unwritten.
                outcome = ::fsync(target) == 0 ? Status::Completed : Status::Failed;
                break;
            }
            if (!base::FileUtils::writeAll(target, chunk.data(), static_cast<size_t>(got)))
                break;
            // The gate comes after the first write, so a held export already has a partial file
            // with data in it. An empty source reaches its end first and never waits.
            if (firstChunk) {
                firstChunk = false;
                if (!waitWhileHeld())
                    break;
            }
        }
    }
    // A cancel takes precedence over a failure but not over a copy that is already whole, so a
    // late cancel still leaves a completed export.
    if (m_cancelled && outcome != Status::Completed)
        outcome = Status::Cancelled;
    if (source >= 0)
        ::close(source);
    if (target >= 0) {
        // close can report a late write error, so it is checked before the file gets its final
        // name.
        if (::close(target) != 0 && outcome == Status::Completed)
            outcome = Status::Failed;
        // The partial file lies in the destination's own folder, so the rename stays on one file
        // system and replaces an existing file in one step.
        if (outcome == Status::Completed && ::rename(partial.c_str(), m_outputPath.c_str()) != 0)
            outcome = Status::Failed;
        if (outcome != Status::Completed)
            ::unlink(partial.c_str());
    }
    // Stored before the completion is handed over, so status() already agrees with the outcome
    // when the completion runs.
    m_status = outcome;
    base::runOnMain([self = shared_from_this(), outcome] {
        // Moved out before the call so that whatever the completion captured is released
        // afterwards; one that captures its own session would otherwise keep it alive for good.
        auto completion = std::move(self->m_completion);
        self->m_completion = nullptr;
        if (completion)
            completion(outcome);
    });
}

// The library ---------------------------------------------------------------------------------------

void MusicLibrary::requestAuthorization(AuthorizationCompletion completion)
{
    // The prompt is counted and the answer adopted at once; only the reply waits for a later turn.
    if (m_status == MusicAuthorization::NotDetermined) {
        ++m_prompts;
        m_status = m_answer;
    }
    // The status is captured now, so a change before that turn does not alter the reply.
    base::post([status = m_status, completion = std::move(completion)] {
        if (completion)
            completion(status);
    });
}

std::optional<MusicTrack> MusicLibrary::songForURL(const std::string& url) const
{
    // An empty address stands for a missing value, so it must not match a song that has none.
    if (url.empty())
        return std::nullopt;
    // With duplicate addresses the first song in library order wins.
    for (const MusicTrack& track : m_songs) {
        if (track.url == url)
            return track;
    }
    return std::nullopt;
}

std::shared_ptr<ui::Image> MusicLibrary::artworkImage(const MusicTrack& track, ui::Size size)
{
    if (!track.artwork)
        return nullptr;
    // Sizes are rounded to whole pixels, 59.6 by 40.2 becoming 60 by 40, and the artwork is drawn
    // into a rectangle of that rounded size.
    int width = static_cast<int>(std::lround(size.width));
    int height = static_cast<int>(std::lround(size.height));
    auto image = ui::Image::create(width, height);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->cairoSurface());
    track.artwork->draw(cr, ui::Rect { 0, 0, static_cast<double>(width), static_cast<double>(height) });
    cairo_destroy(cr);
    // Finishes pending drawing so that code reading the surface's pixels directly sees the
    // artwork.
    cairo_surface_flush(image->cairoSurface());
    return image;
}

std::shared_ptr<MusicExportSession> MusicLibrary::exportSession(const std::string& url) const
{
    auto track = songForURL(url);
    if (!track)
        return nullptr;
    // The session gets its own copy of the track, so it can still export after the song leaves the
    // library.
    return std::make_shared<MusicExportSession>(std::move(*track));
}

std::shared_ptr<PickerScreen> MusicLibrary::presentPicker(
    PickerOptions options, std::function<void()> shown, PickerCompletion completion)
{
    // One picker at a time: the one already up is cancelled (its caller gets its cancel answer)
    // before the new one takes its place.
    if (auto replaced = m_pickerScreen.lock())
        replaced->close();
    // A snapshot in row order: row n of the screen is listed[n], so rows must be added from this
    // list and in this order.
    std::vector<MusicTrack> listed;
    for (const MusicTrack& track : m_songs) {
        if (!track.isCloudItem || options.showsCloudItems)
            listed.push_back(track);
    }
    PickerScreen::Content content;
    content.title = "Music";
    content.emptyText = "No Songs";
    content.selection
        = options.multiple ? PickerScreen::Selection::Multiple : PickerScreen::Selection::Single;
    PickerSection section;
    for (const MusicTrack& track : listed) {
        // Joins artist and album with a dash only when both are there; otherwise the detail is
        // whichever exists, or empty.
        std::string detail = track.artist;
        if (!track.albumTitle.empty())
            detail += (detail.empty() ? "" : " - ") + track.albumTitle;
        section.rows.push_back({ track.title.empty() ? "Untitled" : track.title, detail });
    }
    content.sections.push_back(std::move(section));
    auto screen = PickerScreen::present(
        std::move(content),
        [listed = std::move(listed), completion = std::move(completion)](
            std::optional<std::vector<PickerRowIndex>> picked) {
            if (!completion)
                return;
            // Cancel is passed on as no value, which keeps it apart from a pick that contains no
            // songs.
            if (!picked) {
                completion(std::nullopt);
                return;
            }
            std::vector<MusicTrack> tracks;
            for (const PickerRowIndex& index : *picked) {
                // The row alone identifies the song because the screen has a single section; a row
                // outside the snapshot is skipped.
                if (index.row < listed.size())
                    tracks.push_back(listed[index.row]);
            }
            completion(std::move(tracks));
        },
        std::move(shown));
    // Kept as a weak reference, so the library can close a picker that is still up without keeping
    // it alive.
    m_pickerScreen = screen;
    return screen;
}

void MusicLibrary::holdExports(bool held)
{
    auto& gate = exportGate();
    std::lock_guard lock(gate.mutex);
    gate.held = held;
    // Clears a failure left by releaseHeldExports(), so holdExports(false) lets waiting exports
    // carry on normally.
    gate.fail = false;
    gate.changed.notify_all();
}

void MusicLibrary::releaseHeldExports(bool fail)
{
    auto& gate = exportGate();
    std::lock_guard lock(gate.mutex);
    gate.held = false;
    // Set under the same lock as the release, so a woken export sees both changes together. The
    // flag stays set until holdExports() clears it, since waiters read it only after waking.
    gate.fail = fail;
    gate.changed.notify_all();
}

namespace {

    std::optional<MusicAuthorization> musicAuthorizationNamed(std::string_view name)
    {
        // The shared permission words are mapped case by case because the music enum has its own
        // numbering and no counterpart for Limited, which counts as an unknown word.
        auto state = permissionStateNamed(name);
        if (!state)
            return std::nullopt;
        switch (*state) {
        case PermissionState::NotDetermined:
            return MusicAuthorization::NotDetermined;
        case PermissionState::Restricted:
            return MusicAuthorization::Restricted;
        case PermissionState::Denied:
            return MusicAuthorization::Denied;
        case PermissionState::Authorized:
            return MusicAuthorization::Authorized;
        case PermissionState::Limited:
            break;
        }
        return std::nullopt;
    }

} // namespace

// Reads everything into locals and assigns the members only at the end, so a failure at any point
// leaves the library as it was. A null entry is accepted and changes nothing.
bool MusicLibrary::load(const base::Value& json, const std::string& folder, std::string* error)
{
    ProfileEntry profileEntry("music", error);
    auto fail = [&profileEntry](std::string_view message) { return profileEntry.fail(message); };
    if (json.is_null())
        return true;
    if (!json.is_object())
        return fail("not an object");
    auto word = [&json](const char* key) -> const base::Value* {
        auto found = json.find(key);
        return found == json.end() ? nullptr : &*found;
    };
    // Starts from the current value, so an absent key keeps it; the answer below does the same.
    MusicAuthorization status = m_status;
    if (const auto* value = word("authorization")) {
        auto named = value->is_string() ? musicAuthorizationNamed(value->get<std::string>()) : std::nullopt;
        if (!named)
            return fail("\"authorization\" is none of granted, denied, restricted, undetermined");
        status = *named;
    }
    MusicAuthorization answer = m_answer;
    if (const auto* value = word("answer")) {
        auto named = value->is_string() ? scriptedAnswerNamed(value->get<std::string>()) : std::nullopt;
        // An empty optional equals neither value, so this one test refuses non-texts, unknown
        // words and any other scripted answer.
        if (named != ScriptedAnswer::Grant && named != ScriptedAnswer::Deny)
            return fail("\"answer\" is neither granted nor denied");
        answer = named == ScriptedAnswer::Grant ? MusicAuthorization::Authorized : MusicAuthorization::Denied;
    }
    // No value means the key was absent and the songs stay; an empty array gives an empty list,
    // which clears them.
    std::optional<std::vector<MusicTrack>> songs;
    if (const auto* list = word("songs")) {
        if (!list->is_array())
            return fail("\"songs\" is not an array");
        songs.emplace();
        for (const auto& entry : *list) {
            // The song is not in the list yet, so its place, counted from 1, is the size plus one.
            std::string place = "song " + std::to_string(songs->size() + 1);
            if (!entry.is_object())
                return fail(place + " is not an object");
            // Tells three cases apart: an absent key gives an empty text, a text gives itself, and
            // any other type gives no value, which is refused below.
            auto text = [&entry](const char* key) -> std::optional<std::string> {
                auto found = entry.find(key);
                if (found == entry.end())
                    return std::string();
                if (!found->is_string())
                    return std::nullopt;
                return found->get<std::string>();
            };
            MusicTrack track;
            std::optional<std::string> title = text("title"), artist = text("artist"),
                                       album = text("albumTitle"), url = text("url"), file = text("file"),
                                       artwork = text("artwork");
            if (!title || !artist || !album || !url || !file || !artwork)
                return fail(place + ": a text entry is not a text");
            track.title = *title;
            track.artist = *artist;
            track.albumTitle = *album;
            // The place counts every song, also those with an address of their own: a third song
            // without one gets id=3.
            track.url = url->empty() ? "ipod-library://item/item.m4a?id=" + std::to_string(songs->size() + 1)
                                     : *url;
            if (auto duration = entry.find("duration"); duration != entry.end()) {
                auto seconds = duration->is_number()
                    ? base::boundedNumber(*duration, base::NumberKind::Quantity)
                    : std::nullopt;
                // Zero is accepted; an absent duration leaves the track's value unset rather than
                // zero.
                if (!seconds || *seconds < 0)
                    return fail(place + ": \"duration\" is not a number of seconds");
                track.duration = *seconds;
            }
            if (!file->empty()) {
                track.filePath = ProfileEntry::filePath(folder, *file);
                // Checked at load so that a wrong path shows up here and not as a failed export
                // later.
                if (!base::FileUtils::isFile(track.filePath))
                    return fail(place + ": no file " + track.filePath);
            }
            if (!artwork->empty()) {
                std::string path = ProfileEntry::filePath(folder, *artwork);
                track.artwork = ui::Image::fromFile(path);
                if (!track.artwork)
                    return fail(place + ": the artwork " + path + " does not decode");
            }
            if (auto cloud = entry.find("cloud"); cloud != entry.end()) {
                if (!cloud->is_boolean())
                    return fail(place + ": \"cloud\" is not true or false");
                track.isCloudItem = cloud->get<bool>();
            }
            songs->push_back(std::move(track));
        }
    }
    // No check follows from here on, so the changes are made together or not at all.
    m_status = status;
    m_answer = answer;
    if (songs)
        m_songs = std::move(*songs);
    return true;
}

void MusicLibrary::reset()
{
    m_status = MusicAuthorization::NotDetermined;
    m_answer = MusicAuthorization::Authorized;
    m_prompts = 0;
    m_songs.clear();
    // Drops only the weak reference; a picker that is still up is not closed by this.
    m_pickerScreen.reset();
}

} // namespace device
