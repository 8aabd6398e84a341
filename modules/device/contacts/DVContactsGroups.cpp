// Groups: creating, deleting and listing them, their members, adding and taking out contacts.

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "modules/device/contacts/DVContacts.h"
#include "platform/device/ContactStore.h"

// Scans a fresh list from the store. A failed read and an unknown identifier both come back as
// nothing, so callers answer "分组不存在" in either case and the store's own message is not passed on.
std::optional<device::ContactGroup> DVContacts::getGroup(const std::string& identifier) const
{
    auto groups = store().groups();
    if (!groups)
        return std::nullopt;
    std::optional<device::ContactGroup> found;
    for (const auto& group : *groups) {
        if (group.identifier == identifier)
            found = group;
    }
    return found;
}

// On nothing the page already has its answer, so callers must return without answering again.
// Running ahead of withAccess also means a call without the id never makes the user face the
// access question.
std::optional<std::string> DVContacts::requiredGroupId(const base::Value& param)
{
    // Checked before access is.
    std::optional<std::string> groupId = stringValueForKey(param, "groupId");
    if (!groupId)
        answerStoreError(callbackId(param), "分组ID不能为空");
    return groupId;
}

void DVContacts::createGroup(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    std::optional<std::string> name = stringValueForKey(param, "groupName");
    // The name and id are captured by value because the work runs on a later turn, when `param`
    // may be gone. The name is tested inside, so a call without one is still answered with the
    // access failure when access is refused.
    withAccess(cbId, [name, cbId](DVContacts& self) {
        if (!name) {
            self.answerStoreError(cbId, "分组名不能为空");
            return;
        }
        device::ContactGroup group = device::ContactGroup::make(*name);
        device::ContactSaveRequest request;
        request.addGroup(group);
        // The identifier comes from the group made above, so the new group need not be looked up
        // after the save.
        self.answerSaved(cbId, store().execute(request), { { "groupId", group.identifier } });
    });
}

void DVContacts::deleteGroup(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    std::optional<std::string> groupId = requiredGroupId(param);
    if (!groupId)
        return;
    withAccess(cbId, [groupId = *groupId, cbId](DVContacts& self) {
        // Looking the group up first gives an unknown id this module's own message and sends no
        // save request for it.
        std::optional<device::ContactGroup> group = self.getGroup(groupId);
        if (!group) {
            self.answerStoreError(cbId, "分组不存在");
            return;
        }
        device::ContactSaveRequest request;
        request.deleteGroup(group->identifier);
        self.answerSaved(cbId, store().execute(request));
    });
}

void DVContacts::queryGroups(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    withAccess(cbId, [cbId](DVContacts& self) {
        auto groups = store().groups();
        if (!groups) {
            self.answerStoreError(cbId, groups.error());
            return;
        }
        // Starts as an array, so a store without groups answers "groups": [] and not a missing or
        // null field.
        base::Value entries = base::Value::array();
        for (const auto& group : *groups)
            entries.push_back({ { "name", group.name }, { "id", group.identifier } });
        self.answerSuccess(cbId, { { "groups", std::move(entries) } });
    });
}

void DVContacts::queryByGroupId(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    std::optional<std::string> groupId = requiredGroupId(param);
    if (!groupId)
        return;
    // There is no getGroup lookup here: an id that matches no group gets whatever contactsInGroup
    // returns for it.
    withAccess(cbId, [groupId = *groupId, cbId](DVContacts& self) {
        self.answerContacts(cbId, store().contactsInGroup(groupId));
    });
}

// Shared body of move and deleteFromGroup. The contact is read before the group, so when both ids
// are wrong the page hears the contact's error.
void DVContacts::changeMembership(const base::Value& param, bool add)
{
    int64_t cbId = callbackId(param);
    // A missing id becomes the empty text and takes the same path as an unknown one; there is no
    // separate message for it.
    std::string groupId = stringValueForKey(param, "groupId").value_or("");
    std::string id = stringValueForKey(param, "id").value_or("");
    // No access check of its own: the store refuses every read without the permission, and that
    // refusal is answered like any store error (code "1", the store's message).
    auto contact = store().unifiedContact(id);
    if (!contact) {
        answerStoreError(cbId, contact.error());
        return;
    }
    std::optional<device::ContactGroup> group = getGroup(groupId);
    if (!group) {
        answerStoreError(cbId, "分组不存在");
        return;
    }
    device::ContactSaveRequest request;
    if (add)
        request.addMember(contact->identifier, group->identifier);
    else
        request.removeMember(contact->identifier, group->identifier);
    answerSaved(cbId, store().execute(request));
}

// Only adds a membership: the request takes the contact out of no other group.
void DVContacts::move(const base::Value& param)
{
    changeMembership(param, true);
}

void DVContacts::deleteFromGroup(const base::Value& param)
{
    changeMembership(param, false);
}
