// The canvas as a page author draws on it: a canvas never appended keeps its size and auto-flush,
// drawing made before contentLoaded stays, a resized canvas's state reads as it paints, text
// paints with a gradient, the text baseline follows the font set after it, and a font given with
// a family list or a quoted family keeps its size.

#include "native/core/QNTComponent.h"
#include "tests/native/components/ComponentPageTest.h"

#include <string>
#include <vector>

namespace {

// The page's helpers: ink(ctx, w, h) is the box [left, top, right, bottom] of the pixels with ink
// (alpha above 0), or null; pixel(ctx, x, y) is one pixel's bytes.
const char* const canvasStateHelpers = R"JS(
window.ink = function (ctx, w, h) {
    var data = ctx.getImageData(0, 0, w, h).data, box = null;
    for (var y = 0; y < h; y++) for (var x = 0; x < w; x++) {
        if (!data[(y * w + x) * 4 + 3]) continue;
        if (!box) box = [x, y, x, y];
        box[0] = Math.min(box[0], x); box[1] = Math.min(box[1], y);
        box[2] = Math.max(box[2], x); box[3] = Math.max(box[3], y);
    }
    return box;
};
window.pixel = function (ctx, x, y) { return Array.from(ctx.getImageData(x, y, 1, 1).data); };
window.makeCanvas = function (id, w, h) {
    var canvas = document.createElement('canvas', { id: id, width: w, height: h });
    els.body.appendChild(canvas);
    return canvas.getContext('2d');
};
)JS";

class QNTCanvasStateTest : public xqtest::ComponentPageTest {
protected:
    void loadCanvasStatePage(const std::string& build = {})
    {
        loadBody(std::string(canvasStateHelpers) + build, "width: 375px; height: 600px; align-items: flex-start");
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    }
};

// A 40 x 40 canvas kept off the tree draws at its own size, its drawing sent at a display frame
// as for a shown one; drawn into a shown canvas at 40 x 40 it fills that square.
TEST_F(QNTCanvasStateTest, ACanvasNeverAppendedKeepsItsSizeAndAutoFlush)
{
    loadCanvasStatePage("window.off = document.createElement('canvas', { width: 40, height: 40 });\n"
                        "window.offContext = off.getContext('2d');\n"
                        "window.shown = makeCanvas('shown', 100, 100);");
    frame();
    EXPECT_EQ(eval("[off.getAttribute('canvasw'), off.getAttribute('canvash')]"), (base::Value { 40.0, 40.0 }));
    eval("offContext.fillStyle = 'red'; offContext.fillRect(0, 0, 40, 40);");
    // Not flushed by hand: the canvas's display frame asks for it.
    frame();
    frame();
    eval("shown.drawImage(off, 0, 0, 40, 40);");
    frame();
    EXPECT_EQ(eval("[pixel(shown, 1, 1), pixel(shown, 38, 38), pixel(shown, 41, 41)]"),
        (base::Value { { 255, 0, 0, 255 }, { 255, 0, 0, 255 }, { 0, 0, 0, 0 } }));
    EXPECT_EQ(eval("ink(offContext, 40, 40)"), (base::Value { 0, 0, 39, 39 }));
}

// What a canvas draws keeps whatever the order of the drawing, the append and contentLoaded: the
// view, when it is made, does not take its size again and erase it.
TEST_F(QNTCanvasStateTest, DrawingBeforeTheViewIsMadeStays)
{
    struct DrawingOrder {
        const char* name;
        const char* beforeLoad;
        const char* afterLoad;
    };
    const std::vector<DrawingOrder> orders {
        { "drawn and sent before append", "var ctx = canvas.getContext('2d'); draw(ctx); ctx.flush(); append();", "" },
        { "appended, drawn and sent before contentLoaded", "append(); var ctx = canvas.getContext('2d'); draw(ctx); ctx.flush();", "" },
        { "drawn before, sent at the frame", "append(); draw(canvas.getContext('2d'));", "" },
        { "drawn after contentLoaded", "append();", "draw(els.canvas.getContext('2d'));" },
    };
    for (const DrawingOrder& order : orders) {
        SCOPED_TRACE(order.name);
        loadCanvasStatePage(std::string("var canvas = document.createElement('canvas', { id: 'c', width: 30, height: 20 });\n"
                                        "els.canvas = canvas;\n"
                                        "function append() { els.body.appendChild(canvas); }\n"
                                        "window.draw = function (ctx) { ctx.fillStyle = 'lime'; ctx.fillRect(0, 0, 30, 20); };\n")
            + order.beforeLoad);
        eval(order.afterLoad);
        frame();
        frame();
        EXPECT_EQ(eval("var c = els.canvas.getContext('2d'); [pixel(c, 0, 0), pixel(c, 29, 19), ink(c, 30, 20)]"),
            (base::Value { { 0, 255, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 29, 19 } }));
        EXPECT_EQ(component("c")->calculatedFrame().size, (ui::Size { 30, 20 }));
    }
}

// A resize starts the canvas over, state included: what the page reads is what shapes and text
// then paint, before and after the style is set again.
TEST_F(QNTCanvasStateTest, AResizedCanvasPaintsTheStateItReads)
{
    loadCanvasStatePage("window.ctx = makeCanvas('c', 60, 40); window.canvas = els.body.children[0];");
    frame();
    eval("ctx.fillStyle = 'red'; ctx.strokeStyle = 'blue'; ctx.font = '30px Inter'; ctx.fillRect(0, 0, 5, 5);"
         "ctx.save(); ctx.flush(); canvas.setAttribute('width', 80); 0");
    EXPECT_EQ(eval("[ctx.fillStyle, ctx.strokeStyle, ctx.font, pixel(ctx, 1, 1)]"),
        (base::Value { "#000000", "#000000", "10px sans-serif", { 0, 0, 0, 0 } }));
    // Black, both the rectangle and the text.
    eval("ctx.font = '30px Inter'; ctx.fillRect(0, 0, 10, 10); ctx.fillText('M', 20, 30); ctx.flush();");
    EXPECT_EQ(eval("var d = ctx.getImageData(20, 0, 40, 40).data, colours = {};\n"
                   "for (var i = 0; i < d.length; i += 4) if (d[i + 3] === 255) colours[d[i] + ',' + d[i + 1] + ',' + d[i + 2]] = 1;\n"
                   "[pixel(ctx, 5, 5), Object.keys(colours)]"),
        (base::Value { { 0, 0, 0, 255 }, { "0,0,0" } }));
    eval("ctx.clearRect(0, 0, 80, 40); ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 10, 10); ctx.fillText('M', 20, 30);"
         "ctx.restore(); ctx.flush();");
    EXPECT_EQ(eval("var d = ctx.getImageData(20, 0, 40, 40).data, colours = {};\n"
                   "for (var i = 0; i < d.length; i += 4) if (d[i + 3] === 255) colours[d[i] + ',' + d[i + 1] + ',' + d[i + 2]] = 1;\n"
                   "[ctx.fillStyle, pixel(ctx, 5, 5), Object.keys(colours)]"),
        (base::Value { "red", { 255, 0, 0, 255 }, { "255,0,0" } }));
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// Text filled with a gradient takes the gradient's colours where its glyphs lie: red on the left,
// blue on the right, nothing outside the glyphs.
TEST_F(QNTCanvasStateTest, FillTextPaintsAGradient)
{
    loadCanvasStatePage("window.ctx = makeCanvas('c', 200, 60);");
    frame();
    EXPECT_EQ(eval("var g = ctx.createLinearGradient(0, 0, 200, 0);"
                   "g.addColorStop(0, 'red'); g.addColorStop(1, 'blue');"
                   "ctx.fillStyle = g; ctx.font = '48px Inter'; ctx.fillText('MMMMMM', 0, 50);"
                   "var box = ink(ctx, 200, 60), d = ctx.getImageData(0, 0, 200, 60).data, left = 0, right = 0;\n"
                   "for (var y = 0; y < 60; y++) for (var x = 0; x < 200; x++) {\n"
                   "  var i = (y * 200 + x) * 4; if (d[i + 3] !== 255) continue;\n"
                   "  if (x < 40 && d[i] > 200 && d[i + 2] < 60) left++;\n"
                   "  if (x > box[2] - 20 && x > 120 && d[i + 2] > d[i]) right++; }\n"
                   "[box[1] > 5, box[2] > 120, left > 20, right > 20, pixel(ctx, 1, 1)]"),
        (base::Value { true, true, true, true, { 0, 0, 0, 0 } }));
}

// "top" puts the glyphs' top at y whether the font is set before or after the baseline: the
// baseline's offset follows the font current when the text is drawn.
TEST_F(QNTCanvasStateTest, TheTextBaselineFollowsTheCurrentFont)
{
    loadCanvasStatePage("window.a = makeCanvas('a', 120, 80); window.b = makeCanvas('b', 120, 80);"
                        "window.c = makeCanvas('c', 120, 80);");
    frame();
    eval("a.font = '40px Inter'; a.textBaseline = 'top'; a.fillText('H', 10, 5);"
         "b.textBaseline = 'top'; b.font = '40px Inter'; b.fillText('H', 10, 5);"
         "c.textBaseline = 'bottom'; c.font = '10px Inter'; c.font = '40px Inter'; c.fillText('H', 10, 75);");
    base::Value fontFirst = eval("ink(a, 120, 80)");
    ASSERT_TRUE(fontFirst.is_array());
    EXPECT_EQ(eval("ink(b, 120, 80)"), fontFirst);
    // The capital's top a little below y (the ascender holds some room above it), its foot well below.
    EXPECT_GE(fontFirst[1].get<int>(), 5);
    EXPECT_LE(fontFirst[1].get<int>(), 20);
    EXPECT_GE(fontFirst[3].get<int>(), 30);
    base::Value bottom = eval("ink(c, 120, 80)");
    ASSERT_TRUE(bottom.is_array());
    EXPECT_LE(bottom[3].get<int>(), 75);
    EXPECT_GE(bottom[1].get<int>(), 25);
}

// A font with a family list, a quoted family or a line height keeps its size and weight: its
// glyphs are as tall as those of the plain font.
TEST_F(QNTCanvasStateTest, AFontWithAFamilyListKeepsItsSize)
{
    loadCanvasStatePage("window.ctx = makeCanvas('c', 160, 80);"
                        "window.height = function (font) { ctx.clearRect(0, 0, 160, 80); ctx.font = font;"
                        " ctx.fillText('H', 10, 70); var box = ink(ctx, 160, 80); return box ? box[3] - box[1] : 0; };");
    frame();
    int plain = eval("height('40px Inter')").get<int>();
    EXPECT_GE(plain, 25);
    for (const char* font : { "40px Inter, sans-serif", "40px 'Inter'", "40px \"Inter\", serif",
             "40px 'No Such Family', Inter", "bold 40px/1.5 Inter, sans-serif", "italic 40px / 50px Inter",
             "normal normal 40px 'Inter'" }) {
        SCOPED_TRACE(font);
        EXPECT_NEAR(eval(std::string("height(") + base::toJSON(base::Value(font)) + ")").get<int>(), plain, 1);
    }
    // What is no font (no family) leaves the font as it was.
    EXPECT_NEAR(eval("ctx.font = '40px Inter'; height('40px')").get<int>(), plain, 1);
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

} // namespace
