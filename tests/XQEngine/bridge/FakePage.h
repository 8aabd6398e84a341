#pragma once

#include "XQEngine/bridge/XQModuleCache.h"
#include "XQEngine/bridge/XQModuleDispatcher.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "platform/js/Context.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class XQObject;

namespace xqtest {

// A page container without a web engine: the page-side scripts run in a real JavaScript context
// whose "kiv" message handler and prompt lead into the bridge's entries A and B, and whose
// answers are evaluated in the same context. The module cache, the access gate and the disposal
// follow the page container's.
class FakePage : public XQWebViewSupportLayer, public std::enable_shared_from_this<FakePage> {
public:
    // Loads the framework, `bootstrap` pieces and the ready call (the registry's framework).
    static std::shared_ptr<FakePage> create(
        std::shared_ptr<XQWidget> widget = nullptr, std::string address = "file:///widget/index.html");
    FakePage(std::shared_ptr<XQWidget> widget, std::string address);
    ~FakePage() override;

    js::Context& context() { return m_context; }
    js::ValueRef run(const std::string& script) { return m_context.evaluate(script); }
    std::string json(const std::string& script) { return run("JSON.stringify(" + script + ")").toString(); }
    const std::vector<std::string>& exceptions() const { return m_exceptions; }
    const std::vector<std::string>& promptAnswers() const { return m_promptAnswers; }

    // The container's executeMethod: the gate, then dispatch.
    XQValue executeMethod(XQModuleMethod method);
    // Sends `dispose` to every module and empties the cache (a new document, or disposal).
    void disposeModules();
    void dispose();
    size_t moduleCount() const;
    std::shared_ptr<XQObject> module(const std::string& className) const;
    void setCustomRefreshHeader(std::optional<std::string> name) { m_customRefreshHeader = std::move(name); }

    // XQWebViewSupportLayer
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override;
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
        int32_t stringType, const std::optional<base::Value>& err, bool doDelete) override;
    void deleteCallback(int64_t cbId) override;
    void evalJs(const std::string& script) override;
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion = {}) override;
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>&) override { }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override { return nullptr; }
    std::shared_ptr<XQPageWindow> viewController() const override { return nullptr; }
    std::shared_ptr<XQWidget> widget() const override { return m_widget; }
    const std::optional<std::string>& url() const override { return m_url; }
    const std::shared_ptr<XQObject>& eventListener() const override { return m_eventListener; }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return nullptr; }

private:
    void load();
    XQModuleDispatcher::Page dispatchPage();
    std::function<XQValue(XQModuleMethod)> executor();

    js::Context m_context;
    std::vector<std::string> m_exceptions;
    std::vector<std::string> m_promptAnswers;
    std::shared_ptr<XQWidget> m_widget;
    std::optional<std::string> m_url;
    std::optional<std::string> m_customRefreshHeader;
    std::shared_ptr<XQObject> m_eventListener;
    XQModuleCache m_modules;
    bool m_disposed = false;
};

} // namespace xqtest
