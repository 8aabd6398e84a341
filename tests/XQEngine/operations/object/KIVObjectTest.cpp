// The kiv object on a recording page: its method table as pages learn it, the forwarding table
// (operations made once by class name, "not available" while a class is missing), the order of
// dispose, the facade calls and the properties.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivobject {
namespace {

    // A stand-in operation: records the calls it gets and the order of dispose across objects.
    class RecordingOperation : public XQObject {
    public:
        // The list is one function-local static shared by every instance and every test in the
        // process, so a test that reads it must clear it first. It holds plain addresses, which
        // are compared for identity and order.
        static std::vector<const RecordingOperation*>& disposed()
        {
            static std::vector<const RecordingOperation*> list;
            return list;
        }
        // Selectors in call order with their trailing colon, such as "ajax:". Only the methods
        // registered in the loop below add to it; the synchronous ones and dispose do not.
        std::vector<std::string> calls;
        // Stays null until "initWithKIV:" is called, so a test can tell whether the object was
        // introduced to its kiv object and to which one.
        std::shared_ptr<XQObject> kiv;
    };

    // One class plays all the operations, so it carries methods that belong to different ones.
    // Which operation got a call is therefore told by the object that recorded it, not by its
    // class.
    XQ_REGISTER_CLASS(RecordingOperation, XQObject)
    {
        // Each closure keeps its own std::string of the selector, because the closures run long
        // after this loop has ended.
        for (const char* name : { "ajax:", "alert:", "getLocation:", "startRecord:", "notification:" })
            cls.instanceMethod(name,
                [name = std::string(name)](
                    RecordingOperation& self, const std::shared_ptr<XQModuleMethodContext>& context) {
                    self.calls.push_back(name);
                    // The answer echoes the selector, so a call to "ajax:" answers {"by":
                    // "ajax:"}. A test can then see from the page's answers which method ran.
                    context->callbackWithRet(base::Value { { "by", name } }, std::nullopt, true);
                });
        cls.instanceMethod(
            "hasPermission:", [](RecordingOperation&, const std::shared_ptr<XQModuleMethodContext>& context) {
                // Handing the parameter back shows that the context that arrived is the caller's
                // own. A call without a list gives a null value instead of failing.
                return base::Value { { "asked", context->param().value("list", base::Value()) } };
            });
        cls.instanceMethod(
            "getStorageSync:", [](RecordingOperation&, const std::shared_ptr<XQModuleMethodContext>&) {
                // The result is only returned and never sent through the context, which lets a
                // test tell a synchronous return from an answer.
                return base::Value("stored");
            });
        cls.instanceMethod("initWithKIV:",
            [](RecordingOperation& self, const std::shared_ptr<XQObject>& kiv) { self.kiv = kiv; });
        // Records the address at the moment of the call, so the list shows the order in which
        // dispose reached the objects.
        cls.instanceMethod(
            "dispose", [](RecordingOperation& self) { RecordingOperation::disposed().push_back(&self); });
        // Gives the same instance on each call, as a shared center does. Being static, it outlives
        // the tests and its recorded calls add up from one test to the next.
        cls.classMethod("defaultCenter", [] {
            static auto center = std::make_shared<RecordingOperation>();
            return center;
        });
    }

    // Names outside this list keep their own classes. The window operation is such a case, so a
    // test can make one without the recording class noticing.
    const char* const operationClasses[]
        = { "XQKIVUIComponentOperation", "XQKIVMediaOperation", "XQKIVDeviceOperation",
              "XQKIVNetworkOperation", "XQKIVBaseOperation", "XQKIVWX", "XQNotificationCenter" };

    // Points the operation class names at a class (null: none) for one test.
    class OperationClasses {
    public:
        // Setting a name returns the class it had, which is kept for the destructor. Operations
        // are made once and kept, so create this object before the kiv object under test first
        // uses one; a later change would not affect an operation already made.
        explicit OperationClasses(const XQClass* cls)
        {
            for (const char* name : operationClasses)
                m_previous.emplace_back(name, XQRuntime::setClassForName(name, cls));
        }
        // Restores the names even when a failed ASSERT leaves the test early. A saved null puts
        // the name back to having no class. The names are distinct, so the order of restoring does
        // not matter.
        ~OperationClasses()
        {
            for (const auto& [name, cls] : m_previous)
                XQRuntime::setClassForName(name, cls);
        }

    private:
        std::vector<std::pair<std::string, const XQClass*>> m_previous;
    };

    // The test framework builds a fresh fixture for each test, so the answers and the operations
    // of one test do not show up in the next. The screen is shared by the process and has to be
    // reset by hand.
    class KIVObjectTest : public testing::Test {
    protected:
        KIVObjectTest()
        {
            // The property test expects the sizes of the default screen, so a profile left by
            // another test must go before the objects are made.
            ui::Screen::main().resetProfile();
            widget = xqtest::makeWidget(folder, "A0000000000099");
            page = std::make_shared<KIVTestPage>(widget);
            kiv = page->makeKiv();
        }
        ~KIVObjectTest() override { ui::Screen::main().resetProfile(); }

        // Members are destroyed in reverse order: the kiv object, page and widget go first, while
        // the folder and the sandbox they were built on still exist.
        xqtest::SandboxScope sandbox;
        xqtest::TemporaryDirectory folder;
        std::shared_ptr<XQWidget> widget;
        std::shared_ptr<KIVTestPage> page;
        std::shared_ptr<XQKIV> kiv;
    };

    // Every forwarded method, its kind and whether its target is one of the made operations.
    const char* const forwardedAsync[] = { "openWidget", "closeWidget", "alert", "confirm", "prompt",
        "actionSheet", "showProgress", "hideProgress", "toast", "openPicker", "showFloatBox", "getPicture",
        "saveMediaToAlbum", "screenCapture", "openVideo", "startRecord", "stopRecord", "startPlay",
        "pausePlay", "stopPlay", "call", "sms", "mail", "openContacts", "startLocation", "stopLocation",
        "getLocation", "startSensor", "stopSensor", "requestPermission", "applyCertificates", "ajax",
        "cancelAjax", "download", "cancelDownload", "imageCache", "setCookie", "notification",
        "cancelNotification", "invokeKiv" };
    // These are called through the "jsmethod_sync_" prefix, where the asynchronous ones use
    // "jsmethod_".
    const char* const forwardedSync[] = { "setBlurEffect", "hasPermission", "invokeKivSync" };

    // How pages learn the object: the registry's description lists 102 asynchronous methods, 26
    // synchronous ones and 31 properties, the forwarders among them.
    TEST_F(KIVObjectTest, ModuleDescriptionListsEveryMethodAndProperty)
    {
        auto description = XQModuleManager::sharedManager()->getModuleInfo("kiv");
        // The lines below dereference the description, so the test stops here if the module is not
        // registered.
        ASSERT_TRUE(description);
        const base::Value& async = (*description)["newModeMethods"];
        const base::Value& sync = (*description)["newModeSyncMethods"];
        const base::Value& properties = (*description)["properties"];
        // Exact counts catch a method added or dropped that the name checks below would miss:
        // those cover just 40 forwarded asynchronous methods, 3 synchronous ones and a few
        // samples. A change to the method table has to update these numbers.
        EXPECT_EQ(async.size(), 102u);
        EXPECT_EQ(sync.size(), 26u);
        EXPECT_EQ(properties.size(), 31u);
        // The lists hold values, not strings, so the name is wrapped in a value before comparing.
        auto has = [](const base::Value& list, const std::string& name) {
            return std::find(list.begin(), list.end(), base::Value(name)) != list.end();
        };
        for (const char* name : forwardedAsync)
            EXPECT_TRUE(has(async, name)) << name;
        for (const char* name : forwardedSync)
            EXPECT_TRUE(has(sync, name)) << name;
        // These names are accepted in either list: the check is that pages can see them, not which
        // kind they are.
        for (const char* name :
            { "openWin", "readFile", "setFullScreen", "windows", "getNavBarAttr", "pageDown" })
            EXPECT_TRUE(has(async, name) || has(sync, name)) << name;
    }

    // While an operation's class is missing, each forwarded method answers the final error
    // {"msg": "kiv.<name> is not available"}: a page never waits for an answer that cannot come.
    TEST_F(KIVObjectTest, ForwardedMethodsWithoutTheirOperationAnswerNotAvailable)
    {
        OperationClasses none(nullptr);
        // Counts one answer per call on a page that starts with none. Three of the 40 names are
        // skipped, so it runs from 1 to 37; a method that answered twice or not at all would stop
        // the test at its own name.
        size_t expected = 0;
        for (const char* name : forwardedAsync) {
            // invokeKiv is checked separately after the loop, with a kivMethodName in its
            // parameters.
            if (std::string(name) == "openWidget" || std::string(name) == "closeWidget"
                || std::string(name) == "invokeKiv")
                continue;
            SCOPED_TRACE(name);
            auto context = page->context(kiv, name, base::Value::object());
            // Ties the answer to this very call, so that an answer sent under another call's id
            // does not pass.
            int64_t cbId = context->cbId();
            // The selector is put together from the bare name: "alert" becomes "jsmethod_alert:",
            // the colon standing for the one context argument.
            XQRuntime::invokeMethod(*kiv, std::string("jsmethod_") + name + ":", XQValue(context));
            ASSERT_EQ(page->answers().size(), ++expected);
            const auto answer = page->answers().back();
            EXPECT_EQ(answer.cbId, cbId);
            EXPECT_FALSE(answer.ret);
            EXPECT_EQ(
                answer.err, (base::Value { { "msg", std::string("kiv.") + name + " is not available" } }));
            EXPECT_TRUE(answer.final);
        }
        // invokeKiv without the facade, and a synchronous entry: nothing returned, the error answered.
        auto invoke = page->context(kiv, "invokeKiv", base::Value { { "kivMethodName", "getStorage" } });
        kiv->jsmethod_invokeKiv(invoke);
        EXPECT_EQ(page->answers().back().err, (base::Value { { "msg", "kiv.invokeKiv is not available" } }));
        auto blur = page->context(kiv, "setBlurEffect", base::Value::object());
        // Even for a synchronous entry the error travels through the context, while the return
        // value stays none.
        EXPECT_TRUE(XQRuntime::invokeMethod(*kiv, "jsmethod_sync_setBlurEffect:", XQValue(blur)).isNone());
        EXPECT_EQ(
            page->answers().back().err, (base::Value { { "msg", "kiv.setBlurEffect is not available" } }));
    }

    // With the classes present, a call reaches the operation's method of the same name with the
    // call's own context; each operation is made once and kept.
    TEST_F(KIVObjectTest, ForwardedMethodsReachTheirOperationOnce)
    {
        // Must come before the first forwarded call, since that call makes the operation and fixes
        // its class.
        OperationClasses recording(XQRuntime::getClass("RecordingOperation"));
        // "ajax" appears twice on purpose: if an operation were made anew for each call, the one
        // read below would not hold both entries.
        for (const char* name : { "ajax", "ajax", "alert", "getLocation", "startRecord", "notification" }) {
            auto context = page->context(kiv, name, base::Value::object());
            XQRuntime::invokeMethod(*kiv, std::string("jsmethod_") + name + ":", XQValue(context));
            EXPECT_EQ(page->answers().back().ret, (base::Value { { "by", std::string(name) + ":" } }))
                << name;
        }
        // The cast gives null if an operation of another class was made, and the lines below
        // dereference the result.
        auto network = std::dynamic_pointer_cast<RecordingOperation>(kiv->networkOperation());
        ASSERT_TRUE(network);
        EXPECT_EQ(network->calls, (std::vector<std::string> { "ajax:", "ajax:" }));
        // "alert:" is alone here although both operations share a class: each accessor has an
        // object of its own.
        EXPECT_EQ(std::dynamic_pointer_cast<RecordingOperation>(kiv->uiComponentOperation())->calls,
            std::vector<std::string> { "alert:" });

        auto permission = page->context(kiv, "hasPermission", base::Value { { "list", { "camera" } } });
        // The forwarder passes on what the operation returned, here the caller's own list under
        // "asked".
        EXPECT_EQ(*XQRuntime::invokeMethod(*kiv, "jsmethod_sync_hasPermission:", XQValue(permission)).value(),
            (base::Value { { "asked", { "camera" } } }));

        // The facade is told the kiv object; a name it lacks answers nothing and returns nothing.
        auto known
            = page->context(kiv, "invokeKivSync", base::Value { { "kivMethodName", "getStorageSync" } });
        // The page gives the name without a colon, yet the method registered as "getStorageSync:"
        // is found, so the colon is added on the way.
        EXPECT_EQ(*kiv->jsmethod_sync_invokeKivSync(known).value(), base::Value("stored"));
        EXPECT_EQ(std::dynamic_pointer_cast<RecordingOperation>(kiv->wxKiv())->kiv, kiv);
        // The three calls that follow must leave this count as it is. This differs from a missing
        // facade class, which is answered with an error.
        size_t answers = page->answers().size();
        auto unknown
            = page->context(kiv, "invokeKivSync", base::Value { { "kivMethodName", "noSuchMethod" } });
        EXPECT_TRUE(kiv->jsmethod_sync_invokeKivSync(unknown).isNone());
        kiv->jsmethod_invokeKiv(
            page->context(kiv, "invokeKiv", base::Value { { "kivMethodName", "noSuchMethod" } }));
        // A call without any kivMethodName is as silent as one with an unknown name.
        kiv->jsmethod_invokeKiv(page->context(kiv, "invokeKiv", base::Value::object()));
        EXPECT_EQ(page->answers().size(), answers);
    }

    // dispose reaches the facade, then the device, media, network and interface operations, and
    // makes none that was never used.
    TEST_F(KIVObjectTest, DisposeReachesTheMadeOperationsInOrder)
    {
        OperationClasses recording(XQRuntime::getClass("RecordingOperation"));
        // The list is shared by the process, so entries from earlier tests would spoil both
        // comparisons below.
        RecordingOperation::disposed().clear();
        // A second kiv object on the same page, on which only the window operation is made. That
        // one is not a recording class, so any entry in the list would come from an operation that
        // dispose itself had made.
        auto unused = page->makeKiv();
        unused->windowOperation();
        unused->dispose();
        EXPECT_TRUE(RecordingOperation::disposed().empty());
        // hasOperation asks without making anything; calling the accessors here would create the
        // very operations the check says are absent.
        for (const char* property : { "uiComponentOperation", "mediaOperation", "deviceOperation",
                 "networkOperation", "baseOperation", "wxKiv", "storageOperation" })
            EXPECT_FALSE(unused->hasOperation(property)) << property;

        // The operations are made in the order interface, network, media, facade, device. Neither
        // this order nor its reverse equals the expected one, so a dispose that merely followed
        // creation would fail.
        auto ui = kiv->uiComponentOperation().get();
        auto network = kiv->networkOperation().get();
        auto media = kiv->mediaOperation().get();
        auto facade = kiv->wxKiv().get();
        auto device = kiv->deviceOperation().get();
        // Made too, but left out of the expected list: the whole list is compared, so a dispose
        // that reached it would add a sixth entry and fail.
        kiv->baseOperation();
        kiv->dispose();
        std::vector<const RecordingOperation*> expected;
        for (auto* object : { facade, device, media, network, ui })
            expected.push_back(dynamic_cast<const RecordingOperation*>(object));
        EXPECT_EQ(RecordingOperation::disposed(), expected);
    }

    // The properties a page without a window reads, and the pixel sizes of the screen.
    TEST_F(KIVObjectTest, PropertiesOfThePageAndTheDevice)
    {
        struct Case {
            const char* name;
            base::Value value;
        };
        // The expected paths come from the same resolver, because their root depends on where the
        // test runs.
        std::string fs = XQPathResolver::filePathInXQFS("A0000000000099");
        const Case cases[] = {
            { "appId", "A0000000000099" },
            { "systemType", "ios" },
            { "channel", "Apple App Store" },
            { "jailbreak", false },
            { "uiMode", "phone" },
            { "debug", false },
            { "winName", "" },
            { "frameName", "" },
            { "wgtParam", base::Value::object() },
            { "deviceToken", "" },
            { "fsDir", fs },
            { "boxDir", XQPathResolver::filePathInXQFS("box") },
            { "storeDir", XQPathResolver::filePathInDocument("xqfs/appStore") },
            { "wgtLoaderDir", XQPathResolver::filePathInDocument("xqfs/wgt") },
            { "wgtRootDir", widget->folderPath() },
            { "statusBarAppearance", true },
            { "iOS7StatusBarAppearance", true },
            { "screenWidth", 750 },
            { "screenHeight", 1334 },
        };
        for (const auto& entry : cases) {
            // Properties are read as pages read them, through a "jsproperty_" method without a
            // colon, since it takes no argument.
            XQValue value = XQRuntime::invokeMethod(*kiv, std::string("jsproperty_") + entry.name);
            // A property with no value must stop the test before the next line dereferences it.
            ASSERT_TRUE(value.value()) << entry.name;
            EXPECT_EQ(*value.value(), entry.value) << entry.name;
        }
        // A 375-point screen at scale 3 is 1125 pixels wide; a tablet is "pad".
        ui::DeviceProfile profile = ui::DeviceProfile::builtIn();
        // Only the scale and the idiom change; the size in points stays as built in. The table's
        // 750 pixels are the same 375 points at scale 2.
        profile.scale = 3;
        profile.idiom = ui::InterfaceIdiom::Pad;
        ui::Screen::main().setProfile(profile);
        // The same kiv object gave 750 above, so the size is worked out from the current screen at
        // each read and not remembered.
        EXPECT_EQ(kiv->property("screenWidth"), 1125);
        EXPECT_EQ(kiv->property("uiMode"), "pad");
        // Must agree with the property count in the module description test; a new property
        // changes both.
        EXPECT_EQ(XQKIV::propertyNames().size(), 31u);
    }

} // namespace
} // namespace kivobject

namespace kivobject {
namespace {

    // openApp's address: the query separator as the address has it, entries escaped as URI
    // components, dictionaries as JSON; the answers of an address no application opens.
    TEST_F(KIVObjectTest, OpenAppBuildsTheAddressAndAnswersFailures)
    {
        struct Case {
            const char* iosUrl;
            base::Value appParam;
            const char* address;
        };
        // The separator depends on the address: "?" when it has none, nothing when it ends in one,
        // "&" when a query has begun. In the fourth case {"c": true} first becomes the compact
        // JSON text {"c":true} and is then escaped, giving %7B%22c%22%3Atrue%7D. With null
        // parameters the address stays untouched, without a dangling separator.
        const Case cases[] = {
            { "other://open", { { "name", "a b" } }, "other://open?name=a%20b" },
            { "other://open?", { { "k", "v" } }, "other://open?k=v" },
            { "other://open?x=1", { { "k", "v" } }, "other://open?x=1&k=v" },
            { "other://open", { { "a", 1 }, { "b", { { "c", true } } } },
                "other://open?a=1&b=%7B%22c%22%3Atrue%7D" },
            { "other://open", nullptr, "other://open" },
        };
        for (const auto& entry : cases)
            EXPECT_EQ(XQKIV::openAppAddress(entry.iosUrl, entry.appParam), entry.address) << entry.iosUrl;

        auto& application = ui::Application::shared();
        // The application is shared, so handlers and opened addresses of earlier tests are dropped
        // first. The same call at the end keeps this test's handlers from reaching later ones.
        application.resetForTesting();
        // Opening and asking follow the same rule, so an address is either known to both or
        // refused by both.
        application.setOpenURLHandler([](const std::string& url) { return url.starts_with("known:"); });
        application.setCanOpenURLHandler([](const std::string& url) { return url.starts_with("known:"); });
        // Returns the synchronous result, while answers sent through the context gather on the
        // page. The checks below look at both channels, because openApp uses them differently from
        // case to case.
        auto run = [&](base::Value param) {
            return *XQRuntime::invokeMethod(
                *kiv, "jsmethod_sync_openApp:", XQValue(page->context(kiv, "openApp", param)))
                        .value();
        };
        // With "query" the result comes twice: as the return value and as an "installed" answer.
        EXPECT_EQ(run({ { "iosUrl", "unknown://x" }, { "query", true } }), false);
        EXPECT_EQ(page->answers().back().ret, (base::Value { { "installed", false } }));
        size_t answers = page->answers().size();
        // Adding "sync" leaves only the return value, so the number of answers must not grow.
        EXPECT_EQ(run({ { "iosUrl", "unknown://x" }, { "query", true }, { "sync", true } }), false);
        EXPECT_EQ(page->answers().size(), answers);
        // A successful opening is reported by the return value alone. The address that was opened
        // already carries the parameters.
        EXPECT_EQ(run({ { "iosUrl", "known://x" }, { "appParam", { { "q", "1" } } } }), true);
        EXPECT_EQ(application.openedURLs().back(), "known://x?q=1");
        EXPECT_EQ(page->answers().size(), answers);
        // Without "query" a refused address is a failure, so it is answered as an error and not as
        // an "installed" result.
        EXPECT_EQ(run({ { "iosUrl", "unknown://x" } }), false);
        EXPECT_EQ(page->answers().back().err, (base::Value { { "msg", "Application not installed" } }));
        // With no iosUrl there is nothing to open, and the error differs from that of an
        // application that is missing.
        EXPECT_EQ(run(base::Value::object()), false);
        EXPECT_EQ(page->answers().back().err, (base::Value { { "msg", "param error" } }));
        application.resetForTesting();
    }

} // namespace
} // namespace kivobject
