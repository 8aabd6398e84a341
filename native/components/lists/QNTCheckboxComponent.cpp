#include "native/components/lists/QNTCheckboxComponent.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCheckboxGroupComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTStyle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTCheckboxComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("checkbox", QNTCheckboxComponent);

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
        if (!self || self->isDisposed() || !data)
            return;
        if (auto image = ui::Image::fromData(*data))
            apply(*self, image);
    });
}

std::optional<ui::Color> qntDefaultStyleColor(const QNTComponent& component)
{
    if (const std::string* colour = QNTStyle::find(component.defaultStyle(), "color"))
        return XQColor::colorFromNSString(*colour);
    return std::nullopt;
}

bool QNTCheckboxComponent::checked() const
{
    return m_button && m_button->isSelected();
}

std::optional<base::Value> QNTCheckboxComponent::value() const
{
    if (const base::Value* entry = objectForKey(attributes(), "value"))
        return *entry;
    return std::nullopt;
}

void QNTCheckboxComponent::loadContentView()
{
    if (!m_button) {
        m_button = ui::Button::create(ui::ButtonType::Custom);
        m_button->layer()->setCornerRadius(4);
        m_button->layer()->setBorderWidth(1);
        m_button->layer()->setBorderColor(*XQColor::colorFromNSString("#ccc"));
        m_button->setTitle(QNTIconFont::iconCodeWithType("success_no_circle"), ui::ControlStateSelected);
        m_button->setTitleColor(qntDefaultStyleColor(*this), ui::ControlStateSelected);
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        m_button->addTarget(
            [weakSelf](ui::Control& control) {
                if (auto self = std::static_pointer_cast<QNTCheckboxComponent>(weakSelf.lock()))
                    self->onClick(static_cast<ui::Button&>(control));
            },
            ui::ControlEventTouchUpInside);
    }
    setContentView(m_button);
}

void QNTCheckboxComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (!m_button)
        return;
    ui::Rect content = contentFrame();
    double size = std::max(std::min(content.width(), content.height()), 0.0) - 6;
    if (size <= 0)
        return;
    if (auto font = QNTIconFont::iconFontWithSize(size))
        m_button->titleLabel()->setFont(font);
}

void QNTCheckboxComponent::_setAttribute(const base::Value& changed)
{
    if (changed.is_object() && changed.contains("checked"))
        _removeDefaultAttribute("checked");
    QNTComponent::_setAttribute(changed);
}

void QNTCheckboxComponent::setAttribute(const base::Value& changed)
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
        m_button->setTitle(std::nullopt, ui::ControlStateSelected);
        m_button->layer()->setCornerRadius(0);
        m_button->layer()->setBorderWidth(0);
    }
    if (icon) {
        qntLoadControlIcon(*this, *icon, [](QNTComponent& owner, const std::shared_ptr<ui::Image>& image) {
            static_cast<QNTCheckboxComponent&>(owner).button()->setImage(image, ui::ControlStateNormal);
        });
    }
    if (selectedIcon) {
        qntLoadControlIcon(
            *this, *selectedIcon, [](QNTComponent& owner, const std::shared_ptr<ui::Image>& image) {
                static_cast<QNTCheckboxComponent&>(owner).button()->setImage(image, ui::ControlStateSelected);
            });
    }
}

std::optional<base::Value> QNTCheckboxComponent::getAttribute(const std::string& name) const
{
    if (name == "checked") {
        if (const base::Value* creation = objectForKey(defaultAttributes(), "checked"))
            return *creation;
    }
    return QNTComponent::getAttribute(name);
}

void QNTCheckboxComponent::setChecked(bool checked)
{
    _storeUserAttribute("checked", checked);
    if (m_button)
        m_button->setSelected(checked);
    _setState(checked ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
}

void QNTCheckboxComponent::onClick(ui::Button& button)
{
    bool now = !button.isSelected();
    button.setSelected(now);
    _setState(now ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
    _storeUserAttribute("checked", now);
    if (qntListensTo(*this, "change"))
        fireEvent("change", std::optional<base::Value>(base::Value { { "checked", now } }));
    for (auto ancestor = supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (auto group = std::dynamic_pointer_cast<QNTCheckboxGroupComponent>(ancestor)) {
            group->didValueChanged();
            break;
        }
    }
}

void QNTCheckboxComponent::onLabelAction()
{
    if (m_button && view()->isUserInteractionEnabled())
        onClick(*m_button);
}
