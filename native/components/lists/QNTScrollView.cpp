/*
 * Keeps the focused view visible while the keyboard is up and keeps the content at least as large
 * as the frame. A keyboard show enters at keyboardWillShow, which finds the focused view and the
 * scroll view nearest to it; that one saves its inset, raises the bottom inset and scrolls. The
 * hide arrives at each instance by notification, and the visible flag makes those that handled no
 * show ignore it. The requested content size is stored apart from the applied one, so the minimum
 * can be worked out afresh whenever the frame changes.
 */
#include "native/components/lists/QNTScrollView.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/windows/XQScrollViewExtension.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/QNTViewExtension.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

// The root scroll view of every native page is keyboard-avoiding.
[[maybe_unused]] const bool rootScrollViewInstalled = [] {
    // Runs during static initialisation; the constant exists just for this side effect.
    QNTPageView::rootScrollViewHook().install([](const ui::Rect& frame) -> std::shared_ptr<ui::ScrollView> {
        return QNTScrollView::create(frame);
    });
    return true;
}();

ui::Rect rectOf(const base::Value& value)
{
    return { floatValueForKey(value, "x", 0), floatValueForKey(value, "y", 0),
        floatValueForKey(value, "width", 0), floatValueForKey(value, "height", 0) };
}

// The keyboard's animation curve: the platform's four named curves by number; its own curve (7)
// and anything else eases in and out.
ui::AnimationCurve keyboardCurve(int value)
{
    switch (value) {
    case 1:
        return ui::AnimationCurve::EaseIn;
    case 2:
        return ui::AnimationCurve::EaseOut;
    case 3:
        return ui::AnimationCurve::Linear;
    default:
        return ui::AnimationCurve::EaseInOut;
    }
}

} // namespace

std::shared_ptr<QNTScrollView> QNTScrollView::create(const ui::Rect& frame)
{
    auto made = std::make_shared<QNTScrollView>(frame);
    XQScrollViewExtension::setShouldHookGestureDelegate(*made, true);
    return made;
}

QNTScrollView::QNTScrollView(const ui::Rect& frame)
    : ui::ScrollView(frame)
{
    // Goes to the base class directly, so the remembered request stays zero and the content simply
    // follows the frame until someone asks for a size.
    if (contentSize() == ui::Size())
        ui::ScrollView::setContentSize(bounds().size);
    base::NotificationCenter::defaultCenter().addObserver(
        this, ui::KeyboardWillHideNotification, [this](const base::Notification&) { keyboardWillHide(); },
        nullptr, base::NotificationCenter::Delivery::Main);
}

QNTScrollView::~QNTScrollView()
{
    // The observer captured a plain this pointer, so it must not outlive the view.
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void QNTScrollView::setContentSize(const ui::Size& size)
{
    m_originalContentSize = size;
    applyContentSizeFloor();
}

void QNTScrollView::setFrame(const ui::Rect& frame)
{
    ui::View::setFrame(frame);
    applyContentSizeFloor();
}

void QNTScrollView::layoutSubviews()
{
    ui::ScrollView::layoutSubviews();
    // Catches a frame that grew without passing through setFrame above. The comparison avoids
    // setting the size again on each layout pass.
    ui::Size floor = frame().size;
    ui::Size current = contentSize();
    if (current.width < floor.width || current.height < floor.height)
        applyContentSizeFloor();
}

void QNTScrollView::applyContentSizeFloor()
{
    ui::Size size = frame().size;
    // Each axis is raised on its own: a request of 300 x 2000 in a 375 x 600 frame gives 375 x
    // 2000. Calling the base version keeps the stored request unchanged, so a later smaller frame
    // can shrink the content again.
    ui::ScrollView::setContentSize({ std::max(m_originalContentSize.width, size.width),
        std::max(m_originalContentSize.height, size.height) });
    // The covered part depends on the view's bounds, so it is worked out again while the keyboard
    // is up.
    if (m_keyboardVisible)
        setContentInset(contentInsetForKeyboard());
}

void QNTScrollView::keyboardWillShow(const base::Value& userInfo)
{
    auto responder = findFirstResponderBeneathView(*this);
    if (!responder)
        return;
    ui::Rect frame;
    if (const base::Value* end = objectForKey(userInfo, ui::KeyboardFrameEndUserInfoKey))
        frame = rectOf(*end);
    auto handler = findFirstScrollViewForFirstResponder(*responder);
    if (!handler)
        handler = std::static_pointer_cast<QNTScrollView>(shared_from_this());
    handler->handleKeyboardShow(frame, responder, userInfo);
}

void QNTScrollView::handleKeyboardShow(const ui::Rect& keyboardFrame,
    const std::shared_ptr<ui::View>& firstResponder, const base::Value& userInfo)
{
    m_keyboardRect = keyboardFrame;
    m_keyboardVisible = true;
    // A second show without a hide between them, such as a change of keyboard height, must not
    // save the already raised inset as the one to restore.
    if (!m_priorInsetSaved) {
        m_priorInset = contentInset();
        m_priorInsetSaved = true;
    }
    double duration = floatValueForKey(userInfo, ui::KeyboardAnimationDurationUserInfoKey, 0);
    ui::AnimationOptions options;
    options.curve = keyboardCurve(intValueForKey(userInfo, ui::KeyboardAnimationCurveUserInfoKey, 0));
    bool scroll = true;
    if (auto component = qnt_component(firstResponder.get())) {
        // "adjust-position" turns off just the scrolling; the inset is raised either way, so the
        // user can still scroll the input into view.
        if (const base::Value* adjust = objectForKey(component->attributes(), "adjust-position"))
            scroll = QNTString::htmlBoolValue(stringValueOf(*adjust, ""));
    }
    auto changes = [this, firstResponder, scroll] {
        setContentInset(contentInsetForKeyboard());
        if (scroll) {
            // The height left between the view's visible top and the keyboard's top. Both values
            // are in content coordinates, so the scroll offset cancels out.
            double space = keyboardRect().origin.y - bounds().origin.y;
            setContentOffset({ contentOffset().x, idealOffsetForView(*firstResponder, space) });
        }
        setScrollIndicatorInsets(contentInset());
    };
    if (duration > 0)
        ui::View::animate(duration, 0, options, changes);
    else
        changes();
}

void QNTScrollView::keyboardWillHide()
{
    if (!m_keyboardVisible)
        return;
    m_keyboardRect = {};
    m_keyboardVisible = false;
    setContentInset(m_priorInset);
    setScrollIndicatorInsets(contentInset());
    m_priorInsetSaved = false;
}

ui::Rect QNTScrollView::keyboardRect() const
{
    ui::Rect converted = convertRectFromView(m_keyboardRect, nullptr);
    if (converted.origin.y != 0)
        return converted;
    ui::Rect screen = convertRectFromView(ui::Screen::main().bounds(), nullptr);
    return { 0, screen.size.height - converted.size.height, converted.size.width, converted.size.height };
}

ui::EdgeInsets QNTScrollView::contentInsetForKeyboard() const
{
    ui::Rect keyboard = keyboardRect();
    ui::Rect visible = bounds();
    ui::EdgeInsets inset = contentInset();
    // This comes down to the visible bottom minus the keyboard's top. With a visible range of 0 to
    // 600 and a keyboard at y 400 of height 300, it is 300 - (700 - 600) = 200.
    inset.bottom = keyboard.size.height
        - ((keyboard.origin.y + keyboard.size.height) - (visible.origin.y + visible.size.height));
    return inset;
}

double QNTScrollView::idealOffsetForView(const ui::View& view, double space) const
{
    double y = view.convertRectToView(view.bounds(), this).origin.y;
    double height = view.bounds().size.height;
    // Centres a view that fits. At y 500, height 40 and space 300 the offset becomes 500 - 130 =
    // 370; with content 600 high the next step lowers it to 300, so that no gap shows below the
    // content. A view taller than the space is aligned by its top.
    if (height < space)
        y -= std::floor((space - height) * 0.5);
    if (y + space > contentSize().height)
        y = contentSize().height - space;
    return std::max(y, 0.0);
}

std::shared_ptr<ui::View> QNTScrollView::findFirstResponderBeneathView(const ui::View& view)
{
    // Depth first, and the starting view itself is not tested.
    for (const auto& child : view.subviews()) {
        if (child->isFirstResponder())
            return child;
        if (auto found = findFirstResponderBeneathView(*child))
            return found;
    }
    return nullptr;
}

std::shared_ptr<QNTScrollView> QNTScrollView::findFirstScrollViewForFirstResponder(const ui::View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<QNTScrollView>(ancestor))
            return scroll;
    }
    return nullptr;
}
