#pragma once

#include "platform/device/ContactCard.h"

#include <functional>
#include <optional>
#include <string>

namespace device {

// What the user tapped in the picker: a property of a contact (its key, ContactCard.h) and, for
// a multi-valued property, which of its values.
struct ContactProperty {
    ContactCard contact;
    std::string key;
    // The tapped value's identifier and position; empty and 0 for a property that has no list.
    std::string identifier;
    size_t index = 0;

    // The tapped phone number's text as stored; none when a phone number was not tapped.
    std::optional<std::string> phoneNumberValue() const;
};

// The device's contact picker with a programmatic user: shown by present(), it waits until the
// test taps a property or cancels. Either closes it. Presenting again while it shows replaces
// the waiting presentation. Main thread.
class ContactPicker {
public:
    using Lookup = std::function<std::optional<ContactCard>(const std::string& identifier)>;
    using Selection = std::function<void(const ContactProperty&)>;

    explicit ContactPicker(Lookup lookup);

    void present(Selection didSelectProperty, std::function<void()> didCancel = {});
    bool isPresented() const { return m_presented; }
    int presentationCount() const { return m_presentations; }

    // The user taps the property `key` of the contact, for a list the value at `index`: the
    // picker closes and reports the selection before tapProperty returns. False, with the picker
    // still shown, when it is not shown or the contact or value does not exist.
    bool tapProperty(const std::string& contactIdentifier, const std::string& key, size_t index = 0);
    // The user cancels: the picker closes and reports the cancel. False when it is not shown.
    bool cancel();
    void reset();

private:
    Lookup m_lookup;
    Selection m_selection;
    std::function<void()> m_cancel;
    bool m_presented = false;
    int m_presentations = 0;
};

} // namespace device
