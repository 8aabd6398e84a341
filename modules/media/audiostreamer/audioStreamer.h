#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace base {
class Timer;
}
namespace media {
class MediaPlayer;
}

// The audio streaming module: one stream at a time, from an http(s) address or a sandbox file,
// with state events (prepare, buffering, finished, pause, resume) to a listener, progress every
// half second to a progress listener, time, buffered share and volume queries, and the audio
// session's category.
//
// Older call form: "<name>:" receives the parameters with the page's "cbId" and answers with
// sendResultEventWithCallbackId, never with an error dictionary.
//
// Differences from a bare player, for the page's sake: "path" goes through playableMediaAddress,
// so only a text that parses as a network address streams (not any text beginning with "http"),
// any other is a file of the page's widget ("/var/..." included) it may read, and one refused
// fails the open like an unplayable stream; looping reacts only to the end of the module's own
// stream; and dispose stops the progress timer as well as the stream.
class audioStreamer : public XQModule {
public:
    audioStreamer();
    ~audioStreamer() override;
    bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView) override;
    void dispose() override;

    void openPlayer(const base::Value& param);
    void setLoop(const base::Value& param);
    void pause(const base::Value& param);
    void resume(const base::Value& param);
    void stop(const base::Value& param);
    void seekToTime(const base::Value& param);
    void setVolume(const base::Value& param);
    void getVolume(const base::Value& param);
    void getCurrentTime(const base::Value& param);
    void getBufferingRatio(const base::Value& param);
    void addEventListener(const base::Value& param);
    void addProgressListener(const base::Value& param);
    void removeProgressListener(const base::Value& param);
    void onCall(const base::Value& param);
    void onNormal(const base::Value& param);

    // The shared audio session's category: "playback" or "playAndRecord".
    static const std::string& audioSessionCategory();
    // The system output volume, 0 to 1, shared by the process.
    static double systemVolume();
    static void setSystemVolume(double volume);

    // Tests.
    bool hasStream() const { return static_cast<bool>(m_player); }
    bool hasProgressTimer() const;
    std::optional<double> lastSeekTime() const { return m_lastSeek; }
    bool isLooping() const { return m_loop; }

private:
    void closeStream();
    void stopTimer();
    void startTimer(bool fireNow);
    void tick();
    double totalTime() const;
    void sendState(int64_t cbId, base::Value data);

    std::unique_ptr<media::MediaPlayer> m_player;
    bool m_loop = false;
    int64_t m_openPlayCbId = 0;
    int64_t m_listenerCbId = 0;
    int64_t m_progressCbId = 0;
    int64_t m_removeProgressCbId = 0;
    std::shared_ptr<base::Timer> m_avTimer;
    std::optional<double> m_lastSeek;
};
