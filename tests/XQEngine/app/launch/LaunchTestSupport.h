#pragma once

// What the launch suites share: a fresh bundle and sandbox, a main widget with the preferences a
// test gives, the application on the manual clock, and an advert store the test fills.

#include "XQEngine/app/XQLaunchAdStore.h"
#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "platform/base/FileUtils.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace launchtest {

// Adverts as a test sets them; counts the clearing.
class FakeAdStore : public XQLaunchAdStore {
public:
    std::optional<std::vector<XQAD>> getAds() override
    {
        ++getCount;
        if (ads.empty())
            return std::nullopt;
        return ads;
    }
    void clearAd() override
    {
        ++clearCount;
        ads.clear();
    }

    std::vector<XQAD> ads;
    int getCount = 0;
    int clearCount = 0;
};

// A PNG of one colour, `width` x `height` pixels; with `logo`, a white disc in its upper third
// (the centre keeps the colour).
inline void writeImage(
    const std::string& path, int width, int height, double r, double g, double b, bool logo = false)
{
    auto image = ui::Image::create(width, height);
    ASSERT_TRUE(image);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    if (logo) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, width / 2.0, height / 3.0, width / 6.0, 0, 2 * 3.14159265358979);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image->cairoSurface());
    std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_TRUE(base::FileUtils::createDirectory(folder));
    ASSERT_TRUE(image->writePNG(path)) << path;
}

class LaunchTest : public testing::Test {
protected:
    LaunchTest()
    {
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        m_embedded.emplace(XQLaunchWindowManager::embeddedMode(), [this] { return embedded; });
        m_adStore.emplace(XQLaunchAdStore::setSharedStore, store);
        XQLaunchWindowManager::sharedManager().resetForTesting();
        XQPrivacyPolicyManager::resetForTesting();
    }

    ~LaunchTest() override
    {
        XQLaunchWindowManager::sharedManager().resetForTesting();
        XQPrivacyPolicyManager::resetForTesting();
        m_embedded.reset();
        m_adStore.reset();
        ui::Screen::main().resetProfile();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    // The bundle's main widget, with these preferences, chosen as the main widget.
    void setMainWidget(const std::map<std::string, std::string>& preferences = {})
    {
        std::string inner;
        for (const auto& [name, value] : preferences)
            inner += "<preference name=\"" + name + "\" value=\"" + value + "\"/>\n";
        widgettest::writeWidget(bundlePath() + "/widget", widgettest::config("L1", inner));
        widgettest::CapturedAlerts quiet;
        XQWgtManager::manager().refreshMainWidget();
        ASSERT_TRUE(XQWgtManager::manager().mainWidget());
    }

    void setInfo(base::Value info)
    {
        info["CFBundleIdentifier"] = "com.xq.launch";
        scope.setInfo(info);
    }

    void setProfile(double width, double height, double scale)
    {
        auto profile = ui::DeviceProfile::builtIn();
        profile.screenSize = { width, height };
        profile.scale = scale;
        ui::Screen::main().setProfile(profile);
    }

    // A launch image in the bundle, of the screen's size at scale 1.
    void writeLaunchImage(const std::string& name, double r, double g, double b)
    {
        auto size = ui::Screen::main().bounds().size;
        writeImage(bundlePath() + "/" + name + ".png", static_cast<int>(size.width),
            static_cast<int>(size.height), r, g, b, /*logo=*/true);
    }

    // An advert whose image is cached at `path` (written unless `writeFile` is false).
    XQAD addAdvert(std::optional<std::string> extra, double interval, bool writeFile = true)
    {
        std::string path = scope.root() + "/ads/" + std::to_string(store->ads.size());
        if (writeFile)
            writeImage(path, 40, 60, 1, 0, 1);
        XQAD ad(path, std::move(extra), interval);
        store->ads.push_back(ad);
        return ad;
    }

    const std::string& bundlePath() const { return scope.bundlePath(); }
    XQLaunchWindowManager& launch() { return XQLaunchWindowManager::sharedManager(); }
    XQPrivacyPolicyManager& privacy() { return XQPrivacyPolicyManager::sharedManager(); }
    std::shared_ptr<XQLaunchWindow> launchWindow() { return launch().launchWindow(); }

    widgettest::ManagerReset managerReset; // destroyed last
    xqtest::SandboxScope scope { "com.xq.launch" };
    xqtest::ManualClock clock;
    std::shared_ptr<FakeAdStore> store = std::make_shared<FakeAdStore>();
    bool embedded = false;

private:
    std::optional<xqtest::HookScope<bool()>> m_embedded;
    std::optional<xqtest::SwapScope<std::shared_ptr<XQLaunchAdStore>>> m_adStore;
};

} // namespace launchtest
