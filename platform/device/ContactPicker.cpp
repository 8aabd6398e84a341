/*
 * Builds the rows of the contact picker and turns a tap back into a contact property. present()
 * fetches the cards through the listing, makes a section of each with displayName() and entries(),
 * and keeps cards and entries in the callback it gives the screen. Sections, cards and entry lists
 * share one order, so the picked section and row numbers index straight into them. The selection
 * or cancel function runs from that callback.
 */
#include "platform/device/ContactPicker.h"

#include "platform/device/ContactLabels.h"
#include "platform/device/PickerScreen.h"

#include <algorithm>
#include <cstdio>

namespace device {

namespace {

    // Year 1990, month 3, day 5 gives "1990-03-05"; without the year it is "--03-05". A missing
    // month or day is written as 00. The casts make the arguments fit %lld whatever integer type
    // the fields have.
    std::string contactDateText(const ContactDate& date)
    {
        char text[48];
        if (date.year)
            std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(*date.year),
                static_cast<long long>(date.month.value_or(0)), static_cast<long long>(date.day.value_or(0)));
        else
            std::snprintf(text, sizeof text, "--%02lld-%02lld",
                static_cast<long long>(date.month.value_or(0)), static_cast<long long>(date.day.value_or(0)));
        return text;
    }

    // Empty parts are skipped together with their separator: "12 Main St", "" and "Paris" joined
    // by ", " give "12 Main St, Paris". The parts are passed as pointers to spare copies, so the
    // strings must live until the call returns.
    std::string contactJoined(std::initializer_list<const std::string*> parts, const char* between)
    {
        std::string text;
        for (const std::string* part : parts) {
            if (part->empty())
                continue;
            if (!text.empty())
                text += between;
            text += *part;
        }
        return text;
    }

    // Appends one entry for each value of a list, in list order. The index restarts at 0 for each
    // list, because it is the position within that property and not the row number in the picker.
    // The text function turns a value into the row's title; the detail is the localized label, or
    // the fallback when the value has no label.
    template <class Value, class Text>
    void addContactEntries(std::vector<ContactPicker::Entry>& entries, const char* key,
        const std::vector<ContactLabeledValue<Value>>& values, const char* fallbackLabel, Text text)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            std::string label = localizedStringForLabel(values[i].label);
            entries.push_back({ key, i, text(values[i].value), label.empty() ? fallbackLabel : label });
        }
    }

} // namespace

std::optional<std::string> ContactProperty::phoneNumberValue() const
{
    // The key is tested first, since the index counts within the list of the tapped property and
    // would point at an unrelated number for, say, an e-mail address.
    if (key != ContactPhoneNumbersKey || index >= contact.phoneNumbers.size())
        return std::nullopt;
    return contact.phoneNumbers[index].value;
}

ContactPicker::ContactPicker(Listing listing)
    : m_listing(std::move(listing))
{
}

std::string ContactPicker::displayName(const ContactCard& contact)
{
    // Names written in Latin letters read given name first; others (Chinese ...) family name first,
    // with nothing between.
    auto latin = [](const std::string& text) {
        // In UTF-8 each byte of a character outside ASCII is 0x80 or above. The cast is needed
        // because char may be signed, and such bytes would then be negative and pass the test.
        return std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // An empty name passes the test, so a contact with only a given name in ASCII goes through
    // contactJoined(), which leaves no stray space. One name outside ASCII is enough to put both
    // in family-first order.
    std::string name = latin(contact.familyName) && latin(contact.givenName)
        ? contactJoined({ &contact.givenName, &contact.familyName }, " ")
        : contact.familyName + contact.givenName;
    if (name.empty())
        name = contact.nickname;
    if (name.empty())
        name = contact.organizationName;
    return name.empty() ? "No Name" : name;
}

std::vector<ContactPicker::Entry> ContactPicker::entries(const ContactCard& contact)
{
    std::vector<Entry> entries;
    auto same = [](const std::string& value) { return value; };
    addContactEntries(entries, ContactPhoneNumbersKey, contact.phoneNumbers, "phone", same);
    addContactEntries(entries, ContactEmailAddressesKey, contact.emailAddresses, "email", same);
    addContactEntries(entries, ContactUrlAddressesKey, contact.urlAddresses, "url", same);
    addContactEntries(entries, ContactPostalAddressesKey, contact.postalAddresses, "address",
        [](const ContactPostalAddress& address) {
            return contactJoined(
                { &address.street, &address.city, &address.state, &address.postalCode, &address.country },
                ", ");
        });
    addContactEntries(entries, ContactDatesKey, contact.dates, "date", contactDateText);
    addContactEntries(entries, ContactRelationsKey, contact.contactRelations, "related name", same);
    addContactEntries(entries, ContactSocialProfilesKey, contact.socialProfiles, "profile",
        [](const ContactSocialProfile& profile) {
            return contactJoined({ &profile.service, &profile.username, &profile.urlString }, " ");
        });
    addContactEntries(entries, ContactInstantMessageAddressesKey, contact.instantMessageAddresses, "message",
        [](const ContactInstantMessageAddress& address) {
            return contactJoined({ &address.service, &address.username }, " ");
        });
    // The birthday is a single optional value and not a list, so it bypasses addContactEntries()
    // and has index 0.
    if (contact.birthday)
        entries.push_back({ "birthday", 0, contactDateText(*contact.birthday), "birthday" });
    return entries;
}

std::shared_ptr<PickerScreen> ContactPicker::present(
    Selection didSelectProperty, std::function<void()> didCancel)
{
    ++m_presentations;
    std::vector<ContactCard> contacts = m_listing ? m_listing() : std::vector<ContactCard>();
    PickerScreen::Content content;
    content.title = "Contacts";
    content.emptyText = "No Contacts";
    std::vector<std::vector<Entry>> rows;
    for (const ContactCard& contact : contacts) {
        PickerSection section { displayName(contact), {} };
        // A list is pushed even for a contact with no entries; skipping it would shift the later
        // lists against their sections and cards.
        rows.push_back(entries(contact));
        for (const Entry& entry : rows.back())
            section.rows.push_back({ entry.title, entry.detail });
        content.sections.push_back(std::move(section));
    }
    // The callback owns the cards and entries, so a tap is resolved against what was listed when
    // the picker opened, even if the address book has changed since.
    return PickerScreen::present(std::move(content),
        [contacts = std::move(contacts), rows = std::move(rows), selection = std::move(didSelectProperty),
            cancel = std::move(didCancel)](std::optional<std::vector<PickerRowIndex>> picked) {
            // No result, an empty pick and a position outside the lists all count as a cancel.
            // Only the first picked row is used.
            if (!picked || picked->empty() || picked->front().section >= rows.size()
                || picked->front().row >= rows[picked->front().section].size()) {
                if (cancel)
                    cancel();
                return;
            }
            const ContactCard& contact = contacts[picked->front().section];
            const Entry& entry = rows[picked->front().section][picked->front().row];
            ContactProperty property { contact, entry.key, std::string(), 0 };
            // A property without listed values, such as one for which valueCount() gives 0, keeps
            // the empty identifier and index 0.
            if (contact.valueCount(entry.key)) {
                property.identifier = contact.valueIdentifier(entry.key, entry.index);
                property.index = entry.index;
            }
            // The property lives only for the duration of this call; a receiver that needs it
            // later must copy it.
            if (selection)
                selection(property);
        });
}

// Clears the count only: the listing stays, and a screen that is already open is not closed.
void ContactPicker::reset()
{
    m_presentations = 0;
}

} // namespace device
