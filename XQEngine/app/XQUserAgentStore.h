#pragma once

#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQWKWebView;

// The application-wide user agent of the web views: the registered text (user defaults'
// registration domain, key "UserAgent", for the life of the process) or else the web engine's
// own, with the custom parts appended and the forbidden parts removed. Main thread.
class XQUserAgentStore : public std::enable_shared_from_this<XQUserAgentStore> {
public:
    static constexpr const char* defaultsKey = "UserAgent";

    // The registered user agent (else the web engine's own) with the custom parts appended and
    // the forbidden parts removed; none when neither is known.
    std::optional<std::string> userAgent() const;
    // A text (anything else is ignored) replaces the user agent (overwrite) or is appended to the
    // web engine's own.
    void setUserAgent(const base::Value& userAgent, bool overwrite);
    void addForbiddenUserAgent(const base::Value& part);
    // Registers the text as the user agent for the life of the process (none is ignored).
    void saveNewUserAgent(const std::optional<std::string>& userAgent);
    // The main widget's preference "userAgent": "widget://" names a file whose text replaces the
    // user agent, any other text is appended; without one the web engine's own is registered.
    void customUserAgent();

    // The web engine's own user agent.
    const std::optional<std::string>& defaultUserAgent() const { return m_defaultUserAgent; }
    void setDefaultUserAgent(std::optional<std::string> userAgent)
    {
        m_defaultUserAgent = std::move(userAgent);
    }
    const std::vector<std::string>& customUserAgents() const { return m_customUserAgents; }
    const std::vector<std::string>& forbiddenUserAgents() const { return m_forbiddenUserAgents; }
    // A web view asked for the default user agent while it is unknown; none unless set.
    const std::shared_ptr<XQWKWebView>& preloadWKWebView() const { return m_preloadWKWebView; }
    void setPreloadWKWebView(std::shared_ptr<XQWKWebView> webView)
    {
        m_preloadWKWebView = std::move(webView);
    }

private:
    void askPreloadedWebViewForUserAgent(std::optional<std::string> suffix);

    std::optional<std::string> m_defaultUserAgent;
    std::vector<std::string> m_customUserAgents;
    std::vector<std::string> m_forbiddenUserAgents;
    std::shared_ptr<XQWKWebView> m_preloadWKWebView;
};
