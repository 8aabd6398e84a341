/*
 * Reads the safe-area insets and passes them to a handler; each trigger goes through resize, which
 * needs both a window and a handler.
 */
#include "native/components/basic/QNTSafeAreaView.h"

#include "native/core/QNTView.h"
#include "platform/ui/ScrollView.h"

QNTSafeAreaView::QNTSafeAreaView(const ui::Rect& frame)
    : ui::View(frame)
{
}

void QNTSafeAreaView::resize()
{
    if (!window() || !m_layoutHandler)
        return;
    ui::EdgeInsets insets = safeAreaInsets();
    m_layoutHandler(insets.top, insets.left, insets.bottom, insets.right);
}

void QNTSafeAreaView::didMoveToWindow()
{
    ui::View::didMoveToWindow();
    if (window())
        resize();
}

void QNTSafeAreaView::safeAreaInsetsDidChange()
{
    ui::View::safeAreaInsetsDidChange();
    // A change during scrolling is dropped, not queued; the next resize reads the insets afresh.
    if (!enclosingScrollViewMoves())
        resize();
}

bool QNTSafeAreaView::enclosingScrollViewMoves() const
{
    // Checks each ancestor, since scroll views can be nested.
    for (ui::View* ancestor = superview().get(); ancestor; ancestor = ancestor->superview().get()) {
        auto* scroll = dynamic_cast<ui::ScrollView*>(ancestor);
        if (scroll && (scroll->isDragging() || scroll->isDecelerating()))
            return true;
    }
    return false;
}
