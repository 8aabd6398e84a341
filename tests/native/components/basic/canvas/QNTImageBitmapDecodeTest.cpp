// Image bitmaps of a native page decode the page's bytes off the main thread: the page's timer
// keeps beating while a large image decodes, an image whose header passes the pixel cap is refused
// before anything is allocated, and every load is answered once.

#include "native/components/basic/canvas/QNTObjectImageBitmap.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/MadeImages.h"
#include "tests/support/ProcessFigures.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a load's record holds after one answer: [[kind, detail]].
base::Value answeredOnce(const std::string& kind, base::Value detail = base::Value::object())
{
    return base::Value::array({ base::Value::array({ kind, std::move(detail) }) });
}

base::Value sized(double width, double height)
{
    return base::Value { { "height", height }, { "width", width } };
}

std::string byteList(const std::vector<uint8_t>& bytes)
{
    std::string list;
    list.reserve(bytes.size() * 4);
    for (uint8_t b : bytes)
        list += (list.empty() ? "" : ",") + std::to_string(b);
    return list;
}

class QNTImageBitmapDecodeTest : public xqtest::ComponentPageTest {
protected:
    // A page with a bitmap, a $timer beating every 16 ms that records the largest real-time gap
    // between its beats, and `load(name, method, bytes)` that records each answer.
    void loadBitmapPage()
    {
        loadBody("window.bitmap = document.createElement('$imagebitmap', {});\n"
                 "window.answers = {}; window.last = 0; window.gap = 0; window.beats = 0;\n"
                 "window.beat = document.createElement('$timer', { delay: 16, repeat: true });\n"
                 "beat.addEventListener('run', function () { var now = Date.now();\n"
                 "  if (last) gap = Math.max(gap, now - last); last = now; ++beats; });\n"
                 "beat.call('start');\n"
                 "window.load = function (name, method, image) { answers[name] = [];\n"
                 "  bitmap.call(method, { image: image,\n"
                 "    onSuccess: function (size) { answers[name].push(['ok', size]); },\n"
                 "    onError: function (error) { answers[name].push(['error', error]); } }); };");
    }
    void setBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        eval("window." + name + " = new Uint8Array([" + byteList(bytes) + "]); 0");
    }
    // Turns the loop on the manual clock (16 ms a turn) until every load named has an answer, or
    // 30 s of real time pass; then a few turns more, so that a second answer would show.
    void runUntilAnswered(const std::vector<std::string>& names)
    {
        std::string condition = "true";
        for (const auto& name : names)
            condition += " && answers['" + name + "'].length > 0";
        auto start = std::chrono::steady_clock::now();
        while (
            eval(condition) != true && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            base::RunLoop::main().runUntil([] { return false; }, 0.005);
            m_clock.advance(0.016);
        }
        for (int i = 0; i < 5; ++i) {
            base::RunLoop::main().runUntil([] { return false; }, 0.005);
            m_clock.advance(0.016);
        }
    }
};

// A real 12000 x 12000 PNG (a few kilobytes) and a 2 x 3 PNG whose header was forged to say
// 12000 x 12000 are refused from their headers: onError once, the earlier image kept, memory flat;
// a large image within the cap decodes while the page's timer keeps beating.
TEST_F(QNTImageBitmapDecodeTest, ImagesBeyondThePixelCapAreRefusedFromTheirHeaders)
{
    loadBitmapPage();
    auto huge = xqtest::flatPNG(12000, 12000);
    ASSERT_FALSE(huge.empty());
    ASSERT_LT(huge.size(), 1'000'000u);
    auto small = ui::Image::create(2, 3)->pngData();
    setBytes("huge", huge);
    setBytes("forged", xqtest::withPNGHeaderSize(small, 12000, 12000));
    setBytes("small", small);

    eval("load('small', 'loadImageData', small)");
    runUntilAnswered({ "small" });
    EXPECT_EQ(eval("answers.small"), answeredOnce("ok", sized(2.0, 3.0)));

    int64_t peakBefore = xqtest::peakResidentBytes();
    auto started = std::chrono::steady_clock::now();
    eval("gap = 0; last = 0; load('huge', 'loadImageData', huge); load('forged', 'loadEncodedImage', "
         "forged.buffer)");
    double callSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    runUntilAnswered({ "huge", "forged" });
    double answerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int64_t grown = xqtest::peakResidentBytes() - peakBefore;
    EXPECT_EQ(eval("answers.huge"), answeredOnce("error"));
    EXPECT_EQ(eval("answers.forged"), answeredOnce("error"));
    EXPECT_LT(grown, 64 << 20) << "a refused header allocates nothing of its size";
    auto bitmap = std::dynamic_pointer_cast<QNTObjectImageBitmap>(
        m_page->componentManager()->_componentForRef(eval("bitmap.ref").get<std::string>()));
    ASSERT_TRUE(bitmap && bitmap->getImage());
    EXPECT_EQ(bitmap->getImage()->pixelWidth(), 2) << "the earlier image stays";
    std::printf(
        "refused 12000 x 12000 PNG (%zu bytes): call %.3f s, answered in %.3f s, peak grew %lld KiB\n",
        huge.size(), callSeconds, answerSeconds, static_cast<long long>(grown >> 10));

    // 4000 x 4000 decodes (64 MB of pixels) off the main thread: the page's beats go on.
    setBytes("large", xqtest::flatPNG(4000, 4000));
    started = std::chrono::steady_clock::now();
    eval("gap = 0; last = 0; beats = 0; load('large', 'loadImageData', large)");
    callSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    runUntilAnswered({ "large" });
    EXPECT_EQ(eval("answers.large"), answeredOnce("ok", sized(4000.0, 4000.0)));
    EXPECT_LT(callSeconds, 0.1) << "the call returns before the image is decoded";
    EXPECT_LT(eval("gap").get<double>(), 1000);
    EXPECT_EQ(bitmap->getImage()->pixelWidth(), 4000);
    std::printf("4000 x 4000 PNG: call %.3f s, largest gap between beats %.0f ms over %d beats\n",
        callSeconds, eval("gap").get<double>(), eval("beats").get<int>());
}

// Loads answer once each, in whatever order their decodes end; the image is that of the latest
// load that succeeded; a bitmap destroyed while decoding answers nothing and breaks nothing.
TEST_F(QNTImageBitmapDecodeTest, EveryLoadIsAnsweredOnceAndTheLatestImageWins)
{
    loadBitmapPage();
    setBytes("large", xqtest::flatPNG(3000, 2000));
    setBytes("small", ui::Image::create(2, 3)->pngData());
    eval("window.other = document.createElement('$imagebitmap', {});"
         "load('large', 'loadImageData', large); load('small', 'loadImageData', small);"
         "load('none', 'loadImageData', new Uint8Array(0)); load('junk', 'loadImageData', new Uint8Array([1, "
         "2, 3]));"
         "load('wrong', 'loadEncodedImage', small);"
         "other.call('loadImageData', { image: large, onSuccess: function () { answers.gone = 'answered'; } "
         "});"
         "other.destroy();");
    EXPECT_EQ(eval("answers.none"), answeredOnce("error")) << "answered at once";
    EXPECT_EQ(eval("answers.wrong"), answeredOnce("error"));
    runUntilAnswered({ "large", "small", "junk" });
    EXPECT_EQ(eval("answers.large"), answeredOnce("ok", sized(3000.0, 2000.0)));
    EXPECT_EQ(eval("answers.small"), answeredOnce("ok", sized(2.0, 3.0)));
    EXPECT_EQ(eval("answers.junk"), answeredOnce("error"));
    EXPECT_EQ(eval("answers.none.length + answers.wrong.length"), 2);
    EXPECT_EQ(eval("answers.gone === undefined"), true);
    auto bitmap = std::dynamic_pointer_cast<QNTObjectImageBitmap>(
        m_page->componentManager()->_componentForRef(eval("bitmap.ref").get<std::string>()));
    ASSERT_TRUE(bitmap && bitmap->getImage());
    EXPECT_EQ(bitmap->getImage()->pixelWidth(), 2) << "the later load's image, though it decoded first";
}

// A page loading in a loop cannot pile up copies of its bytes: past the queued-bytes limit loads
// are refused at once; every load is answered once.
TEST_F(QNTImageBitmapDecodeTest, LoadsPastTheQueuedBytesLimitAreRefusedAtOnce)
{
    loadBitmapPage();
    constexpr size_t chunk = 20 << 20;
    constexpr size_t loads = 20;
    size_t queued = base::limits::maxQueuedDecodeBytes / chunk;
    ASSERT_LT(queued, loads);
    eval("window.names = []; var big = new Uint8Array(" + std::to_string(chunk)
        + ");"
          "for (var i = 0; i < "
        + std::to_string(loads)
        + "; ++i) { names.push('q' + i); load('q' + i, 'loadEncodedImage', big.buffer); }"
          "window.atOnce = names.filter(function (n) { return answers[n].length > 0; }).length; 0");
    EXPECT_EQ(eval("atOnce"), static_cast<int>(loads - queued));
    std::vector<std::string> names;
    for (size_t i = 0; i < loads; ++i)
        names.push_back("q" + std::to_string(i));
    runUntilAnswered(names);
    EXPECT_EQ(
        eval("names.every(function (n) { return answers[n].length === 1 && answers[n][0][0] === 'error'; })"),
        true);
    // The queue is free again once the answers are in.
    setBytes("small", ui::Image::create(2, 3)->pngData());
    eval("load('after', 'loadImageData', small)");
    runUntilAnswered({ "after" });
    EXPECT_EQ(eval("answers.after"), answeredOnce("ok", sized(2.0, 3.0)));
}

} // namespace
