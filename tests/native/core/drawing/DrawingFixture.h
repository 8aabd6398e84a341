#pragma once

#include "native/core/drawing/QNTBackgroundLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace xqtest {

// A plain view with a background layer whose host answers fixed insets, for drawing a component's
// background and border without a page.
class DrawingHost : public QNTBackgroundLayerHost {
public:
    ui::EdgeInsets padding;
    ui::EdgeInsets content;
    std::shared_ptr<ui::View> hostView;

    ui::EdgeInsets paddingInset() const override { return padding; }
    ui::EdgeInsets contentInset() const override { return content; }
    std::weak_ptr<const QNTUnitContext> unitContext() const override { return {}; }
    std::optional<std::string> pathForURL(std::string_view url) const override { return std::string(url); }
    ui::View* view() const override { return hostView.get(); }
};

struct DrawnBox {
    std::shared_ptr<DrawingHost> host;
    std::shared_ptr<ui::View> view;
    std::shared_ptr<QNTBackgroundLayer> layer;
};

// A view of `width` x `height` points with its background layer attached and sized.
DrawnBox makeDrawnBox(double width, double height);
// The view rendered at scale 1, written to the build tree's test output as `name`.png.
std::shared_ptr<ui::Image> renderBox(const DrawnBox& box, const std::string& name);
// An opaque image of one colour, written as a PNG file; its path.
std::string writeSolidPNG(const std::string& name, int width, int height, const ui::Color& color);

} // namespace xqtest
