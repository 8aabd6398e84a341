#pragma once

// Media modules answer from players, exports and timers through the main run loop, so their
// suites call them as the bridge does and wait for answers by running that loop.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace moduletest {

// A recording page whose answers are read per callback id on the main thread.
class MediaTestPage : public xqtest::RecordingPage {
public:
    using RecordingPage::RecordingPage;
    using RecordingPage::sendResultEventWithCallbackId;

    static std::shared_ptr<MediaTestPage> create(std::shared_ptr<XQWidget> widget)
    {
        return std::make_shared<MediaTestPage>(std::move(widget));
    }
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back({ cbId, std::move(ret), std::move(err), doDelete });
    }
    std::vector<Reply> repliesFor(int64_t cbId)
    {
        std::lock_guard lock(m_mutex);
        std::vector<Reply> found;
        for (const Reply& reply : m_replies) {
            if (reply.cbId == cbId)
                found.push_back(reply);
        }
        return found;
    }
    // The result dictionaries of the answers to a listener, each checked to keep the callback.
    std::vector<base::Value> listenerResults(int64_t cbId)
    {
        std::vector<base::Value> found;
        for (const Reply& reply : repliesFor(cbId)) {
            EXPECT_FALSE(reply.final) << "listener answers keep the callback";
            found.push_back(reply.ret.value_or(base::Value()));
        }
        return found;
    }
    // The `count`-th answer to the id, running the main loop until it comes (a limit reached only
    // on a fault).
    std::optional<Reply> waitFor(int64_t cbId, size_t count = 1)
    {
        if (!xqtest::waitFor([&] { return repliesFor(cbId).size() >= count; }))
            return std::nullopt;
        return repliesFor(cbId)[count - 1];
    }

private:
    std::mutex m_mutex;
    std::vector<Reply> m_replies;
};

// New-form calls of one module from one page, each with a callback id of its own.
class JsCaller {
public:
    JsCaller(std::shared_ptr<XQModule> module, std::shared_ptr<MediaTestPage> page)
        : m_module(std::move(module))
        , m_page(std::move(page))
    {
    }
    // Calls "jsmethod_<name>:" through the class's method table; answers the call's callback id.
    int64_t call(const std::string& name, base::Value param = base::Value::object())
    {
        int64_t cbId = m_nextId++;
        auto context = XQModuleMethodContext::initWithModule(m_module, name, std::move(param), cbId);
        XQRuntime::invokeNoReturnMethod(*m_module, "jsmethod_" + name + ":", XQValue(context));
        return cbId;
    }
    // Calls and waits for the first answer; an empty reply when none came.
    Reply answer(const std::string& name, base::Value param = base::Value::object())
    {
        int64_t cbId = call(name, std::move(param));
        auto reply = m_page->waitFor(cbId);
        EXPECT_TRUE(reply) << name << " gave no answer";
        return reply.value_or(Reply {});
    }
    // Calls and runs the loop until queued work is done; for operations that never answer.
    std::vector<Reply> quiet(const std::string& name, base::Value param = base::Value::object())
    {
        int64_t cbId = call(name, std::move(param));
        base::RunLoop::main().drain();
        return m_page->repliesFor(cbId);
    }

private:
    std::shared_ptr<XQModule> m_module;
    std::shared_ptr<MediaTestPage> m_page;
    int64_t m_nextId = 1;
};

} // namespace moduletest
