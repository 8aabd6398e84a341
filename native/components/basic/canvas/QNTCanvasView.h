#pragma once

#include "platform/ui/View.h"

#include <memory>

// What a canvas view asks its owner to draw.
class QNTCanvasViewDelegate {
public:
    virtual ~QNTCanvasViewDelegate() = default;
    virtual void drawRect(const ui::Rect& rect, cairo_t* cr) = 0;
};

// The view of a canvas: clear, and drawn by its delegate.
class QNTCanvasView : public ui::View {
public:
    QNTCanvasView();

    void setDelegate(std::weak_ptr<QNTCanvasViewDelegate> delegate) { m_delegate = std::move(delegate); }
    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    std::weak_ptr<QNTCanvasViewDelegate> m_delegate;
};
