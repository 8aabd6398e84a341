#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Image;
class ImageView;
}

namespace media {

// One sound or video played through a GStreamer playbin. Main thread: every call, and every
// handler, which runs on the main run loop (GLib's default context), never inside a call.
//
// open() starts loading (prerolling, paused); play() may follow at once. The ready handler runs
// when the item is prerolled (its duration and video size are known, the first frame decoded),
// the frame handler for each video frame played, the end handler at the end of the stream and
// the error handler when the item cannot be loaded or played. Video frames go to the video view
// (held weakly) and the frame handler; audio goes to the sink audioSinkName() names. A network
// item reports how full its buffer is through the buffering handler; while it refills, playback
// waits (the pipeline pauses) and goes on when the buffer is full again. A network item is
// streamed through a buffer in memory of base::limits::mediaStreamBufferBytes, whether it plays
// or waits paused: nothing of it is written to disk.
class MediaPlayer {
public:
    enum class State { Idle, Loading, Paused, Playing, Ended, Failed };

    MediaPlayer();
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The audio sink element: $XQ_AUDIO_SINK when set and not empty ("fakesink" in the suites),
    // else "autoaudiosink".
    static std::string audioSinkName();

    // Loads the item (an absolute file path or a URI), replacing the one before; false when
    // MediaAddress refuses the address or no pipeline could be made (the error handler is not
    // called then, and the player stays Idle). Loading failures come later, through the error
    // handler.
    bool open(const std::string& pathOrURI);
    void play();
    void pause();
    // Releases the item: state Idle, no handler runs for it any more.
    void stop();
    // Seconds from the start; false when the item cannot seek (not loaded, or a live stream).
    bool seek(double seconds);

    State state() const;
    bool isPlaying() const { return state() == State::Playing; }
    const std::string& uri() const;
    // Seconds; 0 while unknown.
    double duration() const;
    double position() const;
    // Pixels of the video's frames, known from the ready handler on; empty before it and for
    // sound.
    ui::Size videoSize() const;
    // 0 to 1 (default 1).
    double volume() const;
    void setVolume(double volume);
    bool isMuted() const;
    void setMuted(bool muted);

    // The playback rate: 0 while not playing, else the rate asked for (1 by default). A rate of
    // 0 pauses; any other is how fast playback goes, now when playing and else from the next
    // play() on (kept across pauses and items), when canPlayAtRate allows it; false when refused.
    double rate() const;
    bool setRate(double rate);
    // Rates other than 1 need an item that can seek (not a live stream); reverse play is not
    // offered. 0 and 1 are always allowed.
    bool canPlayAtRate(double rate) const;
    // A live stream (it does not preroll): its duration is indefinite and it cannot seek.
    bool isLive() const;
    // The buffer of a network item, 0 to 100; 100 for a local file or once full.
    int bufferingPercent() const;
    // The loaded ranges of the item, in seconds from its start: the whole item for a local file
    // once its duration is known, for a network item the share of its bytes that arrived (from
    // where its latest request began); empty while nothing is known.
    std::vector<std::pair<double, double>> bufferedRanges() const;

    void setVideoView(const std::shared_ptr<ui::ImageView>& view);
    void setReadyHandler(std::function<void()> handler);
    void setFrameHandler(std::function<void(const std::shared_ptr<ui::Image>&)> handler);
    void setEndHandler(std::function<void()> handler);
    // The duration or the video size changed after the ready handler (a stream that learns its
    // length late, a picture size known from the first frame).
    void setMetadataHandler(std::function<void()> handler);
    void setErrorHandler(std::function<void(const std::string& message)> handler);
    // Each buffering report of a network item (percent 0 to 100), in the order they come.
    void setBufferingHandler(std::function<void(int percent)> handler);

    // The pipeline and its state (MediaPlayer.cpp), shared with its streaming callbacks.
    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace media
