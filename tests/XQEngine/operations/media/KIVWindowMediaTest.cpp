// screenCapture of the page, its window and the screen, in the element suites' key window.

#include "tests/XQEngine/operations/interface/InterfaceTestPage.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/Image.h"

#include <cstdlib>

namespace interfaceops {
namespace {

    // Drives the kiv object's screenCapture through the runtime and checks only the pixel size of
    // the picture that comes back, not its content. The test asks for one region at a time; each
    // request goes out by selector, and the base64 answer is decoded to an image and measured.
    class KIVWindowMediaTest : public InterfaceTest {
    protected:
        // The last argument replaces a value already set, and the variable outlives the test.
        KIVWindowMediaTest() { setenv("XQ_AUDIO_SINK", "fakesink", 1); }
        const Answer& call(const std::string& name, base::Value param)
        {
            auto context = this->context(name, std::move(param));
            XQRuntime::invokeMethod(*kiv, "jsmethod_" + name + ":", XQValue(context));
            // Read with no wait, so the method must have answered by the time invokeMethod
            // returns.
            return answers().back();
        }
        // The pixel size of the captured JPEG of a region.
        ui::Size captured(const std::string& region)
        {
            base::Value param { { "destinationType", "base64" } };
            // An empty region leaves the key out, which tests the default.
            if (!region.empty())
                param["region"] = region;
            const Answer& answer = call("screenCapture", param);
            if (!answer.ret)
                return {};
            auto bytes = dataFromBase64String(answer.ret->value("base64Data", std::string()));
            auto image = bytes ? ui::Image::fromData(*bytes) : nullptr;
            return image ? ui::Size { double(image->pixelWidth()), double(image->pixelHeight()) }
                         : ui::Size {};
        }
    };

    TEST_F(KIVWindowMediaTest, ScreenCaptureRegions)
    {
        double scale = ui::Screen::main().scale();
        ui::Size page = pageView->bounds().size;
        ui::Size windowArea = controller->view()->bounds().size;
        ui::Size screen = window->bounds().size;
        // Bounds are scaled to pixels: at scale 2, 320 x 480 must give 640 x 960.
        EXPECT_EQ(captured(""), (ui::Size { page.width * scale, page.height * scale }));
        EXPECT_EQ(captured("window"), (ui::Size { windowArea.width * scale, windowArea.height * scale }));
        EXPECT_EQ(captured("screen"), (ui::Size { screen.width * scale, screen.height * scale }));
    }

} // namespace
} // namespace interfaceops
