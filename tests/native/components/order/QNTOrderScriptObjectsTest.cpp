// The script objects without a view ($timer, $textcodec, $storage, $navigator) give the page the
// same answers and events in every order of its calls. They read their attributes once, at
// creation: every order gives them there.

#include "tests/native/components/order/OrderPageTest.h"
#include "tests/support/WebSocketTestServer.h"

namespace {

class ScriptObjectsOrderTest : public xqtest::OrderPageTest { };

} // namespace

TEST_F(ScriptObjectsOrderTest, ARepeatingTimer)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "$timer";
    scenario.loadAttributes = "{ delay: 200, repeat: 'true' }";
    scenario.method = "start";
    scenario.listen = { "run" };
    // Stopped after its fourth run.
    scenario.script = "var runs = 0; el.addEventListener('run', function () {"
                      " if (++runs === 4) answer('stopped', el.call('cancle')); });";
    scenario.settle = 1.5;
    expectOrdersAgree(scenario);
}

TEST_F(ScriptObjectsOrderTest, ATextCodec)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "$textcodec";
    scenario.method = "decode";
    scenario.params = "{ data: new Uint8Array([0xc3, 0xa9, 0x41]).buffer }";
    scenario.then = "answer('latin', Array.from(new Uint8Array(el.call('encode', { text: 'é',"
                    " encoding: 'iso-8859-1' }))));";
    scenario.script = "answer('utf-8', Array.from(new Uint8Array(el.call('encode', { text: 'é' }))));"
                      "answer('invalid', el.call('decode', { data: new Uint8Array([0xff]).buffer }));";
    expectOrdersAgree(scenario);
}

TEST_F(ScriptObjectsOrderTest, AStorageAndANavigator)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "$storage";
    scenario.loadAttributes = "{ type: 'session' }";
    scenario.method = "setItem";
    scenario.params = "{ key: 'order', value: 'kept' }";
    scenario.then = "answer('got', el.call('getItem', { key: 'order' }));";
    scenario.script = "answer('again', el.call('getItem', { key: 'order' }));"
                      "var nav = make('$navigator', {});"
                      "answer('navigator', [nav.getAttribute('platform'), nav.getAttribute('vendor')]);"
                      "el.call('removeItem', { key: 'order' });"
                      "answer('removed', el.call('getItem', { key: 'order' }) === undefined);";
    expectOrdersAgree(scenario);
}

// An image bitmap taken from a canvas the page drew on before it loads.
TEST_F(ScriptObjectsOrderTest, AnImageBitmapOfACanvas)
{
    GTEST_SKIP() << "known difference (canvas and image bitmap): a canvas drawn and flushed before "
                    "contentLoaded gives \"loadCanvas\" no picture after contentLoaded (onError {}, as "
                    "for a canvas never drawn on), while a \"loadCanvas\" made before contentLoaded "
                    "loads a blank 300 x 150 picture (the canvas's size before its width and height apply)";
    xqtest::OrderScenario scenario;
    scenario.tag = "$imagebitmap";
    scenario.host = "var cv = make('canvas', { id: 'cv', width: 40, height: 20, style: 'width: 40px; height: "
                    "20px' });\n"
                    "body.appendChild(cv);\n"
                    "var ctx = cv.getContext('2d'); ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 40, 20); "
                    "ctx.flush();";
    scenario.method = "loadCanvas";
    scenario.params = "{ image: els.cv.ref, onSuccess: function (size) { answer('loaded', size); },"
                      " onError: function (error) { answer('failed', error); } }";
    scenario.script = "el.call('loadCanvas', { image: els.cv.ref, onSuccess: function (size) {"
                      " answer('loaded later', size); }, onError: function (error) { answer('failed later', "
                      "error); } });";
    expectOrdersAgree(scenario);
}

// A socket to the loopback echo server: on "$open" the page sends a text, on its echo it closes.
// Its events come from the network, in real time: the page's own listeners, put on as it is made in
// every order, note them among the answers, and the snapshot waits for the close.
TEST_F(ScriptObjectsOrderTest, AWebSocketToAnEchoServer)
{
    xqtest::WebSocketTestServer server;
    ASSERT_TRUE(server.isListening());
    xqtest::OrderScenario scenario;
    scenario.tag = "$websocket";
    scenario.loadAttributes = "{ url: " + base::toJSON(server.url()) + " }";
    scenario.children
        = "el.addEventListener('$open', function () { answer('open');"
          " el.call('send', { data: 'hello' }); });\n"
          "el.addEventListener('$message', function (e) { answer('message', e.data);"
          " el.call('close', { code: 4000, reason: 'done' }); });\n"
          "el.addEventListener('$close', function (e) { answer('closed', [e.code, e.reason]); });\n"
          "el.addEventListener('$error', function (e) { answer('error', e.message); });";
    scenario.ready = [](xqtest::OrderPageTest& test) {
        return test.eval("answers.some(function (a) { return a[0] === 'closed' || a[0] === 'error'; })")
            == base::Value(true);
    };
    expectOrdersAgree(scenario);
}
