// Typed arrays and ArrayBuffers a native page hands the canvas and the script objects cross as
// bytes: a 600 x 600 putImageData comes back from getImageData byte for byte, and the script
// objects take large views and buffers at once, answering as for small ones.

#include "platform/base/RunLoop.h"
#include "tests/native/components/ComponentPageTest.h"

#include <string>

namespace {

class QNTCanvasBytesTest : public xqtest::ComponentPageTest { };

// Every one of the 360,000 pixels (premultiplied: no colour above its alpha, transparent ones
// included) put by the framework's context reads back exactly, and a block put at an offset lands
// there, clipped by the canvas's edge.
TEST_F(QNTCanvasBytesTest, PutImageDataRoundTripsEveryByte)
{
    loadBody("var canvas = document.createElement('canvas', { id: 'c', width: 600, height: 600 });\n"
             "body.appendChild(canvas); window.els.ctx = canvas.getContext('2d');");
    frame();
    EXPECT_EQ(eval("var ctx = els.ctx, image = ctx.createImageData(600, 600), data = image.data;\n"
                   "for (var i = 0; i < data.length; i += 4) {\n"
                   "  var a = (i * 7 + 13) % 256;\n"
                   "  data[i] = (i * 31) % (a + 1); data[i + 1] = (i >> 5) % (a + 1);\n"
                   "  data[i + 2] = (i >> 11) % (a + 1); data[i + 3] = a; }\n"
                   "ctx.putImageData(image, 0, 0);\n"
                   "var back = ctx.getImageData(0, 0, 600, 600).data, differing = 0;\n"
                   "for (var j = 0; j < data.length; j++) if (back[j] !== data[j]) differing++;\n"
                   "[back.length, differing]"),
        (base::Value { 1440000, 0 }));
    // An opaque 2 x 2 block at (599, 0): its left column lands in the canvas's last column.
    EXPECT_EQ(eval("var block = ctx.createImageData(2, 2);\n"
                   "block.data.set([1, 2, 3, 255, 5, 6, 7, 255, 9, 10, 11, 255, 13, 14, 15, 255]);\n"
                   "ctx.putImageData(block, 599, 0);\n"
                   "Array.from(ctx.getImageData(598, 0, 2, 2).data)"),
        eval("var old = Array.from(data.subarray((598) * 4, 599 * 4));\n"
             "var below = Array.from(data.subarray((600 + 598) * 4, (600 + 599) * 4));\n"
             "old.concat([1, 2, 3, 255]).concat(below).concat([9, 10, 11, 255])"));
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// A large Uint8Array or ArrayBuffer given to the text codec and the image bitmap answers as a small
// one does: the codec decodes an ArrayBuffer and gives the empty text for a view; the bitmap refuses
// undecodable bytes of either kind through its error callback.
TEST_F(QNTCanvasBytesTest, ScriptObjectsTakeLargeBytesAtOnce)
{
    loadBody("window.els.codec = document.createElement('$textcodec', {});\n"
             "window.els.bitmap = document.createElement('$imagebitmap', {});");
    EXPECT_EQ(eval("var big = new Uint8Array(360000).fill(0x61);\n"
                   "var text = els.codec.call('decode', { data: big.buffer });\n"
                   "[text.length, text.slice(0, 3), els.codec.call('decode', { data: big })]"),
        (base::Value { 360000, "aaa", "" }));
    EXPECT_EQ(eval("window.answers = [];\n"
                   "['loadImageData', 'loadEncodedImage'].forEach(function (method) {\n"
                   "  els.bitmap.call(method, { image: method === 'loadImageData' ? big : big.buffer,\n"
                   "    onSuccess: function () { answers.push([method, 'ok']); },\n"
                   "    onError: function () { answers.push([method, 'error']); } }); });\n"
                   "answers.length"),
        base::Value(0));
    for (int i = 0; i < 200 && eval("answers.length") != 2; ++i) {
        base::RunLoop::main().runUntil([] { return false; }, 0.01);
        m_clock.advance(0.016);
    }
    EXPECT_EQ(eval("answers.sort()"),
        base::Value::array({ base::Value::array({ "loadEncodedImage", "error" }),
            base::Value::array({ "loadImageData", "error" }) }));
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

} // namespace
