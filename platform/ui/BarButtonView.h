#pragma once

#include "platform/ui/CaptionView.h"

#include <functional>
#include <memory>

namespace ui {

class Image;

// A button of the toolkit's bars: a caption (or an image) that dims while a finger is down on it
// and runs its tap handler when the finger lifts inside it.
class BarButtonView : public CaptionView {
public:
    explicit BarButtonView(const std::string& text = {});

    void setTapHandler(std::function<void()> handler) { m_tapHandler = std::move(handler); }
    // The back button of the platform stays dimmed after the tap (until the bar changes).
    void setStaysDimmedAfterTap(bool stays) { m_staysDimmed = stays; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Shown instead of the text when set.
    void setImage(std::shared_ptr<Image> image);

    Size sizeThatFits(const Size& size) const override;

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    static constexpr double pressedAlpha = 0.2;

private:
    std::function<void()> m_tapHandler;
    std::shared_ptr<Image> m_image;
    bool m_staysDimmed = false;
    bool m_enabled = true;
};

} // namespace ui
