/*
 * Plays one sound at a time through a single media player that is created on the first play and
 * then reused. A play request either resumes the paused item or replaces it, converting a local
 * AMR file to a temporary WAVE file first. The player's end and error handlers come back here,
 * clean up that file and tell the delegate, which is held weakly.
 */
#include "XQEngine/operations/XQPlayerManager.h"

#include "XQEngine/operations/XQAMR.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/base/ProcessInfo.h"
#include "platform/media/MediaAddress.h"
#include "platform/media/MediaPlayer.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Play-and-record options: Bluetooth, default to speaker, Bluetooth A2DP, AirPlay.
constexpr uint64_t playAndRecordOptions = 108;

// A file that cannot be opened counts as not AMR, so its path goes to the player unchanged.
bool startsWithAMRMagic(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char head[6] = {};
    size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Longer than 5 bytes and beginning with "#!AMR".
    return read > 5 && std::memcmp(head, "#!AMR", 5) == 0;
}

} // namespace

XQPlayerManager& XQPlayerManager::sharedManager()
{
    // Lives for the process.
    static XQPlayerManager* manager = new XQPlayerManager();
    return *manager;
}

XQPlayerManager::XQPlayerManager() = default;

std::string XQPlayerManager::engineCacheDirectory()
{
    return XQPathResolver::filePathInLibrary("Caches/Tessaryn/Cache");
}

std::string XQPlayerManager::uniqueFileName(std::string_view extension)
{
    return base::ProcessInfo::globallyUniqueString() + std::string(extension);
}

// An item still loading counts as playing unless it was paused, so pause() also works before the
// sound starts.
bool XQPlayerManager::playing() const
{
    if (!m_player)
        return false;
    auto state = m_player->state();
    return state == media::MediaPlayer::State::Playing
        || (state == media::MediaPlayer::State::Loading && !m_isPaused);
}

bool XQPlayerManager::isDelegate(const XQPlayManagerDelegate* object) const
{
    auto delegate = m_delegate.lock();
    return delegate && delegate.get() == object;
}

void XQPlayerManager::setCategory(const std::string& category)
{
    if (category == m_category)
        return;
    m_category = category;
    m_categoryOptions = category == "play" ? 0 : playAndRecordOptions;
}

bool XQPlayerManager::play(const std::string& path)
{
    if (m_isPaused) {
        m_isPaused = false;
        if (path.empty() || path == m_filePath) {
            resume();
            return true;
        }
        m_filePath = path;
    } else if (!path.empty()) {
        m_filePath = path;
    }
    // The old item is stopped before its WAVE copy is deleted, so the player is done with the file
    // by then.
    if (m_player)
        m_player->stop();
    deleteTemporaryWave();

    std::string item = m_filePath;
    if (!media::MediaAddress::isWebAddress(item) && startsWithAMRMagic(item)) {
        std::string folder = engineCacheDirectory();
        base::FileUtils::createDirectory(folder);
        std::string wave = base::FileUtils::joinPath(folder, uniqueFileName(".wav"));
        // When the conversion fails, the item stays the AMR path and is handed to the player as it
        // is, with no temporary file recorded.
        if (XQAMR::convertAmr(item, wave)) {
            m_tmpWavPath = wave;
            item = wave;
        }
    }
    if (!m_player) {
        m_player = std::make_unique<media::MediaPlayer>();
        // The handlers may hold a plain this because the shared manager is never destroyed.
        m_player->setEndHandler([this] { finished(); });
        m_player->setErrorHandler([this](const std::string& message) { failed(message); });
    }
    if (item.empty() || !m_player->open(item))
        return false;
    m_player->play();
    return true;
}

void XQPlayerManager::pause()
{
    if (!playing())
        return;
    m_isPaused = true;
    m_player->pause();
}

void XQPlayerManager::resume()
{
    m_isPaused = false;
    if (m_player && !playing())
        m_player->play();
}

void XQPlayerManager::stop()
{
    m_isPaused = false;
    if (!playing())
        return;
    m_player->stop();
    deleteTemporaryWave();
}

void XQPlayerManager::deleteTemporaryWave()
{
    if (m_tmpWavPath.empty())
        return;
    std::remove(m_tmpWavPath.c_str());
    m_tmpWavPath.clear();
}

void XQPlayerManager::finished()
{
    // The copy goes before the delegate is told: a delegate that starts the next item from its
    // callback would otherwise have that item's new copy deleted.
    deleteTemporaryWave();
    if (auto delegate = m_delegate.lock())
        delegate->didFinishPlaying();
}

void XQPlayerManager::failed(const std::string& message)
{
    deleteTemporaryWave();
    if (auto delegate = m_delegate.lock())
        delegate->decodeErrorDidOccur(message);
}
