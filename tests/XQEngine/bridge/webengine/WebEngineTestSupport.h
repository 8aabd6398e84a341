#pragma once

#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "platform/base/Value.h"
#include "platform/web/URLRequest.h"
#include "tests/support/HookScope.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

class KIVWebView;
class XQWidget;

namespace enginetest {

using xqtest::evaluate;
using xqtest::loadPage;
using xqtest::waitFor;

std::string sampleWidgetPath();
std::string readText(const std::string& path);
std::string fileURL(const std::string& path);
using xqtest::closedPort;

// The sample widget twice in a fresh temporary folder: as it is, with an error page added
// ("error/error.html"), and packed (enciphered) the way a security build ships its main widget.
struct SampleWidgets {
    SampleWidgets();

    xqtest::TemporaryDirectory directory;
    std::string plainPath;
    std::string encipheredPath;
    std::shared_ptr<XQWidget> plain; // an ordinary widget
    std::shared_ptr<XQWidget> enciphered; // the main widget of a security build
};

// A window as a page container sees it: its root view holds the pages; frames it opens are
// recorded and, when asked, made and loaded like a window would.
class TestWindow : public XQPageWindow, public std::enable_shared_from_this<TestWindow> {
public:
    explicit TestWindow(std::shared_ptr<XQWidget> widget, int ctrlType = 1);

    XQWindowKind ctrlType() const override { return static_cast<XQWindowKind>(m_ctrlType); }
    std::string ctrlName() const override { return "main"; }
    std::shared_ptr<XQWebView> webView() const override { return mainPage; }
    std::shared_ptr<ui::View> getViewByName(const base::Value& name, bool fixed) override;
    bool addSubview(const std::shared_ptr<ui::View>& view, const base::Value& name, bool fixed) override;
    void openFrame(const base::Value& attributes, const std::optional<std::string>& baseUrl) override;

    // A page container of this window for the attributes ("name", "url"), in the root view.
    std::shared_ptr<KIVWebView> makePage(const base::Value& attributes, unsigned viewType);

    std::shared_ptr<ui::View> root;
    std::shared_ptr<XQWebView> mainPage;
    std::shared_ptr<XQWidget> widget;
    std::vector<base::Value> openedFrames;
    std::vector<std::shared_ptr<KIVWebView>> frames;
    bool loadOpenedFrames = true;

private:
    int m_ctrlType;
};

// The "kiv" messages pages post, collected while the object lives (the container's bridge hook).
class BridgeMessages {
public:
    BridgeMessages();
    std::vector<base::Value> messages;
    bool waitForCount(size_t count);

private:
    xqtest::HookScope<void(XQWebView&, const base::Value&)> m_bridge;
};

using xqtest::LoopbackServer;

} // namespace enginetest
