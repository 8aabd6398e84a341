#pragma once

#include "platform/ui/View.h"

#include <functional>

// The view of a "safe-area" component: it measures the safe-area insets the screen gives it and
// hands them to its handler, on entering a window, on a change of the insets (unless an
// enclosing scroll view is being dragged or decelerating) and whenever its owner asks (resize).
class QNTSafeAreaView : public ui::View {
public:
    using LayoutHandler = std::function<void(double top, double left, double bottom, double right)>;

    explicit QNTSafeAreaView(const ui::Rect& frame = {});

    void setLayoutHandler(LayoutHandler handler) { m_layoutHandler = std::move(handler); }
    // Measures the insets and passes them on; nothing without a window or a handler.
    void resize();

    void didMoveToWindow() override;
    void safeAreaInsetsDidChange() override;

private:
    bool enclosingScrollViewMoves() const;

    LayoutHandler m_layoutHandler;
};
