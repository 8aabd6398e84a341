#pragma once

#include "modules/media/superplayer/SuperPlayerDownloadMedia.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SuperPlayerDownloadJob;

// What the download manager tells its delegate, on the main thread.
class SuperPlayerDownloadDelegate {
public:
    virtual ~SuperPlayerDownloadDelegate() = default;
    virtual void onDownloadStart(const std::shared_ptr<SuperPlayerDownloadMedia>& media) = 0;
    virtual void onDownloadProgress(const std::shared_ptr<SuperPlayerDownloadMedia>& media) = 0;
    virtual void onDownloadStop(const std::shared_ptr<SuperPlayerDownloadMedia>& media) = 0;
    virtual void onDownloadFinish(const std::shared_ptr<SuperPlayerDownloadMedia>& media) = 0;
    virtual void onDownloadError(
        const std::shared_ptr<SuperPlayerDownloadMedia>& media, int code, const std::string& message)
        = 0;
    // The key of an encrypted HLS download, fetched from `url`: 0 accepts it, anything else
    // fails the download.
    virtual int hlsKeyVerify(const std::shared_ptr<SuperPlayerDownloadMedia>& media, const std::string& url,
        const std::vector<uint8_t>& key)
        = 0;
};

// The player kit's offline download manager, one per process. A download by address fetches a
// file, or an HLS playlist ("….m3u8") with its keys and segments, into the download folder and
// plays from there. Each download gets a folder or file of its own named after its address, and
// the names inside are the manager's own (never a playlist's), so nothing lands outside the
// folder. A download that fails or is stopped leaves no partial file. What the manager knows is
// kept in "downloads.json" in the folder, so later runs list earlier downloads. Main thread.
class SuperPlayerDownloadManager {
public:
    // Error codes of onDownloadError besides HTTP statuses (400 and more) and the URL layer's own.
    // ErrorNoSpace: the download would leave the sandbox's file system less free than its margin.
    enum ErrorCode : int {
        ErrorNoFolder = -1,
        ErrorBadPlaylist = -4,
        ErrorKeyRefused = -5,
        ErrorWrite = -6,
        ErrorNoSpace = -7
    };

    static SuperPlayerDownloadManager& sharedInstance();

    void setDelegate(const std::weak_ptr<SuperPlayerDownloadDelegate>& delegate) { m_delegate = delegate; }
    std::shared_ptr<SuperPlayerDownloadDelegate> delegate() const { return m_delegate.lock(); }
    // The folder downloads go to (made when missing); the downloads listed in it become known.
    void setDownloadPath(const std::string& path);
    const std::string& downloadPath() const { return m_downloadPath; }

    // Starts (or restarts) the download of `url` for the account; none without a download folder
    // or an address.
    std::shared_ptr<SuperPlayerDownloadMedia> startDownload(
        const std::string& userName, const std::string& url);
    // Cloud files need the cloud video service, which this platform does not reach: none.
    std::shared_ptr<SuperPlayerDownloadMedia> startDownload(const SuperPlayerDataSource& dataSource);
    // Stops a running download (its partial files are removed).
    void stopDownload(const std::shared_ptr<SuperPlayerDownloadMedia>& media);
    // Stops the download and removes its files and its entry; false when the media is not known.
    bool deleteDownloadMedia(const std::shared_ptr<SuperPlayerDownloadMedia>& media);
    // Every download known, in the order they were first started.
    std::vector<std::shared_ptr<SuperPlayerDownloadMedia>> downloadList();
    // Whether a download of the media is running now.
    bool isDownloading(const std::shared_ptr<SuperPlayerDownloadMedia>& media) const;

    // Reported by a running download (SuperPlayerDownloadJob).
    void jobStarted(SuperPlayerDownloadJob& job);
    void jobProgressed(SuperPlayerDownloadJob& job);
    void jobFinished(SuperPlayerDownloadJob& job);
    void jobFailed(SuperPlayerDownloadJob& job, int code, const std::string& message);
    int verifyKey(SuperPlayerDownloadJob& job, const std::string& url, const std::vector<uint8_t>& key);

private:
    SuperPlayerDownloadManager() = default;
    void loadIndex();
    void saveIndex() const;
    std::string indexPath() const;
    void endJob(const std::string& playPath);

    std::weak_ptr<SuperPlayerDownloadDelegate> m_delegate;
    std::string m_downloadPath;
    std::vector<std::shared_ptr<SuperPlayerDownloadMedia>> m_medias;
    std::map<std::string, std::shared_ptr<SuperPlayerDownloadJob>> m_jobs;
};
