/*
 * Keeps the list of known downloads, runs a job for each one under way, and stores the list as
 * JSON in the download folder for later runs. A folder must be set first, or startDownload() gives
 * null. m_medias holds the downloads in whatever state, m_jobs the running ones by play path. A
 * started job calls back through the job... methods; start, finish and failure save the index
 * before the delegate is told, so the delegate finds the new state in place and may start or stop
 * downloads from its call.
 */
#include "modules/media/superplayer/SuperPlayerDownloadManager.h"

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/superplayer/SuperPlayerDownloadJob.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Lies inside the download folder, so each folder has an index of its own.
constexpr const char* indexName = "downloads.json";

// A stable name for an address (FNV-1a, 64 bits, in hexadecimal).
std::string nameForAddress(const std::string& url)
{
    // The whole address is hashed, query included, so another query makes another download, while
    // the same address finds its old place again in a later run.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // 16 digits and the closing zero; the padding in the format keeps the length the same for
    // small values.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The extension of the address's last path segment when it is a plain short one, else ".media".
std::string extensionOf(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ".media";
    std::string extension = path.substr(dot + 1);
    // The text ends up in a file name, so it must be 1 to 5 letters or digits.
    if (extension.empty() || extension.size() > 5
        || !std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); }))
        return ".media";
    return "." + extension;
}

// The file of a download, or its folder for HLS.
std::string storageOf(const SuperPlayerDownloadMedia& media)
{
    // "/d/abc/index.m3u8" gives the folder "/d/abc"; another path is the download's file itself.
    if (!media.playPath.ends_with("/index.m3u8"))
        return media.playPath;
    return media.playPath.substr(0, media.playPath.rfind('/'));
}

// The key names must match those mediaOfEntry() reads. The speed is not kept.
base::Value indexEntry(const SuperPlayerDownloadMedia& media)
{
    return base::Value { { "userName", media.userName }, { "url", media.url }, { "playPath", media.playPath },
        { "downloadSegments", media.downloadSegments }, { "segments", media.segments },
        { "downloadSize", media.downloadSize }, { "size", media.size }, { "duration", media.duration },
        { "downloadState", media.downloadState }, { "playableDuration", media.playableDuration },
        { "progress", media.progress } };
}

std::shared_ptr<SuperPlayerDownloadMedia> mediaOfEntry(const base::Value& entry)
{
    // The play path is the one field an entry cannot do without. Others that are missing or of the
    // wrong type become empty or 0.
    if (!entry.is_object() || !entry.contains("playPath") || !entry["playPath"].is_string())
        return nullptr;
    auto media = std::make_shared<SuperPlayerDownloadMedia>();
    auto text = [&](const char* key) {
        return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : std::string();
    };
    auto number = [&](const char* key) {
        return entry.contains(key) && entry[key].is_number()
            ? base::boundedIntegerNumber<int64_t>(entry[key], base::NumberKind::Quantity).value_or(0)
            : int64_t(0);
    };
    media->userName = text("userName");
    media->url = text("url");
    media->playPath = text("playPath");
    media->downloadSegments = number("downloadSegments");
    media->segments = number("segments");
    media->downloadSize = number("downloadSize");
    media->size = number("size");
    media->duration = number("duration");
    media->playableDuration = number("playableDuration");
    // Read apart from the counts because it is a fraction, which the integer reader above could
    // not keep.
    media->progress = entry.contains("progress") && entry["progress"].is_number()
        ? base::boundedNumber(entry["progress"], base::NumberKind::Quantity).value_or(0)
        : 0;
    // A download that was running when the earlier run ended is stopped now.
    int state = int(number("downloadState"));
    media->downloadState = state == SuperPlayerDownloadMedia::Start ? SuperPlayerDownloadMedia::Stop : state;
    return media;
}

} // namespace

SuperPlayerDownloadManager& SuperPlayerDownloadManager::sharedInstance()
{
    // Allocated once and not deleted, so the reference that jobs keep to the manager still holds
    // while the process shuts down.
    static SuperPlayerDownloadManager* manager = new SuperPlayerDownloadManager;
    return *manager;
}

void SuperPlayerDownloadManager::setDownloadPath(const std::string& path)
{
    if (path.empty() || path == m_downloadPath)
        return;
    // Set before loadIndex(), which takes the index's place from it. Downloads known from an
    // earlier folder stay in the list.
    m_downloadPath = path;
    base::FileUtils::createDirectory(path);
    loadIndex();
}

std::string SuperPlayerDownloadManager::indexPath() const
{
    return base::FileUtils::joinPath(m_downloadPath, indexName);
}

void SuperPlayerDownloadManager::loadIndex()
{
    auto text = base::FileUtils::readText(indexPath());
    if (!text)
        return;
    base::Value index = base::parseJSON(text.value());
    if (!index.is_array())
        return;
    for (const base::Value& entry : index) {
        auto media = mediaOfEntry(entry);
        // Only downloads inside the folder count: deleting one removes its files.
        if (!media)
            continue;
        std::string storage = storageOf(*media);
        // The folder itself is turned down too: a play path of "/d/index.m3u8" would have "/d" as
        // its storage, and deleting that one entry would remove all downloads.
        if (XQPathResolver::normalizedPath(storage) == XQPathResolver::normalizedPath(m_downloadPath)
            || !XQPathResolver::isPathInside(storage, m_downloadPath))
            continue;
        // The index is merged into the list, not put in its place: a known download keeps its live
        // object, which a running job and callers share and whose counts may be newer than those
        // on disk.
        bool known = std::any_of(m_medias.begin(), m_medias.end(),
            [&](const auto& existing) { return existing->playPath == media->playPath; });
        if (!known)
            m_medias.push_back(std::move(media));
    }
}

void SuperPlayerDownloadManager::saveIndex() const
{
    if (m_downloadPath.empty())
        return;
    base::Value index = base::Value::array();
    // The slash keeps a neighbour out: "/data/dl2/x" begins with "/data/dl" but not with
    // "/data/dl/". Downloads of an earlier folder are left out of this index.
    std::string prefix = m_downloadPath + "/";
    for (const auto& media : m_medias) {
        if (media->playPath.compare(0, prefix.size(), prefix) == 0)
            index.push_back(indexEntry(*media));
    }
    base::FileUtils::writeAtomically(indexPath(), base::toJSON(index));
}

std::shared_ptr<SuperPlayerDownloadMedia> SuperPlayerDownloadManager::startDownload(
    const std::string& userName, const std::string& url)
{
    if (m_downloadPath.empty() || url.empty())
        return nullptr;
    bool hls = SuperPlayerDownloadJob::isHLSAddress(url);
    std::string name = nameForAddress(url);
    // HLS gets a folder named by the hash alone, a single file the hash with an extension. The
    // play path, which is also the key of m_jobs, is the playlist inside that folder or the file.
    std::string storage = base::FileUtils::joinPath(m_downloadPath, hls ? name : name + extensionOf(url));
    auto media = std::make_shared<SuperPlayerDownloadMedia>();
    media->userName = userName;
    media->url = url;
    media->playPath = hls ? base::FileUtils::joinPath(storage, "index.m3u8") : storage;
    // The same address again: the earlier download stops and its entry gives way.
    if (auto running = m_jobs.find(media->playPath); running != m_jobs.end()) {
        // cancel() makes no report, so the delegate hears of no stop for the download that is
        // replaced.
        running->second->cancel();
        m_jobs.erase(running);
    }
    std::erase_if(m_medias, [&](const auto& existing) { return existing->playPath == media->playPath; });
    m_medias.push_back(media);
    auto job = std::make_shared<SuperPlayerDownloadJob>(*this, media, storage, hls);
    // Entered before start(), because the delegate may stop the download from inside
    // onDownloadStart, and stopDownload() looks it up here.
    m_jobs[media->playPath] = job;
    // The job may already have failed or been stopped when this returns; the media is returned all
    // the same, and its downloadState tells.
    job->start();
    return media;
}

std::shared_ptr<SuperPlayerDownloadMedia> SuperPlayerDownloadManager::startDownload(
    const SuperPlayerDataSource&)
{
    return nullptr;
}

bool SuperPlayerDownloadManager::isDownloading(const std::shared_ptr<SuperPlayerDownloadMedia>& media) const
{
    auto found = media ? m_jobs.find(media->playPath) : m_jobs.end();
    // The object is compared as well as the path: after the same address was started again, the
    // older media object no longer counts as downloading.
    return found != m_jobs.end() && found->second->media() == media;
}

void SuperPlayerDownloadManager::stopDownload(const std::shared_ptr<SuperPlayerDownloadMedia>& media)
{
    if (!isDownloading(media))
        return;
    // A copy, since the map may hold the last owner and the job is still needed for cancel().
    auto job = m_jobs[media->playPath];
    m_jobs.erase(media->playPath);
    job->cancel();
    media->downloadState = SuperPlayerDownloadMedia::Stop;
    // The fetched files are gone with cancel(), so the counts go back to 0. The entry stays in the
    // list as a stopped download.
    media->downloadSegments = 0;
    media->downloadSize = 0;
    media->playableDuration = 0;
    media->progress = 0;
    saveIndex();
    if (auto target = delegate())
        target->onDownloadStop(media);
}

bool SuperPlayerDownloadManager::deleteDownloadMedia(const std::shared_ptr<SuperPlayerDownloadMedia>& media)
{
    if (!media)
        return false;
    auto known = std::find(m_medias.begin(), m_medias.end(), media);
    if (known == m_medias.end())
        return false;
    // The job goes first, or it would go on writing where the files are removed. It is left alone
    // if it belongs to a newer media of the same path.
    if (auto running = m_jobs.find(media->playPath);
        running != m_jobs.end() && running->second->media() == media) {
        auto job = running->second;
        m_jobs.erase(running);
        job->cancel();
    }
    // The download's own file, or its own folder for HLS (every media known lies inside a
    // download folder: those of an index outside it are never read).
    SuperPlayerDownloadJob::discard(storageOf(*media));
    // What a single file leaves while it is under way; discard() passes over a path that does not
    // exist.
    SuperPlayerDownloadJob::discard(media->playPath + ".part");
    m_medias.erase(std::find(m_medias.begin(), m_medias.end(), media));
    // downloadList() reads the index again, so an entry left in it would bring the deleted
    // download back.
    saveIndex();
    return true;
}

std::vector<std::shared_ptr<SuperPlayerDownloadMedia>> SuperPlayerDownloadManager::downloadList()
{
    // Picks up entries of the index that are not in the list yet. The caller gets a copy of the
    // list, but the media objects in it are shared.
    loadIndex();
    return m_medias;
}

void SuperPlayerDownloadManager::endJob(const std::string& playPath)
{
    // The job is ending inside its own call: keep it alive until that call returns.
    if (auto found = m_jobs.find(playPath); found != m_jobs.end()) {
        auto job = found->second;
        m_jobs.erase(found);
        // The posted closure does nothing but own the job, and lets go of it when the run loop has
        // run it.
        base::post([job] {});
    }
}

void SuperPlayerDownloadManager::jobStarted(SuperPlayerDownloadJob& job)
{
    // Puts the download on disk as started. If the process ends before the job does, the next load
    // turns that state into Stop.
    saveIndex();
    if (auto target = delegate())
        target->onDownloadStart(job.media());
}

// The index is not written here, so the counts on disk stay those of the last save while a
// download runs.
void SuperPlayerDownloadManager::jobProgressed(SuperPlayerDownloadJob& job)
{
    if (auto target = delegate())
        target->onDownloadProgress(job.media());
}

void SuperPlayerDownloadManager::jobFinished(SuperPlayerDownloadJob& job)
{
    auto media = job.media();
    // The job leaves m_jobs before the delegate is told, so isDownloading() is already false in
    // onDownloadFinish and the same address can be started anew from there.
    endJob(media->playPath);
    saveIndex();
    if (auto target = delegate())
        target->onDownloadFinish(media);
}

void SuperPlayerDownloadManager::jobFailed(SuperPlayerDownloadJob& job, int code, const std::string& message)
{
    // The media stays in the list with its Error state, so a failed download can still be shown or
    // deleted.
    auto media = job.media();
    endJob(media->playPath);
    saveIndex();
    if (auto target = delegate())
        target->onDownloadError(media, code, message);
}

int SuperPlayerDownloadManager::verifyKey(
    SuperPlayerDownloadJob& job, const std::string& url, const std::vector<uint8_t>& key)
{
    // Without a delegate to ask, an encrypted stream is not downloaded.
    auto target = delegate();
    // 0 accepts the key; another value makes the job fail with ErrorKeyRefused and remove what it
    // fetched.
    return target ? target->hlsKeyVerify(job.media(), url, key) : 1;
}
