/*
 * Fans the messages of one scroll view out to several listeners. Messages without an answer go
 * through forward, a template that takes the call as a lambda and applies it to whoever is still
 * alive. The two questions that need one answer bypass it, since several listeners could disagree.
 * Dead listeners are skipped during forwarding, and their entries stay in the list until a
 * removeDelegate call sweeps them out.
 */
#include "XQEngine/bridge/XQScrollViewDelegateProxy.h"

#include "XQEngine/bridge/XQWebView.h"

#include <algorithm>

XQScrollViewDelegateProxy::XQScrollViewDelegateProxy(std::weak_ptr<ui::ScrollViewDelegate> origin)
    : m_origin(std::move(origin))
{
}

void XQScrollViewDelegateProxy::addDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate)
{
    // Holding itself would make forward call itself without end.
    if (!delegate || delegate.get() == this)
        return;
    // An expired entry locks to null and cannot equal the non-null delegate, so it does not block
    // an addition.
    bool present = std::any_of(
        m_delegates.begin(), m_delegates.end(), [&](const auto& held) { return held.lock() == delegate; });
    if (!present)
        m_delegates.push_back(delegate);
}

void XQScrollViewDelegateProxy::removeDelegate(const ui::ScrollViewDelegate* delegate)
{
    // Expired entries go in the same pass, so a null argument just clears those. The origin is not
    // in this list and cannot be removed here.
    std::erase_if(m_delegates, [&](const auto& held) {
        auto strong = held.lock();
        return !strong || strong.get() == delegate;
    });
}

template <class Message> void XQScrollViewDelegateProxy::forward(const Message& message)
{
    if (auto origin = m_origin.lock())
        message(*origin);
    // A copy: a delegate may add or remove delegates while it is told.
    auto delegates = m_delegates;
    // A delegate removed during the message still hears it if alive, and one added hears the next
    // message first.
    for (const auto& held : delegates) {
        if (auto delegate = held.lock())
            message(*delegate);
    }
}

void XQScrollViewDelegateProxy::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidScroll(scrollView); });
}

void XQScrollViewDelegateProxy::scrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(scrollView); });
}

void XQScrollViewDelegateProxy::scrollViewWillEndDragging(
    ui::ScrollView& scrollView, const ui::Point& velocity, ui::Point& targetContentOffset)
{
    // The same target offset is passed by reference to each listener in turn: a later one sees
    // what an earlier one wrote, and the last write stands.
    forward([&](ui::ScrollViewDelegate& d) {
        d.scrollViewWillEndDragging(scrollView, velocity, targetContentOffset);
    });
}

void XQScrollViewDelegateProxy::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidEndDragging(scrollView, willDecelerate); });
}

void XQScrollViewDelegateProxy::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(scrollView); });
}

void XQScrollViewDelegateProxy::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(scrollView); });
}

void XQScrollViewDelegateProxy::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(scrollView); });
}

bool XQScrollViewDelegateProxy::scrollViewShouldScrollToTop(ui::ScrollView& scrollView)
{
    auto origin = m_origin.lock();
    // Without an origin the answer is yes, so scrolling to the top keeps working after it has
    // gone.
    return origin ? origin->scrollViewShouldScrollToTop(scrollView) : true;
}

void XQScrollViewDelegateProxy::scrollViewDidScrollToTop(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidScrollToTop(scrollView); });
}

std::shared_ptr<ui::View> XQScrollViewDelegateProxy::viewForZoomingInScrollView(ui::ScrollView& scrollView)
{
    // The handler is asked first, and the view it names is not passed on: it merely suppresses
    // zooming by answering null. Once the handler has died, the origin decides.
    if (auto handler = m_supportHandler.lock(); handler && handler->xq_viewForZoomingInScrollView(scrollView))
        return nullptr;
    auto origin = m_origin.lock();
    return origin ? origin->viewForZoomingInScrollView(scrollView) : nullptr;
}

void XQScrollViewDelegateProxy::scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewWillBeginZooming(scrollView, view); });
}

void XQScrollViewDelegateProxy::scrollViewDidZoom(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidZoom(scrollView); });
}

void XQScrollViewDelegateProxy::scrollViewDidEndZooming(
    ui::ScrollView& scrollView, ui::View* view, double scale)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidEndZooming(scrollView, view, scale); });
}

void XQScrollViewDelegateProxy::scrollViewDidChangeAdjustedContentInset(ui::ScrollView& scrollView)
{
    forward([&](ui::ScrollViewDelegate& d) { d.scrollViewDidChangeAdjustedContentInset(scrollView); });
}
