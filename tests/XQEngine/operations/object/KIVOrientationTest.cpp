// The orientation rules of widget controllers, in the platform's mask numbering that the
// application delegate and pages speak (bit n for orientation n): the table of flags, devices and
// declared orientations, and the one conversion to the toolkit's masks.

#include "XQEngine/widget/XQOrientation.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQOrientationMask.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace kivobject {
namespace {

    using ui::InterfaceOrientation;

    const char* const allFour[]
        = { "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
              "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft" };

    // Device profile, application and declared orientations all lie outside the controllers, so
    // each test sets what it needs and the fixture clears the shared screen and application
    // afterwards.
    class OrientationTest : public testing::Test {
    protected:
        OrientationTest() { ui::Application::shared().resetForTesting(); }
        ~OrientationTest() override
        {
            ui::Screen::main().resetProfile();
            ui::Application::shared().resetForTesting();
        }

        // Replaces the whole information dictionary, which is why the bundle identifier is written
        // again each time. An empty argument leaves the key in place with an empty list, unlike
        // the last test, which leaves the key out.
        void declare(const std::vector<std::string>& orientations)
        {
            base::Value list = base::Value::array();
            for (const auto& name : orientations)
                list.push_back(name);
            sandbox.setInfo(base::Value {
                { "CFBundleIdentifier", "com.xq.tests" }, { "UISupportedInterfaceOrientations", list } });
        }
        // Starts from the built-in profile each time, so a call without a notch undoes an earlier
        // one with it. The notch case changes the status bar height and the safe area together.
        void useDevice(ui::InterfaceIdiom idiom, bool notch)
        {
            ui::DeviceProfile profile = ui::DeviceProfile::builtIn();
            profile.idiom = idiom;
            if (notch) {
                profile.statusBarHeight = 44;
                profile.safeAreaInsets = { 44, 0, 34, 0 };
            }
            ui::Screen::main().setProfile(profile);
        }
        // Controllers answer in the toolkit's masks; converting here lets the tables use the
        // platform's numbers. It takes a controller, unlike XQOrientationMask::maskOf, which turns
        // one orientation into its bit.
        static unsigned maskOf(const XQOrientationController& controller)
        {
            return XQOrientationMask::fromToolkit(controller.supportedInterfaceOrientations());
        }

        xqtest::SandboxScope sandbox;
    };

    TEST_F(OrientationTest, MasksConvertInOnePlace)
    {
        // Orientation n gives 1 shifted left by n: 1 gives 2 and 4 gives 16. Orientation 0 means
        // none and gives an empty mask, not bit 0.
        EXPECT_EQ(XQOrientationMask::maskOf(1), 2u);
        EXPECT_EQ(XQOrientationMask::maskOf(4), 16u);
        EXPECT_EQ(XQOrientationMask::maskOf(0), 0u);
        // The four orientations are the bits 2, 4, 8 and 16. All of them make 30, leaving out
        // upside down (4) makes 26, and the two landscapes make 8 + 16 = 24.
        EXPECT_EQ(XQOrientationMask::toToolkit(30), unsigned(ui::InterfaceOrientationMaskAll));
        EXPECT_EQ(XQOrientationMask::toToolkit(26), unsigned(ui::InterfaceOrientationMaskAllButUpsideDown));
        EXPECT_EQ(XQOrientationMask::toToolkit(24), unsigned(ui::InterfaceOrientationMaskLandscape));
        EXPECT_EQ(XQOrientationMask::fromToolkit(
                      ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskPortraitUpsideDown),
            6u);
        // Going to the toolkit and back must lose no bit, since the application delegate and pages
        // see only the platform's numbers.
        EXPECT_EQ(XQOrientationMask::fromToolkit(XQOrientationMask::toToolkit(30)), 30u);
    }

    // The answers of a controller for its flags, on a phone and a tablet that declare all four
    // orientations.
    TEST_F(OrientationTest, ControllerMaskTable)
    {
        // With everything declared, no row is limited by the declarations, and the masks show the
        // effect of the flags and the device alone.
        declare({ std::begin(allFour), std::end(allFour) });
        struct Case {
            const char* what;
            ui::InterfaceIdiom idiom;
            std::optional<InterfaceOrientation> orientation;
            bool autorotate;
            bool portraitRotation;
            bool landscapeRotation;
            unsigned mask;
        };
        const auto phone = ui::InterfaceIdiom::Phone;
        const auto pad = ui::InterfaceIdiom::Pad;
        // Free rotation gives 26 on a phone and 30 on a tablet, the difference being upside down
        // (4). Likewise both portraits are 2 on a phone but 2 + 4 = 6 on a tablet. The last row
        // has autorotation off, yet having no orientation to hold to gives the same 26 as free
        // rotation.
        const Case cases[] = {
            { "free rotation, phone", phone, InterfaceOrientation::Portrait, true, false, false, 26 },
            { "free rotation, tablet", pad, InterfaceOrientation::LandscapeLeft, true, false, false, 30 },
            { "portrait fixed", phone, InterfaceOrientation::Portrait, false, false, false, 2 },
            { "landscape right fixed", phone, InterfaceOrientation::LandscapeRight, false, false, false, 8 },
            { "both portraits, phone", phone, InterfaceOrientation::Portrait, false, true, false, 2 },
            { "both portraits, tablet", pad, InterfaceOrientation::PortraitUpsideDown, false, true, false,
                6 },
            { "both landscapes", phone, InterfaceOrientation::LandscapeLeft, false, false, true, 24 },
            { "no orientation set, phone", phone, std::nullopt, false, false, false, 26 },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.what);
            // The device is set before the controller is made, and each row gets a new controller,
            // so no flag carries over from the row before.
            useDevice(entry.idiom, false);
            XQOrientationController controller;
            controller.setInterfaceOrientation(entry.orientation);
            controller.setAutorotate(entry.autorotate);
            controller.setAutorotatePortrait(entry.portraitRotation);
            controller.setAutorotateLandscape(entry.landscapeRotation);
            EXPECT_EQ(maskOf(controller), entry.mask);
        }
    }

    // A fixed orientation the application cannot use counts as none: upside down on a screen
    // with a sensor housing, or one the delegate's mask and the declarations leave out. Portrait
    // rotation does not apply to a landscape orientation.
    TEST_F(OrientationTest, UnsupportedFixedOrientationsRotateFreely)
    {
        declare({ std::begin(allFour), std::end(allFour) });
        useDevice(ui::InterfaceIdiom::Phone, true);
        EXPECT_FALSE(XQOrientation::supportInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
        XQOrientationController upsideDown;
        upsideDown.setInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown);
        // Holding to upside down would give 4; as the device cannot show it, the phone's free mask
        // of 26 comes out.
        EXPECT_EQ(maskOf(upsideDown), 26u);

        useDevice(ui::InterfaceIdiom::Phone, false);
        // Still a phone, only without the notch: it is the sensor housing that rules the
        // orientation out, not the kind of device.
        EXPECT_TRUE(XQOrientation::supportInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
        XQOrientationController landscape;
        landscape.setInterfaceOrientation(InterfaceOrientation::LandscapeRight);
        landscape.setAutorotatePortrait(true);
        landscape.setAutorotateLandscape(false);
        // Only landscape right (8) remains. The portrait flag adds nothing to a landscape
        // orientation, and the landscape flag that would add the other side (16) is off.
        EXPECT_EQ(maskOf(landscape), 8u);

        // The delegate allows portrait only and nothing is declared.
        declare({});
        // Installing returns the function that was there before, which the test puts back at its
        // end so that later tests do not run under a portrait-only mask.
        auto previous = XQOrientationMask::applicationMask().install(
            []() -> std::optional<unsigned> { return XQOrientationMask::portrait; });
        EXPECT_TRUE(XQOrientation::supportInterfaceOrientation(InterfaceOrientation::Portrait));
        EXPECT_FALSE(XQOrientation::supportInterfaceOrientation(InterfaceOrientation::LandscapeRight));
        // The controller that gave 8 above now gives 26 with no setter called in between, so
        // support is judged at each reading. The free mask is not cut down to the portrait that
        // the delegate allows.
        EXPECT_EQ(maskOf(landscape), 26u);
        XQOrientationMask::applicationMask().install(previous);
    }

    // A declaration of landscape left only starts there, with landscape rotation: mask 24. None
    // declared starts in portrait.
    TEST_F(OrientationTest, DeclaredOrientationsGiveTheInitialOne)
    {
        declare({ "UIInterfaceOrientationLandscapeLeft" });
        XQOrientationController landscape;
        // No setter has been called, so both the orientation and the landscape flag come from the
        // declaration, which has to be in place before the controller is made.
        EXPECT_EQ(landscape.interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
        EXPECT_TRUE(landscape.autorotateLandscape());
        // Landscape rotation covers both sides, 8 + 16, although only the left one is declared.
        EXPECT_EQ(maskOf(landscape), 24u);

        // Here the key is absent altogether. The controller falls back to portrait, and the
        // landscape flag stays off.
        sandbox.setInfo(base::Value { { "CFBundleIdentifier", "com.xq.tests" } });
        XQOrientationController portrait;
        EXPECT_EQ(portrait.interfaceOrientation(), InterfaceOrientation::Portrait);
        EXPECT_FALSE(portrait.autorotateLandscape());
        EXPECT_EQ(XQOrientationController::orientationFromName(""), std::nullopt);
    }

} // namespace
} // namespace kivobject
