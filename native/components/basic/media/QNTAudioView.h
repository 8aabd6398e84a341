#pragma once

#include "native/components/basic/media/QNTMediaPlayerView.h"

#include <memory>

// What an audio view reports: a player's reports (its metadata carries no picture size).
using QNTAudioPlayerDelegate = QNTMediaPlayerDelegate;

// The native player of the "audio" component: the player logic of QNTMediaPlayerView with the
// control bar (no full-screen button) as its only subview, and no picture, poster, loading
// indicator or full screen. Main thread.
class QNTAudioView : public QNTMediaPlayerView {
public:
    explicit QNTAudioView(const ui::Rect& frame = {});
    static std::shared_ptr<QNTAudioView> create(const ui::Rect& frame = {});
};
