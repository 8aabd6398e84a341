#pragma once

#include "modules/media/superplayer/SuperPlayerDownloadMedia.h"
#include "modules/media/superplayer/SuperPlayerFetch.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SuperPlayerDownloadManager;

// One running download of the manager: a single file, or an HLS playlist (a master playlist's
// first variant) whose keys and segments are fetched one after the other and whose playlist is
// written last, pointing at the local copies. Reports to the manager on the main thread.
class SuperPlayerDownloadJob : public std::enable_shared_from_this<SuperPlayerDownloadJob> {
public:
    SuperPlayerDownloadJob(SuperPlayerDownloadManager& manager,
        std::shared_ptr<SuperPlayerDownloadMedia> media, std::string storagePath, bool hls);
    ~SuperPlayerDownloadJob();

    const std::shared_ptr<SuperPlayerDownloadMedia>& media() const { return m_media; }
    // The download's file, or its folder for HLS.
    const std::string& storagePath() const { return m_storagePath; }

    void start();
    // Stops without a report and removes what was fetched.
    void cancel();

    // Removes a download's file or folder: at once from where it was, its bytes off the main
    // thread.
    static void discard(const std::string& path);

    // Whether an address ends in ".m3u8" (its path, whatever the letter case).
    static bool isHLSAddress(const std::string& url);

private:
    struct Segment {
        std::string url;
        double duration = 0;
    };
    struct Key {
        std::string url;
        std::string localName;
    };

    using Step = std::function<void(SuperPlayerDownloadJob& job, SuperPlayerFetch::Result result)>;
    // A fetch's completion that goes on with `next` while the job runs and the fetch succeeded,
    // and fails the job otherwise (with `failureCode` when neither HTTP nor the URL layer gave one).
    SuperPlayerFetch::Completion step(int failureCode, Step next);
    void fetchPlaylist(const std::string& url, bool allowVariant);
    bool readPlaylist(const std::string& url, const std::string& text, bool allowVariant);
    void fetchNextKey();
    void fetchNextSegment();
    void writePlaylist();
    void fetchFile();
    void fail(int code, const std::string& message);
    void finish();
    void removePartial() const;
    void updateSpeed();
    // Tells the manager how far the download came: the first and the `last` time, and in between
    // at most once each progress interval.
    void reportProgress(bool last);
    // Whether this job still runs (not cancelled, not ended).
    bool running() const { return m_running; }

    SuperPlayerDownloadManager& m_manager;
    std::shared_ptr<SuperPlayerDownloadMedia> m_media;
    std::string m_storagePath;
    bool m_hls;
    bool m_running = false;
    std::shared_ptr<SuperPlayerFetch> m_fetch;
    std::chrono::steady_clock::time_point m_startTime;
    std::chrono::steady_clock::time_point m_lastProgress;
    bool m_progressReported = false;
    // HLS: the playlist's lines (URIs replaced by local names when written), its keys and segments.
    std::vector<std::string> m_lines;
    std::vector<Key> m_keys;
    std::vector<Segment> m_segments;
    size_t m_nextKey = 0;
    size_t m_nextSegment = 0;
};
