#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"
#include "platform/device/ContactCard.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class XQModuleMethodContext;
namespace device {
class ContactStore;
class PickerScreen;
struct ContactProperty;
}

// The address-book module: the device's contacts as records (their labelled values keyed by the
// label's display text), adding, deleting, changing and five ways of reading them, groups and
// their members, and the contact picker.
//
// The store operations take the parameter dictionary with "cbId" and answer {"status": true, ...}
// or {"status": false} with {"code": "0" | "1", "msg"} (the page error of queryByPage has the
// number 1), keeping the callback. Each first checks access: the check asks the simulated user
// and answers on a later turn of the main loop, so an operation never blocks the main thread
// while the user is asked; it answers once the user has.
//
// Pages write labelled values under fixed words ("手机", "工作", "纪念日" ...) that map to the
// store's labels; a word that is not in a list's table drops the value. Writing a list replaces,
// label by label, the values under the labels it names and appends the new ones.
class DVContacts : public XQModule {
public:
    bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView) override;

    // Contact operations.
    void add(const base::Value& param);
    void deleteContacts(const base::Value& param); // "delete"
    void update(const base::Value& param);
    void query(const base::Value& param);
    void queryByKeyword(const base::Value& param);
    void queryByPhoneNumber(const base::Value& param);
    void queryByPage(const base::Value& param);
    void allContacts(const base::Value& param);

    // Group operations.
    void createGroup(const base::Value& param);
    void deleteGroup(const base::Value& param);
    void queryGroups(const base::Value& param);
    void queryByGroupId(const base::Value& param);
    void move(const base::Value& param);
    void deleteFromGroup(const base::Value& param);

    // Pickers: the contact record of the tapped property with "status" true, or {"phone": text}.
    // Cancelling answers nothing.
    void openContactsUI(const base::Value& param);
    void jsmethod_openPhonesUI(const std::shared_ptr<XQModuleMethodContext>& context);
    void contactPickerDidSelectContactProperty(const device::ContactProperty& property);
    // The page went: the picker it opened goes too, answering nothing, as a cancel does.
    void dispose() override;

    // Records --------------------------------------------------------------------------------------
    // The complete record of a contact. A contact with a photo has it written to photoPath()
    // and reported under "image" (left out when the file cannot be written).
    base::Value getContact(const device::ContactCard& contact) const;
    // The scalar fields and only the list of the picker's property key ("phoneNumbers" ...).
    base::Value getContact(const device::ContactCard& contact, const std::string& key) const;
    // tmp/<identifier>.png; an identifier that is not a plain file name is made one (its other
    // characters replaced, a digest of the whole added so that two never share a file).
    static std::string photoPath(const std::string& identifier);

    // The write form of add and update, applied to a contact.
    // Applies the write form; the refusal's message when the form cannot be applied (a photo
    // larger than a photo may be), the contact then left as it was read.
    std::optional<std::string> applyWriteForm(const base::Value& param, device::ContactCard& contact) const;
    void addPhone(const base::Value& list, device::ContactCard& contact) const;
    void addAddress(const base::Value& list, device::ContactCard& contact) const;
    void addUrl(const base::Value& list, device::ContactCard& contact) const;
    void addEmailAddresses(const base::Value& list, device::ContactCard& contact) const;
    void addDatas(const base::Value& list, device::ContactCard& contact) const;
    void addContactRelation(const base::Value& list, device::ContactCard& contact) const;
    void addSocialProfiles(const base::Value& list, device::ContactCard& contact) const;
    void addInstantMessageAddresses(const base::Value& list, device::ContactCard& contact) const;

    // The current values with every value that carries a label of the new ones removed, then the
    // new ones; the new ones alone when there are no current values.
    template <class T>
    static std::vector<device::ContactLabeledValue<T>> arrayByAddingObjectsFromBeforeArray(
        std::vector<device::ContactLabeledValue<T>> before,
        const std::vector<device::ContactLabeledValue<T>>& after)
    {
        if (before.empty())
            return after;
        std::erase_if(before, [&after](const device::ContactLabeledValue<T>& entry) {
            return !entry.label.empty()
                && std::any_of(after.begin(), after.end(),
                    [&entry](const auto& added) { return added.label == entry.label; });
        });
        before.insert(before.end(), after.begin(), after.end());
        return before;
    }

    // Access ---------------------------------------------------------------------------------------
    // Whether access is granted: refused at once unless it is authorised or not yet determined,
    // else the answer of an access request (the user is asked when not determined). The
    // completion runs on a later turn of the main loop, or at once for a refusal.
    void authStatus(std::function<void(bool granted)> completion);

    int64_t openContactsUICbid() const { return m_openContactsUICbid; }

private:
    using Work = std::function<void(DVContacts&)>;
    // Runs `work` once access is granted, else answers the access failure; nothing when the
    // module is gone by then.
    void withAccess(int64_t cbId, Work work);
    // The records of all contacts, given to `work` after the access check; a failure of the
    // check or of the enumeration is answered here and `work` does not run.
    void getAllContacts(int64_t cbId, std::function<void(DVContacts&, base::Value records)> work);
    std::optional<device::ContactGroup> getGroup(const std::string& identifier) const;
    // The "groupId" of the call, or nothing after answering that it is missing.
    std::optional<std::string> requiredGroupId(const base::Value& param);
    void changeMembership(const base::Value& param, bool add);
    void presentPicker();

    void answerSuccess(int64_t cbId, base::Value fields = base::Value::object());
    // {"status": true, "total", "contacts"} with the records.
    void answerRecords(int64_t cbId, base::Value records);
    // The records of the contacts read, or the store's error.
    void answerContacts(int64_t cbId, const base::Result<std::vector<device::ContactCard>>& contacts);
    // Success with the fields, or the store's error.
    void answerSaved(int64_t cbId, const base::Status& saved, base::Value fields = base::Value::object());
    void answerFailure(int64_t cbId, base::Value code, const std::string& msg);
    void answerAccessFailure(int64_t cbId);
    void answerStoreError(int64_t cbId, const std::string& description);
    // The page call's "cbId", -1 when it has none.
    static int64_t callbackId(const base::Value& param);
    static device::ContactStore& store();

    int64_t m_openContactsUICbid = -1;
    std::shared_ptr<XQModuleMethodContext> m_openPhonesUIContext;
    std::weak_ptr<device::PickerScreen> m_pickerScreen;
};
