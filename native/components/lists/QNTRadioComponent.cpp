#include "native/components/lists/QNTRadioComponent.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCheckboxComponent.h"
#include "native/components/lists/QNTRadioGroupComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTRadioComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("radio", QNTRadioComponent);

bool QNTRadioComponent::checked() const
{
    return m_button && m_button->isSelected();
}

std::optional<base::Value> QNTRadioComponent::value() const
{
    if (const base::Value* entry = objectForKey(attributes(), "value"))
        return *entry;
    return std::nullopt;
}

void QNTRadioComponent::loadContentView()
{
    if (!m_button) {
        m_button = ui::Button::create(ui::ButtonType::Custom);
        m_button->setTitle(QNTIconFont::iconCodeWithType("radio"), ui::ControlStateNormal);
        m_button->setTitleColor(XQColor::colorFromNSString("#ccc"), ui::ControlStateNormal);
        m_button->setTitle(QNTIconFont::iconCodeWithType("success"), ui::ControlStateSelected);
        m_button->setTitleColor(qntDefaultStyleColor(*this), ui::ControlStateSelected);
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        m_button->addTarget(
            [weakSelf](ui::Control& control) {
                if (auto self = std::static_pointer_cast<QNTRadioComponent>(weakSelf.lock()))
                    self->onClick(static_cast<ui::Button&>(control));
            },
            ui::ControlEventTouchUpInside);
    }
    setContentView(m_button);
}

void QNTRadioComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (!m_button)
        return;
    ui::Rect content = contentFrame();
    double size = std::max(std::min(content.width(), content.height()), 0.0);
    if (size <= 0)
        return;
    if (auto font = QNTIconFont::iconFontWithSize(size))
        m_button->titleLabel()->setFont(font);
}

void QNTRadioComponent::_setAttribute(const base::Value& changed)
{
    if (changed.is_object() && changed.contains("checked"))
        _removeDefaultAttribute("checked");
    QNTComponent::_setAttribute(changed);
}

void QNTRadioComponent::setAttribute(const base::Value& changed)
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
    if (icon || selectedIcon) {
        m_button->setTitle(std::nullopt, ui::ControlStateNormal);
        m_button->setTitle(std::nullopt, ui::ControlStateSelected);
    }
    if (icon) {
        qntLoadControlIcon(*this, *icon, [](QNTComponent& owner, const std::shared_ptr<ui::Image>& image) {
            static_cast<QNTRadioComponent&>(owner).button()->setImage(image, ui::ControlStateNormal);
        });
    }
    if (selectedIcon) {
        qntLoadControlIcon(
            *this, *selectedIcon, [](QNTComponent& owner, const std::shared_ptr<ui::Image>& image) {
                static_cast<QNTRadioComponent&>(owner).button()->setImage(image, ui::ControlStateSelected);
            });
    }
}

std::optional<base::Value> QNTRadioComponent::getAttribute(const std::string& name) const
{
    if (name == "checked") {
        if (const base::Value* creation = objectForKey(defaultAttributes(), "checked"))
            return *creation;
    }
    return QNTComponent::getAttribute(name);
}

void QNTRadioComponent::setChecked(bool checked)
{
    _storeUserAttribute("checked", checked);
    if (m_button)
        m_button->setSelected(checked);
    _setState(checked ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
}

void QNTRadioComponent::onClick(ui::Button& button)
{
    if (button.isSelected())
        return;
    button.setSelected(true);
    _setState(QNTStyleCascade::Focus);
    _storeUserAttribute("checked", true);
    if (qntListensTo(*this, "change"))
        fireEvent("change", std::optional<base::Value>(base::Value { { "checked", true } }));
    for (auto ancestor = supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (auto group = std::dynamic_pointer_cast<QNTRadioGroupComponent>(ancestor)) {
            group->didValueChanged(*this);
            break;
        }
    }
}

void QNTRadioComponent::onLabelAction()
{
    if (m_button && view()->isUserInteractionEnabled())
        onClick(*m_button);
}
