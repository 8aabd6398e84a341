// The contacts module on the simulated address book, called as the bridge calls it from a
// recording page. Access answers arrive on later turns of the main loop: every call is followed
// by a drain of the loop before its answers are read.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/device/contacts/DVContacts.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/device/ContactLabels.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/platform/device/PickerScreenTaps.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using device::PermissionState;
using device::Resource;
using device::SimulatedDevice;

// Answers are compared as whole values, so the type of the code counts too: a refusal carries the
// string "0", other errors the string "1", and the page error further down the number 1.
const base::Value accessError = { { "code", "0" }, { "msg", "用户未授权本应用访问通讯录" } };
const base::Value failed = { { "status", false } };
const base::Value succeeded = { { "status", true } };

// Each test gets its own sandbox, page and module, but the simulated device and the preferred
// languages are shared by the whole process. The constructor therefore sets them to a known state
// and the destructor puts them back.
class ContactsTest : public testing::Test {
protected:
    ContactsTest()
    {
        // The reset comes first, so that it cannot undo the permission granted on the next line.
        SimulatedDevice::shared().reset();
        permissions().setState(Resource::Contacts, PermissionState::Authorized);
        // The language must be fixed before contacts are added or read, because the labels in
        // parameters and records are words of the preferred language.
        m_languages = base::Locale::preferredLanguages();
        base::Locale::setPreferredLanguages({ "zh-Hans-CN" });
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000028");
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_contacts = moduletest::makeModule<DVContacts>("DVContacts", m_page);
    }
    // This body runs before the members are destroyed, so the languages and the device are put
    // back while the module and the page still exist.
    ~ContactsTest() override
    {
        base::Locale::setPreferredLanguages(m_languages);
        SimulatedDevice::shared().reset();
    }

    static device::Permissions& permissions() { return SimulatedDevice::shared().permissions(); }
    static device::ContactStore& store() { return SimulatedDevice::shared().contacts(); }

    // Every answer of one call (with callback id 1) once the loop has run.
    std::vector<moduletest::Reply> replies(const std::string& selector, base::Value param)
    {
        // The page numbers its replies from 1 over its whole life, so the count before the call
        // marks where this call's answers begin. With 3 earlier replies and 2 new ones, the loop
        // below reads numbers 4 and 5.
        size_t before = m_page->replyCount();
        // This overwrites a callback id given by the test; tests that need another id use
        // moduletest::call directly.
        param["cbId"] = 1;
        moduletest::call(*m_contacts, selector, std::move(param));
        // Without the drain the answers would not be there yet, and the loop below would find
        // nothing to collect.
        m_clock.drain();
        std::vector<moduletest::Reply> answers;
        for (size_t i = before + 1; i <= m_page->replyCount(); ++i)
            answers.push_back(*m_page->waitForReply(i));
        return answers;
    }
    // The one answer of a call.
    moduletest::Reply reply(const std::string& selector, base::Value param)
    {
        auto answers = replies(selector, std::move(param));
        // A wrong count is reported without stopping the test. The caller then gets an empty reply
        // if none came, or the last one if several did.
        EXPECT_EQ(answers.size(), 1u) << selector;
        return answers.empty() ? moduletest::Reply {} : answers.back();
    }
    // Also checks that the call answered no error. A reply without a record list reads as an empty
    // array, so callers can test the size at once, but must check it before indexing.
    base::Value contacts(const std::string& selector, base::Value param = base::Value::object())
    {
        auto answer = reply(selector, std::move(param));
        EXPECT_EQ(answer.err, std::nullopt) << selector << " " << answer.err.value_or(base::Value()).dump();
        return answer.ret && answer.ret->contains("contacts") ? answer.ret->at("contacts")
                                                              : base::Value::array();
    }
    // The answer to an add holds only the status, so the new identifier is read from the store.
    // This relies on the store listing the newest card last; after a failed add it would return an
    // older card's identifier or an empty string.
    std::string addContact(base::Value param)
    {
        EXPECT_EQ(reply("add:", std::move(param)).ret, succeeded);
        std::string last;
        store().enumerateContacts([&](const device::ContactCard& card) { last = card.identifier; });
        return last;
    }
    // Saves past the module, for cards with empty labels or chosen identifiers. The assertion
    // leaves only this helper when it fails; the calling test runs on.
    void addCard(const device::ContactCard& card)
    {
        device::ContactSaveRequest request;
        request.addContact(card);
        ASSERT_TRUE(store().execute(request));
    }

    // Members are destroyed in reverse order, so the module goes first, then the page and the
    // widget, and the sandbox that holds their files goes last. Keep this order when adding
    // members.
    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
    std::vector<std::string> m_languages;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<DVContacts> m_contacts;
};

} // namespace

TEST_F(ContactsTest, AnAddedContactIsFoundByKeywordWithItsLabelledValues)
{
    ASSERT_TRUE(m_contacts);
    // The input mixes good and bad entries. Numbers become text (7 reads back as "7"), while phone
    // entries with an unknown label, an empty object or a plain string are dropped without failing
    // the add. "主页" is dropped as a phone label though it is accepted under url.
    addContact({ { "lastName", "张" }, { "firstName", "三" }, { "company", "XQ" }, { "title", 7 },
        { "note", "never reported" },
        { "phones",
            { { { "手机", "138 0000 1111" } }, { { "工作", 8888 } }, { { "Mobile", "dropped" } },
                { { "主页", "dropped" } }, base::Value::object(), "not a dictionary" } },
        { "emails", { { { "iCloud", "z@icloud.com" } } } },
        { "url", { { { "主页", "https://z.example" } } } },
        { "address",
            { { { "家庭", { { "City", "北京" }, { "Street", "长安街 1 号" }, { "ZIP", "100000" } } } } } },
        { "dates",
            { { { "纪念日", { { "month", 5 }, { "day", 20 } } } },
                { { "其他", { { "year", 2029 }, { "month", 1 }, { "day", 2 } } } },
                { { "其他", { { "year", 2030 }, { "month", 3 }, { "day", 4 } } } } } },
        { "contactRelation", { { { "父亲", "张一" } }, { { "儿子", "张小" } } } },
        { "socialProfiles", { { { "新浪微博", "zs" } }, { { "Weibo", "dropped" } } } },
        { "instantMessageAddresses", { { { "QQ", "12345" } } } } });
    // A second contact, so that the search below has something to leave out.
    addContact({ { "firstName", "Anna" } });

    auto found = contacts("queryByKeyword:", { { "keyword", "张三" } });
    ASSERT_EQ(found.size(), 1u);
    base::Value record = found[0];
    EXPECT_FALSE(record["id"].get<std::string>().empty());
    // The store chooses the identifier, so it is only checked for being non-empty and then taken
    // out, which lets the rest be compared as one value.
    record.erase("id");
    // Text fields that were not given come back as empty strings, also inside the address. The
    // home label is given as "家庭" but reads back as "住宅", and the relations are given under
    // contactRelation but reported under contactRelations.
    const base::Value expected = {
        { "lastName", "张" },
        { "firstName", "三" },
        { "middleName", "" },
        { "prefix", "" },
        { "suffix", "" },
        { "fullName", "张三" },
        { "company", "XQ" },
        { "title", "7" },
        { "phones", { { { "手机", "138 0000 1111" } }, { { "工作", "8888" } } } },
        { "emails", { { { "iCloud", "z@icloud.com" } } } },
        { "url", { { { "主页", "https://z.example" } } } },
        { "address",
            { { { "住宅",
                { { "City", "北京" }, { "Country", "" }, { "State", "" }, { "Street", "长安街 1 号" },
                    { "ZIP", "100000" } } } } } },
        // A date without a year, and years from 2030 on, read as year 0.
        { "dates",
            { { { "纪念日", { { "year", 0 }, { "month", 5 }, { "day", 20 } } } },
                { { "其他", { { "year", 2029 }, { "month", 1 }, { "day", 2 } } } },
                { { "其他", { { "year", 0 }, { "month", 3 }, { "day", 4 } } } } } },
        { "contactRelations", { { { "父亲", "张一" } }, { { "儿子", "张小" } } } },
        { "socialProfiles", { { { "新浪微博", "zs" } } } },
        { "instantMessageAddresses", { { { "QQ", "12345" } } } },
    };
    // Comparing the whole record also proves that nothing else is reported: an extra key such as
    // the note or an image would fail here.
    EXPECT_EQ(record, expected);
    // Part of a name is enough for a match.
    EXPECT_EQ(contacts("queryByKeyword:", { { "keyword", "三" } }).size(), 1u);
    EXPECT_EQ(contacts("queryByKeyword:", { { "keyword", "nobody" } }).size(), 0u);

    // Values without a label, and profiles without a service, read under the fallback keys.
    device::ContactCard bare = device::ContactCard::make();
    // This card goes straight into the store, since the test needs entries whose labels are empty.
    bare.givenName = "Solo";
    bare.phoneNumbers = { { "P", "", "1" } };
    bare.emailAddresses = { { "E", "", "e@x" } };
    bare.urlAddresses = { { "U", "", "u" } };
    bare.postalAddresses = { { "A", "", { "s", "c", "", "", "" } } };
    bare.dates = { { "D", "", { 1999, 1, 1 } } };
    bare.contactRelations = { { "R", "", "Pat" } };
    // The label position holds a service constant here, yet the record is expected under the
    // fallback key: the key follows the service inside the value, not the label.
    bare.socialProfiles = { { "S", device::ContactSocialServiceTwitter, { "", "me", "", "" } } };
    bare.instantMessageAddresses = { { "I", device::ContactMessageServiceQQ, { "9", "" } } };
    addCard(bare);
    // The keyword is in lower case and the stored name is "Solo", so the search ignores case.
    found = contacts("queryByKeyword:", { { "keyword", "solo" } });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["fullName"], "Solo") << "a given name alone";
    EXPECT_EQ(found[0]["phones"], (base::Value { { { "phone", "1" } } }));
    EXPECT_EQ(found[0]["emails"], (base::Value { { { "email", "e@x" } } }));
    EXPECT_EQ(found[0]["url"], (base::Value { { { "url", "u" } } }));
    EXPECT_EQ(found[0]["address"][0].begin().key(), "address");
    EXPECT_EQ(found[0]["dates"],
        (base::Value { { { "date", { { "year", 1999 }, { "month", 1 }, { "day", 1 } } } } }));
    EXPECT_EQ(found[0]["contactRelations"], (base::Value { { { "contactRelation", "Pat" } } }));
    EXPECT_EQ(found[0]["socialProfiles"], (base::Value { { { "socialProfile", "me" } } }));
    EXPECT_EQ(found[0]["instantMessageAddresses"], (base::Value { { { "instantMessageAddresse", "9" } } }));
    EXPECT_FALSE(found[0].contains("image"));

    // In English the same labels read in English.
    base::Locale::setPreferredLanguages({ "en-US" });
    // The contact was added with the label "手机" and is not saved again; only the language has
    // changed. The label is therefore translated at each read and not kept as the word the page
    // sent.
    EXPECT_EQ(contacts("queryByKeyword:", { { "keyword", "张" } })[0]["phones"][0].begin().key(), "mobile");
}

// A list in an update replaces the stored entries label by label: every stored entry under a label
// it names goes, entries under other labels stay, and the new entries are added at the end.
TEST_F(ContactsTest, UpdateMergesListsLabelByLabel)
{
    // Two numbers share the mobile label on purpose, to show that an update replaces all entries
    // of a label and not just the first.
    std::string id = addContact({ { "lastName", "李" }, { "firstName", "四" },
        { "phones", { { { "手机", "111" } }, { { "工作", "222" } }, { { "手机", "333" } } } } });
    EXPECT_EQ(
        reply("update:", { { "id", id }, { "phones", { { { "手机", "444" } }, { { "其他", "555" } } } } })
            .ret,
        succeeded);
    auto records = contacts("query:", { { "ids", { id } } });
    ASSERT_EQ(records.size(), 1u);
    // The work number stays ahead; both mobile numbers give way; "其他" is the other-fax label.
    EXPECT_EQ(records[0]["phones"],
        (base::Value { { { "工作", "222" } }, { { "手机", "444" } }, { { "其他传真", "555" } } }));

    // Fields that are left out keep their values, so the last name and the three numbers from the
    // first update must still be there.
    EXPECT_EQ(reply("update:", { { "id", id }, { "firstName", "五" } }).ret, succeeded);
    records = contacts("query:", { { "ids", { id } } });
    EXPECT_EQ(records[0]["firstName"], "五");
    EXPECT_EQ(records[0]["lastName"], "李");
    EXPECT_EQ(records[0]["phones"].size(), 3u);
    // An empty string is not the same as a missing field: it clears the last name, and the full
    // name shrinks to the first name.
    EXPECT_EQ(reply("update:", { { "id", id }, { "lastName", "" } }).ret, succeeded);
    EXPECT_EQ(contacts("query:", { { "ids", { id } } })[0]["fullName"], "五");

    // An unknown identifier is an error and does not create a contact. Only the code is compared,
    // not the wording of the message.
    auto missing = reply("update:", { { "id", "nobody" }, { "firstName", "x" } });
    EXPECT_EQ(missing.ret, failed);
    EXPECT_EQ(missing.err.value_or(base::Value())["code"], "1");
    EXPECT_EQ(reply("update:", { { "firstName", "x" } }).err,
        (base::Value { { "code", "1" }, { "msg", "联系人ID不能为空" } }));
}

TEST_F(ContactsTest, DeleteStopsAtTheFirstFailureAndQuerySkipsUnknownIds)
{
    std::string a = addContact({ { "firstName", "a" } });
    std::string b = addContact({ { "firstName", "b" } });
    // The ids are handled in order with one answer for each attempt: a is deleted and answered,
    // "nobody" fails and ends the run, and b is never tried. That makes two answers for three ids.
    auto answers = replies("delete:", { { "ids", { a, "nobody", b } } });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].ret, succeeded);
    EXPECT_FALSE(answers[0].final) << "the callback stays";
    EXPECT_EQ(answers[1].ret, failed);
    EXPECT_EQ(answers[1].err.value_or(base::Value())["code"], "1");
    // By now a is deleted and "nobody" never existed; the query leaves both out and still
    // succeeds, where a delete would have failed.
    auto left = contacts("query:", { { "ids", { a, b, "nobody" } } });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], b);
    // The total counts the records found, not the ids asked for.
    EXPECT_EQ(reply("query:", { { "ids", { b, "nobody" } } }).ret.value_or(base::Value())["total"], 1);
    // An empty list is refused, not answered as a success with nothing to do.
    EXPECT_EQ(reply("delete:", { { "ids", base::Value::array() } }).ret, failed);
}

TEST_F(ContactsTest, PagesAreNumberedFromZero)
{
    // An empty book has 0 pages, so even index 0 is past the end.
    EXPECT_EQ(reply("queryByPage:", { { "count", 5 }, { "pageIndex", 0 } }).err,
        (base::Value { { "code", 1 }, { "msg", "超过最大页数" } }))
        << "an empty book has no page 0";
    for (int i = 0; i < 25; ++i)
        addContact({ { "firstName", "p" + std::to_string(i) } });
    // The total is the number of records expected on that page, and first is the first name of its
    // first record.
    struct Case {
        int page;
        size_t total;
        const char* first;
    };
    // 25 contacts at 10 a page make 3 pages, the last one partly filled: page 2 starts at the
    // contact numbered 20 and holds the remaining 5. The names also show that pages keep the order
    // in which contacts were added.
    for (const Case& c : { Case { 0, 10, "p0" }, Case { 1, 10, "p10" }, Case { 2, 5, "p20" } }) {
        SCOPED_TRACE(c.page);
        auto answer = reply("queryByPage:", { { "count", 10 }, { "pageIndex", c.page } });
        ASSERT_TRUE(answer.ret);
        EXPECT_EQ(answer.err, std::nullopt);
        // Here the total is the size of this page, 5 on the last one, while allContacts below
        // reports all 25.
        EXPECT_EQ((*answer.ret)["total"], c.total);
        EXPECT_EQ((*answer.ret)["pages"], 3);
        EXPECT_EQ((*answer.ret)["contacts"].size(), c.total);
        EXPECT_EQ((*answer.ret)["contacts"][0]["firstName"], c.first);
    }
    const base::Value pageError = { { "code", 1 }, { "msg", "超过最大页数" } };
    // Index 3 is the first one past the end of pages 0 to 2. A count that is zero or missing gets
    // the same page error as a bad index.
    for (const base::Value& param : { base::Value { { "count", 10 }, { "pageIndex", 3 } },
             base::Value { { "count", 10 }, { "pageIndex", -1 } }, base::Value { { "count", 0 } },
             base::Value { { "pageIndex", 0 } } }) {
        SCOPED_TRACE(param.dump());
        auto answer = reply("queryByPage:", param);
        EXPECT_EQ(answer.ret, failed);
        EXPECT_EQ(answer.err, pageError);
        EXPECT_TRUE(answer.err->at("code").is_number()) << "the page error's code is a number";
    }
    auto all = reply("allContacts:", base::Value::object());
    EXPECT_EQ(all.ret.value_or(base::Value())["total"], 25);
}

TEST_F(ContactsTest, PhoneNumbersMatchAsWritten)
{
    std::string joined
        = addContact({ { "firstName", "joined" }, { "phones", { { { "手机", "13800001111" } } } } });
    addContact({ { "firstName", "spaced" },
        { "phones", { { { "手机", "138 0000 1111" } }, { { "工作", "1380" } } } } });
    // The search text must appear in the number without a break. "13800001111" contains "00001",
    // but in "138 0000 1111" a space splits those digits, so the second contact is not found.
    auto found = contacts("queryByPhoneNumber:", { { "phoneNumber", "00001" } });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["id"], joined);
    // The first contact matches inside its only number. The second matches through its work number
    // "1380" alone, since its mobile number has a space after 138.
    EXPECT_EQ(contacts("queryByPhoneNumber:", { { "phoneNumber", "1380" } }).size(), 2u)
        << "each record once";
    // An empty number is a valid search that finds nothing; it does not match every contact. A
    // missing keyword, in the next check, is a failure.
    EXPECT_EQ(reply("queryByPhoneNumber:", { { "phoneNumber", "" } }).ret,
        (base::Value { { "status", true }, { "total", 0 }, { "contacts", base::Value::array() } }));
    EXPECT_EQ(reply("queryByKeyword:", base::Value::object()).ret, failed);
}

TEST_F(ContactsTest, RefusedAccessAnswersCodeZeroAndTheStoreRefusesMembershipChanges)
{
    // The contact and the group are created while access is still granted, so that the refused
    // calls below name things that exist.
    std::string id = addContact({ { "firstName", "a" } });
    auto group = reply("createGroup:", { { "groupName", "g" } }).ret.value_or(base::Value())["groupId"];
    permissions().setState(Resource::Contacts, PermissionState::Denied);
    // createGroup appears once without a name and still gets the access error: its name check
    // comes after the access check. A missing groupId is checked before access, which is why those
    // two calls are tested apart from this table.
    const std::pair<const char*, base::Value> calls[] = {
        { "add:", { { "firstName", "b" } } },
        { "delete:", { { "ids", { id } } } },
        { "update:", { { "id", id }, { "firstName", "c" } } },
        { "query:", { { "ids", { id } } } },
        { "queryByKeyword:", { { "keyword", "a" } } },
        { "queryByPhoneNumber:", { { "phoneNumber", "1" } } },
        { "queryByPage:", { { "count", 10 }, { "pageIndex", 0 } } },
        { "allContacts:", base::Value::object() },
        { "createGroup:", { { "groupName", "h" } } },
        { "createGroup:", base::Value::object() },
        { "deleteGroup:", { { "groupId", group } } },
        { "queryGroups:", base::Value::object() },
        { "queryByGroupId:", { { "groupId", group } } },
    };
    for (const auto& [selector, param] : calls) {
        SCOPED_TRACE(selector);
        auto answer = reply(selector, param);
        EXPECT_EQ(answer.ret, failed);
        EXPECT_EQ(answer.err, accessError);
        // The refusal is not marked final, so the page's callback stays registered.
        EXPECT_FALSE(answer.final);
    }
    // Membership changes have no access check of their own: the store's refusal of the contact's
    // read is answered as every store error, code "1" with the store's message.
    for (const char* selector : { "move:", "deleteFromGroup:" }) {
        SCOPED_TRACE(selector);
        auto answer = reply(selector, { { "id", id }, { "groupId", group } });
        EXPECT_EQ(answer.ret, failed);
        ASSERT_TRUE(answer.err);
        EXPECT_EQ(answer.err->at("code"), "1");
        EXPECT_NE(answer.err->at("msg").get<std::string>(), "");
        EXPECT_FALSE(answer.final);
    }
    // Checks that come before the access check keep their own answers.
    EXPECT_EQ(reply("deleteGroup:", base::Value::object()).err,
        (base::Value { { "code", "1" }, { "msg", "分组ID不能为空" } }));
    EXPECT_EQ(reply("queryByGroupId:", base::Value::object()).err,
        (base::Value { { "code", "1" }, { "msg", "分组ID不能为空" } }));

    // Access must be granted again first, or the reads below would be refused themselves.
    permissions().setState(Resource::Contacts, PermissionState::Authorized);
    EXPECT_EQ(contacts("allContacts:").size(), 1u) << "nothing was changed";
    // The helper expects no error, so this also shows that the group survived the refused delete;
    // its empty list shows that the refused move added nobody.
    EXPECT_EQ(contacts("queryByGroupId:", { { "groupId", group } }).size(), 0u);
}

TEST_F(ContactsTest, TheAccessCheckWaitsForTheUserWithoutBlocking)
{
    // Clears the grant made by the constructor; with it in place the user would not be asked at
    // all.
    permissions().reset();
    permissions().setScriptedAnswer(Resource::Contacts, device::ScriptedAnswer::Hold);
    auto answers = replies("add:", { { "firstName", "later" } });
    EXPECT_TRUE(answers.empty()) << "the call returned while the user is being asked";
    EXPECT_EQ(permissions().pendingCount(Resource::Contacts), 1u);
    // The held question is answered only now, and the reply still needs further turns of the loop,
    // hence the drain.
    permissions().answerPending(Resource::Contacts, device::ScriptedAnswer::Grant);
    m_clock.drain();
    // The call above is the first of this test, so the page's whole reply count must be 1.
    ASSERT_EQ(m_page->replyCount(), 1u);
    EXPECT_EQ(m_page->waitForReply(1)->ret, succeeded);
    EXPECT_EQ(contacts("allContacts:").size(), 1u);
    // The allContacts call just above came after the grant and must not have asked again.
    EXPECT_EQ(permissions().askedCount(Resource::Contacts), 1) << "asked once, then answered from the state";

    permissions().reset();
    permissions().setScriptedAnswer(Resource::Contacts, device::ScriptedAnswer::Deny);
    EXPECT_EQ(reply("allContacts:", base::Value::object()).err, accessError);
    // A module that is gone when the answer comes sends nothing.
    permissions().reset();
    permissions().setScriptedAnswer(Resource::Contacts, device::ScriptedAnswer::Hold);
    size_t before = m_page->replyCount();
    // Called without the helper, which would drain the loop; the module has to go while the
    // question is still open.
    moduletest::call(*m_contacts, "allContacts:", { { "cbId", 1 } });
    m_contacts.reset();
    permissions().answerPending(Resource::Contacts, device::ScriptedAnswer::Grant);
    m_clock.drain();
    EXPECT_EQ(m_page->replyCount(), before);
}

TEST_F(ContactsTest, AFailedEnumerationIsAnErrorNotPartRecords)
{
    // No contact has been saved yet, so the store's folder may not exist and is created before the
    // file is written by hand.
    std::string path = store().filePath();
    ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
    // C1 is readable, but C2 has a number where its phone value should be text, so listing the
    // whole book fails at C2.
    ASSERT_TRUE(base::FileUtils::writeAtomically(path,
        R"({"contacts": [{"identifier": "C1", "givenName": "a", "phoneNumbers": [{"label": "mobile", "value": "1"}]},
                         {"identifier": "C2", "phoneNumbers": [{"label": "mobile", "value": 5}]}]})"));
    // The page query asks for one record, which would be C1 alone, and must still fail: one
    // unreadable card spoils every call that goes through the whole book.
    for (const auto& [selector, param] :
        std::vector<std::pair<const char*, base::Value>> { { "allContacts:", base::Value::object() },
            { "queryByPage:", { { "count", 1 }, { "pageIndex", 0 } } },
            { "queryByPhoneNumber:", { { "phoneNumber", "1" } } },
            { "queryByKeyword:", { { "keyword", "a" } } } }) {
        SCOPED_TRACE(selector);
        auto answer = reply(selector, param);
        EXPECT_EQ(answer.ret, failed);
        ASSERT_TRUE(answer.err);
        EXPECT_EQ((*answer.err)["code"], "1");
        // The message has to name the card that could not be read.
        EXPECT_NE((*answer.err)["msg"].get<std::string>().find("C2"), std::string::npos)
            << answer.err->dump();
    }
    EXPECT_EQ(contacts("query:", { { "ids", { "C1", "C2" } } }).size(), 1u) << "the readable one by its id";
}

TEST_F(ContactsTest, PhotosAreWrittenUnderTmpByASafeName)
{
    std::string image = XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/face.png";
    ASSERT_TRUE(base::FileUtils::createDirectory(image.substr(0, image.rfind('/'))));
    // The length is given because the content is treated as bytes: one byte 0x89 and nine letters
    // or signs make 10. That byte alone is not valid UTF-8, so the photo must be copied unchanged
    // and not handled as text.
    ASSERT_TRUE(base::FileUtils::writeAtomically(image, std::string("\x89PNG-bytes", 10)));
    // All three adds must succeed, as addContact checks. An image that is missing or outside the
    // sandbox does not stop the save; the contact is only stored without a photo.
    std::string id = addContact({ { "firstName", "face" }, { "image", "fs://face.png" } });
    addContact({ { "firstName", "none" }, { "image", "fs://missing.png" } });
    addContact({ { "firstName", "outside" }, { "image", "file:///etc/passwd" } });
    auto records = contacts("allContacts:");
    ASSERT_EQ(records.size(), 3u);
    std::string photo = XQPathResolver::filePathInTmp(id + ".png");
    EXPECT_EQ(records[0]["image"], photo);
    EXPECT_EQ(base::FileUtils::readText(photo).value_or(""), std::string("\x89PNG-bytes", 10));
    EXPECT_FALSE(records[1].contains("image"));
    EXPECT_FALSE(records[2].contains("image")) << "a path outside the sandbox reads nothing";
    EXPECT_EQ(contacts("allContacts:")[0]["image"], photo) << "rewritten at the same path";
    // A link planted in the page's fs:// folder leads outside: it reads nothing either.
    std::filesystem::create_symlink("/etc/passwd", image.substr(0, image.rfind('/')) + "/linked.png");
    addContact({ { "firstName", "linked" }, { "image", "fs://linked.png" } });
    // The contact is searched for by name, and the count proves it was seen; otherwise the loop
    // could pass without checking anything.
    size_t linked = 0;
    for (const auto& record : contacts("allContacts:")) {
        if (record.value("firstName", "") == "linked") {
            ++linked;
            EXPECT_FALSE(record.contains("image")) << "a link out of the sandbox reads nothing";
        }
    }
    EXPECT_EQ(linked, 1u);

    // An identifier with path characters names a file inside tmp, never elsewhere.
    device::ContactCard odd = device::ContactCard::make();
    odd.identifier = "../../escape/x";
    odd.givenName = "odd";
    odd.imageData = { 1, 2, 3 };
    addCard(odd);
    // The twin's identifier differs only in having a colon where the other has its last slash.
    // Replacing each unsuitable character by the same substitute would give both the same file
    // name, and one photo would overwrite the other.
    device::ContactCard twin = odd;
    twin.identifier = "../../escape:x";
    addCard(twin);
    auto oddRecords = contacts("queryByKeyword:", { { "keyword", "odd" } });
    ASSERT_EQ(oddRecords.size(), 2u);
    std::string oddPhoto = oddRecords[0]["image"].get<std::string>();
    std::string twinPhoto = oddRecords[1]["image"].get<std::string>();
    auto folder = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
    EXPECT_EQ(folder(oddPhoto), folder(photo)) << oddPhoto;
    EXPECT_EQ(folder(twinPhoto), folder(photo)) << twinPhoto;
    EXPECT_NE(oddPhoto, twinPhoto) << "two identifiers never share a photo file";
    EXPECT_TRUE(base::FileUtils::isFile(oddPhoto));
    EXPECT_FALSE(base::FileUtils::exists(m_sandbox.root() + "/escape"));

    // A photo file that cannot be written is not reported.
    ASSERT_TRUE(base::FileUtils::removeRecursively(photo));
    // A folder with something in it now stands where the photo file belongs, so the file cannot be
    // written there. The record is still returned, only without its image.
    ASSERT_TRUE(base::FileUtils::createDirectory(photo + "/blocked"));
    EXPECT_FALSE(contacts("allContacts:")[0].contains("image"));
}

TEST_F(ContactsTest, GroupsAndTheirMembers)
{
    std::string a = addContact({ { "firstName", "a" } });
    std::string b = addContact({ { "firstName", "b" } });
    EXPECT_EQ(reply("queryGroups:", base::Value::object()).ret,
        (base::Value { { "status", true }, { "groups", base::Value::array() } }));
    auto created = reply("createGroup:", { { "groupName", "朋友" } }).ret.value_or(base::Value());
    ASSERT_EQ(created["status"], true);
    std::string g1 = created["groupId"].get<std::string>();
    // A numeric name is stored as text, so 12 is listed as "12". An empty name is accepted as
    // well; only a missing one is refused.
    std::string g2 = reply("createGroup:", { { "groupName", 12 } })
                         .ret.value_or(base::Value())["groupId"]
                         .get<std::string>();
    std::string g3 = reply("createGroup:", { { "groupName", "" } })
                         .ret.value_or(base::Value())["groupId"]
                         .get<std::string>();
    EXPECT_EQ(reply("createGroup:", base::Value::object()).err,
        (base::Value { { "code", "1" }, { "msg", "分组名不能为空" } }));
    EXPECT_EQ(reply("queryGroups:", base::Value::object()).ret.value_or(base::Value())["groups"],
        (base::Value { { { "name", "朋友" }, { "id", g1 } }, { { "name", "12" }, { "id", g2 } },
            { { "name", "" }, { "id", g3 } } }));

    // Despite its name, move only adds a membership: after these calls a belongs to both groups,
    // and b to the first.
    EXPECT_EQ(reply("move:", { { "id", a }, { "groupId", g1 } }).ret, succeeded);
    EXPECT_EQ(reply("move:", { { "id", a }, { "groupId", g2 } }).ret, succeeded);
    EXPECT_EQ(reply("move:", { { "id", b }, { "groupId", g1 } }).ret, succeeded);
    // Returns the members' identifiers in the order of the answer, which the comparisons below
    // rely on.
    auto ids = [&](const std::string& group) {
        std::vector<std::string> found;
        for (const auto& record : contacts("queryByGroupId:", { { "groupId", group } }))
            found.push_back(record["id"].get<std::string>());
        return found;
    };
    EXPECT_EQ(ids(g1), (std::vector<std::string> { a, b }));
    EXPECT_EQ(ids(g2), (std::vector<std::string> { a }));
    EXPECT_EQ(reply("deleteFromGroup:", { { "id", a }, { "groupId", g1 } }).ret, succeeded);
    EXPECT_EQ(ids(g1), (std::vector<std::string> { b }));
    EXPECT_EQ(ids(g2), (std::vector<std::string> { a })) << "still in the second group";

    const base::Value noGroup = { { "code", "1" }, { "msg", "分组不存在" } };
    EXPECT_EQ(reply("move:", { { "id", a }, { "groupId", "nothing" } }).err, noGroup);
    EXPECT_EQ(reply("deleteFromGroup:", { { "id", a }, { "groupId", "nothing" } }).err, noGroup);
    EXPECT_EQ(reply("deleteGroup:", { { "groupId", "nothing" } }).err, noGroup);
    // Neither the contact nor the group exists, so the message tells which of the two is looked up
    // first.
    auto noContact
        = reply("move:", { { "id", "nobody" }, { "groupId", "nothing" } }).err.value_or(base::Value());
    EXPECT_EQ(noContact["code"], "1");
    EXPECT_NE(noContact["msg"], "分组不存在") << "the contact is looked up before the group";
    EXPECT_EQ(reply("move:", { { "groupId", g1 } }).err.value_or(base::Value())["code"], "1");

    EXPECT_EQ(reply("deleteGroup:", { { "groupId", g1 } }).ret, succeeded);
    // Three groups were created and one deleted, so two remain.
    EXPECT_EQ(reply("queryGroups:", base::Value::object()).ret.value_or(base::Value())["groups"].size(), 2u);
    // A deleted group is an error, unlike an existing group without members, which gives an empty
    // list.
    EXPECT_EQ(reply("queryByGroupId:", { { "groupId", g1 } }).err.value_or(base::Value())["code"], "1");
}

TEST_F(ContactsTest, PickersAnswerTheTappedProperty)
{
    // With the birthday added below, the picker shows five rows: 0 is the phone, 1 to 3 are the
    // e-mail addresses and 4 is the birthday.
    std::string id = addContact({ { "lastName", "王" }, { "firstName", "五" },
        { "emails", { { { "家庭", "a@x" } }, { { "工作", "b@x" } }, { { "其他", "c@x" } } } },
        { "phones", { { { "手机", "+86 (138) 0000-1111" } } } } });
    auto stored = store().unifiedContact(id);
    ASSERT_TRUE(stored);
    // The birthday is written through the store, and before access is denied, because the store
    // refuses reads and changes without permission.
    stored->birthday = device::ContactDate { 1990, 5, 17 };
    device::ContactSaveRequest update;
    update.updateContact(*stored);
    ASSERT_TRUE(store().execute(update));
    // No access check: the picker is the device's own screen.
    permissions().setState(Resource::Contacts, PermissionState::Denied);
    pickertest::PickerKeyWindow keyWindow;
    // The user taps a row of the contact on the shown picker (its phone first, its three e-mail
    // addresses, its birthday), or none: Cancel.
    auto tapPicker = [this](std::optional<size_t> row) {
        m_clock.advance(1);
        auto screen = device::PickerScreen::shownScreen();
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->content().sections.size(), 1u);
        ASSERT_EQ(screen->content().sections[0].rows.size(), 5u);
        if (row)
            ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, *row));
        else
            pickertest::tapPickerView(*screen->cancelButton());
        m_clock.advance(1);
        EXPECT_FALSE(device::PickerScreen::shownScreen());
    };

    size_t before = m_page->replyCount();
    // Called directly, because the answer comes only after a tap and the helper would find none.
    // The id 4 shows that the reply goes to the callback of this call.
    moduletest::call(*m_contacts, "openContactsUI:", { { "cbId", 4 } });
    EXPECT_EQ(m_contacts->openContactsUICbid(), 4);
    EXPECT_EQ(m_page->replyCount(), before) << "nothing is answered while it shows";
    tapPicker(2); // the second e-mail address
    auto tapped = m_page->waitForReply(before + 1);
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->cbId, 4);
    EXPECT_TRUE(tapped->final);
    base::Value record = tapped->ret.value_or(base::Value());
    EXPECT_EQ(record["status"], true);
    EXPECT_EQ(record["id"], id);
    EXPECT_EQ(record["fullName"], "王五");
    // Row 2 is "b@x", but the answer holds all e-mail addresses of the contact, not just the
    // tapped one.
    EXPECT_EQ(record["emails"],
        (base::Value { { { "住宅", "a@x" } }, { { "工作", "b@x" } }, { { "其他", "c@x" } } }));
    EXPECT_FALSE(record.contains("phones")) << "only the tapped kind's list";

    // A property without a list answers the fields alone; cancelling answers nothing.
    moduletest::call(*m_contacts, "openContactsUI:", { { "cbId", 5 } });
    tapPicker(4);
    record = m_page->waitForReply(before + 2)->ret.value_or(base::Value());
    // The ten fields are the status, the id, the five name parts, the full name, the company and
    // the title. The birthday adds no list of its own.
    EXPECT_EQ(record.size(), 10u) << record.dump();
    moduletest::call(*m_contacts, "openContactsUI:", { { "cbId", 6 } });
    tapPicker(std::nullopt);
    m_clock.drain();
    EXPECT_EQ(m_page->replyCount(), before + 2);

    // The phone picker answers the number as stored, through its context.
    moduletest::call(*m_contacts, "openContactsUI:", base::Value::object());
    // The phone picker is opened while the contact picker from the line above has not been
    // answered. The single tap that follows must give one reply, to callback 9.
    auto context
        = XQModuleMethodContext::initWithModule(m_contacts, "openPhonesUI", base::Value::object(), 9);
    m_contacts->jsmethod_openPhonesUI(context);
    tapPicker(0);
    auto phone = m_page->waitForReply(before + 3);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->cbId, 9);
    EXPECT_EQ(phone->ret, (base::Value { { "phone", "+86 (138) 0000-1111" } }));
    EXPECT_EQ(m_page->replyCount(), before + 3) << "openContactsUI without a callback answers nothing";
    // Five pickers were asked for so far: contacts with ids 4, 5 and 6, contacts without a
    // callback, and phones.
    EXPECT_EQ(store().picker().presentationCount(), 5);

    // The page goes while the picker shows: the picker goes too and nothing is answered.
    moduletest::call(*m_contacts, "openContactsUI:", { { "cbId", 7 } });
    m_clock.advance(1);
    ASSERT_TRUE(device::PickerScreen::shownScreen());
    // Disposing of the module has to close the picker itself, since no tap will come; callback 7
    // is never answered.
    m_contacts->dispose();
    m_clock.advance(1);
    m_clock.drain();
    EXPECT_FALSE(device::PickerScreen::shownScreen());
    EXPECT_EQ(m_page->replyCount(), before + 3);
}
