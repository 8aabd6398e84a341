/*
 * Lays a batch of random trees out in a WebView and in a native page and returns the measured
 * boxes of both in one form, so that they can be compared index by index. Each side embeds the
 * trees as JSON in a build script, which lists a tree's elements in pre-order and gives each a
 * box() function; flexdiffFrames then measures them and framesOf checks the answer. BrowserLayout
 * loads its page once in start(), which must succeed before layOut() and lets that page serve many
 * calls. NativeLayout builds a new page for each call and waits for it.
 */
#include "tests/native/flexdiff/FlexEngines.h"

#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageView.h"
#include "platform/js/ValueRef.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebViewScripts.h"
#include "tests/support/WidgetFiles.h"

#include <filesystem>

namespace flexdiff {

namespace {

    // Both pages read a box as [x, y, width, height] relative to its tree's root.
    const char* const readFramesScript = R"(
    function flexdiffFrames(lists) {
        return lists.map(function (list) {
            var origin = list[0].box();
            return list.map(function (element) {
                var box = element.box();
                return [box.x - origin.x, box.y - origin.y, box.width, box.height];
            });
        });
    }
)";

    // The engine's initial values (display flex, column direction, relative position, no minimum
    // size, border boxes) as a browser's default style, so that an element without a declaration
    // lays out as a component without one. The trees' boxes sit at the page's origin; nothing
    // scrolls, so no scroll bar takes room.
    const char* const browserPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; padding: 0; border: 0; width: 100%; height: 100%; overflow: hidden; font-size: 16px; }
body { position: relative; }
div { display: flex; flex-direction: column; position: relative; box-sizing: border-box; min-width: 0;
      min-height: 0; flex-shrink: 1; margin: 0; padding: 0; border: 0 solid transparent; }
</style></head><body></body></html>)";

    // Emptying the body first lets one loaded page serve many calls without old trees staying
    // behind. An element joins the list before its children, so list[0] is the root that
    // flexdiffFrames takes as origin, and the order matches shownNodes().
    const char* const browserBuildScript = R"(
    function flexdiffLayOut(trees) {
        document.body.textContent = '';
        var lists = trees.map(function (tree) {
            var list = [];
            (function make(node, parent) {
                var element = document.createElement('div');
                element.setAttribute('style', node.s);
                element.box = function () { return this.getBoundingClientRect(); };
                parent.appendChild(element);
                list.push(element);
                node.c.forEach(function (child) { make(child, element); });
            })(tree, document.body);
            return list;
        });
        return flexdiffFrames(lists);
    }
)";

    // The lists stay on window because the boxes are read by a later script, once layout has run.
    // flexdiffLaidOut is set last, so an exception while building leaves it unset.
    const char* const nativeBuildScript = R"(
    page.onStart(function () {
        var body = document.createElement('body', {});
        window.flexdiffLists = flexdiffTrees.map(function (tree) {
            var list = [];
            (function make(node, parent) {
                var element = document.createElement('view', { style: node.s });
                element.box = function () { return this.call('getBoundingClientRect'); };
                parent.appendChild(element);
                list.push(element);
                node.c.forEach(function (child) { make(child, element); });
            })(tree, body);
            return list;
        });
        document.contentLoaded();
        window.flexdiffLaidOut = true;
    });
)";

    std::string treesJSON(const std::vector<Tree>& trees)
    {
        base::Value json = base::Value::array();
        for (const Tree& tree : trees)
            json.push_back(treeJSON(tree));
        return base::toJSON(json);
    }

    // A wrong outer shape fails the whole batch, but a malformed box only leaves an empty entry.
    // Dropping that entry instead would shift every later index away from its node: [[0,0,90,40],
    // null] must stay two entries, the second empty.
    Layouts framesOf(const base::Value& value, const std::vector<Tree>& trees, std::string& error)
    {
        if (!value.is_array() || value.size() != trees.size()) {
            // The answer can hold the boxes of thousands of trees, so the message quotes just its
            // beginning.
            error = "the page answered " + base::toJSON(value).substr(0, 200);
            return std::nullopt;
        }
        std::vector<Frames> out;
        for (const base::Value& list : value) {
            Frames frames;
            for (const base::Value& box : list) {
                if (!box.is_array() || box.size() != 4 || !box[0].is_number() || !box[1].is_number()
                    || !box[2].is_number() || !box[3].is_number()) {
                    frames.push_back(std::nullopt);
                    continue;
                }
                frames.push_back(Frame {
                    box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>() });
            }
            out.push_back(std::move(frames));
        }
        return out;
    }

    // Records how the load went in two fields that NativeLayout::layOut polls. A load error and a
    // script exception both end up in `failure`, since either one means there are no frames to
    // read.
    class NativeLoadDelegate : public XQNativeViewDelegate {
    public:
        void viewDidFinishLoad(XQNativePageEngine&) override { finished = true; }
        void view(XQNativePageEngine&, float) override { }
        void view(XQNativePageEngine&, const web::WebError& error) override { failure = error.message; }
        void view(XQNativePageEngine&, const std::string& exception) override { failure = exception; }

        bool finished = false;
        std::optional<std::string> failure;
    };

} // namespace

BrowserLayout::BrowserLayout(int pageWidth, int pageHeight)
    : m_view(web::WebView::create(ui::Rect(0, 0, pageWidth, pageHeight)))
{
}

BrowserLayout::~BrowserLayout()
{
    m_view->close();
}

// Must succeed before layOut(), whose script calls the function installed here.
bool BrowserLayout::start(std::string& error)
{
    m_view->loadHTMLString(browserPage, "about:blank");
    if (!xqtest::waitForLoad(*m_view)) {
        error = "the browser page did not load";
        return false;
    }
    // The closing `true` is the script's result, so any other answer shows that it did not run to
    // its end.
    base::Value ready = xqtest::evaluate(*m_view,
        std::string(readFramesScript) + browserBuildScript
            + "; window.flexdiffLayOut = flexdiffLayOut; true");
    if (ready != true) {
        error = "the browser page's script did not run";
        return false;
    }
    return true;
}

// Lengths in vw, vh, vmin and vmax resolve against this size, so frames are comparable only when
// the native page has the same one.
base::Value BrowserLayout::viewport()
{
    return xqtest::evaluate(*m_view, "[window.innerWidth, window.innerHeight]");
}

// One evaluation both builds and measures, because getBoundingClientRect makes the browser finish
// pending layout before it answers.
Layouts BrowserLayout::layOut(const std::vector<Tree>& trees, std::string& error)
{
    return framesOf(xqtest::evaluate(*m_view, "flexdiffLayOut(" + treesJSON(trees) + ")"), trees, error);
}

// The order matters: the engine scripts are linked into the sandbox's bundle before the file
// manager is reset, and config.xml is written before the widget is initialised from it. Creating
// the link throws if the path already exists, so the sandbox must start without one.
NativeLayout::NativeLayout(int pageWidth, int pageHeight)
    : m_width(pageWidth)
    , m_height(pageHeight)
{
    std::filesystem::create_directories(m_sandbox.bundlePath() + "/Engine.bundle");
    std::filesystem::create_directory_symlink(
        std::string(XQ_ENGINE_SCRIPTS_DIR) + "/native", m_sandbox.bundlePath() + "/Engine.bundle/native");
    QNTFileManager::defaultManager()->resetForTesting();
    std::string folder = m_directory.file("W1");
    xqtest::writeFiles(folder, { { "config.xml", xqtest::widgetConfigXML("W1", "Flexbox", "") } });
    m_widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
}

// The body runs before the members are destroyed, so both shared managers are reset while the
// sandbox, the directory and the widget still exist.
NativeLayout::~NativeLayout()
{
    QNTDisplayLinkManager::sharedManager().resetForTesting();
    QNTFileManager::defaultManager()->resetForTesting();
}

// Each call loads its own page, waits until it is laid out or has failed, and only then measures
// it with a second script.
Layouts NativeLayout::layOut(const std::vector<Tree>& trees, std::string& error)
{
    if (!m_widget) {
        error = "no widget for the native page";
        return std::nullopt;
    }
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, m_widget);
    auto page = QNTPageView::create(ui::Rect(0, 0, m_width, m_height), context);
    auto delegate = std::make_shared<NativeLoadDelegate>();
    page->setDelegate(delegate);
    std::string script
        = "var flexdiffTrees = " + treesJSON(trees) + ";\n" + readFramesScript + nativeBuildScript;
    page->loadHTMLString(script, "file://" + m_widget->folderPath() + "/flexdiff.qnt");
    // A finished load does not suffice: the root view must also have a width, which shows that
    // layout has reached the views. A failure ends the wait too, and is told apart below.
    auto laidOut = [&] {
        auto root = page->componentManager()->rootComponent();
        return delegate->failure || (delegate->finished && root && root->view()->frame().size.width > 0);
    };
    Layouts frames;
    if (!xqtest::waitFor(laidOut))
        error = "the native page was not laid out";
    else if (delegate->failure)
        error = "the native page failed: " + *delegate->failure;
    else {
        // Null is not an array, so framesOf turns an unfinished build or a missing result into an
        // error instead of empty frames.
        std::optional<base::Value> value
            = page->bridge()
                  .evaluateScript("flexdiffLaidOut === true ? flexdiffFrames(flexdiffLists) : null")
                  .toValue();
        frames = framesOf(value.value_or(base::Value()), trees, error);
    }
    // The page goes before the display link manager is reset, so the next call starts with
    // neither.
    page.reset();
    QNTDisplayLinkManager::sharedManager().resetForTesting();
    return frames;
}

} // namespace flexdiff
