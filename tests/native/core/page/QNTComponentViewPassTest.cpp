// The view half of a component's style (visibility, opacity, clipping, z order, shadow,
// transform, transitions played as layer animations), what the layout half hands the component
// ("display: none", sticky positions) and style elements that arrive after the page was styled.
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTLayout.h"
#include "native/core/css/QNTTransform.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/AnimationEngine.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/View.h"

#include <cmath>

using xqtest::NativePageTest;

namespace {

// A scroll container that counts the children that became sticky inside it.
class CountingScrollComponent : public QNTComponent {
public:
    bool isScrollViewBaseComponent() const override { return true; }
    void addStickyComponent(const std::shared_ptr<QNTComponent>&) override { ++stickyAdded; }
    int stickyAdded = 0;
};

XQ_REGISTER_CLASS(CountingScrollComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("counting-scroll", CountingScrollComponent);

// body 375 x 600 > box (100 x 50) and other (100 x 50), styled by a sheet of the page.
const char* boxesPage = R"(
document.addStyleSheet('.fade { transition: all 300ms ease-in 100ms; }');
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
    window.box = document.createElement('view', { id: 'box', 'class': 'fade', style: 'width: 100px; height: 50px; opacity: 1' });
    window.other = document.createElement('view', { id: 'other', 'class': 'plain', style: 'width: 100px; height: 50px; opacity: 0.8' });
    body.appendChild(box);
    body.appendChild(other);
    document.contentLoaded();
});
)";

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

bool sameMatrix(const ui::Transform3D& a, const ui::Transform3D& b)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!near(a.m[row][column], b.m[row][column]))
                return false;
    return true;
}

} // namespace

class ComponentViewPassTest : public NativePageTest { };

// A style element added once the page is styled changes the components its rules match, and only
// the keys those rules set; the other components are not styled again.
TEST_F(ComponentViewPassTest, ALateStyleElementRestylesOnlyTheComponentsItMatches)
{
    load(boxesPage);
    frame();
    auto box = component("box");
    auto other = component("other");
    // Shown outside the cascade: styling "other" again would put its inline 0.8 back.
    other->view()->setAlpha(0.3);

    eval("document.addStyleSheet('.fade { height: 70px; opacity: 0.5; } #nothing { width: 1px; }')");
    frame();
    EXPECT_EQ(box->view()->frame().size, (ui::Size { 100, 70 }));
    EXPECT_DOUBLE_EQ(box->view()->layer()->model().opacity, 0.5);
    EXPECT_DOUBLE_EQ(other->view()->alpha(), 0.3);
    EXPECT_EQ(other->view()->frame().size, (ui::Size { 100, 50 }));
}

TEST_F(ComponentViewPassTest, DisplayNoneHidesTheViewAndStickyRegistersOnce)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        window.scroll = document.createElement('counting-scroll', { id: 'scroll' });
        window.item = document.createElement('view', { id: 'item', style: 'height: 40px' });
        window.floating = document.createElement('view', { id: 'floating', style: 'position: absolute; height: 40px' });
        body.appendChild(scroll);
        scroll.appendChild(item);
        body.appendChild(floating);
        document.contentLoaded();
    });)");
    auto item = component("item");
    auto scroll = std::dynamic_pointer_cast<CountingScrollComponent>(component("scroll"));
    ASSERT_TRUE(scroll);

    eval("item.setStyle('height: 40px; display: none')");
    EXPECT_TRUE(item->view()->isHidden());
    EXPECT_EQ(item->flexLayout().display(), YGDisplayNone);
    eval("item.setStyle('height: 40px; display: flex')");
    EXPECT_FALSE(item->view()->isHidden());
    EXPECT_EQ(item->flexLayout().display(), YGDisplayFlex);
    // An absolutely positioned component is only hidden: it keeps its layout box.
    eval("floating.setStyle('position: absolute; height: 40px; display: none')");
    EXPECT_TRUE(component("floating")->view()->isHidden());
    EXPECT_EQ(component("floating")->flexLayout().display(), YGDisplayFlex);

    eval("item.setStyle('position: sticky; top: 10px')");
    eval("item.setStyle('position: sticky; top: 12px')");
    EXPECT_TRUE(item->isPositionSticky());
    EXPECT_EQ(scroll->stickyAdded, 1); // not again on every application
    EXPECT_EQ(item->flexLayout().stickyTop(), (QNTValue { 12, QNTValue::Point }));
    EXPECT_EQ(YGNodeStyleGetPosition(item->flexLayout().node(), YGEdgeTop).unit, YGUnitUndefined);
    eval("item.setStyle('position: relative')");
    EXPECT_FALSE(item->isPositionSticky());
    eval("item.setStyle('position: sticky')");
    EXPECT_EQ(scroll->stickyAdded, 2);
}

TEST_F(ComponentViewPassTest, ViewPropertiesReachTheLayer)
{
    load(boxesPage);
    frame();
    auto box = component("box");
    ui::Layer& layer = *box->view()->layer();

    eval("box.setStyle('width: 100px; height: 50px; opacity: 0.25; z-index: 5; overflow: hidden; "
         "box-shadow: 2px 4px 6px #000000')");
    EXPECT_DOUBLE_EQ(layer.model().opacity, 0.25);
    EXPECT_EQ(layer.zPosition(), 5);
    EXPECT_EQ(box->zIndex(), 5);
    EXPECT_TRUE(layer.masksToBounds());
    EXPECT_EQ(layer.shadowOffset(), (ui::Size { 2, 4 }));
    EXPECT_EQ(layer.shadowRadius(), 3);
    EXPECT_EQ(layer.shadowOpacity(), 1);
    EXPECT_EQ(layer.shadowColor(), (ui::Color { 0, 0, 0, 1 }));

    eval("box.setStyle('width: 100px; height: 50px; visibility: hidden; z-index: auto; overflow: visible')");
    EXPECT_TRUE(box->view()->isHidden());
    EXPECT_EQ(layer.zPosition(), 0);
    EXPECT_FALSE(layer.masksToBounds());
    EXPECT_DOUBLE_EQ(layer.model().opacity, 1); // dropped from the style: back to the initial value
}

// A transform set before the first layout pass waits for it; a frame change keeps it (the box is
// placed untransformed, then the transform goes back on).
TEST_F(ComponentViewPassTest, TransformsGoOntoTheLayerOnceTheComponentHasAFrame)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
        window.box = document.createElement('view',
            { id: 'box', style: 'width: 100px; height: 50px; transform: translate(10px,20px) rotate(45deg)' });
        body.appendChild(box);
        document.contentLoaded();
    });)");
    auto box = component("box");
    ui::Transform3D expected
        = *QNTTransform::transform("translate(10px,20px) rotate(45deg)", { 100, 50 }, nullptr);
    EXPECT_TRUE(sameMatrix(box->view()->layer()->transform(), expected));
    EXPECT_EQ(box->calculatedFrame(), ui::Rect(0, 0, 100, 50));

    eval("box.setStyle('width: 120px; height: 50px; transform: translate(10px,20px) rotate(45deg)')");
    frame();
    EXPECT_EQ(box->calculatedFrame(), ui::Rect(0, 0, 120, 50));
    EXPECT_TRUE(sameMatrix(box->view()->layer()->transform(), expected));
    EXPECT_EQ(box->view()->layer()->position(), (ui::Point { 60, 25 }));

    eval("box.setStyle('width: 120px; height: 50px; transform: none')");
    EXPECT_TRUE(box->view()->layer()->transform().isIdentity());
}

// "transition: all 300ms ease-in 100ms": a change of opacity once the component is laid out
// plays as a layer animation on the run loop's clock: the old value through the delay, the
// ease-in curve after it, the new value at the end, when the animation leaves the layer.
TEST_F(ComponentViewPassTest, ATransitionPlaysOnTheLayerToItsEndValue)
{
    load(boxesPage);
    frame();
    auto box = component("box");
    ui::Layer& layer = *box->view()->layer();
    ASSERT_EQ(box->transitionInfos().size(), 1u);
    EXPECT_FALSE(layer.hasAnimations()); // the first styling did not animate

    eval("box.setStyle('width: 100px; height: 50px; opacity: 0')");
    EXPECT_DOUBLE_EQ(layer.model().opacity, 0);
    ASSERT_TRUE(layer.hasAnimations());
    EXPECT_DOUBLE_EQ(layer.presentation().opacity, 1);
    m_clock.advance(0.05); // within the delay: the start value
    EXPECT_DOUBLE_EQ(layer.presentation().opacity, 1);
    m_clock.advance(0.2); // half of the 300 ms after the delay
    double halfway = 1 - ui::TimingFunction::easeIn().evaluate(0.5);
    EXPECT_NEAR(layer.presentation().opacity, halfway, 1e-3);
    EXPECT_GT(layer.presentation().opacity, 0.5); // ease-in: slow at first
    m_clock.advance(0.2);
    EXPECT_DOUBLE_EQ(layer.presentation().opacity, 0);
    frame();
    EXPECT_FALSE(layer.hasAnimations());

    // A style without transition properties keeps the transitions; the frame animates too.
    eval("box.setStyle('width: 200px; height: 50px; opacity: 0')");
    frame();
    EXPECT_EQ(box->view()->frame().size.width, 200);
    EXPECT_TRUE(layer.hasAnimations());
    EXPECT_EQ(layer.presentation().bounds.size.width, 100);
    m_clock.advance(0.5);
    EXPECT_EQ(layer.presentation().bounds.size.width, 200);
}

// A transition of the background colour is drawn: half way through it the box shows the colour
// half way between, and at the end the new one. A box with a border draws its background into a
// bitmap, which changes by fading the old drawing out over the new one.
TEST_F(ComponentViewPassTest, ABackgroundColourTransitionIsDrawnHalfWay)
{
    load(R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
    window.plain = document.createElement('view', { id: 'plain',
        style: 'width: 100px; height: 50px; background-color: #ff0000; transition: background-color 1s linear' });
    window.framed = document.createElement('view', { id: 'framed',
        style: 'width: 100px; height: 50px; border: 4px solid #000000; background-color: #ff0000; transition: background-color 1s linear' });
    body.appendChild(plain);
    body.appendChild(framed);
    document.contentLoaded();
});
)");
    frame();
    auto drawn = [&](const char* id) {
        auto image = ui::Renderer::render(*component(id)->view(), 1);
        return image ? xqtest::colourAt(*image, 50, 25) : std::string("none");
    };
    EXPECT_EQ(drawn("plain"), "#ff0000");
    EXPECT_EQ(drawn("framed"), "#ff0000");

    eval("plain.setStyle('width: 100px; height: 50px; background-color: #0000ff; transition: "
         "background-color 1s linear')");
    eval("framed.setStyle('width: 100px; height: 50px; border: 4px solid #000000; background-color: #0000ff; "
         "transition: background-color 1s linear')");
    frame(); // the backgrounds draw again on the next turn
    m_clock.advance(0.5);
    EXPECT_TRUE(xqtest::colourNear(drawn("plain"), "#800080", 12)) << drawn("plain");
    EXPECT_TRUE(xqtest::colourNear(drawn("framed"), "#800080", 12)) << drawn("framed");
    std::string path = std::string(XQ_BINARY_DIR) + "/native-background-transition.png";
    EXPECT_TRUE(ui::Renderer::writePNG(*m_page->pageView(), path, 1)) << path;
    m_clock.advance(0.6);
    EXPECT_EQ(drawn("plain"), "#0000ff");
    EXPECT_EQ(drawn("framed"), "#0000ff");
    frame();
    // The faded drawing is gone once its animation is over.
    auto framedLayer = component("framed")->view()->layer()->sublayers().front();
    EXPECT_TRUE(framedLayer->sublayers().empty());
}

// Components styled by a class of the sheet and an inline text together (one shared styling for
// the two) take the whole cascade: border widths and an aspect ratio of the class reach the layout,
// its background the view, and an inline longhand or value wins over the class's.
TEST_F(ComponentViewPassTest, AClassAndAnInlineTextTogetherStyleAsOneCascade)
{
    struct Case {
        const char* className;
        const char* inlineText;
        ui::Rect frame;
        ui::Point child; // where a child of 5 x 5 lies in it
        const char* colour; // drawn at the box's centre (none: not looked at)
    } cases[] = {
        { "bordered", "width: 40px; height: 20px; padding: 2px", { 0, 0, 40, 20 }, { 3, 5 }, nullptr },
        { "bordered", "width: 40px; height: 20px; border-left-width: 6px", { 0, 0, 40, 20 }, { 6, 3 }, nullptr },
        { "ratio", "width: 40px", { 0, 0, 40, 20 }, { 0, 0 }, nullptr },
        { "painted", "width: 10px; height: 10px", { 0, 0, 10, 10 }, { 0, 0 }, "#ff0000" },
        { "painted", "width: 10px; height: 10px; background-color: #0000ff", { 0, 0, 10, 10 }, { 0, 0 }, "#0000ff" },
        { "spaced", "width: 10px; height: 10px", { 4, 4, 10, 10 }, { 0, 0 }, nullptr },
    };
    std::string script = R"(
document.addStyleSheet('.bordered { border-width: 3px 1px; } .ratio { aspect-ratio: 2; } '
    + '.painted { background-color: #ff0000; } .spaced { margin: 4px; }');
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    function add(n, className, style) {
        var box = document.createElement('view', { id: 'box' + n, 'class': className,
            style: 'position: absolute; left: 0px; top: 0px; ' + style });
        box.appendChild(document.createElement('view', { id: 'child' + n, style: 'width: 5px; height: 5px' }));
        body.appendChild(box);
    }
)";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "    add(" + std::to_string(i) + ", '" + cases[i].className + "', '" + cases[i].inlineText + "');\n";
    load(script + "    document.contentLoaded();\n});\n");
    frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& expected = cases[i];
        std::string label = std::string(expected.className) + " | " + expected.inlineText;
        auto box = component("box" + std::to_string(i));
        ASSERT_TRUE(box) << label;
        EXPECT_EQ(box->view()->frame(), expected.frame) << label;
        EXPECT_EQ(component("child" + std::to_string(i))->view()->frame().origin, expected.child) << label;
        if (!expected.colour)
            continue;
        auto image = ui::Renderer::render(*box->view(), 1);
        ASSERT_TRUE(image) << label;
        EXPECT_EQ(xqtest::colourAt(*image, expected.frame.size.width / 2, expected.frame.size.height / 2),
            expected.colour)
            << label;
    }
}

// A length the layout cannot use leaves the box as it was: an unknown width or height changes
// nothing, and neither does auto for a limit or a padding; none clears a limit. The style and the
// component's own setters take the same path.
TEST_F(ComponentViewPassTest, UnusableLengthsLeaveTheBoxAsItWas)
{
    load(R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
    window.box = document.createElement('view', { id: 'box',
        style: 'width: 100px; height: 50px; min-width: 80px; max-height: 60px; padding: 10px; flex-basis: 40px' });
    body.appendChild(box);
    document.contentLoaded();
});
)");
    auto box = component("box");
    // The basis decides the height in the body's column.
    EXPECT_EQ(box->calculatedFrame().size, ui::Size(100, 40));
    EXPECT_EQ(box->contentFrame(), ui::Rect(10, 10, 80, 20));

    eval("box.setStyle('width: wide; height: none; min-width: auto; max-height: 60px; padding: auto; "
         "flex-basis: much')");
    frame();
    EXPECT_EQ(box->calculatedFrame().size, ui::Size(100, 40));
    EXPECT_EQ(box->contentFrame(), ui::Rect(10, 10, 80, 20));
    QNTLayout& layout = box->flexLayout();
    EXPECT_EQ(layout.minWidth().unit, YGUnitPoint);
    EXPECT_EQ(layout.flexBasis().value, 40);
    box->_updateWidth("wide");
    frame();
    EXPECT_EQ(box->calculatedFrame().size.width, 100);

    // None clears a limit: the maximum height goes, so a taller height shows once the basis is auto.
    eval("box.setStyle('width: 100px; height: 90px; min-width: none; max-height: none; padding: 10px; "
         "flex-basis: auto')");
    frame();
    EXPECT_EQ(layout.minWidth().unit, YGUnitUndefined);
    EXPECT_EQ(layout.maxHeight().unit, YGUnitUndefined);
    EXPECT_EQ(box->calculatedFrame().size, ui::Size(100, 90));
    // A limit given again holds the height.
    eval("box.setStyle('width: 100px; height: 90px; min-width: none; max-height: 10vmin; padding: 10px; "
         "flex-basis: auto')");
    frame();
    EXPECT_EQ(box->calculatedFrame().size, ui::Size(100, 37.5));
}
