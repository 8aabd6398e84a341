#pragma once

#include "native/components/basic/QNTViewComponent.h"

#include <memory>

class QNTVideoView;

// The inner view component of a "video": its view is the video view, and the video's children
// are its own, laid out inside the video's area. It lays itself out on its own, from the size the
// video component (or, in full screen, the full-screen controller) gives it.
class QNTVideoInternalViewComponent : public QNTViewComponent {
public:
    std::shared_ptr<QNTComponent> owner() const { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<QNTComponent>& owner) { m_owner = owner; }
    std::shared_ptr<QNTVideoView> videoView();

    void loadView() override;

private:
    std::weak_ptr<QNTComponent> m_owner;
};
