/*
 * Answers a component's questions about its page: file addresses, size and root font size. The
 * page is held weakly and locked anew in each call, so every method has a result for a page that
 * is gone.
 */
#include "native/core/QNTPageContext.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/View.h"

std::optional<std::string> QNTPageContext::getPathWithXQSchemeURL(std::string_view url) const
{
    auto page = m_page.lock();
    // The widget stays null if the page or its engine context is missing; the address is then
    // resolved without one.
    auto widget = page && page->pageContext() ? page->pageContext()->widget() : nullptr;
    return XQPathConfinement::addressForReading(url, page ? page->url() : std::nullopt, widget);
}

std::optional<std::string> QNTPageContext::pathForReading(std::string_view text) const
{
    auto page = m_page.lock();
    auto widget = page && page->pageContext() ? page->pageContext()->widget() : nullptr;
    return XQPathConfinement::resolve(text, XQPathAccess::Read, page ? page->url() : std::nullopt, widget);
}

double QNTPageContext::pageWidth() const
{
    auto page = m_page.lock();
    // Zero while there is no page or no view.
    return page && page->pageView() ? page->pageView()->bounds().size.width : 0;
}

double QNTPageContext::pageHeight() const
{
    auto page = m_page.lock();
    return page && page->pageView() ? page->pageView()->bounds().size.height : 0;
}

QNTUnitContext::Values QNTPageContext::values() const
{
    auto page = m_page.lock();
    if (!page)
        return {};
    // One lock serves all three values, so they come from the same page. Without a view the size
    // is zero but the font size is still the page's.
    const auto& view = page->pageView();
    ui::Size size = view ? view->bounds().size : ui::Size();
    return { size.width, size.height, page->htmlFontSize() };
}

double QNTPageContext::htmlFontSize() const
{
    auto page = m_page.lock();
    // 16 is the usual browser default for the root font size.
    return page ? page->htmlFontSize() : 16;
}
