/*
 * Checks how a dictionary of positions, sizes and margins becomes layout constraints or an
 * autoresizing mask, along with the per-view flags, backgrounds, gesture filtering and safe area
 * insets kept beside it. Constraints tie a view to its superview, so a view must be added to one
 * first, and frames are read only after the superview has been laid out. The constraints and the
 * dictionary they came from are stored with the view, which lets an update merge new keys and
 * replace the earlier set. The safe area tests need a window and so use the controller fixture.
 */
#include "XQEngine/foundation/XQViewLayout.h"

#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

// Short names for the attributes the table expects; another attribute reads as "other" and so
// fails the comparison.
std::string attributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
        return "left";
    case LayoutAttribute::Right:
        return "right";
    case LayoutAttribute::Top:
        return "top";
    case LayoutAttribute::Bottom:
        return "bottom";
    case LayoutAttribute::Width:
        return "width";
    case LayoutAttribute::Height:
        return "height";
    default:
        return "other";
    }
}

// "left=S.left+10", "width=100": what each constraint ties the view to, in the order installed.
std::vector<std::string> describe(const View& view, const View& superview)
{
    std::vector<std::string> lines;
    for (const auto& constraint : XQViewLayout::xq_constraints(view)) {
        std::string line = attributeName(constraint->firstAttribute()) + "=";
        // A constraint without a second view is a plain constant, such as a fixed width, and is
        // printed without a source.
        if (auto second = constraint->secondItem().view.lock()) {
            // A tie to a view other than the superview prints as "?." and so cannot match an
            // expected line.
            line += (second.get() == &superview ? "S." : "?.") + attributeName(constraint->secondAttribute());
            // Negative constants bring their own minus sign. The cast cuts fractions, so table
            // values should be whole numbers.
            line += (constraint->constant() < 0 ? "" : "+")
                + std::to_string(static_cast<int>(constraint->constant()));
        } else {
            line += std::to_string(static_cast<int>(constraint->constant()));
        }
        // No row expects this suffix, so a constraint that was made but not activated fails the
        // comparison.
        if (!constraint->isActive())
            line += " (inactive)";
        lines.push_back(line);
    }
    return lines;
}

// One row: the dictionary, the constraints it must produce in order, and the resulting frame in a
// 320 by 480 superview.
struct RectCase {
    const char* name;
    const char* rect; // JSON
    bool inScrollView;
    std::vector<std::string> constraints;
    Rect frame;
};

TEST(XQViewLayout, RectDictionaryTable)
{
    // A side with no position, size or margin is pinned to its edge. Margins on the right and
    // bottom are subtracted, so w 100 with marginRight 10 puts the left edge at 320 - 10 - 100 =
    // 210. An x of 320 would leave no width and -50 would give 370 if the right edge were pinned,
    // so these take the superview's width of 320. "auto" counts as no size, and x adds to
    // marginLeft: 20 + 5 = 25.
    const std::vector<RectCase> cases = {
        { "empty pins all four edges", "{}", false,
            { "left=S.left+0", "top=S.top+0", "right=S.right+0", "bottom=S.bottom+0" }, { 0, 0, 320, 480 } },
        { "not a dictionary counts as empty", "[1, 2]", false,
            { "left=S.left+0", "top=S.top+0", "right=S.right+0", "bottom=S.bottom+0" }, { 0, 0, 320, 480 } },
        { "x at the right edge takes the full width", R"({"x": 320})", false,
            { "left=S.left+320", "top=S.top+0", "width=320", "bottom=S.bottom+0" }, { 320, 0, 320, 480 } },
        { "negative x takes the full width", R"({"x": -50})", false,
            { "left=S.left-50", "top=S.top+0", "width=320", "bottom=S.bottom+0" }, { -50, 0, 320, 480 } },
        { "y past the bottom takes the full height", R"({"y": "480"})", false,
            { "left=S.left+0", "top=S.top+480", "height=480", "right=S.right+0" }, { 0, 480, 320, 480 } },
        { "right margin and width, no left", R"({"marginRight": 10, "w": 100})", false,
            { "top=S.top+0", "width=100", "right=S.right-10", "bottom=S.bottom+0" }, { 210, 0, 100, 480 } },
        { "x and right margin span", R"({"x": 10, "marginRight": 10})", false,
            { "left=S.left+10", "top=S.top+0", "right=S.right-10", "bottom=S.bottom+0" },
            { 10, 0, 300, 480 } },
        { "height on the bottom edge", R"({"h": 50, "marginBottom": 0})", false,
            { "left=S.left+0", "height=50", "right=S.right+0", "bottom=S.bottom+0" }, { 0, 430, 320, 50 } },
        { "auto width with a right margin spans", R"({"w": "auto", "marginRight": 10})", false,
            { "left=S.left+0", "top=S.top+0", "right=S.right-10", "bottom=S.bottom+0" }, { 0, 0, 310, 480 } },
        { "positions and margins add",
            R"({"x": 20, "marginLeft": 5, "y": 10, "marginTop": 10, "w": 50, "h": 60})", false,
            { "left=S.left+25", "top=S.top+20", "width=50", "height=60" }, { 25, 20, 50, 60 } },
        { "texts read their leading number", R"({"x": "10px", "y": "abc", "w": "100", "h": "auto"})", false,
            { "left=S.left+10", "top=S.top+0", "width=100", "bottom=S.bottom+0" }, { 10, 0, 100, 480 } },
        { "four margins", R"({"marginLeft": 10, "marginRight": 20, "marginTop": 5, "marginBottom": 15})",
            false, { "left=S.left+10", "top=S.top+5", "right=S.right-20", "bottom=S.bottom-15" },
            { 10, 5, 290, 460 } },
        { "values of other kinds count as absent", R"({"x": [1], "w": null, "marginRight": {}})", false,
            { "left=S.left+0", "top=S.top+0", "right=S.right+0", "bottom=S.bottom+0" }, { 0, 0, 320, 480 } },
        { "scroll view adds the spanning sizes", R"({"x": 10})", true,
            { "left=S.left+10", "top=S.top+0", "width=S.width-10", "height=S.height+0", "right=S.right+0",
                "bottom=S.bottom+0" },
            { 10, 0, 310, 480 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In a scroll view, edge pins set the content size and not the view's size, so a spanning
        // view also needs width and height ties: 320 - 10 = 310.
        std::shared_ptr<View> superview = c.inScrollView
            ? std::shared_ptr<View>(ScrollView::create({ 0, 0, 320, 480 }))
            : View::create({ 0, 0, 320, 480 });
        // This starting frame matches no expected one, so a passing row shows that layout really
        // set it.
        auto view = View::create({ 1, 2, 3, 4 });
        superview->addSubview(view);
        base::Value rect = base::Value::parse(c.rect);
        XQViewLayout::addConstraintsWithRect(*view, rect);
        superview->layoutIfNeeded();
        // Must be off, or the constraints derived from the autoresizing mask would conflict with
        // the installed ones.
        EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
        EXPECT_EQ(describe(*view, *superview), c.constraints);
        EXPECT_EQ(view->frame(), c.frame);
        // A value that is not a dictionary is stored as an empty one, not as it was given.
        EXPECT_EQ(XQViewLayout::xq_constraintRect(*view), rect.is_object() ? rect : base::Value::object());
    }
}

TEST(XQViewLayout, UpdateMergesWithTheStoredRectAndReplacesTheConstraints)
{
    auto superview = View::create({ 0, 0, 320, 480 });
    auto view = View::create();
    superview->addSubview(view);
    XQViewLayout::addConstraintsWithRect(*view, base::Value::parse(R"({"x": 10, "h": 100})"));
    // Keeps the first set so that it can be checked after the update has replaced it.
    auto first = XQViewLayout::xq_constraints(*view);
    // Only y is passed; x and h come from the stored dictionary. The merged frame starts at (10,
    // 40), is 320 - 10 = 310 wide and keeps the height of 100. Left, top and right tie to the
    // superview, and the height stands alone.
    XQViewLayout::updateConstraintsWithRect(*view, base::Value::parse(R"({"y": 40})"));
    superview->layoutIfNeeded();

    EXPECT_EQ(view->frame(), Rect(10, 40, 310, 100));
    EXPECT_EQ(XQViewLayout::xq_constraintRect(*view), base::Value::parse(R"({"x": 10, "h": 100, "y": 40})"));
    for (const auto& old : first)
        EXPECT_FALSE(old->isActive());
    // Only the new constraints are installed: three on the superview, the height on the view.
    EXPECT_EQ(superview->constraints().size(), 3u);
    EXPECT_EQ(view->constraints().size(), 1u);

    // Not a dictionary: nothing changes.
    XQViewLayout::updateConstraintsWithRect(*view, base::Value("x"));
    EXPECT_EQ(XQViewLayout::xq_constraintRect(*view), base::Value::parse(R"({"x": 10, "h": 100, "y": 40})"));

    // Removal must clear both places, since edge ties are held by the superview and a fixed height
    // by the view itself.
    XQViewLayout::removeConstraints(*view);
    EXPECT_TRUE(XQViewLayout::xq_constraints(*view).empty());
    EXPECT_TRUE(superview->constraints().empty());
    EXPECT_TRUE(view->constraints().empty());
}

TEST(XQViewLayout, LeavesDisabledAndDetachedViewsAlone)
{
    auto superview = View::create({ 0, 0, 320, 480 });
    auto view = View::create();
    superview->addSubview(view);
    XQViewLayout::addConstraintsWithRect(
        *view, base::Value::parse(R"({"x": 10, "y": 10, "w": 50, "h": 50})"));
    superview->layoutIfNeeded();
    auto earlier = XQViewLayout::xq_constraints(*view);

    // While the flag is set, adding does nothing at all: the frame, the installed constraints and
    // the stored dictionary keep their earlier state, so x stays 10.
    XQViewLayout::setXq_constraintDisabled(*view, true);
    XQViewLayout::addConstraintsWithRect(*view, base::Value::parse(R"({"x": 100})"));
    superview->layoutIfNeeded();
    EXPECT_EQ(view->frame(), Rect(10, 10, 50, 50));
    EXPECT_EQ(XQViewLayout::xq_constraints(*view), earlier);
    EXPECT_EQ(XQViewLayout::xq_constraintRect(*view)["x"], 10);

    // Without a superview there is nothing to tie to. The call must leave before it turns off mask
    // translation or stores the dictionary, otherwise the view would lose its frame-based layout
    // and get no constraints in return.
    auto detached = View::create({ 5, 5, 5, 5 });
    XQViewLayout::addConstraintsWithRect(*detached, base::Value::object());
    EXPECT_TRUE(detached->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(XQViewLayout::xq_constraintRect(*detached).is_null());
    EXPECT_TRUE(XQViewLayout::xq_constraints(*detached).empty());
}

TEST(XQViewLayout, ValuesBelongToTheirViewAlone)
{
    auto view = View::create();
    // The flags read as false on a view where they were never set.
    EXPECT_FALSE(XQViewLayout::disableSlidPaneTransition(*view));
    EXPECT_FALSE(XQViewLayout::disableSlidBackTransition(*view));
    EXPECT_FALSE(XQViewLayout::xq_constraintDisabled(*view));
    XQViewLayout::setDisableSlidPaneTransition(*view, true);
    XQViewLayout::setDisableSlidBackTransition(*view, true);
    EXPECT_TRUE(XQViewLayout::disableSlidPaneTransition(*view));
    EXPECT_TRUE(XQViewLayout::disableSlidBackTransition(*view));

    // Both views are alive here, so the flags must be stored per view and not shared.
    auto other = View::create();
    EXPECT_FALSE(XQViewLayout::disableSlidPaneTransition(*other));
    // A view made after another died starts afresh even at the same address.
    view.reset();
    auto later = View::create();
    EXPECT_FALSE(XQViewLayout::disableSlidPaneTransition(*later));
    EXPECT_FALSE(XQViewLayout::disableSlidBackTransition(*later));
}

TEST(XQViewLayout, AutoresizingMaskTable)
{
    struct Case {
        const char* rect;
        unsigned mask;
    };
    // A missing or "auto" size makes that dimension flexible. With a fixed size, a margin given on
    // one side holds that side and frees the opposite one, so marginBottom yields
    // FlexibleTopMargin. Margins on both sides, or on neither, free none.
    const std::vector<Case> cases = {
        { "{}", FlexibleWidth | FlexibleHeight },
        { R"({"w": 10, "h": 10})", AutoresizingNone },
        { R"({"w": "auto", "h": 10, "marginTop": 5})", FlexibleWidth | FlexibleBottomMargin },
        { R"({"w": 10, "h": 10, "marginBottom": 5, "marginRight": 1})",
            FlexibleTopMargin | FlexibleLeftMargin },
        { R"({"w": 10, "h": 10, "marginLeft": 5})", FlexibleRightMargin },
        { R"({"w": 10, "h": 10, "marginLeft": 5, "marginRight": 5, "marginTop": 1, "marginBottom": 1})",
            AutoresizingNone },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect);
        auto view = View::create();
        // Turned off first so that the check below proves the call turns it back on: the mask only
        // takes effect while translation is on.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        XQViewLayout::setAutoresizingMaskWithRect(*view, base::Value::parse(c.rect));
        EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
        EXPECT_EQ(view->autoresizingMask(), c.mask);
    }
}

TEST(XQViewLayout, BackgroundIsAColourOrAnImage)
{
    xqtest::TemporaryDirectory directory;
    auto image = Image::create(4, 4);
    ASSERT_TRUE(image);
    // A real file is needed because text that is not a colour is read as an image path.
    std::string path = directory.file("bg.png");
    ASSERT_TRUE(image->writePNG(path));

    auto view = View::create();
    XQViewLayout::setBackground(*view, "#ff0000");
    EXPECT_EQ(view->backgroundColor(), Color(1, 0, 0, 1));

    XQViewLayout::setBackground(*view, path);
    // Setting an image also clears the earlier red, which would otherwise show through transparent
    // pixels.
    EXPECT_EQ(view->backgroundColor(), Color::clear());
    ASSERT_TRUE(view->layer()->contents());
    EXPECT_EQ(view->layer()->contents()->pixelWidth(), 4);

    // A colour later leaves the image in place.
    XQViewLayout::setBackground(*view, "blue");
    EXPECT_EQ(view->backgroundColor(), Color(0, 0, 1, 1));
    EXPECT_TRUE(view->layer()->contents());

    auto plain = View::create();
    // Starts out green, so a clear colour afterwards must come from the call. A path that cannot
    // be loaded still clears the colour but sets no contents.
    plain->setBackgroundColor(Color(0, 1, 0, 1));
    XQViewLayout::setBackground(*plain, directory.file("missing.png"));
    EXPECT_EQ(plain->backgroundColor(), Color::clear());
    EXPECT_FALSE(plain->layer()->contents());
    // Null, a number and an object are not usable text, yet each still clears the colour. Green is
    // set again in every round so that one round cannot pass on the result of the last.
    for (const auto& nothing : { base::Value(), base::Value(""), base::Value(12), base::Value::object() }) {
        plain->setBackgroundColor(Color(0, 1, 0, 1));
        XQViewLayout::setBackground(*plain, nothing);
        EXPECT_EQ(plain->backgroundColor(), Color::clear());
    }
}

TEST(XQViewLayout, LastSuperViewIsTheTopmostAncestor)
{
    auto top = View::create();
    auto middle = View::create();
    auto leaf = View::create();
    top->addSubview(middle);
    middle->addSubview(leaf);
    EXPECT_EQ(XQViewLayout::xq_lastSuperView(*leaf), top);
    // A view without a superview is its own topmost ancestor, so the result is a view here too and
    // not null.
    EXPECT_EQ(XQViewLayout::xq_lastSuperView(*top), top);
}

TEST(XQViewLayout, DropsOnlyThePrivateTapRecognizer)
{
    struct Case {
        const char* className;
        bool dropped;
    };
    // The name must be longer than 13 characters and match in certain positions only:
    // "UITapXndAHalfxx" is dropped although its sixth letter differs. A changed first letter, or
    // other letters after "UITap", keeps the recognizer.
    const std::vector<Case> cases = {
        { "UITapAndAHalfRecognizer", true },
        { "UITapXndAHalfxx", true },
        { "UITapAndAHal", false }, // not longer than 13
        { "UITapAndAHalf", false }, // 13 characters
        { "UITapGestureRecognizer", false },
        { "XITapAndAHalfRecognizer", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        auto view = View::create();
        auto recognizer = std::make_shared<TapGestureRecognizer>();
        // The recognizer is of the same type in every round. The class name is passed separately,
        // so it alone decides whether the view receives the recognizer.
        XQViewLayout::Hook_addGestureRecognizer(*view, recognizer, c.className);
        EXPECT_EQ(XQViewLayout::isDroppedGestureRecognizerClass(c.className), c.dropped);
        EXPECT_EQ(view->gestureRecognizers().size(), c.dropped ? 0u : 1u);
    }
}

// Takes the window and the controller factory from the shared controller fixture.
class XQViewLayoutSafeArea : public xqtest::ControllerTest { };

TEST_F(XQViewLayoutSafeArea, TopInsetOfFortyReadsAsTwenty)
{
    auto root = make("root");
    window->setRootViewController(root);
    window->layoutIfNeeded();
    // The part of the inset that comes from the screen, found by taking out what the view adds
    // itself. It is measured after layout, so the test holds whatever the screen's own inset is.
    double screenTop = root->view()->safeAreaInsets().top - root->view()->additionalSafeAreaInsets().top;

    // Tops the total up to exactly 40. With a screen inset of 20, for example, the added part
    // would be 20.
    root->view()->setAdditionalSafeAreaInsets({ 40 - screenTop, 0, 0, 0 });
    // The global insets report the raw 40; only the per-view reading turns it into 20.
    EXPECT_EQ(XQViewLayout::globalSafeAreaInsets().top, 40);
    EXPECT_EQ(XQViewLayout::xq_safeAreaInsets(*root->view()).top, 20);

    // An inset of 44 comes through unchanged, so the correction is not a general subtraction of
    // 20.
    root->view()->setAdditionalSafeAreaInsets({ 44 - screenTop, 0, 0, 0 });
    EXPECT_EQ(XQViewLayout::xq_safeAreaInsets(*root->view()).top, 44);
}

TEST_F(XQViewLayoutSafeArea, WithoutInsetsTheStatusBarHeightIsOnTop)
{
    // With no root controller there is no view to read insets from, so the status bar height
    // stands in for the top and the other sides are 0.
    window->setRootViewController(nullptr);
    EdgeInsets insets = XQViewLayout::globalSafeAreaInsets();
    EXPECT_EQ(insets, EdgeInsets({ Application::shared().statusBarFrame().height(), 0, 0, 0 }));
}

} // namespace
