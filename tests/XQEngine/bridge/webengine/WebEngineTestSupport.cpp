/*
 * Provides the widgets, the window and the message recorder that the web engine tests share. The
 * sample widget is copied to a temporary folder and packed from there, so the source tree stays
 * unchanged. The window makes page containers, places them in its root view and finds them again
 * by name, which lets a page open frames without a real window.
 */
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "apps/xqpack/XQWidgetPacker.h"
#include "platform/base/FileUtils.h"

#include <libsoup/soup.h>

#include <filesystem>

namespace enginetest {

std::string sampleWidgetPath()
{
    return std::string(XQ_SOURCE_DIR) + "/examples/widget-sample";
}

std::string readText(const std::string& path)
{
    // A file that can't be read gives an empty string, so a caller can't tell it from an empty
    // file.
    return base::FileUtils::readText(path).value_or("");
}

std::string fileURL(const std::string& path)
{
    return "file://" + path;
}

SampleWidgets::SampleWidgets()
{
    plainPath = directory.file("plain");
    encipheredPath = directory.file("enciphered");
    std::filesystem::copy(sampleWidgetPath(), plainPath, std::filesystem::copy_options::recursive);
    // The error page is added before packing, so that the packer works on a folder that already
    // has it.
    base::FileUtils::createDirectory(plainPath + "/error");
    base::FileUtils::writeAtomically(plainPath + "/error/error.html",
        std::string_view(
            "<!DOCTYPE html><html><head><title>error</title></head><body>offline</body></html>"));
    XQWidgetPacker::packWidget(plainPath, encipheredPath);
    plain = XQWidget::initWithConfigPath(plainPath + "/config.xml", false, false);
    enciphered = XQWidget::initWithConfigPath(encipheredPath + "/config.xml", true, true);
}

// Window --------------------------------------------------------------------------------------------

TestWindow::TestWindow(std::shared_ptr<XQWidget> pageWidget, int ctrlType)
    : root(ui::View::create(ui::Rect(0, 0, 375, 667)))
    , widget(std::move(pageWidget))
    , m_ctrlType(ctrlType)
{
}

std::shared_ptr<ui::View> TestWindow::getViewByName(const base::Value& name, bool)
{
    // "ui_window" means the main page if one is set, otherwise the root view. Other names are
    // looked up among the opened frames, where the earliest match wins; an unknown name or one
    // that isn't a string gives null.
    if (name.is_string() && name.get<std::string>() == "ui_window")
        return mainPage ? std::static_pointer_cast<ui::View>(mainPage) : root;
    for (const auto& frame : frames) {
        if (name.is_string() && frame->viewName() == name.get<std::string>())
            return frame;
    }
    return nullptr;
}

bool TestWindow::addSubview(const std::shared_ptr<ui::View>& view, const base::Value& name, bool fixed)
{
    auto target = getViewByName(name, fixed);
    if (!target)
        return false;
    target->addSubview(view);
    return true;
}

std::shared_ptr<KIVWebView> TestWindow::makePage(const base::Value& attributes, unsigned viewType)
{
    // shared_from_this() needs the window to be owned by a shared_ptr already; on a window made on
    // the stack it throws.
    auto context = XQPageContext::initWithViewController(shared_from_this(), nullptr, widget);
    auto page = KIVWebView::initWithFrame(root->bounds(), attributes, context, std::nullopt);
    page->setViewType(static_cast<XQPageKind>(viewType));
    if (attributes.contains("name"))
        page->setViewName(attributes["name"].get<std::string>());
    if (attributes.contains("url"))
        page->setUrl(attributes["url"].get<std::string>().starts_with("/")
                ? fileURL(attributes["url"].get<std::string>())
                : attributes["url"].get<std::string>());
    if (attributes.contains("pageParam"))
        page->setPageParam(attributes["pageParam"]);
    root->addSubview(page);
    return page;
}

void TestWindow::openFrame(const base::Value& attributes, const std::optional<std::string>&)
{
    // Recorded before the early return, so tests can check the request even when frames are not
    // loaded.
    openedFrames.push_back(attributes);
    if (!loadOpenedFrames)
        return;
    auto frame = makePage(attributes, 1);
    // Added before the load starts, so getViewByName finds the frame while it is still loading.
    frames.push_back(frame);
    frame->startLoad();
}

// Bridge messages -----------------------------------------------------------------------------------

BridgeMessages::BridgeMessages()
    : m_bridge(XQWebView::bridge(), [this](XQWebView&, const base::Value& body) { messages.push_back(body); })
{
}

bool BridgeMessages::waitForCount(size_t count)
{
    // Messages received since the object was made count too, and more than asked for is also
    // enough.
    return waitFor([&] { return messages.size() >= count; });
}

} // namespace enginetest
