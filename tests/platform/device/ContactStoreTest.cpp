// The simulated address book on its file: saves as one step, reads that fail rather than stop
// short, access that follows the Contacts permission, the profile's book, and the picker tapped
// on its screen.

#include "platform/base/FileUtils.h"
#include "platform/device/ContactLabels.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/platform/device/PickerScreenTaps.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace device;

namespace {

// Runs each test against the process-wide simulated device, which is reset on both sides so that
// no contact or permission passes from one test to the next. The sandbox gives the address book a
// file of its own, and the manual clock lets a test decide when deferred work runs.
class ContactStoreTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the reset already happens inside the
    // test's sandbox. The permission is set after the reset, and explicitly, because a denied one
    // makes reads and saves fail.
    ContactStoreTest()
    {
        SimulatedDevice::shared().reset();
        permissions().setState(Resource::Contacts, PermissionState::Authorized);
    }
    // A destructor body runs before the members are destroyed, so the device is reset while the
    // sandbox and the clock still exist.
    ~ContactStoreTest() override { SimulatedDevice::shared().reset(); }

    static ContactStore& store() { return SimulatedDevice::shared().contacts(); }
    static Permissions& permissions() { return SimulatedDevice::shared().permissions(); }
    // The caller chooses the identifier, so tests can refer to a card without reading it back
    // first.
    static ContactCard card(std::string identifier, std::string given, std::string family = "")
    {
        ContactCard contact;
        contact.identifier = std::move(identifier);
        contact.givenName = std::move(given);
        contact.familyName = std::move(family);
        return contact;
    }
    // Puts the cards into one request, so they are saved together or not at all. The ASSERT leaves
    // this helper alone: a failed save is recorded, but the calling test goes on.
    static void add(const std::vector<ContactCard>& cards)
    {
        ContactSaveRequest request;
        for (const auto& contact : cards)
            request.addContact(contact);
        auto saved = store().execute(request);
        ASSERT_TRUE(saved) << saved.error();
    }
    // Returns given names in the order visited. A gtest ASSERT cannot be used in a function that
    // returns a value, so a failed enumeration is recorded with EXPECT and the names gathered
    // until then are returned.
    static std::vector<std::string> enumerated()
    {
        std::vector<std::string> names;
        auto status = store().enumerateContacts([&](const ContactCard& c) { names.push_back(c.givenName); });
        EXPECT_TRUE(status) << status.error();
        return names;
    }

    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
};

} // namespace

TEST_F(ContactStoreTest, SavesRoundTripThroughTheFile)
{
    // The values are picked to be easily lost on the way through JSON: dates without a year, an
    // empty label, text outside ASCII, and image bytes that start above 127 and end in a zero.
    ContactCard full = card("C1", "三", "张");
    full.note = "note";
    full.birthday = ContactDate { std::nullopt, 5, 20 };
    full.imageData = { 0x89, 'P', 'N', 'G', 0 };
    full.phoneNumbers = { { "P1", ContactLabelPhoneMobile, "138 0000" }, { "P2", "", "555" } };
    full.postalAddresses = { { "A1", ContactLabelHome, { "Street 1", "Paris", "IDF", "75001", "France" } } };
    full.dates = { { "D1", ContactLabelDateAnniversary, { std::nullopt, 3, 4 } } };
    full.socialProfiles = { { "S1", ContactSocialServiceSinaWeibo, { "", "zs", "", "新浪微博" } } };
    full.instantMessageAddresses = { { "I1", ContactMessageServiceQQ, { "123", "QQ" } } };
    add({ full, card("C2", "四", "李") });
    EXPECT_TRUE(base::FileUtils::isFile(store().filePath()));
    // A failed read turns into an empty card, which makes the comparison fail instead of reading a
    // value that is not there.
    EXPECT_EQ(store().unifiedContact("C1").value_or(ContactCard {}), full);
    EXPECT_EQ(enumerated(), (std::vector<std::string> { "三", "四" })) << "kept in the order added";

    // One failing change leaves the file as it was.
    std::string before = base::FileUtils::readText(store().filePath()).value_or("");
    // Deleting C2 would succeed by itself; the update of an unknown contact after it fails the
    // whole request. The unchanged file text shows that the deletion was not written either.
    ContactSaveRequest request;
    request.deleteContact("C2");
    request.updateContact(card("nobody", "x"));
    auto failed = store().execute(request);
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.error().find("nobody"), std::string::npos) << failed.error();
    EXPECT_EQ(base::FileUtils::readText(store().filePath()).value_or(""), before);
    ContactSaveRequest again;
    again.addContact(card("C1", "dup"));
    EXPECT_FALSE(store().execute(again)) << "an identifier in use";
}

TEST_F(ContactStoreTest, GroupsKeepMembersUntilTheyGo)
{
    add({ card("C1", "a"), card("C2", "b") });
    ContactSaveRequest request;
    // Groups and memberships travel in one request, so a later change must already see the group
    // an earlier one added.
    request.addGroup({ "G1", "Friends" });
    request.addGroup({ "G2", "Work" });
    request.addMember("C1", "G1");
    request.addMember("C1", "G2");
    request.addMember("C2", "G1");
    // Adding the same member twice is accepted and counts once, hence two contacts in G1 and not
    // three.
    request.addMember("C2", "G1");
    ASSERT_TRUE(store().execute(request));
    EXPECT_EQ(store().groups().value_or(std::vector<ContactGroup> {}),
        (std::vector<ContactGroup> { { "G1", "Friends" }, { "G2", "Work" } }));
    EXPECT_EQ(store().contactsInGroup("G1")->size(), 2u);

    // G1 loses C1 by removal and C2 because the contact itself is deleted, so no membership is
    // left pointing at a deleted card. C1 stays in G2, as a removal concerns just the named group.
    ContactSaveRequest remove;
    remove.removeMember("C1", "G1");
    remove.deleteContact("C2");
    ASSERT_TRUE(store().execute(remove));
    EXPECT_TRUE(store().contactsInGroup("G1")->empty());
    EXPECT_EQ(store().contactsInGroup("G2")->at(0).identifier, "C1");
    // An unknown group is an error, unlike the known but empty G1 above.
    EXPECT_FALSE(store().contactsInGroup("G9"));

    // Each lambda has a type of its own; the plus sign turns them into plain function pointers, so
    // that the list has a single element type. Each change goes into a new request, so one failure
    // cannot hide another.
    for (auto change : { +[](ContactSaveRequest& r) { r.addMember("C9", "G1"); },
             +[](ContactSaveRequest& r) { r.addMember("C1", "G9"); },
             +[](ContactSaveRequest& r) { r.deleteGroup("G9"); } }) {
        ContactSaveRequest bad;
        change(bad);
        EXPECT_FALSE(store().execute(bad));
    }
}

TEST_F(ContactStoreTest, AnUnreadableContactFailsTheEnumerationAfterTheOnesBefore)
{
    std::string path = store().filePath();
    // No save has run in this test, so it makes the directory for the hand-written file itself.
    ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
    // C3 is the broken entry, with a number where text is expected; the cards on both sides of it
    // are well formed.
    ASSERT_TRUE(base::FileUtils::writeAtomically(store().filePath(),
        R"({"contacts": [{"identifier": "C1", "givenName": "a"}, {"identifier": "C2", "givenName": "b"},
                         {"identifier": "C3", "givenName": 5}, {"identifier": "C4", "givenName": "d"}]})"));
    std::vector<std::string> visited;
    // C1 and C2 are visited before the error arrives, so a caller has to check the status before
    // taking the visited cards for the whole book.
    auto status = store().enumerateContacts([&](const ContactCard& c) { visited.push_back(c.identifier); });
    EXPECT_FALSE(status);
    EXPECT_NE(status.error().find("givenName"), std::string::npos) << status.error();
    EXPECT_EQ(visited, (std::vector<std::string> { "C1", "C2" }));
    // A name search has to look at every card and fails on C3, although the match would be C4. The
    // lookup by identifier below still reaches C4 past the broken card.
    EXPECT_FALSE(store().contactsMatchingName("d"));
    EXPECT_TRUE(store().unifiedContact("C4"));

    ASSERT_TRUE(base::FileUtils::writeAtomically(store().filePath(), "not json"));
    // The callback is empty, which fits since no card can be visited: the failure has to come from
    // reading the file.
    EXPECT_FALSE(store().enumerateContacts({}));
    EXPECT_FALSE(store().groups());
}

TEST_F(ContactStoreTest, MatchesNamesByTheirBeginning)
{
    add({ card("C1", "三", "张"), card("C2", "Anna", "Smith"), card("C3", "Bob", "Annan") });
    struct Case {
        const char* name;
        std::vector<std::string> found;
    };
    // A name matches from its start, ignoring case, against the given name, the family name or the
    // full name. "ann" therefore finds Anna by given name and Annan by family name, in book order.
    // "张三" matches the family name followed directly by the given name, "anna smith" the given
    // name first. "nna" lies inside a name and matches nothing, and neither does the empty string.
    for (const Case& c : std::vector<Case> { { "张三", { "C1" } }, { "三", { "C1" } },
             { "ann", { "C2", "C3" } }, { "anna smith", { "C2" } }, { "nna", {} }, { "", {} } }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> found;
        for (const auto& contact : store().contactsMatchingName(c.name).value_or(std::vector<ContactCard> {}))
            found.push_back(contact.identifier);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(ContactStoreTest, AccessFollowsTheContactsPermission)
{
    // Saved while access is still authorized, so the failures below come from the permission and
    // not from an empty book.
    add({ card("C1", "a") });
    permissions().setState(Resource::Contacts, PermissionState::Denied);
    EXPECT_FALSE(store().unifiedContact("C1"));
    EXPECT_FALSE(store().enumerateContacts({}));
    EXPECT_FALSE(store().groups());
    ContactSaveRequest request;
    request.deleteContact("C1");
    EXPECT_FALSE(store().execute(request));

    // Asking: the simulated user's answer arrives on a later turn, and only then.
    permissions().reset();
    permissions().setScriptedAnswer(Resource::Contacts, ScriptedAnswer::Hold);
    // Optional, so that "not answered yet" can be told apart from a refusal.
    std::optional<bool> granted;
    store().requestAccess([&](bool answer) { granted = answer; });
    // Running all the waiting work must not produce an answer while the scripted one is on hold.
    m_clock.drain();
    EXPECT_FALSE(granted);
    permissions().answerPending(Resource::Contacts, ScriptedAnswer::Grant);
    m_clock.drain();
    EXPECT_EQ(granted, true);
    EXPECT_EQ(store().authorizationStatus(), PermissionState::Authorized);
    // The card is still there, so the deletion refused under the denied permission changed
    // nothing.
    EXPECT_TRUE(store().unifiedContact("C1"));
}

TEST_F(ContactStoreTest, ThePickerReportsTheTappedPropertyOrTheCancel)
{
    ContactCard contact = card("C1", "a");
    contact.emailAddresses = { { "E1", ContactLabelHome, "a@x" }, { "E2", ContactLabelWork, "b@x" } };
    contact.phoneNumbers = { { "P1", ContactLabelPhoneMobile, "+86 138-0000" } };
    contact.birthday = ContactDate { 1990, 5, 17 };
    // C0 comes first and has no values to tap, which puts the contact under test in section 1, the
    // section that every tap below names.
    add({ card("C0", "z", "Zed"), contact });
    // The picker is the device's own screen: it shows contacts whatever the permission.
    permissions().setState(Resource::Contacts, PermissionState::Denied);
    ContactPicker& picker = store().picker();
    pickertest::PickerKeyWindow keyWindow;
    std::vector<ContactProperty> taps;
    int cancels = 0;
    // Shows the picker and taps the row of the second contact, or Cancel for none.
    auto tapRow = [&](std::optional<size_t> row) {
        // Each call presents the picker with new callbacks, and the clock has to advance once
        // before the screen is shown and once more after the tap before it is gone.
        picker.present([&](const ContactProperty& p) { taps.push_back(p); }, [&] { ++cancels; });
        m_clock.advance(1);
        auto screen = PickerScreen::shownScreen();
        ASSERT_TRUE(screen);
        // Asks whether a row was given, not whether it is non-zero: row 0 is the phone number, and
        // nullopt means Cancel.
        if (row)
            ASSERT_TRUE(pickertest::tapPickerRow(*screen, 1, *row));
        else
            pickertest::tapPickerView(*screen->cancelButton());
        m_clock.advance(1);
        EXPECT_FALSE(PickerScreen::shownScreen());
    };
    // The first presentation is written out instead of using tapRow, because its content is
    // inspected between showing and tapping.
    picker.present([&](const ContactProperty& p) { taps.push_back(p); }, [&] { ++cancels; });
    m_clock.advance(1);
    auto screen = PickerScreen::shownScreen();
    ASSERT_TRUE(screen);
    // Each contact under its name, one row a value: phones, e-mail addresses, then the birthday.
    ASSERT_EQ(screen->content().sections.size(), 2u);
    EXPECT_EQ(screen->content().sections[0].header, "z Zed");
    EXPECT_EQ(screen->content().sections[1].header, "a");
    // One phone number, two e-mail addresses and the birthday make four rows; the name appears in
    // the header and takes no row.
    ASSERT_EQ(screen->content().sections[1].rows.size(), 4u);
    EXPECT_EQ(screen->content().sections[1].rows[0].title, "+86 138-0000");
    EXPECT_EQ(screen->content().sections[1].rows[2].title, "b@x");
    EXPECT_EQ(screen->content().sections[1].rows[3].title, "1990-05-17");
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 1, 2));
    m_clock.advance(1);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].key, ContactEmailAddressesKey);
    EXPECT_EQ(taps[0].identifier, "E2");
    // The index counts within the property's own values, not among the rows: row 2 of the screen
    // is the second e-mail address, so index 1.
    EXPECT_EQ(taps[0].index, 1u);
    EXPECT_EQ(taps[0].contact, contact);
    // The tapped property is an e-mail address, so it has no phone number to offer, unlike the tap
    // on row 0 below.
    EXPECT_EQ(taps[0].phoneNumberValue(), std::nullopt);

    tapRow(0);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[1].phoneNumberValue(), "+86 138-0000");
    tapRow(3);
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(taps[2].key, "birthday");
    // A birthday is a single value rather than an entry in a list, so there is no identifier to
    // report.
    EXPECT_EQ(taps[2].identifier, "");
    // Cancel goes to its own callback and adds nothing to the taps, which stay at three.
    tapRow(std::nullopt);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(taps.size(), 3u);
    // One presentation by hand and three through tapRow; a cancelled one counts as well.
    EXPECT_EQ(picker.presentationCount(), 4);
}

TEST_F(ContactStoreTest, TheProfilesContactsAreTheBookOfASandboxWithoutOne)
{
    // The profile acts as a starting book while the sandbox has no file: it can be read at once,
    // and the first save writes its contacts out together with the new one.
    ASSERT_TRUE(SimulatedDevice::shared().loadProfile(base::parseJSON(R"({"device": {"contacts": [
        {"identifier": "C7", "givenName": "Ada", "phoneNumbers": [{"identifier": "P7", "label": "mobile",
         "value": "555 0100"}]}]}})")));
    EXPECT_EQ(enumerated(), std::vector<std::string> { "Ada" });
    EXPECT_FALSE(base::FileUtils::exists(store().filePath())) << "reading writes nothing";
    add({ card("C8", "Bea") });
    EXPECT_EQ(enumerated(), (std::vector<std::string> { "Ada", "Bea" })) << "a save starts from it";
    // The sandbox outlives the reset, so both names now have to come from the saved file. The
    // permission is set again for the same reason as in the fixture.
    SimulatedDevice::shared().reset();
    permissions().setState(Resource::Contacts, PermissionState::Authorized);
    EXPECT_EQ(enumerated(), (std::vector<std::string> { "Ada", "Bea" })) << "the file stays the book";
}

TEST(ContactLabelsTest, DisplayTextsFollowTheLanguage)
{
    struct Case {
        const char* label;
        const char* language;
        const char* text;
    };
    // A known label is translated for "zh", while "fr" falls back to the English text. A label the
    // user made up, like the empty one, comes back unchanged whatever the language.
    for (const Case& c : std::vector<Case> {
             { ContactLabelPhoneMobile, "zh", "手机" },
             { ContactLabelPhoneMobile, "en", "mobile" },
             { ContactLabelPhoneOtherFax, "zh", "其他传真" },
             { ContactLabelDateAnniversary, "zh", "纪念日" },
             { ContactLabelHome, "fr", "home" },
             { "Lieblingsnummer", "zh", "Lieblingsnummer" },
             { "", "zh", "" },
         }) {
        SCOPED_TRACE(std::string(c.label) + " " + c.language);
        EXPECT_EQ(localizedStringForLabel(c.label, c.language), c.text);
    }
}
