#pragma once

#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "platform/device/ContactCard.h"
#include "platform/device/ContactPicker.h"
#include "platform/device/Permissions.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// The changes of one save, applied together or not at all.
class ContactSaveRequest {
public:
    void addContact(ContactCard card);
    void updateContact(ContactCard card);
    void deleteContact(std::string identifier);
    void addGroup(ContactGroup group);
    void deleteGroup(std::string identifier);
    void addMember(std::string contactIdentifier, std::string groupIdentifier);
    void removeMember(std::string contactIdentifier, std::string groupIdentifier);

private:
    friend class ContactStore;
    enum class Kind {
        AddContact,
        UpdateContact,
        DeleteContact,
        AddGroup,
        DeleteGroup,
        AddMember,
        RemoveMember
    };
    struct Change {
        Kind kind;
        ContactCard card;
        ContactGroup group;
        std::string contactIdentifier;
        std::string groupIdentifier;
    };
    std::vector<Change> m_changes;
};

// The address book of the simulated device: contacts with labelled multi-values, and groups with
// their members, kept in one JSON file of the current sandbox (Library/SimulatedDevice/
// Contacts.json; no file is an empty book). Every call reads the file afresh and every save
// replaces it atomically, so tests and the program may also write it by hand:
//   { "contacts": [ { "identifier": "C1", "givenName": "三", "familyName": "张",
//                     "phoneNumbers": [ { "identifier": "P1", "label": "mobile", "value": "138" } ],
//                     ... } ],
//     "groups": [ { "identifier": "G1", "name": "Friends", "members": [ "C1" ] } ] }
// (the form of contactCardToJSON). Contacts are kept in the order they were added. A sandbox
// without the file starts from the device profile's book, its "contacts" entry in the same form
// (or only the list of contacts): "contacts": [ { "identifier": "C1", "givenName": "Ada", ... } ].
//
// Access follows the device's Contacts permission: every read and save fails unless it is
// authorised; requestAccess() asks the simulated user. The contact picker is the device's own
// screen and shows every contact whatever the permission. Main thread.
class ContactStore {
public:
    explicit ContactStore(Permissions& permissions);

    PermissionState authorizationStatus() const;
    // Asks the user when the permission is not determined yet, else answers its state; granted
    // means authorised. Answers on a later turn of the main run loop, never inside the call (a
    // held scripted answer waits until the test answers it).
    void requestAccess(std::function<void(bool granted)> completion);

    // Reads. Each fails with a description when access is not authorised, when the file cannot
    // be read, or (the list reads) when a contact in it cannot be read.
    base::Result<ContactCard> unifiedContact(const std::string& identifier) const;
    // Contacts one of whose names (given, family, middle, nickname, or family and given name
    // together, either way round) begins with `name`, ignoring case; an empty name matches none.
    base::Result<std::vector<ContactCard>> contactsMatchingName(std::string_view name) const;
    base::Result<std::vector<ContactCard>> contactsInGroup(const std::string& groupIdentifier) const;
    // Calls `step` with every contact in the store's order. A contact that cannot be read ends
    // the enumeration with a failure after the contacts before it have been visited.
    base::Status enumerateContacts(const std::function<void(const ContactCard&)>& step) const;
    base::Result<std::vector<ContactGroup>> groups() const;

    // Applies the request's changes in order and writes the file; on any failure (an unknown
    // contact or group, an identifier already in use, a file that cannot be written) nothing
    // changes.
    base::Status execute(const ContactSaveRequest& request);

    // The file of the current sandbox.
    std::string filePath() const;
    ContactPicker& picker() { return m_picker; }
    // Applies the profile's "contacts" entry: the book of a sandbox that has no file yet.
    void load(const base::Value& json);
    // Forgets the picker's presentations and the profile's book; the file belongs to the sandbox
    // and stays.
    void reset();

private:
    struct StoredGroup {
        ContactGroup group;
        std::vector<std::string> members;
    };
    // The file's content; contacts stay in their JSON form until one is read.
    struct Book {
        base::Value contacts = base::Value::array();
        std::vector<StoredGroup> groups;
    };
    base::Status checkAccess() const;
    base::Result<Book> load() const;
    base::Status save(const Book& book) const;
    base::Status apply(Book& book, const ContactSaveRequest::Change& change) const;
    // The picker's reading, which needs no permission.
    std::vector<ContactCard> contactsForPicker() const;

    Permissions& m_permissions;
    base::Value m_profileBook;
    ContactPicker m_picker;
};

} // namespace device
