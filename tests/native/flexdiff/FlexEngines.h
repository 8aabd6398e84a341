#pragma once

// The two layouts that the agreement suite compares, each reached the way pages reach it: a real
// WebKit page that builds the trees as elements and reads getBoundingClientRect, and a native
// page whose script builds the same trees as components and reads their getBoundingClientRect.
// Many trees go into one page, so that a few thousand cost a few page loads.

#include "tests/native/flexdiff/FlexTree.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQWidget;
namespace web {
class WebView;
}

namespace flexdiff {

// Per tree its frames; none with the reason in `error` when the page failed.
using Layouts = std::optional<std::vector<Frames>>;

class BrowserLayout {
public:
    BrowserLayout(int pageWidth, int pageHeight);
    ~BrowserLayout();
    // Loads the page that lays trees out; false (and `error`) when it did not load.
    bool start(std::string& error);
    // The viewport the page reports, [width, height].
    base::Value viewport();
    Layouts layOut(const std::vector<Tree>& trees, std::string& error);

private:
    std::shared_ptr<web::WebView> m_view;
};

class NativeLayout {
public:
    NativeLayout(int pageWidth, int pageHeight);
    ~NativeLayout();
    Layouts layOut(const std::vector<Tree>& trees, std::string& error);

private:
    int m_width;
    int m_height;
    xqtest::SandboxScope m_sandbox;
    xqtest::TemporaryDirectory m_directory;
    std::shared_ptr<XQWidget> m_widget;
};

} // namespace flexdiff
