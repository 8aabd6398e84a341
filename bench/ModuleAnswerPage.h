#pragma once

// A page container without an engine for module benchmarks: it keeps the result of the last
// answer a module sent, as a page's callback would receive it.

#include "XQEngine/bridge/XQWebViewSupportLayer.h"

#include <memory>
#include <optional>
#include <string>

class ModuleAnswerPage : public XQWebViewSupportLayer {
public:
    void sendResultEventWithCallbackId(
        int64_t, std::optional<base::Value> ret, std::optional<base::Value>, bool) override
    {
        last = std::move(ret);
    }
    void sendResultEventWithCallbackId(
        int64_t, const std::optional<base::Value>&, int32_t, const std::optional<base::Value>&, bool) override
    {
    }
    void deleteCallback(int64_t) override { }
    void evalJs(const std::string&) override { }
    void evaluateJavaScript(const std::string&, web::EvaluateCompletion = {}) override { }
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>&) override { }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override { return nullptr; }
    std::shared_ptr<XQPageWindow> viewController() const override { return nullptr; }
    std::shared_ptr<XQWidget> widget() const override { return nullptr; }
    const std::optional<std::string>& url() const override { return m_url; }
    const std::shared_ptr<XQObject>& eventListener() const override { return m_listener; }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return nullptr; }

    // Whether the last answer had "status" true.
    bool succeeded() const { return last && last->value("status", false); }
    std::optional<base::Value> last;

private:
    std::optional<std::string> m_url;
    std::shared_ptr<XQObject> m_listener;
};
