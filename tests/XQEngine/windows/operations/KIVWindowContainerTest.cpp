/*
 * Checks how window containers are built from loosely typed values and how a built one finds other
 * windows. The factory tests pass URLs, names, parameters and attribute dictionaries of right and
 * wrong types, then compare the resulting attributes, name, widget and kind. The stack tests start
 * from a root window, open one shown and one hidden window, and look both up by name as targets
 * for scripts. A lookup can end at the window itself, on the stack, in the window cache or
 * nowhere.
 */
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/windows/KIVWidgetContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A layout window stand-in: the factories build the class they are asked for.
class LayoutWindow : public KIVWindowContainer { };

// A name that is not text becomes "root" and a URL that is not text becomes an empty string, so
// both keys are present in these results. Page parameters are kept as pageParam when they are a
// dictionary or an array; the text in the first case is dropped without leaving a key.
TEST(KIVWindowContainerFactories, UrlNameAndPageParametersBecomeTheAttributes)
{
    struct Case {
        const char* what;
        base::Value url, name, userInfo;
        base::Value attributes;
    };
    std::vector<Case> cases = {
        { "number name, text parameters", "a.html", 42, "text", { { "name", "root" }, { "url", "a.html" } } },
        { "dictionary parameters", "b.html", "win", { { "k", 1 } },
            { { "name", "win" }, { "url", "b.html" }, { "pageParam", { { "k", 1 } } } } },
        { "array parameters, URL not text", 7, "win", base::Value::array({ 1, 2 }),
            { { "name", "win" }, { "url", "" }, { "pageParam", base::Value::array({ 1, 2 }) } } },
        { "nothing but a URL", "c.html", base::Value(), base::Value(),
            { { "name", "root" }, { "url", "c.html" } } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        auto window = KIVWindowContainer::windowContainerWithUrl(entry.url, entry.name, entry.userInfo);
        EXPECT_EQ(window->attributeDict(), entry.attributes);
        EXPECT_EQ(window->name(), entry.attributes["name"].get<std::string>());
        EXPECT_EQ(window->ctrlType(), XQWindowKind::Window);
        EXPECT_EQ(window->widget(), XQWidget::mainWidget());
        EXPECT_TRUE(window->isWindowContainer());
    }
    // The name and the parameters can be left out, with the same result as passing null values.
    // The parentheses round the expected value keep the macro from splitting it at the commas
    // inside the braces.
    EXPECT_EQ(KIVWindowContainer::windowContainerWithUrl(base::Value("d.html"))->attributeDict(),
        (base::Value { { "name", "root" }, { "url", "d.html" } }));
}

TEST(KIVWindowContainerFactories, AttributesAndWidget)
{
    // Each folder is declared before its widget, so the files outlast the widget that was read
    // from them.
    xqtest::TemporaryDirectory plainFolder;
    auto plain = xqtest::makeWidget(plainFolder, "A0000000000082");
    ASSERT_TRUE(plain && plain->src());
    xqtest::TemporaryDirectory jsonFolder;
    const char* rootAttributes
        = R"({"name": "main", "navigationBar": {"title": "t"}, "tabBar": {"list": []}})";
    // The start page of this widget is a JSON file, and its content becomes the widget's root
    // window attributes instead of a page to load.
    auto json
        = xqtest::makeWidget(jsonFolder, "A0000000000083", "main.json", { { "main.json", rootAttributes } });
    // The table below dereferences src and rootWinAttribute while it is built, so both have to be
    // checked before it.
    ASSERT_TRUE(json && json->rootWinAttribute());

    struct Case {
        const char* what;
        base::Value attribute;
        std::shared_ptr<XQWidget> widget;
        base::Value expected;
    };
    // A null attribute takes the widget's root attributes as they are, or else a dictionary with
    // just the start page as url. A given dictionary gets the start page only when it has no url,
    // and keeps its own even for the JSON widget. The number 5 is treated like an empty
    // dictionary.
    std::vector<Case> cases = {
        { "none for a .json start page: its attributes unchanged, no url filled", base::Value(), json,
            *json->rootWinAttribute() },
        { "none without root attributes: the start page", base::Value(), plain,
            { { "url", *plain->src() } } },
        { "a dictionary without url gets the start page", { { "name", "n" } }, plain,
            { { "name", "n" }, { "url", *plain->src() } } },
        { "a url of its own stays", { { "url", "x.html" } }, json, { { "url", "x.html" } } },
        { "not a dictionary counts as empty", 5, plain, { { "url", *plain->src() } } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        auto window = KIVWindowContainer::windowContainerWithAttribute(entry.attribute, entry.widget);
        EXPECT_EQ(window->attributeDict(), entry.expected);
        // The name falls back to "root" without being written into the attributes, whereas
        // windowContainerWithUrl stores the "root" it fills in.
        EXPECT_EQ(window->ctrlName(), stringValueForKey(entry.expected, "name", "root"));
        EXPECT_EQ(window->widget(), entry.widget);
        EXPECT_EQ(window->ctrlType(), XQWindowKind::Window);
    }
    auto withMain
        = KIVWindowContainer::windowContainerWithAttribute(base::Value { { "name", "m" } }, nullptr);
    EXPECT_EQ(withMain->widget(), XQWidget::mainWidget());
}

TEST(KIVWindowContainerFactories, BuildTheClassTheyAreAskedFor)
{
    // The declared pointer type is part of the test: it compiles because the factory returns the
    // class named in the template argument, with no cast by the caller.
    std::shared_ptr<LayoutWindow> layout = KIVWindowContainer::windowContainerWithAttribute<LayoutWindow>(
        base::Value { { "name", "layout" } });
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name(), "layout");
    std::shared_ptr<LayoutWindow> fromUrl
        = KIVWindowContainer::windowContainerWithUrl<LayoutWindow>(base::Value("u"));
    EXPECT_EQ(fromUrl->name(), "root");
}

TEST(KIVWindowContainerFactories, NavigateBackHandlerIsIgnored)
{
    auto window = KIVWindowContainer::windowContainerWithUrl(base::Value("u"));
    // The setter is called through the base type, as code that knows just an XQWebViewController
    // would call it, and the handler is dropped on that path too.
    XQWebViewController& asWindow = *window;
    asWindow.setNavigateBackHandler([] {});
    EXPECT_FALSE(window->navigateBackHandler());
}

class WindowContainerStackTest : public xqtest::WindowStackTest { };

TEST_F(WindowContainerStackTest, ExposesPageAndWidgetContainer)
{
    // Comes before the comparison, because two null pointers would be equal as well.
    ASSERT_NE(root->currentWebView(), nullptr);
    EXPECT_EQ(root->currentWebView(), root->webView());
    EXPECT_EQ(root->widgetContainer(), nullptr) << "a plain widget controller is no widget container";
    auto container = std::make_shared<KIVWidgetContainer>();
    root->setWgtCtrl(container);
    EXPECT_EQ(root->widgetContainer(), container);
}

TEST_F(WindowContainerStackTest, ScriptTargetByWindowName)
{
    ASSERT_EQ(opening.openWindow(root, { { "name", "shown" } }), XQWindowOpening::Result::Pushed);
    // Lets the push finish before the top window is read and the next one is opened.
    clock.advance(0.6);
    auto shown = top();
    ASSERT_EQ(opening.openWindow(root, { { "name", "hiddenOne" }, { "hidden", true } }),
        XQWindowOpening::Result::Hidden);
    // A hidden window is not pushed, so the test fetches it from the cache, by its name and
    // widget.
    auto hidden = XQWindowCache::getCachedWindow("hiddenOne", widget);
    ASSERT_NE(hidden, nullptr);

    struct Case {
        const char* what;
        base::Value name;
        std::shared_ptr<XQWebViewController> expected;
    };
    // A missing name or one that is not text means the window itself. A text name that matches
    // nothing gives null and does not fall back to the window.
    std::vector<Case> cases = {
        { "none", base::Value(), root },
        { "not text", 3, root },
        { "own name", "root", root },
        { "on the stack", "shown", shown },
        { "only in the window cache", "hiddenOne", hidden },
        { "nowhere", "missing", nullptr },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(root->targetWindow(entry.name), entry.expected);
    }
    // From a window that is not on the stack (the hidden one), the stack is its widget
    // controller's.
    auto hiddenContainer = std::dynamic_pointer_cast<KIVWindowContainer>(hidden);
    ASSERT_NE(hiddenContainer, nullptr);
    EXPECT_EQ(hiddenContainer->targetWindow(base::Value("shown")), shown);
    // With an unknown target the script is not run in root instead; the caller gets no value.
    EXPECT_EQ(root->execScript(base::Value("1"), base::Value("missing"), base::Value()), std::nullopt);
    EXPECT_EQ(root->execScript(base::Value(1)), std::nullopt) << "a script that is not text runs nowhere";
}

} // namespace
