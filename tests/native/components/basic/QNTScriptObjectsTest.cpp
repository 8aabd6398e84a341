// The script objects of native pages ("$storage", "$timer", "$navigator", "$textcodec",
// "$websocket"), driven the way a page drives them: page scripts that create the objects, call
// their methods, read their attributes and listen to their events, on the manual clock.

#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQGlobalData.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQStorageManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Locale.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "tests/native/core/page/NativePageFixture.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using xqtest::waitFor;

// Gives each test a page whose scripts drive the native objects and a clock the test moves by
// hand. A test passes a script body to start, lets timed work run through m_clock, then reads the
// outcome with eval, text or log, or straight from the stores. Page state must hang on window,
// since the body runs inside a function and its plain variables are gone by the next eval. The
// local stores and the global data outlive a page, so the fixture empties them before and after
// each test.
class QNTScriptObjectsTest : public xqtest::NativePageTest {
protected:
    QNTScriptObjectsTest()
    {
        // The stores are process-wide: nothing from another test's sandbox.
        XQStorageManager::sharedManager().dropStoresOfWidget("W1");
        // Session storage reads and writes this global data, so a key left here would show up in
        // the next test's page.
        XQGlobalData::globalData()->removeAllObjects();
    }
    ~QNTScriptObjectsTest() override
    {
        // The wait comes before the drop so that a write still under way ends while the store is
        // in use. A test that made no widget gets null here and has nothing to wait for.
        if (auto store = localStore())
            store->waitUntilSynchronized();
        XQStorageManager::sharedManager().dropStoresOfWidget("W1");
        XQGlobalData::globalData()->removeAllObjects();
    }

    // A page of the widget whose start script is `body` (with `window.log` for its records).
    void start(const std::string& body)
    {
        // The log array is created outside the start handler, so it exists before the body pushes
        // its first record and stays reachable from later scripts. Each start loads a page anew,
        // so records of an earlier page do not carry over.
        load("window.log = [];\npage.onStart(function () {\n" + body + "\n});");
        // A failed ASSERT returns from this helper only, and the calling test goes on. The first
        // exception is read just on failure, when the list is known to hold one.
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    }
    // The script must answer with a string; for other types use eval and compare the value.
    std::string text(const std::string& script) { return eval(script).get<std::string>(); }
    // JSON turns an undefined array entry into null, which would hide the difference between the
    // two. That is why scripts push the result of a comparison with undefined instead of the value
    // itself.
    std::string log() { return text("JSON.stringify(log)"); }
    // Answers null until a page, and with it the widget, has been made. Without a domain it is the
    // store of the widget's own local pages; with a host name it is the store kept for pages of
    // that host.
    std::shared_ptr<XQPreference> localStore(const std::optional<std::string>& domain = std::nullopt)
    {
        return m_widget ? XQStorageManager::sharedManager().storageForWidget(m_widget, domain) : nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// $storage

// A page file that counts its visits in local storage.
constexpr const char* visitCounter
    = "page.onStart(function () {\n"
      "  var storage = document.createElement('$storage');\n"
      "  window.before = storage.call('getItem', { key: 'visits' });\n"
      "  storage.call('setItem', { key: 'visits', value: (before || 0) + 1 });\n"
      "});";

TEST_F(QNTScriptObjectsTest, LocalStorageKeepsValuesAcrossReloadAndRestart)
{
    // The counter is traced over three loads: the first finds nothing and writes 1, the reload
    // finds 1 and writes 2, and the load after the restart finds 2.
    makePage();
    std::string file = widgetFile("counter.qnt");
    ASSERT_TRUE(xqtest::writeFiles(m_widget->folderPath(), { { "counter.qnt", visitCounter } }));
    m_page->loadRequest(web::URLRequest("file://" + file));
    m_clock.drain();
    // eval hands back a script's undefined as the string "<undefined>", so a missing item can be
    // told from a stored null.
    EXPECT_EQ(eval("before"), base::Value("<undefined>"));

    m_page->reload();
    m_clock.drain();
    EXPECT_EQ(eval("before"), 1);

    // The program ends (its stores written) and starts again: a new page of the same widget on
    // the same sandbox reads the file.
    auto store = localStore();
    ASSERT_TRUE(store);
    // The file is read right below, so the write of the second visit has to be finished by now.
    ASSERT_TRUE(store->waitUntilSynchronized());
    auto written = base::FileUtils::readText(store->path());
    ASSERT_TRUE(written);
    EXPECT_NE((*written).find("visits"), std::string::npos);
    EXPECT_NE(store->path().find("storage_W1_local.plist"), std::string::npos);
    m_page.reset();
    // Without dropping the stores, the new page could be answered from memory and the last check
    // would not prove that the file was read.
    XQStorageManager::sharedManager().dropStoresOfWidget("W1");
    makePage();
    m_page->loadRequest(web::URLRequest("file://" + file));
    m_clock.drain();
    EXPECT_EQ(eval("before"), 2);
}

TEST_F(QNTScriptObjectsTest, LocalStorageMethodsAndKeys)
{
    // The number 1 and the string '1' name the same key. A function value and a missing key store
    // nothing, so the sorted keys are just "1" and "obj". The second object of type 'local' shares
    // the store: it reads 2.5 from the first one's item, and its clear empties the keys the first
    // one sees. An unknown method answers undefined.
    start("var s = document.createElement('$storage');\n"
          "log.push(s.getAttribute('keys'));\n"
          "s.call('setItem', { key: 1, value: 'a' });\n"
          "log.push(s.call('getItem', { key: '1' }));\n"
          "s.call('setItem', { key: 'obj', value: { list: [1, 'x', true, null], n: 2.5 } });\n"
          "log.push(s.call('getItem', { key: 'obj' }));\n"
          "s.call('setItem', { key: 'fn', value: function () {} });\n"
          "s.call('setItem', { value: 'no key' });\n"
          "log.push(s.call('getItem', { key: 'fn' }) === undefined, s.call('getItem', {}) === undefined);\n"
          "log.push(s.getAttribute('keys').sort());\n"
          "s.call('removeItem', { key: '1' });\n"
          "log.push(s.getAttribute('keys'));\n"
          "var other = document.createElement('$storage', { type: 'local' });\n"
          "log.push(other.call('getItem', { key: 'obj' }).n);\n"
          "other.call('clear');\n"
          "log.push(s.getAttribute('keys'), s.call('nothing', {}) === undefined);");
    // The entries stand in the order of the pushes; the two trues in the middle come from one push
    // with two arguments.
    EXPECT_EQ(
        log(), R"([[],"a",{"list":[1,"x",true,null],"n":2.5},true,true,["1","obj"],["obj"],2.5,[],true])");
}

TEST_F(QNTScriptObjectsTest, SessionStorageIsTheProcessGlobalData)
{
    // Set before the page loads, so the page's read shows that engine values reach it; the read of
    // "page" further down proves the other direction.
    XQGlobalData::globalData()->setObject(XQValue(base::Value("from the engine")), "engine");
    // The last line asks an object without a type for the key just stored in the session. It finds
    // nothing, since the default is local storage.
    start("var s = document.createElement('$storage', { type: 'session' });\n"
          "log.push(s.call('getItem', { key: 'engine' }));\n"
          "s.call('setItem', { key: 'page', value: [1, 2] });\n"
          "log.push(document.createElement('$storage').call('getItem', { key: 'page' }) === undefined);");
    EXPECT_EQ(log(), R"(["from the engine",true])");
    XQValue held = XQGlobalData::globalData()->objectForKey("page");
    const base::Value* stored = held.value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, base::Value::parse("[1,2]"));
    // Another page (of any widget) sees it.
    m_page.reset();
    // The first page is gone by now, so the array can only come from the process-wide data, not
    // from anything the page held.
    start("log.push(document.createElement('$storage', { type: 'session' }).call('getItem', { key: 'page' "
          "}));");
    EXPECT_EQ(log(), "[[1,2]]");
}

TEST_F(QNTScriptObjectsTest, RemotePagesStoreUnderTheirHost)
{
    makePage();
    // The base URL given with the markup makes this a remote page; its host, shop.example, picks
    // the store and becomes part of the file name.
    m_page->loadHTMLString(
        "page.onStart(function () {\n"
        "  document.createElement('$storage').call('setItem', { key: 'k', value: 'remote' });\n"
        "});",
        "https://shop.example/index.qnt");
    m_clock.drain();
    auto remote = localStore("shop.example");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->objectForKey("k"), base::Value("remote"));
    EXPECT_NE(remote->path().find("storage_W1_shop.example.plist"), std::string::npos);

    // A page loaded by start belongs to the widget itself and uses the local store, so the item of
    // the remote host stays out of its sight.
    start("log.push(document.createElement('$storage').call('getItem', { key: 'k' }) === undefined);");
    EXPECT_EQ(log(), "[true]");
}

// ---------------------------------------------------------------------------------------------
// $timer

TEST_F(QNTScriptObjectsTest, TimersFireOnTheLoopClockInOrder)
{
    // Delays are milliseconds while the clock advances in seconds, and a delay or repeat may be
    // given as text. Of the four timers, 'never' is not started and 'gone' is destroyed before it
    // is due, so neither may appear in the log. The second start of 'once' answers undefined and
    // must not add a second run.
    start("function timer(name, attributes, started) {\n"
          "  var t = document.createElement('$timer', attributes);\n"
          "  t.addEventListener('run', function (e) { log.push(name + ':' + "
          "Object.keys(e).sort().join('+')); });\n"
          "  if (started) t.call('start');\n"
          "  return t;\n"
          "}\n"
          "window.once = timer('once', { delay: 1000 }, true);\n"
          "window.every = timer('every', { delay: '400', repeat: true }, true);\n"
          "window.never = timer('never', { delay: 100 }, false);\n"
          "window.gone = timer('gone', { delay: 200 }, true);\n"
          "gone.destroy();\n"
          "window.answer = once.call('start');");
    EXPECT_EQ(eval("answer === undefined"), true);
    // The method list of the bridge object spells the stopping method "cancle", and page scripts
    // must call it by that very name.
    EXPECT_EQ(text("JSON.stringify(once.getAttribute('bridge-object').methods.map(function (m) {\n"
                   "  return m.name; }).sort())"),
        R"(["cancle","start"])");
    // At 0.99 s the repeating timer has run at 400 and 800 ms, while the single one is still 10 ms
    // away.
    m_clock.advance(0.99);
    EXPECT_EQ(log(), R"(["every:currentTarget+target","every:currentTarget+target"])");
    eval("log = []");
    // The clock passes 1000 ms and reaches 1.01 s: the single timer runs, and the next repeat is
    // not due before 1200 ms.
    m_clock.advance(0.02);
    EXPECT_EQ(log(), R"(["once:currentTarget+target"])");
    m_clock.advance(0.2);
    EXPECT_EQ(log(), R"(["once:currentTarget+target","every:currentTarget+target"])");

    // Cancelling is final, so the start after it does not revive the repeating timer. A single
    // timer that has fired cannot be started again either. Five seconds would otherwise hold a
    // dozen repeats.
    eval("log = []; every.call('cancle'); every.call('start'); once.call('start')");
    m_clock.advance(5);
    EXPECT_EQ(log(), "[]");
}

TEST_F(QNTScriptObjectsTest, TimerStartedLateFiresAtOnceThenOnItsCreationBeat)
{
    // Neither timer is started here. The delay counts from the creation at time 0, not from the
    // later call of start.
    start("window.late = document.createElement('$timer', { delay: 1000 });\n"
          "late.addEventListener('run', function () { log.push('late'); });\n"
          "window.beat = document.createElement('$timer', { delay: 1000, repeat: 'true' });\n"
          "beat.addEventListener('run', function () { log.push('beat'); });");
    m_clock.advance(2.5);
    EXPECT_EQ(log(), "[]");
    // At 2.5 s both delays of 1000 ms have long passed, so each timer runs once at the next step.
    // The missed beats at 1 and 2 s are not made up for.
    eval("late.call('start'); beat.call('start')");
    m_clock.advance(0.01);
    EXPECT_EQ(log(), R"(["late","beat"])");
    // The next beats fall on whole seconds after the creation: 3 and 4.
    m_clock.advance(0.48);
    EXPECT_EQ(log(), R"(["late","beat"])");
    m_clock.advance(0.02);
    EXPECT_EQ(log(), R"(["late","beat","beat"])");
    m_clock.advance(1);
    EXPECT_EQ(log(), R"(["late","beat","beat","beat"])");
    // A page that goes away stops its timers.
    m_page.reset();
    // The clock runs from 4.01 to 7.01 s, over the times where beats 5, 6 and 7 would have fallen,
    // with the page already destroyed.
    m_clock.advance(3);
}

// A repeating timer fires at most once per shortest repeat, whatever delay the page gives; a
// single timer of delay 0 fires at the loop's next turn; the page's own timers go on.
TEST_F(QNTScriptObjectsTest, TimerDelaysAreReadAsDurationsAndRepeatsKeepTheShortestApart)
{
    // The delays fall into two groups. Zero, negative, NaN and both infinities repeat at the
    // shortest allowed distance. The finite giants are cut to the longest duration: 1e39 lies
    // beyond a float, 1e300 still fits a double, and 1e19 given as text lies beyond a signed
    // 64-bit integer. The timers are kept on window so that a later script can cancel them.
    start("window.runs = {};\n"
          "[['zero', 0], ['nan', NaN], ['infinite', Infinity], ['negativeInfinite', -Infinity],\n"
          " ['negative', -1], ['huge', 1e39], ['huger', 1e300], ['text', '1e19']].forEach(function (c) {\n"
          "  runs[c[0]] = 0;\n"
          "  var t = document.createElement('$timer', { delay: c[1], repeat: true });\n"
          "  t.addEventListener('run', function () { runs[c[0]]++; });\n"
          "  t.call('start');\n"
          "  window['timer_' + c[0]] = t;\n"
          "});\n"
          "runs.once = 0;\n"
          "window.once = document.createElement('$timer', { delay: 0 });\n"
          "once.addEventListener('run', function () { runs.once++; });\n"
          "once.call('start');\n"
          "runs.beat = 0;\n"
          "window.beat = document.createElement('$timer', { delay: 100, repeat: true });\n"
          "beat.addEventListener('run', function () { runs.beat++; });\n"
          "beat.call('start');");
    m_clock.advance(0.001);
    EXPECT_EQ(eval("runs.once"), 1) << "a single timer of delay 0 fires at the next turn";
    // Together with the first step this makes exactly one second, the span the counts below are
    // measured over.
    m_clock.advance(0.999);
    base::Value runs = eval("runs");
    // The number of shortest repeats that fit into one second. The counts may stay up to two below
    // it but never go above it.
    int most = static_cast<int>(1000 / base::limits::minRepeatMilliseconds);
    for (const char* name : { "zero", "nan", "infinite", "negativeInfinite", "negative" }) {
        SCOPED_TRACE(name);
        int count = runs[name].get<int>();
        EXPECT_LE(count, most);
        EXPECT_GE(count, most - 2) << "it still repeats";
    }
    // Delays past the longest duration wait the longest duration.
    for (const char* name : { "huge", "huger", "text" })
        EXPECT_EQ(runs[name], 0) << name;
    EXPECT_EQ(runs["once"], 1);
    // Runs at 100, 200 and so on up to 1000 ms, the last one falling on the very end of the
    // second.
    EXPECT_EQ(runs["beat"], 10) << "the page's other timers keep their beat";
    // The shortest repeats are stopped before the long jump, which would otherwise run them over
    // the whole longest duration.
    eval("['zero', 'nan', 'infinite', 'negativeInfinite', 'negative'].forEach(function (name) {\n"
         "  window['timer_' + name].call('cancle'); });");
    // The limit is in milliseconds and the clock takes seconds. One second has already passed, so
    // the long timers are past their first run but far from the second, which is why their counts
    // are exactly 1.
    m_clock.advance(base::limits::maxDurationMilliseconds / 1000);
    EXPECT_EQ(eval("runs.huge"), 1);
    EXPECT_EQ(eval("runs.text"), 1);
}

// ---------------------------------------------------------------------------------------------
// $navigator

TEST_F(QNTScriptObjectsTest, NavigatorAnswersTheDeviceAndApplication)
{
    // Set before the page is made; the object has to report this string as its userAgent.
    base::UserDefaults::standard().setString("TestAgent/1.0", "UserAgent");
    // 'custom' is not a device fact: an attribute given at creation must stay readable next to the
    // answers of the object.
    start("var n = document.createElement('$navigator', { custom: 'kept' });\n"
          "window.facts = {};\n"
          "['userAgent', 'appCodeName', 'product', 'appName', 'appVersion', 'language', 'languages',\n"
          " 'platform', 'oscpu', 'system', 'vendor', 'brand', 'model', 'custom']\n"
          "  .forEach(function (name) { facts[name] = n.getAttribute(name); });");
    base::Value facts = eval("facts");
    const ui::DeviceProfile& profile = ui::Screen::main().profile();
    std::string system = profile.systemName + " " + XQAppUtils::getSystemVersion();
    auto languages = base::Locale::preferredLanguages();
    // front() on an empty list is undefined behaviour, so the test stops here when no language is
    // reported.
    ASSERT_FALSE(languages.empty());
    struct Fact {
        const char* name;
        base::Value expected;
    };
    // An application without a name or version is expected as null. "brand" is compared with the
    // model in the screen's profile, while "model" comes from XQAppUtils, so the two need not be
    // equal.
    std::vector<Fact> expected {
        { "userAgent", "TestAgent/1.0" },
        { "appCodeName", "Tessaryn" },
        { "product", "Tessaryn" },
        { "appName", XQAppUtils::getAppName() ? base::Value(*XQAppUtils::getAppName()) : base::Value() },
        { "appVersion",
            XQAppUtils::getAppVersion() ? base::Value(*XQAppUtils::getAppVersion()) : base::Value() },
        { "language", languages.front() },
        { "languages", base::Value(languages) },
        { "platform", "ios" },
        { "oscpu", system },
        { "system", system },
        { "vendor", "Apple inc." },
        { "brand", profile.model },
        { "model", XQAppUtils::getModel() },
        { "custom", "kept" },
    };
    // A name absent from the facts reads as null through the fallback, which matches the null
    // expected for a missing application name or version.
    for (const auto& fact : expected)
        EXPECT_EQ(facts.value(fact.name, base::Value()), fact.expected) << fact.name;
}

// ---------------------------------------------------------------------------------------------
// $textcodec

TEST_F(QNTScriptObjectsTest, TextCodecRoundTripsEveryEncoding)
{
    // trip encodes a text and decodes the resulting buffer with the same encoding, answering the
    // bytes in hex and the text that came back. hex pads each byte to two digits, so 0x0a gives
    // "0a", and names a result that is no ArrayBuffer instead of throwing.
    start("window.codec = document.createElement('$textcodec');\n"
          "window.hex = function (buffer) {\n"
          "  if (!(buffer instanceof ArrayBuffer)) return 'not a buffer';\n"
          "  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {\n"
          "    return (b < 16 ? '0' : '') + b.toString(16); }).join('');\n"
          "};\n"
          "window.trip = function (text, encoding) {\n"
          "  var buffer = codec.call('encode', { text: text, encoding: encoding });\n"
          "  return [hex(buffer), codec.call('decode', { data: buffer, encoding: encoding })];\n"
          "};");
    struct Case {
        const char* encoding;
        const char* text;
        const char* bytes;
    };
    // The bytes are checked as well as the round trip, since an encoder and decoder wrong in the
    // same way would still agree. For example 中 is U+4E2D: e4b8ad in UTF-8, 2d4e in utf-16le and
    // 4e2d in utf-16be. Plain "utf-16" and "utf-32" write little-endian without a byte order mark.
    const std::vector<Case> cases {
        { "utf-8", "é中", "c3a9e4b8ad" },
        { "UTF-8", "abc", "616263" },
        { "iso-8859-1", "é", "e9" },
        { "ISO_8859-1", "é", "e9" },
        { "latin1", "é", "e9" },
        { "gbk", "中文", "d6d0cec4" },
        { "gb2312", "中文", "d6d0cec4" },
        { "gb18030", "中文€", "d6d0cec4a2e3" },
        { "big5", "中文", "a4a4a4e5" },
        { "shift_jis", "日本", "93fa967b" },
        { "euc-jp", "日本", "c6fccbdc" },
        { "euc-kr", "한국", "c7d1b1b9" },
        { "windows-1252", "€", "80" },
        { "koi8-r", "Привет", "f0d2c9d7c5d4" },
        { "us-ascii", "plain", "706c61696e" },
        { "utf-16le", "A中", "41002d4e" },
        { "utf-16be", "A中",
            "0041"
            "4e2d" },
        { "utf-16", "A中", "41002d4e" },
        { "utf-32", "A", "41000000" },
        // Names no character set bears: UTF-8.
        { "no-such-set", "é", "c3a9" },
        { "utf-8//TRANSLIT", "é", "c3a9" },
        { "", "é", "c3a9" },
    };
    for (const auto& c : cases) {
        // toJSON adds the quotes and escapes, so that text and encoding can stand as literals in
        // the script.
        base::Value answer
            = eval(std::string("trip(") + base::toJSON(c.text) + ", " + base::toJSON(c.encoding) + ")");
        EXPECT_EQ(answer, base::Value::array({ c.bytes, c.text })) << c.encoding;
    }
    // Without an encoding: UTF-8.
    EXPECT_EQ(text("hex(codec.call('encode', { text: 'é' }))"), "c3a9");
    // A number is taken as its decimal text: 12 becomes the characters 1 and 2, bytes 31 and 32.
    EXPECT_EQ(text("hex(codec.call('encode', { text: 12 }))"), "3132");
}

TEST_F(QNTScriptObjectsTest, TextCodecRefusals)
{
    // Failures show in three ways. Encoding gives an empty buffer when the text is missing or has
    // a character the set lacks, as € in iso-8859-1. Decoding gives undefined for broken bytes,
    // such as the lone gbk lead byte d6, but an empty string for data that is no ArrayBuffer,
    // including a typed array. A byte order mark selects the byte order of "utf-16" and is left
    // out of the text, so both marked buffers read "A".
    start("window.codec = document.createElement('$textcodec');\n"
          "function bytes(list) { return new Uint8Array(list).buffer; }\n"
          "log.push(codec.call('encode', { text: '€', encoding: 'iso-8859-1' }).byteLength);\n"
          "log.push(codec.call('encode', { encoding: 'utf-8' }).byteLength);\n"
          "log.push(codec.call('decode', { data: bytes([0xff]), encoding: 'utf-8' }) === undefined);\n"
          "log.push(codec.call('decode', { data: bytes([0xd6]), encoding: 'gbk' }) === undefined);\n"
          "log.push(codec.call('decode', { data: new Uint8Array([0x41]), encoding: 'utf-8' }));\n"
          "log.push(codec.call('decode', { data: 'AB' }));\n"
          "log.push(codec.call('decode', { data: bytes([]) }));\n"
          "log.push(codec.call('decode', { data: bytes([0xff, 0xfe, 0x41, 0x00]), encoding: 'utf-16' }));\n"
          "log.push(codec.call('decode', { data: bytes([0xfe, 0xff, 0x00, 0x41]), encoding: 'utf-16' }));\n"
          "log.push(codec.call('other', {}) === undefined);");
    EXPECT_EQ(log(), R"([0,0,true,true,"","","","A","A",true])");
}

// ---------------------------------------------------------------------------------------------
// $websocket

class QNTWebSocketObjectTest : public QNTScriptObjectsTest {
protected:
    // Opens "$websocket" on `url` as `window.ws`, every event written to `log` as
    // [name, keys, data description, code, reason, wasClean].
    void connect(const std::string& url)
    {
        // The listeners are added in the same script that creates the object. A field the event
        // lacks is recorded as null; the last entry, index 5, is the event's message, and wasClean
        // shows only among the joined keys. Binary data is logged by its length, and the buffer
        // itself goes to received for a later look at the bytes.
        start("window.ws = document.createElement('$websocket', { url: " + base::toJSON(url)
            + ", protocol: ['chat'] });\n"
              "window.received = [];\n"
              "['$open', '$message', '$error', '$close'].forEach(function (name) {\n"
              "  ws.addEventListener(name, function (e) {\n"
              "    var data = e.data instanceof ArrayBuffer ? 'buffer:' + e.data.byteLength : e.data;\n"
              "    if (e.data instanceof ArrayBuffer) received.push(e.data);\n"
              "    var keys = Object.keys(e).filter(function (k) { return k !== 'target' && k !== "
              "'currentTarget'; });\n"
              "    log.push([name, keys.sort().join('+'), data === undefined ? null : data,\n"
              "              e.code === undefined ? null : e.code, e.reason === undefined ? null : "
              "e.reason,\n"
              "              e.message === undefined ? null : e.message]);\n"
              "  });\n"
              "});");
    }
    size_t logLength() { return eval("log.length").get<size_t>(); }
    // Is satisfied by more records than asked for, so a test that needs an exact count must
    // compare the log afterwards. The count runs from the last time the script emptied the log.
    bool waitForLog(size_t length)
    {
        return waitFor([&] { return logLength() >= length; });
    }

    // As a member of the derived fixture, the server is destroyed before the base fixture's
    // destructor runs, which is where the stores are dropped.
    xqtest::WebSocketTestServer m_server;
};

TEST_F(QNTWebSocketObjectTest, ExchangesTextAndBinaryAndCloses)
{
    ASSERT_TRUE(m_server.isListening());
    connect(m_server.url());
    // No message may be sent before "$open" is logged, so the test waits for this first record.
    // Its keys are empty because the event brings nothing beyond its targets.
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log(), R"([["$open","",null,null,null,null]])");
    ASSERT_EQ(m_server.handshakes().size(), 1u);
    EXPECT_EQ(m_server.handshakes()[0].headers.value("Sec-WebSocket-Protocol").value_or(""), "chat");

    // A 200 KiB binary message both ways, as an ArrayBuffer that owns its bytes.
    eval("log = []; ws.call('send', { data: 'hello' });\n"
         "var big = new Uint8Array(200 * 1024);\n"
         "for (var i = 0; i < big.length; i++) big[i] = (i * 7) & 0xff;\n"
         "ws.call('send', { data: big.buffer });\n"
         "ws.call('send', { data: new Uint8Array([1, 2, 3]) });");
    ASSERT_TRUE(waitForLog(3)) << log() << " server: " << m_server.messages().size();
    EXPECT_EQ(log(),
        R"([["$message","data","hello",null,null,null],["$message","data","buffer:204800",null,null,null],)"
        R"(["$message","data","buffer:0",null,null,null]])");
    // Answers the index of the first wrong byte, or -1 when the whole pattern matches, so a
    // failure tells where the data went astray. The buffer is read in a later script than its
    // event, which shows that its bytes outlast the event.
    EXPECT_EQ(eval("(function () { var b = new Uint8Array(received[0]);\n"
                   "  for (var i = 0; i < b.length; i++) if (b[i] !== ((i * 7) & 0xff)) return i;\n"
                   "  return -1; })()"),
        -1);
    // The server's own record tells a fault in sending from one in receiving, which the echo alone
    // cannot do.
    ASSERT_EQ(m_server.messages().size(), 3u);
    EXPECT_FALSE(m_server.messages()[0].binary);
    EXPECT_EQ(m_server.messages()[0].text(), "hello");
    EXPECT_TRUE(m_server.messages()[1].binary);
    EXPECT_EQ(m_server.messages()[1].data.size(), 200u * 1024);
    EXPECT_EQ(m_server.messages()[2].data.size(), 0u);

    // A code no close frame may carry is refused and the connection stays.
    eval("log = []; ws.call('close', { code: 0 })");
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(text("log[0][0]"), "$error");
    EXPECT_FALSE(text("log[0][5]").empty());
    // The echo proves that the refused close left the connection usable.
    eval("log = []; ws.call('send', { data: 'still here' })");
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(text("log[0][2]"), "still here");

    eval("log = []; ws.call('close', { code: 4000, reason: 'bye' })");
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log(), R"([["$close","code+reason+wasClean",null,4000,"bye",null]])");
    // The "$close" event alone could repeat the page's own arguments; the server's record shows
    // that code and reason really crossed the connection.
    EXPECT_EQ(m_server.lastClientCloseCode(), 4000);
    EXPECT_EQ(m_server.lastClientCloseReason(), "bye");
}

TEST_F(QNTWebSocketObjectTest, ServerCloseAndDefaultClose)
{
    connect(m_server.url());
    ASSERT_TRUE(waitForLog(1));
    // This text makes the test server close the connection itself, with code 4001 and reason
    // "done", instead of echoing it.
    eval("log = []; ws.call('send', { data: 'close:4001:done' })");
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log(), R"([["$close","code+reason+wasClean",null,4001,"done",null]])");
    // Sending after the close does not throw; it just answers undefined.
    EXPECT_EQ(eval("ws.call('send', { data: 'late' })"), base::Value("<undefined>"));

    // "close" without parameters: 1000 and no reason.
    m_page.reset();
    connect(m_server.url());
    ASSERT_TRUE(waitForLog(1));
    eval("log = []; ws.call('close')");
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(text("log[0][0]"), "$close");
    EXPECT_EQ(eval("log[0][3]"), 1000);
    EXPECT_EQ(m_server.lastClientCloseCode(), 1000);
    EXPECT_EQ(m_server.lastClientCloseReason(), "");
}

TEST_F(QNTWebSocketObjectTest, DestroyingClosesWithoutEvents)
{
    connect(m_server.url());
    ASSERT_TRUE(waitForLog(1));
    ASSERT_EQ(m_server.openConnections(), 1u);
    eval("log = []; ws.destroy()");
    // Destroying the object still has to send a close frame, with code 1000, though the page hears
    // nothing of it.
    ASSERT_TRUE(waitFor([&] { return m_server.lastClientCloseCode() == 1000; }));
    // An absence can only be checked after some time, so a stray "$close" gets the chance to
    // arrive before the log is read.
    xqtest::runFor(0.2);
    EXPECT_EQ(log(), "[]");
}

TEST_F(QNTWebSocketObjectTest, RefusedAddressesAndNoAddress)
{
    // An address that names no server, and a server that refuses the upgrade: "$error" with the
    // connection's description, and nothing else.
    for (const std::string& url : { std::string("no address at all"), m_server.url("/nowhere") }) {
        m_page.reset();
        connect(url);
        ASSERT_TRUE(waitForLog(1)) << url;
        EXPECT_EQ(text("log[0][0]"), "$error") << url;
        EXPECT_EQ(text("log[0][1]"), "message") << url;
        EXPECT_FALSE(text("log[0][5]").empty()) << url;
        xqtest::runFor(0.1);
        // waitForLog would also accept a second record, so the exact count is checked after a
        // pause. It would catch a "$close" following the "$error".
        EXPECT_EQ(logLength(), 1u) << url;
    }
    EXPECT_EQ(m_server.openConnections(), 0u);

    // Without "url": no connection, no event, "send" and "close" change nothing.
    m_page.reset();
    // Here the methods are called on an object that never had a connection; an "$error" from
    // either call would land in the log.
    start("window.ws = document.createElement('$websocket');\n"
          "ws.addEventListener('$error', function () { log.push('error'); });\n"
          "ws.call('send', { data: 'x' }); ws.call('close', { code: 1000 });");
    xqtest::runFor(0.1);
    EXPECT_EQ(log(), "[]");
}

} // namespace
