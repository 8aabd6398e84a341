/*
 * Runs a two-state button whose selected flag is the live checked state, next to a stored
 * "checked" attribute and a style pseudo state that are updated with it. loadContentView makes the
 * button and routes its taps to the subclass's onClick; attribute changes then act on that button,
 * so it must exist before they arrive. Icons load asynchronously through a shared helper that
 * holds the component only weakly.
 */
#include "native/components/lists/QNTToggleButtonComponent.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTStyle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <algorithm>

// Gives up silently when there is no page context, the text does not resolve or no request URL
// comes out of it; apply is then not called and the control keeps its look.
void qntLoadControlIcon(QNTComponent& owner, const std::string& text,
    std::function<void(QNTComponent& owner, const std::shared_ptr<ui::Image>& image)> apply)
{
    const auto& context = owner.pageContext();
    auto resolved = context ? context->getPathWithXQSchemeURL(text) : std::nullopt;
    auto url = resolved ? toRequestUrl(*resolved) : std::nullopt;
    if (!url)
        return;
    std::weak_ptr<QNTComponent> weakOwner = owner.sharedComponent();
    dataWithURL(*url, [weakOwner, apply](std::optional<std::vector<uint8_t>> data, const std::string&) {
        auto self = weakOwner.lock();
        // The weak reference alone is not enough: a disposed component can still be held by
        // someone else, and a late answer must not draw on it.
        if (!self || self->isDisposed() || !data)
            return;
        if (auto image = ui::Image::fromData(*data))
            apply(*self, image);
    });
}

// Gives nothing both when the default rule has no "color" and when its text does not parse as a
// colour.
std::optional<ui::Color> qntDefaultStyleColor(const QNTComponent& component)
{
    if (const std::string* colour = QNTStyle::find(component.defaultStyle(), "color"))
        return XQColor::colorFromNSString(*colour);
    return std::nullopt;
}

// Reads the button and not the attribute, so before the button exists the answer is false.
bool QNTToggleButtonComponent::checked() const
{
    return m_button && m_button->isSelected();
}

std::optional<base::Value> QNTToggleButtonComponent::value() const
{
    if (const base::Value* entry = objectForKey(attributes(), "value"))
        return *entry;
    return std::nullopt;
}

void QNTToggleButtonComponent::loadContentView()
{
    // A repeated call reuses the button; a second addTarget would make one tap call onClick twice.
    if (!m_button) {
        m_button = ui::Button::create(ui::ButtonType::Custom);
        styleButton(*m_button);
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        m_button->addTarget(
            [weakSelf](ui::Control& control) {
                // The static cast holds because the weak reference was made from this very object;
                // once the component is gone the lock gives null and the tap is dropped.
                if (auto self = std::static_pointer_cast<QNTToggleButtonComponent>(weakSelf.lock()))
                    self->onClick(static_cast<ui::Button&>(control));
            },
            ui::ControlEventTouchUpInside);
    }
    setContentView(m_button);
}

void QNTToggleButtonComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (!m_button)
        return;
    ui::Rect content = contentFrame();
    // The glyph fits the shorter side: a content box of 30 by 20 with an inset of 4 gives a font
    // size of 20 - 4 = 16. An empty or too small box ends below with the old font kept.
    double size = std::max(std::min(content.width(), content.height()), 0.0) - iconInset();
    if (size <= 0)
        return;
    if (auto font = QNTIconFont::iconFontWithSize(size))
        m_button->titleLabel()->setFont(font);
}

void QNTToggleButtonComponent::_setAttribute(const base::Value& changed)
{
    // The creation value goes before the merge because getAttribute prefers it: left in place, it
    // would hide the value being set now.
    if (changed.is_object() && changed.contains("checked"))
        _removeDefaultAttribute("checked");
    QNTComponent::_setAttribute(changed);
}

void QNTToggleButtonComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        view()->setUserInteractionEnabled(!*disabled);
        _setState(*disabled ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
    if (auto checked = qntAttributeBool(changed, "checked")) {
        m_button->setSelected(*checked);
        _setState(*checked ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
    }
    if (auto text = qntAttributeText(changed, "color")) {
        if (auto colour = XQColor::colorFromNSString(*text))
            m_button->setTitleColor(*colour, ui::ControlStateSelected);
    }
    auto icon = qntAttributeText(changed, "icon");
    auto selectedIcon = qntAttributeText(changed, "selectedIcon");
    // The icon font's look comes off before either load starts, since an image may arrive at once
    // and must not be followed by the clearing.
    if (icon || selectedIcon)
        clearIconFontLook(*m_button);
    if (icon) {
        qntLoadControlIcon(*this, *icon, [](QNTComponent& owner, const std::shared_ptr<ui::Image>& image) {
            static_cast<QNTToggleButtonComponent&>(owner).button()->setImage(image, ui::ControlStateNormal);
        });
    }
    if (selectedIcon) {
        qntLoadControlIcon(
            *this, *selectedIcon, [](QNTComponent& owner, const std::shared_ptr<ui::Image>& image) {
                static_cast<QNTToggleButtonComponent&>(owner).button()->setImage(
                    image, ui::ControlStateSelected);
            });
    }
}

// For "checked" the creation value wins while it exists, so the answer can differ from checked(),
// which reads the button.
std::optional<base::Value> QNTToggleButtonComponent::getAttribute(const std::string& name) const
{
    if (name == "checked") {
        if (const base::Value* creation = objectForKey(defaultAttributes(), "checked"))
            return *creation;
    }
    return QNTComponent::getAttribute(name);
}

void QNTToggleButtonComponent::setChecked(bool checked)
{
    _storeUserAttribute("checked", checked);
    // Without a button yet, the stored attribute and the pseudo state still change.
    if (m_button)
        m_button->setSelected(checked);
    _setState(checked ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
}

void QNTToggleButtonComponent::onLabelAction()
{
    // A label calls this directly, past the touch handling that "disabled" switches off, so the
    // switch is tested here.
    if (m_button && view()->isUserInteractionEnabled())
        onClick(*m_button);
}
