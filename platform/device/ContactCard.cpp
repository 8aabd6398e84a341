/*
 * Turns address book contacts into JSON and back, and makes the identifiers that tell contacts,
 * groups and labelled values apart. Writing goes through the toJSON overloads, picked by the type
 * of the value. Reading uses a Reader per JSON object, which keeps its first error together with a
 * text saying where it happened; readers of nested objects pass theirs up to the contact's reader.
 * contactCardFromJSON decides at its end, from that one error, whether to return the card or the
 * message.
 */
#include "platform/device/ContactCard.h"

#include <glib.h>

namespace device {

// GLib allocates both strings for the caller; the std::string copies the text before they are
// freed.
std::string makeContactIdentifier()
{
    gchar* uuid = g_uuid_string_random();
    gchar* upper = g_ascii_strup(uuid, -1);
    std::string identifier(upper);
    g_free(upper);
    g_free(uuid);
    return identifier;
}

ContactCard ContactCard::make()
{
    ContactCard card;
    card.identifier = makeContactIdentifier();
    return card;
}

ContactGroup ContactGroup::make(std::string name)
{
    return { makeContactIdentifier(), std::move(name) };
}

namespace {

    // An index past the end gives an empty identifier, so callers need not check the count first.
    template <class T>
    std::string identifierAt(const std::vector<ContactLabeledValue<T>>& values, size_t index)
    {
        return index < values.size() ? values[index].identifier : std::string();
    }

} // namespace

// The key is compared by content, so it may come from anywhere, not just from the constants. None
// differs from zero: "dates" on a card without dates gives 0, while "birthday", which holds a
// single value, gives none.
std::optional<size_t> ContactCard::valueCount(const std::string& key) const
{
    if (key == ContactPhoneNumbersKey)
        return phoneNumbers.size();
    if (key == ContactEmailAddressesKey)
        return emailAddresses.size();
    if (key == ContactUrlAddressesKey)
        return urlAddresses.size();
    if (key == ContactPostalAddressesKey)
        return postalAddresses.size();
    if (key == ContactDatesKey)
        return dates.size();
    if (key == ContactRelationsKey)
        return contactRelations.size();
    if (key == ContactSocialProfilesKey)
        return socialProfiles.size();
    if (key == ContactInstantMessageAddressesKey)
        return instantMessageAddresses.size();
    return std::nullopt;
}

// Must know the same keys as valueCount. An unknown key and an index out of range both come back
// as an empty text.
std::string ContactCard::valueIdentifier(const std::string& key, size_t index) const
{
    if (key == ContactPhoneNumbersKey)
        return identifierAt(phoneNumbers, index);
    if (key == ContactEmailAddressesKey)
        return identifierAt(emailAddresses, index);
    if (key == ContactUrlAddressesKey)
        return identifierAt(urlAddresses, index);
    if (key == ContactPostalAddressesKey)
        return identifierAt(postalAddresses, index);
    if (key == ContactDatesKey)
        return identifierAt(dates, index);
    if (key == ContactRelationsKey)
        return identifierAt(contactRelations, index);
    if (key == ContactSocialProfilesKey)
        return identifierAt(socialProfiles, index);
    if (key == ContactInstantMessageAddressesKey)
        return identifierAt(instantMessageAddresses, index);
    return std::string();
}

// Writing ---------------------------------------------------------------------------------------------

namespace {

    base::Value toJSON(const std::string& text)
    {
        return text;
    }

    // Components that are not set are left out, not written as zero: a birthday of 4 May without a
    // year becomes {"month": 5, "day": 4}, and reading it leaves the year unset again.
    base::Value toJSON(const ContactDate& date)
    {
        base::Value json = base::Value::object();
        if (date.year)
            json["year"] = *date.year;
        if (date.month)
            json["month"] = *date.month;
        if (date.day)
            json["day"] = *date.day;
        return json;
    }

    base::Value toJSON(const ContactPostalAddress& address)
    {
        return { { "street", address.street }, { "city", address.city }, { "state", address.state },
            { "postalCode", address.postalCode }, { "country", address.country } };
    }

    base::Value toJSON(const ContactSocialProfile& profile)
    {
        return { { "urlString", profile.urlString }, { "username", profile.username },
            { "userIdentifier", profile.userIdentifier }, { "service", profile.service } };
    }

    base::Value toJSON(const ContactInstantMessageAddress& address)
    {
        return { { "username", address.username }, { "service", address.service } };
    }

    // The inner toJSON call picks the overload for T. Those overloads stand above this template
    // because ordinary name lookup inside it sees only what is declared before it; a new value
    // type needs its overload up there too.
    template <class T> base::Value toJSON(const std::vector<ContactLabeledValue<T>>& values)
    {
        base::Value list = base::Value::array();
        for (const auto& value : values)
            list.push_back({ { "identifier", value.identifier }, { "label", value.label },
                { "value", toJSON(value.value) } });
        return list;
    }

} // namespace

// Empty texts and empty lists are written as such, so these keys are present in the output for
// every card. Keys and nesting must match what contactCardFromJSON reads, since it ignores keys it
// does not know.
base::Value contactCardToJSON(const ContactCard& card)
{
    base::Value json = {
        { "identifier", card.identifier },
        { "namePrefix", card.namePrefix },
        { "givenName", card.givenName },
        { "middleName", card.middleName },
        { "familyName", card.familyName },
        { "previousFamilyName", card.previousFamilyName },
        { "nameSuffix", card.nameSuffix },
        { "nickname", card.nickname },
        { "organizationName", card.organizationName },
        { "departmentName", card.departmentName },
        { "jobTitle", card.jobTitle },
        { "note", card.note },
        { ContactPhoneNumbersKey, toJSON(card.phoneNumbers) },
        { ContactEmailAddressesKey, toJSON(card.emailAddresses) },
        { ContactUrlAddressesKey, toJSON(card.urlAddresses) },
        { ContactPostalAddressesKey, toJSON(card.postalAddresses) },
        { ContactDatesKey, toJSON(card.dates) },
        { ContactRelationsKey, toJSON(card.contactRelations) },
        { ContactSocialProfilesKey, toJSON(card.socialProfiles) },
        { ContactInstantMessageAddressesKey, toJSON(card.instantMessageAddresses) },
    };
    // A birthday that is set but has no components is written as an empty object, which reads back
    // as set; leaving the key out is what means no birthday.
    if (card.birthday)
        json["birthday"] = toJSON(*card.birthday);
    // The photo's bytes go in as base64 text, since JSON has no binary type. The encoded string is
    // GLib's allocation and is freed once copied.
    if (!card.imageData.empty()) {
        gchar* encoded = g_base64_encode(card.imageData.data(), card.imageData.size());
        json["imageData"] = std::string(encoded);
        g_free(encoded);
    }
    return json;
}

// Reading ---------------------------------------------------------------------------------------------

namespace {

    // Reads the entries of one JSON object, remembering the first entry of the wrong kind.
    class Reader {
    public:
        Reader(const base::Value& json, std::string where)
            : m_json(json)
            , m_where(std::move(where))
        {
            // Runs in the body, when m_where is already filled in for the message. A reader of a
            // non-object stays usable: entry then finds nothing and the reads leave their targets
            // alone.
            if (!json.is_object())
                fail("is not an object");
        }

        bool failed() const { return !m_error.empty(); }
        const std::string& error() const { return m_error; }
        // The first failure wins, so callers may go on reading after an error without losing its
        // cause.
        void fail(const std::string& what)
        {
            if (m_error.empty())
                m_error = m_where + " " + what;
        }
        // A null entry counts as absent. The pointer leads into the JSON being read and is good
        // only as long as that is.
        const base::Value* entry(const char* key) const
        {
            if (!m_json.is_object())
                return nullptr;
            auto found = m_json.find(key);
            return found == m_json.end() || found->is_null() ? nullptr : &*found;
        }
        // An absent key is no failure and leaves out at its present value, which for a new card is
        // the empty text.
        void read(const char* key, std::string& out)
        {
            if (const base::Value* value = entry(key)) {
                if (value->is_string())
                    out = value->get<std::string>();
                else
                    fail(std::string("\"") + key + "\" is not a text");
            }
        }
        void read(const char* key, std::optional<int64_t>& out)
        {
            if (const base::Value* value = entry(key)) {
                if (value->is_number_integer())
                    out = value->get<int64_t>();
                else
                    fail(std::string("\"") + key + "\" is not an integer");
            }
        }
        const std::string& where() const { return m_where; }
        // Takes over the failure of a reader of one of this object's values.
        void adopt(const Reader& inner)
        {
            // Copied as it is, because the inner reader's message already starts with the full
            // path. An inner reader without failure has an empty error, so this changes nothing.
            if (m_error.empty())
                m_error = inner.error();
        }

    private:
        // A reference, not a copy: the JSON value must outlive the reader.
        const base::Value& m_json;
        std::string m_where;
        std::string m_error;
    };

    // The readValue overloads share one contract for readList: true when out is filled, or false
    // with the failure noted in owner. On false, out may be partly filled and is not to be used.
    bool readValue(const base::Value& json, std::string& out, Reader& owner)
    {
        if (!json.is_string()) {
            owner.fail("holds a value that is not a text");
            return false;
        }
        out = json.get<std::string>();
        return true;
    }

    bool readValue(const base::Value& json, ContactDate& out, Reader& owner)
    {
        // The inner reader extends the owner's path, so a bad month in contact "A1" is reported
        // as: contact "A1" date "month" is not an integer.
        Reader reader(json, owner.where() + " date");
        reader.read("year", out.year);
        reader.read("month", out.month);
        reader.read("day", out.day);
        owner.adopt(reader);
        return !reader.failed();
    }

    bool readValue(const base::Value& json, ContactPostalAddress& out, Reader& owner)
    {
        Reader reader(json, owner.where() + " address");
        reader.read("street", out.street);
        reader.read("city", out.city);
        reader.read("state", out.state);
        reader.read("postalCode", out.postalCode);
        reader.read("country", out.country);
        owner.adopt(reader);
        return !reader.failed();
    }

    bool readValue(const base::Value& json, ContactSocialProfile& out, Reader& owner)
    {
        Reader reader(json, owner.where() + " social profile");
        reader.read("urlString", out.urlString);
        reader.read("username", out.username);
        reader.read("userIdentifier", out.userIdentifier);
        reader.read("service", out.service);
        owner.adopt(reader);
        return !reader.failed();
    }

    bool readValue(const base::Value& json, ContactInstantMessageAddress& out, Reader& owner)
    {
        Reader reader(json, owner.where() + " instant-message address");
        reader.read("username", out.username);
        reader.read("service", out.service);
        owner.adopt(reader);
        return !reader.failed();
    }

    // Stops at the first bad entry, leaving the ones before it in out; that is harmless because
    // the failure in reader makes contactCardFromJSON discard the card. An absent or null list
    // leaves out empty.
    template <class T>
    void readList(Reader& reader, const char* key, std::vector<ContactLabeledValue<T>>& out)
    {
        const base::Value* list = reader.entry(key);
        if (!list)
            return;
        if (!list->is_array()) {
            reader.fail(std::string("\"") + key + "\" is not a list");
            return;
        }
        for (const base::Value& element : *list) {
            // An entry that is not an object fails right here, and the check below catches it. For
            // contact "A1" an entry without a value gives: contact "A1" "phoneNumbers" entry has
            // no value.
            Reader item(element, reader.where() + " \"" + key + "\" entry");
            ContactLabeledValue<T> value;
            item.read("identifier", value.identifier);
            item.read("label", value.label);
            const base::Value* inner = item.entry("value");
            // Checked only while the entry has no other failure. After the next test inner is
            // known not to be null, which the dereference below relies on.
            if (!item.failed() && !inner)
                item.fail("has no value");
            if (item.failed()) {
                reader.adopt(item);
                return;
            }
            // Takes the list's reader rather than item as owner, so a failure lands directly in it
            // and needs no adopt.
            if (!readValue(*inner, value.value, reader))
                return;
            // Files may leave out value identifiers. The fresh one is random, so reading such a
            // file twice gives cards that do not compare equal until the identifiers have been
            // written back.
            if (value.identifier.empty())
                value.identifier = makeContactIdentifier();
            out.push_back(std::move(value));
        }
    }

} // namespace

base::Result<ContactCard> contactCardFromJSON(const base::Value& json)
{
    std::string where = "contact";
    // Looks at the identifier before the reader exists, so that messages can name the contact;
    // without a usable one they just say "contact". The key is tested first because indexing a
    // const value cannot add it.
    if (json.is_object() && json.contains("identifier") && json["identifier"].is_string())
        where += " \"" + json["identifier"].get<std::string>() + "\"";
    Reader reader(json, where);
    ContactCard card;
    reader.read("identifier", card.identifier);
    // An identifier of the wrong type also leaves the field empty, but has already been reported
    // as not a text. Unlike the labelled values, a contact gets no fresh identifier here: without
    // one it is refused.
    if (!reader.failed() && card.identifier.empty())
        reader.fail("has no identifier");
    reader.read("namePrefix", card.namePrefix);
    reader.read("givenName", card.givenName);
    reader.read("middleName", card.middleName);
    reader.read("familyName", card.familyName);
    reader.read("previousFamilyName", card.previousFamilyName);
    reader.read("nameSuffix", card.nameSuffix);
    reader.read("nickname", card.nickname);
    reader.read("organizationName", card.organizationName);
    reader.read("departmentName", card.departmentName);
    reader.read("jobTitle", card.jobTitle);
    reader.read("note", card.note);
    // Goes through a local date so that the card's birthday is set only when the whole date could
    // be read.
    if (const base::Value* birthday = reader.entry("birthday")) {
        ContactDate date;
        if (readValue(*birthday, date, reader))
            card.birthday = date;
    }
    if (const base::Value* image = reader.entry("imageData")) {
        if (!image->is_string()) {
            reader.fail("\"imageData\" is not a text");
        } else {
            gsize length = 0;
            // The length comes from the decoder because photo bytes may contain zeros. An empty
            // text decodes to no bytes, which is the same as no photo.
            guchar* bytes = g_base64_decode(image->get_ref<const std::string&>().c_str(), &length);
            card.imageData.assign(bytes, bytes + length);
            g_free(bytes);
        }
    }
    readList(reader, ContactPhoneNumbersKey, card.phoneNumbers);
    readList(reader, ContactEmailAddressesKey, card.emailAddresses);
    readList(reader, ContactUrlAddressesKey, card.urlAddresses);
    readList(reader, ContactPostalAddressesKey, card.postalAddresses);
    readList(reader, ContactDatesKey, card.dates);
    readList(reader, ContactRelationsKey, card.contactRelations);
    readList(reader, ContactSocialProfilesKey, card.socialProfiles);
    readList(reader, ContactInstantMessageAddressesKey, card.instantMessageAddresses);
    // One test covers all the reads above. With both a bad "note" and a bad "phoneNumbers" the
    // message is about the note, which is read first.
    if (reader.failed())
        return base::fail(reader.error());
    return card;
}

} // namespace device
