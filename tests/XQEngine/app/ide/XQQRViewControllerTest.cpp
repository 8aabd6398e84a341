// The connection scanner on the simulated camera: a code in the camera's picture connecting on
// its second address after a one-second pause (manual clock), the codes it cannot read, and the
// scan view as drawn.

#include "tests/XQEngine/app/ide/SourceEngineResources.h"
#include "tests/XQEngine/app/ide/IDETestSupport.h"

#include "XQEngine/app/XQQRViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "tests/platform/media/QRCodePictures.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include "XQEngine/widget/XQEngineResource.h"

#include <filesystem>
#include <system_error>

namespace {

using idetest::IDETest;
using xqtest::runFor;
using xqtest::waitFor;

using idetest::linkEngineResources;

class XQQRViewControllerTest : public IDETest {
protected:
    XQQRViewControllerTest() { device::SimulatedDevice::shared().reset(); }
    ~XQQRViewControllerTest() override
    {
        scanner->stopScan();
        device::SimulatedDevice::shared().reset();
        XQEngineResource::resetForTesting();
    }

    // What the camera sees from the next start of scanning on: a QR code of `text`.
    void showCode(const std::optional<std::string>& text)
    {
        std::string path = pictures.file("code-" + std::to_string(++m_pictures) + ".png");
        ASSERT_TRUE(text
                ? mediatest::writeQRCodePicture(path, *text)
                : mediatest::writeQRCodePicture(path, std::vector<unsigned char> { 0xc3, 0x28, 0xa0 }));
        device::SimulatedDevice::shared().camera().setFeedFile(path);
    }

    // Loads the scanner's view: it asks for the camera and, allowed, starts scanning.
    void open()
    {
        scanner->view();
        ASSERT_TRUE(waitFor([&] { return scanner->isScanning(); }));
        ASSERT_TRUE(scanner->session()->isRunning());
    }

    xqtest::TemporaryDirectory pictures;
    std::shared_ptr<XQQRViewController> scanner = std::make_shared<XQQRViewController>();

private:
    int m_pictures = 0;
};

TEST_F(XQQRViewControllerTest, ConnectsOnTheSecondAddressAfterAOneSecondPause)
{
    // 127.0.0.2 is on the loopback but nothing listens there: refused.
    showCode("{\"ips\": [\"127.0.0.2\", \"127.0.0.1\"], \"port\": " + std::to_string(ide.port()) + "}");
    open();
    ASSERT_TRUE(waitFor([&] { return scanner->isProgressShowing(); }));
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_FALSE(scanner->session()->isRunning());
    EXPECT_EQ(manager()->serverIp(), "127.0.0.2");
    ASSERT_TRUE(waitFor([&] { return !manager()->isSocketConnecting(); }));
    EXPECT_FALSE(manager()->isLinkOpen());
    // The pause: nothing is tried before the second is up.
    clock.advance(0.9);
    runFor(0.2);
    EXPECT_EQ(manager()->serverIp(), "127.0.0.2");
    EXPECT_EQ(ide.connectionCount(), 0u);
    EXPECT_TRUE(scanner->isProgressShowing());
    clock.advance(0.2);
    EXPECT_EQ(manager()->serverIp(), "127.0.0.1");
    ASSERT_TRUE(waitFor([&] { return manager()->isLinkOpen(); }));
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_EQ(ide.connectionCount(), 1u);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(XQQRViewControllerTest, UnreadableCodesAlertAndScanAgain)
{
    const std::optional<std::string> codes[] = {
        std::nullopt, // bytes that are no text
        "plain text",
        "[1, 2]",
        "4006381333931", // what an EAN-13 code holds: a bare number
        "{\"ips\": [], \"port\": 10000}",
        "{\"ips\": [\"10.0.0.1\"]}",
        "{\"port\": 10000}",
    };
    showCode(codes[0]);
    open();
    for (size_t index = 0; index < std::size(codes); ++index) {
        const auto& code = codes[index];
        ASSERT_TRUE(waitFor([&] { return !alerts.empty(); })) << code.value_or("(none)");
        ASSERT_EQ(alerts.size(), 1u) << code.value_or("(none)");
        EXPECT_EQ(alerts[0].message, "解析失败");
        EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "好" });
        EXPECT_FALSE(scanner->isScanning());
        EXPECT_FALSE(scanner->session()->isRunning());
        // The next code is in the picture when the tap on "好" starts scanning again.
        if (index + 1 < std::size(codes))
            showCode(codes[index + 1]);
        auto handler = alerts[0].handler;
        alerts.clear();
        handler(0);
        EXPECT_TRUE(scanner->isScanning());
    }
    EXPECT_EQ(manager()->serverPort(), 0);
}

TEST_F(XQQRViewControllerTest, FailingEveryAddressAlertsAndScansAgain)
{
    showCode("{\"ips\": [\"127.0.0.2\"], \"port\": \"" + std::to_string(ide.port()) + "\"}");
    open();
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].message, "连接失败");
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_TRUE(toasts.empty());
    alerts[0].handler(0);
    EXPECT_TRUE(scanner->isScanning());
    EXPECT_TRUE(scanner->session()->isRunning());
}

TEST_F(XQQRViewControllerTest, TheCameraStopsInTheBackgroundAndWhenTheScreenGoes)
{
    std::string scene = pictures.file("scene.png");
    ASSERT_TRUE(mediatest::writePictureWithoutCode(scene));
    device::SimulatedDevice::shared().camera().setFeedFile(scene);
    open();
    auto& centre = base::NotificationCenter::defaultCenter();
    centre.post(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_FALSE(scanner->session()->isRunning());
    centre.post(ui::ApplicationWillEnterForegroundNotification);
    EXPECT_TRUE(scanner->isScanning());
    EXPECT_TRUE(scanner->session()->isRunning());
    ASSERT_TRUE(waitFor([&] { return scanner->metadataOutput()->framesRead() >= 2; }));
    EXPECT_TRUE(alerts.empty());
    scanner->viewDidDisappear(false);
    EXPECT_FALSE(scanner->session()->isRunning());
    scanner->viewWillAppear(false);
    EXPECT_TRUE(scanner->session()->isRunning());
}

// A device without a camera: the session runs with no input and nothing is ever seen.
TEST_F(XQQRViewControllerTest, WithoutACameraNothingIsEverSeen)
{
    showCode("{\"ips\": [\"127.0.0.1\"], \"port\": 10000}");
    device::SimulatedDevice::shared().camera().setAvailable(false);
    scanner->view();
    ASSERT_TRUE(waitFor([&] { return scanner->isScanning(); }));
    EXPECT_FALSE(scanner->session()->isRunning());
    runFor(0.5);
    EXPECT_EQ(scanner->session()->frameCount(), 0u);
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_EQ(manager()->serverPort(), 0);
}

// The screen as drawn: the camera's picture stretched under a half-black dimming, clear in the
// scan square (300 points on the 375-point phone, 30 points above the centre) with its white
// border, the green line moving in it and the white hint under it.
TEST_F(XQQRViewControllerTest, TheScanViewShowsTheCameraThroughTheScanSquare)
{
    // The scan line's image comes from the engine's resources.
    ASSERT_TRUE(linkEngineResources(sandbox));
    std::string scene = pictures.file("scene.png");
    // A blue picture of another shape than the screen: the preview stretches it.
    ASSERT_TRUE(mediatest::writePlainPicture(scene, 0x2060c0, 200, 200));
    device::SimulatedDevice::shared().camera().setFeedFile(scene);
    open();
    ASSERT_TRUE(waitFor([&] { return scanner->preview()->contents() != nullptr; }));

    const ui::Rect bounds = scanner->view()->bounds();
    ASSERT_EQ(bounds.width(), 375);
    ASSERT_EQ(bounds.height(), 667);
    const ui::Rect square { 37.5, 333.5 - 150 - 30, 300, 300 };
    EXPECT_EQ(scanner->imageView()->frame(), square);
    EXPECT_EQ(scanner->preview()->frame(), bounds);
    // Centred in the camera's own landscape space.
    EXPECT_EQ(scanner->metadataOutput()->rectOfInterest(),
        (ui::Rect { (667 - 300) * 0.5 / 667, (375 - 300) * 0.5 / 375, 300.0 / 667, 300.0 / 375 }));
    // Laid out 20 points under the square at 20 points high, then fitted to its text about its
    // centre.
    EXPECT_EQ(scanner->hintLabel()->center().y, square.maxY() + 20 + 10);
    EXPECT_EQ(scanner->hintLabel()->frame().width(), 300);

    // A quarter into the line's two-second sweep (manual clock).
    clock.advance(0.5);
    auto image = ui::Renderer::render(*scanner->view(), 2);
    ASSERT_TRUE(image);
    ASSERT_TRUE(ui::Renderer::writePNG(image, std::string(XQ_BINARY_DIR) + "/qr-scan-view.png"));
    // Points to pixels at scale 2.
    auto at = [&](double x, double y) { return image->pixel(int(x * 2), int(y * 2)); };
    auto near = [](const ui::PixelRGBA& pixel, int r, int g, int b) {
        return std::abs(pixel.r - r) <= 3 && std::abs(pixel.g - g) <= 3 && std::abs(pixel.b - b) <= 3;
    };
    // Outside the square: the picture half dimmed; inside: the picture itself.
    EXPECT_TRUE(near(at(10, 100), 0x10, 0x30, 0x60)) << int(at(10, 100).b);
    EXPECT_TRUE(near(at(10, 600), 0x10, 0x30, 0x60));
    EXPECT_TRUE(near(at(187, 330), 0x20, 0x60, 0xc0)) << int(at(187, 330).b);
    EXPECT_TRUE(near(at(40, 160), 0x20, 0x60, 0xc0));
    // The border, one point wide, white.
    EXPECT_TRUE(near(at(37.75, 300), 0xff, 0xff, 0xff));
    EXPECT_TRUE(near(at(200, 153.75), 0xff, 0xff, 0xff));
    // The line: at a quarter of its way from 15 to 285 points down the square, "#00d04e" (the
    // image's soft edges let some of the picture through).
    double lineY = square.y() + 15 + (285 - 15) * 0.25;
    bool green = false;
    for (double y = lineY - 3; y <= lineY + 3; y += 0.5)
        green = green || (at(187, y).g >= 0xa0 && at(187, y).r < 0x30 && at(187, y).b < 0x90);
    EXPECT_TRUE(green);
    // Off the line the square shows the picture again.
    EXPECT_TRUE(near(at(187, lineY + 40), 0x20, 0x60, 0xc0));
    // The hint: white text on the dimmed picture under the square.
    int white = 0;
    const ui::Rect hint = scanner->hintLabel()->frame();
    for (double x = hint.minX(); x < hint.maxX(); x += 0.5) {
        for (double y = hint.minY(); y < hint.maxY(); y += 0.5)
            white += near(at(x, y), 0xff, 0xff, 0xff);
    }
    EXPECT_GT(white, 20);
}

} // namespace
