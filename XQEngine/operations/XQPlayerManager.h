#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace media {
class MediaPlayer;
}

// Told the end of playback of the player's latest item.
class XQPlayManagerDelegate {
public:
    virtual ~XQPlayManagerDelegate() = default;
    virtual void didFinishPlaying() = 0;
    virtual void decodeErrorDidOccur(const std::string& error) = 0;
};

// The process's sound player: plays a local file or a remote address; an AMR-NB file plays
// through a temporary WAVE copy in the engine cache folder, deleted when playback ends, fails or
// is stopped, and before the next item. Only the delegate of the latest play hears the end.
// Main thread.
class XQPlayerManager {
public:
    static XQPlayerManager& sharedManager();

    bool isPaused() const { return m_isPaused; }
    bool playing() const;
    const std::string& filePath() const { return m_filePath; }
    // The temporary WAVE copy of an AMR item; empty without one.
    const std::string& tmpWavPath() const { return m_tmpWavPath; }

    // "play": playback; anything else play-and-record (the default).
    const std::string& category() const { return m_category; }
    void setCategory(const std::string& category);
    uint64_t categoryOptions() const { return m_categoryOptions; }

    const std::weak_ptr<XQPlayManagerDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<XQPlayManagerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isDelegate(const XQPlayManagerDelegate* object) const;

    // Resumes a paused item when the path is empty or the same; otherwise plays the path (a file
    // path the caller has confined, or an http(s) address). Whether playback started (false too
    // for an address MediaAddress refuses); an item that turns out unplayable later is told to
    // the delegate as a decode error.
    bool play(const std::string& path);
    void pause();
    void resume();
    void stop();

    // The engine cache folder (Library/Caches/Tessaryn/Cache) where default recordings and the
    // temporary copies go.
    static std::string engineCacheDirectory();
    // A temporary file name of its own for each use (the process's unique string and the
    // extension), so that a recording and a playback made in the same second never share one.
    static std::string uniqueFileName(std::string_view extension);

private:
    XQPlayerManager();
    void deleteTemporaryWave();
    void finished();
    void failed(const std::string& message);

    std::unique_ptr<media::MediaPlayer> m_player;
    bool m_isPaused = false;
    std::weak_ptr<XQPlayManagerDelegate> m_delegate;
    std::string m_category = "playAndRecord";
    uint64_t m_categoryOptions = 108;
    std::string m_filePath;
    std::string m_tmpWavPath;
};
