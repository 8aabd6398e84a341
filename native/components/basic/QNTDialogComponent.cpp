/*
 * Shows a component subtree straight in the application window by adding its views in order: an
 * invisible back view that reports window layout, a backdrop for modal shows, then the dialog's
 * own view on top. The script methods and the "open" attribute all end in show or close, and the
 * m_closes counter ties a delayed show to the closes that follow it. Layout goes through
 * layoutDialog, and viewDidLayoutSubviews then turns the calculated frame into a position in the
 * window. After dispose has set m_gone, show returns at once.
 */
#include "native/components/basic/QNTDialogComponent.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTDialogBackdropComponent, QNTViewComponent)
{
}

XQ_REGISTER_CLASS(QNTDialogComponent, QNTComponent)
{
    cls.instanceMethod("jsmethod_show:", [](QNTDialogComponent& self, XQValue argument) {
        self.jsmethod_show(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_showModal:", [](QNTDialogComponent& self, XQValue argument) {
        self.jsmethod_showModal(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_close:", [](QNTDialogComponent& self, XQValue argument) {
        self.jsmethod_close(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("dialog", QNTDialogComponent);
// After the tag, in the same unit: a property of an unregistered tag is not kept.
[[maybe_unused]] static const bool qntDialogReturnValueProperty
    = (QNTRegisterComponentProperty("dialog", "returnValue", true), true);

namespace {

// The application delegate's window (its main window, else the key window), or none.
std::shared_ptr<ui::Window> dialogHostWindow()
{
    // The delegate's answer is final even when it is null: the shared application is asked only
    // when there is no delegate.
    if (auto delegate = XQAppDelegate::appDelegate())
        return delegate->keyWindow();
    return ui::Application::shared().keyWindow();
}

// An attribute by the HTML boolean rule (a boolean as it is); none when absent or of another kind.
std::optional<bool> dialogAttributeBool(const base::Value& changed, const char* key)
{
    const base::Value* entry = objectForKey(changed, key);
    if (!entry)
        return std::nullopt;
    if (entry->is_boolean())
        return entry->get<bool>();
    // Where no text can be read the result is none, not false, so callers leave their state as it
    // was.
    auto text = stringValueForKey(changed, key);
    if (!text)
        return std::nullopt;
    return QNTString::htmlBoolValue(*text);
}

} // namespace

// QNTDialogBackView ---------------------------------------------------------------------------------

QNTDialogBackView::QNTDialogBackView(const ui::Rect& frame)
    : ui::View(frame)
{
}

// The delegate is held weakly, so a back view that outlives its dialog still lays out but reports
// to no one.
void QNTDialogBackView::layoutSubviews()
{
    ui::View::layoutSubviews();
    if (auto target = delegate())
        target->didLayoutSubviews();
}

// QNTDialogComponent --------------------------------------------------------------------------------

void QNTDialogComponent::setupWithAttributes(const base::Value&, const std::shared_ptr<QNTPageContext>&)
{
    setAlwaysLayoutSubviews(true);
    m_cancelable = true;
}

void QNTDialogComponent::_setAttribute(const base::Value& changed)
{
    // Read before the base call, so the test below reflects the state in which the change arrived.
    bool loaded = isLoaded();
    QNTComponent::_setAttribute(changed);
    // Before the first show the view is not loaded: "open" and "cancelable" act at once all the same.
    if (!loaded && changed.is_object() && !changed.empty()) {
        setAttribute(changed);
        // The key alone counts, whatever its value: an early "open" of false has already run
        // close, and replaying it would count a second close and could fire "close" again.
        if (changed.contains("open"))
            m_openActedBeforeLoad = true;
    }
}

void QNTDialogComponent::_setInitializedAttribute()
{
    // The flag is up only during the base call, so setAttribute can tell replayed attributes from
    // new ones. Both flags are down afterwards, and a later "open" acts normally.
    m_replayingAttributes = true;
    QNTComponent::_setInitializedAttribute();
    m_replayingAttributes = false;
    m_openActedBeforeLoad = false;
}

void QNTDialogComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    auto open = dialogAttributeBool(changed, "open");
    // A replayed "open" is skipped only if it has already acted; one that has not still takes
    // effect during the load.
    if (open && !(m_replayingAttributes && m_openActedBeforeLoad)) {
        if (*open) {
            // The dialog stays alive for the delay; a disposed one, or one closed since, is not shown.
            auto self = std::static_pointer_cast<QNTDialogComponent>(sharedComponent());
            // The close count is captured when the show is scheduled. With m_closes at 2 the task
            // keeps 2; a close within the delay makes the member 3, the two differ and the show is
            // dropped.
            base::RunLoop::main().performAfter(openDelay, [self, closes = m_closes] {
                if (!self->m_gone && self->m_closes == closes)
                    self->show(false);
            });
        } else {
            close(std::nullopt);
        }
    }
    // Outside the replay check because applying the same value twice changes nothing; an absent
    // value keeps the current setting.
    if (auto cancelable = dialogAttributeBool(changed, "cancelable"))
        m_cancelable = *cancelable;
}

std::optional<base::Value> QNTDialogComponent::getAttribute(const std::string& name) const
{
    // The answer is text in every case: empty for a missing or null value, the string form of text
    // and numbers, and JSON for anything else, so a dialog closed with an object reads back as
    // serialized JSON.
    if (name == "returnValue") {
        const base::Value* value = objectForKey(attributes(), "returnValue");
        if (!value || value->is_null())
            return base::Value("");
        if (value->is_string() || value->is_number())
            return base::Value(stringValueOf(*value, ""));
        return base::Value(base::toJSON(*value));
    }
    return QNTComponent::getAttribute(name);
}

void QNTDialogComponent::jsmethod_show(const std::shared_ptr<QNTMethodContext>&)
{
    show(false);
}

void QNTDialogComponent::jsmethod_showModal(const std::shared_ptr<QNTMethodContext>&)
{
    show(true);
}

void QNTDialogComponent::jsmethod_close(const std::shared_ptr<QNTMethodContext>& context)
{
    close(context ? context->param() : std::nullopt);
}

void QNTDialogComponent::show(bool modal)
{
    if (m_gone)
        return;
    // Set before the load and layout below, because viewDidLayoutSubviews reads it to decide
    // whether to centre vertically.
    m_isModal = modal;
    auto window = dialogHostWindow();
    if (!window)
        return;
    ui::Size size = window->bounds().size;
    // Loaded before anything is shown: the first load applies the creation attributes (an "open"
    // among them acts then) and gives the backdrop's rules the dialog's classes and id.
    std::shared_ptr<ui::View> dialogView = view();

    if (!m_backView) {
        m_backView = std::make_shared<QNTDialogBackView>(window->bounds());
        // The aliasing pointer shares the component's ownership while pointing at its protocol
        // base. The back view keeps only a weak reference, so the two do not keep each other
        // alive.
        m_backView->setDelegate(std::shared_ptr<QNTDialogBackViewProtocol>(
            sharedComponent(), static_cast<QNTDialogBackViewProtocol*>(this)));
        // Following the window's size is what brings the layout pass that ends in
        // didLayoutSubviews.
        m_backView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        m_backView->setUserInteractionEnabled(false);
    }
    window->addSubview(m_backView);

    if (modal) {
        // Made on the first modal show and kept for later ones.
        if (!m_backdrop) {
            m_backdrop = std::static_pointer_cast<QNTDialogBackdropComponent>(
                QNTViewComponent::componentWithPageContext(pageContext(), "QNTDialogBackdropComponent"));
        }
        if (m_backdrop) {
            // The recognizer is added only along with the backdrop's first load, so repeated modal
            // shows do not stack recognizers and one tap closes once. It holds the dialog weakly
            // because the dialog owns the backdrop.
            if (!m_backdrop->isViewLoaded()) {
                std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
                m_backdrop->view()->addGestureRecognizer(
                    ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer&) {
                        if (auto self = std::static_pointer_cast<QNTDialogComponent>(weakSelf.lock()))
                            self->onBackdropTap();
                    }));
            }
            auto page = pageContext() ? pageContext()->page() : nullptr;
            // Resolved again on each modal show, against the attributes the dialog has at that
            // moment.
            if (page)
                m_backdrop->_setStyle(styleCascade().styleForPseudoElement("backdrop", page->styleManager(), attributes()));
            window->addSubview(m_backdrop->view());
            m_backdrop->applyLayoutWithSize(size, 0);
        }
    }

    // Added last so that it lies above the backdrop.
    window->addSubview(dialogView);
    layoutDialog(size);
}

void QNTDialogComponent::layoutDialog(const ui::Size& size)
{
    // Bit 1 marks a width and bit 2 a height that the style leaves open. A dialog with a set width
    // and no height gives 2, while the backdrop passes 0 because both its sides are fixed to the
    // window.
    unsigned flexibility = (_widthIsDeterminate() ? 0u : 1u) | (_heightIsDeterminate() ? 0u : 2u);
    applyLayoutWithSize(size, flexibility);
}

void QNTDialogComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (!isViewLoaded())
        return;
    auto superview = view()->superview();
    if (!superview)
        return;
    ui::Size outer = superview->bounds().size;
    ui::Rect frame = calculatedFrame();
    // The calculated origin acts as a leading offset, and the space left after it is split evenly.
    // A frame at x 20, 200 wide, in a window 400 wide lands at 20 + (400 - 200 - 20) / 2 = 110.
    // The vertical case works the same way, but only for a modal dialog; otherwise the calculated
    // y stands.
    double x = frame.origin.x + (outer.width - frame.size.width - frame.origin.x) / 2;
    double y = frame.origin.y;
    if (m_isModal)
        y += (outer.height - frame.size.height - frame.origin.y) / 2;
    view()->setFrame(ui::Rect(x, y, frame.size.width, frame.size.height));
}

// The backdrop and the dialog are laid out separately, each against its own superview's size, and
// only while it is in a window, so a closed dialog is left alone.
void QNTDialogComponent::didLayoutSubviews()
{
    if (m_backdrop && m_backdrop->isViewLoaded() && m_backdrop->view()->window()) {
        if (auto superview = m_backdrop->view()->superview()) {
            m_backdrop->setNeedsLayout();
            m_backdrop->applyLayoutWithSize(superview->bounds().size, 0);
        }
    }
    if (isViewLoaded() && view()->window()) {
        if (auto superview = view()->superview()) {
            setNeedsLayout();
            layoutDialog(superview->bounds().size);
        }
    }
}

void QNTDialogComponent::close(const std::optional<base::Value>& returnValue)
{
    // Closing without a value keeps the earlier one: after a close with "ok" and then a plain
    // close, "returnValue" still reads "ok".
    if (returnValue && !returnValue->is_null())
        attributes()["returnValue"] = *returnValue;
    // Counted even when nothing is on screen, since a show from "open" may still be waiting.
    ++m_closes;
    removeViews();
    if (listensTo("close"))
        fireEvent("close", std::optional<base::Value>());
}

void QNTDialogComponent::onBackdropTap()
{
    if (!m_cancelable)
        return;
    // A tap also cancels a pending show, but it leaves "returnValue" alone and reports "cancel" in
    // place of "close".
    ++m_closes;
    removeViews();
    if (listensTo("cancel"))
        fireEvent("cancel", std::optional<base::Value>());
}

void QNTDialogComponent::removeViews()
{
    if (m_backView)
        m_backView->removeFromSuperview();
    // Checked first because view() would load a view just to remove it.
    if (m_backdrop && m_backdrop->isViewLoaded())
        m_backdrop->view()->removeFromSuperview();
    if (isViewLoaded())
        view()->removeFromSuperview();
}

void QNTDialogComponent::dispose()
{
    QNTComponent::dispose();
    m_gone = true;
    removeViews();
    // The backdrop lives as long as the dialog (a page reset has already let go of it).
    if (m_backdrop) {
        // The backdrop was made apart from the dialog's subtree, so it is destroyed by its own
        // ref. Without a page there is no manager to ask.
        auto page = pageContext() ? pageContext()->page() : nullptr;
        if (page)
            page->componentManager()->destroyComponent(m_backdrop->ref());
    }
}

bool QNTDialogComponent::listensTo(const std::string& name) const
{
    return std::find(events().begin(), events().end(), name) != events().end();
}
