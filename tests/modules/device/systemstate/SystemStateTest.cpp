// The permission and notification state modules and the small system modules on the simulated
// device's state, called as the bridge calls them from a recording page.

#include "modules/device/privacy/privacy.h"
#include "modules/device/systemmodules/SoftKeyboardMgr.h"
#include "modules/device/systemmodules/VLAVAudioSession.h"
#include "modules/device/systemmodules/XQDVTorch.h"
#include "modules/device/systemmodules/XQMReachability.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

using device::PermissionState;
using device::Resource;
using moduletest::Reply;

// Creates modules by class name on one recording page and checks how they turn the simulated
// device's state into replies. make() registers each module for disposal, callOld() sends an
// older-form call with an id chosen by the test, and the newer form goes through a JsCaller built
// in the test. The device is reset before and after, since it is shared by the process.
class SystemStateTest : public testing::Test {
protected:
    SystemStateTest()
    {
        device::SimulatedDevice::shared().reset();
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000124");
        m_page = moduletest::MediaTestPage::create(m_widget);
    }
    ~SystemStateTest() override
    {
        // Modules are disposed of before the device is reset, so that none is still listening when
        // its state changes.
        for (auto& module : m_modules)
            module->dispose();
        device::SimulatedDevice::shared().reset();
    }
    // Returns null, with the failure recorded, when the class cannot be created, which is why some
    // tests assert on the result before using it.
    std::shared_ptr<XQModule> make(const char* className)
    {
        auto module = std::dynamic_pointer_cast<XQModule>(XQRuntime::createInstance(className));
        EXPECT_TRUE(module) << className;
        if (module) {
            module->initWithXQWebView(m_page);
            m_modules.push_back(module);
        }
        return module;
    }
    // An older-form call with the callback id; the answers it got once queued work ran.
    std::vector<Reply> callOld(
        XQModule& module, const std::string& selector, int64_t cbId, base::Value param = {})
    {
        // The default argument is not an object, and the id below can only be stored in one.
        if (!param.is_object())
            param = base::Value::object();
        // Replies are collected by id, so a test that counts them has to use a new id for each
        // call on the page.
        param["cbId"] = cbId;
        moduletest::call(module, selector, std::move(param));
        // Replies may come from queued work, so the queue is emptied before they are read. An
        // empty result then means the call gave no answer.
        base::RunLoop::main().drain();
        return m_page->repliesFor(cbId);
    }

    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::MediaTestPage> m_page;
    std::vector<std::shared_ptr<XQModule>> m_modules;
};

TEST_F(SystemStateTest, PermissionStatesAnswerTheirWords)
{
    auto module = make("privacy");
    ASSERT_TRUE(module);
    auto& device = device::SimulatedDevice::shared();
    // status says whether the resource can still be used or asked for, so notDetermined counts as
    // true. details carries the exact word.
    struct Case {
        PermissionState state;
        bool status;
        const char* details;
    } cases[] = {
        { PermissionState::NotDetermined, true, "notDetermined" },
        { PermissionState::Restricted, false, "restricted" }, { PermissionState::Denied, false, "denied" },
        { PermissionState::Authorized, true, "authorized" },
        { PermissionState::Limited, false, "denied" }, // a state outside the table
    };
    // Bluetooth has its own authorization type. Limited falls into the default branch, but its
    // result is never checked because the loop below skips Bluetooth for that state.
    auto bluetoothOf = [](PermissionState state) {
        switch (state) {
        case PermissionState::NotDetermined:
            return device::BluetoothAuthorization::NotDetermined;
        case PermissionState::Restricted:
            return device::BluetoothAuthorization::Restricted;
        case PermissionState::Authorized:
            return device::BluetoothAuthorization::Authorized;
        default:
            return device::BluetoothAuthorization::Denied;
        }
    };
    int64_t cbId = 1;
    for (const auto& c : cases) {
        // Contacts, photos and the camera are set directly in the permission store, while calendar
        // access goes through a profile and Bluetooth through its own object.
        device.permissions().setState(Resource::Contacts, c.state);
        device.permissions().setState(Resource::Photos, c.state);
        device.permissions().setState(Resource::Camera, c.state);
        // The calendar's access as a device profile gives it; a limited one it cannot have.
        if (c.state != PermissionState::Limited) {
            std::string error;
            // The profile takes the state as a word, so the enum value is turned into its name
            // first.
            const char* word = device::permissionStateName(c.state);
            ASSERT_TRUE(device.loadProfile(
                { { "device", { { "calendar", { { "events", word }, { "reminders", word } } } } } }, &error))
                << error;
        }
        device.bluetooth().setAuthorization(bluetoothOf(c.state));
        base::Value expected { { "status", c.status }, { "details", c.details } };
        for (const char* selector :
            { "contacts:", "photos:", "camera:", "calendars:", "reminders:", "bluetooth:" }) {
            if (c.state == PermissionState::Limited
                && (std::string(selector) == "bluetooth:" || std::string(selector) == "calendars:"
                    || std::string(selector) == "reminders:"))
                continue; // Bluetooth and the calendar have no such state
            // A fresh id for each selector keeps the count at one; a reused id would also return
            // the earlier answers.
            auto replies = callOld(*module, selector, cbId++);
            ASSERT_EQ(replies.size(), 1u) << selector;
            EXPECT_EQ(replies[0].ret, expected) << selector << " " << c.details;
            EXPECT_FALSE(replies[0].final) << "the callback stays open";
            EXPECT_FALSE(replies[0].err);
        }
    }

    // The location state and its scope as a device profile gives them.
    struct LocationCase {
        const char* state;
        // The scope matters only for a granted state: whenInUse gives the word whenInUse, always
        // gives authorizedAlways. With denied, restricted or limited the scope is always and the
        // answer is still false.
        const char* scope;
        const char* details;
        bool status;
    } locations[] = {
        { "undetermined", "whenInUse", "notDetermined", true },
        { "granted", "whenInUse", "whenInUse", true },
        { "granted", "always", "authorizedAlways", true },
        { "denied", "always", "denied", false },
        { "restricted", "always", "restricted", false },
        { "limited", "always", "denied", false },
    };
    for (const auto& c : locations) {
        std::string error;
        // Both entries are loaded in one profile, so the state and its scope change together for
        // each row.
        ASSERT_TRUE(device.loadProfile({ { "device",
                                           { { "permissions", { { "location", c.state } } },
                                               { "privacy", { { "locationScope", c.scope } } } } } },
            &error))
            << error;
        auto replies = callOld(*module, "location:", cbId++);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].ret, (base::Value { { "status", c.status }, { "details", c.details } }));
    }
    // The rows include the undetermined state, where a question to the user would be most likely,
    // so a count of 0 rules it out there too.
    EXPECT_EQ(device.permissions().askedCount(Resource::Location), 0) << "reading a state never asks";
}

// Unlike the other selectors, this one asks for permission when the state is open, and its answer
// has only status, without details.
TEST_F(SystemStateTest, MicrophoneAsksAndAnswersTheLatestCall)
{
    auto module = make("privacy");
    auto& permissions = device::SimulatedDevice::shared().permissions();
    // Holding the question keeps both calls waiting at the same time, which is needed to see whose
    // id the answers use.
    permissions.setScriptedAnswer(Resource::Microphone, device::ScriptedAnswer::Hold);
    EXPECT_TRUE(callOld(*module, "microphone:", 1).empty());
    EXPECT_TRUE(callOld(*module, "microphone:", 2).empty());
    // One grant settles both waiting questions. The module remembers a single callback id, so the
    // second call has overwritten the first and id 2 gets two replies.
    permissions.answerPending(Resource::Microphone, device::ScriptedAnswer::Grant);
    base::RunLoop::main().drain();
    EXPECT_TRUE(m_page->repliesFor(1).empty());
    auto replies = m_page->repliesFor(2);
    ASSERT_EQ(replies.size(), 2u) << "both answers go to the id of the latest call";
    EXPECT_EQ(replies[0].ret, (base::Value { { "status", true } }));
    EXPECT_FALSE(replies[0].final);

    // The scripted answer is still Hold, so a reply arriving at once shows that a decided state is
    // answered without a new question.
    permissions.setState(Resource::Microphone, PermissionState::Denied);
    replies = callOld(*module, "microphone:", 3);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ret, (base::Value { { "status", false } }));
}

// The allowed kinds are a bit mask that counts only while notifications are granted. Denied with
// mask 7 gives mold 0, and granted with mask 0 also gives status false, because status is simply
// whether mold is non-zero.
TEST_F(SystemStateTest, NotificationKinds)
{
    auto judge = make("judgeNotification");
    auto jump = make("setJumpNew");
    ASSERT_TRUE(judge && jump);
    auto& device = device::SimulatedDevice::shared();
    // The notifications state and the kinds allowed as a device profile gives them.
    struct Case {
        const char* state;
        unsigned types;
        unsigned mold;
    } cases[] = {
        { "granted", 1, 1 },
        { "granted", 7, 7 },
        { "granted", 0, 0 },
        { "denied", 7, 0 },
        { "undetermined", 7, 0 },
    };
    int64_t cbId = 1;
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(device.loadProfile({ { "device",
                                           { { "permissions", { { "notifications", c.state } } },
                                               { "privacy", { { "notificationTypes", c.types } } } } } },
            &error))
            << error;
        auto replies = callOld(*judge, "judge:", cbId++);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].ret, (base::Value { { "status", c.mold != 0 }, { "mold", c.mold } }));
        EXPECT_FALSE(replies[0].final);
        // The second module reads the same state but replies under the key state and leaves out
        // the mask.
        replies = callOld(*jump, "isUserNotificationEnable:", cbId++);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].ret, (base::Value { { "state", c.mold != 0 } }));
    }

    // The list of opened URLs belongs to the shared application and may hold entries from other
    // tests, so its growth is checked and not its size.
    size_t opened = ui::Application::shared().openedURLs().size();
    EXPECT_TRUE(callOld(*jump, "open:", cbId++).empty());
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), opened + 1);
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "app-settings:");
}

TEST_F(SystemStateTest, ReachabilityStartedTwiceAnswersOnlyTheSecondContext)
{
    auto& monitor = net::NetworkMonitor::shared();
    // GIO's monitor reports first (the module starts it), so that the state set below stands:
    // in a network namespace with only loopback up its report is "unreachable".
    monitor.start();
    // Lets the first system report arrive now. Coming later, it would overwrite the state set
    // below and add a reply.
    base::RunLoop::main().drain();
    // The monitor is shared by the process, so the state found here is put back at the end of the
    // test.
    auto previous = monitor.currentState();
    // Set before the module starts, because the first report must carry the status in force at
    // that moment, 2 for Wi-Fi.
    monitor.setState({ true, net::ConnectionType::Wifi, "" });
    auto module = make("XQMReachability");
    moduletest::JsCaller calls(module, m_page);
    int64_t first = calls.call("start");
    // The second start takes over the callback. The first id gets no reply at all, not even a
    // closing one.
    int64_t second = calls.call("start");
    base::RunLoop::main().drain();
    EXPECT_TRUE(m_page->repliesFor(first).empty());
    auto replies = m_page->repliesFor(second);
    ASSERT_EQ(replies.size(), 1u) << "the first report carries the current status";
    EXPECT_EQ(replies[0].ret, (base::Value { { "status", 2 } }));
    EXPECT_FALSE(replies[0].final);

    monitor.setState({ true, net::ConnectionType::Cellular, "LTE" });
    // Two changes without a drain between them must still give two reports, cellular as 1 and then
    // none as 0. Merging them into the latest state would leave only two replies in all.
    monitor.setState({ false, net::ConnectionType::None, "" });
    base::RunLoop::main().drain();
    replies = m_page->repliesFor(second);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1].ret, (base::Value { { "status", 1 } }));
    EXPECT_EQ(replies[2].ret, (base::Value { { "status", 0 } }));
    EXPECT_TRUE(m_page->repliesFor(first).empty());

    calls.call("stop");
    // A real change after stop, so the unchanged count shows that reports have ended and not that
    // there was nothing to report.
    monitor.setState({ true, net::ConnectionType::Wifi, "" });
    base::RunLoop::main().drain();
    EXPECT_EQ(m_page->repliesFor(second).size(), 3u) << "stop ends the reports without a closing answer";
    // 7 is none of the statuses 0, 1 and 2 seen above and gets the word for an unknown network.
    // STREQ compares the characters, not the pointers.
    EXPECT_STREQ(XQMReachability::wordFor(7), "未知网络");
    monitor.setState(previous);
}

TEST_F(SystemStateTest, AudioSessionCategoriesOptionsAndModes)
{
    auto module = make("VLAVAudioSession");
    moduletest::JsCaller calls(module, m_page);
    auto& session = device::SimulatedDevice::shared().audioSession();
    struct Case {
        base::Value param;
        // The expected value is the sum of the option bits. DuckOthers 2 and AllowBluetooth 4 make
        // 6. Absent or empty options give 1, MixWithOthers. An unknown name also counts as 1 and
        // is not skipped, so with DefaultToSpeaker 8 the result is 9.
        uint64_t options;
    } cases[] = {
        { { { "category", "AVAudioSessionCategoryPlayback" },
              { "options",
                  base::Value::array({ "AVAudioSessionCategoryOptionDuckOthers",
                      "AVAudioSessionCategoryOptionAllowBluetooth" }) } },
            6 },
        { { { "category", "AVAudioSessionCategoryPlayback" } }, 1 },
        { { { "category", "AVAudioSessionCategoryPlayback" }, { "options", base::Value::array() } }, 1 },
        { { { "category", "AVAudioSessionCategoryPlayback" },
              { "options",
                  base::Value::array({ "Nonsense", "AVAudioSessionCategoryOptionDefaultToSpeaker" }) } },
            9 },
        { { { "category", "AVAudioSessionCategoryRecord" },
              { "options", base::Value::array({ "AVAudioSessionCategoryOptionAllowAirPlay" }) } },
            64 },
    };
    for (const auto& c : cases) {
        auto reply = calls.answer("setAudioSessionCategory", c.param);
        EXPECT_EQ(reply.ret, (base::Value { { "status", true } })) << c.param.dump();
        EXPECT_TRUE(reply.final);
        // Read from the session itself, because the reply's status does not tell which options
        // were applied.
        EXPECT_EQ(session.categoryOptions(), c.options) << c.param.dump();
    }
    // The last row of the table set Record, so the order of the rows matters here and for the
    // refusal below.
    EXPECT_EQ(calls.answer("getAudioSessionCategory").ret,
        (base::Value { { "currentCategory", "AVAudioSessionCategoryRecord" } }));

    auto refused = calls.answer("setAudioSessionCategory", { { "category", "NoSuchCategory" } });
    EXPECT_EQ(refused.ret, (base::Value { { "status", false } }));
    ASSERT_TRUE(refused.err);
    EXPECT_TRUE(refused.err->at("code").is_number_integer());
    EXPECT_TRUE(refused.err->at("msg").is_string());
    // A refused category leaves the earlier one in force.
    EXPECT_EQ(session.category(), "AVAudioSessionCategoryRecord");

    // An empty category ends the call without a reply, unlike an unknown one, which is answered
    // with status false and an error.
    EXPECT_TRUE(calls.quiet("setAudioSessionCategory", { { "category", "" } }).empty());
    EXPECT_TRUE(calls.quiet("setAudioSessionMode", base::Value::object()).empty())
        << "an empty mode never answers";
    EXPECT_EQ(calls.answer("setAudioSessionMode", { { "mode", "AVAudioSessionModeVoiceChat" } }).ret,
        (base::Value { { "status", true } }));
    EXPECT_EQ(session.mode(), "AVAudioSessionModeVoiceChat");
    EXPECT_EQ(calls.answer("setAudioSessionMode", { { "mode", "Loud" } }).ret,
        (base::Value { { "status", false } }));

    // Called without a parameter, the session becomes active; it takes an explicit false to switch
    // it off.
    EXPECT_EQ(calls.answer("setAudioSessionActive").ret, (base::Value { { "status", true } }));
    EXPECT_TRUE(session.isActive());
    calls.answer("setAudioSessionActive", { { "active", false } });
    EXPECT_FALSE(session.isActive());
    // Only the shape of the lists is checked: an array under the method's key, and at least one
    // category.
    auto categories = calls.answer("availableCategories").ret.value_or(base::Value());
    EXPECT_TRUE(categories["availableCategories"].is_array());
    EXPECT_FALSE(categories["availableCategories"].empty());
    EXPECT_TRUE(calls.answer("availableModes").ret.value_or(base::Value())["availableModes"].is_array());
}

// The module keeps its own isOpen flag beside the device's real torch state. toggle: goes by the
// flag and flips it, so the two can drift apart, and the test pins where they do.
TEST_F(SystemStateTest, TorchToggleFlipsItsStateWithOrWithoutATorch)
{
    auto& device = device::SimulatedDevice::shared();
    // The concrete type is needed for isOpen(), which the common module type does not have.
    auto module = std::static_pointer_cast<XQDVTorch>(make("XQDVTorch"));
    EXPECT_TRUE(callOld(*module, "toggle:", 1).empty());
    EXPECT_TRUE(module->isOpen());
    EXPECT_TRUE(device.isTorchOn());
    callOld(*module, "toggle:", 2);
    EXPECT_FALSE(module->isOpen());
    EXPECT_FALSE(device.isTorchOn());
    callOld(*module, "open:", 3);
    EXPECT_TRUE(device.isTorchOn());
    // Light and flag now disagree. A toggle at this point would follow the flag and open again
    // instead of closing.
    EXPECT_FALSE(module->isOpen()) << "open: called directly leaves isOpen";
    // Puts the light out, so the part without a torch starts with the light off and the flag
    // false.
    callOld(*module, "close:", 4);

    // A profile can take the torch away while the module lives, so the module must cope with a
    // torch that was there a moment ago.
    ASSERT_TRUE(device.loadProfile({ { "device", { { "torch", false } } } }));
    ASSERT_FALSE(device.hasTorch());
    callOld(*module, "toggle:", 5);
    EXPECT_TRUE(module->isOpen()) << "no torch, yet the state flips";
    EXPECT_FALSE(device.isTorchOn());
    callOld(*module, "toggle:", 6);
    EXPECT_FALSE(module->isOpen()) << "so the next toggle tries close:";
}

TEST_F(SystemStateTest, KeyboardListenerAndAlternateIcons)
{
    auto keyboard = std::static_pointer_cast<SoftKeyboardMgr>(make("SoftKeyboardMgr"));
    EXPECT_TRUE(callOld(*keyboard, "addKeyboardListener:", 1).empty());
    // Adding the listener again must neither fail nor switch listening off.
    EXPECT_TRUE(callOld(*keyboard, "addKeyboardListener:", 2).empty());
    EXPECT_TRUE(keyboard->isListening());
    // Delivers both keyboard notifications to the listener. No reply is compared for them; the
    // step only makes sure that the handlers run through.
    base::NotificationCenter::defaultCenter().post(ui::KeyboardWillShowNotification);
    base::NotificationCenter::defaultCenter().post(ui::KeyboardWillHideNotification);
    EXPECT_TRUE(callOld(*keyboard, "toggleKeyboard:", 3).empty());
    // dispose() ends the listening. The fixture calls it again at teardown, so a repeated call
    // must do no harm.
    keyboard->dispose();
    EXPECT_FALSE(keyboard->isListening());

    auto& icon = device::SimulatedDevice::shared().appIcon();
    auto module = make("changeIcon");
    moduletest::JsCaller calls(module, m_page);
    // No alternates are declared in the bundle yet, so the call has nothing to choose from and
    // also gives no answer.
    EXPECT_TRUE(calls.quiet("change").empty());
    EXPECT_FALSE(icon.alternateIconName()) << "a bundle without alternates changes nothing";

    // Declares two alternates, icon and night. Only their names matter here; the entries
    // themselves are empty.
    m_sandbox.setInfo(
        { { "CFBundleIcons", { { "CFBundleAlternateIcons", { { "icon", {} }, { "night", {} } } } } } });
    EXPECT_TRUE(calls.quiet("change").empty());
    // Without a name the module takes the alternate called icon. This differs from an empty name,
    // which goes back to the primary icon further down.
    EXPECT_EQ(icon.alternateIconName(), std::optional<std::string>("icon"));
    calls.quiet("change", { { "name", "night" } });
    EXPECT_EQ(icon.alternateIconName(), std::optional<std::string>("night"));
    // The refusal is silent towards the page, so it shows only in the icon name, which stays
    // night.
    calls.quiet("change", { { "name", "missing" } });
    EXPECT_EQ(icon.alternateIconName(), std::optional<std::string>("night"))
        << "an undeclared icon is refused";
    calls.quiet("change", { { "name", "" } });
    EXPECT_FALSE(icon.alternateIconName()) << "the empty name is the primary icon";

    auto broadcast = make("VLappExtension");
    moduletest::JsCaller picker(broadcast, m_page);
    // Opening the picker gives the page no answer, and nothing else about it is checked here.
    EXPECT_TRUE(picker.quiet("open").empty());
}

} // namespace
