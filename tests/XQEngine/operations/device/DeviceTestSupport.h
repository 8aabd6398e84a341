#pragma once

// A recording page with its kiv object on the manual clock, in a fresh sandbox, with the
// simulated device back to its built-in state before and after each test.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace deviceops {

using kivobject::KIVTestPage;

class DeviceTest : public testing::Test {
protected:
    DeviceTest()
    {
        device::SimulatedDevice::shared().reset();
        page = std::make_shared<KIVTestPage>(nullptr);
        kiv = page->makeKiv();
    }
    ~DeviceTest() override
    {
        kiv->dispose();
        m_clock.drain();
        device::SimulatedDevice::shared().reset();
    }

    device::SimulatedDevice& simulated() { return device::SimulatedDevice::shared(); }
    // Every address the application was asked to open, in this process.
    const std::vector<std::string>& openedURLs() const { return ui::Application::shared().openedURLs(); }

    // Calls the kiv method "jsmethod_<name>:" (or "jsmethod_sync_<name>:" when sync); answers
    // the callback id of the call and the value returned.
    int64_t call(
        const std::string& name, base::Value param, base::Value* returned = nullptr, bool sync = false)
    {
        std::string selector = (sync ? "jsmethod_sync_" : "jsmethod_") + name + ":";
        auto context = page->context(kiv, selector, std::move(param));
        // Read first: a final answer clears it.
        int64_t cbId = context->cbId();
        XQValue value = XQRuntime::invokeMethod(*kiv, selector, XQValue(context));
        if (returned)
            *returned = value.value() ? *value.value() : base::Value();
        return cbId;
    }
    std::vector<KIVTestPage::Answer> answersFor(int64_t cbId) const
    {
        std::vector<KIVTestPage::Answer> result;
        for (const auto& answer : page->answers()) {
            if (answer.cbId == cbId)
                result.push_back(answer);
        }
        return result;
    }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock m_clock;
    std::shared_ptr<KIVTestPage> page;
    std::shared_ptr<XQKIV> kiv;
};

} // namespace deviceops
