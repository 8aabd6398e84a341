// The kiv object's download and cancelDownload against the loopback server: the saved file and
// its answers, one transfer shared by calls of one URL text, failures, cancellation, and save
// paths confined to the engine's folders.

#include "tests/XQEngine/operations/network/KIVNetworkTestSupport.h"

#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"

#include <fstream>
#include <sstream>

namespace kivnetwork {
namespace {

    using KIVDownloadTest = KIVNetworkTest;

    // Without a save path the file lands in the cache folder under the URL's MD5; progress
    // answers come first when asked for.
    TEST_F(KIVDownloadTest, SavesTheFileAndReportsProgress)
    {
        std::string body(200 * 1024, 'd');
        server.serve("/file.bin", Server::Response::text(200, body, "application/octet-stream"));
        std::string url = server.url("/file.bin");
        auto answer = finalAnswer("download", { { "url", url }, { "report", true } });
        ASSERT_TRUE(answer.ret);
        EXPECT_FALSE(answer.err);
        EXPECT_EQ((*answer.ret)["state"], 1);
        EXPECT_EQ((*answer.ret)["percent"], 100);
        EXPECT_EQ((*answer.ret)["fileSize"], static_cast<int64_t>(body.size()));
        std::string savePath = (*answer.ret)["savePath"].get<std::string>();
        EXPECT_EQ(savePath, XQURLDownloadTask::defaultSavePathForUrl(url));
        EXPECT_EQ(contentsOf(savePath), body);
        auto answers = page->answers();
        ASSERT_GE(answers.size(), 2u);
        for (size_t i = 0; i + 1 < answers.size(); ++i) {
            EXPECT_FALSE(answers[i].final);
            EXPECT_EQ((*answers[i].ret)["state"], 0);
            EXPECT_LE((*answers[i].ret)["percent"].get<int64_t>(), 100);
        }
        EXPECT_TRUE(XQKIVNetworkOperation::downloadTable().empty());
    }

    // Two calls of one URL text make one transfer and two answers, the later caller first; only
    // the caller that asked for progress gets it.
    TEST_F(KIVDownloadTest, OneURLTextSharesOneTransfer)
    {
        server.serve("/shared.txt", Server::Response::text(200, "shared"));
        server.holdAnswers("/shared.txt");
        std::string url = server.url("/shared.txt");
        call("download", { { "url", url } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        call("download", { { "url", url }, { "report", true } });
        server.releaseAnswers("/shared.txt");
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 2; }));
        EXPECT_EQ(server.requestCount("/shared.txt"), 1u);
        auto answers = page->answers();
        std::vector<KIVTestPage::Answer> finals;
        for (const auto& answer : answers) {
            if (answer.final)
                finals.push_back(answer);
            else
                EXPECT_EQ(answer.cbId, 2); // progress only for the second call
        }
        ASSERT_EQ(finals.size(), 2u);
        EXPECT_EQ(finals[0].cbId, 2);
        EXPECT_EQ(finals[1].cbId, 1);
        EXPECT_EQ(finals[0].ret, finals[1].ret);
        EXPECT_EQ(contentsOf((*finals[0].ret)["savePath"].get<std::string>()), "shared");
    }

    TEST_F(KIVDownloadTest, NotFoundIsAFailureWithoutSizes)
    {
        auto answer = finalAnswer("download", { { "url", server.url("/missing.bin") }, { "cache", false } });
        ASSERT_TRUE(answer.err);
        ASSERT_TRUE(answer.ret);
        EXPECT_EQ((*answer.err)["statusCode"], 404);
        EXPECT_EQ((*answer.err)["code"], 404);
        EXPECT_FALSE(answer.err->contains("state"));
        EXPECT_EQ((*answer.ret)["state"], 2);
        EXPECT_EQ((*answer.ret)["fileSize"], 0);
        EXPECT_EQ((*answer.ret)["percent"], 0);
        EXPECT_EQ((*answer.ret)["code"], 404);
    }

    // cancelDownload drops the running download and nobody is answered; a missing url is a
    // parameter error, and an unknown one does nothing.
    TEST_F(KIVDownloadTest, CancelledDownloadsAreNeverAnswered)
    {
        server.serve("/slow.bin", Server::Response::text(200, "slow"));
        server.holdAnswers("/slow.bin");
        std::string url = server.url("/slow.bin");
        call("download", { { "url", url } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        call("cancelDownload", { { "url", url + "?other" } });
        EXPECT_EQ(XQKIVNetworkOperation::downloadTable().size(), 1u);
        call("cancelDownload", { { "url", url } });
        EXPECT_TRUE(XQKIVNetworkOperation::downloadTable().empty());
        server.releaseAnswers("/slow.bin");
        xqtest::runFor(0.3);
        EXPECT_TRUE(page->answers().empty());

        call("cancelDownload", base::Value::object());
        ASSERT_EQ(page->answers().size(), 1u);
        EXPECT_EQ(page->answers()[0].err, (base::Value { { "msg", "param error" } }));
    }

    // A save path of the widget's own folders is written; one outside them is refused before
    // anything is fetched.
    TEST_F(KIVDownloadTest, SavePathsStayInsideTheEngineFolders)
    {
        server.serve("/doc.txt", Server::Response::text(200, "document"));
        auto own
            = finalAnswer("download", { { "url", server.url("/doc.txt") }, { "savePath", "fs://doc.txt" } });
        ASSERT_TRUE(own.ret) << (own.err ? own.err->dump() : "");
        std::string expected = XQPathResolver::filePathInXQFS(widgetId) + "/doc.txt";
        EXPECT_EQ((*own.ret)["savePath"], expected);
        EXPECT_EQ(contentsOf(expected), "document");

        xqtest::TemporaryDirectory outside;
        auto refused = finalAnswer("download",
            { { "url", server.url("/doc.txt?again") }, { "savePath", "file://" + outside.file("doc.txt") } });
        EXPECT_FALSE(refused.ret);
        EXPECT_EQ(refused.err, (base::Value { { "msg", "param error" } }));
        EXPECT_FALSE(base::FileUtils::exists(outside.file("doc.txt")));
        // On a page loaded over http a bare path is no file name either.
        page->setURL(server.url("/index.html"));
        auto relative = finalAnswer(
            "download", { { "url", server.url("/doc.txt?third") }, { "savePath", "/doc.txt" } });
        EXPECT_EQ(relative.err, (base::Value { { "msg", "param error" } }));
        EXPECT_EQ(server.requestCount("/doc.txt"), 1u);
    }

} // namespace
} // namespace kivnetwork
