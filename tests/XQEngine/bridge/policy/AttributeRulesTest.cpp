// The attribute rules of a page container: the first application sets every changeable option to
// its default (widget preferences first), later applications change only the keys they hold.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "platform/ui/ScrollView.h"
#include "tests/XQEngine/bridge/policy/PolicyTestSupport.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

using namespace policytest;

namespace {

// What the changeable attributes govern, read back from a container.
struct Options {
    // The initial values are the expected state of a window page that got neither attributes nor
    // preferences, so a default Options serves as an expectation as it stands. Changing one of
    // them changes what several tests demand.
    bool opaque = false;
    bool bounces = false;
    bool scrollsToTop = false;
    bool scrollEnabled = true;
    bool verticalIndicator = true;
    bool horizontalIndicator = true;
    bool scalesPageToFit = false;
    bool autoMove = true;
    XQWebView::SoftInputDismissal dismissal; // by tap
    bool accessoryBarHidden = false;
    bool allowEdit = false;
    std::optional<std::string> bgColor;

    // The defaulted comparison takes in a newly added field by itself, while optionsOf and the
    // stream operator have to be extended by hand. A field that optionsOf doesn't fill would keep
    // its initial value and be compared as such.
    bool operator==(const Options&) const = default;
};

// GoogleTest finds this operator through the namespace of Options and uses it to print both sides
// of a failed EXPECT_EQ. Without it a mismatch would show up as raw bytes.
std::ostream& operator<<(std::ostream& out, const Options& o)
{
    // Booleans print as 0 or 1. The dismissal prints as an optional "tap+" followed by the number
    // of the scroll mode, so the two halves can be told apart in a failure message.
    return out << "{opaque " << o.opaque << ", bounces " << o.bounces << ", scrollsToTop " << o.scrollsToTop
               << ", scrollEnabled " << o.scrollEnabled << ", v " << o.verticalIndicator << ", h "
               << o.horizontalIndicator << ", scale " << o.scalesPageToFit << ", autoMove " << o.autoMove
               << ", dismiss " << (o.dismissal.tap ? "tap+" : "") << static_cast<int>(o.dismissal.scrolling)
               << ", barHidden " << o.accessoryBarHidden << ", allowEdit " << o.allowEdit << ", bg "
               << o.bgColor.value_or("(none)") << "}";
}

// Reads the state back through the getters of the page and its scroll view rather than from the
// attributes passed in, so a value that was parsed but not applied shows up as a difference.
Options optionsOf(const XQWebView& page)
{
    auto scroll = page.scrollView();
    Options o;
    o.opaque = page.isOpaque();
    o.bounces = scroll->bounces();
    o.scrollsToTop = scroll->scrollsToTop();
    o.scrollEnabled = scroll->isScrollEnabled();
    o.verticalIndicator = scroll->showsVerticalScrollIndicator();
    o.horizontalIndicator = scroll->showsHorizontalScrollIndicator();
    o.scalesPageToFit = page.scalesPageToFit();
    o.autoMove = page.autoMoveContentWhenKeyboardShow();
    o.dismissal = page.softInputDismissMode();
    o.accessoryBarHidden = page.hideInputAccessoryView();
    o.allowEdit = page.allowEdit();
    o.bgColor = page.bgColor();
    return o;
}

class AttributeRulesTest : public testing::Test {
protected:
    // As a fixture member the sandbox is built before the test body and destroyed after it, so it
    // outlives the widgets and pages that are locals of the body.
    xqtest::SandboxScope sandbox;
};

} // namespace

TEST_F(AttributeRulesTest, TheFirstApplicationSetsEveryDefault)
{
    Options windowDefaults; // not opaque, no bouncing, no scroll-to-top
    // A frame differs from a window page in two defaults: it bounces and it scrolls to the top.
    Options frameDefaults;
    frameDefaults.bounces = true;
    frameDefaults.scrollsToTop = true;
    // Two preferences change their sense on the way: softInputMode "pan" turns autoMove off, and
    // softInputBarEnabled "false" turns accessoryBarHidden on. Of the two background preferences a
    // window page takes windowBackground, hence #ff0000 and not #00ff00.
    Options fromPreferences = windowDefaults;
    fromPreferences.bounces = true;
    fromPreferences.verticalIndicator = false;
    fromPreferences.autoMove = false;
    fromPreferences.accessoryBarHidden = true;
    fromPreferences.allowEdit = true;
    fromPreferences.bgColor = "#ff0000";
    // Here attributes beat preferences on the same option: bounces true replaces pageBounce
    // "false", and the rgba text replaces #ff0000. The vertical indicator isn't mentioned in
    // either source and keeps its default.
    Options given = windowDefaults;
    given.opaque = true;
    given.bounces = true;
    given.scrollsToTop = true;
    given.scrollEnabled = false;
    given.horizontalIndicator = false;
    given.scalesPageToFit = true;
    given.dismissal = { .tap = true, .scrolling = XQWebView::KeyboardDismissMode::OnDrag };
    given.bgColor = "rgba(0,0,0,0.5)";

    struct Case {
        const char* name;
        // 0 makes a window page and 1 a frame, which selects the set of defaults and the
        // background preference.
        unsigned viewType;
        std::map<std::string, std::string> preferences;
        base::Value attributes;
        Options expected;
    };
    // The attributes deliberately mix spellings of a boolean: true, "true", "1" and the number 1
    // all have to switch an option on, false and "0" to switch it off.
    const std::vector<Case> cases = {
        { "window page, nothing given", 0, {}, base::Value::object(), windowDefaults },
        { "frame, nothing given", 1, {}, base::Value::object(), frameDefaults },
        { "window page, widget preferences", 0,
            { { "pageBounce", "true" }, { "vScrollBarEnabled", "false" }, { "softInputMode", "pan" },
                { "softInputBarEnabled", "false" }, { "allowEdit", "true" },
                { "windowBackground", "#ff0000" }, { "frameBackgroundColor", "#00ff00" } },
            base::Value::object(), fromPreferences },
        { "window page, attributes over preferences", 0,
            { { "pageBounce", "false" }, { "windowBackground", "#ff0000" } },
            { { "opaque", "1" }, { "bounces", true }, { "scrollToTop", "true" }, { "scrollEnabled", false },
                { "hScrollBarEnabled", "0" }, { "scaleEnabled", 1 },
                { "softInputDismissMode", { "drag", "tap" } }, { "bgColor", "rgba(0,0,0,0.5)" } },
            given },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preferences are fixed when the widget is constructed, so each case needs a widget of its
        // own.
        TestWidget widget(c.preferences);
        auto page = makePage(widget.widget, c.attributes, c.viewType);
        EXPECT_TRUE(page->haveSetupAttribute());
        EXPECT_EQ(optionsOf(*page), c.expected);
    }
}

TEST_F(AttributeRulesTest, LaterApplicationsChangeOnlyTheKeysTheyHold)
{
    TestWidget widget(Strings { { "pageBounce", "true" }, { "allowEdit", "true" } });
    // Nearly every option starts away from its default, some through attributes and two through
    // preferences. An update that wrongly reset an absent key to its default would therefore be
    // noticed; starting from the defaults it would pass.
    auto page = makePage(widget.widget,
        { { "opaque", true }, { "scrollToTop", true }, { "scrollEnabled", false },
            { "vScrollBarEnabled", false }, { "scaleEnabled", true }, { "softInputMode", "pan" },
            { "softInputDismissMode", { "drag" } }, { "softInputBarEnabled", false },
            { "bgColor", "#123456" } },
        0);
    // This is the running expectation: each step edits it and the next step builds on the result.
    Options before = optionsOf(*page);

    struct Step {
        const char* name;
        base::Value attributes;
        // Applies to the expected options what the step's attributes should do to the page; an
        // empty body states that nothing may change.
        std::function<void(Options&)> change;
    };
    // The steps share one page, so their order matters. For example, "resize" can only be seen to
    // turn autoMove on because the page was created with "pan". The accessory bar step goes one
    // way: once hidden, the bar isn't brought back by softInputBarEnabled true.
    const std::vector<Step> steps = {
        { "an empty dictionary changes nothing", base::Value::object(), [](Options&) {} },
        { "a null value counts as missing", { { "bounces", nullptr } }, [](Options&) {} },
        { "one key changes one option", { { "bounces", "0" } }, [](Options& o) { o.bounces = false; } },
        { "texts are read as booleans", { { "opaque", "false" }, { "scrollEnabled", "true" } },
            [](Options& o) {
                o.opaque = false;
                o.scrollEnabled = true;
            } },
        { "the keyboard mode", { { "softInputMode", "resize" } }, [](Options& o) { o.autoMove = true; } },
        { "the accessory bar stays hidden", { { "softInputBarEnabled", true } }, [](Options&) {} },
        { "editing", { { "allowEdit", false } }, [](Options& o) { o.allowEdit = false; } },
        { "a colour is kept as given", { { "bgColor", "red" } }, [](Options& o) { o.bgColor = "red"; } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        page->setAttribute(step.attributes, std::nullopt);
        // The expectation has to be edited before the comparison, and the edit stays in place for
        // the following steps.
        step.change(before);
        EXPECT_EQ(optionsOf(*page), before);
    }
}

TEST_F(AttributeRulesTest, BeforeTheFirstApplicationAnEmptyDictionarySetsTheDefaults)
{
    // Created directly instead of through makePage, so setupAttribute hasn't run. In this state an
    // empty dictionary fills in the defaults, whereas after the first application it changes
    // nothing.
    auto page = KIVWebView::initWithFrame(ui::Rect(0, 0, 375, 667));
    // These three setters move options off their defaults, so the final comparison proves that
    // setAttribute wrote them and didn't merely leave them alone.
    page->scrollView()->setBounces(true);
    page->scrollView()->setScrollEnabled(false);
    page->setSoftInputDismissMode({ .tap = false });
    page->setAttribute(base::Value::object(), std::nullopt);
    // Setting defaults this way doesn't count as the first application; the flag stays false.
    EXPECT_FALSE(page->haveSetupAttribute());
    EXPECT_EQ(optionsOf(*page), Options {});
}

TEST_F(AttributeRulesTest, KeyboardDismissalFlags)
{
    struct Case {
        const char* name;
        // Each entry is the value of one setAttribute call, applied in order to the same page.
        std::vector<base::Value> sequence;
        // What the page remembers as its dismissal setting, as opposed to the mode below, which is
        // what is in force for scrolling. The two differ in the last case.
        XQWebView::SoftInputDismissal dismissal;
        XQWebView::KeyboardDismissMode mode;
    };
    using Mode = XQWebView::KeyboardDismissMode;
    // A list replaces the previous one instead of adding to it: ["drag"] followed by ["tap"] ends
    // with tap true and scrolling None. An empty list likewise clears the default tap. When drag
    // and interactive are both listed, drag wins regardless of coming second.
    const std::vector<Case> cases = {
        { "drag and tap", { { "drag", "tap" } }, { true, Mode::OnDrag }, Mode::OnDrag },
        { "interactive and tap", { { "interactive", "tap" } }, { true, Mode::Interactive },
            Mode::Interactive },
        { "drag wins over interactive", { { "interactive", "drag" } }, { false, Mode::OnDrag },
            Mode::OnDrag },
        { "tap after drag", { { "drag" }, { "tap" } }, { true, Mode::None }, Mode::None },
        { "an empty list", { base::Value::array() }, { false, Mode::None }, Mode::None },
        // The scroll view stops dismissing on its own whatever the list holds.
        { "unknown names keep the dismissal", { { "drag" }, { "swipe" } }, { false, Mode::OnDrag },
            Mode::None },
    };
    TestWidget widget;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, because the dismissal left by one sequence would carry over
        // into the next.
        auto page = makePage(widget.widget, base::Value::object(), 0);
        EXPECT_EQ(page->softInputDismissMode(), XQWebView::SoftInputDismissal {}); // ["tap"] by default
        for (const base::Value& modes : c.sequence)
            page->setAttribute({ { "softInputDismissMode", modes } }, std::nullopt);
        EXPECT_EQ(page->softInputDismissMode(), c.dismissal);
        EXPECT_EQ(page->keyboardDismissMode(), c.mode);
    }
}

TEST_F(AttributeRulesTest, TheFirstApplicationSetsTheLoadOptions)
{
    TestWidget widget({ { "customRefreshHeader", "UIPullRefresh" } }, { { "index.html", "<p>x</p>" } });

    // The blanks around the address are trimmed before it is resolved against the widget's files.
    // A text is no valid pageParam, so the parameters stay null.
    auto plain = makePage(widget.widget, { { "url", "  index.html  " }, { "pageParam", "text" } }, 0);
    EXPECT_EQ(plain->viewName(), "");
    EXPECT_EQ(plain->url(), widget.fileURL("index.html"));
    EXPECT_TRUE(plain->pageParam().is_null());
    EXPECT_FALSE(plain->progress().has_value());
    EXPECT_FALSE(plain->shouldReload());
    // With no attribute given, the custom header comes from the widget preference, while the
    // default header falls back to "pull".
    EXPECT_EQ(plain->customRefreshHeader(), "UIPullRefresh");
    EXPECT_EQ(plain->defaultRefreshHeader(), "pull");
    EXPECT_FALSE(plain->openAnimation().has_value());
    EXPECT_FALSE(plain->dragAndDrop());
    EXPECT_FALSE(plain->historyGestureEnabled());
    EXPECT_TRUE(plain->allowsLinkPreview());

    // An address ending in .json gives the page no url. The ending is compared without regard to
    // case and with the query left aside, so "a.JSON?x=1" counts too.
    for (const char* json : { "data.json", "conf/DATA.Json", "a.JSON?x=1" }) {
        SCOPED_TRACE(json);
        auto page = makePage(widget.widget, { { "url", json } }, 0);
        EXPECT_FALSE(page->url().has_value());
    }

    // Tracing the parameters: b is "given" in pageParam but the query's "from%20query" replaces it
    // after decoding, c arrives as the text "3" while a remains the number 1, and "skipped" has no
    // equals sign and yields no entry.
    auto full = makePage(widget.widget,
        { { "name", "detail" }, { "url", "index.html?b=from%20query&c=3&skipped" },
            { "pageParam", { { "a", 1 }, { "b", "given" } } }, { "data", "<b>html</b>" },
            { "headers", { { "X-Test", "1" } } }, { "showProgress", true }, { "reload", "1" },
            { "customRefreshHeader", "Mine" }, { "defaultRefreshHeader", "swipe" },
            { "animation", { { "type", "fade" } } }, { "dragAndDrop", true },
            { "historyGestureEnabled", "1" }, { "allowsLinkPreview", false } },
        1);
    EXPECT_EQ(full->viewName(), "detail");
    // The query of a local address joins the parameters and wins on equal keys.
    EXPECT_EQ(full->pageParam(), base::Value({ { "a", 1 }, { "b", "from query" }, { "c", "3" } }));
    EXPECT_EQ(full->data(), "<b>html</b>");
    EXPECT_EQ(full->headers(), base::Value({ { "X-Test", "1" } }));
    // showProgress without a progress dictionary gives an empty object, which is distinct from the
    // unset value of the plain page above.
    EXPECT_EQ(full->progress(), base::Value::object());
    EXPECT_TRUE(full->shouldReload());
    // The attribute takes precedence over the UIPullRefresh preference of the same widget.
    EXPECT_EQ(full->customRefreshHeader(), "Mine");
    EXPECT_EQ(full->defaultRefreshHeader(), "swipe");
    EXPECT_EQ(full->openAnimation(), base::Value({ { "type", "fade" } }));
    EXPECT_TRUE(full->dragAndDrop());
    EXPECT_TRUE(full->historyGestureEnabled());
    EXPECT_FALSE(full->allowsLinkPreview());
    // The underlying WebKit view may be null, in which case the check of its settings is skipped.
    if (auto* view = full->wkWebView()->webkitWebView()) {
        EXPECT_TRUE(
            webkit_settings_get_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view)));
    }

    // Without page parameters the query alone is the parameters; a number is no parameter.
    auto queried = makePage(widget.widget, { { "url", "index.html?k=v" }, { "pageParam", 5 } }, 0);
    // The number 5 is dropped, which leaves the query as the sole source.
    EXPECT_EQ(queried->pageParam(), base::Value({ { "k", "v" } }));
    auto remote
        = makePage(widget.widget, { { "url", "https://example.com/p?k=v" }, { "pageParam", { 1, 2 } } }, 0);
    // The query of a remote address isn't merged: k=v is absent from the result. A list is
    // accepted as page parameters and kept as given.
    EXPECT_EQ(remote->pageParam(), base::Value({ 1, 2 }));
    auto progress = makePage(widget.widget, { { "progress", { { "type", "page" } } } }, 0);
    EXPECT_EQ(progress->progress(), base::Value({ { "type", "page" } }));
}

TEST_F(AttributeRulesTest, OnlyFreeFramesInASuperviewTakeHiddenAndRect)
{
    TestWidget widget;
    auto parent = ui::View::create(ui::Rect(0, 0, 375, 667));

    // A frame without a superview: neither key is applied, and the rectangle isn't stored for
    // later either.
    auto loose
        = makePage(widget.widget, { { "hidden", true }, { "rect", { { "x", 10 }, { "w", 100 } } } }, 1);
    EXPECT_FALSE(loose->isHidden());
    EXPECT_TRUE(loose->frame().isEmpty());
    EXPECT_TRUE(loose->rect().empty());

    base::Value placed = { { "hidden", true }, { "rect", { { "x", 10 }, { "w", 100 } } } };
    auto group = XQFrameGroupView::initWithFrame(ui::Rect(0, 0, 375, 667), nullptr);
    // Assembled by hand because the group must be set before setupAttribute runs; the first
    // application then already sees a frame that belongs to a group and leaves hidden and rect
    // alone, even though it has a superview.
    auto grouped = KIVWebView::initWithFrame(ui::Rect(), placed, nullptr, std::nullopt);
    grouped->setViewType(XQPageKind::Frame);
    parent->addSubview(grouped);
    grouped->setFrameGroup(group);
    grouped->setupAttribute(placed, std::nullopt);
    EXPECT_FALSE(grouped->isHidden());
    EXPECT_TRUE(grouped->frame().isEmpty());

    // A window page ignores both keys as well and takes the full 375 by 667 of its parent.
    auto window = makePage(widget.widget, { { "hidden", true }, { "rect", { { "x", 10 } } } }, 0, parent);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame(), ui::Rect(0, 0, 375, 667));

    auto frame = makePage(widget.widget,
        { { "hidden", true }, { "rect", { { "x", 10 }, { "y", 20 }, { "w", 100 }, { "h", 50 } } } }, 1,
        parent);
    // The frame is read after a layout pass, since the rectangle takes effect through layout of
    // the parent.
    parent->layoutIfNeeded();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->frame(), ui::Rect(10, 20, 100, 50));
    EXPECT_EQ(frame->rect(), base::Value({ { "x", 10 }, { "y", 20 }, { "w", 100 }, { "h", 50 } }));

    // Later: the given entries join the rectangle; without "rect" it stays.
    frame->setAttribute({ { "hidden", false }, { "rect", { { "x", 30 } } } }, std::nullopt);
    parent->layoutIfNeeded();
    EXPECT_FALSE(frame->isHidden());
    // Only x was given, so 10 becomes 30 while y 20, w 100 and h 50 are kept from the earlier
    // rectangle.
    EXPECT_EQ(frame->frame(), ui::Rect(30, 20, 100, 50));
    frame->setAttribute(base::Value::object(), std::nullopt);
    parent->layoutIfNeeded();
    EXPECT_EQ(frame->frame(), ui::Rect(30, 20, 100, 50));
}

TEST_F(AttributeRulesTest, AnImageBackgroundIsResolvedInTheWidget)
{
    TestWidget widget(Strings { { "frameBackgroundColor", "res/bg.png" } });
    // A frame reads its background from frameBackgroundColor, unlike the window pages tested
    // further up.
    auto frame = makePage(widget.widget, base::Value::object(), 1);
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(frame->bgColor().has_value());
    // A preference naming an image becomes a path inside the widget, while a colour such as #abc
    // below is stored unchanged.
    EXPECT_EQ(*frame->bgColor(), widget.path("res/bg.png"));
    frame->setAttribute({ { "bgColor", "#abc" } }, std::nullopt);
    EXPECT_EQ(frame->bgColor(), "#abc");
}

TEST_F(AttributeRulesTest, NativePageAddressesNameTheirScripts)
{
    // The files decide the outcome, not their content: x has both .qnt and .js, y has just .qnt,
    // the empty folder holds no script of its own name, and other/detail.js lies outside pages.
    TestWidget widget({},
        { { "pages/list/list.js", "//" }, { "pages/detail.js", "//" }, { "pages/empty/readme.txt", "" },
            { "other/detail.js", "//" }, { "pages/x.qnt", "//" }, { "pages/x.js", "//" },
            { "pages/y.qnt", "//" } });
    auto page = makePage(widget.widget, base::Value::object(), 0);
    struct Case {
        const char* name;
        // Local inputs are plain paths while the expected results are file addresses, so the
        // conversion is checked even where no script is found.
        std::string path;
        std::string expected;
    };
    // For a local address a rewrite depends on the target existing: pages/x.qnt becomes x.js, but
    // pages/y.qnt stays because there is no y.js. The remote address is rewritten without such a
    // file, and its query ?a=1 survives. A folder maps to the script that repeats its name, as
    // list does to list/list.js.
    const std::vector<Case> cases = {
        { "a folder names the script inside it", widget.path("pages/list"),
            widget.fileURL("pages/list/list.js") },
        { "a bare name with a script beside it", widget.path("pages/detail"),
            widget.fileURL("pages/detail.js") },
        { "qnt becomes js", widget.path("pages/x.qnt"), widget.fileURL("pages/x.js") },
        { "a qnt page without its compiled script is the script", widget.path("pages/y.qnt"),
            widget.fileURL("pages/y.qnt") },
        { "qnt becomes js on remote addresses", "http://example.com/p.qnt?a=1",
            "http://example.com/p.js?a=1" },
        { "nothing there", widget.path("pages/missing"), widget.fileURL("pages/missing") },
        { "a folder without its script", widget.path("pages/empty"), widget.fileURL("pages/empty") },
        { "outside the pages folder", widget.path("other/detail"), widget.fileURL("other/detail") },
        { "another extension", widget.path("pages/list/list.js"), widget.fileURL("pages/list/list.js") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page->fixNativeViewUrl(c.path), c.expected);
    }
}
