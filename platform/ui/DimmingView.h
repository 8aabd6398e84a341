#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace ui {

// A cover that dims what lies below it (black at `dimAlpha`, or clear for a pass-through cover)
// and reports a tap on itself: modal panels and popovers put one between themselves and the
// screen so that a tap outside them can close them. It fills its superview.
class DimmingView : public View {
public:
    static constexpr double defaultDimAlpha = 0.4;

    explicit DimmingView(const Rect& frame = {}, double dimAlpha = defaultDimAlpha);
    static std::shared_ptr<DimmingView> create(const Rect& frame = {}, double dimAlpha = defaultDimAlpha)
    {
        return std::make_shared<DimmingView>(frame, dimAlpha);
    }
    ~DimmingView() override;

    void setTapHandler(std::function<void()> handler) { m_tapHandler = std::move(handler); }
    // As a finger's tap on the cover.
    void tap();

    void touchesEnded(const TouchSet& touches, const Event* event) override;

private:
    std::function<void()> m_tapHandler;
};

} // namespace ui
