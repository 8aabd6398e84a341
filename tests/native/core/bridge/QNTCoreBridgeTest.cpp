/*
 * Tests QNTCoreBridge from the script side and the native side: scripts run in the bridge's own
 * context, and recorded handler calls or converted answers are compared with what is expected.
 * Each test builds its own Bridge fixture, so globals, hooks and collected exceptions do not carry
 * over. Script errors do not surface as C++ exceptions here; they land in the fixture's list, and
 * tests that expect none check that it is empty. The two batch forms are not checked against
 * written-out results but against the same operations made through bridge.create, bridge.set and
 * bridge.listen on the same page.
 */
#include "native/core/QNTCoreBridge.h"

#include "platform/base/Limits.h"
#include "platform/base/NotificationCenter.h"
#include "platform/js/Context.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace {

// A bridge with a fixed page size and a list of the exception texts it reported. The exception
// handler captures this, so a Bridge has to stay where it was constructed and must not be copied
// or moved.
struct Bridge {
    Bridge()
    {
        bridge.setExceptionHandler([this](const std::string& text) { exceptions.push_back(text); });
        bridge.setPageSizeProvider([] { return ui::Size { 375, 600 }; });
    }

    // Runs a script and converts its result. A result with no native value becomes the text
    // "<undefined>", so tests that mean undefined itself wrap the expression in String(...) and
    // compare with "undefined".
    base::Value eval(const std::string& script)
    {
        return bridge.evaluateScript(script).toValue().value_or(base::Value("<undefined>"));
    }

    QNTCoreBridge bridge;
    // Exception texts in the order they were raised. Nothing clears the list between scripts, so a
    // test with several faults compares running totals.
    std::vector<std::string> exceptions;
};

// Writes each create, set and listen the bridge hands on into *calls (the vector it points to then).
void recordCalls(Bridge& page, std::vector<std::string>*& calls)
{
    // The lambdas capture the pointer variable by reference, not the vector it points to now. A
    // test can therefore redirect later calls to a second vector without registering again, but
    // its pointer variable has to outlive the last script that calls a hook.
    page.bridge.registerCreate(
        [&calls](const std::string& ref, const std::string& type, const base::Value& props) {
            calls->push_back("create " + ref + " " + type + " " + props.dump());
        });
    page.bridge.registerSet([&calls](const std::string& ref, const base::Value& props) {
        calls->push_back("set " + ref + " " + props.dump());
    });
    page.bridge.registerListen([&calls](const std::string& ref, const std::string& event, bool listen) {
        calls->push_back("listen " + ref + " " + event + (listen ? " on" : " off"));
    });
}

} // namespace

// Checks what a context offers before a single hook is registered.
TEST(QNTCoreBridge, GlobalsOfEveryContext)
{
    Bridge page;
    EXPECT_EQ(page.eval("app"), "ios");
    EXPECT_EQ(page.eval("devicePixelRatio"), ui::Screen::main().scale());
    EXPECT_EQ(page.eval("global === this && window === this"), true);
    EXPECT_EQ(page.eval("bridge === native_hooks && typeof bridge === 'object'"), true);
    // Object.keys counts own enumerable names alone, so 0 means that no hook shows on the bridge
    // object until it is registered.
    EXPECT_EQ(page.eval("Object.keys(bridge).length"), 0);
    EXPECT_EQ(page.eval("['log','info','debug','warn','error'].every(function (n) { return typeof console[n] "
                        "=== 'function'; })"),
        true);
}

// $magics answers from the page size provider the fixture installed, 375 by 600, and gives
// undefined for a name it does not know.
TEST(QNTCoreBridge, MagicValues)
{
    Bridge page;
    EXPECT_EQ(page.eval("$magics('innerWidth')"), 375);
    EXPECT_EQ(page.eval("$magics('innerHeight')"), 600);
    // With a second argument the answer is undefined. The next read still gives 375, which shows
    // that the 1 was not stored as a new width.
    EXPECT_EQ(page.eval("String($magics('innerWidth', 1))"), "undefined");
    EXPECT_EQ(page.eval("$magics('innerWidth')"), 375);
    EXPECT_EQ(page.eval("String($magics('other'))"), "undefined");
}

// Unlike a browser's btoa, which refuses characters above 0xFF, this pair works on the UTF-8
// bytes: the two characters are six bytes, E4 B8 AD and E6 96 87, and so eight base64 characters.
// Input that cannot be decoded gives undefined instead of raising an error.
TEST(QNTCoreBridge, Base64OfUTF8Text)
{
    Bridge page;
    EXPECT_EQ(page.eval("btoa('中文')"), "5Lit5paH");
    EXPECT_EQ(page.eval("atob(btoa('中文'))"), "中文");
    EXPECT_EQ(page.eval("String(atob('5Lit*5paH'))"), "undefined"); // outside the alphabet
    EXPECT_EQ(page.eval("String(atob('/w=='))"), "undefined"); // 0xFF is no UTF-8 text
}

TEST(QNTCoreBridge, ConsolePostsTheFirstArgumentAsText)
{
    Bridge page;
    std::vector<base::Value> posted;
    int observer = 0;
    // The address of the local int serves only as the observer's identity. The center is shared
    // beyond this test and the lambda refers to the local vector, so the observer has to be
    // removed before the test ends.
    base::NotificationCenter::defaultCenter().addObserver(&observer, QNTCoreBridge::receivedLogNotification,
        [&](const base::Notification& notification) { posted.push_back(notification.userInfo()); });
    page.eval("console.log(); console.warn('a', 'b'); console.error(5); console.info(null)");
    // The observer goes right after the script, so the checks below also require that the
    // notifications were delivered before eval returned.
    base::NotificationCenter::defaultCenter().removeObservers(&observer);
    ASSERT_EQ(posted.size(), 4u);
    // A missing argument reads as the script's string conversion of undefined.
    EXPECT_EQ(posted[0], (base::Value { { "name", "log" }, { "content", "undefined" } }));
    // Only the first argument is posted; the 'b' of the call is dropped.
    EXPECT_EQ(posted[1], (base::Value { { "name", "warn" }, { "content", "a" } }));
    EXPECT_EQ(posted[2], (base::Value { { "name", "error" }, { "content", "5" } }));
    EXPECT_EQ(posted[3], (base::Value { { "name", "info" }, { "content", "null" } }));
}

// A fault in a script ends in the exception handler and in an empty answer, both for scripts the
// test runs and for calls the bridge itself makes into the page.
TEST(QNTCoreBridge, ExceptionsReachTheHandlerAndYieldNothing)
{
    Bridge page;
    EXPECT_TRUE(page.bridge.evaluateScript("throw new Error('boom')").isUndefined());
    ASSERT_EQ(page.exceptions.size(), 1u);
    EXPECT_EQ(page.exceptions[0], "Error: boom");

    // No framework: calls into kiv$__vm raise an exception and answer nothing.
    EXPECT_FALSE(page.bridge.componentFireEvent(std::nullopt, "onShow", std::nullopt));
    // The count goes from one to two: the call did reach for kiv$__vm, which does not exist in
    // this context, and that raised.
    EXPECT_EQ(page.exceptions.size(), 2u);
    // $_method is not called without a ref or a method name.
    EXPECT_FALSE(page.bridge.componentInvokeJSMethod("", "m", std::nullopt));
    // Still two. Had the empty ref been passed on, the absent kiv$__vm would have raised a third
    // exception.
    EXPECT_EQ(page.exceptions.size(), 2u);
}

TEST(QNTCoreBridge, CallsIntoThePageGlobal)
{
    Bridge page;
    page.eval(
        "var seen = []; kiv$__vm = {"
        " $_notify: function (t, e, p) { seen.push([t, e, p]); return { answered: e }; },"
        " $_method: function (r, m, p) { return { r: r, m: m, p: p, n: arguments.length }; },"
        " $_createCell: function (l, t, i, r) { return 7; },"
        " $_getTemplateData: function (js, item, row, section) { return { v: item.a + row + section }; } }");
    auto answer = page.bridge.componentFireEvent(std::nullopt, "onShow", std::nullopt);
    EXPECT_EQ(answer, (base::Value { { "answered", "onShow" } }));
    // A missing ref reaches $_notify as null, and missing parameters reach it as an empty object,
    // not as undefined.
    EXPECT_EQ(page.eval("JSON.stringify(seen)"), "[[null,\"onShow\",{}]]");
    page.bridge.componentFireEvent("3", "click", base::Value { { "x", 1 } });
    EXPECT_EQ(page.eval("JSON.stringify(seen[1])"), "[\"3\",\"click\",{\"x\":1}]");

    // Here a missing parameter is left out of the call altogether: n is 2 and the answer has no p.
    // With a parameter, as in the next check, n is 3.
    EXPECT_EQ(page.bridge.componentInvokeJSMethod("4", "m", std::nullopt),
        (base::Value { { "r", "4" }, { "m", "m" }, { "n", 2 } }));
    EXPECT_EQ(page.bridge.componentInvokeJSMethod("4", "m", base::Value(1)),
        (base::Value { { "r", "4" }, { "m", "m" }, { "p", 1 }, { "n", 3 } }));
    // The page answers with the number 7, and the bridge hands it on as text.
    EXPECT_EQ(page.bridge.invokeCreateCell({ "l", "cell", base::Value::object(), 0 }), "7");
    // The result shows that item, row and section each arrive in their place: item.a 1 + row 2 +
    // section 3 = 6.
    EXPECT_EQ(
        page.bridge.getTemplateData("x", base::Value { { "a", 1 } }, 2, 3), (base::Value { { "v", 6 } }));
    EXPECT_TRUE(page.exceptions.empty());
}

// Checks the conversions at the hook boundary: the number 5 given as a ref arrives as the text
// "5", and the number 1 given as the listen flag arrives as true.
TEST(QNTCoreBridge, HooksConvertTheirArgumentsAndAnswer)
{
    Bridge page;
    std::vector<std::string> calls;
    page.bridge.registerCreate(
        [&](const std::string& ref, const std::string& type, const base::Value& props) {
            calls.push_back("create " + ref + " " + type + " " + props.dump());
        });
    page.bridge.registerGet(
        [&](const std::string& ref, const std::string& prop) -> std::optional<base::Value> {
            return base::Value(ref + "." + prop);
        });
    page.bridge.registerListen([&](const std::string& ref, const std::string& event, bool listen) {
        calls.push_back("listen " + ref + " " + event + " " + (listen ? "on" : "off"));
    });
    // Parameter and callback arrive as script values, not converted, so the handler can ask
    // whether the callback is a function. What the handler returns is the script's immediate
    // answer, read below as called.sync.
    page.bridge.registerCall([&](const std::string& ref, const std::string& method, const js::ValueRef& param,
                                 const js::ValueRef& callback) -> std::optional<base::Value> {
        calls.push_back("call " + ref + " " + method + " " + param.toValue().value_or("none").dump() + " "
            + (callback.isFunction() ? "fn" : "no"));
        return base::Value { { "sync", true } };
    });
    page.eval(
        "bridge.create(5, 'view', { a: 1 }); bridge.listen('5', 'click', 1);"
        " var got = bridge.get('5', 'title'); var called = bridge.call('5', 'm', { p: 1 }, function () {});");
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            "create 5 view {\"a\":1}", "listen 5 click on", "call 5 m {\"p\":1} fn" }));
    EXPECT_EQ(page.eval("got"), "5.title");
    EXPECT_EQ(page.eval("called.sync"), true);

    // Load hooks without a handler answer empty text.
    page.bridge.registerLoad({});
    page.bridge.registerLoadAndExecute({});
    EXPECT_EQ(page.eval("bridge.load('x') === '' && bridge.loadAndExecute('x', 'a', 'b') === ''"), true);
}

// The framework's batch reaches the create, set and listen handlers, in its order, with the values
// the long forms give.
TEST(QNTCoreBridge, ABatchGivesTheSamePropsAsCreateAndSet)
{
    // One batch text and the script of single calls that has to have the same effect.
    struct Case {
        const char* batch;
        const char* longForms;
    };
    // A row starts with its operation. "c" takes ref, type and then name and value in turn; "s"
    // takes ref and the same pairs; "a" takes child, parent and an optional index, and becomes a
    // set of parent and index on the child; "l" takes ref, event and a boolean. So ["a", "4", "1",
    // 2] equals bridge.set('4', { parent: '1', index: 2 }). A row without pairs still makes its
    // call, with empty props.
    const Case cases[] = {
        { R"([["c", "1", "view", "style", "width: 1px", "n", 2.5, "b", true, "z", null, "i", 3]])",
            "bridge.create('1', 'view', { style: 'width: 1px', n: 2.5, b: true, z: null, i: 3 })" },
        { R"([["c", "3", "text"], ["a", "4", "1"], ["a", "4", "1", 2]])",
            "bridge.create('3', 'text', {}); bridge.set('4', { parent: '1' });"
            " bridge.set('4', { parent: '1', index: 2 })" },
        // Escapes, a pair of surrogates, a lone half, an exponent and a large number.
        { R"([ ["c","\"q\"\\\u4e2d\ud83d\ude00\n\ud800", "view", "e", 1e3, "big", 1e300, "neg", -0.5] ])",
            R"(bridge.create('"q"\\中😀\n�', 'view', { e: 1000, big: 1e300, neg: -0.5 }))" },
        { R"([["s", "1", "style", "width: 2px", "n", 1, "z", null], ["l", "1", "click", true], ["s", "1"],
              ["l", "1", "click", false]])",
            "bridge.set('1', { style: 'width: 2px', n: 1, z: null }); bridge.listen('1', 'click', true);"
            " bridge.set('1', {}); bridge.listen('1', 'click', false)" },
        { "[]", "" },
    };
    for (const Case& c : cases) {
        Bridge page;
        std::vector<std::string> batched, direct;
        std::vector<std::string>* calls = &batched;
        recordCalls(page, calls);
        // Handed over as a global, the text needs no quoting inside the script, so its escapes
        // reach $batch exactly as written in the case.
        page.bridge.jsContext().setGlobal("text", base::Value(c.batch));
        page.eval("bridge.$batch(text)");
        // From here the same handlers write into the other vector.
        calls = &direct;
        page.eval(c.longForms);
        // Equal vectors mean the same calls in the same order, with props that dump to the same
        // text.
        EXPECT_EQ(batched, direct) << c.batch;
        EXPECT_TRUE(page.exceptions.empty()) << c.batch;
    }
}

// A malformed batch is a script error; what came before the fault was done.
TEST(QNTCoreBridge, AMalformedBatchRaisesAScriptError)
{
    // The faults are in the JSON itself (cut short, a bare minus, a raw line break, text after the
    // end) or in the shape of a row (unknown operation, a name without a value, an item too many).
    // The listen flag is stricter than in bridge.listen: a 1 is refused, only true or false will
    // do.
    const char* batches[] = { "", "[", R"([["c", "1", "view"])", "{}", R"([["c", 1, "view"]])", R"([["x", "1"]])",
        R"([["a", "1", "2", 3, 4]])", R"([["c", "1", "view", "n", [1]]])", R"([["c", "1", "view", "n", tru]])",
        R"([["c", "1", "vi\u12"]])", R"([["c", "1", "view"]] x)", R"([["c", "1", "view", "n", 1.2.3]])",
        R"([["c", "1", "view", "n", -]])", R"([["c", "1", "view"] ["c", "2", "view"]])", "[[\"c\", \"1\", \"a\nb\"]]",
        R"([["l", "1", "click", 1]])", R"([["l", "1", "click"]])", R"([["s", "1", "a"]])", R"([["s", "1", 2, "b"]])" };
    for (const char* batch : batches) {
        Bridge page;
        page.bridge.registerCreate([](const std::string&, const std::string&, const base::Value&) {});
        page.bridge.registerSet([](const std::string&, const base::Value&) {});
        page.bridge.registerListen([](const std::string&, const std::string&, bool) {});
        page.bridge.jsContext().setGlobal("text", base::Value(batch));
        // The script's value is 'done' if $batch returns and the message if it throws, so a
        // malformed text that is quietly accepted fails the test too.
        EXPECT_EQ(page.eval("try { bridge.$batch(text); 'done' } catch (e) { e.message }"), "malformed batch")
            << batch;
    }
    Bridge page;
    std::vector<std::string> refs;
    page.bridge.registerCreate(
        [&](const std::string& ref, const std::string&, const base::Value&) { refs.push_back(ref); });
    // The second row has no type. The first has been carried out by then and is not undone, so a
    // caller that repeats a failed batch would create ref 1 twice.
    page.eval(R"(try { bridge.$batch('[["c", "1", "view"], ["c", "2"]]') } catch (e) {})");
    EXPECT_EQ(refs, std::vector<std::string> { "1" });
}

// The batch's stream form (numbers from start to end, texts as lengths) reaches the handlers as
// the long forms do: kinds of values, non-ASCII texts, lone surrogates, non-finite numbers as null.
TEST(QNTCoreBridge, ABatchStreamGivesTheSamePropsAsCreateAndSet)
{
    // The stream is the inside of a script array: the numbers, start, end and the joined texts.
    struct Case {
        const char* stream;
        const char* longForms;
    };
    // Operations are 1 create, 2 parent, 3 set and 4 listen. Texts are given as lengths and taken
    // from the joined string in turn. In the first case 1, 1, 4, 5 is create, ref 1, a type of 4
    // units ('view') and 5 pairs. Each pair is name length, kind, value: 5, 3, 10 is 'style' with
    // a text of 10 units, and 1, 4, 2.5 is 'n' with a number. Kinds 0, 1 and 2 are null, false and
    // true, whose third number is 0 here. An index of -1 means none. Numbers outside start and end
    // are ignored, as the 9s show.
    const Case cases[] = {
        { "[1, 1, 4, 5, 5, 3, 10, 1, 4, 2.5, 1, 2, 0, 1, 0, 0, 1, 4, 3], 0, 19, 'viewstylewidth: 1pxnbzi'",
            "bridge.create('1', 'view', { style: 'width: 1px', n: 2.5, b: true, z: null, i: 3 })" },
        { "[1, 3, 4, 0, 2, 4, 1, -1, 2, 4, 1, 2], 0, 12, 'text'",
            "bridge.create('3', 'text', {}); bridge.set('4', { parent: '1' });"
            " bridge.set('4', { parent: '1', index: 2 })" },
        { R"([1, 7, tag.length, 6, 1, 4, 1000, 3, 4, 1e300, 3, 4, -0.5, 3, 4, NaN, 3, 4, -Infinity, 1, 1, 0],
              0, 22, tag + 'ebignegnannot' + '\u00e9')",
            "bridge.create('7', tag, { e: 1000, big: 1e300, neg: -0.5, nan: NaN, not: -Infinity, 'é': false "
            "})" },
        { "[3, 1, 3, 5, 3, 10, 1, 4, 1, 1, 0, 0, 4, 1, 5, 1, 3, 1, 0, 4, 1, 5, 0], 0, 23,"
          " 'stylewidth: 2pxnzclickclick'",
            "bridge.set('1', { style: 'width: 2px', n: 1, z: null }); bridge.listen('1', 'click', true);"
            " bridge.set('1', {}); bridge.listen('1', 'click', false)" },
        { "[9, 9, 2, 4, 1, -1, 9], 2, 6, ''", "bridge.set('4', { parent: '1' })" },
        { "[], 0, 0, ''", "" },
    };
    for (const Case& c : cases) {
        Bridge page;
        std::vector<std::string> batched, direct;
        std::vector<std::string>* calls = &batched;
        recordCalls(page, calls);
        // A pair of surrogates, a lone half, escapes and a CJK character: 9 units.
        page.eval(R"(var tag = '"q"\\\u4e2d\ud83d\ude00\n\ud800';)");
        // s[0] holds the numbers, which become the Float64Array, followed by start, end and texts.
        // The tag variable has to exist before this runs, since one case uses its length and its
        // text.
        page.eval(std::string("var s = [") + c.stream
            + "]; bridge.$batch(new Float64Array(s[0]), s[1], s[2], s[3])");
        calls = &direct;
        page.eval(c.longForms);
        EXPECT_EQ(batched, direct) << c.stream;
        EXPECT_TRUE(page.exceptions.empty()) << c.stream;
    }
}

// A stream that is not one is a script error, whatever it holds; what came before the fault was done.
TEST(QNTCoreBridge, AMalformedBatchStreamRaisesAScriptError)
{
    // Lengths and counts have to use up numbers and texts exactly. In the fifth stream the header
    // promises two pairs, but after the first pair (1, 0, 0) its seven numbers are spent.
    const char* streams[] = {
        "new Float64Array([9, 1]), 0, 2, ''", // no such operation
        "new Float64Array([1, -1, 0, 0]), 0, 4, ''", // a negative ref
        "new Float64Array([1, 1.5, 0, 0]), 0, 4, ''", // a ref that is no whole number
        "new Float64Array([1, NaN, 0, 0]), 0, 4, ''",
        "new Float64Array([1, 1, 4, 2, 1, 0, 0]), 0, 7, 'viewa'", // more pairs than numbers
        "new Float64Array([1, 1, 4, 1, 1, 5, 0]), 0, 7, 'viewa'", // no such kind of value
        "new Float64Array([1, 1, 9, 0]), 0, 4, 'view'", // a text beyond the texts
        "new Float64Array([1, 1, 4, 0]), 0, 4, 'viewx'", // texts left over
        "new Float64Array([4, 1, 5, 2]), 0, 4, 'click'", // a flag other than 0 or 1
        "new Float64Array([2, 1, 2, -2]), 0, 4, ''", // an index below -1
        "new Float64Array([2, 1, 2]), 0, 3, ''", // cut short
        "new Float64Array([2, 1, 2, 0]), 3, 1, ''", // start after end
        "new Float64Array([2, 1, 2, 0]), 0, 5, ''", // end beyond the array
        "new Int32Array([2, 1, 2, 0]), 0, 4, ''", // another kind of array
        "new Float64Array([2, 1, 2, 0]), 0, 4", // no texts
        "new Float64Array([2, 1, 2, 0]), 0, 4, 5",
    };
    for (const char* stream : streams) {
        Bridge page;
        page.bridge.registerCreate([](const std::string&, const std::string&, const base::Value&) {});
        page.bridge.registerSet([](const std::string&, const base::Value&) {});
        page.bridge.registerListen([](const std::string&, const std::string&, bool) {});
        // The message is the same for each kind of fault, so a script can tell that the stream was
        // refused but not why.
        EXPECT_EQ(
            page.eval(std::string("try { bridge.$batch(") + stream + "); 'done' } catch (e) { e.message }"),
            "malformed batch")
            << stream;
    }
    Bridge page;
    std::vector<std::string> refs;
    page.bridge.registerCreate(
        [&](const std::string& ref, const std::string&, const base::Value&) { refs.push_back(ref); });
    // The first four numbers create ref 1 with 'view'. The second create ends after its ref, so it
    // never reaches the handler, while the first stays done.
    page.eval("try { bridge.$batch(new Float64Array([1, 1, 4, 0, 1, 2]), 0, 6, 'view') } catch (e) {}");
    EXPECT_EQ(refs, std::vector<std::string> { "1" });
}

// A reset drops the page's globals and the registered hooks, so hooks have to be registered again
// after it; the exception handler alone is shown to carry over.
TEST(QNTCoreBridge, ResetMakesAFreshContextAndKeepsTheExceptionHandler)
{
    Bridge page;
    page.bridge.registerDestroy([](const std::string&) {});
    page.eval("var kept = 1;");
    // Kept only to compare addresses; it must not be used to reach the context once reset has run.
    js::Context* before = &page.bridge.jsContext();
    page.bridge.reset();
    EXPECT_NE(&page.bridge.jsContext(), before);
    EXPECT_EQ(page.eval("typeof kept"), "undefined");
    // Two checks in one number: the count of hooks left, plus 100 if the two names no longer refer
    // to one object. Only 0 passes both.
    EXPECT_EQ(page.eval("Object.keys(native_hooks).length + (bridge === native_hooks ? 0 : 100)"), 0);
    page.eval("throw 'again'");
    // A thrown string is reported as its bare text, without the "Error: " that an Error object
    // brings.
    EXPECT_EQ(page.exceptions, std::vector<std::string> { "again" });
}

// The expression texts the bridge keeps made for bindings: each bind hands the page its own
// text, also past the number of texts kept, and a fresh context gets texts of its own.
TEST(QNTCoreBridge, TemplateExpressionsReachThePageAsGivenWhateverWasKept)
{
    Bridge page;
    // A lambda, because the reset below takes kiv$__vm away and it has to be defined again in the
    // new context.
    auto define = [&] {
        page.eval("kiv$__vm = { $_getTemplateData: function (js, item, row) {"
                  " return { js: js, kind: typeof js, row: row }; } }");
    };
    define();
    auto bind = [&](const std::string& text, int row) {
        return page.bridge.getTemplateData(text, base::Value::object(), row, 0);
    };
    // More than twice the limit, so the texts cannot all be kept at once, whatever the limit is.
    size_t texts = base::limits::maxTemplateExpressionTexts * 2 + 3;
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass binds each text once; the second asks again for 0, 7, 14 and so on.
        // Whether a text was still kept or had to be made anew must not show in the answer.
        for (size_t i = 0; i < texts; i += pass ? 7 : 1) {
            std::string text = "{\"" + std::to_string(i) + "\":{text: item.t}}";
            auto answer = bind(text, static_cast<int>(i));
            ASSERT_TRUE(answer) << i;
            // The kind shows that the page gets a primitive string, not a String object, and js
            // shows that it is this binding's text and not that of another one.
            EXPECT_EQ(*answer, (base::Value { { "js", text }, { "kind", "string" }, { "row", i } })) << i;
        }
    }
    // The same text is bound just before and just after the reset. A script string belongs to its
    // context, so one kept from the old context must not be handed to the new one.
    EXPECT_EQ(bind("{}", 1), (base::Value { { "js", "{}" }, { "kind", "string" }, { "row", 1 } }));
    page.bridge.reset();
    define();
    EXPECT_EQ(bind("{}", 2), (base::Value { { "js", "{}" }, { "kind", "string" }, { "row", 2 } }));
    EXPECT_TRUE(page.exceptions.empty());
}

// A binding's result reaches the engine as the generic conversion reads it, whatever it holds:
// plain data (read in one pass) and everything else (read member by member).
TEST(QNTCoreBridge, TemplateResultsReadAsTheGenericConversionReadsThem)
{
    Bridge page;
    // The expression is evaluated in the page and its value returned as it is, so each case
    // chooses the object the bridge has to read. deep(n) wraps { x: 1 } n times: deep(2) is { o: {
    // o: { x: 1 } } }.
    page.eval("kiv$__vm = { $_getTemplateData: function (js) { return eval('(' + js + ')'); } };"
              " function deep(n) { var o = { x: 1 }; while (n--) o = { o: o }; return o; }");
    // No expected values are written out; the generic conversion is the reference. Plain data
    // stands beside getters, toJSON, boxed values, symbols, a BigInt and deep nesting, where a
    // quicker reader could easily differ.
    for (const char* expression : {
             "{a: {text: 'x', n: 5, f: 1.5, t: true, no: false, z: null, u: undefined, fn: function () {}}}",
             "{a: {big: 9007199254740993, safe: -9007199254740991, nan: NaN, inf: -Infinity, m0: -0,"
             " small: 1e-7, e21: 1e21, third: 1 / 3}}",
             "{a: {s: 'quote\" back\\\\ nl\\n tab\\t ctl\\u0001 nul\\u0000 slash/ \\u00e9 \\u65e5 "
             "\\ud83d\\ude00'}}",
             "{a: {lone: 'high\\ud800 low\\udc00'}}",
             "{a: {'\\u00e9 key': 1, '0': 2, '__proto__': 3}}",
             "JSON.parse('{\"__proto__\": {\"x\": 1}, \"b\": 2}')",
             "{a: [1, 'two', {three: 3}]}",
             "{a: new Date(0)}",
             "{a: {toJSON: function () { return 'replaced'; }}}",
             "{a: {get g() { return 'got'; }}}",
             "{a: Object.create({ inherited: 1 })}",
             "{a: Object.create(null)}",
             "{a: new String('boxed'), b: {n: new Number(2)}}",
             "{a: {s: Symbol('s'), [Symbol('k')]: 1, big: 10n}}",
             "{a: deep(10)}",
             "{a: deep(40)}",
             "{}",
             "{a: {}}",
             "5",
             "'text'",
             "null",
         }) {
        auto fast = page.bridge.getTemplateData(expression, base::Value::object(), 0, 0);
        auto generic = page.bridge.evaluateScript(std::string("(") + expression + ")").toValue();
        // A template result counts only if it is an object. For 5, 'text' and null getTemplateData
        // answers nothing, so the generic value is dropped before the two are compared.
        if (generic && !generic->is_object())
            generic.reset();
        ASSERT_EQ(fast.has_value(), generic.has_value()) << expression;
        if (fast) {
            // Comparing the dumps also catches numbers and escapes that would be written
            // differently.
            EXPECT_EQ(fast->dump(), generic->dump()) << expression;
        }
    }
    // An enumerable member the page gives every object is read as well.
    page.eval("Object.prototype.everywhere = 1");
    // The member sits on Object.prototype, so it has to turn up in the outer object and in the
    // nested one.
    auto withInherited = page.bridge.getTemplateData("{a: {b: 2}}", base::Value::object(), 0, 0);
    ASSERT_TRUE(withInherited);
    EXPECT_EQ(*withInherited, base::parseJSON(R"({"a": {"b": 2, "everywhere": 1}, "everywhere": 1})"));
    page.eval("delete Object.prototype.everywhere");
    EXPECT_TRUE(page.exceptions.empty());
}
