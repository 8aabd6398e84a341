/*
 * Works out the user agent text for web views from a registered text, the web engine's own text
 * and two lists of parts to add and to strip. The setters register a finished text in the user
 * defaults, while userAgent() applies both lists afresh at each read, so a part added later needs
 * no new registration. While the engine's own text is unknown, the preloaded web view is asked for
 * it by script, and registration waits for the answer.
 */
#include "XQEngine/app/XQUserAgentStore.h"

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/UserDefaults.h"

#include <algorithm>

namespace {

constexpr std::string_view widgetScheme = "widget://";

void addOnce(std::vector<std::string>& list, const std::string& text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}

void removeEveryOccurrence(std::string& text, const std::string& part)
{
    // An empty part would be found at once, erase nothing and keep the loop below running forever.
    if (part.empty())
        return;
    for (size_t found = text.find(part); found != std::string::npos; found = text.find(part, found))
        text.erase(found, part.size());
}

// The text of a widget file, deciphered like every file of an enciphered main widget.
std::optional<std::string> widgetFileText(const XQWidget& widget, std::string_view relativePath)
{
    std::optional<std::vector<uint8_t>> bytes
        = base::FileUtils::readBytes(widget.filePathInWidget(relativePath));
    if (bytes && widget.isSecurity())
        bytes = XQWidget::fileDataInWidget(std::move(bytes));
    if (!bytes)
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Bytes that are not UTF-8 count as unreadable, so customUserAgent() then leaves the user
    // agent as it is.
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> XQUserAgentStore::userAgent() const
{
    std::optional<std::string> userAgent = base::UserDefaults::standard().stringForKey(defaultsKey);
    if (!userAgent)
        userAgent = m_defaultUserAgent;
    if (!userAgent)
        return std::nullopt;
    for (const auto& part : m_customUserAgents) {
        // The registered text may already hold the part, as setUserAgent() writes it there too:
        // with "Base B" registered and the parts A and B, the result is "Base B A".
        if (userAgent->find(part) == std::string::npos)
            *userAgent += " " + part;
    }
    // Stripping comes last, so a forbidden part also wins over a custom one.
    for (const auto& part : m_forbiddenUserAgents)
        removeEveryOccurrence(*userAgent, part);
    return userAgent;
}

void XQUserAgentStore::setUserAgent(const base::Value& userAgent, bool overwrite)
{
    if (!userAgent.is_string())
        return;
    const auto& text = userAgent.get_ref<const std::string&>();
    if (overwrite) {
        saveNewUserAgent(text);
        return;
    }
    // The registered text holds only the latest part; earlier ones, and one whose question to the
    // web view gets no answer, reach userAgent() through this list.
    addOnce(m_customUserAgents, text);
    if (m_defaultUserAgent)
        saveNewUserAgent(*m_defaultUserAgent + " " + text);
    else
        askPreloadedWebViewForUserAgent(text);
}

void XQUserAgentStore::addForbiddenUserAgent(const base::Value& part)
{
    if (part.is_string())
        addOnce(m_forbiddenUserAgents, part.get<std::string>());
}

void XQUserAgentStore::saveNewUserAgent(const std::optional<std::string>& userAgent)
{
    if (!userAgent)
        return;
    // The registration domain: the value lasts for the process and is never written to disk.
    auto& defaults = base::UserDefaults::standard();
    defaults.registerDefaults(base::Value { { defaultsKey, *userAgent } });
    defaults.synchronize();
}

void XQUserAgentStore::askPreloadedWebViewForUserAgent(std::optional<std::string> suffix)
{
    if (!m_preloadWKWebView)
        return;
    // The answer may come after the store is gone, so the callback holds it weakly.
    // shared_from_this() needs a store already owned by a shared_ptr.
    std::weak_ptr<XQUserAgentStore> weakSelf = shared_from_this();
    m_preloadWKWebView->evaluateJavaScript("navigator.userAgent",
        [weakSelf, suffix = std::move(suffix)](const base::Value& result, const auto&) {
            auto self = weakSelf.lock();
            if (!self || !result.is_string())
                return;
            self->m_defaultUserAgent = result.get<std::string>();
            self->saveNewUserAgent(
                suffix ? *self->m_defaultUserAgent + " " + *suffix : *self->m_defaultUserAgent);
        });
}

void XQUserAgentStore::customUserAgent()
{
    auto widget = XQWidget::mainWidget();
    std::string preference
        = widget ? stringValueForKey(widget->preference(), "userAgent", "") : std::string();
    if (!preference.empty()) {
        std::optional<std::string> text = preference;
        bool overwrite = false;
        if (preference.starts_with(widgetScheme)) {
            // A file's content replaces the user agent; an unreadable file leaves it alone.
            text = widgetFileText(*widget, std::string_view(preference).substr(widgetScheme.size()));
            overwrite = true;
        }
        if (text && !text->empty())
            setUserAgent(base::Value(*text), overwrite);
        // Returns even when the file gave no text, so a set preference does not fall through to
        // registering the engine's own text.
        return;
    }
    if (!base::UserDefaults::standard().objectForKey(defaultsKey).is_null())
        return;
    if (m_defaultUserAgent)
        saveNewUserAgent(m_defaultUserAgent);
    else
        askPreloadedWebViewForUserAgent(std::nullopt);
}
