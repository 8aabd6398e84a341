#pragma once

#include "platform/ui/PanGestureRecognizer.h"

#include <utility>

namespace ui {

// Edges of a rectangle (a bit set).
enum RectEdge : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1,
    RectEdgeLeft = 2,
    RectEdgeBottom = 4,
    RectEdgeRight = 8,
    RectEdgeAll = 15,
};

// A pan that starts within edgeWidth points of one of `edges` of the window and moves away from
// that edge; a touch elsewhere, or a pan along the edge, fails.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScreenEdgePanGestureRecognizer(std::function<void(ScreenEdgePanGestureRecognizer&)> action = {});
    static std::shared_ptr<ScreenEdgePanGestureRecognizer> create(
        std::function<void(ScreenEdgePanGestureRecognizer&)> action = {})
    {
        return std::make_shared<ScreenEdgePanGestureRecognizer>(std::move(action));
    }

    unsigned edges() const { return m_edges; }
    void setEdges(unsigned edges) { m_edges = edges; }
    static constexpr double edgeWidth = 20;

    void touchesBegan(const TouchSet& touches, const Event& event) override;

protected:
    bool canBeginWithTranslation(const Point& translation) const override;

private:
    unsigned m_edges = RectEdgeNone;
    unsigned m_startEdges = RectEdgeNone; // the wanted edges the touch came down near
};

} // namespace ui
