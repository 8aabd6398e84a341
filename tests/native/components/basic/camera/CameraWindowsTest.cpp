// The camera on a native page of the launched application, following its window as the engine
// moves it: another window opened over the camera's stops the capture and closing that window
// starts it again; closing the camera's own window stops it for good; the home key (the program's
// trip to the background and back) stops the capture, tells the page "stop" once, and starts the
// capture again on the return. Leaving the window tells the page nothing: "stop" is the
// background's event. The windows are opened and closed by the page's own script through kiv.

#include "native/components/basic/camera/QNTCameraComponent.h"
#include "native/components/basic/camera/QNTCameraView.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageView.h"
#include "tests/XQEngine/app/startup/StartupTestSupport.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/host/DeviceKeys.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

// A native page holding one camera "cam" whose events land in the page's `heard`.
constexpr const char* cameraWindowsPage = R"page(
window.heard = [];
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    var cam = document.createElement('camera', { id: 'cam', style: 'width: 300px; height: 400px' });
    ['initdone', 'scancode', 'stop', 'error'].forEach(function (name) {
        cam.addEventListener(name, function () { heard.push(name); });
    });
    body.appendChild(cam);
    document.contentLoaded();
});
)page";

// A native page of nothing but a colour, to cover the camera's.
constexpr const char* cameraWindowsCoverPage = R"page(
page.onStart(function () {
    document.createElement('body', { style: 'width: 375px; height: 600px; background-color: #3060c0' });
    document.contentLoaded();
});
)page";

class CameraWindowsTest : public startuptest::StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped())
            return;
        device::SimulatedDevice::shared().reset();
        // The engine bundle as the program has it: the resources of the source tree and the
        // scripts of the build (the pages' bridge, the native page framework).
        std::string engineBundle = m_scope.bundlePath() + "/Engine.bundle";
        std::filesystem::create_directories(engineBundle);
        for (const std::string& from :
            { std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle", std::string(XQ_ENGINE_SCRIPTS_DIR) }) {
            for (const auto& entry : std::filesystem::directory_iterator(from))
                std::filesystem::create_symlink(
                    entry.path(), engineBundle + "/" + entry.path().filename().string());
        }
        XQEngineResource::resetForTesting();
        QNTFileManager::defaultManager()->resetForTesting();
        // The start page is the camera's, unless a test opens it in a window of its own.
        writeMainWidget();
        writeBundleFile("widget/camera.qnt", cameraWindowsPage);
        writeBundleFile("widget/cover.qnt", cameraWindowsCoverPage);
    }
    void TearDown() override
    {
        m_cameraWindow.reset();
        m_session.reset();
        StartupTest::TearDown();
        QNTFileManager::defaultManager()->resetForTesting();
        XQEngineResource::resetForTesting();
        device::SimulatedDevice::shared().reset();
    }

    // The main widget's start page: `start`.
    void startWith(const std::string& start)
    {
        widgettest::writeWidget(m_scope.bundlePath() + "/widget",
            widgettest::config(
                "A6000000000009", "<content src=\"" + start + "\"/>\n<access origin=\"*\"/>\n"));
        {
            widgettest::CapturedAlerts quiet;
            XQWgtManager::manager().refreshMainWidget();
        }
        ASSERT_TRUE(this->start());
    }

    // Turns the clock while the real loop runs (window operations wait on it), until `condition`.
    bool turnUntil(const std::function<bool()>& condition)
    {
        return xqtest::pollUntil([&] {
            m_clock.advance(0.1);
            return condition();
        });
    }

    // The windows of the main container, the start page's first.
    std::vector<std::shared_ptr<XQWebViewController>> windows() const
    {
        std::vector<std::shared_ptr<XQWebViewController>> found;
        if (auto container = rootContainer()) {
            for (const auto& controller : container->viewControllers())
                if (auto window = std::dynamic_pointer_cast<XQWebViewController>(controller))
                    found.push_back(window);
        }
        return found;
    }
    static std::shared_ptr<QNTPageView> nativePage(const std::shared_ptr<XQWebViewController>& window)
    {
        auto page = window ? window->webView() : nullptr;
        return page ? std::dynamic_pointer_cast<QNTPageView>(page->nativeView()) : nullptr;
    }
    static std::shared_ptr<QNTCameraComponent> cameraOf(const std::shared_ptr<QNTPageView>& page)
    {
        if (!page || !page->componentManager())
            return nullptr;
        return std::dynamic_pointer_cast<QNTCameraComponent>(
            page->componentManager()->_componentForId("cam"));
    }
    // The session of the camera on that window's page, once its pipeline is built.
    std::shared_ptr<media::CaptureSession> waitForSession(const std::shared_ptr<XQWebViewController>& window)
    {
        std::shared_ptr<media::CaptureSession> session;
        turnUntil([&] {
            auto camera = cameraOf(nativePage(window));
            auto view = camera ? camera->cameraView() : nullptr;
            auto coordinator = view ? view->captureCoordinator() : nullptr;
            session = coordinator ? coordinator->captureSession() : nullptr;
            return session != nullptr;
        });
        return session;
    }
    // The page's own script; its answer as text.
    std::string run(const std::shared_ptr<XQWebViewController>& window, const std::string& script)
    {
        auto page = window ? window->webView() : nullptr;
        if (!page)
            return {};
        auto answer = evaluate(*page, script);
        return answer.is_string() ? answer.get<std::string>() : answer.dump();
    }
    std::string heard(const std::shared_ptr<XQWebViewController>& window)
    {
        return run(window, "JSON.stringify(heard)");
    }
    // The application launched on the camera's page, its capture running.
    void startOnTheCamera()
    {
        startWith("camera.qnt");
        ASSERT_TRUE(turnUntil([&] { return windows().size() == 1 && cameraOf(nativePage(windows()[0])); }));
        m_cameraWindow = windows()[0];
        m_session = waitForSession(m_cameraWindow);
        ASSERT_TRUE(m_session);
        ASSERT_TRUE(turnUntil([&] { return m_session->isRunning(); }));
    }
    static bool framesFlow(media::CaptureSession& session)
    {
        uint64_t frames = session.frameCount();
        return xqtest::waitFor([&] { return session.frameCount() > frames; });
    }

    std::shared_ptr<XQWebViewController> m_cameraWindow;
    std::shared_ptr<media::CaptureSession> m_session;
};

// The camera's window covered by another and uncovered again: the capture stops meanwhile, and
// the page hears nothing of it.
TEST_F(CameraWindowsTest, AWindowOverTheCameraStopsItsCaptureUntilItCloses)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheCamera());
    auto cameraWindow = m_cameraWindow;
    auto session = m_session;
    EXPECT_TRUE(framesFlow(*session));

    EXPECT_EQ(run(cameraWindow,
                  "kiv.openWin({ name: 'cover', url: 'cover.qnt', animation: { type: 'none' } }), 'asked'"),
        "asked");
    ASSERT_TRUE(turnUntil([&] { return windows().size() == 2; }));
    EXPECT_TRUE(turnUntil([&] { return !session->isRunning(); }));
    uint64_t frames = session->frameCount();
    xqtest::runFor(0.3);
    EXPECT_EQ(session->frameCount(), frames);

    run(windows()[1], "kiv.closeWin({ animation: { type: 'none' } }), 'asked'");
    ASSERT_TRUE(turnUntil([&] { return windows().size() == 1; }));
    EXPECT_TRUE(turnUntil([&] { return session->isRunning(); }));
    EXPECT_TRUE(framesFlow(*session));
    EXPECT_EQ(heard(cameraWindow), R"(["initdone"])");
}

// A camera in a window of its own: closing that window (the page goes) stops the capture.
TEST_F(CameraWindowsTest, ClosingTheCamerasWindowStopsItsCapture)
{
    startWith("cover.qnt");
    ASSERT_TRUE(turnUntil([&] { return windows().size() == 1 && nativePage(windows()[0]); }));
    run(windows()[0],
        "kiv.openWin({ name: 'camera', url: 'camera.qnt', animation: { type: 'none' } }), 'asked'");
    ASSERT_TRUE(turnUntil([&] { return windows().size() == 2; }));
    auto session = waitForSession(windows()[1]);
    ASSERT_TRUE(session);
    ASSERT_TRUE(turnUntil([&] { return session->isRunning(); }));

    run(windows()[0], "kiv.closeWin({ name: 'camera', animation: { type: 'none' } }), 'asked'");
    ASSERT_TRUE(turnUntil([&] { return windows().size() == 1; }));
    EXPECT_TRUE(turnUntil([&] { return !session->isRunning(); }));
    uint64_t frames = session->frameCount();
    xqtest::runFor(0.3);
    EXPECT_EQ(session->frameCount(), frames);
}

// The home key sends the launched application to the background and brings it back: the
// capture stops, the page hears "stop" once, and the capture runs again on the return.
TEST_F(CameraWindowsTest, TheHomeKeyStopsTheCaptureAndTellsThePageOnce)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheCamera());
    auto cameraWindow = m_cameraWindow;
    auto session = m_session;
    ASSERT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);

    host::DeviceKeys keys;
    keys.home(2);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(heard(cameraWindow), R"(["initdone","stop"])");
    uint64_t frames = session->frameCount();
    xqtest::runFor(0.3);
    EXPECT_EQ(session->frameCount(), frames);

    m_clock.advance(2.1);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(framesFlow(*session));
    EXPECT_EQ(heard(cameraWindow), R"(["initdone","stop"])");
}

} // namespace
