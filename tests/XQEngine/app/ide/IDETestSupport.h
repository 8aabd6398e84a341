#pragma once

// What the IDE link suites share: a fresh sandbox with a main widget, the link allowed by the
// host, a scripted IDE and an HTTP file server on the loopback, the manual clock, and the
// service's outside effects (toast, alerts, restart, preview) recorded.

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQIDESyncManager.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "platform/base/Locale.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/FakeIDEServer.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace idetest {

struct ShownAlert {
    std::optional<std::string> title;
    std::string message;
    std::vector<std::string> buttons;
    std::function<void(size_t)> handler;
};

class IDETest : public testing::Test {
protected:
    IDETest()
    {
        // The engine's texts in their own language, whatever the machine's.
        base::Locale::setPreferredLanguages({ "zh-Hans-CN" });
        XQIDESyncManager::resetForTesting();
        // The engine preference store lives for the process: no address from an earlier test.
        XQPreference::preference()->removeObjectForKey("ideIP");
        XQPreference::preference()->removeObjectForKey("idePort");
        XQEngine::engine()->configuration()->setEnableWifiSync(true);
        widgettest::CapturedAlerts quiet;
        widgettest::writeWidget(sandbox.bundlePath() + "/widget", widgettest::config("A6001"));
        XQWgtManager::manager().refreshMainWidget();
    }

    ~IDETest() override
    {
        XQIDESyncManager::resetForTesting();
        XQEngine::engine()->configuration()->setEnableWifiSync(false);
        base::Locale::setPreferredLanguages(m_languages);
    }

    std::shared_ptr<XQIDESyncManager> manager() { return XQIDESyncManager::sharedManager(); }

    // Connects the link to the fake IDE and waits until it is open and has said who it is.
    void connect()
    {
        std::optional<bool> result;
        manager()->connectWithIp(
            "127.0.0.1", base::Value(std::to_string(ide.port())), [&](bool success) { result = success; });
        ASSERT_TRUE(xqtest::waitFor([&] { return result.has_value(); }));
        ASSERT_TRUE(*result);
        ASSERT_TRUE(xqtest::waitFor([&] { return !ide.received().empty(); }));
    }

    // Sends a message as the IDE and waits until the link has read it.
    void ideSends(const base::Value& message)
    {
        uint64_t before = manager()->framesReceived();
        ASSERT_TRUE(ide.send(base::toJSON(message)));
        ASSERT_TRUE(xqtest::waitFor([&] { return manager()->framesReceived() > before; }));
    }

    // The parsed messages the IDE received (heartbeats left out).
    std::vector<base::Value> ideReceived() const
    {
        std::vector<base::Value> messages;
        for (const auto& text : ide.receivedWithoutHeartbeats())
            messages.push_back(base::parseJSON(text));
        return messages;
    }

    std::vector<std::string> m_languages = base::Locale::preferredLanguages();
    widgettest::ManagerReset widgetReset; // destroyed last
    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    xqtest::FakeIDEServer ide;
    xqtest::HttpTestServer files;
    std::vector<std::string> toasts;
    xqtest::HookScope<void(const std::string&)> toast { XQIDESyncManager::showToast(),
        [this](const std::string& text) { toasts.push_back(text); } };
    int reboots = 0;
    xqtest::HookScope<void()> reboot { XQIDESyncManager::rebootApp(), [this] { ++reboots; } };
    std::vector<ShownAlert> alerts;
    xqtest::HookScope<XQAppDelegateServices::ShowAlert> showAlert { XQAppDelegateServices::showAlert(),
        [this](const std::optional<std::string>& title, const std::string& message,
            const std::vector<std::string>& buttons, std::function<void(size_t)> handler) {
            alerts.push_back({ title, message, buttons, std::move(handler) });
            return true;
        } };
    std::vector<base::Value> previews;
    xqtest::HookScope<std::shared_ptr<ui::ViewController>(const base::Value&)> makePreview {
        XQIDESyncManager::makePreview(),
        [this](const base::Value& attributes) {
            previews.push_back(attributes);
            return std::make_shared<ui::ViewController>();
        }
    };
    int presented = 0;
    int dismissed = 0;
    xqtest::HookScope<void(const std::shared_ptr<ui::ViewController>&, std::function<void()>)> present {
        XQIDESyncManager::presentPreview(),
        [this](const std::shared_ptr<ui::ViewController>&, std::function<void()> done) {
            ++presented;
            done();
        }
    };
    xqtest::HookScope<void(const std::shared_ptr<ui::ViewController>&, std::function<void()>)> dismiss {
        XQIDESyncManager::dismissPreview(),
        [this](const std::shared_ptr<ui::ViewController>&, std::function<void()> done) {
            ++dismissed;
            done();
        }
    };
};

} // namespace idetest
