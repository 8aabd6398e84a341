/*
 * Checks a registry that finds classes, methods and protocols by name, calls methods through their
 * selectors and can exchange two of them. The bodies in the class trees answer a text that names
 * them, so an expectation shows which body a selector reached. Registrations belong to the process
 * and outlast a test; for that reason the exchange tests work on a Tree with a tag of their own,
 * and registerOnce must run before its classes are looked up. The later tests use a receiver with
 * several kinds of arguments and results, and put a redirected name back when they are done.
 */
#include "XQEngine/runtime/XQRuntime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const XQValue& value)
{
    auto* held = value.value();
    return held && held->is_string() ? held->get<std::string>() : std::string("<none>");
}

// A small class tree per test: Base with two subclasses, registered once under names that carry
// the tag, with distinct C++ types so that objects find their own class.
//   Base: instance "speak", "shout", "build"; class "create", "build".
//   Left: instance "whisper", "first", "second", "xq_speak" (calls through to itself).
//   Right: nothing of its own.
template <int Tag> struct Tree {
    struct Base : XQObject { };
    struct Left : Base { };
    struct Right : Base { };

    // With tag 1, "Left" becomes "RuntimeTest1Left". The tag keeps the names of two trees apart in
    // the one registry.
    static std::string name(const char* kind) { return "RuntimeTest" + std::to_string(Tag) + kind; }

    // Looked up by name on each call, so this is null until registerOnce has run.
    static const XQClass* base() { return XQRuntime::getClass(name("Base")); }
    static const XQClass* left() { return XQRuntime::getClass(name("Left")); }
    static const XQClass* right() { return XQRuntime::getClass(name("Right")); }

    static void registerOnce()
    {
        // A static local is initialised once for each tag, even when the tests are repeated in one
        // process. Registering again would be refused, since the names are taken.
        static bool done = [] {
            XQRuntime::registerClass<Base>(name("Base"), "XQObject", [](XQClassBuilder<Base>& cls) {
                cls.instanceMethod("speak", [](Base&) { return base::Value("Base.speak"); });
                cls.instanceMethod("shout", [](Base&) { return base::Value("Base.shout"); });
                // "build" exists as an instance method and as a class method with different texts,
                // which makes a mix-up of the two sides visible.
                cls.instanceMethod("build", [](Base&) { return base::Value("Base.build(instance)"); });
                cls.classMethod("create", [] { return base::Value("Base.create"); });
                cls.classMethod("build", [] { return base::Value("Base.build"); });
            });
            XQRuntime::registerClass<Left>(name("Left"), name("Base"), [](XQClassBuilder<Left>& cls) {
                cls.instanceMethod("whisper", [](Left&) { return base::Value("Left.whisper"); });
                cls.instanceMethod("first", [](Left&) { return base::Value("Left.first"); });
                cls.instanceMethod("second", [](Left&) { return base::Value("Left.second"); });
                // Written as the replacement of "speak": after the exchange, "xq_speak" reaches
                // the former body of "speak".
                cls.instanceMethod("xq_speak", [](Left& self) {
                    // Before an exchange this selector leads back to this same body, and the call
                    // would not end. It may be invoked just while "speak" and "xq_speak" are
                    // exchanged.
                    return base::Value("wrapped(" + text(self.xq_invokeMethod("xq_speak")) + ")");
                });
            });
            XQRuntime::registerClass<Right>(name("Right"), name("Base"));
            return true;
        }();
        (void)done;
    }
};

template <class T> std::string call(T& object, const char* selector)
{
    return text(object.xq_invokeMethod(selector));
}

TEST(XQRuntimeTest, ExchangingAnInheritedMethodChangesOnlyTheSubclass)
{
    using T = Tree<1>;
    T::registerOnce();
    T::Base baseObject;
    T::Left left;
    T::Right right;

    // "speak" comes from Base and "whisper" is Left's own. Left must get an entry of its own for
    // "speak"; swapping inside Base would change baseObject and right too, which the checks below
    // rule out.
    XQRuntime::classReplaceMethod(T::left(), "speak", "whisper");
    EXPECT_EQ(call(left, "speak"), "Left.whisper");
    EXPECT_EQ(call(left, "whisper"), "Base.speak");
    EXPECT_EQ(call(baseObject, "speak"), "Base.speak");
    EXPECT_EQ(call(right, "speak"), "Base.speak");
    EXPECT_FALSE(baseObject.xq_respondsSelector("whisper"));
    // The inherited method now has an entry in Left itself, where the exchange put it.
    EXPECT_NE(T::left()->ownInstanceMethod("speak"), nullptr);

    // Both selectors are Left's own by now, so this is a plain swap that puts the bodies back.
    XQRuntime::classReplaceMethod(T::left(), "speak", "whisper");
    EXPECT_EQ(call(left, "speak"), "Base.speak");
    EXPECT_EQ(call(left, "whisper"), "Left.whisper");
    EXPECT_EQ(call(baseObject, "speak"), "Base.speak");
}

TEST(XQRuntimeTest, ExchangingOwnMethodsSwapsThemAndTwiceRestores)
{
    using T = Tree<2>;
    T::registerOnce();
    T::Left left;

    // Both methods are declared by Left, so no inherited body is involved: "first" reaches the
    // body of "second" and the other way round.
    XQRuntime::classReplaceMethod(T::left(), "first", "second");
    EXPECT_EQ(call(left, "first"), "Left.second");
    EXPECT_EQ(call(left, "second"), "Left.first");
    XQRuntime::classReplaceMethod(T::left(), "first", "second");
    EXPECT_EQ(call(left, "first"), "Left.first");
    EXPECT_EQ(call(left, "second"), "Left.second");
}

TEST(XQRuntimeTest, ExchangingWithAnInheritedReplacementLeavesTheSuperclassAlone)
{
    using T = Tree<3>;
    T::registerOnce();
    T::Base baseObject;
    T::Left left;

    // The mirror of the first test: here the second selector is the inherited one. Left answers
    // "shout" with its own whisper body while Base keeps its shout.
    XQRuntime::classReplaceMethod(T::left(), "whisper", "shout");
    EXPECT_EQ(call(left, "whisper"), "Base.shout");
    EXPECT_EQ(call(left, "shout"), "Left.whisper");
    EXPECT_EQ(call(baseObject, "shout"), "Base.shout");

    XQRuntime::classReplaceMethod(T::left(), "whisper", "shout");
    EXPECT_EQ(call(left, "whisper"), "Left.whisper");
    EXPECT_EQ(call(left, "shout"), "Base.shout");
}

TEST(XQRuntimeTest, TheReplacementCallsThroughToTheFormerBody)
{
    using T = Tree<4>;
    T::registerOnce();
    T::Left left;

    // Calling "speak" now runs the wrapper, which invokes "xq_speak", which holds the body from
    // Base. The result is "Base.speak" inside "wrapped(...)".
    XQRuntime::classReplaceMethod(T::left(), "speak", "xq_speak");
    EXPECT_EQ(call(left, "speak"), "wrapped(Base.speak)");
    XQRuntime::classReplaceMethod(T::left(), "speak", "xq_speak");
    // Just "speak" is called after the restore, because "xq_speak" would call itself again.
    EXPECT_EQ(call(left, "speak"), "Base.speak");
}

TEST(XQRuntimeTest, ExchangingWithAMissingSelectorChangesNothing)
{
    using T = Tree<5>;
    T::registerOnce();
    T::Left left;

    // A selector without a method in either position, or no class at all, leaves the methods as
    // they are.
    XQRuntime::classReplaceMethod(T::left(), "speak", "missing");
    XQRuntime::classReplaceMethod(T::left(), "missing", "speak");
    XQRuntime::classReplaceMethod(nullptr, "speak", "whisper");
    EXPECT_EQ(call(left, "speak"), "Base.speak");
    EXPECT_EQ(call(left, "whisper"), "Left.whisper");
    // Left has not been given a copy of the inherited "speak" on the way to finding that the other
    // selector is missing.
    EXPECT_EQ(T::left()->ownInstanceMethod("speak"), nullptr);
    EXPECT_FALSE(left.xq_respondsSelector("missing"));
}

TEST(XQRuntimeTest, ExchangingClassMethodsLeavesInstanceMethodsOfTheSameNamesAlone)
{
    using T = Tree<6>;
    T::registerOnce();
    T::Base baseObject;

    // "create" is no instance method, so the exchange works on the class side.
    XQRuntime::classReplaceMethod(T::base(), "create", "build");
    // Invoking on the class object searches the class methods, so "build" here is not the instance
    // method of that name.
    EXPECT_EQ(text(T::base()->xq_invokeMethod("create")), "Base.build");
    EXPECT_EQ(text(T::base()->xq_invokeMethod("build")), "Base.create");
    // The instance side still has its own body for "build", though the same name was exchanged on
    // the class side.
    EXPECT_EQ(call(baseObject, "build"), "Base.build(instance)");
    // Subclasses inherit the exchanged class methods of their superclass.
    EXPECT_EQ(text(XQRuntime::invokeMethod(*T::left(), "create")), "Base.build");

    // Done a second time, the exchange gives "create" its own body back.
    XQRuntime::classReplaceMethod(T::base(), "create", "build");
    EXPECT_EQ(text(T::base()->xq_invokeMethod("create")), "Base.create");
}

TEST(XQRuntimeTest, RespondsSelectorSeesOwnAndInheritedMethodsOfItsSide)
{
    using T = Tree<7>;
    T::registerOnce();
    T::Left left;
    T::Base baseObject;

    // What each selector should answer on a Left object, on a Base object and on the class Left.
    // "build" is true in all three, because Base has it on both sides and Left inherits both.
    struct Case {
        const char* selector;
        bool leftInstance;
        bool baseInstance;
        bool leftClass;
    };
    const Case cases[] = {
        { "whisper", true, false, false },
        { "speak", true, true, false },
        { "create", false, false, true },
        { "build", true, true, true },
        { "missing", false, false, false },
    };
    for (const auto& c : cases) {
        // Adds the selector to a failure message, since the checks in the loop share their lines.
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(left.xq_respondsSelector(c.selector), c.leftInstance);
        EXPECT_EQ(baseObject.xq_respondsSelector(c.selector), c.baseInstance);
        EXPECT_EQ(T::left()->xq_respondsSelector(c.selector), c.leftClass);
        // Asks the class about its instances without having one, so it must agree with the answer
        // of the object and not with that of the class.
        EXPECT_EQ(T::left()->instancesRespondToSelector(c.selector), c.leftInstance);
    }
}

TEST(XQRuntimeTest, ClassDescriptionAndLookupByName)
{
    using T = Tree<8>;
    T::registerOnce();

    // An unknown name is an ordinary answer and not an error, and the description of no class is
    // an empty text.
    EXPECT_EQ(XQRuntime::getClass("NoSuchClass"), nullptr);
    EXPECT_EQ(XQRuntime::getClassString(nullptr), "");
    EXPECT_EQ(XQRuntime::getClassString(T::left()), T::name("Left"));
    // A selector is its own text, with the colon kept.
    EXPECT_EQ(XQRuntime::getSelector("open:"), "open:");
    EXPECT_EQ(T::left()->superclass(), T::base());
    EXPECT_TRUE(T::left()->isSubclassOfClass("XQObject"));
    EXPECT_TRUE(T::left()->isSubclassOfClass(T::name("Base")));
    // The relation goes upwards alone: a superclass is no subclass of its child.
    EXPECT_FALSE(T::base()->isSubclassOfClass(T::name("Left")));

    // Own methods only, in registration order.
    EXPECT_EQ(T::left()->ownInstanceMethodNames(),
        (std::vector<std::string> { "whisper", "first", "second", "xq_speak" }));
    // Class methods are listed apart from instance methods, so "build" appears here once and
    // "speak" not at all.
    EXPECT_EQ(T::base()->ownClassMethodNames(), (std::vector<std::string> { "create", "build" }));

    auto made = XQRuntime::createInstance(T::name("Right"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->className(), T::name("Right"));
    // The object made by name has the registered C++ type, which a matching class name alone would
    // not prove.
    EXPECT_NE(std::dynamic_pointer_cast<T::Right>(made), nullptr);
    EXPECT_EQ(XQRuntime::createInstance("NoSuchClass"), nullptr);

    // A name is registered once.
    EXPECT_EQ(XQRuntime::registerClass<T::Right>(T::name("Right"), "XQObject"), nullptr);
    // The refused registration named XQObject as superclass. Finding Base here shows that the
    // first registration was left untouched.
    EXPECT_EQ(XQRuntime::getClass(T::name("Right"))->superclassName(), T::name("Base"));
}

// XQAppDelegateBase is registered in a file of xqengine that holds nothing but the registration
// and that this test does not refer to: only linking the library whole keeps it.
TEST(XQRuntimeTest, ClassRegisteredOnlyInsideTheEngineLibraryIsFoundByName)
{
    // A null result here means that the linker dropped the registration, not that the lookup is
    // wrong.
    auto* cls = XQRuntime::getClass("XQAppDelegateBase");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->superclassName(), "XQObject");
    EXPECT_FALSE(cls->canCreateInstances()); // abstract
    // An abstract class can be found and described, but asking it for an object gives null.
    EXPECT_EQ(cls->createInstance(), nullptr);
    ASSERT_NE(XQRuntime::getClass("XQObject"), nullptr);
    // XQObject is the root, so a walk up the superclasses ends here.
    EXPECT_EQ(XQRuntime::getClass("XQObject")->superclass(), nullptr);
}

TEST(XQRuntimeTest, SuperclassRegisteredLaterIsFound)
{
    struct LateBase : XQObject { };
    struct EarlyChild : LateBase { };
    // On a repeated run both names are already taken and the state before the superclass exists
    // cannot be had again.
    if (XQRuntime::getClass("RuntimeTestLateBase"))
        GTEST_SKIP() << "runs once per process";
    auto* child = XQRuntime::registerClass<EarlyChild>("RuntimeTestEarlyChild", "RuntimeTestLateBase");
    ASSERT_NE(child, nullptr);
    EarlyChild object;
    // The superclass is known by name alone at this point. The search ends at the missing class
    // and answers no.
    EXPECT_FALSE(object.xq_respondsSelector("inherited"));

    XQRuntime::registerClass<LateBase>("RuntimeTestLateBase", "XQObject", [](XQClassBuilder<LateBase>& cls) {
        cls.instanceMethod("inherited", [](LateBase&) { return base::Value("late"); });
    });
    // The same object finds the method without a new registration of its class, so the earlier
    // miss must not be remembered.
    EXPECT_TRUE(object.xq_respondsSelector("inherited"));
    EXPECT_EQ(call(object, "inherited"), "late");
}

TEST(XQRuntimeTest, UnregisteredTypesHaveNoClass)
{
    struct Unregistered : XQObject { };
    Unregistered object;
    // The type is looked up as it is: XQObject is registered, yet an unregistered subclass does
    // not pass for it.
    EXPECT_EQ(object.objectClass(), nullptr);
    EXPECT_EQ(object.className(), "");
    EXPECT_FALSE(object.xq_respondsSelector("speak"));
    // Invoking on an object without a class answers nothing and does not fail.
    EXPECT_TRUE(object.xq_invokeMethod("speak").isNone());
}

// Objects passed to and answered by invoked methods.
struct RuntimeTestPayload : XQObject {
    int number = 0;
};
// Its methods cover the shapes an invoked method can have: with and without an argument, taking a
// value or an object, and answering nothing, a value, an object or an optional.
struct RuntimeTestReceiver : XQObject {
    std::string seen;
    int calls = 0;

    // Writes "null" for an empty argument, so that a call without one can be told from a call that
    // did not happen, which leaves the text empty.
    void open(const base::Value& params) { seen = params.is_null() ? "null" : params.dump(); }
    base::Value version() { return "1.0"; }
    void touch() { ++calls; }
    void take(std::shared_ptr<RuntimeTestPayload> payload)
    {
        seen = payload ? std::to_string(payload->number) : "no payload";
    }
    std::shared_ptr<RuntimeTestPayload> make(base::Value number)
    {
        auto payload = std::make_shared<RuntimeTestPayload>();
        // -1 marks an argument that is not an integer.
        payload->number = number.is_number_integer() ? number.get<int>() : -1;
        return payload;
    }
    std::optional<base::Value> maybe(const base::Value& params) const
    {
        // An object value is handed back; other values give an empty optional, which the caller
        // must see as no result.
        if (params.is_object())
            return params;
        return std::nullopt;
    }
    static base::Value launched(const base::Value& options) { return "launched " + options.dump(); }
};

XQ_REGISTER_CLASS(RuntimeTestReceiver, XQObject)
{
    // The selector is free text and need not match the C++ name: version() is reached as
    // "jsproperty_version". In these registrations a trailing colon goes with a method that takes
    // an argument.
    cls.instanceMethod("open:", &RuntimeTestReceiver::open);
    cls.instanceMethod("jsproperty_version", &RuntimeTestReceiver::version);
    cls.instanceMethod("touch", &RuntimeTestReceiver::touch);
    cls.instanceMethod("take:", &RuntimeTestReceiver::take);
    cls.instanceMethod("make:", &RuntimeTestReceiver::make);
    cls.instanceMethod("maybe:", &RuntimeTestReceiver::maybe);
    // Takes and gives the XQValue itself, so the argument passes without being turned into a value
    // or an object pointer.
    cls.instanceMethod("passThrough:", [](RuntimeTestReceiver&, XQValue value) { return value; });
    cls.classMethod("onAppLaunch:", &RuntimeTestReceiver::launched);
}

TEST(XQRuntimeTest, InvokePassesTheArgumentOnlyToOneArgumentMethodsAndAnswersOnlyResults)
{
    RuntimeTestReceiver receiver;
    auto payload = std::make_shared<RuntimeTestPayload>();
    payload->number = 7;

    // One call with what the body should have received and what should come back. An empty "seen"
    // means that the method does not record its argument or that no body ran.
    struct Case {
        const char* name;
        const char* selector;
        XQValue argument;
        std::string seen; // what the body received
        std::string result; // dump of the value answered, "<none>" or "<object N>"
    };
    Case cases[] = {
        { "dictionary argument", "open:", XQValue(base::Value { { "a", 1 } }), R"({"a":1})", "<none>" },
        { "missing argument arrives empty", "open:", XQValue(), "null", "<none>" },
        { "object where a value is taken", "open:", XQValue(payload), "null", "<none>" },
        { "argument-less method ignores the object", "jsproperty_version", XQValue(base::Value(5)), "",
            R"("1.0")" },
        { "object argument", "take:", XQValue(payload), "7", "<none>" },
        { "value where an object is taken", "take:", XQValue(base::Value(1)), "no payload", "<none>" },
        { "object result", "make:", XQValue(base::Value(3)), "", "<object 3>" },
        { "optional result present", "maybe:", XQValue(base::Value::object()), "", "{}" },
        { "optional result absent", "maybe:", XQValue(base::Value(1)), "", "<none>" },
        { "XQValue in and out", "passThrough:", XQValue(base::Value("x")), "", R"("x")" },
        { "selector not answered", "missing:", XQValue(base::Value(1)), "", "<none>" },
    };
    // Not const, because the argument is moved into the call; a case can be used once.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a method that records nothing would show the text of the case before it.
        receiver.seen.clear();
        XQValue answer = XQRuntime::invokeMethod(receiver, c.selector, std::move(c.argument));
        std::string result = "<none>";
        if (answer.value())
            result = answer.value()->dump();
        else if (auto object = answer.object<RuntimeTestPayload>())
            result = "<object " + std::to_string(object->number) + ">";
        EXPECT_EQ(receiver.seen, c.seen);
        EXPECT_EQ(result, c.result);
    }
}

TEST(XQRuntimeTest, InvokeNoReturnRunsTheBodyAndClassMethodsRunOnTheClass)
{
    RuntimeTestReceiver receiver;
    XQRuntime::invokeNoReturnMethod(receiver, "touch");
    // The extra argument is dropped and the body still runs, which brings the count to two.
    receiver.xq_invokeNoReturnMethod("touch", XQValue(base::Value(1)));
    EXPECT_EQ(receiver.calls, 2);

    auto* cls = XQRuntime::getClass("RuntimeTestReceiver");
    ASSERT_NE(cls, nullptr);
    // The two sides do not mix: the class answers to its class method and not to "open:", and the
    // object does not answer to the class method.
    EXPECT_TRUE(cls->xq_respondsSelector("onAppLaunch:"));
    EXPECT_FALSE(cls->xq_respondsSelector("open:"));
    EXPECT_FALSE(receiver.xq_respondsSelector("onAppLaunch:"));
    EXPECT_EQ(XQRuntime::invokeMethod(*cls, "onAppLaunch:", base::Value { { "k", true } })
                  .value()
                  ->get<std::string>(),
        R"(launched {"k":true})");
    // The bridge's path: keep the method, call it with the instance.
    auto* method = cls->instanceMethod("jsproperty_version");
    ASSERT_NE(method, nullptr);
    // The signature comes from the registered C++ function: version() takes nothing and returns a
    // value.
    EXPECT_EQ(method->signature.argumentCount, 0u);
    EXPECT_TRUE(method->signature.returnsValue);
    EXPECT_EQ(*method->invoke(&receiver).value(), "1.0");
    // A method body never runs on an object of another type.
    RuntimeTestPayload stranger;
    EXPECT_TRUE(method->invoke(&stranger).isNone());
    // Without an instance the call answers nothing; the body is not entered with a null object.
    EXPECT_TRUE(method->invoke(nullptr).isNone());
}

XQ_REGISTER_PROTOCOL(RuntimeTestDelegate,
    "applicationDidBecomeActive:", "applicationWillResignActive:", "application:openURL:options:");

TEST(XQRuntimeTest, MethodsForProtocolListsOptionalMethodsInOrder)
{
    EXPECT_EQ(XQRuntime::methodsForProtocol("RuntimeTestDelegate"),
        (std::vector<std::string> {
            "applicationDidBecomeActive:", "applicationWillResignActive:", "application:openURL:options:" }));
    // An unknown protocol gives an empty list, so a caller can loop over it without a check.
    EXPECT_TRUE(XQRuntime::methodsForProtocol("NoSuchProtocol").empty());
    // A new list each time.
    auto list = XQRuntime::methodsForProtocol("RuntimeTestDelegate");
    // Emptying the caller's list must not reach the registered one, which still has three names
    // below.
    list.clear();
    EXPECT_EQ(XQRuntime::methodsForProtocol("RuntimeTestDelegate").size(), 3u);
}

TEST(XQRuntimeTest, SetClassForNamePointsANameAtATestDoubleAndBack)
{
    struct Double : XQObject { };
    // Static, so that a repeated run in the same process keeps the first class; registering the
    // name again would give null.
    static const XQClass* const doubleClass
        = XQRuntime::registerClass<Double>("RuntimeTestDouble", "XQObject");
    ASSERT_NE(doubleClass, nullptr);
    auto* receiverClass = XQRuntime::getClass("RuntimeTestReceiver");

    // Answers the class the name led to before, which is what a test needs to put it back.
    EXPECT_EQ(XQRuntime::setClassForName("RuntimeTestReceiver", doubleClass), receiverClass);
    EXPECT_EQ(XQRuntime::getClass("RuntimeTestReceiver"), doubleClass);
    EXPECT_NE(std::dynamic_pointer_cast<Double>(XQRuntime::createInstance("RuntimeTestReceiver")), nullptr);
    // Objects keep the class of their own type.
    RuntimeTestReceiver receiver;
    // An object finds its class through its C++ type and not through the name, so the redirected
    // name does not change it.
    EXPECT_EQ(receiver.objectClass(), receiverClass);
    EXPECT_TRUE(receiver.xq_respondsSelector("open:"));

    // Other tests look up this name, so it must lead to the receiver's own class again before this
    // one ends.
    EXPECT_EQ(XQRuntime::setClassForName("RuntimeTestReceiver", receiverClass), doubleClass);
    EXPECT_EQ(XQRuntime::getClass("RuntimeTestReceiver"), receiverClass);

    // A name not used so far has no former class, hence null. Setting null afterwards takes the
    // name away and answers the class it had.
    EXPECT_EQ(XQRuntime::setClassForName("RuntimeTestAlias", doubleClass), nullptr);
    EXPECT_EQ(XQRuntime::setClassForName("RuntimeTestAlias", nullptr), doubleClass);
    EXPECT_EQ(XQRuntime::getClass("RuntimeTestAlias"), nullptr);
}

} // namespace
