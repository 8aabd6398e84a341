// The engine's service client against a real loopback server: identity headers, where values
// travel by method, and what the completion receives.

#include "XQEngine/network/XQXMLHttpRequest.h"

#include "XQEngine/network/XQURLTask.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using xqtest::HttpTestServer;
using xqtest::waitFor;

// Both optionals may stay empty after the completion has run: a 200 answer with "not json" gives
// neither value nor error. The separate done flag is what tells that case from no answer yet.
struct Answer {
    bool done = false;
    std::optional<base::Value> answer;
    std::optional<net::URLError> error;
};

// The returned completion holds its own shared pointer to the record, so a late call still writes
// to live memory even when the test that asked has already returned.
XQXMLHttpRequest::Completion record(const std::shared_ptr<Answer>& answer)
{
    return [answer](std::optional<base::Value> value, std::optional<net::URLError> error) {
        answer->done = true;
        answer->answer = std::move(value);
        answer->error = std::move(error);
    };
}

class XQXMLHttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override { server.serve("/service", HttpTestServer::Response::text(200, "{\"status\":1}")); }

    // Waits for the completion before reading the server's list, so the request is already in it.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value; an
    // empty list therefore yields an empty Request instead of calling back() on nothing.
    HttpTestServer::Request lastRequest(const std::shared_ptr<Answer>& answer)
    {
        EXPECT_TRUE(waitFor([&] { return answer->done; }));
        auto requests = server.requestsFor("/service");
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? HttpTestServer::Request {} : requests.back();
    }

    // Members are destroyed in reverse order, so the server goes down before the sandbox does.
    xqtest::SandboxScope sandbox;
    HttpTestServer server;
};

TEST_F(XQXMLHttpRequestTest, ValuesTravelByMethod)
{
    struct Case {
        const char* method;
        std::string path;
        std::string query;
        std::string body;
    };
    // One nested dictionary and one number. The dictionary travels as JSON text, {"k":"v w"}, and
    // is then escaped; its blank becomes %20 in a query and + in the POST body.
    const base::Value values = { { "map", { { "k", "v w" } } }, { "n", 12 } };
    // GET keeps the query already in the address and joins the values with &, so a=1 comes first.
    // DELETE uses the query as well, POST the body, and with PATCH the values appear in neither.
    const std::vector<Case> cases = {
        { "GET", "/service?a=1", "a=1&map=%7B%22k%22%3A%22v%20w%22%7D&n=12", "" },
        { "DELETE", "/service", "map=%7B%22k%22%3A%22v%20w%22%7D&n=12", "" },
        { "POST", "/service", "", "map=%7B%22k%22%3A%22v+w%22%7D&n=12" },
        { "PATCH", "/service", "", "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.method);
        auto answer = std::make_shared<Answer>();
        ASSERT_TRUE(XQXMLHttpRequest::dataWithMethod(test.method, server.url(test.path), values, std::nullopt,
            base::Value(), base::Value(), record(answer)));
        auto request = lastRequest(answer);
        EXPECT_EQ(request.method, test.method);
        EXPECT_EQ(request.query, test.query);
        if (!test.body.empty())
            EXPECT_NE(request.bodyText().find("n=12"), std::string::npos) << request.bodyText();
        else
            EXPECT_EQ(request.bodyText(), "");
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's argument at the comma.
        EXPECT_EQ(answer->answer, (base::Value { { "status", 1 } }));
        EXPECT_FALSE(answer->error);
    }
}

TEST_F(XQXMLHttpRequestTest, IdentityHeadersUnlessTheCallerGivesItsOwn)
{
    auto withDefault = std::make_shared<Answer>();
    XQXMLHttpRequest::getDataWithUrl(server.url("/service"), record(withDefault));
    auto request = lastRequest(withDefault);
    EXPECT_EQ(request.header("X-Tessaryn-Platform"), "1");
    EXPECT_FALSE(request.header("X-Tessaryn-UUID").empty());
    EXPECT_EQ(request.header("X-Tessaryn-AppKey").size(), 40u);
    EXPECT_FALSE(request.headers.contains("X-Tessaryn-Version"));

    // An explicit empty header object replaces the default headers instead of adding to them, so
    // the identity headers disappear.
    auto none = std::make_shared<Answer>();
    XQXMLHttpRequest::getDataWithUrl(
        server.url("/service"), base::Value(), base::Value::object(), record(none));
    request = lastRequest(none);
    EXPECT_FALSE(request.headers.contains("X-Tessaryn-Platform"));
    EXPECT_FALSE(request.headers.contains("X-Tessaryn-UUID"));

    // The bytes go out as given, without form encoding. The version header comes with the security
    // headers; the default call above did not send it.
    auto security = std::make_shared<Answer>();
    XQXMLHttpRequest::postBodyDataWithUrl(server.url("/service"), { 'r', 'e', 'p' },
        XQXMLHttpRequest::defaultSecurityRequestHeader(), record(security));
    request = lastRequest(security);
    EXPECT_EQ(request.header("X-Tessaryn-Version"), "v1");
    EXPECT_EQ(request.header("Content-Type"), "text/plain;charset=utf-8;");
    EXPECT_EQ(request.bodyText(), "rep");
    EXPECT_EQ(XQXMLHttpRequest::quilletSecurityRequestHeader()["X-Tessaryn-Version"], "v1");
}

TEST_F(XQXMLHttpRequestTest, CompletionGetsJSONOrNothingOrTheError)
{
    // The bodies differ from the outcome on purpose. The 403 carries valid JSON and still yields
    // an error without a value, while unreadable or empty text under a 200 yields neither.
    server.serve("/text", HttpTestServer::Response::text(200, "not json"));
    server.serve("/empty", HttpTestServer::Response::text(200, ""));
    server.serve("/refused", HttpTestServer::Response::text(403, "{\"status\":0}"));
    struct Case {
        std::string path;
        bool failed;
    };
    for (const auto& test :
        std::vector<Case> { { "/text", false }, { "/empty", false }, { "/refused", true } }) {
        SCOPED_TRACE(test.path);
        auto answer = std::make_shared<Answer>();
        XQXMLHttpRequest::postDataWithUrl(server.url(test.path), base::Value { { "a", 1 } }, record(answer));
        // Waits here directly because lastRequest looks at "/service" alone, and these cases use
        // other paths.
        ASSERT_TRUE(waitFor([&] { return answer->done; }));
        EXPECT_FALSE(answer->answer);
        EXPECT_EQ(answer->error.has_value(), test.failed);
    }
}

TEST_F(XQXMLHttpRequestTest, ClientCertificatePasswordIsNotConfiguredByDefault)
{
    // The build settings hold the placeholder: no password, so no certificate is ever sent.
    EXPECT_EQ(XQXMLHttpRequest::getHttpsCertPwd(), "");
}

} // namespace
