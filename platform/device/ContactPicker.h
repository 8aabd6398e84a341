#pragma once

#include "platform/device/ContactCard.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

class PickerScreen;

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

// The device's contact picker: shown by present() on the picker screen (PickerScreen.h), it lists
// every contact of the address book (whatever the permission), each under its name with every
// property it has, one row a value (phone numbers, e-mail and web addresses, postal addresses,
// dates, relations, social profiles, messaging addresses, the birthday). A tap on a row closes it
// and reports that property; Cancel closes it and reports the cancel. Main thread.
class ContactPicker {
public:
    using Listing = std::function<std::vector<ContactCard>()>;
    using Selection = std::function<void(const ContactProperty&)>;

    explicit ContactPicker(Listing listing);

    // Shows the picker; the screen is handed back so that its owner may close it (a cancel) when
    // it goes first.
    std::shared_ptr<PickerScreen> present(Selection didSelectProperty, std::function<void()> didCancel = {});
    int presentationCount() const { return m_presentations; }

    // The rows of one contact: its properties in the order above, each with the row's texts.
    struct Entry {
        std::string key;
        size_t index = 0;
        std::string title;
        std::string detail;
    };
    static std::vector<Entry> entries(const ContactCard& contact);
    // The name the picker shows for a contact ("Ada Lovelace", "张三"; its nickname or company,
    // else "No Name", when it has none).
    static std::string displayName(const ContactCard& contact);

    void reset();

private:
    Listing m_listing;
    int m_presentations = 0;
};

} // namespace device
