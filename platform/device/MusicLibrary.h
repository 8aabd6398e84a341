#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace device {

class PickerScreen;

// The media-library authorization of the simulated device, numbered as the system numbers it.
enum class MusicAuthorization { NotDetermined = 0, Denied = 1, Restricted = 2, Authorized = 3 };

// One song of the music library: its metadata, the asset address pages see ("ipod-library://..."),
// the audio file behind that address and its artwork. An empty text is a missing value.
struct MusicTrack {
    std::optional<double> duration;
    std::string artist;
    std::string title;
    std::string albumTitle;
    std::string url;
    std::string filePath;
    std::shared_ptr<ui::Image> artwork;
    bool isCloudItem = false;
};

// An export of one song's audio into a file, byte for byte (a pass-through session). The copy
// runs on a thread of its own and reports on the main thread. It writes a partial file beside the
// destination and renames it into place once whole; a copy that fails or is cancelled deletes its
// partial file, so a destination holds either the whole song or what it held before.
class MusicExportSession : public std::enable_shared_from_this<MusicExportSession> {
public:
    enum class Status { Waiting, Exporting, Completed, Failed, Cancelled };
    using Completion = std::function<void(Status)>;

    explicit MusicExportSession(MusicTrack track);
    ~MusicExportSession();

    const MusicTrack& track() const { return m_track; }
    const std::string& outputPath() const { return m_outputPath; }
    Status status() const { return m_status.load(); }

    // Starts the copy to `outputPath`; `completion` runs once on the main thread with the outcome.
    // A session exports once: later calls answer Failed.
    void exportAsynchronously(const std::string& outputPath, Completion completion);
    // Stops the copy (its partial file is deleted); a finished session stays as it is.
    void cancelExport();

private:
    void run();
    bool waitWhileHeld();

    const MusicTrack m_track;
    std::string m_outputPath;
    Completion m_completion;
    std::atomic<Status> m_status { Status::Waiting };
    std::atomic<bool> m_cancelled { false };
};

// The simulated device's music library: its songs, its authorization, the system music picker and
// the export sessions. Main thread (exports copy on a
// thread of their own).
class MusicLibrary {
public:
    using AuthorizationCompletion = std::function<void(MusicAuthorization)>;

    MusicAuthorization authorizationStatus() const { return m_status; }
    void setAuthorizationStatus(MusicAuthorization status) { m_status = status; }
    // What the simulated user answers when asked (default: allowed).
    void setAuthorizationAnswer(MusicAuthorization answer) { m_answer = answer; }
    // Asks the user while the status is not determined (the answer becomes the status), otherwise
    // answers the status; always on a later turn of the main run loop.
    void requestAuthorization(AuthorizationCompletion completion);
    int promptCount() const { return m_prompts; }

    // Every song of the library (the songs query), cloud items included.
    const std::vector<MusicTrack>& songs() const { return m_songs; }
    void setSongs(std::vector<MusicTrack> songs) { m_songs = std::move(songs); }
    void addSong(MusicTrack track) { m_songs.push_back(std::move(track)); }
    // The song whose asset address is `url`; none for an address of no song.
    std::optional<MusicTrack> songForURL(const std::string& url) const;
    // The artwork drawn into an image of `size` points (scale 1); none without artwork or for an
    // empty size.
    static std::shared_ptr<ui::Image> artworkImage(const MusicTrack& track, ui::Size size);

    // A pass-through export session for the song at `url`; none for an address of no song.
    std::shared_ptr<MusicExportSession> exportSession(const std::string& url) const;

    // The music picker, on the picker screen (PickerScreen.h): the songs of the library (cloud
    // items only when the picker shows them), one row a song. With multiple selection taps mark
    // songs and Done picks the marked ones; else a tap picks its song. Presenting runs `shown` once
    // the screen is up, then `completion` once with the picked songs, or none for Cancel, after
    // the screen has gone. A picker that is still up is cancelled first. The screen is handed back
    // so that its owner may close it (a cancel) when it goes first.
    struct PickerOptions {
        bool multiple = true;
        bool showsCloudItems = true;
    };
    using PickerCompletion = std::function<void(std::optional<std::vector<MusicTrack>> picked)>;
    std::shared_ptr<PickerScreen> presentPicker(
        PickerOptions options, std::function<void()> shown, PickerCompletion completion);

    // Tests: exports copy their first chunk and then wait while held, so a test can watch the
    // partial file and cancel; releasing with `fail` makes the waiting exports fail.
    static void holdExports(bool held);
    static void releaseHeldExports(bool fail);

    // The library of a device profile's "music" entry:
    //   {"authorization": "granted" | "denied" | "restricted" | "undetermined",
    //    "answer": "granted" | "denied",
    //    "songs": [{"title", "artist", "albumTitle", "duration": seconds, "url", "file", "artwork",
    //               "cloud": false}]}
    // "file" (the song's audio) and "artwork" (an image) are paths, relative ones in `folder` (the
    // profile's); a song without "url" is "ipod-library://item/item.m4a?id=<its place from 1>".
    // Absent keys keep what the library has. False with a message in `error`, changing nothing,
    // for an entry of the wrong type, an unknown word, a duration that is not a finite number of
    // seconds, a file that is not there or an artwork that does not decode.
    bool load(const base::Value& json, const std::string& folder, std::string* error);

    void reset();

private:
    friend class MusicExportSession;

    MusicAuthorization m_status = MusicAuthorization::NotDetermined;
    MusicAuthorization m_answer = MusicAuthorization::Authorized;
    int m_prompts = 0;
    std::vector<MusicTrack> m_songs;
    std::weak_ptr<PickerScreen> m_pickerScreen;
};

} // namespace device
