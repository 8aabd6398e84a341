#pragma once

// A recording page with a widget of its own in a fresh sandbox, its kiv object and a loopback
// HTTP server, for the network methods of the kiv object.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "XQEngine/runtime/XQRuntime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kivnetwork {

using kivobject::KIVTestPage;
using Server = xqtest::HttpTestServer;

class KIVNetworkTest : public testing::Test {
protected:
    KIVNetworkTest()
    {
        widget = xqtest::makeWidget(folder, widgetId);
        page = std::make_shared<KIVTestPage>(widget);
        page->setURL("file://" + folder.file("index.html"));
        kiv = page->makeKiv();
        server.serve("/json", Server::Response::text(200, "{\"a\":1}", "application/json"));
        server.route("/echo", [](const Server::Request& request) {
            return Server::Response::text(200,
                base::Value { { "method", request.method }, { "query", request.query },
                    { "body", request.bodyText() }, { "type", request.header("Content-Type") },
                    { "agent", request.header("User-Agent") } }
                    .dump());
        });
    }

    void call(const std::string& name, base::Value param)
    {
        std::string selector = "jsmethod_" + name + ":";
        XQRuntime::invokeMethod(*kiv, selector, XQValue(page->context(kiv, selector, std::move(param))));
    }
    // Calls the method and waits for its final answer.
    KIVTestPage::Answer finalAnswer(const std::string& name, base::Value param)
    {
        size_t before = finalCount();
        call(name, std::move(param));
        EXPECT_TRUE(xqtest::waitFor([&] { return finalCount() > before; }));
        return lastFinal();
    }
    size_t finalCount() const
    {
        size_t count = 0;
        for (const auto& answer : page->answers())
            count += answer.final ? 1 : 0;
        return count;
    }
    KIVTestPage::Answer lastFinal() const
    {
        auto answers = page->answers();
        for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
            if (it->final)
                return *it;
        }
        return { 0, std::nullopt, std::nullopt, false };
    }
    std::shared_ptr<XQKIVNetworkOperation> operation()
    {
        return std::dynamic_pointer_cast<XQKIVNetworkOperation>(kiv->networkOperation());
    }

    KIVTestPage::Answer ajax(base::Value param) { return finalAnswer("ajax", std::move(param)); }
    ~KIVNetworkTest() override
    {
        // The table of downloads is process-wide: nothing of one test reaches the next.
        XQKIVNetworkOperation::downloadTable().clear();
    }

    const std::string widgetId = "A0000000000124";
    xqtest::SandboxScope sandbox;
    xqtest::TemporaryDirectory folder;
    Server server;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<KIVTestPage> page;
    std::shared_ptr<XQKIV> kiv;
};

// The bytes of a file, empty when it cannot be read.
inline std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace kivnetwork
