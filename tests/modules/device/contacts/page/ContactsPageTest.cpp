// The contacts module from a real page: kiv.require under the shipped module list's name, a
// contact added and found by keyword once the access check has answered, and a tap on a row of
// the drawn contact picker answering the page's callback.

#include "platform/base/Locale.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/platform/device/PickerScreenTaps.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class ContactsPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        device::SimulatedDevice::shared().reset();
        m_languages = base::Locale::preferredLanguages();
        base::Locale::setPreferredLanguages({ "zh-Hans-CN" });
        ModulePageFixture::SetUp();
    }
    void TearDown() override
    {
        ModulePageFixture::TearDown();
        base::Locale::setPreferredLanguages(m_languages);
        device::SimulatedDevice::shared().reset();
    }
    std::vector<std::string> m_languages;
    pickertest::PickerKeyWindow m_keyWindow;
};

TEST_F(ContactsPageTest, APageAddsFindsAndPicksAContact)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    // Not determined yet: the first call asks the simulated user, who allows it.
    evaluate(*page,
        "var contacts = kiv.require('contacts'), out = {}, found = false;"
        "contacts.add({ lastName: '张', firstName: '三', emails: [{ '工作': 'z@x' }, { '家庭': 'h@x' }],"
        "  phones: [{ '手机': '138 0000' }] }, function (ret, err) { out.add = [ret, err];"
        "  contacts.queryByKeyword({ keyword: '张三' }, function (ret, err) { out.query = [ret, err];"
        "    found = true; });"
        "}); 0");
    ASSERT_TRUE(waitForScript(*page, "found"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.add)"), R"([{"status":true},null])");
    EXPECT_EQ(evaluate(*page, "out.query[0].total + ' ' + out.query[0].contacts[0].fullName"), "1 张三");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.query[0].contacts[0].phones)"), R"([{"手机":"138 0000"}])");
    std::string id = evaluate(*page, "out.query[0].contacts[0].id").get<std::string>();

    evaluate(*page,
        "var picked = null;"
        "contacts.openContactsUI(function (ret, err) { picked = [ret, err]; }); 0");
    auto screen = pickertest::waitForPickerScreen(30);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->content().sections.size(), 1u);
    EXPECT_EQ(screen->content().sections[0].header, "张三");
    // Its phone, then its e-mail addresses: the user taps the first address.
    ASSERT_EQ(screen->content().sections[0].rows.size(), 3u);
    EXPECT_EQ(screen->content().sections[0].rows[1].title, "z@x");
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 1));
    ASSERT_TRUE(waitForScript(*page, "picked !== null"));
    EXPECT_EQ(evaluate(*page, "picked[0].status + ' ' + picked[0].id"), "true " + id);
    EXPECT_EQ(evaluate(*page, "JSON.stringify(picked[0].emails)"), R"([{"工作":"z@x"},{"住宅":"h@x"}])");
    EXPECT_EQ(evaluate(*page, "'phones' in picked[0]"), base::Value(false));
}

TEST_F(ContactsPageTest, APhotoOfATerabyteIsRefusedWithAnAnswer)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    // The page makes a sparse file of a terabyte and gives it as a new contact's photo.
    evaluate(*page,
        "var fs = kiv.require('fs'), contacts = kiv.require('contacts'), answers = [], made = false;"
        "fs.createFile({ path: 'fs://face.png' }, function () {"
        "  fs.open({ path: 'fs://face.png', flags: 'write' }, function (ret) {"
        "    fs.write({ fd: ret.fd, data: 'x', offset: 1099511627776 }, function () {"
        "      fs.close({ fd: ret.fd }, function () { made = true;"
        "        contacts.add({ firstName: 'big', image: 'fs://face.png' }, function (ret, err) {"
        "          answers.push([ret, err]); }); }); }); }); }); 0");
    ASSERT_TRUE(waitForScript(*page, "answers.length > 0"));
    // Let a second answer come, were there one.
    evaluate(*page, "var later = false; setTimeout(function () { later = true; }, 200); 0");
    ASSERT_TRUE(waitForScript(*page, "later"));
    auto answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
    ASSERT_TRUE(answers.is_array());
    ASSERT_EQ(answers.size(), 1u) << answers.dump();
    EXPECT_EQ(answers[0][0], (base::Value { { "status", false } }));
    EXPECT_EQ(answers[0][1]["code"], "1");
    EXPECT_NE(answers[0][1]["msg"].get<std::string>().find("too large"), std::string::npos);
    // No contact was saved.
    evaluate(*page, "var all = null; contacts.allContacts(function (ret) { all = ret; }); 0");
    ASSERT_TRUE(waitForScript(*page, "all !== null"));
    EXPECT_EQ(evaluate(*page, "all.total"), 0);
}

} // namespace
