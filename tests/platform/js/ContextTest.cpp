/*
 * Runs small scripts in a live JavaScriptCore context and checks what crosses between script and
 * C++: completion values, exceptions, native functions, handles and raw bytes. The fixture owns
 * the context and installs a handler that appends reported exceptions to a list, so a test can
 * prove both that an error arrived and that nothing else did. The list is not cleared during a
 * test, so counts and indexes run on from one step to the next. The lifetime tests force a
 * collection or destroy the context midway, then look at the handles and counters that remain.
 */
#include "platform/js/Context.h"
#include "platform/js/ProtectedValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A full, synchronous collection with finalizers run; exported by JavaScriptCore for tests.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);

namespace {

class ContextTest : public testing::Test {
protected:
    ContextTest()
    {
        context->setExceptionHandler(
            [this](js::Context&, const js::Exception& exception) { exceptions.push_back(exception); });
    }

    // The forced collection is synchronous and runs finalizers, so the counts that finalizers
    // change can be checked right after this returns.
    void collectNow()
    {
        JSSynchronousGarbageCollectForDebugging(context->raw());
        context->collectGarbage();
    }

    // Held by pointer so that a test can destroy the context in its body with reset() and then
    // inspect what outlived it.
    std::unique_ptr<js::Context> context = std::make_unique<js::Context>();
    std::vector<js::Exception> exceptions;
};

// Counts destructions of the objects that closures capture.
struct Tracked {
    // Closures hold this through a shared_ptr, so copying a closure does not add a destruction:
    // the counter rises once, when the last copy goes. The counter is held by reference and must
    // outlive the closures.
    explicit Tracked(int& counter)
        : destroyed(counter)
    {
    }
    ~Tracked() { ++destroyed; }
    int& destroyed;
};

TEST_F(ContextTest, EvaluatesAndAnswersTheCompletionValue)
{
    EXPECT_EQ(context->evaluate("var a = 20; a + 22").toNumber(), 42);
    EXPECT_EQ(context->global("a").toNumber(), 20);
    EXPECT_EQ(context->evaluate("'x' + a").toString(), "x20");
    EXPECT_TRUE(context->evaluate("undefined").isUndefined());
    // Undefined is a real value. Empty is the answer of an evaluation that failed, so the two must
    // stay distinguishable.
    EXPECT_FALSE(context->evaluate("undefined").isEmpty());

    EXPECT_TRUE(context->setGlobal("config", base::Value { { "on", true } }));
    EXPECT_EQ(context->evaluate("config.on === true").toBoolean(), true);
    EXPECT_TRUE(context->deleteGlobal("config"));
    EXPECT_EQ(context->evaluate("typeof config").toString(), "undefined");
    EXPECT_TRUE(context->globalObject().strictEquals(context->evaluate("this")));
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(ContextTest, DeliversSyntaxErrorsAndThrownErrorsToTheHandler)
{
    // The third argument is the number of the script's first line. Two line breaks come before the
    // bad statement, so it is reported at 10 + 2 = 12.
    EXPECT_TRUE(context->evaluate("\n\nvar = ;", "file:///page/a.js", 10).isEmpty());
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].name, "SyntaxError");
    EXPECT_EQ(exceptions[0].sourceURL, "file:///page/a.js");
    EXPECT_EQ(exceptions[0].line, 12);
    EXPECT_NE(exceptions[0].text.find("SyntaxError"), std::string::npos);

    EXPECT_TRUE(
        context->evaluate("function fail() {\n  throw new TypeError('boom');\n}\nfail();", "app.js", 5)
            .isEmpty());
    ASSERT_EQ(exceptions.size(), 2u);
    const js::Exception& thrown = exceptions[1];
    EXPECT_EQ(thrown.name, "TypeError");
    EXPECT_EQ(thrown.message, "boom");
    EXPECT_EQ(thrown.text, "TypeError: boom");
    EXPECT_EQ(thrown.sourceURL, "app.js");
    EXPECT_EQ(thrown.line, 6);
    EXPECT_GT(thrown.column, 0);
    EXPECT_NE(thrown.stack.find("fail@app.js:6"), std::string::npos) << thrown.stack;

    // A thrown value that is no error; the default record keeps the last one.
    context->evaluate("throw 42");
    ASSERT_EQ(exceptions.size(), 3u);
    EXPECT_EQ(exceptions[2].text, "42");
    EXPECT_EQ(exceptions[2].message, "42");
    // A thrown number has no error name, so the name stays empty while text and message both hold
    // its string form.
    EXPECT_TRUE(exceptions[2].name.empty());
    context->setExceptionHandler(nullptr);
    context->evaluate("null.x");
    // With the handler removed, the error is still recorded in the context. The assertion guards
    // the dereference that follows.
    ASSERT_TRUE(context->lastException());
    EXPECT_EQ(context->lastException()->name, "TypeError");

    // Calls of things that are not functions are reported, not thrown.
    context->setExceptionHandler([this](js::Context&, const js::Exception& e) { exceptions.push_back(e); });
    EXPECT_TRUE(context->global("missing").call().isEmpty());
    EXPECT_TRUE(context->global("kiv$__vm").invokeMethod("$_start").isEmpty());
    EXPECT_TRUE(context->makeObject().invokeMethod("$_start").isEmpty());
    // Three errors were recorded before. Calling an undefined global, invoking a method on an
    // undefined global and invoking a method an object lacks add one each: 3 + 3 = 6.
    ASSERT_EQ(exceptions.size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(exceptions[i].name, "TypeError") << exceptions[i].text;

    // A handler that raises again is not re-entered.
    int calls = 0;
    context->setExceptionHandler([&](js::Context& ctx, const js::Exception&) {
        ++calls;
        ctx.evaluate("throw new Error('again')");
    });
    context->evaluate("throw new Error('first')");
    EXPECT_EQ(calls, 1);
    // The nested error does not call the handler a second time, yet it replaces the first one as
    // the last exception.
    EXPECT_EQ(context->lastException()->message, "again");
}

TEST_F(ContextTest, CallsNativeVariadicFunctionsWithMixedArguments)
{
    std::vector<std::string> seen;
    context->setGlobalFunction(
        "describe", [&](js::Context& ctx, const std::vector<js::ValueRef>& args, const js::ValueRef& self) {
            // Emptied on entry, so the list describes the latest call alone.
            seen.clear();
            for (const js::ValueRef& arg : args) {
                std::optional<base::Value> value = arg.toValue();
                // Undefined converts to no value and is noted as "nothing", while null converts to
                // a value and prints as JSON null.
                seen.push_back(value ? base::toJSON(*value) : "nothing");
            }
            // A call without a receiver may pass either the global object or undefined as self,
            // and both count as "plain".
            seen.push_back(self.strictEquals(ctx.globalObject()) || self.isUndefined() ? "plain" : "method");
            return ctx.makeValue(base::Value { { "count", args.size() } });
        });

    js::ValueRef result = context->evaluate("describe(1, 'two', null, undefined, {a: [true]}, 2.5).count");
    EXPECT_EQ(result.toNumber(), 6);
    std::vector<std::string> expected { "1", "\"two\"", "null", "nothing", "{\"a\":[true]}", "2.5", "plain" };
    EXPECT_EQ(seen, expected);
    context->evaluate("describe()");
    EXPECT_EQ(seen, std::vector<std::string> { "plain" });

    // Script receives the native return value; a C++ exception becomes a catchable Error.
    context->setGlobalFunction(
        "failing", [](js::Context&, const std::vector<js::ValueRef>&, const js::ValueRef&) -> js::ValueRef {
            throw std::runtime_error("native failure");
        });
    EXPECT_EQ(
        context->evaluate("try { failing(); 'no' } catch (e) { e.message }").toString(), "native failure");
    EXPECT_EQ(context->evaluate("typeof describe").toString(), "function");
    EXPECT_EQ(context->evaluate("describe.name").toString(), "describe");
    // The script caught the native failure itself, so the handler must not have heard of it.
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(ContextTest, InstallsNativeFunctionsOnObjects)
{
    js::ValueRef hooks = context->makeObject();
    // Both globals name the same object. A call through native_hooks therefore has a self strictly
    // equal to bridge, and the function answers true.
    context->setGlobal("bridge", hooks);
    context->setGlobal("native_hooks", hooks);
    std::vector<std::string> calls;
    js::ValueRef function = hooks.setFunction(
        "create", [&](js::Context& ctx, const std::vector<js::ValueRef>& args, const js::ValueRef& self) {
            calls.push_back(args.empty() ? "" : args[0].toString());
            return ctx.makeBoolean(self.strictEquals(ctx.global("bridge")));
        });
    ASSERT_TRUE(function.isFunction());
    EXPECT_TRUE(hooks.property("create").strictEquals(function));

    EXPECT_TRUE(context->evaluate("native_hooks.create(5)").toBoolean());
    // Function.prototype is theirs: call, apply and bind work.
    EXPECT_FALSE(context->evaluate("bridge.create.call({}, 'a')").toBoolean());
    EXPECT_TRUE(context->evaluate("bridge.create.apply(bridge, ['b'])").toBoolean());
    EXPECT_TRUE(context->evaluate("bridge.create.bind(bridge)('c')").toBoolean());
    EXPECT_EQ(
        context->evaluate(
                   "[bridge.create instanceof Function, Object.prototype.toString.call(bridge.create)]")
            .toValue(),
        base::parseJSON(R"([true,"[object Function]"])"));
    EXPECT_EQ(calls, (std::vector<std::string> { "5", "a", "b", "c" }));
    EXPECT_EQ(hooks.propertyNames(), std::vector<std::string> { "create" });
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(ContextTest, ProtectedFunctionSurvivesCollectionAndCanBeCalledLater)
{
    // Script keeps no reference to the function passed to keep() once the outer function returns,
    // so this handle alone must hold it, along with the captured factor.
    js::ProtectedValue callback;
    context->setGlobalFunction(
        "keep", [&](js::Context& ctx, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
            callback = js::ProtectedValue(args.at(0));
            return ctx.makeUndefined();
        });
    context->evaluate(
        "(function() { var factor = 2; keep(function(x) { return { doubled: x * factor }; }); })()");
    context->evaluate("for (var i = 0; i < 20000; ++i) { var junk = { i: i, s: 'x' + i }; }");
    collectNow();

    ASSERT_FALSE(callback.isEmpty());
    js::ProtectedValue copy = callback;
    // Dropping the original leaves the copy as the sole protection. The call after the next
    // collection shows that a copy protects by itself: 21 * 2 = 42.
    callback.reset();
    collectNow();
    js::ValueRef result = copy.get().call({ context->makeNumber(21) });
    EXPECT_EQ(result.toValue(), base::Value({ { "doubled", 42 } }));

    // A handle that outlives its context is emptied by it, and its destruction is harmless.
    context.reset();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(copy.get().isEmpty());
}

TEST_F(ContextTest, ReleasesClosuresWhenCollectedAndWhenTheContextGoes)
{
    int destroyed = 0;
    context->setGlobalFunction("make",
        [tracked = std::make_shared<Tracked>(destroyed)](
            js::Context& ctx, const std::vector<js::ValueRef>&, const js::ValueRef&) {
            // Calling make() creates a function with its own Tracked, which shares the outer one's
            // counter. The 200 rounds of the loop plus make itself give the 201 live functions
            // expected below.
            return ctx.makeFunction("made",
                [inner = std::make_shared<Tracked>(tracked->destroyed)](js::Context& c,
                    const std::vector<js::ValueRef>&, const js::ValueRef&) { return c.makeNull(); });
        });
    context->evaluate("for (var i = 0; i < 200; ++i) make()();");
    EXPECT_EQ(context->liveNativeFunctionCount(), 201u);
    collectNow();
    // The collector scans the native stack conservatively; most of the dropped functions go.
    EXPECT_LT(context->liveNativeFunctionCount(), 150u);
    EXPECT_GT(destroyed, 50);
    // One Tracked belongs to each native function, so destroyed and live must add up to 201
    // however many the collector took. A leak or a double release would break the sum.
    EXPECT_EQ(static_cast<size_t>(destroyed) + context->liveNativeFunctionCount(), 201u);

    // What is left goes with the context; a closure holding a protected value lets it go first.
    js::ValueRef object = context->makeObject();
    // This closure protects the very object that holds its function. Collection cannot undo such a
    // ring, so the teardown of the context has to.
    object.setFunction("holder",
        [tracked = std::make_shared<Tracked>(destroyed), kept = js::ProtectedValue(object)](
            js::Context&, const std::vector<js::ValueRef>&, const js::ValueRef&) { return kept.get(); });
    context->setGlobal("holderObject", object);
    context->evaluate("var keptFunctions = [make(), make()];");
    int before = destroyed;
    // Read before the reset, since the count is asked of the context itself. Afterwards the
    // counter must have grown by exactly this number.
    size_t live = context->liveNativeFunctionCount();
    context.reset();
    EXPECT_EQ(destroyed, before + static_cast<int>(live));
}

TEST_F(ContextTest, MakesAndReadsArrayBuffers)
{
    context->setGlobal("buffer", context->makeArrayBuffer({ 1, 2, 3, 250 }));
    EXPECT_EQ(context->evaluate("Array.from(new Uint8Array(buffer)).join(',')").toString(), "1,2,3,250");
    // An empty buffer answers an empty list of bytes, which differs from the missing answer given
    // for a value that is no ArrayBuffer.
    EXPECT_EQ(context->makeArrayBuffer({}).arrayBufferBytes(), std::vector<uint8_t> {});

    js::ValueRef scriptBuffer = context->evaluate("new Uint8Array([9, 8, 7]).buffer");
    EXPECT_EQ(scriptBuffer.arrayBufferBytes(), (std::vector<uint8_t> { 9, 8, 7 }));
    EXPECT_FALSE(scriptBuffer.typedArrayBytes());

    js::ValueRef view = context->evaluate("new Uint16Array([1, 2, 3]).subarray(1)");
    EXPECT_TRUE(view.isTypedArray());
    EXPECT_FALSE(view.arrayBufferBytes());
    // subarray(1) skips the first two-byte element, leaving 2 and 3. Their bytes come in
    // little-endian order as 2, 0, 3, 0.
    EXPECT_EQ(view.typedArrayBytes(), (std::vector<uint8_t> { 2, 0, 3, 0 }));
    EXPECT_FALSE(context->makeString("x").arrayBufferBytes());
}

} // namespace
