#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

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
// (held weakly) and the frame handler; audio goes to the sink audioSinkName() names.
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

    void setVideoView(const std::shared_ptr<ui::ImageView>& view);
    void setReadyHandler(std::function<void()> handler);
    void setFrameHandler(std::function<void(const std::shared_ptr<ui::Image>&)> handler);
    void setEndHandler(std::function<void()> handler);
    void setErrorHandler(std::function<void(const std::string& message)> handler);

    // The pipeline and its state (MediaPlayer.cpp), shared with its streaming callbacks.
    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace media
