/*
 * Gives a page access to the device's contacts: adding, deleting, updating and several kinds of
 * query, each answered to the "cbId" the page sent. An operation reads its parameters, passes
 * through withAccess, which checks permission and may finish on a later turn, then works on the
 * store and replies through one of the answer helpers. Because of that delay the completions carry
 * copies of the parameters and hold the module weakly. Listing, paging and phone number search all
 * build on getAllContacts, which turns the whole address book into page records first.
 */
#include "modules/device/contacts/DVContacts.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"

#include <cmath>

XQ_REGISTER_CLASS(DVContacts, XQModule)
{
    using Operation = void (DVContacts::*)(const base::Value&);
    // The operations in this table share one signature, so a single loop can register them. A new
    // one of that form needs only a row here.
    const std::pair<const char*, Operation> operations[] = {
        { "add:", &DVContacts::add },
        { "delete:", &DVContacts::deleteContacts },
        { "update:", &DVContacts::update },
        { "query:", &DVContacts::query },
        { "queryByKeyword:", &DVContacts::queryByKeyword },
        { "queryByPhoneNumber:", &DVContacts::queryByPhoneNumber },
        { "queryByPage:", &DVContacts::queryByPage },
        { "allContacts:", &DVContacts::allContacts },
        { "createGroup:", &DVContacts::createGroup },
        { "deleteGroup:", &DVContacts::deleteGroup },
        { "queryGroups:", &DVContacts::queryGroups },
        { "queryByGroupId:", &DVContacts::queryByGroupId },
        { "move:", &DVContacts::move },
        { "deleteFromGroup:", &DVContacts::deleteFromGroup },
        { "openContactsUI:", &DVContacts::openContactsUI },
    };
    for (const auto& [selector, operation] : operations) {
        // Copied into an ordinary variable because a C++17 lambda cannot capture a structured
        // binding by name. The lambda then owns its pointer, which it needs since the table is
        // gone once registration returns.
        Operation run = operation;
        cls.instanceMethod(
            selector, [run](DVContacts& contacts, const base::Value& param) { (contacts.*run)(param); });
    }
    cls.instanceMethod("jsmethod_openPhonesUI:", &DVContacts::jsmethod_openPhonesUI);
}

namespace {

const char* const accessFailure = "用户未授权本应用访问通讯录";

} // namespace

bool DVContacts::initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView)
{
    if (!XQModule::initWithXQWebView(webView))
        return false;
    // -1 is also what callbackId gives when the page sent no "cbId", so it stands for no callback
    // here too. It is set only after the base class has accepted the web view.
    m_openContactsUICbid = -1;
    return true;
}

// Static, which lets the completions below call it while capturing no module.
device::ContactStore& DVContacts::store()
{
    return device::SimulatedDevice::shared().contacts();
}

// Answers ---------------------------------------------------------------------------------------------

void DVContacts::answerSuccess(int64_t cbId, base::Value fields)
{
    // Written last, so it overrides any "status" among the caller's fields. deleteContacts relies
    // on one callback id taking several such answers.
    fields["status"] = true;
    sendResultEventWithCallbackId(cbId, std::move(fields), std::nullopt, false);
}

void DVContacts::answerRecords(int64_t cbId, base::Value records)
{
    // Counted before the records are moved into the answer.
    size_t total = records.size();
    answerSuccess(cbId, { { "total", total }, { "contacts", std::move(records) } });
}

void DVContacts::answerContacts(int64_t cbId, const base::Result<std::vector<device::ContactCard>>& contacts)
{
    // A failed read is answered as a store error. A read that succeeds but matches nothing is a
    // success with "total" 0.
    if (!contacts) {
        answerStoreError(cbId, contacts.error());
        return;
    }
    base::Value records = base::Value::array();
    for (const auto& contact : *contacts)
        records.push_back(getContact(contact));
    answerRecords(cbId, std::move(records));
}

void DVContacts::answerSaved(int64_t cbId, const base::Status& saved, base::Value fields)
{
    if (!saved) {
        answerStoreError(cbId, saved.error());
        return;
    }
    answerSuccess(cbId, std::move(fields));
}

// The code is a Value, not a fixed type, because callers differ: access failures send the text
// "0", store failures and missing parameters the text "1", and queryByPage the number 1. A page
// that compares strictly has to allow for both forms of 1.
void DVContacts::answerFailure(int64_t cbId, base::Value code, const std::string& msg)
{
    sendResultEventWithCallbackId(cbId, base::Value { { "status", false } },
        base::Value { { "code", std::move(code) }, { "msg", msg } }, false);
}

void DVContacts::answerAccessFailure(int64_t cbId)
{
    answerFailure(cbId, "0", accessFailure);
}

void DVContacts::answerStoreError(int64_t cbId, const std::string& description)
{
    answerFailure(cbId, "1", description);
}

// Access ----------------------------------------------------------------------------------------------

void DVContacts::authStatus(std::function<void(bool granted)> completion)
{
    // A state that is neither undecided nor authorized is refused at once, without asking. The
    // completion then runs before this method returns, whereas after requestAccess it runs later,
    // so callers must be ready for both.
    device::PermissionState status = store().authorizationStatus();
    if (status != device::PermissionState::NotDetermined && status != device::PermissionState::Authorized) {
        completion(false);
        return;
    }
    // Asked on every check, as the store wants; the answer comes on a later turn of the main
    // loop, so the caller goes on from the completion instead of waiting for it.
    store().requestAccess(std::move(completion));
}

// The gate in front of the store: `work` runs only with access granted, and a refusal is answered
// here so that callers need not handle it. The module must be owned by a shared_ptr, or
// shared_from_this fails.
void DVContacts::withAccess(int64_t cbId, Work work)
{
    std::weak_ptr<DVContacts> weak = std::static_pointer_cast<DVContacts>(shared_from_this());
    authStatus([weak, cbId, work = std::move(work)](bool granted) {
        // Locked for the whole call, so the reference given to `work` stays valid while it runs.
        // If the module has gone, nothing is answered.
        auto self = weak.lock();
        if (!self)
            return;
        if (!granted) {
            self->answerAccessFailure(cbId);
            return;
        }
        work(*self);
    });
}

// Does its own access check, so allContacts can call it directly. `work` gets the records only
// when all of them were read; otherwise the failure has already been answered and `work` does not
// run.
void DVContacts::getAllContacts(int64_t cbId, std::function<void(DVContacts&, base::Value records)> work)
{
    withAccess(cbId, [cbId, work = std::move(work)](DVContacts& self) {
        base::Value records = base::Value::array();
        // The callback borrows `self` and `records` by reference, so the enumeration has to finish
        // before this call returns.
        auto enumerated = store().enumerateContacts([&self, &records](const device::ContactCard& contact) {
            records.push_back(self.getContact(contact));
        });
        // A failed enumeration is the failure, never the records read before it.
        if (!enumerated) {
            self.answerStoreError(cbId, enumerated.error());
            return;
        }
        work(self, std::move(records));
    });
}

// Contact operations ------------------------------------------------------------------------------------

void DVContacts::add(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    withAccess(cbId, [param, cbId](DVContacts& self) {
        // applyWriteForm fills the card from the page's fields and returns a text when it refuses
        // them. The save request is built only after that, so a refused form saves nothing.
        device::ContactCard contact = device::ContactCard::make();
        if (auto refused = self.applyWriteForm(param, contact)) {
            self.answerStoreError(cbId, *refused);
            return;
        }
        device::ContactSaveRequest request;
        request.addContact(std::move(contact));
        self.answerSaved(cbId, store().execute(request));
    });
}

void DVContacts::deleteContacts(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    withAccess(cbId, [param, cbId](DVContacts& self) {
        // A missing list is treated like an empty one and refused, so the page gets an answer even
        // though the loop would send none.
        base::Value ids = arrayValueForKey(param, "ids", base::Value::array());
        if (ids.empty()) {
            self.answerStoreError(cbId, "联系人ID不能为空");
            return;
        }
        // One answer per deleted contact; the first failure is answered and ends the run.
        for (const base::Value& id : ids) {
            // Each id is looked up and deleted by a request of its own, so there is no rollback.
            // With ids a, b, c where b is unknown, the page gets a success for a and a failure for
            // b; a stays deleted and c is not touched.
            auto contact = store().unifiedContact(stringValueOf(id, ""));
            if (!contact) {
                self.answerStoreError(cbId, contact.error());
                return;
            }
            device::ContactSaveRequest request;
            request.deleteContact(contact->identifier);
            auto saved = store().execute(request);
            self.answerSaved(cbId, saved);
            if (!saved)
                return;
        }
    });
}

void DVContacts::update(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    withAccess(cbId, [param, cbId](DVContacts& self) {
        // Only an absent id is refused here; one that names no contact fails in the look-up below
        // with the store's own error.
        std::optional<std::string> id = stringValueForKey(param, "id");
        if (!id) {
            self.answerStoreError(cbId, "联系人ID不能为空");
            return;
        }
        // The form is applied on top of the card read from the store, not on a fresh one as in
        // add, so the save goes to the contact already there.
        auto contact = store().unifiedContact(*id);
        if (!contact) {
            self.answerStoreError(cbId, contact.error());
            return;
        }
        if (auto refused = self.applyWriteForm(param, *contact)) {
            self.answerStoreError(cbId, *refused);
            return;
        }
        device::ContactSaveRequest request;
        request.updateContact(std::move(*contact));
        self.answerSaved(cbId, store().execute(request));
    });
}

void DVContacts::query(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    // An empty or missing list is no error here, unlike in deleteContacts: it answers "total" 0.
    // Records follow the order of the ids, and an id given twice is listed twice. With a, x, b
    // where x is unknown, the answer holds a and b with "total" 2.
    base::Value ids = arrayValueForKey(param, "ids", base::Value::array());
    withAccess(cbId, [ids, cbId](DVContacts& self) {
        base::Value records = base::Value::array();
        // Identifiers that name no contact are left out.
        for (const base::Value& id : ids) {
            if (auto contact = store().unifiedContact(stringValueOf(id, "")))
                records.push_back(self.getContact(*contact));
        }
        self.answerRecords(cbId, std::move(records));
    });
}

void DVContacts::queryByKeyword(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    std::optional<std::string> keyword = stringValueForKey(param, "keyword");
    // Checked before access is requested, so a call without a keyword is answered at once and the
    // user is not asked for anything.
    if (!keyword) {
        answerStoreError(cbId, "关键字不能为空");
        return;
    }
    withAccess(cbId, [keyword = *keyword, cbId](DVContacts& self) {
        self.answerContacts(cbId, store().contactsMatchingName(keyword));
    });
}

void DVContacts::queryByPhoneNumber(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    std::optional<std::string> phoneNumber = stringValueForKey(param, "phoneNumber");
    if (!phoneNumber) {
        answerStoreError(cbId, "电话号码不能为空");
        return;
    }
    withAccess(cbId, [phoneNumber = *phoneNumber, cbId](DVContacts& self) {
        // getAllContacts checks access again inside the outer check, so the search starts only
        // after both have been granted.
        self.getAllContacts(cbId, [phoneNumber, cbId](DVContacts& owner, base::Value records) {
            base::Value matching = base::Value::array();
            for (auto& record : records) {
                // Compared as written: no spaces, dashes or prefixes are taken out. The empty
                // text is found in no number.
                bool found = !phoneNumber.empty()
                    && std::any_of(record["phones"].begin(), record["phones"].end(),
                        [&phoneNumber](const base::Value& entry) {
                            // Each entry of "phones" is an object whose first value is taken as
                            // the number, whatever its key, so every entry needs at least one
                            // pair. A match may lie anywhere in it: "5512" is found in "555-5512",
                            // but "5555512" is not.
                            const base::Value& number = entry.begin().value();
                            return number.is_string()
                                && number.get_ref<const std::string&>().find(phoneNumber)
                                != std::string::npos;
                        });
                if (found)
                    matching.push_back(std::move(record));
            }
            owner.answerRecords(cbId, std::move(matching));
        });
    });
}

void DVContacts::queryByPage(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    int64_t count = integerValueForKey(param, "count", base::NumberKind::Count, -1);
    int64_t pageIndex = integerValueForKey(param, "pageIndex", 0);
    withAccess(cbId, [count, pageIndex, cbId](DVContacts& self) {
        // The whole address book is read and converted for each page asked for; paging only limits
        // how much is sent back.
        self.getAllContacts(cbId, [count, pageIndex, cbId](DVContacts& owner, base::Value records) {
            auto pageError = [&owner, cbId] { owner.answerFailure(cbId, 1, "超过最大页数"); };
            // Pages are numbered from 0. A count of 0 or less makes no pages, and a negative
            // index names none.
            if (count <= 0 || pageIndex < 0) {
                pageError();
                return;
            }
            int64_t total = static_cast<int64_t>(records.size());
            // The index of the last page, not the number of pages: 25 contacts at 10 a page give
            // ceil(2.5) - 1 = 2. With no contacts it is -1, so even page 0 is past the end and is
            // answered as a failure, not as an empty page.
            auto lastPage
                = static_cast<int32_t>(std::ceil(static_cast<float>(total) / static_cast<float>(count)) - 1);
            if (pageIndex > lastPage) {
                pageError();
                return;
            }
            int64_t start = count * pageIndex;
            // The last page takes what is left: for 25 contacts at 10 a page, page 2 starts at 20
            // and holds 5. With 20 contacts the last page is 1 and is full. This keeps the loop
            // inside `records`.
            int64_t length = pageIndex == lastPage ? total - start : count;
            base::Value page = base::Value::array();
            for (int64_t i = start; i < start + length; ++i)
                page.push_back(std::move(records[static_cast<size_t>(i)]));
            // "total" is the number of contacts on this page, not in the address book, while
            // "pages" counts all pages. Braced initialisers are evaluated left to right, so the
            // size is read before the page is moved from; "total" must stay ahead of "contacts".
            owner.answerSuccess(cbId,
                { { "total", page.size() }, { "pages", lastPage + 1 }, { "contacts", std::move(page) } });
        });
    });
}

void DVContacts::allContacts(const base::Value& param)
{
    int64_t cbId = callbackId(param);
    getAllContacts(cbId,
        [cbId](DVContacts& self, base::Value records) { self.answerRecords(cbId, std::move(records)); });
}

int64_t DVContacts::callbackId(const base::Value& param)
{
    // Without a "cbId" the operation still runs in full, and its answers are addressed to -1.
    return integerValueForKey(param, "cbId", -1);
}
