/*
 * Puts a toolkit switch inside a page component and keeps three things in step with it: the pseudo
 * state, the stored "checked" attribute and the page's "change" event. Page updates go through
 * setAttribute and set the switch without animation or event. Touches and label taps both end in
 * valueChanged, which stores and reports the new state.
 */
#include "native/components/lists/QNTSwitchComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/Switch.h"

XQ_REGISTER_CLASS(QNTSwitchComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("switch", QNTSwitchComponent);

void QNTSwitchComponent::loadContentView()
{
    if (!m_switch) {
        m_switch = ui::Switch::create();
        // The component owns the switch and the switch keeps this handler, so a strong capture
        // would be a cycle that frees neither.
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        m_switch->addTarget(
            [weakSelf](ui::Control&) {
                if (auto self = std::static_pointer_cast<QNTSwitchComponent>(weakSelf.lock()))
                    self->valueChanged();
            },
            ui::ControlEventValueChanged);
    }
    setContentView(m_switch);
}

void QNTSwitchComponent::_setAttribute(const base::Value& changed)
{
    // getAttribute answers "checked" from the default attributes first, so that entry has to go
    // before a newly set value can be read back.
    if (changed.is_object() && changed.contains("checked"))
        _removeDefaultAttribute("checked");
    QNTComponent::_setAttribute(changed);
}

void QNTSwitchComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto checked = qntAttributeBool(changed, "checked")) {
        m_switch->setOn(*checked, false);
        _setState(*checked ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
    }
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        m_switch->setEnabled(!*disabled);
        _setState(*disabled ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
    if (auto text = qntAttributeText(changed, "color")) {
        if (auto colour = XQColor::colorFromNSString(*text))
            m_switch->setOnTintColor(*colour);
    }
}

std::optional<base::Value> QNTSwitchComponent::getAttribute(const std::string& name) const
{
    if (name == "checked") {
        if (const base::Value* creation = objectForKey(defaultAttributes(), "checked"))
            return *creation;
    }
    return QNTComponent::getAttribute(name);
}

void QNTSwitchComponent::valueChanged()
{
    bool on = m_switch->isOn();
    _setState(on ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
    // State and attribute are updated even when the page does not listen, and before the event, so
    // a listener runs after both.
    _storeUserAttribute("checked", on);
    if (qntListensTo(*this, "change"))
        fireEvent("change", std::optional<base::Value>(base::Value { { "value", on } }));
}

void QNTSwitchComponent::onLabelAction()
{
    if (!m_switch || !m_switch->isEnabled())
        return;
    // Setting the switch from code is followed by an explicit valueChanged, which gives a label
    // tap the same path as a touch.
    m_switch->setOn(!m_switch->isOn(), false);
    valueChanged();
}

std::optional<std::string> QNTSwitchComponent::formName() const
{
    return qntAttributeText(attributes(), "name");
}

std::optional<base::Value> QNTSwitchComponent::formValue() const
{
    // Before the view is loaded there is no switch, and the field counts as off.
    return base::Value(m_switch && m_switch->isOn());
}

void QNTSwitchComponent::resetValue()
{
    if (!m_switch)
        return;
    m_switch->setOn(false, false);
    _setState(QNTStyleCascade::Normal);
}
