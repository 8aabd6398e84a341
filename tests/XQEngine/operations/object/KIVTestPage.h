#pragma once

// A page container without an engine for the kiv object's tables: it records every answer with
// its result and error (from any thread), every script it is asked to run, and offers a scroll
// view, an address, a widget and a window that a test sets.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/operations/XQKIV.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ScrollView.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivobject {

class KIVTestPage : public XQWebViewSupportLayer, public std::enable_shared_from_this<KIVTestPage> {
public:
    struct Answer {
        int64_t cbId;
        std::optional<base::Value> ret;
        std::optional<base::Value> err;
        bool final;
    };

    explicit KIVTestPage(std::shared_ptr<XQWidget> widget)
        : m_widget(std::move(widget))
    {
    }

    // The kiv object of this page.
    std::shared_ptr<XQKIV> makeKiv()
    {
        auto kiv = std::make_shared<XQKIV>();
        kiv->initWithXQWebView(shared_from_this());
        return kiv;
    }

    // A call of the kiv object with a callback id (one more each call).
    std::shared_ptr<XQModuleMethodContext> context(
        const std::shared_ptr<XQKIV>& kiv, const std::string& method, base::Value param)
    {
        return XQModuleMethodContext::initWithModule(kiv, method, std::move(param), ++m_nextCbId);
    }

    std::vector<Answer> answers() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    // Waits until `count` answers arrived (background work answers here directly); false after a
    // generous limit.
    bool waitForAnswers(size_t count)
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_answers.size() >= count)
                    return true;
            }
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::vector<std::string>& scripts() const { return m_scripts; }
    void setURL(std::optional<std::string> url) { m_url = std::move(url); }
    void setScrollView(std::shared_ptr<ui::ScrollView> scroll) { m_scroll = std::move(scroll); }
    void setWindow(std::shared_ptr<XQPageWindow> window) { m_window = std::move(window); }

    // XQWebViewSupportLayer
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back({ cbId, std::move(ret), std::move(err), doDelete });
    }
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString, int32_t,
        const std::optional<base::Value>& err, bool doDelete) override
    {
        sendResultEventWithCallbackId(cbId, dataString, err, doDelete);
    }
    void deleteCallback(int64_t) override { }
    void evalJs(const std::string& script) override { m_scripts.push_back(script); }
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion = {}) override
    {
        m_scripts.push_back(script);
    }
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>&) override { }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override { return nullptr; }
    std::shared_ptr<XQPageWindow> viewController() const override { return m_window; }
    std::shared_ptr<XQWidget> widget() const override { return m_widget; }
    const std::optional<std::string>& url() const override { return m_url; }
    const std::shared_ptr<XQObject>& eventListener() const override { return m_listener; }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return m_scroll; }

private:
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<XQPageWindow> m_window;
    std::optional<std::string> m_url;
    std::shared_ptr<XQObject> m_listener;
    std::shared_ptr<ui::ScrollView> m_scroll;
    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
    std::vector<std::string> m_scripts;
    int64_t m_nextCbId = 0;
};

} // namespace kivobject
