// screenCapture of the page, its window and the screen, and openVideo playing a movie full screen
// over the page's window, in the element suites' key window.

#include "tests/XQEngine/operations/interface/InterfaceTestPage.h"
#include "tests/platform/media/MediaClips.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/operations/XQVideoPlayerController.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <cstdlib>

namespace interfaceops {
namespace {

    class KIVWindowMediaTest : public InterfaceTest {
    protected:
        KIVWindowMediaTest() { setenv("XQ_AUDIO_SINK", "fakesink", 1); }
        const Answer& call(const std::string& name, base::Value param)
        {
            auto context = this->context(name, std::move(param));
            XQRuntime::invokeMethod(*kiv, "jsmethod_" + name + ":", XQValue(context));
            return answers().back();
        }
        // The pixel size of the captured JPEG of a region.
        ui::Size captured(const std::string& region)
        {
            base::Value param { { "destinationType", "base64" } };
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
        EXPECT_EQ(captured(""), (ui::Size { page.width * scale, page.height * scale }));
        EXPECT_EQ(captured("window"), (ui::Size { windowArea.width * scale, windowArea.height * scale }));
        EXPECT_EQ(captured("screen"), (ui::Size { screen.width * scale, screen.height * scale }));
    }

    TEST_F(KIVWindowMediaTest, OpenVideoPlaysFullScreenOverThePage)
    {
        std::string clip = *XQPathResolver::getPathWithXQSchemeURL("cache://movie.avi");
        ASSERT_TRUE(mediatest::makeTestClip(clip, 1));
        size_t before = answers().size();
        auto context = this->context("openVideo", base::Value { { "url", "cache://movie.avi" } });
        XQRuntime::invokeMethod(*kiv, "jsmethod_openVideo:", XQValue(context));
        EXPECT_EQ(answers().size(), before) << "no answer on success";
        settle();
        auto player
            = std::dynamic_pointer_cast<XQVideoPlayerController>(controller->presentedViewController());
        ASSERT_TRUE(player);
        EXPECT_EQ(player->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
        EXPECT_EQ(player->uri(), "file://" + clip);
        ASSERT_TRUE(
            base::RunLoop::main().runUntil([&] { return player->videoView()->image() != nullptr; }, 60));
        EXPECT_EQ(player->videoView()->image()->pixelWidth(), 160);
        player->player().stop();
        controller->dismissViewController(false);
    }

} // namespace
} // namespace interfaceops
