#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {
class MediaPlayer;
}
namespace ui {
class ImageView;
}

// The media-player engine behind XLPlayer: opens a file or an address asynchronously, renders
// into a view and reports its state changes and events to its delegate on the main thread,
// always on a later turn of the run loop. Times are milliseconds.
//
// States: 0 idle, 1 opening, 2 opened, 3 paused, 4 playing, 5 played to the end, 6 closed,
// 100 failed.
class XLMediaEngine {
public:
    enum State : int {
        Idle = 0,
        Opening = 1,
        Opened = 2,
        Paused = 3,
        Playing = 4,
        Completed = 5,
        Closed = 6,
        Failed = 100
    };
    struct Delegate {
        std::function<void(int oldState, int newState)> stateChanged;
        std::function<void()> openSucceeded;
        std::function<void(int64_t position)> seekCompleted;
        std::function<void(int result)> playComplete;
        std::function<void(double progress)> bufferProgress;
        std::function<void(int64_t code, int64_t parameter)> event;
    };

    XLMediaEngine();
    ~XLMediaEngine();

    void setRenderView(const std::shared_ptr<ui::ImageView>& view);
    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }

    void open(const std::string& pathOrAddress);
    void play();
    void pause();
    void close();
    void seek(int64_t position);

    int state() const { return m_state; }
    int64_t duration() const;
    int64_t position() const;
    int64_t videoWidth() const;
    int64_t videoHeight() const;

private:
    void changeState(int state);
    bool canPlay() const;
    // Runs `report` on a later turn unless the engine is gone by then.
    void later(std::function<void(XLMediaEngine&)> report);

    std::unique_ptr<media::MediaPlayer> m_player;
    std::shared_ptr<XLMediaEngine*> m_alive;
    Delegate m_delegate;
    int m_state = Idle;
};
