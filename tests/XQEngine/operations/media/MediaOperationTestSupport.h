#pragma once

// A recording page of a widget in a fresh sandbox with its kiv object on the manual clock, the
// simulated device back to its built-in state, and sound played unheard ("fakesink").

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace mediaops {

using kivobject::KIVTestPage;

class MediaOperationTest : public testing::Test {
protected:
    MediaOperationTest()
    {
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        device::SimulatedDevice::shared().reset();
        widget = xqtest::makeWidget(folder, "A0000000000031");
        page = std::make_shared<KIVTestPage>(widget);
        page->setURL("file://" + folder.file("index.html"));
        kiv = page->makeKiv();
    }
    ~MediaOperationTest() override
    {
        kiv->dispose();
        clock.drain();
        device::SimulatedDevice::shared().reset();
    }

    device::SimulatedDevice& simulated() { return device::SimulatedDevice::shared(); }

    // Calls "jsmethod_<name>:" of the kiv object; answers the call's callback id.
    int64_t call(const std::shared_ptr<XQKIV>& target, const std::shared_ptr<KIVTestPage>& on,
        const std::string& name, base::Value param)
    {
        std::string selector = "jsmethod_" + name + ":";
        auto context = on->context(target, selector, std::move(param));
        int64_t cbId = context->cbId();
        XQRuntime::invokeMethod(*target, selector, XQValue(context));
        return cbId;
    }
    int64_t call(const std::string& name, base::Value param = base::Value::object())
    {
        return call(kiv, page, name, std::move(param));
    }
    std::vector<KIVTestPage::Answer> answersFor(
        int64_t cbId, const std::shared_ptr<KIVTestPage>& on = {}) const
    {
        std::vector<KIVTestPage::Answer> result;
        for (const auto& answer : (on ? on : page)->answers()) {
            if (answer.cbId == cbId)
                result.push_back(answer);
        }
        return result;
    }
    // Iterates the main loop (real playback, background answers) until the call has an answer;
    // the limit is reached only on a fault.
    bool waitForAnswer(int64_t cbId, const std::shared_ptr<KIVTestPage>& on = {})
    {
        return base::RunLoop::main().runUntil([&] { return !answersFor(cbId, on).empty(); }, 60);
    }
    // A call answered with one final error, after a set-up of the simulated device from its
    // built-in state, once the permission and picker answers came.
    struct ErrorCase {
        const char* name;
        std::function<void()> setUp;
        base::Value param;
        base::Value error;
    };
    void expectErrors(const std::string& method, const std::vector<ErrorCase>& cases)
    {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.name);
            simulated().reset();
            c.setUp();
            int64_t cbId = call(method, c.param);
            clock.drain();
            auto answers = answersFor(cbId);
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0].err);
            EXPECT_EQ(*answers[0].err, c.error);
            EXPECT_TRUE(answers[0].final);
        }
    }
    std::string fsPath(const std::string& name) const
    {
        return *XQPathResolver::getPathWithXQSchemeURL("fs://" + name, std::nullopt, widget);
    }

    xqtest::SandboxScope sandbox;
    xqtest::TemporaryDirectory folder;
    xqtest::ManualClock clock;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<KIVTestPage> page;
    std::shared_ptr<XQKIV> kiv;
};

} // namespace mediaops
