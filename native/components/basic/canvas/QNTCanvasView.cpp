/*
 * Gives the view a transparent background and forwards drawing to its weakly held delegate, if
 * still alive.
 */
#include "native/components/basic/canvas/QNTCanvasView.h"

QNTCanvasView::QNTCanvasView() { setBackgroundColor(ui::Color(0, 0, 0, 0)); }

void QNTCanvasView::draw(cairo_t* cr, const ui::Rect& rect)
{
    if (auto delegate = m_delegate.lock())
        delegate->drawRect(rect, cr);
}
