/*
 * Makes the player without a full-screen button, adding the control bar and callbacks once a
 * shared_ptr owns it.
 */
#include "native/components/basic/media/QNTAudioView.h"

QNTAudioView::QNTAudioView(const ui::Rect& frame)
    : QNTMediaPlayerView(frame, false)
{
}

std::shared_ptr<QNTAudioView> QNTAudioView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<QNTAudioView>(frame);
    view->addSubview(view->controlView());
    view->setUp();
    return view;
}
