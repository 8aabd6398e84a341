// The mini-program facade on a recording page: every facade name and event reaches the method of
// the same name of its operation object with the call's own context; unknown and case-changed
// names do nothing; the real operations carry every name.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include "XQEngine/operations/XQKIVWX.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace kivfacade {
namespace {

    using kivobject::KIVTestPage;
    using Operation = XQKIVWX::Operation;
    using Context = std::shared_ptr<XQModuleMethodContext>;

    // Every facade name with the operation the facade hands it to, and whether it is called for
    // its value.
    struct Expected {
        // Written without the colon; the selector on the operation is this name followed by ":".
        const char* name;
        Operation operation;
        // When false, the synchronous entry returns nothing, even if the operation's method
        // returned a value.
        bool value;
    };
    // The order matters: the table test compares this list with XQKIVWX::methods() index by index,
    // so a new facade name has to be put at the same position in both.
    const Expected expectedMethods[] = {
        { "getSystemInfo", Operation::Base, false },
        { "getSystemInfoAsync", Operation::Base, false },
        { "getSystemInfoSync", Operation::Base, true },
        { "getWindowInfo", Operation::Base, true },
        { "getDeviceInfo", Operation::Base, true },
        { "getAppBaseInfo", Operation::Base, true },
        { "getSystemSetting", Operation::Base, true },
        { "getAppAuthorizeSetting", Operation::Base, true },
        { "openAppAuthorizeSetting", Operation::Base, false },
        { "openSystemBluetoothSetting", Operation::Base, false },
        { "switchTab", Operation::Window, false },
        { "reLaunch", Operation::Window, false },
        { "redirectTo", Operation::Window, false },
        { "navigateTo", Operation::Window, false },
        { "navigateBack", Operation::Window, false },
        { "showToast", Operation::UIComponent, false },
        { "hideToast", Operation::UIComponent, false },
        { "showLoading", Operation::UIComponent, false },
        { "hideLoading", Operation::UIComponent, false },
        { "showModal", Operation::UIComponent, false },
        { "showActionSheet", Operation::UIComponent, false },
        { "setNavigationBarTitle", Operation::UIComponent, false },
        { "setNavigationBarColor", Operation::UIComponent, false },
        { "showNavigationBarLoading", Operation::UIComponent, false },
        { "hideNavigationBarLoading", Operation::UIComponent, false },
        { "showTabBar", Operation::UIComponent, false },
        { "hideTabBar", Operation::UIComponent, false },
        { "setTabBarStyle", Operation::UIComponent, false },
        { "setTabBarItem", Operation::UIComponent, false },
        { "showTabBarRedDot", Operation::UIComponent, false },
        { "hideTabBarRedDot", Operation::UIComponent, false },
        { "setTabBarBadge", Operation::UIComponent, false },
        { "removeTabBarBadge", Operation::UIComponent, false },
        { "loadFontFace", Operation::UIComponent, false },
        { "request", Operation::Network, false },
        { "downloadFile", Operation::Network, false },
        { "uploadFile", Operation::Network, false },
        { "getStorage", Operation::Storage, false },
        { "getStorageSync", Operation::Storage, true },
        { "setStorage", Operation::Storage, false },
        { "setStorageSync", Operation::Storage, true },
        { "removeStorage", Operation::Storage, false },
        { "removeStorageSync", Operation::Storage, true },
        { "clearStorage", Operation::Storage, false },
        { "clearStorageSync", Operation::Storage, true },
        { "getStorageInfo", Operation::Storage, false },
        { "getStorageInfoSync", Operation::Storage, true },
        { "checkIsOpenAccessibility", Operation::Device, false },
        { "getBatteryInfo", Operation::Device, false },
        { "getBatteryInfoSync", Operation::Device, true },
        { "setClipboardData", Operation::Device, false },
        { "getClipboardData", Operation::Device, false },
        { "setScreenBrightness", Operation::Device, false },
        { "getScreenBrightness", Operation::Device, true },
        { "getScreenRecordingState", Operation::Device, false },
        { "hideKeyboard", Operation::Device, false },
        { "getSelectedTextRange", Operation::Device, true },
        { "vibrateShort", Operation::Device, false },
        { "vibrateLong", Operation::Device, false },
    };
    // The name is what the page passes to onEvent or offEvent, while on and off are the
    // operation's methods without their colon. They need not resemble the name:
    // requestProgressUpdate goes to onProgressUpdate.
    struct ExpectedEvent {
        const char* name;
        Operation operation;
        const char* on;
        const char* off;
    };
    // Compared by index with XQKIVWX::events(), so the order has to be kept here too.
    const ExpectedEvent expectedEvents[] = {
        { "requestHeadersReceived", Operation::Network, "onHeadersReceived", "offHeadersReceived" },
        { "requestProgressUpdate", Operation::Network, "onProgressUpdate", "offProgressUpdate" },
        { "windowResize", Operation::Window, "onWindowResize", "offWindowResize" },
        { "screenRecordingStateChanged", Operation::Device, "onScreenRecordingStateChanged",
            "offScreenRecordingStateChanged" },
        { "keyboardHeightChange", Operation::Device, "onKeyboardHeightChange", "offKeyboardHeightChange" },
        { "memoryWarning", Operation::Device, "onMemoryWarning", "offMemoryWarning" },
    };

    // A stand-in for the operations made by class name: records each call with its context and
    // answers (or returns) {"by": selector}.
    class RecordingFacadeOperation : public XQObject {
    public:
        struct Call {
            std::string selector;
            // Kept only to compare identity with the context a test passed in. It owns nothing and
            // must not be followed after the call.
            const XQModuleMethodContext* context;
        };
        std::vector<Call> calls;
    };

    // The methods are generated from the two tables, so a name added there is recorded without a
    // change here. The 59 methods and the on and off selectors of 6 events make 71 selectors.
    XQ_REGISTER_CLASS(RecordingFacadeOperation, XQObject)
    {
        std::vector<std::string> selectors;
        for (const auto& method : expectedMethods)
            selectors.push_back(std::string(method.name) + ":");
        for (const auto& event : expectedEvents) {
            selectors.push_back(std::string(event.on) + ":");
            selectors.push_back(std::string(event.off) + ":");
        }
        // The selector is captured by value because the list it comes from is gone when the
        // methods run.
        for (const std::string& selector : selectors)
            cls.instanceMethod(selector, [selector](RecordingFacadeOperation& self, const Context& context) {
                self.calls.push_back({ selector, context.get() });
                // The same text is sent through the callback and returned, so a test can tell
                // which of the two ways an entry of the kiv object passes on.
                context->callbackWithRet(base::Value { { "by", selector } }, std::nullopt, true);
                return base::Value { { "by", selector } };
            });
    }

    // The window and storage operations are not in this list. They stay the engine's own while a
    // RecordingClasses lives, which is why the recording tests pass over their names.
    const char* const recordedClasses[] = { "XQKIVUIComponentOperation", "XQKIVDeviceOperation",
        "XQKIVNetworkOperation", "XQKIVBaseOperation" };

    // Points the operation classes made by name at the recording class for one test.
    class RecordingClasses {
    public:
        // The kiv object makes an operation at its first use, so this has to be constructed before
        // a test asks for one; an operation already made would keep its real class. The exchange
        // returns the class that held the name before, which is kept for the destructor.
        RecordingClasses()
        {
            const XQClass* recording = XQRuntime::getClass("RecordingFacadeOperation");
            for (const char* name : recordedClasses)
                m_previous.emplace_back(name, XQRuntime::setClassForName(name, recording));
        }
        // The names are registered for the whole process, so without this step later tests would
        // get recording operations as well.
        ~RecordingClasses()
        {
            for (const auto& [name, cls] : m_previous)
                XQRuntime::setClassForName(name, cls);
        }

    private:
        std::vector<std::pair<std::string, const XQClass*>> m_previous;
    };

    // Gives each test a kiv object on a recording page, with a widget in a temporary folder and a
    // clock moved by hand. Tests call the two entries jsmethod_invokeKiv and
    // jsmethod_sync_invokeKivSync and look at the page's answers, the returned value or the
    // recorder. No operation exists yet when a test body starts, so the body can still choose the
    // classes.
    class KIVFacadeTest : public testing::Test {
    protected:
        KIVFacadeTest()
        {
            device::SimulatedDevice::shared().reset();
            widget = xqtest::makeWidget(folder, "A0000000000076");
            page = std::make_shared<KIVTestPage>(widget);
            kiv = page->makeKiv();
        }
        ~KIVFacadeTest() override
        {
            // The kiv object is disposed of first and the clock drained afterwards, so work still
            // queued runs while the page and the widget exist and before the shared device is
            // reset.
            kiv->dispose();
            clock.drain();
            device::SimulatedDevice::shared().reset();
        }

        // Builds the context of a facade call: the facade name travels inside the parameters as
        // "kivMethodName", beside the call's own arguments. The parameters are taken by value, so
        // adding the name leaves the caller's object as it was.
        Context invokeContext(const std::string& name, base::Value param = base::Value::object())
        {
            param["kivMethodName"] = name;
            return page->context(kiv, "invokeKiv", std::move(param));
        }
        // Gives the operation as a recorder, and null when it was made from its real class. The
        // lookup makes an operation that does not exist yet, so a test can hold its target before
        // the first call.
        std::shared_ptr<RecordingFacadeOperation> recordingOf(Operation operation)
        {
            return std::dynamic_pointer_cast<RecordingFacadeOperation>(XQKIVWX::operationOf(*kiv, operation));
        }

        // The order of these members matters, since they are destroyed from last to first: the kiv
        // object and the page go before the widget, the widget before its folder, and the clock
        // and the sandbox at the end.
        xqtest::SandboxScope sandbox;
        xqtest::ManualClock clock;
        xqtest::TemporaryDirectory folder;
        std::shared_ptr<XQWidget> widget;
        std::shared_ptr<KIVTestPage> page;
        std::shared_ptr<XQKIV> kiv;
    };

    TEST_F(KIVFacadeTest, TheTablesNameEveryMethodAndEventOnce)
    {
        // The sizes have to agree before the loop, which uses one index for both lists. An ASSERT
        // ends the test here instead of reading past the shorter one.
        ASSERT_EQ(XQKIVWX::methods().size(), std::size(expectedMethods));
        for (size_t i = 0; i < std::size(expectedMethods); ++i) {
            const auto& method = XQKIVWX::methods()[i];
            EXPECT_EQ(method.name, expectedMethods[i].name);
            EXPECT_EQ(method.operation, expectedMethods[i].operation) << method.name;
            EXPECT_EQ(method.returnsValue, expectedMethods[i].value) << method.name;
        }
        ASSERT_EQ(XQKIVWX::events().size(), std::size(expectedEvents));
        for (size_t i = 0; i < std::size(expectedEvents); ++i) {
            const auto& event = XQKIVWX::events()[i];
            EXPECT_EQ(event.name, expectedEvents[i].name);
            EXPECT_EQ(event.operation, expectedEvents[i].operation) << event.name;
            EXPECT_EQ(event.on, expectedEvents[i].on);
            EXPECT_EQ(event.off, expectedEvents[i].off);
        }
        // The network operation's abortRequestTask has no facade name.
        auto facade = kiv->wxKiv();
        ASSERT_TRUE(facade);
        EXPECT_FALSE(facade->xq_respondsSelector("abortRequestTask:"));
    }

    // The engine's own operation objects carry every name the facade hands them.
    TEST_F(KIVFacadeTest, EveryNameHasItsMethodOnTheRealOperation)
    {
        for (const auto& method : expectedMethods) {
            // No RecordingClasses is alive in this test, so the lookups give the engine's own
            // classes.
            auto operation = XQKIVWX::operationOf(*kiv, method.operation);
            ASSERT_TRUE(operation) << method.name;
            EXPECT_TRUE(operation->xq_respondsSelector(std::string(method.name) + ":")) << method.name;
        }
        for (const auto& event : expectedEvents) {
            auto operation = XQKIVWX::operationOf(*kiv, event.operation);
            EXPECT_TRUE(operation->xq_respondsSelector(std::string(event.on) + ":")) << event.on;
            EXPECT_TRUE(operation->xq_respondsSelector(std::string(event.off) + ":")) << event.off;
        }
    }

    // Each name made by class name arrives at the kiv object's operation of its kind, with the
    // very context of the call; the asynchronous entry drops the value, the synchronous one
    // returns it.
    TEST_F(KIVFacadeTest, EveryNameReachesItsOperationWithTheCallsContext)
    {
        // Has to stand before the first recordingOf, which makes the operation from whatever class
        // the name has at that moment.
        RecordingClasses recording;
        for (const auto& method : expectedMethods) {
            // These two kinds are not replaced by the recorder, so recordingOf would give null for
            // them.
            if (method.operation == Operation::Window || method.operation == Operation::Storage)
                continue;
            SCOPED_TRACE(method.name);
            auto target = recordingOf(method.operation);
            ASSERT_TRUE(target);
            std::string selector = std::string(method.name) + ":";

            auto async = invokeContext(method.name);
            kiv->jsmethod_invokeKiv(async);
            ASSERT_FALSE(target->calls.empty());
            EXPECT_EQ(target->calls.back().selector, selector);
            // Comparing addresses is enough to prove it is the same context, because the local
            // variable keeps it alive and its address cannot be used again meanwhile.
            EXPECT_EQ(target->calls.back().context, async.get());
            EXPECT_EQ(page->answers().back().ret, (base::Value { { "by", selector } }));

            // A fresh context for the second entry, so the identity check below cannot be met by
            // the record of the asynchronous call.
            auto sync = invokeContext(method.name);
            XQValue value = kiv->jsmethod_sync_invokeKivSync(sync);
            EXPECT_EQ(target->calls.back().context, sync.get());
            // The recorder returned a value for this name in either case. For example
            // getBatteryInfoSync passes it on, while getBatteryInfo yields none.
            if (method.value) {
                ASSERT_TRUE(value.value());
                EXPECT_EQ(*value.value(), (base::Value { { "by", selector } }));
            } else {
                EXPECT_TRUE(value.isNone());
            }
        }
        // One operation object of each kind took all its names.
        size_t total = 0;
        // The operations are looked up again here. Had the kiv object made a new one for some
        // call, that call would be absent from the total.
        for (Operation operation :
            { Operation::Base, Operation::UIComponent, Operation::Network, Operation::Device })
            total += recordingOf(operation)->calls.size();
        size_t recordedNames = 0;
        // Adds one for each name that was not skipped above: the comparison is a bool and counts
        // as 0 or 1.
        for (const auto& method : expectedMethods)
            recordedNames += method.operation != Operation::Window && method.operation != Operation::Storage;
        // Each name was called once through either entry: 10 base, 19 component, 3 network and 12
        // device names make 44, so 88 calls are expected.
        EXPECT_EQ(total, 2 * recordedNames);
    }

    // onEvent / offEvent {"name"} reach the owning operation's event methods; other names nothing.
    TEST_F(KIVFacadeTest, EventNamesReachTheirOperationsEventMethods)
    {
        RecordingClasses recording;
        for (const auto& event : expectedEvents) {
            // Window events stay with the real window operation, which records nothing.
            if (event.operation == Operation::Window)
                continue;
            SCOPED_TRACE(event.name);
            auto target = recordingOf(event.operation);
            for (const char* entry : { "onEvent", "offEvent" }) {
                auto context = invokeContext(entry, { { "name", event.name } });
                kiv->jsmethod_invokeKiv(context);
                ASSERT_FALSE(target->calls.empty());
                // The entry is turned into a std::string for the comparison, since comparing two
                // char pointers would compare addresses and not text.
                EXPECT_EQ(target->calls.back().selector,
                    std::string(entry == std::string("onEvent") ? event.on : event.off) + ":");
                EXPECT_EQ(target->calls.back().context, context.get());
            }
        }
        // The recorder has answered the valid events above, so the page's list is not empty and
        // the count is remembered instead of checking for none.
        size_t answers = page->answers().size();
        // Two event names in another letter case, an unknown one, a name that is a number, and no
        // name at all. None may be answered, for onEvent as for offEvent.
        for (base::Value param : { base::Value { { "name", "WindowResize" } },
                 base::Value { { "name", "memorywarning" } }, base::Value { { "name", "noSuchEvent" } },
                 base::Value { { "name", 3 } }, base::Value::object() }) {
            kiv->jsmethod_invokeKiv(invokeContext("onEvent", param));
            kiv->jsmethod_invokeKiv(invokeContext("offEvent", param));
        }
        EXPECT_EQ(page->answers().size(), answers);
    }

    // Names the facade does not have, also a facade name in another letter case, answer nothing,
    // return nothing and make no operation.
    TEST_F(KIVFacadeTest, UnknownAndCaseChangedNamesDoNothing)
    {
        RecordingClasses recording;
        // Besides unknown names this covers the empty name, a real name that already carries the
        // selector's colon, and an entry name in the wrong case.
        std::vector<std::string> names
            = { "abortRequestTask", "noSuchMethod", "", "getSystemInfoSync:", "onevent", "GetStorageSync" };
        for (const auto& method : expectedMethods) {
            // Makes two variants of a name: getStorageSync gives GetStorageSync and
            // getstoragesync.
            std::string upper = method.name;
            upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
            names.push_back(upper);
            std::string lower;
            for (char c : std::string(method.name))
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // A name such as request is in lower case already. Its variant would be the real name,
            // which does reach an operation, so it is left out.
            if (lower != method.name)
                names.push_back(lower);
        }
        for (const std::string& name : names) {
            kiv->jsmethod_invokeKiv(invokeContext(name));
            EXPECT_TRUE(kiv->jsmethod_sync_invokeKivSync(invokeContext(name)).isNone()) << name;
        }
        // The recorder answers whatever reaches it, so an empty list shows that none of the names
        // arrived at a replaced operation.
        EXPECT_TRUE(page->answers().empty());
        // Operations are made at first use, so their absence shows that the name is looked up
        // before an operation is asked for. This also covers the window and storage kinds, which
        // have no recorder.
        for (const char* property : { "baseOperation", "uiComponentOperation", "networkOperation",
                 "deviceOperation", "windowOperation", "storageOperation" })
            EXPECT_FALSE(kiv->hasOperation(property)) << property;
    }

    // The storage and window names on the engine's own operations: a value stored through one
    // name is read through another, and a navigation without an address fails.
    TEST_F(KIVFacadeTest, StorageAndWindowNamesRunOnTheEnginesOperations)
    {
        // Runs a facade name through the synchronous entry with a new context for each call, as
        // the page would.
        auto sync = [&](const std::string& name, base::Value param) {
            return kiv->jsmethod_sync_invokeKivSync(invokeContext(name, std::move(param)));
        };
        // setStorageSync is in the table as called for its value, but the real operation has none
        // to give on success.
        EXPECT_TRUE(sync("setStorageSync", { { "key", "k" }, { "data", { { "n", 1 } } } }).isNone());
        // The pointer is checked with ASSERT before the next line reads through it.
        ASSERT_TRUE(sync("getStorageSync", { { "key", "k" } }).value());
        EXPECT_EQ(*sync("getStorageSync", { { "key", "k" } }).value(), (base::Value { { "n", 1 } }));
        auto info = sync("getStorageInfoSync", base::Value::object());
        ASSERT_TRUE(info.value());
        // The one key stored above is the whole list, because the sandbox and the widget are new
        // for each test.
        EXPECT_EQ((*info.value())["keys"], (base::Value { "k" }));
        // The asynchronous name reads what the synchronous one stored, but its answer wraps the
        // value in "data", where the synchronous one returned it bare.
        kiv->jsmethod_invokeKiv(invokeContext("getStorage", { { "key", "k" } }));
        EXPECT_EQ(page->answers().back().ret, (base::Value { { "data", { { "n", 1 } } } }));
        EXPECT_TRUE(page->answers().back().final);

        for (const char* name : { "navigateTo", "redirectTo", "reLaunch", "switchTab" }) {
            // The context carries nothing but the method name, so the navigation has no address to
            // go to and answers through err.
            kiv->jsmethod_invokeKiv(invokeContext(name));
            EXPECT_EQ(page->answers().back().err, (base::Value { { "errMsg", "fail" } })) << name;
        }
        // Both operations were made by the calls above; they were not there when the test began.
        EXPECT_TRUE(kiv->hasOperation("windowOperation"));
        EXPECT_TRUE(kiv->hasOperation("storageOperation"));
    }

    // A name whose operation class is not in the engine answers as the kiv object's forwarding
    // does: a final "not available", so the page does not wait.
    TEST_F(KIVFacadeTest, NamesWithoutTheirOperationAnswerNotAvailable)
    {
        // Takes the class away from the name and keeps it, so that the kiv object cannot make its
        // base operation. This works because no base operation was made earlier in the test.
        const XQClass* previous = XQRuntime::setClassForName("XQKIVBaseOperation", nullptr);
        auto context = invokeContext("getSystemInfo");
        kiv->jsmethod_invokeKiv(context);
        EXPECT_TRUE(kiv->jsmethod_sync_invokeKivSync(invokeContext("getSystemInfoSync")).isNone());
        // Put back before the first ASSERT, which would leave the test on failure and keep the
        // class away from the tests that follow.
        XQRuntime::setClassForName("XQKIVBaseOperation", previous);
        // The synchronous call is answered through the callback too, besides returning nothing, so
        // two calls give two answers.
        ASSERT_EQ(page->answers().size(), 2u);
        EXPECT_EQ(page->answers()[0].err, (base::Value { { "msg", "kiv.getSystemInfo is not available" } }));
        EXPECT_TRUE(page->answers()[0].final);
        EXPECT_EQ(
            page->answers()[1].err, (base::Value { { "msg", "kiv.getSystemInfoSync is not available" } }));
    }

    // The facade holds the kiv object weakly: once it is gone, the facade does nothing.
    TEST_F(KIVFacadeTest, TheFacadeHoldsTheKivObjectWeakly)
    {
        auto facade = std::dynamic_pointer_cast<XQKIVWX>(kiv->wxKiv());
        ASSERT_TRUE(facade);
        EXPECT_EQ(facade->kiv(), kiv);
        // A second kiv object is used for this, because the fixture's destructor still needs its
        // own to dispose of.
        auto other = page->makeKiv();
        auto otherFacade = std::dynamic_pointer_cast<XQKIVWX>(other->wxKiv());
        std::weak_ptr<XQKIV> weak = other;
        // Made while the kiv object exists, since the page needs it to build the context.
        auto context = page->context(other, "invokeKiv", base::Value { { "kivMethodName", "getStorage" } });
        other.reset();
        // Its expiry shows that neither the facade nor the context, both still alive here, keeps
        // the kiv object.
        EXPECT_TRUE(weak.expired());
        EXPECT_TRUE(otherFacade->invoke("getStorage", context).isNone());
        EXPECT_TRUE(page->answers().empty());
    }

} // namespace
} // namespace kivfacade
