/*
 * Feeds the CSS named by an element's attributes into one sheet. Setup makes the sheet, then
 * setAttribute parses inline text directly and routes a link to a local read or to a download.
 * Local reads finish within the call, while downloaded bytes come back to handleStyleData, which
 * also asks the page to restyle its components. The callbacks hold weak references, so a pending
 * load keeps neither the element nor its page context alive.
 */
#include "native/core/css/QNTStyleComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

XQ_REGISTER_CLASS(QNTStyleComponent, QNTBaseComponent)
{
}
QNT_REGISTER_COMPONENT("style", QNTStyleComponent);

namespace {

// A path or address as a URL text for the loaders ("/a/b" becomes "file:///a/b").
std::string requestURL(const std::string& pathOrAddress)
{
    return toRequestUrl(pathOrAddress).value_or(pathOrAddress);
}

} // namespace

void QNTStyleComponent::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context)
{
    QNTBaseComponent::setupWithAttributes(attributes, context);
    std::optional<std::string> scope;
    if (const base::Value* value = objectForKey(attributes, "scopeId"); value && !value->is_null())
        scope = stringValueOf(*value, "");
    // The sheet has to exist with its scope before setAttribute runs, because loading merges into
    // m_sheet. This one replaces the unscoped sheet made with the object.
    m_sheet = std::make_shared<QNTStyleSheet>(std::move(scope));
    setAttribute(attributes);
}

void QNTStyleComponent::setAttribute(const base::Value& changed)
{
    QNTBaseComponent::setAttribute(changed);
    // A local link is stored before the inline text is parsed, so the text wins for a selector
    // both hold. A remote sheet that arrives later replaces the text's declarations for that
    // selector.
    if (auto href = stringValueForKey(changed, "href"))
        loadHref(*href);
    if (const base::Value* text = objectForKey(changed, "textContent"))
        parseStyle(*text);
}

QNTFontFaceLoader QNTStyleComponent::fontLoader() const
{
    std::weak_ptr<QNTPageContext> weakContext = pageContext();
    return {
        [weakContext](const std::string& path) {
            auto context = weakContext.lock();
            return context ? context->getPathWithXQSchemeURL(path).value_or(std::string()) : std::string();
        },
        [](const std::string& path, std::function<void(std::optional<std::vector<uint8_t>>)> done) {
            if (path.empty())
                return done(std::nullopt);
            dataWithURL(
                requestURL(path), [done](std::optional<std::vector<uint8_t>> data, const std::string&) {
                    done(std::move(data));
                });
        },
    };
}

void QNTStyleComponent::parseStyle(const base::Value& textOrSheet)
{
    m_sheet->parseStyle(textOrSheet, fontLoader());
}

void QNTStyleComponent::loadHref(const std::string& href)
{
    // Without a context, or when the link resolves to nothing, no load is started.
    auto context = pageContext();
    auto resolved = context ? context->getPathWithXQSchemeURL(href) : std::nullopt;
    if (!resolved || resolved->empty())
        return;
    if (resolved->starts_with("http://") || resolved->starts_with("https://")) {
        loadRemote(*resolved);
        return;
    }
    m_sheet->loadLocalFile(
        *resolved,
        [](const std::string& jsonPath) { return QNTFileManager::defaultManager()->cssFromFile(jsonPath); },
        fontLoader());
}

void QNTStyleComponent::loadRemote(const std::string& address)
{
    // The precompiled form first; the plain sheet only when that brings no bytes at all.
    std::weak_ptr<QNTBaseComponent> weak = weak_from_this();
    // For "main.css" the first request asks for "main.css.json". Both answers go to
    // handleStyleData, which tells JSON from CSS by the bytes themselves.
    dataWithURL(requestURL(address + ".json"), false,
        [weak, address](std::optional<std::vector<uint8_t>> data, const std::string&) {
            auto element = std::dynamic_pointer_cast<QNTStyleComponent>(weak.lock());
            if (!element)
                return;
            if (data) {
                element->handleStyleData(*data);
                return;
            }
            dataWithURL(requestURL(address), false,
                [weak](std::optional<std::vector<uint8_t>> plain, const std::string&) {
                    auto again = std::dynamic_pointer_cast<QNTStyleComponent>(weak.lock());
                    if (again && plain)
                        again->handleStyleData(*plain);
                });
        });
}

void QNTStyleComponent::handleStyleData(std::span<const uint8_t> bytes)
{
    if (!m_sheet->handleStyleData(bytes, fontLoader()))
        return;
    // The merged rules stay in the sheet even when the page is gone or the element is disposed;
    // only the restyling is left out.
    auto context = pageContext();
    auto page = context ? context->page() : nullptr;
    if (page && !isDisposed())
        page->componentManager()->_applyStyle(*m_sheet);
}
