/*
 * Makes plain container components and keeps their optional blur. A style name goes from the
 * attributes through blurStyleNamed to setEffectStyle, which makes the backdrop view for the first
 * recognised name and reuses it afterwards. Layout then fits that view to the bounds of the
 * component's view.
 */
#include "native/components/basic/QNTViewComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/BlurView.h"

#include <glib.h>

#include <map>
#include <optional>
#include <string_view>

XQ_REGISTER_CLASS(QNTViewComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("div", QNTViewComponent);
QNT_REGISTER_COMPONENT("view", QNTViewComponent);

namespace {

std::optional<ui::BlurEffectStyle> blurStyleNamed(std::string_view name)
{
    // Names match exactly, case included: "light" is found, "Light" gives nullopt. The string_view
    // keys may live in a static map because they point at literals.
    static const std::map<std::string_view, ui::BlurEffectStyle> styles = {
        { "extraLight", ui::BlurEffectStyle::ExtraLight },
        { "light", ui::BlurEffectStyle::Light },
        { "dark", ui::BlurEffectStyle::Dark },
        { "regular", ui::BlurEffectStyle::Regular },
        { "prominent", ui::BlurEffectStyle::Prominent },
    };
    auto found = styles.find(name);
    if (found == styles.end())
        return std::nullopt;
    return found->second;
}

} // namespace

std::shared_ptr<QNTViewComponent> QNTViewComponent::componentWithPageContext(
    const std::shared_ptr<QNTPageContext>& pageContext, const char* className)
{
    auto page = pageContext ? pageContext->page() : nullptr;
    if (!page)
        return nullptr;
    char* uuid = g_uuid_string_random();
    // The text is copied so that GLib's buffer can be released at once with g_free.
    std::string ref = uuid;
    g_free(uuid);
    return std::dynamic_pointer_cast<QNTViewComponent>(page->componentManager()->createComponent(
        ref, "view", base::Value::object(), XQRuntime::getClass(className)));
}

void QNTViewComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto name = stringValueForKey(changed, "blur-style")) {
        // An unknown name leaves the current backdrop as it is, and so does a change without the
        // key.
        if (auto style = blurStyleNamed(*name))
            setEffectStyle(*style);
    }
}

void QNTViewComponent::_setInitializedAttribute()
{
    // Compact attributes are only a plain view's, whose setAttribute reads "blur-style" alone.
    if (const QNTCompactAttributes* compact = compactAttributes()) {
        // Wrapped as an object with one key, so the compact value takes the same path as a later
        // change.
        if (auto style = compact->find("blur-style"))
            setAttribute(base::Value { { "blur-style", style->value() } });
        return;
    }
    QNTComponent::_setInitializedAttribute();
}

void QNTViewComponent::setEffectStyle(ui::BlurEffectStyle style)
{
    if (!m_effectView) {
        m_effectView = std::make_shared<ui::BlurView>(std::nullopt, view()->bounds());
        view()->insertSubview(m_effectView, 0);
    }
    m_effectView->setEffect(style);
}

void QNTViewComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    // The backdrop got its frame from the bounds at its creation, which may differ from those
    // after this layout.
    if (m_effectView)
        m_effectView->setFrame(view()->bounds());
}
