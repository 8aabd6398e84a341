#pragma once

#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/Image.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class QNTComponent;
class XQWidget;

namespace xqtest {

// The colour drawn at a point (in points) of a rendered image, as "#rrggbb" (alpha dropped).
inline std::string colourAt(const ui::Image& image, double x, double y)
{
    ui::PixelRGBA pixel
        = image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", pixel.r, pixel.g, pixel.b);
    return text;
}

// Whether two "#rrggbb" colours differ by at most `tolerance` in every channel.
inline bool colourNear(const std::string& a, const std::string& b, int tolerance = 3)
{
    if (a.size() != 7 || b.size() != 7)
        return false;
    for (int channel = 0; channel < 3; ++channel) {
        int x = std::stoi(a.substr(1 + 2 * channel, 2), nullptr, 16);
        int y = std::stoi(b.substr(1 + 2 * channel, 2), nullptr, 16);
        if (std::abs(x - y) > tolerance)
            return false;
    }
    return true;
}

// What a native page tells its container.
class RecordingNativeDelegate : public XQNativeViewDelegate {
public:
    void viewDidStartLoad(XQNativePageEngine&) override { events.push_back("start"); }
    void view(XQNativePageEngine&, float progress) override { progress_.push_back(progress); }
    void viewDidFinishLoad(XQNativePageEngine&) override { events.push_back("finish"); }
    void view(XQNativePageEngine&, const web::WebError& error) override
    {
        events.push_back("fail");
        failures.push_back(error.message);
    }
    void view(XQNativePageEngine&, const std::string& exception) override { exceptions.push_back(exception); }

    std::vector<std::string> events;
    std::vector<float> progress_;
    std::vector<std::string> failures;
    std::vector<std::string> exceptions;
};

// A native page of 375 x 600 in a widget of its own (id "W1", a folder with config.xml), on the
// manual clock, with the engine bundle's native files of the build tree in the test's bundle.
class NativePageTest : public testing::Test {
protected:
    NativePageTest();
    ~NativePageTest() override;

    // The widget's config.xml elements (access rules) before the page is made; the default
    // allows nothing remote.
    void makePage(const std::string& configElements = {});
    // Loads the page script as a page of the widget and runs the load to its end.
    void load(const std::string& script);
    // Runs one display frame.
    void frame();
    base::Value eval(const std::string& script);
    // The page's component with that id; its root component.
    std::shared_ptr<QNTComponent> component(const std::string& id);
    std::shared_ptr<QNTComponent> body();
    std::string widgetFile(const std::string& name) const;

    SandboxScope m_sandbox;
    ManualClock m_clock;
    TemporaryDirectory m_directory;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<RecordingNativeDelegate> m_delegate = std::make_shared<RecordingNativeDelegate>();
    std::shared_ptr<QNTPageView> m_page;
};

} // namespace xqtest
