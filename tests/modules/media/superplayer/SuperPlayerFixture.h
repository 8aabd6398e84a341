#pragma once

// The player-kit module called as the bridge calls it, from a recording page in a fresh sandbox,
// with its answers read per call.

#include "XQEngine/runtime/XQRuntime.h"
#include "modules/media/superplayer/VLSuperPlayer.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace superplayertest {

using moduletest::MediaTestPage;
using moduletest::Reply;

inline constexpr const char* widgetId = "A0000000000033";

class SuperPlayerFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        ASSERT_FALSE(clipFile().empty());
    }
    // A 3 s clip of the test pattern, 160 x 120 (made once into the build tree).
    static std::string clipFile() { return moduletest::clipFixture("superplayer-clip.avi", 3); }

    SuperPlayerFixture()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = MediaTestPage::create(m_widget);
        m_module = makeModule();
        m_js.emplace(m_module, m_page);
    }
    ~SuperPlayerFixture() override { m_module->dispose(); }

    std::shared_ptr<VLSuperPlayer> makeModule()
    {
        auto module = std::dynamic_pointer_cast<VLSuperPlayer>(XQRuntime::createInstance("VLSuperPlayer"));
        module->initWithXQWebView(m_page);
        return module;
    }

    // Every answer to the call, in order.
    std::vector<Reply> replies(int64_t cbId) { return m_page->repliesFor(cbId); }
    // The result dictionaries of the answers to a listener, each checked to keep the callback.
    std::vector<base::Value> listened(int64_t cbId) { return m_page->listenerResults(cbId); }
    // Waits for the listener's answer whose "eventType" is `type`; its reply, or none.
    std::optional<Reply> waitForEvent(int64_t cbId, const std::string& type)
    {
        std::optional<Reply> found;
        xqtest::waitFor([&] {
            for (const Reply& reply : m_page->repliesFor(cbId)) {
                if (reply.ret && reply.ret->value("eventType", "") == type) {
                    found = reply;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<MediaTestPage> m_page;
    std::shared_ptr<VLSuperPlayer> m_module;
    std::optional<moduletest::JsCaller> m_js;
};

} // namespace superplayertest
