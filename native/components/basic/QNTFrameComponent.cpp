#include "native/components/basic/QNTFrameComponent.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"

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

std::shared_ptr<XQWebView> QNTFrameComponent::makeFrame()
{
    auto window = windowOf(*this);
    if (!window)
        return nullptr;
    auto frame = window->embeddedFrameWithAttribute(attributes(), pageURLOf(*this));
    if (!frame)
        return nullptr;
    m_webView = frame;
    setContentView(frame);
    return frame;
}

void QNTFrameComponent::loadContentView()
{
    makeFrame();
}

void QNTFrameComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (m_didLoad)
        return;
    if (auto frame = webView())
        startLoading(*frame);
}

void QNTFrameComponent::startLoading(XQWebView& frame)
{
    setAlwaysLayoutSubviews(false);
    m_didLoad = true;
    frame.startLoad();
}

void QNTFrameComponent::loadOncePlaced()
{
    // The next layout pass starts the load; when none is on the way (the change moved nothing), the
    // frame is placed at the laid-out content rectangle and loads on the next turn.
    setAlwaysLayoutSubviews(true);
    std::weak_ptr<QNTBaseComponent> weakSelf = sharedBase();
    base::post([weakSelf] {
        auto self = std::static_pointer_cast<QNTFrameComponent>(weakSelf.lock());
        if (!self || self->m_didLoad || self->isDisposed() || !self->frameDidCalculate())
            return;
        for (auto walk = std::static_pointer_cast<QNTComponent>(self); walk; walk = walk->supercomponent()) {
            if (walk->needsLayout())
                return;
        }
        if (auto frame = self->webView()) {
            frame->setFrame(self->contentFrame());
            self->startLoading(*frame);
        }
    });
}

void QNTFrameComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (!changed.is_object())
        return;
    // A "name" that comes after the view loaded gets the frame then, set up with every attribute
    // the element has as a view load does: it is placed and loads at the next layout pass, as it
    // would have at the first.
    base::Value applied = changed;
    if (!webView() && changed.contains("name") && isViewLoaded()) {
        auto made = makeFrame();
        if (!made)
            return;
        view()->insertSubview(made, 0);
        applied = attributes();
        loadOncePlaced();
    }
    auto frame = webView();
    if (!frame)
        return;
    // The layout places the frame: a rectangle of the page's frame calls means nothing here.
    base::Value attributes = std::move(applied);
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
