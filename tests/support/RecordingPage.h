#pragma once

#include "XQEngine/bridge/XQWebViewSupportLayer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ScrollViewDelegate;
}
class XQEventListener;

namespace xqtest {

// A page container without an engine that records what the page would receive: every callback
// answer and every deleted callback. It owns a listener like a real container does.
class RecordingPage : public XQWebViewSupportLayer, public std::enable_shared_from_this<RecordingPage> {
public:
    struct Answer {
        int64_t cbId;
        std::optional<base::Value> ret;
        bool final;
    };

    static std::shared_ptr<RecordingPage> create(std::shared_ptr<XQWidget> widget = nullptr);
    explicit RecordingPage(std::shared_ptr<XQWidget> widget);

    std::shared_ptr<XQEventListener> listener() const;
    // Registers the page with its listener for the event under the callback id.
    void listen(const std::string& event, int64_t cbId);
    std::vector<Answer>& answers() { return m_answers; }
    std::vector<Answer> answersFor(int64_t cbId) const;
    // The value of every answer in order, null for an answer without one.
    std::vector<base::Value> returns() const;
    const std::vector<int64_t>& deleted() const { return m_deleted; }
    std::shared_ptr<ui::ScrollViewDelegate> scrollDelegate() const { return m_scrollDelegate.lock(); }

    // XQWebViewSupportLayer
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override;
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
        int32_t stringType, const std::optional<base::Value>& err, bool doDelete) override;
    void deleteCallback(int64_t cbId) override { m_deleted.push_back(cbId); }
    void evalJs(const std::string&) override { }
    void evaluateJavaScript(const std::string&, web::EvaluateCompletion = {}) override { }
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate) override
    {
        m_scrollDelegate = delegate;
    }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override { return nullptr; }
    std::shared_ptr<XQPageWindow> viewController() const override { return m_viewController; }
    void setViewController(std::shared_ptr<XQPageWindow> window) { m_viewController = std::move(window); }
    std::shared_ptr<XQWidget> widget() const override { return m_widget; }
    const std::optional<std::string>& url() const override { return m_url; }
    const std::shared_ptr<XQObject>& eventListener() const override { return m_eventListener; }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return nullptr; }

private:
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<XQPageWindow> m_viewController;
    std::optional<std::string> m_url = std::string("file:///widget/index.html");
    std::shared_ptr<XQObject> m_eventListener;
    std::weak_ptr<ui::ScrollViewDelegate> m_scrollDelegate;
    std::vector<Answer> m_answers;
    std::vector<int64_t> m_deleted;
};

} // namespace xqtest
