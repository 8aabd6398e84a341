#include "platform/device/ContactPicker.h"

namespace device {

std::optional<std::string> ContactProperty::phoneNumberValue() const
{
    if (key != ContactPhoneNumbersKey || index >= contact.phoneNumbers.size())
        return std::nullopt;
    return contact.phoneNumbers[index].value;
}

ContactPicker::ContactPicker(Lookup lookup)
    : m_lookup(std::move(lookup))
{
}

void ContactPicker::present(Selection didSelectProperty, std::function<void()> didCancel)
{
    m_selection = std::move(didSelectProperty);
    m_cancel = std::move(didCancel);
    m_presented = true;
    ++m_presentations;
}

bool ContactPicker::tapProperty(const std::string& contactIdentifier, const std::string& key, size_t index)
{
    if (!m_presented || key.empty())
        return false;
    std::optional<ContactCard> contact = m_lookup ? m_lookup(contactIdentifier) : std::nullopt;
    if (!contact)
        return false;
    ContactProperty property { std::move(*contact), key, std::string(), 0 };
    if (std::optional<size_t> count = property.contact.valueCount(key)) {
        if (index >= *count)
            return false;
        property.identifier = property.contact.valueIdentifier(key, index);
        property.index = index;
    }
    // Closed before the report, so that the delegate may present the picker again.
    Selection selection = std::exchange(m_selection, nullptr);
    m_cancel = nullptr;
    m_presented = false;
    if (selection)
        selection(property);
    return true;
}

bool ContactPicker::cancel()
{
    if (!m_presented)
        return false;
    auto didCancel = std::exchange(m_cancel, nullptr);
    m_selection = nullptr;
    m_presented = false;
    if (didCancel)
        didCancel();
    return true;
}

void ContactPicker::reset()
{
    m_selection = nullptr;
    m_cancel = nullptr;
    m_presented = false;
    m_presentations = 0;
}

} // namespace device
