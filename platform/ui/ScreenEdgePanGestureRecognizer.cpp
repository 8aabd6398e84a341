/*
 * Narrows a pan to one that starts near a wanted window edge and heads away from it. touchesBegan
 * records in m_startEdges which wanted edges the first touch lies near, and
 * canBeginWithTranslation checks the direction of the movement against that record.
 */
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"

#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace ui {

ScreenEdgePanGestureRecognizer::ScreenEdgePanGestureRecognizer(
    std::function<void(ScreenEdgePanGestureRecognizer&)> action)
    : PanGestureRecognizer(typedAction(std::move(action)))
{
}

void ScreenEdgePanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // The counts match only when no earlier finger is down, so a second finger cannot change the
    // start edges.
    bool first = numberOfTouches() == touches.size();
    PanGestureRecognizer::touchesBegan(touches, event);
    if (!first || state() != State::Possible)
        return;
    auto window = touches.front()->window();
    Rect area = window ? window->bounds() : Rect {};
    Point at = touches.front()->locationInWindow();
    m_startEdges = RectEdgeNone;
    if (at.y - area.minY() <= edgeWidth)
        m_startEdges |= RectEdgeTop;
    if (at.x - area.minX() <= edgeWidth)
        m_startEdges |= RectEdgeLeft;
    if (area.maxY() - at.y <= edgeWidth)
        m_startEdges |= RectEdgeBottom;
    if (area.maxX() - at.x <= edgeWidth)
        m_startEdges |= RectEdgeRight;
    // A touch in a corner can match two edges: at (5, 5) Top and Left are set, and with only Left
    // wanted, Left remains.
    m_startEdges &= m_edges;
    if (m_startEdges == RectEdgeNone)
        setState(State::Failed);
}

bool ScreenEdgePanGestureRecognizer::canBeginWithTranslation(const Point& translation) const
{
    // A tie counts as horizontal: (12, 5) needs the left edge, (-12, 5) the right.
    bool horizontal = std::fabs(translation.x) >= std::fabs(translation.y);
    if (horizontal)
        return ((m_startEdges & RectEdgeLeft) && translation.x > 0)
            || ((m_startEdges & RectEdgeRight) && translation.x < 0);
    return ((m_startEdges & RectEdgeTop) && translation.y > 0)
        || ((m_startEdges & RectEdgeBottom) && translation.y < 0);
}

} // namespace ui
