// The IDE connection scanner reached as the user reaches it: the application launched in
// development mode, the IDE service's status button tapped, "扫码连接" chosen in its alert. Then
// the camera permission refused (the settings alert), or granted with the camera showing the
// IDE's code (read, connected, closed) or a picture without a code (nothing reported, scanning
// goes on until the user cancels, which stops the camera).

#include "tests/XQEngine/app/ide/SourceEngineResources.h"
#include "tests/XQEngine/app/startup/StartupTestSupport.h"

#include "XQEngine/app/XQIDESyncManager.h"
#include "XQEngine/app/XQQRViewController.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQFloatBox.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "platform/base/Locale.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/platform/media/QRCodePictures.h"
#include "tests/support/FakeIDEServer.h"
#include "tests/support/HookScope.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include "XQEngine/widget/XQEngineResource.h"

#include "tests/support/Waiting.h"
#include <filesystem>
#include <system_error>

namespace {

using xqtest::runFor;
using xqtest::waitFor;

using idetest::linkEngineResources;

class IDEScannerTest : public startuptest::StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped())
            return;
        base::Locale::setPreferredLanguages({ "zh-Hans-CN" });
        XQIDESyncManager::resetForTesting();
        XQAlertController::resetForTesting();
        XQPreference::preference()->removeObjectForKey("ideIP");
        XQPreference::preference()->removeObjectForKey("idePort");
        XQEngine::engine()->configuration()->setEnableWifiSync(true);
        device::SimulatedDevice::shared().reset();
        writeMainWidget();
    }

    void TearDown() override
    {
        if (m_scanner)
            m_scanner->stopScan();
        m_scanner.reset();
        XQIDESyncManager::resetForTesting();
        XQAlertController::resetForTesting();
        XQEngine::engine()->configuration()->setEnableWifiSync(false);
        device::SimulatedDevice::shared().reset();
        base::Locale::setPreferredLanguages(m_languages);
        XQEngineResource::resetForTesting();
        StartupTest::TearDown();
    }

    // Moves the manual clock on in small steps (animations, delays, the alert queue).
    void pass(double seconds)
    {
        for (double passed = 0; passed < seconds; passed += 0.05)
            m_clock.advance(0.05);
    }

    std::shared_ptr<ui::ViewController> rootController() const
    {
        return m_delegate && m_delegate->window() ? m_delegate->window()->rootViewController() : nullptr;
    }

    // Launches, lets the IDE service start, taps its status button and "扫码连接"; the scanner.
    std::shared_ptr<XQQRViewController> openScanner()
    {
        EXPECT_TRUE(linkEngineResources(m_scope));
        start();
        EXPECT_TRUE(waitForRootPage());
        pass(1.6); // the IDE service starts 1.5 s after launch
        auto manager = XQIDESyncManager::sharedManager();
        EXPECT_TRUE(manager->floatBox());
        if (!manager->floatBox())
            return nullptr;
        manager->floatBox()->floatBtnClicked();
        pass(0.5);
        auto alert = XQAlertController::topAlert();
        EXPECT_TRUE(alert);
        if (!alert)
            return nullptr;
        EXPECT_EQ(alert->title(), "WiFi真机同步配置");
        EXPECT_TRUE(alert->triggerAction("扫码连接"));
        pass(1);
        auto root = rootController();
        auto container
            = std::dynamic_pointer_cast<KIVWidgetContainer>(root ? root->presentedViewController() : nullptr);
        EXPECT_TRUE(container) << "the scanner comes in a widget container over the root";
        if (!container)
            return nullptr;
        EXPECT_EQ(container->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
        m_scanner = std::dynamic_pointer_cast<XQQRViewController>(container->topViewController());
        EXPECT_TRUE(m_scanner);
        if (m_scanner) {
            EXPECT_TRUE(m_scanner->onlyFromCamera());
            EXPECT_FALSE(m_scanner->navigationItem()->rightBarButtonItem()) << "no album button";
        }
        return m_scanner;
    }

    // Waits (real time, the clock moving on meanwhile) until the scanner is gone from the screen.
    bool waitUntilClosed()
    {
        return waitFor([&] {
            m_clock.advance(0.05);
            auto root = rootController();
            return root && !root->presentedViewController();
        });
    }

    void cameraShows(const std::string& path)
    {
        device::SimulatedDevice::shared().camera().setFeedFile(path);
    }

    std::vector<std::string> m_languages = base::Locale::preferredLanguages();
    xqtest::TemporaryDirectory m_pictures;
    std::shared_ptr<XQQRViewController> m_scanner;
    std::vector<std::string> m_toasts;
    xqtest::HookScope<void(const std::string&)> m_toast { XQIDESyncManager::showToast(),
        [this](const std::string& text) { m_toasts.push_back(text); } };
};

TEST_F(IDEScannerTest, RefusedCameraOffersTheSettingsAndSetsUpNoCapture)
{
    device::SimulatedDevice::shared().permissions().setState(
        device::Resource::Camera, device::PermissionState::Denied);
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(waitFor([&] {
        m_clock.advance(0.05);
        auto alert = XQAlertController::topAlert();
        return alert && alert->message() == "请在'设置-隐私-相机'选项中，允许应用访问你的相机";
    }));
    auto alert = XQAlertController::topAlert();
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "取消");
    EXPECT_EQ(alert->actions()[1]->title(), "前往");
    EXPECT_FALSE(scanner->session());
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_FALSE(scanner->imageView()) << "no scan view without the camera";

    EXPECT_TRUE(alert->triggerAction("前往"));
    pass(0.5);
    const auto& opened = ui::Application::shared().openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "app-settings:");
    // The screen stays, without camera, until the user cancels it.
    EXPECT_TRUE(rootController()->presentedViewController());
    EXPECT_FALSE(scanner->session());
    scanner->navigationItem()->leftBarButtonItem()->trigger();
    EXPECT_TRUE(waitUntilClosed());
}

TEST_F(IDEScannerTest, TheIDECodeInTheCameraConnectsTheLinkAndClosesTheScanner)
{
    xqtest::FakeIDEServer ide;
    ASSERT_TRUE(ide.isListening());
    std::string code = m_pictures.file("ide-code.png");
    std::string port = std::to_string(ide.port());
    ASSERT_TRUE(mediatest::writeQRCodePicture(code, "{\"ips\": [\"127.0.0.1\"], \"port\": " + port + "}"));
    cameraShows(code);

    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    // Never asked before: the user was asked (and allowed it).
    EXPECT_EQ(device::SimulatedDevice::shared().permissions().askedCount(device::Resource::Camera), 1);
    auto manager = XQIDESyncManager::sharedManager();
    // The code is read from the camera's frames and handed to the link, which connects.
    ASSERT_TRUE(waitFor([&] {
        m_clock.advance(0.05);
        return manager->isLinkOpen();
    }));
    EXPECT_EQ(manager->serverIp(), "127.0.0.1");
    EXPECT_EQ(manager->serverPort(), int64_t(ide.port()));
    EXPECT_EQ(ide.connectionCount(), 1u);
    EXPECT_EQ(stringValueOf(XQPreference::preference()->objectForKey("ideIP"), ""), "127.0.0.1");
    // The device information arrives at the IDE over the new link.
    ASSERT_TRUE(waitFor([&] { return !ide.receivedWithoutHeartbeats().empty(); }));

    // Connected: the scanner closes, and its camera stops.
    ASSERT_TRUE(waitUntilClosed());
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_FALSE(scanner->session()->isRunning());
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_TRUE(m_toasts.empty());
    EXPECT_FALSE(XQAlertController::topAlert());
}

TEST_F(IDEScannerTest, APictureWithoutACodeKeepsScanningUntilTheUserCancels)
{
    std::string scene = m_pictures.file("scene.png");
    ASSERT_TRUE(mediatest::writePictureWithoutCode(scene));
    cameraShows(scene);

    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(
        waitFor([&] { return scanner->metadataOutput() && scanner->metadataOutput()->framesRead() >= 5; }));
    EXPECT_TRUE(scanner->isScanning());
    EXPECT_TRUE(scanner->session()->isRunning());
    EXPECT_FALSE(XQAlertController::topAlert()) << "nothing is reported";
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_EQ(XQIDESyncManager::sharedManager()->serverPort(), 0);
    // The screen as the user sees it, for a look. The bar is see-through, hairline included: the
    // camera's picture runs on under it, as it is just below it.
    EXPECT_TRUE(ui::Renderer::writeScreenPNG(std::string(XQ_BINARY_DIR) + "/qr-scanner-screen.png"));
    auto screen = ui::Renderer::renderScreen(2);
    ASSERT_TRUE(screen);
    const auto& bar = scanner->navigationController()->navigationBar();
    ui::Rect barFrame = bar->convertRectToView(bar->bounds(), nullptr);
    for (double x : { 2.0, 20.0, 45.0, 100.0, 200.0 }) {
        SCOPED_TRACE(x);
        auto hairline = screen->pixel(int(x * 2), int(barFrame.maxY() * 2));
        auto below = screen->pixel(int(x * 2), int((barFrame.maxY() + 4) * 2));
        auto inBar = screen->pixel(int(x * 2), int((barFrame.maxY() - 4) * 2));
        EXPECT_NEAR(hairline.r, below.r, 2);
        EXPECT_NEAR(hairline.g, below.g, 2);
        EXPECT_NEAR(hairline.b, below.b, 2);
        EXPECT_NEAR(inBar.r, below.r, 2);
        EXPECT_NEAR(inBar.b, below.b, 2);
    }

    // The cancel button closes the screen; the camera stops with it.
    scanner->navigationItem()->leftBarButtonItem()->trigger();
    ASSERT_TRUE(waitUntilClosed());
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_FALSE(scanner->session()->isRunning());
    uint64_t frames = scanner->session()->frameCount();
    runFor(0.5);
    EXPECT_EQ(scanner->session()->frameCount(), frames);
}

} // namespace
