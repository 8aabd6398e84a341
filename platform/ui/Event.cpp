/*
 * Picks out the touches whose current view or window is the one asked for, compared by pointer;
 * null entries are skipped and the order of the event's list is kept.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet result;
    for (const auto& touch : m_touches)
        if (touch && touch->view().get() == view)
            result.push_back(touch);
    return result;
}

TouchSet Event::touchesForWindow(const Window* window) const
{
    TouchSet result;
    for (const auto& touch : m_touches)
        if (touch && touch->window().get() == window)
            result.push_back(touch);
    return result;
}

} // namespace ui
