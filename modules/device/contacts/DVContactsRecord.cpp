// The contact record pages receive and the write form they send.

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/device/contacts/DVContacts.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/device/ContactLabels.h"

#include <glib.h>

#include <span>

using device::ContactCard;
using device::ContactDate;
using device::ContactLabeledValue;

namespace {

// The page's label words of one list and the store's labels they stand for.
struct LabelWord {
    // Compared whole and byte for byte with an element's first key, so "iphone" does not match
    // "iPhone".
    const char* word;
    // What writeList stores as the value's label, and so what decides which older values a write
    // replaces.
    const char* label;
};

// These tables serve writing only. Reading goes through entryKey or a service name, so a label
// without a row here still shows up in records, but a page cannot write it until a row is added.
const LabelWord phoneWords[] = {
    { "家庭", device::ContactLabelHome },
    { "工作", device::ContactLabelWork },
    { "iPhone", device::ContactLabelPhoneiPhone },
    { "手机", device::ContactLabelPhoneMobile },
    { "主要", device::ContactLabelPhoneMain },
    { "家庭传真", device::ContactLabelPhoneHomeFax },
    { "工作传真", device::ContactLabelPhoneWorkFax },
    { "传呼机", device::ContactLabelPhonePager },
    { "其他", device::ContactLabelPhoneOtherFax },
};

const LabelWord emailWords[] = {
    { "家庭", device::ContactLabelHome },
    { "工作", device::ContactLabelWork },
    { "其他", device::ContactLabelOther },
    { "iCloud", device::ContactLabelEmailiCloud },
    { "主页", device::ContactLabelURLHomePage },
};

const LabelWord urlWords[] = {
    { "家庭", device::ContactLabelHome },
    { "工作", device::ContactLabelWork },
    { "其他", device::ContactLabelOther },
    { "主页", device::ContactLabelURLHomePage },
};

const LabelWord addressWords[] = {
    { "家庭", device::ContactLabelHome },
    { "工作", device::ContactLabelWork },
    { "其他", device::ContactLabelOther },
};

const LabelWord dateWords[] = {
    { "纪念日", device::ContactLabelDateAnniversary },
    { "其他", device::ContactLabelOther },
};

const LabelWord relationWords[] = {
    { "父亲", device::ContactLabelRelationFather },
    { "母亲", device::ContactLabelRelationMother },
    { "父母", device::ContactLabelRelationParent },
    { "兄弟", device::ContactLabelRelationBrother },
    { "姐妹", device::ContactLabelRelationSister },
    { "子女", device::ContactLabelRelationChild },
    { "朋友", device::ContactLabelRelationFriend },
    { "配偶", device::ContactLabelRelationSpouse },
    { "伴侣", device::ContactLabelRelationPartner },
    { "助理", device::ContactLabelRelationAssistant },
    { "上司", device::ContactLabelRelationManager },
    { "儿子", device::ContactLabelRelationSon },
    { "女儿", device::ContactLabelRelationDaughter },
};

// For this table and messageWords the store's constant becomes only the label. The service field
// receives the page's word itself, and listOf reports that field.
const LabelWord socialWords[] = {
    { "Twitter", device::ContactSocialServiceTwitter },
    { "Facebook", device::ContactSocialServiceFacebook },
    { "新浪微博", device::ContactSocialServiceSinaWeibo },
    { "Flickr", device::ContactSocialServiceFlickr },
    { "领英", device::ContactSocialServiceLinkedIn },
    { "Myspace", device::ContactSocialServiceMySpace },
};

const LabelWord messageWords[] = {
    { "QQ", device::ContactMessageServiceQQ },
    { "Skype", device::ContactMessageServiceSkype },
    { "MSN", device::ContactMessageServiceMSN },
    { "GoogleTalk", device::ContactMessageServiceGoogleTalk },
    { "Facebook", device::ContactMessageServiceFacebook },
    { "AIM", device::ContactMessageServiceAIM },
    { "Yahoo", device::ContactMessageServiceYahoo },
    { "ICQ", device::ContactMessageServiceICQ },
    { "Jabber", device::ContactMessageServiceJabber },
    { "GaduGadu", device::ContactMessageServiceGaduGadu },
};

// Builds one labelled value per element whose first key is a word of the table (other elements
// are dropped) and merges them into the contact's list.
template <class T, class Build>
void writeList(const base::Value& list, std::span<const LabelWord> words, Build build,
    std::vector<ContactLabeledValue<T>>& values)
{
    // The new values are gathered first and merged once. Merging one at a time would let a second
    // "手机" element erase the first; this way both are kept and together replace the mobile numbers
    // that were there before.
    std::vector<ContactLabeledValue<T>> added;
    for (const base::Value& element : list) {
        // An empty object has no first key, so it must be skipped before begin() is read.
        if (!element.is_object() || element.empty())
            continue;
        // Only the first key counts: an element with two words gives one value at most, and none
        // if the first word is unknown, even when the second is in the table.
        const std::string& word = element.begin().key();
        auto found = std::find_if(
            words.begin(), words.end(), [&word](const LabelWord& entry) { return word == entry.word; });
        if (found == words.end())
            continue;
        // Each value gets its own new identifier; that of a value it replaces is not carried over.
        added.push_back({ device::makeContactIdentifier(), found->label, build(element, word) });
    }
    // When every element was dropped, `added` is empty and the old values come back unchanged, so
    // a list of unknown words erases nothing.
    values = DVContacts::arrayByAddingObjectsFromBeforeArray(std::move(values), added);
}

// The builder for lists whose values are plain text. When no text is found the value is still
// added, with an empty text, and still replaces older values under its label.
std::string textUnder(const base::Value& element, const std::string& word)
{
    return stringValueForKey(element, word, "");
}

// The label's display text, or the list's fallback key for a value without a label.
std::string entryKey(const std::string& label, const char* fallback)
{
    // The test is on the display text, not the label, so a label that has no display text gets the
    // fallback too.
    std::string text = device::localizedStringForLabel(label);
    return text.empty() ? fallback : text;
}

// Keeps the order of the contact's values and gives an empty array, not null, for an empty list.
template <class T, class Convert>
base::Value entries(const std::vector<ContactLabeledValue<T>>& values, Convert convert)
{
    base::Value list = base::Value::array();
    for (const auto& value : values)
        list.push_back(convert(value));
    return list;
}

// For example, year 2029 is reported as 2029, while 2030 and a missing year both give 0. Only the
// report changes: the contact keeps the year it holds.
base::Value dateValue(const ContactDate& date)
{
    // Years from 2030 on (the store's mark of a date without a year among them) read as 0; so
    // does a month or day that is not set.
    int64_t year = date.year && *date.year < 2030 ? *date.year : 0;
    return { { "year", year }, { "month", date.month.value_or(0) }, { "day", date.day.value_or(0) } };
}

// The record's lists in the order they are built, by their record key and picker key.
enum class List { Phones, Emails, Url, Address, Dates, Relations, SocialProfiles, MessageAddresses };

// Ties one list to its two names, so that the picker's name for a property can differ from the one
// pages read.
struct ListKeys {
    List list;
    const char* recordKey;
    // Matched against the key of the tapped property in the two-argument getContact.
    const char* propertyKey;
};

// Both getContact overloads loop over this table. A new list needs an enumerator, a row here and a
// case in listOf; without the row it never reaches a record.
const ListKeys listKeys[] = {
    { List::Phones, "phones", device::ContactPhoneNumbersKey },
    { List::Emails, "emails", device::ContactEmailAddressesKey },
    { List::Url, "url", device::ContactUrlAddressesKey },
    { List::Address, "address", device::ContactPostalAddressesKey },
    { List::Dates, "dates", device::ContactDatesKey },
    { List::Relations, "contactRelations", device::ContactRelationsKey },
    { List::SocialProfiles, "socialProfiles", device::ContactSocialProfilesKey },
    { List::MessageAddresses, "instantMessageAddresses", device::ContactInstantMessageAddressesKey },
};

// Each value becomes an object with a single pair, and the list is an array of them. Two numbers
// under the same label therefore both survive, as two elements with the same key; one object keyed
// by label would keep just one.
base::Value listOf(const ContactCard& contact, List list)
{
    // Takes the list's fallback key and returns the converter for entries(). It suits the lists
    // whose value goes into the record as it is; the others need converters of their own.
    auto labelled = [](const char* fallback) {
        return [fallback](const auto& value) {
            return base::Value { { entryKey(value.label, fallback), value.value } };
        };
    };
    switch (list) {
    case List::Phones:
        return entries(contact.phoneNumbers, labelled("phone"));
    case List::Emails:
        return entries(contact.emailAddresses, labelled("email"));
    case List::Url:
        return entries(contact.urlAddresses, labelled("url"));
    case List::Address:
        return entries(contact.postalAddresses, [](const auto& value) {
            const device::ContactPostalAddress& address = value.value;
            // The inner braces form an object of five named parts, the same names addAddress
            // reads, so an address from a record can be sent back in the write form.
            return base::Value { { entryKey(value.label, "address"),
                { { "City", address.city }, { "Country", address.country }, { "State", address.state },
                    { "Street", address.street }, { "ZIP", address.postalCode } } } };
        });
    case List::Dates:
        return entries(contact.dates, [](const auto& value) {
            return base::Value { { entryKey(value.label, "date"), dateValue(value.value) } };
        });
    case List::Relations:
        return entries(contact.contactRelations, labelled("contactRelation"));
    case List::SocialProfiles:
        return entries(contact.socialProfiles, [](const auto& value) {
            // Keyed by service, not by label, so a profile written under "领英" is reported under
            // "领英" while its label is the store's constant.
            const std::string& service = value.value.service;
            return base::Value { { service.empty() ? "socialProfile" : service, value.value.username } };
        });
    case List::MessageAddresses:
        return entries(contact.instantMessageAddresses, [](const auto& value) {
            const std::string& service = value.value.service;
            return base::Value { { service.empty() ? "instantMessageAddresse" : service,
                value.value.username } };
        });
    }
    // Every enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return base::Value::array();
}

// The fields every record carries, and the photo.
base::Value scalarRecord(const ContactCard& contact)
{
    // "fullName" puts the family name first with no separator, and is the same as one part when
    // the other is empty.
    base::Value record = {
        { "id", contact.identifier },
        { "lastName", contact.familyName },
        { "firstName", contact.givenName },
        { "middleName", contact.middleName },
        { "prefix", contact.namePrefix },
        { "suffix", contact.nameSuffix },
        { "fullName", contact.familyName + contact.givenName },
        { "company", contact.organizationName },
        { "title", contact.jobTitle },
    };
    // Building a record therefore has a side effect: one file is written for each contact with a
    // photo, so reading many contacts can write many files.
    if (!contact.imageData.empty()) {
        std::string path = DVContacts::photoPath(contact.identifier);
        // A photo that could not be written has no path to report: a path to no file (or to an
        // older photo left there) would tell the page the photo is there when it is not.
        if (XQPathConfinement::writeFile(path, contact.imageData))
            record["image"] = path;
    }
    return record;
}

} // namespace

// The same identifier gives the same path each time, so a later record of a contact writes to the
// same file as an earlier one.
std::string DVContacts::photoPath(const std::string& identifier)
{
    std::string name = base::FileUtils::safeFileName(identifier, "contact");
    // A name that comes back unchanged is used as it is: "abc" gives abc.png if safeFileName
    // leaves it alone. A changed name could equal that of another identifier, so only then is the
    // digest added.
    if (name != identifier) {
        // The digest is taken over the original identifier, not the cleaned name, since the
        // cleaned names are what may collide. Passing the length keeps the whole string in it,
        // even past a null character.
        gchar* digest = g_compute_checksum_for_string(
            G_CHECKSUM_SHA256, identifier.data(), static_cast<gssize>(identifier.size()));
        // Keeps 16 of the 64 hex digits, which keeps the file name short. The text is copied here
        // because GLib's buffer has to be released with g_free on the next line.
        name += "-" + std::string(digest).substr(0, 16);
        g_free(digest);
    }
    return XQPathResolver::filePathInTmp(name + ".png");
}

// Every list key is set, with an empty array where the contact has no values, so a page can loop
// over each list without testing for it.
base::Value DVContacts::getContact(const ContactCard& contact) const
{
    base::Value record = scalarRecord(contact);
    for (const ListKeys& keys : listKeys)
        record[keys.recordKey] = listOf(contact, keys.list);
    return record;
}

// "phoneNumbers", for example, adds just "phones". A key that matches no row, such as that of a
// name field, leaves the scalar fields and the photo.
base::Value DVContacts::getContact(const ContactCard& contact, const std::string& key) const
{
    base::Value record = scalarRecord(contact);
    for (const ListKeys& keys : listKeys) {
        if (key == keys.propertyKey)
            record[keys.recordKey] = listOf(contact, keys.list);
    }
    return record;
}

// The write form ------------------------------------------------------------------------------------

void DVContacts::addPhone(const base::Value& list, ContactCard& contact) const
{
    // The number is stored as the page wrote it; its form is not checked or changed here.
    writeList(list, std::span<const LabelWord>(phoneWords), textUnder, contact.phoneNumbers);
}

void DVContacts::addEmailAddresses(const base::Value& list, ContactCard& contact) const
{
    writeList(list, std::span<const LabelWord>(emailWords), textUnder, contact.emailAddresses);
}

void DVContacts::addUrl(const base::Value& list, ContactCard& contact) const
{
    writeList(list, std::span<const LabelWord>(urlWords), textUnder, contact.urlAddresses);
}

void DVContacts::addContactRelation(const base::Value& list, ContactCard& contact) const
{
    writeList(list, std::span<const LabelWord>(relationWords), textUnder, contact.contactRelations);
}

void DVContacts::addAddress(const base::Value& list, ContactCard& contact) const
{
    writeList(
        list, std::span<const LabelWord>(addressWords),
        [](const base::Value& element, const std::string& word) {
            // When no object is found under the word, the fields are empty, and an address of
            // empty parts is still added under that label.
            base::Value fields = dictValueForKey(element, word, base::Value::object());
            // The parts are filled by position, in the member order of ContactPostalAddress. That
            // is not the order in which listOf writes them, so do not reorder one to match the
            // other.
            return device::ContactPostalAddress { stringValueForKey(fields, "Street", ""),
                stringValueForKey(fields, "City", ""), stringValueForKey(fields, "State", ""),
                stringValueForKey(fields, "ZIP", ""), stringValueForKey(fields, "Country", "") };
        },
        contact.postalAddresses);
}

void DVContacts::addDatas(const base::Value& list, ContactCard& contact) const
{
    writeList(
        list, std::span<const LabelWord>(dateWords),
        [](const base::Value& element, const std::string& word) {
            base::Value fields = dictValueForKey(element, word, base::Value::object());
            auto component = [&fields](const char* key) -> std::optional<int64_t> {
                // The default of -1 makes a missing part and a negative one alike unset, while 0
                // is kept as a set value. {"year": 1990, "month": 5} gives 1990, 5 and no day,
                // which dateValue later reports as day 0.
                int64_t value = integerValueForKey(fields, key, -1);
                return value >= 0 ? std::optional<int64_t>(value) : std::nullopt;
            };
            return ContactDate { component("year"), component("month"), component("day") };
        },
        contact.dates);
}

void DVContacts::addSocialProfiles(const base::Value& list, ContactCard& contact) const
{
    writeList(
        list, std::span<const LabelWord>(socialWords),
        [](const base::Value& element, const std::string& word) {
            // Filled by position: the second member is the username and the fourth the service,
            // the two that listOf reads. The other two are left empty.
            return device::ContactSocialProfile { "", textUnder(element, word), "", word };
        },
        contact.socialProfiles);
}

void DVContacts::addInstantMessageAddresses(const base::Value& list, ContactCard& contact) const
{
    writeList(
        list, std::span<const LabelWord>(messageWords),
        [](const base::Value& element, const std::string& word) {
            // Here too the page's word becomes the service, which listOf uses as the key of the
            // entry.
            return device::ContactInstantMessageAddress { textUnder(element, word), word };
        },
        contact.instantMessageAddresses);
}

// The photo is handled first because it is the only step that can refuse. Once it has passed,
// nothing below fails, so the contact is either fully written or not touched. A new step that can
// refuse belongs before the scalar loop.
std::optional<std::string> DVContacts::applyWriteForm(const base::Value& param, ContactCard& contact) const
{
    auto text = [&param](const char* key) { return stringValueForKey(param, key); };
    // A missing list reads as an empty one, which the last loop skips.
    auto list = [&param](const char* key) { return arrayValueForKey(param, key, base::Value::array()); };
    std::optional<std::string> image = text("image");
    struct Scalar {
        // Nothing means the form did not name the field, which then keeps its value; an empty text
        // is a value and clears the field.
        std::optional<std::string> value;
        // Points into the caller's contact, so assigning through it in the loop below changes the
        // contact itself.
        std::string* field;
    };
    const Scalar scalars[] = {
        { text("firstName"), &contact.givenName },
        { text("lastName"), &contact.familyName },
        { text("middleName"), &contact.middleName },
        { text("prefix"), &contact.namePrefix },
        { text("suffix"), &contact.nameSuffix },
        { text("company"), &contact.organizationName },
        { text("title"), &contact.jobTitle },
        { text("note"), &contact.note },
    };
    using Writer = void (DVContacts::*)(const base::Value&, ContactCard&) const;
    // The keys are the write form's own and do not all equal the record keys in listKeys:
    // relations are written under "contactRelation" and read under "contactRelations".
    const std::pair<base::Value, Writer> lists[] = {
        { list("phones"), &DVContacts::addPhone },
        { list("address"), &DVContacts::addAddress },
        { list("url"), &DVContacts::addUrl },
        { list("emails"), &DVContacts::addEmailAddresses },
        { list("dates"), &DVContacts::addDatas },
        { list("contactRelation"), &DVContacts::addContactRelation },
        { list("socialProfiles"), &DVContacts::addSocialProfiles },
        { list("instantMessageAddresses"), &DVContacts::addInstantMessageAddresses },
    };

    if (image) {
        // A path that resolves to nothing or a file that cannot be read leaves the photo alone. A
        // photo is held whole, so one larger than a photo may be is refused, and with it the
        // operation, before any of it is read: the page hears why its contact was not saved.
        if (std::optional<std::string> path = pathForReading(*image)) {
            // A file of exactly the limit passes. If the size cannot be found this is no refusal:
            // the read below is still tried, with the same limit handed to it.
            auto size = base::FileUtils::fileSize(*path);
            if (size && *size > base::limits::maxContactPhotoBytes)
                return "photo too large: more than " + std::to_string(base::limits::maxContactPhotoBytes)
                    + " bytes";
            auto bytes = base::FileUtils::readBytes(*path, base::limits::maxContactPhotoBytes);
            // An empty file is treated like an unreadable one, so this form can replace a photo
            // but cannot remove it.
            if (bytes && !bytes->empty())
                contact.imageData = std::move(*bytes);
        }
    }
    for (const Scalar& scalar : scalars) {
        if (scalar.value)
            *scalar.field = *scalar.value;
    }
    // An empty list is skipped, so sending "phones": [] does not clear the numbers. With a home
    // and a mobile number stored, sending one "手机" replaces the mobile number and keeps the home
    // one. The order of the rows does not matter, as each writer changes a different list of the
    // contact.
    for (const auto& [values, writer] : lists) {
        if (!values.empty())
            (this->*writer)(values, contact);
    }
    return std::nullopt;
}
