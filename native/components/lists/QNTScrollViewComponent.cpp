/*
 * Backs the "scroll-view" component: a flex container whose children may outgrow it along one
 * axis. The scroll view is built on first request, with the component as its delegate, and shared
 * by later calls. Each layout pass measures the children, sets the content size, and only then
 * lets the refresh children and any waiting scroll request act on it.
 */
#include "native/components/lists/QNTScrollViewComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTScrollView.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTScrollViewComponent, QNTScrollViewBaseComponent)
{
    cls.instanceMethod("jsmethod_scrollTo:", [](QNTScrollViewComponent& self, XQValue argument) {
        self.scrollTo(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("scroll-view", QNTScrollViewComponent);

QNTScrollViewComponent::QNTScrollViewComponent()
{
    setAlwaysLayoutSubviews(true);
}

std::shared_ptr<ui::ScrollView> QNTScrollViewComponent::scrollView()
{
    if (!m_scrollView) {
        m_scrollView = QNTScrollView::create();
        m_scrollView->setDelegate(std::static_pointer_cast<QNTScrollViewComponent>(sharedComponent()));
        m_scrollView->setScrollsToTop(false);
        m_scrollView->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
        // Read only at creation: a later change of the page's mode is not picked up here, and
        // without a page the view keeps its own default.
        if (auto context = pageContext()) {
            if (auto page = context->page())
                m_scrollView->setKeyboardDismissMode(page->scrollView()->keyboardDismissMode());
        }
    }
    return m_scrollView;
}

const QNTStyleDictionary& QNTScrollViewComponent::defaultStyle() const
{
    m_defaultStyle = QNTScrollViewBaseComponent::defaultStyle();
    m_defaultStyle["overflow"] = "scroll";
    // Rebuilt on every call, so the main axis follows the current scrollX(), which also wins when
    // both axes are enabled.
    m_defaultStyle["flexDirection"] = scrollX() ? "row" : "column";
    return m_defaultStyle;
}

void QNTScrollViewComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    QNTScrollViewBaseComponent::addSubcomponent(child, index);
    // Shrinking would squeeze the children into the viewport and leave nothing to scroll. A child
    // that the base did not attach directly to this component is left alone.
    if (child && child->supercomponent().get() == this)
        child->configureLayoutWithBlock([](QNTLayout& layout) { layout.setFlexShrink(0); });
}

void QNTScrollViewComponent::viewDidLayoutSubviews()
{
    QNTScrollViewBaseComponent::viewDidLayoutSubviews();
    // Starting from an empty rect at the origin keeps the content at least as large as the
    // component, even with no children. Vertically, with a 300 x 400 component and a child at y
    // 380, height 100, bottom margin 20, bottom is 500 and the content 300 x 500.
    ui::Rect united;
    for (const auto& child : subcomponents()) {
        ui::Rect frame = child->calculatedFrame();
        if (scrollX())
            frame.size.width += child->flexLayout().compoundMarginRight();
        else
            frame.size.height += child->flexLayout().compoundMarginBottom();
        double right = std::max(united.origin.x + united.size.width, frame.origin.x + frame.size.width);
        double bottom = std::max(united.origin.y + united.size.height, frame.origin.y + frame.size.height);
        united = { 0, 0, right, bottom };
    }
    ui::Size own = calculatedFrame().size;
    ui::Size content = scrollX() ? ui::Size { std::max(own.width, united.size.width), own.height }
                                 : ui::Size { own.width, std::max(own.height, united.size.height) };
    scrollView()->setContentSize(content);
    refreshChildrenFollowContentSize();
    // Against the content just measured.
    runDelayedRequest();
}
