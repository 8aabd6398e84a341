// The simple HTTP client against a real loopback server: every completed exchange answers its
// body, POST values are the form and GET/DELETE values the query, downloads share the URL's
// default save path, and a cancelled task answers nothing.

#include "XQEngine/network/XQHttpRequestClient.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLTask.h"
#include "platform/base/FileUtils.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using xqtest::HttpTestServer;
using xqtest::waitFor;

// What a completion reported. `done` tells an exchange that ended without data from one still
// running; text() gives "" for missing data as well as for an empty body.
struct Answer {
    bool done = false;
    std::optional<std::vector<uint8_t>> data;
    std::optional<std::string> path;
    std::optional<net::URLError> error;
    std::string text() const { return data ? std::string(data->begin(), data->end()) : std::string(); }
};

// The completion holds its own reference to the record, so a call that comes after the test has
// let go of it still writes to live memory.
XQHttpRequestClient::DataCompletion recordData(const std::shared_ptr<Answer>& answer)
{
    return [answer](std::optional<std::vector<uint8_t>> data, std::optional<net::URLError> error) {
        answer->done = true;
        answer->data = std::move(data);
        answer->error = std::move(error);
    };
}

// Members are destroyed in reverse order, so the server goes first and the sandbox outlasts it.
class HttpRequestClientTest : public ::testing::Test {
protected:
    xqtest::SandboxScope sandbox;
    HttpTestServer server;
};

TEST_F(HttpRequestClientTest, EveryCompletedExchangeAnswersItsBody)
{
    server.serve("/broken", HttpTestServer::Response::text(500, "the body of an error"));
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(XQHttpRequestClient::get(server.url("/broken"), recordData(answer)));
    ASSERT_TRUE(waitFor([&] { return answer->done; }));
    // A 500 is a finished exchange, not a failure: the error stays empty and the body arrives as
    // data.
    EXPECT_FALSE(answer->error);
    EXPECT_EQ(answer->text(), "the body of an error");
}

TEST_F(HttpRequestClientTest, ValuesAreTheFormForPostAndTheQueryForDelete)
{
    server.serve("/form", HttpTestServer::Response::text(200, "ok"));
    auto posted = std::make_shared<Answer>();
    XQHttpRequestClient::post(server.url("/form"), base::Value { { "a", "x y" } }, recordData(posted));
    // Waiting here before sending the DELETE fixes the order in which the server records the two
    // requests, which the indexes below rely on.
    ASSERT_TRUE(waitFor([&] { return posted->done; }));
    auto deleted = std::make_shared<Answer>();
    XQHttpRequestClient::requestWithUrl(server.url("/form?k=1"), "DELETE",
        base::Value { { "a", "x y" }, { "b", { { "c", 1 } } } }, std::nullopt, base::Value(), base::Value(),
        recordData(deleted));
    ASSERT_TRUE(waitFor([&] { return deleted->done; }));

    auto requests = server.requestsFor("/form");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[0].bodyText(), "a=x%20y");
    EXPECT_EQ(requests[1].method, "DELETE");
    // The values follow the URL's own query, joined by "&". A space becomes %20, and the nested
    // object is written as the JSON text {"c":1} and then percent-encoded.
    EXPECT_EQ(requests[1].query, "k=1&a=x%20y&b=%7B%22c%22%3A1%7D");
    EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(HttpRequestClientTest, DownloadsOfOneURLShareItsDefaultSavePath)
{
    server.serve("/file.txt", HttpTestServer::Response::text(200, "contents"));
    std::string url = server.url("/file.txt");
    std::vector<std::string> paths;
    // The second download starts only after the first has finished, when its file already exists
    // at the shared path. The text read at the end is "contents" once, so the file is replaced and
    // not appended to.
    for (int i = 0; i < 2; ++i) {
        auto answer = std::make_shared<Answer>();
        XQHttpRequestClient::download(
            url, [answer](std::optional<std::string> path, std::optional<net::URLError> error) {
                answer->done = true;
                answer->path = std::move(path);
                answer->error = std::move(error);
            });
        ASSERT_TRUE(waitFor([&] { return answer->done; }));
        ASSERT_TRUE(answer->path) << (answer->error ? answer->error->description : "");
        paths.push_back(*answer->path);
    }
    EXPECT_EQ(paths[0], paths[1]);
    EXPECT_EQ(paths[0], XQURLDownloadTask::defaultSavePathForUrl(url));
    EXPECT_EQ(base::FileUtils::readText(paths[0]).value_or(""), "contents");
}

TEST_F(HttpRequestClientTest, ACancelledTaskAnswersNothing)
{
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    // Must come before the request, or the server could answer before the task is cancelled.
    server.holdAnswers("/slow");
    auto answer = std::make_shared<Answer>();
    auto task = XQHttpRequestClient::get(server.url("/slow"), recordData(answer));
    ASSERT_TRUE(task);
    // Once the server holds the request, the cancel is sure to hit an exchange under way and not
    // one that was never sent.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    task->cancel();
    server.releaseAnswers("/slow");
    // Gives the released answer time to arrive. Without this wait the last check would pass even
    // if a completion were still on its way.
    xqtest::runFor(0.3);
    EXPECT_FALSE(answer->done);
}

} // namespace
