// The layers' own layout: the needs-layout mark, layoutIfNeeded down a tree, the layout handler
// and the subclass override, the hook points, and the renderer laying layers out before drawing.

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/GeometryPrinting.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Places its one sublayer over the right half of its bounds whenever it is laid out.
class HalfLayer final : public Layer {
public:
    // Adding the child marks the new layer, so its first layoutIfNeeded runs the override without
    // a further call.
    static std::shared_ptr<HalfLayer> create()
    {
        auto layer = std::make_shared<HalfLayer>();
        layer->child = Layer::create();
        layer->child->setBackgroundColor(Color(1, 0, 0, 1));
        layer->addSublayer(layer->child);
        return layer;
    }
    std::shared_ptr<Layer> child;
    // Counts runs of the override only; a layout taken by a handler does not show here.
    int layouts = 0;

protected:
    void layoutSublayersOfLayer() override
    {
        ++layouts;
        Rect b = bounds();
        // Derived from the bounds' size alone: a width of 80 puts the child at x = 40, 40 wide,
        // wherever the layer itself lies.
        child->setFrame({ b.width() / 2, 0, b.width() / 2, b.height() });
    }
};

// A tree of three layers whose layouts are written down in the order they run.
struct RecordedTree {
    RecordedTree()
    {
        // The pointers lead to the members themselves, so comparing addresses picks the name. Each
        // handler captures this, which means a tree must stay where it was built: a copy's layers
        // would write into the first tree's order.
        for (auto* layer : { &root, &middle, &leaf }) {
            *layer = Layer::create();
            (*layer)->setLayoutHandler(
                [this,
                    name = layer == &root  ? "root"
                        : layer == &middle ? "middle"
                                           : "leaf"](Layer&) { order.push_back(name); });
        }
        root->addSublayer(middle);
        middle->addSublayer(leaf);
        // Building the tree marks its layers. One pass and a cleared record let every test start
        // with no marks and nothing written down.
        root->layoutIfNeeded();
        order.clear();
    }
    std::shared_ptr<Layer> root, middle, leaf;
    std::vector<std::string> order;
};

TEST(LayerLayout, OnlyMarkedLayersAreLaidOutOnceEachSuperlayerFirst)
{
    RecordedTree tree;
    EXPECT_FALSE(tree.root->needsLayout());
    tree.root->layoutIfNeeded();
    EXPECT_TRUE(tree.order.empty()) << "nothing was marked";

    tree.leaf->setNeedsLayout();
    tree.root->setNeedsLayout();
    EXPECT_TRUE(tree.leaf->needsLayout());
    tree.root->layoutIfNeeded();
    // middle is not marked and so has no entry, yet the walk goes on through it to leaf. The
    // superlayer comes first, though leaf was marked before it.
    EXPECT_EQ(tree.order, (std::vector<std::string> { "root", "leaf" }));
    EXPECT_FALSE(tree.root->needsLayout());
    EXPECT_FALSE(tree.leaf->needsLayout());
    tree.root->layoutIfNeeded();
    EXPECT_EQ(tree.order.size(), 2u) << "a mark is laid out once";

    // layoutSublayers lays out at once, marked or not, and leaves the mark alone.
    tree.order.clear();
    tree.middle->setNeedsLayout();
    tree.middle->layoutSublayers();
    EXPECT_EQ(tree.order, (std::vector<std::string> { "middle" }));
    // Only layoutIfNeeded takes the mark away, so a direct call does not save the layer from its
    // next pass.
    EXPECT_TRUE(tree.middle->needsLayout());
}

TEST(LayerLayout, ResizingAndNewSublayersMarkTheLayer)
{
    struct Case {
        const char* what;
        Rect bounds;
        bool marked;
    };
    // Only a change of size marks the layer. Moving the origin, as scrolling does, leaves the
    // sublayers' places valid and must not cost a layout.
    const Case cases[] = {
        { "the same bounds", { 0, 0, 100, 50 }, false },
        { "another origin (a scroll)", { 0, 30, 100, 50 }, false },
        { "another size", { 0, 30, 120, 50 }, true },
        { "another origin and size", { 5, 0, 90, 40 }, true },
    };
    for (const Case& c : cases) {
        auto layer = Layer::create();
        layer->setBounds({ 0, 0, 100, 50 });
        // Clears the marks left by creation and by the first bounds, so what is read afterwards
        // comes from the second setBounds alone.
        layer->layoutIfNeeded();
        layer->setBounds(c.bounds);
        EXPECT_EQ(layer->needsLayout(), c.marked) << c.what;
    }

    auto layer = Layer::create();
    layer->layoutIfNeeded();
    layer->addSublayer(Layer::create());
    EXPECT_TRUE(layer->needsLayout());
}

TEST(LayerLayout, TheHandlerComesBeforeTheSubclassesLayout)
{
    auto half = HalfLayer::create();
    half->setFrame({ 0, 0, 80, 20 });
    half->layoutIfNeeded();
    EXPECT_EQ(half->layouts, 1);
    EXPECT_EQ(half->child->frame(), Rect(40, 0, 40, 20));

    int handled = 0;
    half->setLayoutHandler([&](Layer&) { ++handled; });
    half->setNeedsLayout();
    half->layoutIfNeeded();
    EXPECT_EQ(handled, 1);
    // Still 1: with a handler set the override does not run at all, so the handler stands in for
    // it rather than running ahead of it.
    EXPECT_EQ(half->layouts, 1);
}

TEST(LayerLayout, TheHookPointsCarryEveryLayoutCall)
{
    std::vector<std::string> calls;
    using Hook = base::HookPoint<void(Layer&)>;
    // Puts a recorder in front of what a hook holds. Installing an empty function hands back the
    // current one, which the recorder calls after noting the name, so layout still works as
    // before. The caller gets that function to put back later.
    auto observe = [&](Hook& hook, std::string name) {
        auto previous = hook.install({});
        hook.install([&calls, name, previous](Layer& layer) {
            calls.push_back(name);
            previous(layer);
        });
        return previous;
    };
    auto needs = observe(Layer::setNeedsLayoutHook(), "setNeedsLayout");
    auto ifNeeded = observe(Layer::layoutIfNeededHook(), "layoutIfNeeded");
    auto sublayers = observe(Layer::layoutSublayersHook(), "layoutSublayers");
    auto layer = Layer::create();
    layer->setNeedsLayout();
    layer->layoutIfNeeded();
    // The hooks are static and the recorders refer to the local calls, so they have to be taken
    // out before the test ends; otherwise a layout in a later test would write into a vector that
    // is gone.
    Layer::setNeedsLayoutHook().install(needs);
    Layer::layoutIfNeededHook().install(ifNeeded);
    Layer::layoutSublayersHook().install(sublayers);
    // One entry each, in this order: layoutIfNeeded reaches layoutSublayers through its hook and
    // not around it.
    EXPECT_EQ(calls, (std::vector<std::string> { "setNeedsLayout", "layoutIfNeeded", "layoutSublayers" }));
    EXPECT_FALSE(layer->needsLayout());
}

// A view's layer and a free-standing layer tree are both laid out before they are drawn.
TEST(LayerLayout, TheRendererLaysLayersOutBeforeDrawing)
{
    auto root = View::create({ 0, 0, 100, 40 });
    root->setBackgroundColor(Color::white());
    auto card = View::create({ 0, 0, 100, 40 });
    root->addSubview(card);
    auto half = HalfLayer::create();
    half->setFrame({ 0, 0, 100, 40 });
    // A bare layer with no view of its own, placed in a view's layer, so the renderer has to reach
    // it through the layer tree.
    card->layer()->addSublayer(half);

    auto image = Renderer::render(*root, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(half->layouts, 1);
    // The left half of the layer paints nothing and shows the root's white; the child covers x =
    // 50 to 100, so 75 is red.
    EXPECT_EQ(image->pixel(25, 20), (PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(image->pixel(75, 20), (PixelRGBA { 255, 0, 0, 255 }));
    ASSERT_TRUE(Renderer::writePNG(*root, XQ_BINARY_DIR "/test-output/ui/layer-layout.png", 1));

    // A resize marks the layer; the next drawing lays it out at the new size.
    half->setFrame({ 0, 0, 60, 40 });
    image = Renderer::render(*root, 1);
    ASSERT_TRUE(image);
    // One layout from the first drawing and one from the resize. Had writePNG laid out again, the
    // count would be 3.
    EXPECT_EQ(half->layouts, 2) << "writePNG's drawing found nothing marked";
    EXPECT_EQ(image->pixel(20, 20), (PixelRGBA { 255, 255, 255, 255 }));
    // At a width of 60 the child covers x = 30 to 60. So 45 is red, and 75, red before, lies
    // outside the layer and is white again.
    EXPECT_EQ(image->pixel(45, 20), (PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(image->pixel(75, 20), (PixelRGBA { 255, 255, 255, 255 }));

    auto standalone = HalfLayer::create();
    standalone->setFrame({ 0, 0, 10, 10 });
    auto surface = Image::create(10, 10);
    ASSERT_TRUE(surface);
    cairo_t* cr = cairo_create(surface->cairoSurface());
    // Nothing here calls layoutIfNeeded, so the child's frame of 5 to 10 checked below can only
    // come from the drawing.
    Renderer::draw(cr, *standalone);
    cairo_destroy(cr);
    EXPECT_EQ(standalone->child->frame(), Rect(5, 0, 5, 10));
}

} // namespace
