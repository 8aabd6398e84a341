// Recording and playback through the kiv object on a recording page: the simulated microphone on
// the manual clock (a recording lasts what the clock advanced), sounds played unheard by
// GStreamer, answers from the background queue and the main loop awaited with generous limits.

#include "tests/XQEngine/operations/media/MediaFiles.h"
#include "tests/XQEngine/operations/media/MediaOperationTestSupport.h"

#include "XQEngine/operations/XQKIVMediaOperation.h"
#include "XQEngine/operations/XQPlayerManager.h"
#include "XQEngine/operations/XQRecorderManager.h"
#include "platform/base/FileUtils.h"
#include "platform/device/Microphone.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mediaops {
namespace {

    using mediatest::amrFile;
    using mediatest::readBytes;
    using mediatest::toneWave;
    using mediatest::writeBytes;

    class KIVRecordTest : public MediaOperationTest { };

    TEST_F(KIVRecordTest, AmrRecordsThroughAWaveAndAnswersItsDuration)
    {
        // The test doesn't create the folder "rec"; starting the recording has to make it.
        call("startRecord", { { "path", "fs://rec/b.amr" } });
        clock.drain(); // the permission's answer
        std::string amr = fsPath("rec/b.amr");
        EXPECT_TRUE(base::FileUtils::isFile(amr + ".wav")) << "recording into b.amr.wav";
        EXPECT_FALSE(base::FileUtils::exists(amr));
        // 2.5 s on the manual clock is answered as a duration of 2, because whole seconds are cut
        // and not rounded.
        clock.advance(2.5);
        int64_t stop = call("stopRecord");
        // The conversion runs on a background queue, so the test waits for it. One answer is
        // enough to wait for, as a startRecord that succeeds gives none.
        ASSERT_TRUE(page->waitForAnswers(1));
        auto answers = answersFor(stop);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(*answers[0].ret, (base::Value { { "path", amr }, { "duration", 2 } }));
        EXPECT_TRUE(answers[0].final);
        // The intermediate wave is gone by the time the page is answered.
        EXPECT_FALSE(base::FileUtils::exists(amr + ".wav"));
        // 2.5 s at 8 kHz: 125 frames of 12.2 kbit/s.
        EXPECT_EQ(readBytes(amr).size(), 6u + 32u * 125u);
    }

    TEST_F(KIVRecordTest, FormatAndPathChoices)
    {
        // One row of the table: the parameter of startRecord and what the answer and the finished
        // file must look like after three seconds.
        struct Case {
            const char* name;
            base::Value param;
            std::string expectedSuffix; // of the answered path
            int64_t duration;
            uint64_t bytes; // of the answered file
        };
        // Sizes for 3 s: a wave has a 44-byte header and 16000 samples of 2 bytes a second, 96044
        // bytes in all; AMR has a 6-byte header and 150 frames of 32 bytes, 4806 in all. The
        // format is compared exactly, so "WAV" falls back to AMR.
        for (const Case& c : {
                 Case { "exactly wav: a WAVE at 16 kHz", { { "format", "wav" }, { "path", "fs://a.wav" } },
                     "/a.wav", 3, 44 + 3 * 32000 },
                 Case { "WAV in capitals records AMR", { { "format", "WAV" }, { "path", "fs://c.amr" } },
                     "/c.amr", 3, 6 + 32 * 150 },
                 Case { "no path: the engine cache folder, under a name of its own", { { "format", "wav" } },
                     ".wav", 3, 44 + 3 * 32000 },
             }) {
            SCOPED_TRACE(c.name);
            // The page keeps the answers of earlier rows, so the wait is for one more than there
            // were and not for a fixed number.
            size_t before = page->answers().size();
            call("startRecord", c.param);
            clock.drain();
            clock.advance(3);
            int64_t stop = call("stopRecord");
            ASSERT_TRUE(page->waitForAnswers(before + 1));
            auto answers = answersFor(stop);
            ASSERT_EQ(answers.size(), 1u);
            // Stops here on an error answer, since the lines below read through ret.
            ASSERT_TRUE(answers[0].ret);
            std::string path = answers[0].ret->value("path", std::string());
            EXPECT_TRUE(path.ends_with(c.expectedSuffix)) << path;
            EXPECT_EQ(answers[0].ret->value("duration", -1), c.duration);
            EXPECT_EQ(readBytes(path).size(), c.bytes);
            if (!c.param.contains("path")) {
                // The slash after the folder keeps a neighbouring folder whose name merely starts
                // the same from passing.
                EXPECT_EQ(path.rfind(XQPlayerManager::engineCacheDirectory() + "/", 0), 0u) << path;
            }
        }
    }

    TEST_F(KIVRecordTest, FailuresAreAnswered)
    {
        base::FileUtils::createDirectory(fsPath(""));
        base::FileUtils::writeAtomically(fsPath("blocker"), "a file where a folder should be");
        // A refused permission has a code of 4, and a device or folder that fails has the general
        // error. Paths that are absolute or climb out of the widget's folders are turned down as
        // parameters.
        expectErrors("startRecord",
            {
                ErrorCase { "microphone refused",
                    [this] {
                        simulated().permissions().setState(
                            device::Resource::Microphone, device::PermissionState::Denied);
                    },
                    { { "path", "fs://x.amr" } },
                    { { "code", 4 }, { "msg", "microphone permission denied" } } },
                ErrorCase { "no microphone", [this] { simulated().microphone().setAvailable(false); },
                    { { "path", "fs://x.amr" } }, { { "msg", "an error occurred" } } },
                ErrorCase { "a folder that cannot be made", [] {}, { { "path", "fs://blocker/x.amr" } },
                    { { "msg", "an error occurred" } } },
                ErrorCase { "an absolute path", [] {}, { { "path", "/tmp/xq-record.amr" } },
                    { { "msg", "param error" } } },
                ErrorCase { "leaving the widget's folders", [] {}, { { "path", "fs://../../../x.amr" } },
                    { { "msg", "param error" } } },
            });
        // The refused absolute path must not have left even the intermediate wave behind.
        EXPECT_FALSE(base::FileUtils::exists("/tmp/xq-record.amr.wav"));
    }

    TEST_F(KIVRecordTest, StopBeforeAnyStartAnswersNothing)
    {
        // With no recording ever started the call is passed over in silence, not answered with an
        // error.
        int64_t stop = call("stopRecord");
        clock.drain();
        EXPECT_TRUE(answersFor(stop).empty());
    }

    TEST_F(KIVRecordTest, InterruptionDeletesTheRecording)
    {
        call("startRecord", { { "path", "fs://i.amr" } });
        clock.drain();
        clock.advance(1);
        // The interruption takes effect within this call: the wave is already deleted at the next
        // line, before any drain.
        simulated().microphone().interrupt();
        EXPECT_FALSE(base::FileUtils::exists(fsPath("i.amr.wav")));
        // A stop after an interruption is still answered, with an error, unlike a stop with no
        // start before it. No AMR file is made.
        int64_t stop = call("stopRecord");
        ASSERT_TRUE(page->waitForAnswers(1));
        EXPECT_EQ(*answersFor(stop).at(0).err, (base::Value { { "msg", "an error occurred" } }));
        EXPECT_FALSE(base::FileUtils::exists(fsPath("i.amr")));
    }

    // A startRecord right after a stopRecord records on its own while the first is converted.
    TEST_F(KIVRecordTest, NewRecordingDoesNotDisturbTheOneBeingConverted)
    {
        call("startRecord", { { "path", "fs://first.amr" } });
        clock.drain();
        clock.advance(1);
        int64_t firstStop = call("stopRecord");
        // Started with no drain after the stop, so the first recording has had no turn of the main
        // loop to finish its conversion.
        call("startRecord", { { "path", "fs://second.amr" } });
        clock.drain();
        clock.advance(2);
        int64_t secondStop = call("stopRecord");
        // Both stops are awaited together; each answer is then matched to its own call, whichever
        // conversion ends first.
        ASSERT_TRUE(page->waitForAnswers(2));
        EXPECT_EQ(*answersFor(firstStop).at(0).ret,
            (base::Value { { "path", fsPath("first.amr") }, { "duration", 1 } }));
        EXPECT_EQ(*answersFor(secondStop).at(0).ret,
            (base::Value { { "path", fsPath("second.amr") }, { "duration", 2 } }));
        // AMR frames last 20 ms, so one second gives 50 frames and 6 + 32 * 50 = 1606 bytes. The
        // two-second recording has 100 frames and 3206 bytes. Samples slipping from one recording
        // into the other would change these sizes.
        EXPECT_EQ(readBytes(fsPath("first.amr")).size(), 6u + 32u * 50u);
        EXPECT_EQ(readBytes(fsPath("second.amr")).size(), 6u + 32u * 100u);
    }

    TEST_F(KIVRecordTest, NewStartDiscardsTheRunningRecordingUnconverted)
    {
        call("startRecord", { { "path", "fs://old.amr" } });
        clock.drain();
        clock.advance(1);
        // A second start while the first is still recording, with no stop between them.
        call("startRecord", { { "path", "fs://new.amr" } });
        clock.drain();
        clock.advance(1);
        int64_t stop = call("stopRecord");
        // One answer is expected, for the stop; the recording that was replaced is not reported to
        // the page.
        ASSERT_TRUE(page->waitForAnswers(1));
        EXPECT_EQ(answersFor(stop).at(0).ret->value("path", std::string()), fsPath("new.amr"));
        // The replaced recording's wave stays on disk under its intermediate name. What is skipped
        // is the conversion, so old.amr never appears.
        EXPECT_TRUE(base::FileUtils::isFile(fsPath("old.amr.wav")));
        EXPECT_FALSE(base::FileUtils::exists(fsPath("old.amr")));
    }

    TEST_F(KIVRecordTest, DisposeStopsAndConvertsTheRecording)
    {
        call("startRecord", { { "path", "fs://d.amr" } });
        clock.drain();
        clock.advance(1);
        // No stopRecord is called: disposing the kiv object has to finish the recording by itself.
        kiv->dispose();
        // Written and converted off the main thread.
        EXPECT_TRUE(base::RunLoop::main().runUntil(
            [&] {
                // Both conditions together mark the end of the conversion. The full size of 1606
                // bytes rules out a half-written file, and the missing wave shows that the
                // clean-up is done too.
                return !base::FileUtils::exists(fsPath("d.amr.wav"))
                    && readBytes(fsPath("d.amr")).size() == 6u + 32u * 50u;
            },
            60));
        EXPECT_EQ(readBytes(fsPath("d.amr")).size(), 6u + 32u * 50u);
        EXPECT_FALSE(base::FileUtils::exists(fsPath("d.amr.wav")));
        // The page asked for no stop, so the finished file is not announced to it.
        EXPECT_TRUE(page->answers().empty());
    }

    class KIVPlayTest : public MediaOperationTest {
    protected:
        // The player is shared by the whole process and outlives the test, so a sound still
        // running must be stopped here or it would play on into the next test.
        ~KIVPlayTest() override { XQPlayerManager::sharedManager().stop(); }
        // A tone of `seconds` as a file of the widget's "fs://" folder.
        std::string toneFile(const std::string& name, double seconds)
        {
            base::FileUtils::createDirectory(fsPath(""));
            // The sample count is the rate times the seconds: 30 s at 8000 Hz gives 240000
            // samples.
            writeBytes(fsPath(name), toneWave(int(8000 * seconds), 8000, false));
            // Returns the address in the form a page passes to startPlay, not the path on disk.
            return "fs://" + name;
        }
    };

    TEST_F(KIVPlayTest, AmrPlaysThroughATemporaryWaveDeletedAtTheEnd)
    {
        base::FileUtils::createDirectory(fsPath(""));
        // 25 frames of 20 ms each, short enough to be played to its end.
        writeBytes(fsPath("voice.amr"), amrFile(25)); // half a second
        int64_t play = call("startPlay", { { "path", "fs://voice.amr" } });
        auto& player = XQPlayerManager::sharedManager();
        // Kept as a copy, because the player's own path is empty again once the sound has ended.
        std::string temporary = player.tmpWavPath();
        ASSERT_FALSE(temporary.empty());
        EXPECT_EQ(temporary.rfind(XQPlayerManager::engineCacheDirectory() + "/", 0), 0u);
        EXPECT_TRUE(temporary.ends_with(".wav"));
        // Each AMR frame decodes to 160 samples of 2 bytes, so 25 frames make 8000 bytes behind a
        // 48-byte header. The file is complete as soon as startPlay returns.
        EXPECT_EQ(readBytes(temporary).size(), 48u + 320u * 25u);
        ASSERT_TRUE(waitForAnswer(play));
        auto answers = answersFor(play);
        ASSERT_EQ(answers.size(), 1u);
        // Playing to the end is reported as an empty object with no error.
        EXPECT_EQ(*answers[0].ret, base::Value::object());
        EXPECT_FALSE(answers[0].err);
        EXPECT_FALSE(base::FileUtils::exists(temporary));
        EXPECT_EQ(player.tmpWavPath(), "");
    }

    TEST_F(KIVPlayTest, StoppingDeletesTheTemporaryWaveAndAnswersNothing)
    {
        base::FileUtils::createDirectory(fsPath(""));
        // 50 frames a second for 30 seconds: long enough that the sound can't end by itself while
        // the test runs.
        writeBytes(fsPath("long.amr"), amrFile(50 * 30));
        int64_t play = call("startPlay", { { "path", "fs://long.amr" } });
        std::string temporary = XQPlayerManager::sharedManager().tmpWavPath();
        ASSERT_TRUE(base::FileUtils::isFile(temporary));
        call("stopPlay");
        // Checked before the drain, so the file has to be deleted within stopPlay.
        EXPECT_FALSE(base::FileUtils::exists(temporary));
        clock.drain();
        // The end answer belongs to a sound that plays out; one that is stopped gives its
        // startPlay nothing.
        EXPECT_TRUE(answersFor(play).empty());
    }

    TEST_F(KIVPlayTest, PauseAndResumeWithoutPath)
    {
        std::string tone = toneFile("long.wav", 30);
        int64_t play = call("startPlay", { { "path", tone } });
        auto& player = XQPlayerManager::sharedManager();
        EXPECT_TRUE(player.playing());
        call("pausePlay");
        // isPaused and playing are told apart: a paused sound counts as not playing but can still
        // be resumed.
        EXPECT_TRUE(player.isPaused());
        EXPECT_FALSE(player.playing());
        // Without a path, startPlay resumes the paused sound. This call gets no answer of its own.
        int64_t resume = call("startPlay");
        EXPECT_FALSE(player.isPaused());
        EXPECT_TRUE(player.playing());
        EXPECT_TRUE(answersFor(resume).empty());
        call("stopPlay");
        EXPECT_FALSE(player.playing());
        clock.drain();
        EXPECT_TRUE(answersFor(play).empty());
        // Nothing paused now: a startPlay without path is a parameter error.
        int64_t again = call("startPlay");
        // The stop ended the paused state along with the sound, so there is nothing left that a
        // call without a path could resume.
        EXPECT_EQ(*answersFor(again).at(0).err, (base::Value { { "msg", "param error" } }));
    }

    TEST_F(KIVPlayTest, MissingFilesFoldersAndOutsidePaths)
    {
        // A folder at the given path exists but is not a file, and must be treated like a missing
        // one.
        base::FileUtils::createDirectory(fsPath("folder"));
        for (const char* path :
            { "fs://missing.wav", "fs://folder", "/etc/hostname", "fs://../../../x.wav" }) {
            SCOPED_TRACE(path);
            int64_t play = call("startPlay", { { "path", path } });
            // Read straight after the call, with no drain or wait: the path is checked before any
            // playback begins. All four paths get the same message, whether the file is missing,
            // is a folder or lies outside the widget's folders.
            auto answers = answersFor(play);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(*answers[0].err, (base::Value { { "msg", "file does not exist" } }));
        }
    }

    TEST_F(KIVPlayTest, UnplayableFilesAndFailingAddressesAreAnswered)
    {
        base::FileUtils::createDirectory(fsPath(""));
        // The file exists, so it passes the path check and fails later, in the player.
        base::FileUtils::writeAtomically(fsPath("noise.wav"), "not a sound at all");
        // A loopback port with nothing listening.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 in the zeroed address, which makes bind choose a free one.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Reads back the port that bind chose, which is needed for the address below.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The socket never listened and is now closed, so a connection to its port is refused at
        // once and the test needs no outside server.
        close(fd);
        std::string remote = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/sound.wav";
        for (const std::string& path : { std::string("fs://noise.wav"), remote }) {
            SCOPED_TRACE(path);
            int64_t play = call("startPlay", { { "path", path } });
            // These failures come from the player while it opens the sound, so the answer arrives
            // later and is waited for.
            ASSERT_TRUE(waitForAnswer(play));
            EXPECT_EQ(*answersFor(play).at(0).err, (base::Value { { "msg", "an error occurred" } }));
        }
    }

    TEST_F(KIVPlayTest, OnlyTheLatestPageHearsTheEnd)
    {
        // A second page of the same widget with a kiv object of its own; both of them use the one
        // shared player.
        auto otherPage = std::make_shared<KIVTestPage>(widget);
        otherPage->setURL("file://" + folder.file("index.html"));
        auto otherKiv = otherPage->makeKiv();
        std::string tone = toneFile("short.wav", 0.3);
        int64_t first = call("startPlay", { { "path", tone } });
        // Starting from the other page takes the player over while the first page's sound is still
        // under way.
        int64_t second = call(otherKiv, otherPage, "startPlay", { { "path", tone } });
        ASSERT_TRUE(waitForAnswer(second, otherPage));
        EXPECT_EQ(*answersFor(second, otherPage).at(0).ret, base::Value::object());
        // Checked after the second sound has ended, by which time a wrongly addressed end would
        // have reached the first page.
        EXPECT_TRUE(answersFor(first).empty());
        // This kiv object was made in the test, so the test disposes it.
        otherKiv->dispose();
    }

    TEST_F(KIVPlayTest, DisposeStopsThePlayerOfItsPage)
    {
        // With 30 s of sound, the player can't have stopped by running out before the last check.
        std::string tone = toneFile("long.wav", 30);
        call("startPlay", { { "path", tone } });
        EXPECT_TRUE(XQPlayerManager::sharedManager().playing());
        kiv->dispose();
        // Checked directly after dispose, so the shared player must stop within that call and not
        // on a later turn.
        EXPECT_FALSE(XQPlayerManager::sharedManager().playing());
    }

} // namespace
} // namespace mediaops
