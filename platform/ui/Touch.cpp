#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

    // Window coordinates of `window` into `view`'s; through the screen when the view is elsewhere.
    Point fromWindow(const Point& point, const std::shared_ptr<Window>& window, const View* view)
    {
        if (!view)
            return point;
        if (window)
            return view->convertPointFromView(point, window.get());
        return view->convertPointFromView(point, nullptr);
    }

} // namespace

Point Touch::locationInView(const View* view) const
{
    return fromWindow(m_location, window(), view);
}

Point Touch::previousLocationInView(const View* view) const
{
    return fromWindow(m_previousLocation, window(), view);
}

} // namespace ui
