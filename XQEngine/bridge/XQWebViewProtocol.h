#pragma once

#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ScrollView;
class View;
}

// What a page engine's view offers the page container, which forwards its own page operations to
// it: loading, history, scripts and the page's state. Engines answer the part they have; the
// defaults do nothing and answer empty values. Main thread.
class XQWebViewProtocol {
public:
    virtual ~XQWebViewProtocol() = default;

    // The engine's view itself, a full-size subview of its container.
    virtual std::shared_ptr<ui::View> pageView() = 0;

    virtual void loadRequest(const web::URLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    virtual void loadData(const std::vector<uint8_t>& /*data*/, const std::string& /*mimeType*/,
        const std::string& /*textEncodingName*/, const std::optional<std::string>& /*baseURL*/)
    {
    }
    virtual void reload() { }
    virtual void stopLoading() { }
    virtual void goBack() { }
    virtual void goForward() { }
    virtual bool canGoBack() const { return false; }
    virtual bool canGoForward() const { return false; }
    virtual bool isLoading() const { return false; }

    // The script's result as text, where the engine can answer at once; none otherwise.
    virtual std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string& script) = 0;
    // The completion (optional) receives the result converted to a value and an error or none.
    virtual void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion) = 0;

    virtual std::string URL() const { return {}; }
    virtual std::string title() const { return {}; }
    virtual double estimatedProgress() const { return 0; }
    virtual std::shared_ptr<ui::ScrollView> scrollView() const = 0;
};
