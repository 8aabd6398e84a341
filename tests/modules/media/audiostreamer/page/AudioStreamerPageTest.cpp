// The audio streaming module from a real page: kiv.require reaches it under the shipped name; a
// generated tone opens with its duration, state and progress events reach the page's listeners,
// the queries answer, and a seek near the end plays it to "finished".

#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaPageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class AudioStreamerPageTest : public moduletest::MediaPageFixture { };

TEST_F(AudioStreamerPageTest, APagePlaysATone)
{
    auto page = openPageWith(moduletest::toneFixture("streamer-page-tone.wav", 30), "tone.wav");
    ASSERT_TRUE(page);
    evaluate(*page,
        std::string(keepAnswersScript)
            + "var as = kiv.require('audioStreamer'); out.states = []; out.progress = [];"
              "as.addEventListener({}, function (ret) { out.states.push(ret); });"
              "as.openPlayer({ path: 'fs://tone.wav' }, keep('open')); 0");
    ASSERT_TRUE(waitForScript(*page, "out.answers.open !== undefined && out.states.length == 2"));
    EXPECT_EQ(
        evaluate(*page, "JSON.stringify(out.answers.open)"), R"([[{"duration":"30","status":true},null]])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.states)"),
        R"([{"state":"prepare"},{"BufferingTime":"30","state":"buffering"}])");

    // Progress comes twice a second while the tone plays.
    evaluate(*page, "as.addProgressListener({}, function (ret) { out.progress.push(ret.progress); }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.progress.length >= 2"));
    EXPECT_EQ(evaluate(*page, "out.progress.every(function (p) { return p >= 0 && p <= 100; })"), true);

    evaluate(*page,
        "as.setVolume({ volume: 0.5 }); as.getVolume({}, keep('volume'));"
        "as.getBufferingRatio({}, keep('ratio')); as.getCurrentTime({}, keep('current')); 0");
    ASSERT_TRUE(waitForScript(*page, "!!(out.answers.volume && out.answers.ratio && out.answers.current)"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify([out.answers.volume, out.answers.ratio])"),
        R"([[[{"volume":"0.5"},null]],[[{"ratio":"100"},null]]])");
    EXPECT_EQ(evaluate(*page, "parseFloat(out.answers.current[0][0].current) >= 0"), true);

    evaluate(*page, "as.pause({}); as.resume({}); as.seekToTime({ time: 28 }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.states.length == 5"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.states.slice(2))"),
        R"([{"state":"pause"},{"state":"resume"},{"state":"finished"}])");

    evaluate(
        *page, "as.removeProgressListener({}, keep('removed')); as.setVolume({ volume: 1 }); as.stop({}); 0");
    ASSERT_TRUE(waitForScript(*page, "out.answers.removed !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.answers.removed)"), R"([[{"status":true},null]])");
}

// Volumes and seek times a page sends that are not finite or lie far out of range: the volume
// is a ratio (not a number is the default 0), the seek a time within the tone; every query is
// answered once with finite values and the tone still plays to its end.
TEST_F(AudioStreamerPageTest, VolumesAndSeekTimesOutOfRangeLeaveTheToneFinite)
{
    auto page = openPageWith(moduletest::toneFixture("streamer-page-numbers.wav", 30), "tone.wav");
    ASSERT_TRUE(page);
    evaluate(*page,
        std::string(keepAnswersScript)
            + "var values = [NaN, Infinity, -Infinity, -1, 0, 1e39, 1e300, '1e19', 'NaN', '1e999', "
              "'Infinity'];"
              "var as = kiv.require('audioStreamer'); out.states = [];"
              "as.addEventListener({}, function (ret) { out.states.push(ret.state); });"
              "as.openPlayer({ path: 'fs://tone.wav' }, keep('open')); 0");
    ASSERT_TRUE(waitForScript(*page, "out.answers.open !== undefined && out.states.length == 2"));
    evaluate(*page,
        "values.forEach(function (value, i) {"
        "  as.setVolume({ volume: value }); as.getVolume({}, keep('volume' + i));"
        "  as.seekToTime({ time: value }); as.getCurrentTime({}, keep('current' + i)); }); 0");
    ASSERT_TRUE(waitForScript(*page, "!!out.answers.current10 && !!out.answers.volume10"));
    EXPECT_EQ(
        evaluate(*page,
            "JSON.stringify(values.map(function (v, i) { return out.answers['volume' + i].length == 1 ?"
            "  out.answers['volume' + i][0][0].volume : 'answers: ' + out.answers['volume' + i].length; }))"),
        R"(["0.0","0.0","0.0","0.0","0.0","1.0","1.0","1.0","0.0","0.0","0.0"])");
    EXPECT_EQ(evaluate(*page,
                  "values.every(function (v, i) { var a = out.answers['current' + i];"
                  "  return a.length == 1 && isFinite(parseFloat(a[0][0].current)); })"),
        true)
        << evaluate(*page, "JSON.stringify(out.answers)").dump();

    evaluate(*page, "as.seekToTime({ time: 1e300 }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.states.indexOf('finished') >= 0"));
    evaluate(*page, "as.stop({}); 0");
}

} // namespace
