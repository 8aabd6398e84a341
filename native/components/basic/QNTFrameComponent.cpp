#include "native/components/basic/QNTFrameComponent.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

XQ_REGISTER_CLASS(QNTFrameComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("frame", QNTFrameComponent);

std::shared_ptr<XQWebViewController> QNTFrameComponent::windowOf(const QNTComponent& component)
{
    return std::dynamic_pointer_cast<XQWebViewController>(component.viewController());
}

std::optional<std::string> QNTFrameComponent::pageURLOf(const QNTComponent& component)
{
    auto page = component.pageContext() ? component.pageContext()->page() : nullptr;
    return page ? page->url() : std::nullopt;
}

const QNTStyleDictionary& QNTFrameComponent::defaultStyle() const
{
    static const QNTStyleDictionary style { { "width", "100%" }, { "height", "100%" } };
    return style;
}

void QNTFrameComponent::loadContentView()
{
    auto window = windowOf(*this);
    if (!window)
        return;
    auto frame = window->embeddedFrameWithAttribute(attributes(), pageURLOf(*this));
    if (!frame)
        return;
    m_webView = frame;
    setContentView(frame);
}

void QNTFrameComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (m_didLoad)
        return;
    auto frame = webView();
    if (!frame)
        return;
    m_didLoad = true;
    frame->startLoad();
}

void QNTFrameComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    auto frame = webView();
    if (!frame || !changed.is_object())
        return;
    // The layout places the frame: a rectangle of the page's frame calls means nothing here.
    base::Value attributes = changed;
    attributes.erase("rect");
    frame->setupAttribute(attributes, pageURLOf(*this));
    if (m_didLoad)
        frame->startLoad();
}

void QNTFrameComponent::dispose()
{
    QNTComponent::dispose();
    auto frame = webView();
    if (!frame)
        return;
    if (auto window = windowOf(*this))
        window->removeFrame(frame);
    frame->removeFromSuperview();
    setContentView(nullptr);
    m_webView.reset();
}
