#pragma once

// A started engine's root page with the kiv suites' call helper, the simulated device in its
// built-in state and sound played unheard: what the services suites share.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQPlayerManager.h"
#include "platform/device/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kivtest {

class KIVServicesPageFixture : public KIVPageTest {
protected:
    void SetUp() override
    {
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        device::SimulatedDevice::shared().reset();
        KIVPageTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_page = startWithBridge();
        ASSERT_TRUE(m_page);
        ASSERT_TRUE(installCallHelper(*m_page));
    }
    void TearDown() override
    {
        XQPlayerManager::sharedManager().stop();
        m_page.reset();
        KIVPageTest::TearDown();
        device::SimulatedDevice::shared().reset();
    }
    // The answers of the page's call so far ({ret, err} each).
    base::Value answersOf(const std::string& id) { return pageJSON("answers['" + id + "'] || []"); }
    base::Value pageJSON(const std::string& expression)
    {
        auto text = evaluate(*m_page, "JSON.stringify(" + expression + ")");
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value();
    }

    std::shared_ptr<XQWebView> m_page;
};

} // namespace kivtest
