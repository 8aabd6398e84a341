#pragma once

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/components/basic/media/QNTAudioComponent.h"
#include "native/components/basic/media/QNTVideoComponent.h"
#include "native/components/basic/media/QNTVideoView.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/ViewControllerPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace mediapagetest {

// A native page of a widget shown in a window controller, with the suite's media in the widget's
// folder: "clip.avi" (3 s of the test pattern, 160 x 120) and "tone.wav" (2 s). Sound goes to a
// fakesink. Real playback runs in real time while the run loop's manual clock follows it in
// steps of 0.1 s, so that the players' one-second time observer ticks as playback goes on.
class MediaPageTest : public xqtest::ComponentPageTest {
protected:
    MediaPageTest() { setenv("XQ_AUDIO_SINK", "fakesink", 1); }
    ~MediaPageTest() override
    {
        if (m_page)
            eval("els.body && els.body.destroy && 0");
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
    }

    void loadBody(const std::string& build)
    {
        if (!m_window) {
            std::string folder = m_directory.file("W1");
            xqtest::writeFiles(folder, { { "config.xml", xqtest::widgetConfigXML("W1", "Native", "") } });
            m_widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
            ASSERT_TRUE(m_widget);
            std::string clip = moduletest::clipFixture("native-media-clip.avi", 3);
            std::string tone = moduletest::toneFixture("native-media-tone.wav", 2);
            ASSERT_FALSE(clip.empty()) << "no clip (gst-launch-1.0 missing?)";
            ASSERT_FALSE(tone.empty());
            ASSERT_TRUE(base::FileUtils::copy(clip, folder + "/clip.avi"));
            ASSERT_TRUE(base::FileUtils::copy(tone, folder + "/tone.wav"));
            m_host = std::make_shared<xqtest::ViewControllerPageWindow>();
            // A window of the whole screen, which turns with the interface.
            m_window = std::make_shared<ui::Window>();
            showPageInWindow(m_host, m_window, m_widget);
        }
        ComponentPageTest::loadBody(build);
        frame();
    }

    // Lets playback and the run loop go on for `seconds` of real time, the manual clock
    // following, until `condition` holds; whether it did.
    bool playUntil(const std::function<bool()>& condition, double seconds = 60)
    {
        for (int step = 0; step < seconds * 10; ++step) {
            if (condition())
                return true;
            base::RunLoop::main().runUntil(condition, 0.1);
            m_clock.advance(0.1);
        }
        return condition();
    }
    // The names of the recorded events, in order, as one text: "play,timeupdate,...".
    std::string eventNames()
    {
        return eval("events.map(function (e) { return e[1]; }).join(',')").get<std::string>();
    }
    bool hasEvent(const std::string& name)
    {
        return eval("events.some(function (e) { return e[1] === '" + name + "'; })").get<bool>();
    }
    bool waitForEvent(const std::string& name, double seconds = 60)
    {
        return playUntil([&] { return hasEvent(name); }, seconds);
    }
    // The detail of the last recorded event of that name (null when none).
    base::Value lastDetail(const std::string& name)
    {
        return base::Value::parse(eval("JSON.stringify(events.filter(function (e) { return e[1] === '" + name
            + "'; }).map(function (e) { return e[2]; }).pop() || null)")
                                      .get<std::string>());
    }
    std::shared_ptr<QNTVideoComponent> video(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTVideoComponent>(component(id));
    }
    std::shared_ptr<QNTAudioComponent> audio(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTAudioComponent>(component(id));
    }
    // Runs the clock on by `seconds` (animations, transitions), a frame after.
    void settle(double seconds = 0.6)
    {
        m_clock.advance(seconds);
        frame();
    }

    // The controller a full-screen video is presented over.
    std::shared_ptr<xqtest::ViewControllerPageWindow> m_host;
    std::shared_ptr<ui::Window> m_window;
};

// Every event a media element reports.
inline const char* const kMediaEvents
    = "['loadedmetadata', 'canplay', 'play', 'pause', 'timeupdate', 'waiting', 'progress', 'ended', 'error']";

} // namespace mediapagetest
