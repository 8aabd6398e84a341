/*
 * Fetches one address to disk as a chain of completions: each one checks its result, stores it and
 * starts the next fetch. start() clears the storage path, then takes one of two paths: a single
 * file fetched under a ".part" name and moved into place, or a playlist, then its keys, its
 * segments and the rewritten playlist. m_running ends the chain, since completions drop their
 * result once it is false. fail() and finish() end the job with a report to the manager, cancel()
 * without one. Counts and sizes go into the media object shared with the manager, which saves them
 * in its index.
 */
#include "modules/media/superplayer/SuperPlayerDownloadJob.h"

#include "modules/media/superplayer/SuperPlayerDownloadManager.h"
#include "modules/media/superplayer/SuperPlayerFetch.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/media/MediaInfo.h"

#include <glib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// The manager builds an HLS download's playPath with this same name and finds the folder again by
// cutting it off, so the two must change together.
constexpr const char* playlistName = "index.m3u8";

// compare() clamps the length to the text, so a line shorter than the prefix is simply unequal:
// "#EXT" does not start with "#EXTINF:".
bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// `reference` against the playlist's address; only http and https addresses are fetched.
std::string resolveAddress(const std::string& base, const std::string& reference)
{
    gchar* resolved = g_uri_resolve_relative(base.c_str(), reference.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    g_free(resolved);
    gchar* scheme = g_uri_parse_scheme(result.c_str());
    std::string lower = scheme ? scheme : "";
    g_free(scheme);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "http" || lower == "https" ? result : std::string();
}

// The value of ATTRIBUTE="value" in an attribute list; its start and length in `line` too.
std::string quotedAttribute(const std::string& line, const std::string& name, size_t* start, size_t* length)
{
    std::string key = name + "=\"";
    size_t at = 0;
    // A match counts at the start of the line or after ':' or ',', so that looking for URI does
    // not stop inside a longer name: in `X-URI="a",URI="b"` the first hit follows '-' and is
    // passed over, and the result is b.
    while ((at = line.find(key, at)) != std::string::npos) {
        if (at == 0 || line[at - 1] == ':' || line[at - 1] == ',')
            break;
        at += key.size();
    }
    if (at == std::string::npos)
        return {};
    size_t begin = at + key.size();
    // Without a closing quote the value is empty, and `start` and `length` keep what the caller
    // put there.
    size_t end = line.find('"', begin);
    if (end == std::string::npos)
        return {};
    if (start)
        *start = begin;
    if (length)
        *length = end - begin;
    return line.substr(begin, end - begin);
}

} // namespace

// Must be owned by a shared_ptr before start(): the completions reach the job through
// weak_from_this(), and without an owner each of them would be dropped.
SuperPlayerDownloadJob::SuperPlayerDownloadJob(SuperPlayerDownloadManager& manager,
    std::shared_ptr<SuperPlayerDownloadMedia> media, std::string storagePath, bool hls)
    : m_manager(manager)
    , m_media(std::move(media))
    , m_storagePath(std::move(storagePath))
    , m_hls(hls)
{
}

// Completions hold the job weakly, so it can go away while a fetch is under way; the fetch is then
// cancelled with it.
SuperPlayerDownloadJob::~SuperPlayerDownloadJob()
{
    if (m_fetch)
        m_fetch->cancel();
}

bool SuperPlayerDownloadJob::isHLSAddress(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".m3u8") == 0;
}

void SuperPlayerDownloadJob::start()
{
    // Set before the manager is told, because its delegate may stop the download inside
    // jobStarted(). Set afterwards, it would undo that stop.
    m_running = true;
    m_startTime = std::chrono::steady_clock::now();
    // A download of the same address again replaces what an earlier one left.
    discard(m_storagePath);
    // The state comes before the report, since jobStarted() writes it to the index.
    m_media->downloadState = SuperPlayerDownloadMedia::Start;
    m_manager.jobStarted(*this);
    // The delegate stopped the job during the report: the manager has let go of it, and nothing
    // may be fetched any more.
    if (!m_running)
        return;
    if (m_hls) {
        if (!base::FileUtils::createDirectory(m_storagePath)) {
            fail(SuperPlayerDownloadManager::ErrorWrite, "the download folder could not be made");
            return;
        }
        // A master playlist is accepted here, but not again from the variant it leads to.
        fetchPlaylist(m_media->url, true);
    } else {
        fetchFile();
    }
}

void SuperPlayerDownloadJob::cancel()
{
    // Cleared first, so that a completion still arriving for the cancelled fetch is dropped by
    // step(). The media's state is left to the caller: stopDownload() sets it to Stop.
    m_running = false;
    if (m_fetch)
        m_fetch->cancel();
    m_fetch.reset();
    removePartial();
}

void SuperPlayerDownloadJob::discard(const std::string& path)
{
    // A download may be as large as the free space was, and removing it takes a while: it leaves
    // its place at once (a rename into the sandbox's tmp folder) and is removed off the main
    // thread. Where the rename fails, it is removed here.
    if (!base::FileUtils::exists(path))
        return;
    // The process id and the counter keep names apart in a shared tmp folder: the third discard of
    // process 412 goes to "discarded-download-412-3".
    static std::atomic<uint64_t> discarded { 0 };
    std::string trash = base::FileUtils::joinPath(base::Sandbox::current().tmpPath(),
        "discarded-download-" + std::to_string(::getpid()) + "-" + std::to_string(++discarded));
    // rename() cannot cross file systems, so a download folder on another mount than tmp takes
    // this slower way and holds the caller until the removal is done.
    if (::rename(path.c_str(), trash.c_str()) != 0) {
        base::FileUtils::removeRecursively(path);
        return;
    }
    base::BackgroundQueue::global().async([trash] { base::FileUtils::removeRecursively(trash); });
}

void SuperPlayerDownloadJob::removePartial() const
{
    // A single file may be in either place: under ".part" while it is fetched, under its final
    // name while its duration is read. For HLS the folder holds both the segments and their
    // partial files.
    discard(m_storagePath);
    if (!m_hls)
        discard(m_storagePath + ".part");
}

void SuperPlayerDownloadJob::fail(int code, const std::string& message)
{
    // The first end wins. If the delegate stops the download inside verifyKey() and then returns a
    // refusal, the fail() that follows does nothing, and no error is reported after the stop.
    if (!m_running)
        return;
    m_running = false;
    m_fetch.reset();
    removePartial();
    // Files are gone and the state is set before the manager hears of it, because jobFailed()
    // saves the index and calls the delegate. Callers return right after fail().
    m_media->downloadState = SuperPlayerDownloadMedia::Error;
    m_manager.jobFailed(*this, code, message);
}

void SuperPlayerDownloadJob::finish()
{
    m_running = false;
    m_fetch.reset();
    m_media->downloadState = SuperPlayerDownloadMedia::Finish;
    // The running figures are replaced by exact ones. Three segments of 4.4 seconds add up to a
    // playable 4 + 4 + 4 = 12, while the duration is 13.2 rounded to 13. A single file has had no
    // playable duration counted until now.
    m_media->progress = 1;
    m_media->playableDuration = m_media->duration;
    updateSpeed();
    m_manager.jobFinished(*this);
}

void SuperPlayerDownloadJob::reportProgress(bool last)
{
    // Many small segments would report as fast as they come: at most one report an interval.
    auto now = std::chrono::steady_clock::now();
    if (m_progressReported && !last
        && now - m_lastProgress < std::chrono::duration<double, std::milli>(
               base::limits::minProgressIntervalMilliseconds))
        return;
    // The time moves when a report goes out, not on skipped calls; otherwise a steady run of quick
    // segments would keep putting the next report off. A skipped report loses nothing, as the
    // media already holds the newest counts.
    m_progressReported = true;
    m_lastProgress = now;
    m_manager.jobProgressed(*this);
}

void SuperPlayerDownloadJob::updateSpeed()
{
    // The average since start(), in units of 1024 bytes a second, not the momentary rate: 3145728
    // bytes after 2 seconds give 1536. With no time passed the earlier value stays, which avoids a
    // division by zero.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_startTime).count();
    if (seconds > 0)
        m_media->speed = std::llround(double(m_media->downloadSize) / 1024 / seconds);
}

SuperPlayerFetch::Completion SuperPlayerDownloadJob::step(int failureCode, Step next)
{
    // Held weakly because the job owns the fetch that is given this completion; a strong pointer
    // could keep both alive in a circle. The lock then holds the job for the length of the call.
    std::weak_ptr<SuperPlayerDownloadJob> weak = weak_from_this();
    return [weak, failureCode, next = std::move(next)](SuperPlayerFetch::Result result) {
        auto self = weak.lock();
        if (!self || !self->running())
            return;
        // The order decides when several causes are present: a 404 is reported as 404 even if an
        // error code came with it, and `failureCode` is left for a failure that brought neither.
        if (!result.ok) {
            // No room left on the file system, an HTTP status of the server, the URL layer's code,
            // or the step's own.
            int code = result.noSpace      ? SuperPlayerDownloadManager::ErrorNoSpace
                : result.httpStatus >= 400 ? int(result.httpStatus)
                : result.errorCode         ? result.errorCode
                                           : failureCode;
            self->fail(code, result.message);
            return;
        }
        next(*self, std::move(result));
    };
}

void SuperPlayerDownloadJob::fetchFile()
{
    std::weak_ptr<SuperPlayerDownloadJob> weak = weak_from_this();
    // The bytes get their final name once the fetch is complete, so an interrupted transfer does
    // not look like a whole file.
    std::string partial = m_storagePath + ".part";
    m_media->segments = 1;
    auto finished = [partial](SuperPlayerDownloadJob& job, SuperPlayerFetch::Result result) {
        if (!base::FileUtils::move(partial, job.m_storagePath)) {
            job.fail(SuperPlayerDownloadManager::ErrorWrite, "the file could not be written");
            return;
        }
        auto& media = *job.m_media;
        media.downloadSegments = 1;
        // The bytes received replace the announced size, which is 0 so far if the server gave no
        // length.
        media.downloadSize = int64_t(result.bytes);
        media.size = int64_t(result.bytes);
        // The duration is read off the main thread; the job ends when it is known (a stop in
        // between ends it without a report, as any stop).
        std::weak_ptr<SuperPlayerDownloadJob> owner = job.weak_from_this();
        // m_running stays true while the duration is read, so a stop in that time still goes
        // through cancel(), which removes the file already moved into place.
        media::MediaInfo::durationAsync(owner, job.m_storagePath, 10, [owner](std::optional<double> seconds) {
            auto self = owner.lock();
            if (!self || !self->running())
                return;
            // A file whose duration cannot be read still counts as downloaded; the duration is
            // just left as it was.
            if (seconds)
                self->m_media->duration = base::boundedInteger<int64_t>(std::round(*seconds));
            self->finish();
        });
    };
    auto progress = [weak](uint64_t bytes, int64_t expected) {
        auto self = weak.lock();
        if (!self || !self->running())
            return;
        auto& media = *self->m_media;
        media.downloadSize = int64_t(bytes);
        media.size = std::max<int64_t>(expected, 0);
        // 500 of 2000 bytes give 0.25. An unknown length gives 0, and a server sending more than
        // it announced is held at 1.
        media.progress = expected > 0 ? std::min(1.0, double(bytes) / double(expected)) : 0;
        self->updateSpeed();
        // The fetch reports at most once each progress interval.
        self->m_manager.jobProgressed(*self);
    };
    m_fetch = SuperPlayerFetch::toFile(
        m_media->url, partial, step(SuperPlayerDownloadManager::ErrorWrite, finished), progress);
}

void SuperPlayerDownloadJob::fetchPlaylist(const std::string& url, bool allowVariant)
{
    m_fetch = SuperPlayerFetch::toMemory(url, base::limits::videoDownloadPlaylistBytes,
        step(SuperPlayerDownloadManager::ErrorBadPlaylist,
            [url, allowVariant](SuperPlayerDownloadJob& job, SuperPlayerFetch::Result result) {
                // The address goes along as the base for relative lines; for a variant that is the
                // variant's own address, not the master's.
                job.readPlaylist(url, std::string(result.body.begin(), result.body.end()), allowVariant);
            }));
}

// Sorts the playlist into keys and segments, and turns its lines into the local playlist as it
// goes. False means that fail() has already ended the job; true means that the next fetch was set
// going.
bool SuperPlayerDownloadJob::readPlaylist(const std::string& url, const std::string& text, bool allowVariant)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // With CRLF line ends the '\r' would otherwise become part of a segment's address.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    // A final newline leaves one empty line behind ("a\n" splits into "a" and ""). An empty text
    // shrinks to no lines at all and is refused below.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty() || !startsWith(lines.front(), "#EXTM3U")) {
        fail(SuperPlayerDownloadManager::ErrorBadPlaylist, "not an HLS playlist");
        return false;
    }
    // A master playlist: its first variant is the one downloaded.
    for (size_t index = 0; index < lines.size(); ++index) {
        if (!startsWith(lines[index], "#EXT-X-STREAM-INF"))
            continue;
        for (size_t next = index + 1; next < lines.size(); ++next) {
            if (lines[next].empty() || lines[next][0] == '#')
                continue;
            std::string variant = resolveAddress(url, lines[next]);
            // `allowVariant` is false for a text that was itself reached as a variant, so master
            // playlists pointing at each other cannot keep the job going round.
            if (!allowVariant || variant.empty()) {
                fail(SuperPlayerDownloadManager::ErrorBadPlaylist,
                    "the playlist's variant cannot be downloaded");
                return false;
            }
            m_fetch.reset();
            fetchPlaylist(variant, false);
            return true;
        }
    }
    m_fetch.reset();
    // Belongs to the next address line and is cleared after it. Durations of 9.5 and 4.2 before
    // two addresses give segments of 9.5 and 4.2 seconds and a total of 13.7, stored as 14. A
    // segment without its own #EXTINF counts 0.
    double pendingDuration = 0;
    double total = 0;
    for (std::string& line : lines) {
        if (startsWith(line, "#EXTINF:")) {
            // Seconds, as long as the server says (a segment may be longer than a minute), never
            // negative.
            pendingDuration = std::max(0.0,
                base::boundedNumber(std::string_view(line).substr(8), base::NumberKind::Quantity)
                    .value_or(0));
            continue;
        }
        if (startsWith(line, "#EXT-X-KEY:")) {
            size_t start = 0, length = 0;
            std::string reference = quotedAttribute(line, "URI", &start, &length);
            // A key line without an address, such as METHOD=NONE, has nothing to fetch and stays
            // in the playlist as it is.
            if (reference.empty())
                continue;
            std::string keyURL = resolveAddress(url, reference);
            if (keyURL.empty()) {
                fail(SuperPlayerDownloadManager::ErrorBadPlaylist, "the playlist's key cannot be downloaded");
                return false;
            }
            Key key { keyURL, "key" + std::to_string(m_keys.size()) + ".key" };
            line.replace(start, length, key.localName);
            m_keys.push_back(std::move(key));
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::string segmentURL = resolveAddress(url, line);
        if (segmentURL.empty()) {
            fail(SuperPlayerDownloadManager::ErrorBadPlaylist,
                "a segment of the playlist cannot be downloaded");
            return false;
        }
        // The number is the segment's index in m_segments, taken before it is added.
        // fetchNextSegment() builds the same name from the index, so both must change together.
        line = "seg" + std::to_string(m_segments.size()) + ".ts";
        m_segments.push_back({ segmentURL, pendingDuration });
        total += pendingDuration;
        pendingDuration = 0;
    }
    if (m_segments.empty()) {
        fail(SuperPlayerDownloadManager::ErrorBadPlaylist, "the playlist holds no segment");
        return false;
    }
    m_lines = std::move(lines);
    m_media->segments = int64_t(m_segments.size());
    // The sum is rounded once, not segment by segment, which would let small errors pile up.
    m_media->duration = base::boundedInteger<int64_t>(std::round(total));
    fetchNextKey();
    return true;
}

// Keys come before segments, so a refused key ends the job before any of the video is fetched.
// m_nextKey points at the key under way and moves on after it is written.
void SuperPlayerDownloadJob::fetchNextKey()
{
    if (m_nextKey >= m_keys.size()) {
        fetchNextSegment();
        return;
    }
    m_fetch = SuperPlayerFetch::toMemory(m_keys[m_nextKey].url, base::limits::videoDownloadKeyBytes,
        step(SuperPlayerDownloadManager::ErrorKeyRefused,
            [](SuperPlayerDownloadJob& job, SuperPlayerFetch::Result result) {
                const Key& key = job.m_keys[job.m_nextKey];
                if (job.m_manager.verifyKey(job, key.url, result.body) != 0) {
                    job.fail(
                        SuperPlayerDownloadManager::ErrorKeyRefused, "the key of the stream was refused");
                    return;
                }
                // The delegate may have accepted the key and stopped the download in the same
                // call; cancel() has then removed the folder this would write into.
                if (!job.running())
                    return;
                if (!base::FileUtils::writeAtomically(
                        base::FileUtils::joinPath(job.m_storagePath, key.localName),
                        std::span<const uint8_t>(result.body))) {
                    job.fail(SuperPlayerDownloadManager::ErrorWrite, "the key could not be written");
                    return;
                }
                ++job.m_nextKey;
                job.fetchNextKey();
            }));
}

void SuperPlayerDownloadJob::fetchNextSegment()
{
    // Also the way to the end: the playlist is written after the last segment is in place.
    if (m_nextSegment >= m_segments.size()) {
        writePlaylist();
        return;
    }
    std::string file
        = base::FileUtils::joinPath(m_storagePath, "seg" + std::to_string(m_nextSegment) + ".ts");
    std::string partial = file + ".part";
    m_fetch = SuperPlayerFetch::toFile(m_segments[m_nextSegment].url, partial,
        step(SuperPlayerDownloadManager::ErrorWrite,
            [file, partial](SuperPlayerDownloadJob& job, SuperPlayerFetch::Result result) {
                if (!base::FileUtils::move(partial, file)) {
                    job.fail(SuperPlayerDownloadManager::ErrorWrite, "a segment could not be written");
                    return;
                }
                auto& media = *job.m_media;
                // Raised first, so the segment just stored is at m_nextSegment - 1 below. After
                // the third of 12 segments the count is 3, the duration added is that of index 2,
                // and the progress is 0.25.
                media.downloadSegments = int64_t(++job.m_nextSegment);
                media.downloadSize += int64_t(result.bytes);
                // The whole size of a stream is not known ahead, so it grows with what has
                // arrived; progress goes by segments instead.
                media.size = media.downloadSize;
                media.playableDuration += std::llround(job.m_segments[job.m_nextSegment - 1].duration);
                media.progress = double(media.downloadSegments) / double(media.segments);
                job.updateSpeed();
                // The last segment is always reported: the page sees the whole before the finish.
                job.reportProgress(job.m_nextSegment == job.m_segments.size());
                // The report may have led the delegate to stop the download, and a cancelled job
                // must not start another fetch.
                if (job.running())
                    job.fetchNextSegment();
            }));
}

void SuperPlayerDownloadJob::writePlaylist()
{
    // The lines already carry the local names, so players find keys and segments beside the
    // playlist. Tags that were not rewritten go out as they came, apart from trailing blanks.
    std::string text;
    for (const std::string& line : m_lines)
        text += line + "\n";
    if (!base::FileUtils::writeAtomically(base::FileUtils::joinPath(m_storagePath, playlistName), text)) {
        fail(SuperPlayerDownloadManager::ErrorWrite, "the playlist could not be written");
        return;
    }
    finish();
}
