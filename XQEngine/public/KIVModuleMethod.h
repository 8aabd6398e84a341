#pragma once

#include <memory>
#include <string>

class KIVWebView;

// What an embedding host sees of a bridge call before it runs (KIVModuleMethodDelegate): the
// page container that received it (held weakly), the module name and the method name.
class KIVModuleMethod {
public:
    KIVModuleMethod(const std::shared_ptr<KIVWebView>& webView, std::string module, std::string method)
        : m_webView(webView)
        , m_module(std::move(module))
        , m_method(std::move(method))
    {
    }

    std::shared_ptr<KIVWebView> webView() const { return m_webView.lock(); }
    const std::string& module() const { return m_module; }
    const std::string& method() const { return m_method; }

private:
    std::weak_ptr<KIVWebView> m_webView;
    std::string m_module;
    std::string m_method;
};
