/*
 * Checks that device profiles load from named resources and from JSON, that malformed ones are
 * refused with a message naming the culprit, and that the shared screen applies a profile.
 * Applying one changes the screen's size, scale and insets, and these in turn resize windows and
 * move the status bar, as does a change of orientation. Since the application and screen are
 * shared, the fixture resets the application before and after each test.
 */
#include "platform/ui/DeviceProfile.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// The screen test expects to start in portrait at 375 by 667 without setting that up, so a profile
// or orientation left over from another test would break it.
class DeviceProfileTest : public testing::Test {
protected:
    void SetUp() override { Application::shared().resetForTesting(); }
    void TearDown() override { Application::shared().resetForTesting(); }
};

} // namespace

TEST_F(DeviceProfileTest, BothProfilesLoadFromTheResources)
{
    std::string error;
    auto classic = DeviceProfile::named("phone-classic", &error);
    ASSERT_TRUE(classic) << error;
    // The resource and the built-in profile must stay equal, so a change to one has to be made to
    // the other.
    EXPECT_EQ(*classic, DeviceProfile::builtIn());
    EXPECT_EQ(classic->screenSize, (Size { 375, 667 }));
    EXPECT_EQ(classic->scale, 2);
    EXPECT_EQ(classic->statusBarHeight, 20);
    // The profile's own insets are zero; the 20 points the screen reports at the top for this
    // device come from the status bar.
    EXPECT_TRUE(classic->safeAreaInsets.isZero());

    auto notch = DeviceProfile::named("phone-notch", &error);
    ASSERT_TRUE(notch) << error;
    EXPECT_EQ(notch->screenSize, (Size { 375, 812 }));
    EXPECT_EQ(notch->safeAreaInsets, (EdgeInsets { 44, 0, 34, 0 }));
    EXPECT_EQ(notch->statusBarHeight, 44);
    EXPECT_FALSE(notch->systemVersion.empty());
    EXPECT_FALSE(notch->languages.empty());

    // What a profile writes, it reads back.
    EXPECT_EQ(DeviceProfile::fromJSON(notch->toJSON()), notch);

    // A name is not a path: separators and a leading dot are refused, even when the last part
    // names an existing profile.
    EXPECT_FALSE(DeviceProfile::named("../resources/profiles/phone-notch", &error));
    EXPECT_FALSE(DeviceProfile::named(".hidden"));
    EXPECT_FALSE(DeviceProfile::named("no-such-phone", &error));
    // The earlier refused name doesn't contain this text, so the message must come from the last
    // call.
    EXPECT_NE(error.find("no-such-phone"), std::string::npos);
}

TEST_F(DeviceProfileTest, BadProfilesAreRefusedWithAReason)
{
    struct Case {
        const char* json;
        const char* reason;
    };
    // Each reason is the quoted key expected in the message. For nested values it is the innermost
    // key, such as "top", and for a bad array element the array's key. Width and scale must be
    // above zero, whereas an inset may be zero but not negative.
    const Case cases[] = {
        { "[]", "object" },
        { R"({"name": 3})", "\"name\"" },
        { R"({"languages": "en"})", "\"languages\"" },
        { R"({"languages": ["en", 1]})", "\"languages\"" },
        { R"({"idiom": "watch"})", "\"idiom\"" },
        { R"({"screen": {"width": 0}})", "\"width\"" },
        { R"({"screen": {"scale": -2}})", "\"scale\"" },
        { R"({"screen": {"safeAreaInsets": {"top": -1}}})", "\"top\"" },
        { R"({"screen": {"safeAreaInsets": 4}})", "\"safeAreaInsets\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Fresh for each case, so a message from the previous one can't satisfy the check.
        std::string error;
        EXPECT_FALSE(DeviceProfile::fromJSON(base::parseJSON(c.json), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Missing keys keep the built-in values.
    auto partial = DeviceProfile::fromJSON(base::parseJSON(R"({"identifier": "tablet", "idiom": "pad",
        "screen": {"width": 768, "height": 1024}})"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->idiom, InterfaceIdiom::Pad);
    // The "screen" object is present but has no scale, so defaults fill in key by key and not only
    // for whole missing objects.
    EXPECT_EQ(partial->scale, 2);

    xqtest::TemporaryDirectory dir;
    std::string path = base::FileUtils::joinPath(dir.path(), "broken.json");
    // The write must succeed, so that the load below fails on the content and not on a missing
    // file.
    ASSERT_TRUE(base::FileUtils::writeAtomically(path, std::string_view("{ not json")));
    std::string error;
    EXPECT_FALSE(DeviceProfile::load(path, &error));
    EXPECT_NE(error.find("JSON"), std::string::npos);
}

TEST_F(DeviceProfileTest, ScreenFollowsProfileAndOrientation)
{
    Screen& screen = Screen::main();
    EXPECT_EQ(screen.bounds(), Rect(0, 0, 375, 667));
    EXPECT_EQ(screen.scale(), 2);
    // The built-in profile has no insets of its own; the top 20 is the status bar's height.
    EXPECT_EQ(screen.safeAreaInsets(), (EdgeInsets { 20, 0, 0, 0 }));
    EXPECT_EQ(Application::shared().statusBarFrame(), Rect(0, 0, 375, 20));

    // Created without a frame, so it follows the screen through every change below.
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    screen.setProfile(*DeviceProfile::named("phone-notch"));
    EXPECT_EQ(screen.scale(), 3);
    // The window is already visible and is resized by the profile change itself, with no layout
    // call.
    EXPECT_EQ(window->frame(), Rect(0, 0, 375, 812));

    Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(screen.bounds(), Rect(0, 0, 812, 375));
    EXPECT_EQ(window->frame(), Rect(0, 0, 812, 375));
    // In landscape the 44 points apply to both sides, the bottom inset is 21 instead of 34, and
    // the top is zero, matching the empty status bar frame.
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets { 0, 44, 21, 44 }));
    EXPECT_EQ(Application::shared().statusBarFrame(), Rect());

    Application::shared().setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown);
    // Upside down, both ends get 44, so the bottom no longer has the 34 of upright portrait.
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets { 44, 0, 44, 0 }));

    // A window of its own size keeps it.
    auto small = std::make_shared<Window>(Rect(0, 0, 100, 100));
    // Shown before the profile changes, so it is a live window that the switch could have resized.
    small->setHidden(false);
    screen.setProfile(DeviceProfile::builtIn());
    EXPECT_EQ(small->frame(), Rect(0, 0, 100, 100));
}
