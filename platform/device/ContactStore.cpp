/*
 * Keeps the simulated address book as a JSON file in the sandbox's library and answers queries,
 * picker listings and save requests from it. Each operation loads the whole book anew, so no
 * contacts are cached between calls; until a file exists, the book given by the profile stands in
 * for it. Public reads and execute() pass checkAccess() first, while the picker's listing does
 * not. A save request only collects changes; execute() applies them in order to a loaded copy and
 * writes that copy once at the end.
 */
#include "platform/device/ContactStore.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <glib.h>

#include <algorithm>

namespace device {

// Save requests -----------------------------------------------------------------------------------

void ContactSaveRequest::addContact(ContactCard card)
{
    // The initializer is positional: kind, card, group, contact identifier, group identifier.
    // Fields a kind does not use stay empty, and apply() reads only those that belong to the kind.
    m_changes.push_back({ Kind::AddContact, std::move(card), {}, {}, {} });
}

void ContactSaveRequest::updateContact(ContactCard card)
{
    // The card must be complete, as apply() puts it in place of the stored contact and does not
    // merge the two.
    m_changes.push_back({ Kind::UpdateContact, std::move(card), {}, {}, {} });
}

void ContactSaveRequest::deleteContact(std::string identifier)
{
    m_changes.push_back({ Kind::DeleteContact, {}, {}, std::move(identifier), {} });
}

void ContactSaveRequest::addGroup(ContactGroup group)
{
    m_changes.push_back({ Kind::AddGroup, {}, std::move(group), {}, {} });
}

void ContactSaveRequest::deleteGroup(std::string identifier)
{
    // The identifier goes in the last field, unlike in deleteContact(). Both fields are strings,
    // so the compiler would not notice a swap.
    m_changes.push_back({ Kind::DeleteGroup, {}, {}, {}, std::move(identifier) });
}

void ContactSaveRequest::addMember(std::string contactIdentifier, std::string groupIdentifier)
{
    m_changes.push_back(
        { Kind::AddMember, {}, {}, std::move(contactIdentifier), std::move(groupIdentifier) });
}

void ContactSaveRequest::removeMember(std::string contactIdentifier, std::string groupIdentifier)
{
    m_changes.push_back(
        { Kind::RemoveMember, {}, {}, std::move(contactIdentifier), std::move(groupIdentifier) });
}

// The file ----------------------------------------------------------------------------------------

namespace {

    const char* const accessDenied = "Access to the contacts has not been granted.";

    // The identifier of a contact in its JSON form; empty when it has none.
    std::string identifierOf(const base::Value& contact)
    {
        if (!contact.is_object())
            return std::string();
        auto found = contact.find("identifier");
        return found != contact.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    // Gives the first match, or end(). An entry without an identifier counts as having an empty
    // one, so a search for "" can find such an entry; callers therefore reject an empty identifier
    // themselves.
    base::Value::iterator findContact(base::Value& contacts, const std::string& identifier)
    {
        return std::find_if(contacts.begin(), contacts.end(),
            [&identifier](const base::Value& contact) { return identifierOf(contact) == identifier; });
    }

    // Case folding makes texts comparable without regard to case, beyond ASCII too. The length is
    // passed because a string_view need not end in a null character. GLib hands over ownership of
    // the result, hence the copy and g_free().
    std::string casefolded(std::string_view text)
    {
        gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
        std::string result(folded);
        g_free(folded);
        return result;
    }

    bool matchesName(const ContactCard& card, std::string_view name)
    {
        std::string query = casefolded(name);
        // Every string starts with the empty string, so without this test an empty query would
        // match every contact.
        if (query.empty())
            return false;
        // The joined forms let a query run across both names: "ada l" finds "Ada Lovelace" through
        // the last one, and "张三" is found through the family-first form without a space. Since
        // only beginnings count, "love" matches the family name but "lace" matches nothing.
        const std::string names[] = {
            card.givenName,
            card.familyName,
            card.middleName,
            card.nickname,
            card.familyName + card.givenName,
            card.givenName + " " + card.familyName,
        };
        return std::any_of(std::begin(names), std::end(names),
            [&query](const std::string& candidate) { return casefolded(candidate).starts_with(query); });
    }

} // namespace

// The permissions object is held by reference and must outlive the store. The picker's listing
// captures this store's address, so it must not be called once the store is gone; it reads the
// book at each call, not here.
ContactStore::ContactStore(Permissions& permissions)
    : m_permissions(permissions)
    , m_picker([this] { return contactsForPicker(); })
{
}

// A bare list is wrapped as { "contacts": list }, so the reading code has one form to handle, here
// with no groups. JSON that is neither a list nor an object leaves the earlier profile book in
// place.
void ContactStore::load(const base::Value& json)
{
    if (json.is_array())
        m_profileBook = base::Value { { "contacts", json } };
    else if (json.is_object())
        m_profileBook = json;
}

std::string ContactStore::filePath() const
{
    return base::FileUtils::joinPath(base::Sandbox::current().libraryPath(), "SimulatedDevice/Contacts.json");
}

// Reads the file, or the profile's book while there is no file, into a Book. Contacts stay as raw
// JSON and are not checked one by one here; that is left to the readers, which can then decide
// whether one bad contact spoils the result. Groups are parsed at once.
base::Result<ContactStore::Book> ContactStore::load() const
{
    Book book;
    std::string path = filePath();
    base::Value json;
    if (!base::FileUtils::exists(path)) {
        // A sandbox whose book was never written holds the profile's contacts.
        if (!m_profileBook.is_object())
            return book;
        json = m_profileBook;
    } else {
        auto text = base::FileUtils::readText(path);
        if (!text)
            return base::fail("The contacts could not be read: " + text.error());
        json = base::parseJSON(*text);
        // A parse error shows up as a discarded value. A bare list is refused here, as only the
        // profile's JSON is wrapped.
        if (json.is_discarded() || !json.is_object())
            return base::fail("The contacts could not be read: " + path + " is not a JSON object.");
    }
    // The "contacts" and "groups" keys are both optional; a key that is present must hold a list,
    // or the whole load fails.
    if (auto contacts = json.find("contacts"); contacts != json.end()) {
        if (!contacts->is_array())
            return base::fail("The contacts could not be read: \"contacts\" is not a list.");
        book.contacts = *contacts;
    }
    if (auto groups = json.find("groups"); groups != json.end()) {
        if (!groups->is_array())
            return base::fail("The contacts could not be read: \"groups\" is not a list.");
        for (const base::Value& entry : *groups) {
            StoredGroup stored;
            // Gives the text under a key, or none when the entry is not an object, the key is
            // missing or the value is not a string.
            auto textOf = [&entry](const char* key) -> std::optional<std::string> {
                auto found = entry.is_object() ? entry.find(key) : entry.end();
                if (!entry.is_object() || found == entry.end() || !found->is_string())
                    return std::nullopt;
                return found->get<std::string>();
            };
            auto identifier = textOf("identifier");
            auto name = textOf("name");
            // One group without an identifier or name fails the whole load. Past this point the
            // entry is surely an object, so the members can be looked up directly.
            if (!identifier || !name)
                return base::fail("The contacts could not be read: a group has no identifier or name.");
            stored.group = { *identifier, *name };
            // Members are treated more loosely: a missing list means an empty group, and items
            // that are not strings are dropped.
            if (auto members = entry.find("members"); members != entry.end() && members->is_array()) {
                for (const base::Value& member : *members) {
                    if (member.is_string())
                        stored.members.push_back(member.get<std::string>());
                }
            }
            book.groups.push_back(std::move(stored));
        }
    }
    return book;
}

// Writes the whole book over the file. Contacts go back as the JSON they were loaded as, unless a
// change replaced them; groups are rebuilt from identifier, name and members, so other keys in a
// group are not kept. Once the file exists, load() no longer looks at the profile's book.
base::Status ContactStore::save(const Book& book) const
{
    // It must start as an array: a default value is null, and a book without groups would then be
    // written with a "groups" that load() refuses.
    base::Value groups = base::Value::array();
    for (const StoredGroup& stored : book.groups)
        groups.push_back({ { "identifier", stored.group.identifier }, { "name", stored.group.name },
            { "members", stored.members } });
    base::Value json = { { "contacts", book.contacts }, { "groups", groups } };
    std::string path = filePath();
    // filePath() contains a slash before the file name, so rfind() finds one and this leaves the
    // path up to "SimulatedDevice".
    std::string directory = path.substr(0, path.rfind('/'));
    if (auto made = base::FileUtils::createDirectory(directory); !made)
        return base::fail("The contacts could not be saved: " + made.error());
    if (auto written = base::FileUtils::writeAtomically(path, json.dump(2)); !written)
        return base::fail("The contacts could not be saved: " + written.error());
    return {};
}

// Access ------------------------------------------------------------------------------------------

PermissionState ContactStore::authorizationStatus() const
{
    return m_permissions.state(Resource::Contacts);
}

void ContactStore::requestAccess(std::function<void(bool granted)> completion)
{
    // Only the Authorized state is reported as granted; every other state gives false. The
    // completion may be empty.
    m_permissions.request(Resource::Contacts, [completion = std::move(completion)](PermissionState state) {
        if (completion)
            completion(state == PermissionState::Authorized);
    });
}

base::Status ContactStore::checkAccess() const
{
    if (authorizationStatus() != PermissionState::Authorized)
        return base::fail(accessDenied);
    return {};
}

// Reads -------------------------------------------------------------------------------------------

base::Result<ContactCard> ContactStore::unifiedContact(const std::string& identifier) const
{
    if (auto access = checkAccess(); !access)
        return base::fail(access.error());
    auto book = load();
    if (!book)
        return base::fail(book.error());
    auto found = findContact(book->contacts, identifier);
    // The empty identifier is ruled out because findContact() could match an entry that has none.
    if (identifier.empty() || found == book->contacts.end())
        return base::fail("The contact \"" + identifier + "\" does not exist.");
    return contactCardFromJSON(*found);
}

// Visits the contacts in stored order and stops at the first one that cannot be converted, so step
// may already have run for earlier ones when an error is returned. The loop runs over a loaded
// copy; a save made from within step does not change what is visited.
base::Status ContactStore::enumerateContacts(const std::function<void(const ContactCard&)>& step) const
{
    if (auto access = checkAccess(); !access)
        return access;
    auto book = load();
    if (!book)
        return base::fail(book.error());
    for (const base::Value& json : book->contacts) {
        auto card = contactCardFromJSON(json);
        if (!card)
            return base::fail("The contacts could not be read: " + card.error() + ".");
        if (step)
            step(*card);
    }
    return {};
}

base::Result<std::vector<ContactCard>> ContactStore::contactsMatchingName(std::string_view name) const
{
    std::vector<ContactCard> found;
    auto status = enumerateContacts([&](const ContactCard& card) {
        if (matchesName(card, name))
            found.push_back(card);
    });
    // On an error the matches gathered so far are dropped, so a caller gets the full result or
    // none.
    if (!status)
        return base::fail(status.error());
    return found;
}

// The result follows the order of the book, not of the member list. A contact listed twice in the
// group comes out once, and a member identifier with no contact behind it is passed over.
base::Result<std::vector<ContactCard>> ContactStore::contactsInGroup(const std::string& groupIdentifier) const
{
    if (auto access = checkAccess(); !access)
        return base::fail(access.error());
    auto book = load();
    if (!book)
        return base::fail(book.error());
    const StoredGroup* group = nullptr;
    for (const StoredGroup& stored : book->groups) {
        if (stored.group.identifier == groupIdentifier)
            group = &stored;
    }
    if (!group)
        return base::fail("The group \"" + groupIdentifier + "\" does not exist.");
    std::vector<ContactCard> members;
    for (const base::Value& json : book->contacts) {
        if (std::find(group->members.begin(), group->members.end(), identifierOf(json))
            == group->members.end())
            continue;
        // Only members are converted, so an unreadable contact outside the group does not fail the
        // call.
        auto card = contactCardFromJSON(json);
        if (!card)
            return base::fail("The contacts could not be read: " + card.error() + ".");
        members.push_back(std::move(*card));
    }
    return members;
}

base::Result<std::vector<ContactGroup>> ContactStore::groups() const
{
    if (auto access = checkAccess(); !access)
        return base::fail(access.error());
    auto book = load();
    if (!book)
        return base::fail(book.error());
    std::vector<ContactGroup> groups;
    for (const StoredGroup& stored : book->groups)
        groups.push_back(stored.group);
    return groups;
}

// There is no access check here, because the picker works without the permission. It has no way to
// report an error either: a book that cannot be loaded gives an empty list.
std::vector<ContactCard> ContactStore::contactsForPicker() const
{
    std::vector<ContactCard> contacts;
    auto book = load();
    if (!book)
        return contacts;
    for (const base::Value& entry : book->contacts) {
        // One contact that cannot be read is left out; the others still show.
        if (auto card = contactCardFromJSON(entry))
            contacts.push_back(std::move(*card));
    }
    return contacts;
}

// Saves -------------------------------------------------------------------------------------------

base::Status ContactStore::apply(Book& book, const ContactSaveRequest::Change& change) const
{
    using Kind = ContactSaveRequest::Kind;
    // Points into book.groups, so the pointer holds only until a group is added or removed.
    auto group = [&book](const std::string& identifier) -> StoredGroup* {
        for (StoredGroup& stored : book.groups) {
            if (stored.group.identifier == identifier)
                return &stored;
        }
        return nullptr;
    };
    auto noContact = [](const std::string& identifier) {
        return base::fail("The contact \"" + identifier + "\" does not exist.");
    };
    auto noGroup = [](const std::string& identifier) {
        return base::fail("The group \"" + identifier + "\" does not exist.");
    };
    switch (change.kind) {
    // Identifiers must be unique and not empty; both cases are refused with the same message.
    case Kind::AddContact:
        if (change.card.identifier.empty()
            || findContact(book.contacts, change.card.identifier) != book.contacts.end())
            return base::fail(
                "The contact \"" + change.card.identifier + "\" cannot be added: its identifier is in use.");
        book.contacts.push_back(contactCardToJSON(change.card));
        return {};
    case Kind::UpdateContact: {
        // The entry keeps its place in the list, and its identifier stays the same because it is
        // the one searched for.
        auto found = findContact(book.contacts, change.card.identifier);
        if (change.card.identifier.empty() || found == book.contacts.end())
            return noContact(change.card.identifier);
        *found = contactCardToJSON(change.card);
        return {};
    }
    case Kind::DeleteContact: {
        auto found = findContact(book.contacts, change.contactIdentifier);
        if (change.contactIdentifier.empty() || found == book.contacts.end())
            return noContact(change.contactIdentifier);
        book.contacts.erase(found);
        // The identifier is also taken out of every group. Otherwise a contact added later under
        // the same identifier would find itself in the old groups.
        for (StoredGroup& stored : book.groups)
            std::erase(stored.members, change.contactIdentifier);
        return {};
    }
    // A new group starts without members; they are added by changes that come later in the
    // request.
    case Kind::AddGroup:
        if (change.group.identifier.empty() || group(change.group.identifier))
            return base::fail(
                "The group \"" + change.group.identifier + "\" cannot be added: its identifier is in use.");
        book.groups.push_back({ change.group, {} });
        return {};
    // Only the group and its member list go; the contacts that were in it remain.
    case Kind::DeleteGroup: {
        auto found
            = std::find_if(book.groups.begin(), book.groups.end(), [&change](const StoredGroup& stored) {
                  return stored.group.identifier == change.groupIdentifier;
              });
        if (found == book.groups.end())
            return noGroup(change.groupIdentifier);
        book.groups.erase(found);
        return {};
    }
    // Both kinds need an existing contact and an existing group, so they share these checks.
    case Kind::AddMember:
    case Kind::RemoveMember: {
        if (change.contactIdentifier.empty()
            || findContact(book.contacts, change.contactIdentifier) == book.contacts.end())
            return noContact(change.contactIdentifier);
        StoredGroup* target = group(change.groupIdentifier);
        if (!target)
            return noGroup(change.groupIdentifier);
        auto& members = target->members;
        // Adding a contact that is already a member, or removing one that is not, succeeds and
        // changes nothing. This keeps an identifier from being added to a list twice.
        bool member = std::find(members.begin(), members.end(), change.contactIdentifier) != members.end();
        if (change.kind == Kind::AddMember && !member)
            members.push_back(change.contactIdentifier);
        if (change.kind == Kind::RemoveMember)
            std::erase(members, change.contactIdentifier);
        return {};
    }
    }
    return {};
}

// The request takes effect as a whole or not at all: the first change that fails returns before
// save(), and the altered copy is dropped. Each change sees the ones before it, so a request can
// add a contact, add a group and then join them, but not in the reverse order. A request without
// changes still writes the file.
base::Status ContactStore::execute(const ContactSaveRequest& request)
{
    if (auto access = checkAccess(); !access)
        return access;
    auto book = load();
    if (!book)
        return base::fail(book.error());
    for (const auto& change : request.m_changes) {
        if (auto applied = apply(*book, change); !applied)
            return applied;
    }
    return save(*book);
}

void ContactStore::reset()
{
    // Only state in memory is cleared. The file stays and is still read by load(); where there is
    // none, the book is now empty until load() is given a new profile book.
    m_picker.reset();
    m_profileBook = base::Value();
}

} // namespace device
