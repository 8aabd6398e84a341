// Recording from a real page of a started engine, on the run loop's manual clock (a recording
// lasts what the clock advanced): each use gets a temporary file of its own, a second stopRecord
// converts nothing again, and stopping a long recording leaves the page's timers running.

#include "tests/XQEngine/operations/media/MediaFiles.h"
#include "tests/XQEngine/operations/services_page/KIVServicesPageFixture.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQPlayerManager.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"

#include <gtest/gtest.h>

namespace kivtest {
namespace {

    class KIVRecordPageTest : public KIVServicesPageFixture {
    protected:
        // Starts a recording and lets the microphone permission's answer come.
        void startRecording(const std::string& id, const base::Value& param)
        {
            callKiv(*m_page, id, "startRecord", param);
            ASSERT_TRUE(xqtest::waitFor([&] { return isRecording(); })) << answersOf(id).dump();
        }
        static bool isRecording()
        {
            for (const auto& weak : device::SimulatedDevice::shared().microphone().recordings()) {
                if (auto recording = weak.lock(); recording && recording->isRecording())
                    return true;
            }
            return false;
        }
    };

    TEST_F(KIVRecordPageTest, EachUseHasItsOwnFileAndASecondStopConvertsNothing)
    {
        // An AMR playback started in the same second as a default-path recording.
        std::string voice = XQPathResolver::getPathWithXQSchemeURL("fs://voice.amr").value_or("");
        ASSERT_TRUE(base::FileUtils::createDirectory(voice.substr(0, voice.rfind('/'))));
        mediatest::writeBytes(voice, mediatest::amrFile(100)); // two seconds
        startRecording("record", base::Value::object());
        callKiv(*m_page, "play", "startPlay", { { "path", "fs://voice.amr" } });
        ASSERT_TRUE(xqtest::waitFor([&] { return !XQPlayerManager::sharedManager().tmpWavPath().empty(); }));
        std::string playing = XQPlayerManager::sharedManager().tmpWavPath();
        m_clock.advance(2.5);
        callKiv(*m_page, "stop", "stopRecord", base::Value::object());
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("stop").size() == 1; }));
        base::Value stop = answersOf("stop");
        std::string path = stop[0]["ret"].value("path", std::string());
        EXPECT_EQ(stop[0]["ret"], (base::Value { { "path", path }, { "duration", 2 } }));
        EXPECT_EQ(path.rfind(XQPlayerManager::engineCacheDirectory() + "/", 0), 0u) << path;
        EXPECT_TRUE(path.ends_with(".amr")) << path;
        EXPECT_NE(playing, path + ".wav") << "the playback's copy is a file of its own";
        size_t bytes = mediatest::readBytes(path).size();
        EXPECT_EQ(bytes, 6u + 32u * 125u);

        // A second stop answers as a stop with no recording to convert and touches the file not.
        callKiv(*m_page, "again", "stopRecord", base::Value::object());
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("again").size() == 1; }));
        EXPECT_EQ(answersOf("again")[0]["err"], (base::Value { { "msg", "an error occurred" } }));
        EXPECT_EQ(mediatest::readBytes(path).size(), bytes);

        // A second default-path recording in the same second gets another name.
        startRecording("record2", { { "format", "wav" } });
        m_clock.advance(1);
        callKiv(*m_page, "stop2", "stopRecord", base::Value::object());
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("stop2").size() == 1; }));
        std::string second = answersOf("stop2")[0]["ret"].value("path", std::string());
        EXPECT_TRUE(second.ends_with(".wav")) << second;
        EXPECT_NE(XQPathResolver::normalizedPath(second.substr(0, second.size() - 4)),
            XQPathResolver::normalizedPath(path.substr(0, path.size() - 4)));
        EXPECT_TRUE(base::FileUtils::isFile(path));
        // WAVE: the second stop answers the recording's file again, as the first did.
        callKiv(*m_page, "again2", "stopRecord", base::Value::object());
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("again2").size() == 1; }));
        EXPECT_EQ(answersOf("again2")[0]["ret"], (base::Value { { "path", second }, { "duration", 1 } }));
        for (const char* id : { "record", "record2", "stop", "again", "stop2", "again2" })
            EXPECT_EQ(
                answersOf(id).size(), std::string(id) == "record" || std::string(id) == "record2" ? 0u : 1u)
                << id;
    }

    TEST_F(KIVRecordPageTest, StoppingALongRecordingLeavesThePageTimersRunning)
    {
        startRecording("record", { { "path", "fs://long.amr" } });
        // Ten minutes: 4.8 million samples to write, 30,000 frames to encode.
        m_clock.advance(600);
        evaluate(*m_page,
            "window.gap = 0; window.last = performance.now(); window.ticker = setInterval(function () {"
            " var now = performance.now(); gap = Math.max(gap, now - last); last = now; }, 10); 0");
        callKiv(*m_page, "stop", "stopRecord", base::Value::object());
        ASSERT_TRUE(xqtest::waitFor([&] { return answersOf("stop").size() == 1; }, 120));
        double gap = evaluate(*m_page, "clearInterval(ticker); gap").get<double>();
        RecordProperty("largestTimerGapMilliseconds", std::to_string(gap));
        std::printf("largest page timer gap while stopping a 10 min recording: %.1f ms\n", gap);
        EXPECT_LT(gap, 1000);
        base::Value stop = answersOf("stop");
        EXPECT_EQ(stop[0]["ret"]["duration"], 600) << stop.dump();
        EXPECT_EQ(answersOf("stop").size(), 1u);
    }

} // namespace
} // namespace kivtest
