#include "platform/ui/DimmingView.h"

namespace ui {

DimmingView::DimmingView(const Rect& frame, double dimAlpha)
    : View(frame)
{
    setBackgroundColor(Color(0, 0, 0, dimAlpha));
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

DimmingView::~DimmingView() = default;

void DimmingView::tap()
{
    // The handler may remove the cover and drop the last reference to it.
    auto handler = m_tapHandler;
    if (handler)
        handler();
}

void DimmingView::touchesEnded(const TouchSet& touches, const Event* event)
{
    View::touchesEnded(touches, event);
    tap();
}

} // namespace ui
