#pragma once

#include "platform/ui/View.h"

#include <memory>

// The engine's activity indicator: a white ring with a coloured 60-degree segment that turns once
// a second while animating (a rotation animation on its layer under "myAnimation").
class XQProgressIndicatorView : public ui::View {
public:
    static constexpr const char* animationKey = "myAnimation";

    explicit XQProgressIndicatorView(const ui::Rect& frame = {});
    static std::shared_ptr<XQProgressIndicatorView> create(const ui::Rect& frame = {});
    ~XQProgressIndicatorView() override;

    // Adds the endless rotation unless one is on the layer already.
    void startAnimating();
    // The same turn a second, endlessly, on any layer under animationKey (once).
    static void startSpinning(ui::Layer& layer);
    void stopAnimating();
    bool isAnimating() const;

    void draw(cairo_t* cr, const ui::Rect& rect) override;
};
