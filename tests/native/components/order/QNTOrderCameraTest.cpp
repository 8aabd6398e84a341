// The camera reaches the same page in every order of the page's calls: its preview of the
// simulated device's camera (a still picture as its feed), its attributes and its "initdone".

#include "native/components/basic/camera/QNTCameraComponent.h"
#include "native/components/basic/camera/QNTCameraView.h"
#include "native/components/basic/camera/QNTCaptureSessionCoordinator.h"
#include "tests/native/components/order/OrderPageTest.h"

#include "platform/device/SimulatedDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/Image.h"

#include <cairo.h>

namespace {

class CameraOrderTest : public xqtest::OrderPageTest {
protected:
    CameraOrderTest() { resetCameraDevice(); }
    ~CameraOrderTest() override { resetCameraDevice(); }
    static void resetCameraDevice()
    {
        auto& device = device::SimulatedDevice::shared();
        device.camera().reset();
        device.microphone().reset();
        device.permissions().reset();
    }
};

} // namespace

TEST_F(CameraOrderTest, ACameraShowingItsFeed)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "camera";
    scenario.attributes = "{ 'device-position': 'back', flash: 'off', style: 'width: 300px; height: 400px' }";
    scenario.earlierAttributes = "{ 'device-position': 'front', flash: 'on' }";
    // "initdone" comes when the pipeline is ready, in real time: before or after the page's build
    // ends, so it is not among the events compared.
    scenario.listen = { "error" };
    scenario.prepare = [](xqtest::OrderPageTest& test) {
        auto image = ui::Image::create(90, 160);
        cairo_t* cr = cairo_create(image->cairoSurface());
        cairo_set_source_rgb(cr, 0.8, 0.2, 0.2);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(image->cairoSurface());
        std::string feed = test.widgetFile("feed.png");
        image->writePNG(feed);
        device::SimulatedDevice::shared().camera().setFeedFile(feed);
    };
    // The pipeline starts with the view and shows the feed in its own time.
    scenario.ready = [](xqtest::OrderPageTest& test) {
        auto camera = std::dynamic_pointer_cast<QNTCameraComponent>(test.component("c"));
        auto coordinator
            = camera && camera->cameraView() ? camera->cameraView()->captureCoordinator() : nullptr;
        return coordinator && coordinator->captureSession()
            && coordinator->captureSession()->frameCount() >= 3;
    };
    expectOrdersAgree(scenario, "camera");
}
