// The image cache against a real loopback server: parameters, one transfer for joined callers,
// the thumbnail rule, GIFs left alone and answers from the download cache.

#include "XQEngine/network/XQImageCacheManager.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using xqtest::HttpTestServer;

// Solid, fully opaque picture at scale 1, so width and height are also its pixel counts and the
// sizes the tests expect can be compared directly.
std::shared_ptr<ui::Image> filled(int width, int height)
{
    auto image = ui::Image::create(width, height, 1);
    ui::CairoPtr cr(cairo_create(image->cairoSurface()));
    cairo_set_source_rgb(cr.get(), 0.2, 0.4, 0.8);
    cairo_paint(cr.get());
    // Cairo may hold drawing back; the flush completes it before the PNG or JPEG encoder reads the
    // surface's pixels.
    cairo_surface_flush(image->cairoSurface());
    return image;
}

// Every image gets the same entity tag whatever its bytes. The double quotes belong to the header
// value, and the handler in SetUp compares against exactly this text, so the two have to change
// together.
HttpTestServer::Response imageResponse(std::vector<uint8_t> body, const std::string& type)
{
    HttpTestServer::Response response;
    response.headers.set("Content-Type", type);
    response.headers.set("ETag", "\"img\"");
    response.body = std::move(body);
    return response;
}

// A 1 x 1 GIF.
const std::vector<uint8_t> tinyGIF = { 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B };

// What one call of the completion callback delivered. Both sides are optional, so a test can tell
// an absent result from an empty one.
struct Answer {
    std::optional<base::Value> result;
    std::optional<base::Value> error;
};

class ImageCacheFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A server that answers 304 to a request carrying the image's ETag.
        auto serveImage = [this](const std::string& path, std::vector<uint8_t> body, std::string type) {
            // The handler runs long after serveImage has returned, so body and type are captured
            // by copy; references would dangle.
            server.route(path, [body, type](const HttpTestServer::Request& request) {
                if (request.header("If-None-Match") == "\"img\"") {
                    HttpTestServer::Response notModified;
                    notModified.status = 304;
                    return notModified;
                }
                return imageResponse(body, type);
            });
        };
        // The three routes cover the three outcomes: an image too small for a thumbnail, one large
        // enough to need it, and a format that is stored untouched.
        serveImage("/small.png", filled(100, 100)->pngData(), "image/png");
        serveImage("/wide.jpg", filled(1000, 500)->jpegData(0.9), "image/jpeg");
        serveImage("/anim.gif", tinyGIF, "image/gif");
    }

    // Starts a request and returns the list its callback appends to. The list is shared with the
    // callback, so it stays valid whether the answer comes before this returns, as parameter
    // errors do, or later. It is a list rather than a single slot so that a second answer would
    // show as a size other than 1.
    std::shared_ptr<std::vector<Answer>> request(base::Value param)
    {
        auto answers = std::make_shared<std::vector<Answer>>();
        XQImageCacheManager::startWithParam(
            param, [answers](std::optional<base::Value> result, std::optional<base::Value> error) {
                answers->push_back({ std::move(result), std::move(error) });
            });
        return answers;
    }

    // Declared before the server, so it is built first and destroyed last: the server is gone
    // before the sandbox is.
    xqtest::SandboxScope sandbox;
    HttpTestServer server;
};

} // namespace

TEST_F(ImageCacheFixture, ParametersAndPaths)
{
    // No url at all. Rejected parameters are answered inside the call, which is why the size is
    // checked without waiting, and they arrive through error while result stays empty.
    auto missing = request(base::Value::object());
    ASSERT_EQ(missing->size(), 1u);
    EXPECT_EQ(missing->at(0).error, (base::Value { { "msg", "param error" } }));
    EXPECT_FALSE(missing->at(0).result);
    auto malformed = request({ { "url", "http://h/\xFF" }, { "encode", false } }); // not UTF-8
    ASSERT_EQ(malformed->size(), 1u);
    EXPECT_EQ(malformed->at(0).error, (base::Value { { "msg", "The url is malformed" } }));
    // Neither rejected request may leave a job behind.
    EXPECT_EQ(XQImageCacheManager::runningJobCount(), 0u);

    struct Case {
        base::Value param;
        XQURLEncodeOption option;
    };
    // A missing key is kept apart from an explicit no. The string "true" counts like the boolean,
    // and the number 0 counts like false.
    const std::vector<Case> cases = {
        { base::Value::object(), XQURLEncodeOption::Absent },
        { { { "encode", true } }, XQURLEncodeOption::Yes },
        { { { "encode", "true" } }, XQURLEncodeOption::Yes },
        { { { "encode", false } }, XQURLEncodeOption::No },
        { { { "encode", 0 } }, XQURLEncodeOption::No },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(XQImageCacheManager::getUrlEncodeOption(testCase.param), testCase.option) << testCase.param;

    std::string plain = XQImageCacheManager::cachePathForURL("http://h/a/pic.jpg");
    EXPECT_EQ(plain, XQURLDownloadTask::defaultSavePathForUrl("http://h/a/pic.jpg"));
    // The thumbnail marker goes in front of the extension: cutting the 4 characters of ".jpg" from
    // the plain path and adding "_thumb.jpg" gives the expected name. Without an extension, as in
    // the next case, "_thumb" simply ends the path.
    std::string thumb = XQImageCacheManager::cachePathForURL("http://h/a/pic.jpg", true);
    EXPECT_EQ(thumb, plain.substr(0, plain.size() - 4) + "_thumb.jpg");
    EXPECT_EQ(XQImageCacheManager::cachePathForURL("http://h/a/pic", true),
        XQURLDownloadTask::defaultSavePathForUrl("http://h/a/pic") + "_thumb");
}

TEST_F(ImageCacheFixture, ThumbnailsOnlyForLargeImages)
{
    // The pixel sizes expected below belong to a screen scale of 2, so another scale stops the
    // test here instead of failing further down.
    ASSERT_EQ(ui::Screen::main().scale(), 2);
    auto small = request({ { "url", server.url("/small.png") }, { "tag", "s" } });
    auto wide = request({ { "url", server.url("/wide.jpg") }, { "tag", "w" } });
    auto gif = request({ { "url", server.url("/anim.gif") } });
    // The checks below index the first answer of each list, so a timeout has to end the test here.
    ASSERT_TRUE(xqtest::waitFor([&] { return small->size() == 1 && wide->size() == 1 && gif->size() == 1; }));

    std::string smallPath = XQImageCacheManager::cachePathForURL(server.url("/small.png"));
    EXPECT_EQ(
        small->at(0).result, (base::Value { { "status", true }, { "url", smallPath }, { "tag", "s" } }));
    // The small image is answered with its full path, and no thumbnail file may be written beside
    // it.
    EXPECT_FALSE(
        base::FileUtils::exists(XQImageCacheManager::cachePathForURL(server.url("/small.png"), true)));

    std::string wideThumb = XQImageCacheManager::cachePathForURL(server.url("/wide.jpg"), true);
    EXPECT_EQ(wide->at(0).result, (base::Value { { "status", true }, { "url", wideThumb }, { "tag", "w" } }));
    // Loaded at scale 1 to count real pixels. The 1000 x 500 source shrinks by the factor 0.32 to
    // 320 x 160, so the 2:1 shape is kept.
    auto thumbnail = ui::Image::fromFile(wideThumb, 1);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 320);
    EXPECT_EQ(thumbnail->pixelHeight(), 160);
    EXPECT_EQ(thumbnail->format(), "jpeg");

    std::string gifPath = XQImageCacheManager::cachePathForURL(server.url("/anim.gif"));
    // A caller that gave no tag gets an empty one, not a missing key.
    EXPECT_EQ(gif->at(0).result, (base::Value { { "status", true }, { "url", gifPath }, { "tag", "" } }));
    // The stored bytes must equal the served ones, so the GIF was not encoded again. An unreadable
    // file becomes an empty vector and fails the comparison.
    EXPECT_EQ(base::FileUtils::readBytes(gifPath).value_or(std::vector<uint8_t>()), tinyGIF);
    EXPECT_FALSE(
        base::FileUtils::exists(XQImageCacheManager::cachePathForURL(server.url("/anim.gif"), true)));

    // Asked again: the server's 304 answers from the download cache, with the full image.
    auto again = request({ { "url", server.url("/wide.jpg") }, { "tag", "w2" } });
    ASSERT_TRUE(xqtest::waitFor([&] { return again->size() == 1; }));
    // The whole value is compared, so didUseCachedResponse is proven present here and absent from
    // the first answers. The url is the full image although a thumbnail already exists on disk.
    EXPECT_EQ(again->at(0).result,
        (base::Value { { "status", true },
            { "url", XQImageCacheManager::cachePathForURL(server.url("/wide.jpg")) }, { "tag", "w2" },
            { "didUseCachedResponse", true } }));
    EXPECT_EQ(XQImageCacheManager::runningJobCount(), 0u);
}

TEST_F(ImageCacheFixture, JoinedCallersShareOneTransfer)
{
    // The answers are held before the first request goes out; otherwise the first transfer could
    // finish before the other callers join it.
    server.holdAnswers("/small.png");
    auto first = request({ { "url", server.url("/small.png") }, { "tag", "first" } });
    auto second = request({ { "url", server.url("/small.png") }, { "tag", "second" } });
    auto untagged = request({ { "url", server.url("/small.png") } });
    // The same URL without a thumbnail cannot join the three callers above, so it makes the second
    // job.
    auto fullSize
        = request({ { "url", server.url("/small.png") }, { "thumbnail", false }, { "tag", "full" } });
    EXPECT_EQ(XQImageCacheManager::runningJobCount(), 2u) << "one job per URL and thumbnail flag";

    // Each caller is answered once, later callers first, each with its own tag.
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() >= 1; }));
    // One held request is enough to go on: the jobs transfer one after the other, so waiting for
    // two would not end while the first is held.
    server.releaseAnswers("/small.png");
    ASSERT_TRUE(xqtest::waitFor([&] { return first->size() == 1 && fullSize->size() == 1; }));
    // Not waited for: the first caller of a job is answered last, so once it has its answer the
    // two that joined it must have theirs.
    ASSERT_EQ(second->size(), 1u);
    ASSERT_EQ(untagged->size(), 1u);
    EXPECT_EQ(first->at(0).result->at("tag"), "first");
    EXPECT_EQ(second->at(0).result->at("tag"), "second");
    EXPECT_EQ(untagged->at(0).result->at("tag"), "");
    EXPECT_EQ(fullSize->at(0).result->at("tag"), "full");
    // Four callers, two jobs and therefore two requests; a caller that failed to join would raise
    // the count to three or more.
    EXPECT_EQ(server.requestCount("/small.png"), 2u) << "one transfer per job, one after the other";
    EXPECT_EQ(XQImageCacheManager::runningJobCount(), 0u);
}

TEST_F(ImageCacheFixture, FailuresAnswerTheRequestURL)
{
    auto missing = request({ { "url", server.url("/missing.png") }, { "tag", "m" } });
    ASSERT_TRUE(xqtest::waitFor([&] { return missing->size() == 1; }));
    // A failed download answers through result with status false, not through error. It carries
    // the requested URL instead of a local path and leaves out the caller's tag.
    EXPECT_EQ(
        missing->at(0).result, (base::Value { { "status", false }, { "url", server.url("/missing.png") } }));

    server.serve("/text.png", HttpTestServer::Response::text(200, "not an image"));
    // Here the transfer itself succeeds with 200 and only the content is no image. The answer
    // again names the requested URL, but this time it includes the tag.
    auto garbage = request({ { "url", server.url("/text.png") }, { "tag", "g" } });
    ASSERT_TRUE(xqtest::waitFor([&] { return garbage->size() == 1; }));
    EXPECT_EQ(garbage->at(0).result,
        (base::Value { { "status", false }, { "url", server.url("/text.png") }, { "tag", "g" } }));

    // "encode" false: a text with spaces does not parse, and is encoded.
    for (const char* path : { "/with%20space.png", "/with space.png" })
        server.serve(path, imageResponse(filled(10, 10)->pngData(), "image/png"));
    // The picture is served under both the encoded and the decoded path, so the test does not
    // depend on which form the server matches.
    auto spaced = request({ { "url", server.url("/with space.png") }, { "encode", false } });
    ASSERT_TRUE(xqtest::waitFor([&] { return spaced->size() == 1; }));
    EXPECT_EQ(spaced->at(0).result->at("status"), true);
}

TEST_F(ImageCacheFixture, WebPNeedsTheEmbeddersDecoder)
{
    // The bytes carry the RIFF and WEBP marks but no picture. None is needed, because the decoder
    // installed below ignores its input.
    std::vector<uint8_t> webp = { 'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ' };
    server.serve("/pic.webp", imageResponse(webp, "image/webp"));
    std::string url = server.url("/pic.webp");
    std::string path = XQImageCacheManager::cachePathForURL(url);

    // Without a decoder the file is answered as it came.
    auto plain = request({ { "url", url }, { "policy", "no_cache" } });
    ASSERT_TRUE(xqtest::waitFor([&] { return plain->size() == 1; }));
    // The full path is answered, not a thumbnail path, since nothing could measure or shrink the
    // picture.
    EXPECT_EQ(plain->at(0).result, (base::Value { { "status", true }, { "url", path }, { "tag", "" } }));
    EXPECT_EQ(base::FileUtils::readBytes(path).value_or(std::vector<uint8_t>()), webp);

    // With one, an opaque image is stored as JPEG and gets its thumbnail.
    auto previous
        = XQImageCache::webPDecoder().install([](const std::vector<uint8_t>&) { return filled(400, 300); });
    auto decoded = request({ { "url", url }, { "policy", "no_cache" } });
    ASSERT_TRUE(xqtest::waitFor([&] { return decoded->size() == 1; }));
    XQImageCache::webPDecoder().install(previous);
    // The 400 x 300 picture from the decoder is treated like any other large image, so the same
    // URL is now answered with its thumbnail path.
    EXPECT_EQ(decoded->at(0).result,
        (base::Value {
            { "status", true }, { "url", XQImageCacheManager::cachePathForURL(url, true) }, { "tag", "" } }));
    // The path still ends in .webp while the content is now JPEG. It keeps the decoder's full
    // width of 400, because the thumbnail is a separate file.
    auto stored = ui::Image::fromFile(path, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->format(), "jpeg");
    EXPECT_EQ(stored->pixelWidth(), 400);
}
