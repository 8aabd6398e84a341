/*
 * Runs the same JavaScript drawing cases in a web view and in the engine's canvas component and
 * compares the two pictures pixel by pixel, then pins single behaviours of the canvas with small
 * scripts. A drawing goes from page script through a context, either the recorder defined here or
 * the framework's own, to the canvas's graphics object and its bitmap, and comes back as a data
 * URL or as pixel bytes. The browser's pictures are shared state, filled by the suite's set-up
 * before the first test; each test loads a page of its own. Inside a test the scripts build on
 * each other, so their order matters, and drawing through the framework's context reaches the
 * bitmap only once a frame, a flush or a read has sent it.
 */
#include "native/components/basic/canvas/QNTCanvasComponent.h"
#include "native/components/basic/canvas/QNTCanvasGradient.h"
#include "native/components/basic/canvas/QNTCanvasRenderingContext2DModel.h"
#include "native/core/QNTComponentManager.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/WebViewScripts.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The scripts below write 120 and 80 as literals of their own, in browserDraw and in the
// makeCanvas calls for the cases, so a new size has to be changed there as well or the size
// assertions fail.
constexpr int canvasWidth = 120;
constexpr int canvasHeight = 80;

// The drawing cases, one script for both engines: cases[name](ctx, env) draws on a 120 x 80
// canvas through the canvas 2D interface; env.source() is a 40 x 40 canvas of four coloured
// quarters (for drawImage).
const char* const canvasCases = R"JS(
var compositeOperations = ['source-in', 'source-out', 'source-atop', 'destination-over',
    'destination-in', 'destination-out', 'destination-atop', 'lighter', 'copy', 'xor', 'multiply',
    'screen', 'overlay', 'darken', 'lighten', 'color-dodge', 'color-burn', 'hard-light', 'soft-light',
    'difference', 'exclusion', 'hue', 'saturation', 'color', 'luminosity'];
function drawSource(ctx) {
    ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 20, 20);
    ctx.fillStyle = '#00ff00'; ctx.fillRect(20, 0, 20, 20);
    ctx.fillStyle = '#0000ff'; ctx.fillRect(0, 20, 20, 20);
    ctx.fillStyle = '#ffff00'; ctx.fillRect(20, 20, 20, 20);
}
var cases = {
    rectangles: function (ctx) {
        ctx.fillStyle = 'rgb(200, 0, 0)'; ctx.fillRect(10, 10, 50, 40);
        ctx.strokeStyle = '#0000ff'; ctx.lineWidth = 4; ctx.strokeRect(40, 30, 60, 40);
        ctx.clearRect(20, 20, 10, 10);
    },
    arcs: function (ctx) {
        ctx.fillStyle = 'green'; ctx.beginPath(); ctx.arc(30, 40, 25, 0, Math.PI * 2); ctx.fill();
        ctx.strokeStyle = 'purple'; ctx.lineWidth = 5; ctx.beginPath();
        ctx.arc(85, 40, 25, 0, Math.PI * 1.5, true); ctx.stroke();
        ctx.beginPath(); ctx.moveTo(60, 75); ctx.arcTo(110, 75, 110, 45, 15); ctx.stroke();
    },
    bezier: function (ctx) {
        ctx.strokeStyle = '#333'; ctx.lineWidth = 3; ctx.beginPath(); ctx.moveTo(10, 70);
        ctx.bezierCurveTo(30, 0, 70, 100, 110, 20); ctx.stroke();
        ctx.fillStyle = 'orange'; ctx.beginPath(); ctx.moveTo(10, 10); ctx.quadraticCurveTo(60, 60, 110, 10);
        ctx.closePath(); ctx.fill();
    },
    evenOdd: function (ctx) {
        ctx.fillStyle = 'navy'; ctx.beginPath(); ctx.rect(10, 10, 100, 60); ctx.rect(30, 25, 60, 30);
        ctx.arc(60, 40, 8, 0, Math.PI * 2); ctx.fill('evenodd');
    },
    joinsAndCaps: function (ctx) {
        ctx.lineWidth = 10; ctx.strokeStyle = 'teal';
        var joins = ['miter', 'round', 'bevel'], caps = ['butt', 'round', 'square'];
        for (var i = 0; i < 3; i++) {
            ctx.lineJoin = joins[i]; ctx.lineCap = caps[i]; ctx.beginPath();
            ctx.moveTo(15 + i * 35, 65); ctx.lineTo(30 + i * 35, 15); ctx.lineTo(40 + i * 35, 65); ctx.stroke();
        }
    },
    dashes: function (ctx) {
        ctx.lineWidth = 4; ctx.strokeStyle = 'black';
        ctx.setLineDash([10, 5]); ctx.beginPath(); ctx.moveTo(5, 20); ctx.lineTo(115, 20); ctx.stroke();
        ctx.setLineDash([6]); ctx.lineDashOffset = 3; ctx.beginPath(); ctx.moveTo(5, 40); ctx.lineTo(115, 40); ctx.stroke();
        ctx.setLineDash([]); ctx.beginPath(); ctx.moveTo(5, 60); ctx.lineTo(115, 60); ctx.stroke();
    },
    linearGradient: function (ctx) {
        var gradient = ctx.createLinearGradient(10, 0, 110, 0);
        gradient.addColorStop(0, 'red'); gradient.addColorStop(0.5, 'yellow'); gradient.addColorStop(1, 'blue');
        ctx.fillStyle = gradient; ctx.fillRect(10, 10, 100, 60);
    },
    radialGradient: function (ctx) {
        var gradient = ctx.createRadialGradient(60, 40, 5, 60, 40, 35);
        gradient.addColorStop(0, 'white'); gradient.addColorStop(1, 'darkgreen');
        ctx.fillStyle = gradient; ctx.beginPath(); ctx.arc(60, 40, 35, 0, Math.PI * 2); ctx.fill();
    },
    globalAlpha: function (ctx) {
        ctx.fillStyle = 'blue'; ctx.fillRect(10, 10, 60, 50);
        ctx.globalAlpha = 0.5; ctx.fillStyle = 'red'; ctx.fillRect(40, 25, 60, 45);
    },
    shadows: function (ctx) {
        ctx.shadowColor = 'rgba(0, 0, 0, 0.8)'; ctx.shadowBlur = 6; ctx.shadowOffsetX = 6; ctx.shadowOffsetY = 4;
        ctx.fillStyle = 'gold'; ctx.fillRect(20, 15, 60, 40);
    },
    clip: function (ctx) {
        ctx.beginPath(); ctx.arc(60, 40, 30, 0, Math.PI * 2); ctx.clip();
        ctx.fillStyle = 'crimson'; ctx.fillRect(0, 0, 60, 80); ctx.fillStyle = 'steelblue'; ctx.fillRect(60, 0, 60, 80);
    },
    transforms: function (ctx) {
        ctx.save(); ctx.translate(60, 40); ctx.rotate(Math.PI / 6); ctx.fillStyle = 'olive';
        ctx.fillRect(-20, -10, 40, 20); ctx.restore();
        ctx.fillRect(0, 0, 10, 10);
        ctx.save(); ctx.scale(2, 1); ctx.fillStyle = 'maroon'; ctx.fillRect(40, 60, 10, 10); ctx.restore();
        ctx.transform(1, 0, 0.5, 1, 0, 0); ctx.fillStyle = 'indigo'; ctx.fillRect(0, 60, 10, 15);
        ctx.setTransform(1, 0, 0, 1, 100, 5); ctx.fillRect(0, 0, 10, 10);
    },
    drawImage: function (ctx, env) {
        var source = env.source();
        ctx.drawImage(source, 5, 5);
        ctx.drawImage(source, 50, 5, 20, 20);
        ctx.drawImage(source, 10, 10, 20, 20, 75, 10, 40, 60);
    },
    imageData: function (ctx) {
        ctx.fillStyle = 'rgb(10, 200, 30)'; ctx.fillRect(5, 5, 30, 30);
        ctx.fillStyle = 'rgb(250, 100, 0)'; ctx.fillRect(15, 15, 10, 10);
        var image = ctx.getImageData(5, 5, 30, 30);
        ctx.putImageData(image, 70, 40);
    }
};
compositeOperations.forEach(function (operation) {
    cases['composite ' + operation] = function (ctx) {
        ctx.fillStyle = 'rgb(0, 90, 200)'; ctx.fillRect(10, 10, 60, 50);
        ctx.globalCompositeOperation = operation;
        ctx.fillStyle = 'rgba(230, 40, 20, 0.8)'; ctx.beginPath(); ctx.arc(70, 45, 30, 0, Math.PI * 2); ctx.fill();
    };
});
var textCases = {
    textLeft: function (ctx) { ctx.font = '24px Inter'; ctx.fillStyle = 'black'; ctx.fillText('Hello', 10, 40); },
    textCenterTop: function (ctx) {
        ctx.font = '24px Inter'; ctx.fillStyle = 'black'; ctx.textAlign = 'center'; ctx.textBaseline = 'top';
        ctx.fillText('Hello', 60, 10);
    },
    textRightBottom: function (ctx) {
        ctx.font = '24px Inter'; ctx.fillStyle = 'black'; ctx.textAlign = 'right'; ctx.textBaseline = 'bottom';
        ctx.fillText('Hello', 110, 70);
    },
    textSqueezed: function (ctx) { ctx.font = '24px Inter'; ctx.fillStyle = 'black'; ctx.fillText('Hello', 10, 40, 40); },
    textMiddle: function (ctx) {
        ctx.font = '24px Inter'; ctx.fillStyle = 'black'; ctx.textBaseline = 'middle'; ctx.fillText('Hello', 10, 40);
    }
};
for (var name in textCases)
    cases[name] = textCases[name];
)JS";

// The browser side: every case on a canvas of its own, answered as PNG data URLs.
const char* const browserDraw = R"JS(
(function () {
    var source = document.createElement('canvas'); source.width = 40; source.height = 40;
    drawSource(source.getContext('2d'));
    var env = { source: function () { return source; } };
    var pictures = {};
    for (var name in cases) {
        var canvas = document.createElement('canvas'); canvas.width = 120; canvas.height = 80;
        cases[name](canvas.getContext('2d'), env);
        pictures[name] = canvas.toDataURL();
    }
    return pictures;
})()
)JS";

// The native side: a recorder with the canvas 2D interface that turns every call and property
// set into an action, sent to the canvas's graphics object in one "flush".
const char* const nativeRecorder = R"JS(
window.crossings = 0;
(function () {
    // Every hook the page calls is one crossing into the engine.
    Object.getOwnPropertyNames(native_hooks).forEach(function (name) {
        var hook = native_hooks[name];
        if (typeof hook !== 'function')
            return;
        Object.defineProperty(native_hooks, name, { configurable: true, writable: true,
            value: function () { window.crossings++; return hook.apply(this, arguments); } });
    });
})();
function Recorder(graphics) {
    var actions = [];
    var ctx = { actions: actions };
    ctx.flush = function () { graphics.call('flush', { actionlist: actions.splice(0) }); };
    ['beginPath', 'closePath', 'moveTo', 'lineTo', 'quadraticCurveTo', 'bezierCurveTo', 'arc', 'arcTo',
     'rect', 'fill', 'stroke', 'clip', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText',
     'drawImage', 'save', 'restore', 'rotate', 'scale', 'translate', 'transform', 'setTransform',
     'setLineDash'].forEach(function (name) {
        ctx[name] = function () {
            var arg = Array.prototype.slice.call(arguments);
            if (name === 'drawImage')
                arg[0] = arg[0].ref;
            actions.push({ name: name, arg: arg });
        };
    });
    ['fillStyle', 'strokeStyle', 'font', 'globalAlpha', 'globalCompositeOperation', 'imageSmoothingEnabled',
     'imageSmoothingQuality', 'lineCap', 'lineJoin', 'lineWidth', 'miterLimit', 'lineDashOffset',
     'shadowBlur', 'shadowOffsetX', 'shadowOffsetY', 'shadowColor', 'textAlign', 'textBaseline'
    ].forEach(function (name) {
        Object.defineProperty(ctx, name, { set: function (value) {
            actions.push({ name: name, arg: [value && value.gradient ? value.gradient : value] });
        } });
    });
    function gradient(description) {
        return { gradient: description, addColorStop: function (offset, color) { description.stops.push([offset, color]); } };
    }
    ctx.createLinearGradient = function (x0, y0, x1, y1) {
        return gradient({ type: 'linear', x0: x0, y0: y0, x1: x1, y1: y1, stops: [] });
    };
    ctx.createRadialGradient = function (x0, y0, r0, x1, y1, r1) {
        return gradient({ type: 'radial', x0: x0, y0: y0, r0: r0, x1: x1, y1: y1, r1: r1, stops: [] });
    };
    ctx.getImageData = function (x, y, width, height) {
        ctx.flush();
        var buffer = graphics.call('getImageData', { x: x, y: y, width: width, height: height });
        return { data: new Uint8ClampedArray(buffer), width: width, height: height };
    };
    ctx.putImageData = function (image, x, y) {
        ctx.flush();
        graphics.call('putImageData', { data: image.data, x: x, y: y, width: image.width, height: image.height });
    };
    return ctx;
}
// The same canvas drawn through the framework's own 2D context.
function makeFrameworkCanvas(id, width, height) {
    var canvas = document.createElement('canvas', { id: id, width: width, height: height });
    els.body.appendChild(canvas);
    var ctx = canvas.getContext('2d');
    return { canvas: canvas, graphics: ctx.graphics, ctx: ctx };
}
function makeCanvas(id, width, height) {
    var canvas = document.createElement('canvas', { id: id, width: width, height: height });
    els.body.appendChild(canvas);
    var graphics = document.createElement('$graphics', { parent: canvas.ref });
    return { canvas: canvas, graphics: graphics, ctx: Recorder(graphics) };
}
)JS";

// Each case's picture in the browser, made once for the suite (before any test puts the main
// loop on its manual clock).
std::map<std::string, std::shared_ptr<ui::Image>>& browserPictures()
{
    // A function-local static is built on first use and lives until the program ends, so what the
    // set-up stores is there for each later test. The map orders the cases by name, and that is
    // the order in which they are compared.
    static std::map<std::string, std::shared_ptr<ui::Image>> pictures;
    return pictures;
}
// The set-up only notes why the browser gave no pictures. The two tests that need the pictures
// assert that this is empty, so the other tests of the suite still run where no web view works.
std::string& browserFailure()
{
    // Empty stands for no failure so far, which is also the state before the set-up has run.
    static std::string failure;
    return failure;
}

// Decodes a base64 data URL into an image. A URL with another prefix gives null, and that includes
// "data:,", the answer of a canvas without a bitmap, so callers can tell an undrawn canvas by the
// null.
std::shared_ptr<ui::Image> imageFromDataURL(
    const std::string& url, const std::string& prefix = "data:image/png;base64,")
{
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // cheap test for a prefix.
    if (url.rfind(prefix, 0) != 0)
        return nullptr;
    // Only the part after the prefix is base64. Text that does not decode gives no bytes and so a
    // null image, which the callers assert on.
    auto bytes = dataFromBase64String(url.substr(prefix.size()));
    return bytes ? ui::Image::fromData(*bytes) : nullptr;
}

// Premultiplied pixel of an image (0 outside it).
std::array<int, 4> premultipliedPixel(const ui::Image& image, int x, int y)
{
    // Scaling by alpha makes the comparison follow what is seen: transparent pixels become 0, 0,
    // 0, 0 whatever colour they carry. For example 200, 100, 50 at alpha 128 becomes 100, 50, 25,
    // as the integer division drops the fraction.
    ui::PixelRGBA pixel = image.pixel(x, y);
    return { pixel.r * pixel.a / 255, pixel.g * pixel.a / 255, pixel.b * pixel.a / 255, pixel.a };
}

// The result of one comparison. The count decides whether a case passes, while the largest
// difference is only reported in the failure message, where it helps to tell soft edges from a
// wrong colour.
struct PictureDifference {
    int differing = 0; // pixels with a channel off by more than the tolerance
    int largest = 0; // the largest channel difference
};

// Walks the fixed canvas area rather than the images' own sizes, so the caller checks the sizes
// first. With a tolerance of 60 a pixel that is off by 60 is accepted and one that is off by 61 is
// counted.
PictureDifference comparePictures(const ui::Image& a, const ui::Image& b, int tolerance)
{
    PictureDifference difference;
    for (int y = 0; y < canvasHeight; ++y) {
        for (int x = 0; x < canvasWidth; ++x) {
            auto p = premultipliedPixel(a, x, y);
            auto q = premultipliedPixel(b, x, y);
            // The worst of the four channels stands for the pixel, so a pixel that is off in
            // several channels is still counted once. Alpha takes part like a colour.
            int worst = 0;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(p[c] - q[c]));
            // Kept for pixels within the tolerance too, so the message can give the true maximum.
            difference.largest = std::max(difference.largest, worst);
            if (worst > tolerance)
                difference.differing++;
        }
    }
    return difference;
}

// The box of the pixels with some ink (alpha above a quarter): [left, top, right, bottom].
std::array<int, 4> inkBox(const ui::Image& image)
{
    // The box starts inside out, with left and top past the last pixel and right and bottom before
    // the first, so the first inked pixel sets the four sides at once. A blank picture keeps 120,
    // 80, -1, -1.
    std::array<int, 4> box { canvasWidth, canvasHeight, -1, -1 };
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x)
            if (image.pixel(x, y).a > 64)
                box = { std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y) };
    return box;
}

// Fixture for the tests that need a page. The static part makes the browser's pictures, and the
// protected helpers load a page with the scripts above and read its canvases back as images or as
// components.
class CanvasTest : public xqtest::ComponentPageTest {
public:
    // Draws the cases in a web view and stores one image for each name. It runs as a static
    // function before any fixture object exists, and it reports trouble through browserFailure
    // rather than by an assertion.
    static void SetUpTestSuite()
    {
        // The stored results outlive the suite, so a second set-up in the same process, as when
        // gtest repeats its tests, keeps the first outcome, whether it was pictures or a failure.
        if (!browserPictures().empty() || !browserFailure().empty())
            return;
        auto view = web::WebView::create(ui::Rect(0, 0, 400, 300));
        view->loadHTMLString("<!DOCTYPE html><html><body></body></html>", "about:blank");
        // The view is closed on this path as well as on the normal one below, so no page is left
        // open while the tests run.
        if (!xqtest::waitForLoad(*view)) {
            browserFailure() = "the browser page did not load";
            view->close();
            return;
        }
        // The case definitions come first and browserDraw last, because the value of the last
        // expression is the script's answer: an object that maps each case name to a data URL.
        base::Value pictures = xqtest::evaluate(*view, std::string(canvasCases) + browserDraw);
        view->close();
        // Anything but an object means that the script did not run to its end. Its answer is put
        // into the failure text, which is the only trace left once the view is closed.
        if (!pictures.is_object()) {
            browserFailure() = "the browser did not draw: " + base::toJSON(pictures);
            return;
        }
        // A name whose value is no string, or does not decode, is stored with a null image instead
        // of being dropped. The comparison then fails under that name rather than only in the
        // final count.
        for (const auto& [name, url] : pictures.items())
            browserPictures()[name] = url.is_string() ? imageFromDataURL(url.get<std::string>()) : nullptr;
    }

protected:
    // Loads a page made of the recorder, the cases and the caller's script, in that order. The
    // recorder comes first so that the engine's hooks are wrapped for counting before the page
    // makes its canvases, and the caller's script comes last so that it can use everything above
    // it.
    void loadCanvasPage(const std::string& build = {})
    {
        // The names are put on window because the later eval calls are scripts of their own and
        // reach the page's functions through the global object.
        loadBody(std::string(nativeRecorder) + canvasCases
            + "window.cases = cases; window.drawSource = drawSource; window.makeCanvas = makeCanvas;\n"
              "window.makeFrameworkCanvas = makeFrameworkCanvas;\n"
            + build);
    }
    std::string text(const std::string& script) { return eval(script).get<std::string>(); }
    // The element is a JavaScript expression for what makeCanvas or makeFrameworkCanvas returned,
    // such as made or drawn["arcs"]. A canvas without a bitmap gives null, so the callers assert
    // on the picture before they read pixels.
    std::shared_ptr<ui::Image> nativePicture(const std::string& element)
    {
        return imageFromDataURL(text(element + ".canvas.call('toDataURL')"));
    }
    // Gives the native component behind an id, or null when the id belongs to a component of
    // another type.
    std::shared_ptr<QNTCanvasComponent> canvas(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTCanvasComponent>(component(id));
    }
    // Every case drawn by the page's canvases `drawn[name]` compared with the browser's picture.
    void compareWithBrowser()
    {
        // Checked before the pictures, since a script error would otherwise show up as many
        // misleading pixel differences. The message may index the first exception because gtest
        // evaluates it only when the assertion fails, and then the list has an entry.
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
        int compared = 0;
        // The browser's names lead the loop and a native canvas is looked up for each. A failed
        // ASSERT in here leaves this helper only, not the test, which is harmless as long as the
        // tests call it as their last step.
        for (const auto& [name, browser] : browserPictures()) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(browser);
            // Writing the name as JSON gives a quoted string, so names with a blank work as keys,
            // as in drawn["composite source-in"].
            auto native = nativePicture("drawn[" + base::toJSON(name) + "]");
            ASSERT_TRUE(native);
            ASSERT_EQ(native->pixelWidth(), canvasWidth);
            ASSERT_EQ(native->pixelHeight(), canvasHeight);
            ASSERT_EQ(browser->pixelWidth(), canvasWidth);
            // The name of a case chooses the way it is compared: one that begins with "text" is
            // held to its ink box and any other to its pixels. Keep that prefix for cases that
            // draw text alone.
            if (name.rfind("text", 0) == 0) {
                // Two text engines: the same ink box within two pixels.
                auto a = inkBox(*native), b = inkBox(*browser);
                for (int side = 0; side < 4; ++side)
                    EXPECT_NEAR(a[side], b[side], 2) << "side " << side;
                // Two blank pictures would have equal boxes and pass the check above, so the ink
                // also has to span some width. For a blank picture this compares -1 with 120 + 30
                // and fails. The squeezed text, held to 40 pixels, still has to reach it.
                EXPECT_GE(a[2], a[0] + 30);
            } else {
                // The shadow case counts a pixel once a channel is off by more than 40, where the
                // other cases allow up to 60.
                bool blurred = name == "shadows";
                // The limit checked next comes to 120 * 80 * 3 / 100 = 288 pixels of the 9600.
                PictureDifference difference = comparePictures(*native, *browser, blurred ? 40 : 60);
                // Edges: at most 3 % of the picture off by more than the tolerance.
                EXPECT_LE(difference.differing, canvasWidth * canvasHeight * 3 / 100)
                    << difference.differing << " pixels differ, by up to " << difference.largest;
            }
            ++compared;
            // With this variable set to a directory, both pictures of each case are written there
            // for comparing by eye. A case that missed only an EXPECT above still gets here,
            // whereas a failed ASSERT has already left the loop.
            if (std::getenv("XQ_CANVAS_PICTURES")) {
                std::string file = std::string(std::getenv("XQ_CANVAS_PICTURES")) + "/" + name;
                native->writePNG(file + "-native.png");
                browser->writePNG(file + "-browser.png");
            }
        }
        // 14 cases in the cases object, 25 composite operations and 5 text cases, 44 in all. A
        // case added to the script has to be added here too; the sum guards against a script that
        // silently draws fewer.
        EXPECT_EQ(compared, 14 + 25 + 5);
    }
};

// Every drawing case, drawn by the native canvas through one flush and by the browser's canvas,
// gives the same picture but for anti-aliased edges (blur and text within looser bounds).
TEST_F(CanvasTest, DrawsAsTheBrowserCanvasDraws)
{
    ASSERT_TRUE(browserFailure().empty()) << browserFailure();
    // env.source hands out the canvas element itself, as the recorder replaces the first argument
    // of drawImage by that element's ref. The canvases of the cases share one id, so they are
    // reached through drawn and not by id.
    loadCanvasPage("window.source = makeCanvas('source', 40, 40); window.drawn = {};\n"
                   "window.env = { source: function () { return source.canvas; } };\n"
                   "for (var name in cases) drawn[name] = makeCanvas('case', 120, 80);");
    // Drawn once the views are made (making a canvas's view applies its size, which clears it).
    eval("drawSource(source.ctx); source.ctx.flush();"
         "for (var name in cases) { cases[name](drawn[name].ctx, env); drawn[name].ctx.flush(); }");
    compareWithBrowser();
}

// The same cases through the framework's getContext('2d'), each canvas's drawing sent at its next
// display frame. The source is drawn before the tree shows and keeps its picture (the frame comes
// after the canvas's size is applied); the cases draw it once it is there.
TEST_F(CanvasTest, TheFrameworksContextDrawsAsTheBrowserCanvasDraws)
{
    ASSERT_TRUE(browserFailure().empty()) << browserFailure();
    loadCanvasPage("window.source = makeFrameworkCanvas('source', 40, 40); window.drawn = {};\n"
                   "window.env = { source: function () { return source.canvas; } };\n"
                   "for (var name in cases) drawn[name] = makeFrameworkCanvas('case', 120, 80);\n"
                   "drawSource(source.ctx);");
    // The source's drawing is still waiting in its context at this point, so there is no bitmap
    // and the answer is the empty data URL.
    EXPECT_EQ(eval("source.canvas.call('toDataURL')"), "data:,");
    frame();
    // Run after the first frame, so the source has its pixels when the drawImage case refers to
    // it.
    eval("for (var name in cases) cases[name](drawn[name].ctx, env);");
    // The rectangles case is a fitting probe because it only draws. The imageData case reads
    // pixels back, and a read sends the waiting drawing before the frame does.
    EXPECT_EQ(eval("drawn.rectangles.canvas.call('toDataURL')"), "data:,");
    frame();
    compareWithBrowser();
}

// A whole frame of drawing crosses into the engine once: the flush.
TEST_F(CanvasTest, OneFlushIsOneCrossing)
{
    loadCanvasPage("window.made = makeCanvas('c', 120, 80);");
    // The first flush and the reset of the counter come before the drawing, so that the cost of
    // making the canvas is not counted. The loop and the circle then record 50 * 2 + 3 = 103
    // actions.
    eval("made.ctx.flush(); crossings = 0;"
         "for (var i = 0; i < 50; i++) { made.ctx.fillStyle = i % 2 ? 'red' : 'blue'; made.ctx.fillRect(i, "
         "i, 10, 10); }"
         "made.ctx.beginPath(); made.ctx.arc(60, 40, 20, 0, 6.3); made.ctx.stroke();"
         "made.ctx.flush();");
    EXPECT_EQ(eval("crossings"), 1);
    // The recorder hands its list over by cutting it empty, so a second flush would not repeat
    // these actions.
    EXPECT_EQ(eval("made.ctx.actions.length"), 0);
    auto picture = nativePicture("made");
    ASSERT_TRUE(picture);
    // The last square, i = 49, is odd and therefore red, and it covers 49 to 58 in both
    // directions. The circle's thin line passes well outside its centre.
    EXPECT_EQ(picture->pixel(49 + 5, 49 + 5), (ui::PixelRGBA { 255, 0, 0, 255 }));
    // The canvas's view shows the bitmap, scaled to the view (stretched across the body).
    frame();
    auto shown = ui::Renderer::render(*canvas("c")->view(), 1);
    ASSERT_TRUE(shown);
    // The view is wider than the bitmap, so k is the number of view points for one bitmap pixel.
    // The points below are given in bitmap pixels and multiplied by it.
    double k = canvas("c")->calculatedFrame().size.width / 120;
    // The height grows by the same factor as the width, so the 120 by 80 shape is kept.
    EXPECT_EQ(canvas("c")->calculatedFrame().size.height, 80 * k);
    // The half addresses the middle of bitmap pixel 54, away from the seams between scaled pixels
    // where colours could mix.
    EXPECT_EQ(xqtest::colourAt(*shown, 54.5 * k, 54.5 * k), "#ff0000");
    // Only the first square, which is blue, covers pixel 0, 0, since the next one starts at 1, 1.
    EXPECT_EQ(xqtest::colourAt(*shown, 0.5 * k, 0.5 * k), "#0000ff");
    // The squares follow the diagonal and the circle ends near x = 80, so this spot stays
    // transparent and shows that the view adds no ground of its own.
    EXPECT_EQ(shown->pixel(static_cast<int>(110 * k), static_cast<int>(10 * k)).a, 0);
}

// The sample widget's native page draws its badge through the framework's context at the first
// frame, and again with a tapped cell's colour; the canvas's view shows it.
TEST_F(CanvasTest, TheSampleWidgetsPageDrawsItsBadge)
{
    // The page is read from the source tree, so the test follows the sample as it stands and has
    // to be updated when the badge's colours or layout change.
    std::ifstream file(std::string(XQ_SOURCE_DIR) + "/examples/widget-sample/html/native.qnt");
    std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened gives an empty string and no error of its own, so this is where
    // a wrong path shows.
    ASSERT_FALSE(script.empty());
    load(script);
    ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    auto badge = canvas("badge");
    ASSERT_TRUE(badge);
    frame();
    // Reads one pixel straight from the component's context, without a script. A missing or not
    // fully opaque pixel answers "none", which matches no colour, so the comparisons below also
    // assert that the spot is opaque.
    auto pixel = [&](int x, int y) {
        auto bytes
            = badge->context2d().getImageData({ static_cast<double>(x), static_cast<double>(y), 1, 1 });
        if (!bytes || bytes->size() != 4 || (*bytes)[3] != 255)
            return std::string("none");
        // Room for the hash sign, six hexadecimal digits and the closing zero, which is exactly
        // eight characters.
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", (*bytes)[0], (*bytes)[1], (*bytes)[2]);
        return std::string(text);
    };
    EXPECT_EQ(pixel(30, 30), "#e94b3c"); // the disc in the first cell's colour
    EXPECT_EQ(pixel(30, 10), "#ffffff"); // its ring
    EXPECT_EQ(pixel(64, 45), "#ffffff"); // a bar
    // The ground differs from left to right, so it is sampled near both ends of the 96 wide badge,
    // and each sample is compared with a tolerance of 12 instead of exactly.
    auto ground = [&](int x) { return xqtest::colourNear(pixel(x, 2), x < 48 ? "#3c9d9b" : "#52b69a", 12); };
    EXPECT_TRUE(ground(1));
    EXPECT_TRUE(ground(94));
    EXPECT_EQ(badge->calculatedFrame().size, (ui::Size { 96, 60 }));
    // The pixel checks above read the bitmap. Rendering the view as well shows that the bitmap
    // reaches the screen at its own scale.
    auto shown = ui::Renderer::render(*badge->view(), 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(xqtest::colourAt(*shown, 30, 30), "#e94b3c");

    // The tap makes the page draw again, but that drawing waits like any other, hence the frame
    // before the pixel is read.
    component("cell2")->fireEvent("click", std::optional<base::Value>());
    frame();
    EXPECT_EQ(pixel(30, 30), "#3c9d9b");
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// The framework's context: drawing waits for the canvas's next frame and goes in one crossing; a
// frame with nothing to send stops the frames until the page draws again.
TEST_F(CanvasTest, TheFrameworksContextSendsAFramesDrawingInOneCrossing)
{
    // The canvas's flush method is wrapped so that frames counts how often a display frame asks
    // for drawing. The saved original is still called, as without it nothing would be sent.
    loadCanvasPage("window.made = makeFrameworkCanvas('c', 120, 80); window.frames = 0;"
                   "var flush = made.canvas.methods.flush;"
                   "made.canvas.defineMethod('flush', function () { frames++; flush(); });");
    frame();
    frame();
    // No drawing has been recorded yet, so neither of the two frames called flush.
    EXPECT_EQ(eval("frames"), 0);
    eval("crossings = 0; var c = made.ctx;"
         "for (var i = 0; i < 50; i++) { c.fillStyle = i % 2 ? 'red' : 'blue'; c.fillRect(i, i, 10, 10); }"
         "c.beginPath(); c.arc(60, 40, 20, 0, 6.3); c.stroke();");
    // The drawing switched the frames on: one crossing for that, at the end of the script.
    EXPECT_EQ(eval("crossings"), 1);
    // 50 fill styles, 50 rectangles, then beginPath, arc and stroke make 103 recorded actions,
    // which are still on the page's side.
    EXPECT_EQ(eval("made.ctx.recorded"), 103);
    eval("crossings = 0");
    frame();
    // One frame called flush once, crossed once and left nothing waiting.
    EXPECT_EQ(eval("[frames, crossings, made.ctx.recorded]"), (base::Value { 1, 1, 0 }));
    auto picture = nativePicture("made");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(49 + 5, 49 + 5), (ui::PixelRGBA { 255, 0, 0, 255 }));
    // A frame without drawing switches them off; later frames ask nothing.
    eval("crossings = 0");
    frame();
    frame();
    frame();
    // Of the three frames the first still calls flush, which brings the count to 2, and its single
    // crossing is the one that switches the frames off. The other two neither call nor cross.
    EXPECT_EQ(eval("[frames, crossings]"), (base::Value { 2, 1 }));
    // Drawing again starts them again; two scripts' drawing before a frame is one flush.
    eval("made.ctx.fillStyle = 'lime'; made.ctx.fillRect(0, 0, 5, 5);");
    // The counter is set back after the second script has drawn, so the crossing that switched the
    // frames on again is left out.
    eval("made.ctx.fillRect(5, 0, 5, 5); crossings = 0;");
    frame();
    EXPECT_EQ(eval("[frames, crossings]"), (base::Value { 3, 1 }));
    // Pixel 8, 2 lies in the second rectangle, the one drawn by the second script, so it shows
    // that the drawing of both scripts arrived with the lime fill.
    EXPECT_EQ(eval("Array.from(made.ctx.getImageData(8, 2, 1, 1).data)"), (base::Value { 0, 255, 0, 255 }));
    // ctx.flush() sends at once; a flush with nothing waiting does not cross.
    eval("made.ctx.fillStyle = 'blue'; made.ctx.fillRect(0, 0, 1, 1); made.ctx.flush(); crossings = 0; "
         "made.ctx.flush()");
    EXPECT_EQ(eval("crossings"), 0);
    // Read through the graphics object on purpose: the context's own getImageData would send
    // waiting drawing first and could hide a flush that had sent nothing.
    EXPECT_EQ(eval("Array.from(new Uint8Array(made.graphics.call('getImageData', { width: 1, height: 1 })))"),
        (base::Value { 0, 0, 255, 255 }));
    // A page that never lets a frame come does not pile up drawing without end.
    eval("for (var i = 0; i < 100000; i++) made.ctx.beginPath();");
    // No frame has run since the loop began, yet no action is waiting after it. The list therefore
    // has to be emptied by the recording itself and not only by frames.
    EXPECT_EQ(eval("made.ctx.recorded"), 0);
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// The framework's context as a page reads and calls it: state reads, save and restore, values a
// browser ignores, gradients, image data, and what it does not offer.
TEST_F(CanvasTest, TheFrameworksContextAnswersAsTheBrowsersDoes)
{
    // The plain view is there for the first case, which expects that an element other than a
    // canvas has no 2D context.
    loadCanvasPage("window.made = makeFrameworkCanvas('c', 60, 40); window.c = made.ctx;"
                   "window.plain = document.createElement('view', {}); els.body.appendChild(plain);");
    frame();
    // A script and the value its last expression gives. The scripts share one page and one
    // context, so a case may rely on what an earlier one left behind, and moving or removing one
    // can break those after it.
    struct Case {
        const char* script;
        base::Value expected;
    };
    // Some numbers worked out: an odd dash list is doubled, so [3] reads back as [3, 3]. A 3 by 2
    // block is 3 * 2 * 4 = 24 bytes, with negative sides taken by their size. Blue at alpha 0.5
    // reads as 0, 0, 128, 128, which is premultiplied. The put with the rectangle 1, 0, 1, 1
    // changes only the pixel at 21, 10. The image variable of one case is used by the next.
    std::vector<Case> cases = {
        { "[made.canvas.getContext('2d') === c, made.canvas.getContext('webgl'), plain.getContext('2d'), "
          "c.canvas === made.canvas]",
            { true, nullptr, nullptr, true } },
        { "[c.fillStyle, c.lineWidth, c.globalAlpha, c.textAlign, c.imageSmoothingEnabled]",
            { "#000000", 1, 1, "start", true } },
        // Values a browser ignores are neither kept nor sent.
        { "var before = c.recorded; c.lineWidth = -3; c.lineWidth = 0; c.globalAlpha = 2; c.miterLimit "
          "= NaN;"
          "c.lineCap = 'sideways'; c.globalCompositeOperation = 'Source-over'; c.shadowBlur = -1;"
          "[c.lineWidth, c.globalAlpha, c.miterLimit, c.lineCap, c.globalCompositeOperation, "
          "c.recorded - before]",
            { 1, 1, 10, "butt", "source-over", 0 } },
        { "c.lineWidth = '4'; c.lineCap = 'round'; c.save(); c.lineWidth = 9; c.setLineDash([3]); "
          "c.restore();"
          "[c.lineWidth, c.lineCap, c.getLineDash()]",
            { 4, "round", base::Value::array() } },
        { "c.setLineDash([3]); var dash = c.getLineDash(); dash.push(1); c.setLineDash([1, -1]); [dash, "
          "c.getLineDash()]",
            { { 3, 3, 1 }, { 3, 3 } } },
        { "c.measureText('Hello') === undefined", true },
        // A drawing call with a number that is not finite does nothing.
        { "var before = c.recorded; c.fillRect(NaN, 0, 5, 5); c.moveTo(0, Infinity); "
          "c.drawImage(c.canvas, 0, -Infinity);"
          "c.recorded - before",
            0 },
        { "[c.createPattern(made.canvas, 'repeat'), c.isPointInPath(1, 1), c.isPointInStroke(1, 1)]",
            { nullptr, false, false } },
        { "var blank = c.createImageData(3, -2); [blank.width, blank.height, blank.data.length, "
          "c.createImageData(blank).data.length]",
            { 3, 2, 24, 24 } },
        // A gradient fill: its stops as they stood when it became the fill style.
        { "var g = c.createLinearGradient(0, 0, 60, 0); g.addColorStop(0, 'red'); g.addColorStop(1, 'blue');"
          "c.fillStyle = g; g.addColorStop(0.5, 'lime'); c.fillRect(0, 0, 60, 40);"
          "var left = c.getImageData(0, 20, 1, 1).data, middle = c.getImageData(30, 20, 1, 1).data;"
          "[c.fillStyle === g, c.recorded, left[0] > 240 && left[2] < 15, middle[1] < 15 && middle[0] "
          "> 100 && middle[2] > 100]",
            { true, 0, true, true } },
        // getImageData sends what waits first; its pixels go back as they are.
        { "c.fillStyle = 'rgba(0, 0, 255, 0.5)'; c.clearRect(0, 0, 60, 40); c.fillRect(0, 0, 2, 1);"
          "var image = c.getImageData(0, 0, 2, 1); [image.width, image.height, Array.from(image.data)]",
            { 2, 1, { 0, 0, 128, 128, 0, 0, 128, 128 } } },
        { "c.putImageData(image, 10, 10); c.putImageData(image, 20, 10, 1, 0, 1, 1);"
          "[Array.from(c.getImageData(10, 10, 2, 1).data), Array.from(c.getImageData(20, 10, 2, 1).data)]",
            { { 0, 0, 128, 128, 0, 0, 128, 128 }, { 0, 0, 0, 0, 0, 0, 128, 128 } } },
        { "var r = c.getImageData(-2, 0, -3, 2); [r.width, r.height, r.data.length]", { 3, 2, 24 } },
    };
    // The trace names the failing script, and a failed EXPECT lets the rest of the list run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(eval(c.script), c.expected);
    }
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    // Destroying the canvas destroys its graphics object with it.
    size_t count = m_page->componentManager()->componentCount();
    // The component count was taken just before this, with the canvas and its graphics object both
    // alive.
    eval("made.canvas.destroy()");
    frame();
    // Two fewer: the canvas and the graphics object that getContext had made for it. The page
    // itself destroyed only the canvas.
    EXPECT_EQ(m_page->componentManager()->componentCount(), count - 2);
    // So does destroying an element the canvas lies in.
    eval("var holder = document.createElement('view'); els.body.appendChild(holder);"
         "var inner = document.createElement('canvas', { width: 10, height: 10 }); holder.appendChild(inner);"
         "inner.getContext('2d').fillRect(0, 0, 1, 1); holder.destroy()");
    frame();
    // The holder, its inner canvas and that canvas's graphics object came and went, so the count
    // is back at the same number. The inner canvas still had a rectangle waiting when it was
    // destroyed, and the frame runs after that.
    EXPECT_EQ(m_page->componentManager()->componentCount(), count - 2);
}

// The graphics object's methods as a page calls them, each with what it answers.
TEST_F(CanvasTest, GraphicsObjectMethods)
{
    // Two canvases of 300 by 150, thus 300 * 150 * 4 = 180000 bytes when read whole. The one named
    // fresh is never drawn on.
    loadCanvasPage("window.made = makeCanvas('c', 300, 150); window.fresh = makeCanvas('fresh', 300, 150);");
    struct Case {
        const char* script;
        base::Value expected;
    };
    // The list runs in order on one canvas: the red pixel drawn at 0, 0 is what the read from -1,
    // -1 finds in its last place. The number 5, the nameless entry and setDelegate are passed over
    // while the rest of their flush draws. After init the canvas is 100 by 50, which gives 20000
    // bytes.
    std::vector<Case> cases = {
        // Never drawn: zero bytes of the whole canvas.
        { "var b = new Uint8Array(fresh.graphics.call('getImageData', {})); [b.length, b.some(function (x) { "
          "return x; })]",
            { 180000, false } },
        { "made.graphics.call('flush', { actionlist: [{ name: 'fillStyle', arg: ['red'] },"
          " { name: 'fillRect', arg: [0, 0, 1, 1] }, { name: 'setDelegate', arg: [] }, 5, { arg: [] }] });"
          "Array.from(new Uint8Array(made.graphics.call('getImageData', { x: 0, y: 0, width: 1, height: 1 "
          "})))",
            { 255, 0, 0, 255 } },
        { "Array.from(new Uint8Array(made.graphics.call('getImageData', { x: 299, y: 149, width: 1, height: "
          "1 })))",
            { 0, 0, 0, 0 } },
        { "new Uint8Array(made.graphics.call('getImageData', {})).length", 180000 },
        { "new Uint8Array(made.graphics.call('getImageData', { width: -2, height: 3 })).length", 24 },
        // (-1, -1, 2, 2): three pixels outside, the canvas's (0, 0) last.
        { "Array.from(new Uint8Array(made.graphics.call('getImageData', { x: -1, y: -1, width: 2, height: 2 "
          "})))",
            { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255 } },
        // A 4 x 4 block with the dirty rectangle (1, 1, 2, 2) changes (11, 11) to (12, 12) alone.
        { "var block = new Uint8Array(64).fill(255);"
          "made.graphics.call('putImageData', { data: block, x: 10, y: 10, width: 4, height: 4,"
          " dirtyX: 1, dirtyY: 1, dirtyWidth: 2, dirtyHeight: 2 });"
          "Array.from(new Uint8Array(made.graphics.call('getImageData', { x: 10, y: 10, width: 4, height: 4 "
          "})))"
          ".filter(function (x, i) { return i % 4 === 3; })",
            { 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0 } },
        // An ArrayBuffer is no typed array: nothing is drawn.
        { "made.graphics.call('putImageData', { data: new Uint8Array(64).fill(255).buffer, x: 20, y: 20, "
          "width: 4, height: 4 });"
          "new Uint8Array(made.graphics.call('getImageData', { x: 20, y: 20, width: 4, height: 4 "
          "})).some(function (x) { return x; })",
            false },
        { "made.canvas.call('toDataURL').slice(0, 22)", "data:image/png;base64," },
        // The framework's form: numbers, with the names and the other values beside them; a list
        // cut short runs its whole actions, an unknown name or a value index past the values
        // skips its action only.
        { "made.graphics.call('flush', { ops: new Float64Array([0, 1 + 16, 0, 1, 4, 40, 40, 2, 2, 2, 1 + 16, "
          "7,"
          " 1, 4, 40, 43, 2, 2, 1, 4, 44]), names: ['fillStyle', 'fillRect', 'noSuchAction'], values: "
          "['lime'] });"
          "made.graphics.call('flush', { ops: new Float64Array([0, 4, 40, 40, 2]), names: ['clearRect'] });"
          "[41, 43].map(function (y) { return Array.from(new Uint8Array(made.graphics.call('getImageData',"
          " { x: 41, y: y, width: 1, height: 1 }))); })",
            { { 0, 255, 0, 255 }, { 0, 255, 0, 255 } } },
        // init resizes and clears.
        { "made.graphics.call('init', { width: 100, height: 50 });"
          "[made.canvas.call('toDataURL'), made.canvas.getAttribute('canvasw'), "
          "made.canvas.getAttribute('canvash')]",
            { "data:,", 100.0, 50.0 } },
        { "made.graphics.call('flush', { actionlist: [{ name: 'fillRect', arg: [0, 0, 5, 5] }] });"
          "new Uint8Array(made.graphics.call('getImageData', {})).length",
            20000 },
    };
    // In the number form, 0, 1 + 16, 0 sets name 0, fillStyle, to value 0, 'lime', and 1, 4, 40,
    // 40, 2, 2 is fillRect with four plain numbers. The entry for noSuchAction is skipped and the
    // rectangle at 40, 43 after it draws. The cut-off clearRect in the second flush has three of
    // its four numbers and does not run, so both pixels stay lime.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(eval(c.script), c.expected);
    }
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// The canvas component's attributes, size and exports.
TEST_F(CanvasTest, CanvasAttributesAndExports)
{
    // The body aligns its children to the start so that the canvases keep their own widths.
    // Stretched across the 1000 pixels, the sizes expected below would not come out.
    loadBody(
        "var plain = document.createElement('canvas', { id: 'plain' }); body.appendChild(plain);\n"
        "var wide = document.createElement('canvas', { id: 'wide', style: 'width: 600px' }); "
        "body.appendChild(wide);\n"
        "var both = document.createElement('canvas', { id: 'both', width: 200, canvasw: 100, canvash: 40 });"
        " body.appendChild(both);\n"
        "window.els.plain = plain; window.els.both = both;",
        "width: 1000px; height: 900px; align-items: flex-start");
    frame();
    // With no size given the canvas is 300 by 150.
    EXPECT_EQ(component("plain")->calculatedFrame().size, (ui::Size { 300, 150 }));
    // The style sets only the width, and the height follows from the canvas's 2 to 1 shape.
    EXPECT_EQ(component("wide")->calculatedFrame().size, (ui::Size { 600, 300 }));
    // Where both width and canvasw are given, width wins with 200, while the height comes from
    // canvash.
    EXPECT_EQ(canvas("both")->context2d().paintingSize(), (ui::Size { 200, 40 }));
    // Setting width shows up under canvasw, keeps its fraction and leaves the default height
    // alone.
    eval("els.plain.setAttribute('width', 123.5)");
    EXPECT_EQ(eval("[els.plain.getAttribute('canvasw'), els.plain.getAttribute('canvash')]"),
        (base::Value { 123.5, 150.0 }));
    // A length with a unit is accepted and counts as the plain number 60.
    eval("els.both.setAttribute('canvash', '60px')");
    EXPECT_EQ(canvas("both")->context2d().paintingSize(), (ui::Size { 200, 60 }));

    // The drawing gives plain a bitmap, without which the exports below would all answer "data:,".
    // The green square covers 0 to 49, so the pixel tested at 10, 10 lies well inside it.
    eval("window.g = document.createElement('$graphics', { parent: els.plain.ref });"
         "g.call('flush', { actionlist: [{ name: 'fillStyle', arg: ['#00ff00'] }, { name: 'fillRect', arg: "
         "[0, 0, 50, 50] }] });");
    // The argument of toDataURL as script text, and the prefix that the answer must carry.
    struct Export {
        const char* param;
        const char* prefix;
    };
    for (const Export& e : std::vector<Export> {
             { "undefined", "data:image/png;base64," },
             { "{ mimeType: 'image/jpeg', quality: 0.5 }", "data:image/jpeg;base64," },
             { "{ mimeType: 'image/jpeg', quality: 1.5 }", "data:image/jpeg;base64," },
             { "{ mimeType: 'image/webp' }", "data:image/webp;base64," },
         }) {
        SCOPED_TRACE(e.param);
        std::string url = text(std::string("els.plain.call('toDataURL', ") + e.param + ")");
        auto image = imageFromDataURL(url, e.prefix);
        ASSERT_TRUE(image) << url.substr(0, 40);
        // The width of 123.5 gives a bitmap of 123 whole pixels, as the fraction is dropped.
        EXPECT_EQ(image->pixelWidth(), 123);
        // The prefix and the bytes are checked apart: for image/webp the URL carries the requested
        // type, while the decoded bytes are JPEG.
        EXPECT_EQ(image->format(), std::string(e.prefix).find("png") != std::string::npos ? "png" : "jpeg");
        ui::PixelRGBA pixel = image->pixel(10, 10);
        // JPEG does not keep colours exactly, so pure green is accepted with up to 20 of red and
        // at least 235 of green.
        EXPECT_LE(pixel.r, 20);
        EXPECT_GE(pixel.g, 235);
    }
    // A lower quality gives fewer bytes; quality 1.5 is taken as 0.92.
    auto length = [&](const char* param) {
        return text(std::string("els.plain.call('toDataURL', ") + param + ")").size();
    };
    // The same picture is encoded twice, so the length can differ only through the quality.
    EXPECT_LT(
        length("{ mimeType: 'image/jpeg', quality: 0.1 }"), length("{ mimeType: 'image/jpeg', quality: 1 }"));
    // Equal lengths serve as the sign of equal quality here, since the answer does not name the
    // quality used.
    EXPECT_EQ(length("{ mimeType: 'image/jpeg', quality: 1.5 }"),
        length("{ mimeType: 'image/jpeg', quality: 0.92 }"));
    // Zero is treated like a value out of range and not as the lowest quality.
    EXPECT_EQ(length("{ mimeType: 'image/jpeg', quality: 0 }"),
        length("{ mimeType: 'image/jpeg', quality: 0.92 }"));

    // toBlob answers before the call returns.
    EXPECT_EQ(eval("var got = null; els.plain.call('toBlob', { onSuccess: function (buffer, type) {"
                   " got = [buffer instanceof ArrayBuffer, new Uint8Array(buffer)[1], type]; } }); got"),
        (base::Value { true, 0x50, "image/png" }));
    // This canvas was never drawn on, so there is nothing to encode: the callback is not called
    // and got stays null.
    EXPECT_EQ(
        eval("got = null; els.both.call('toBlob', { onSuccess: function () { got = 1; } }); got"), nullptr);
    EXPECT_EQ(eval("els.both.call('toDataURL')"), "data:,");
}

// "auto-flush" asks the page for its drawing once per frame while on.
TEST_F(CanvasTest, AutoFlushAsksOncePerFrame)
{
    // The page's own flush method both counts its calls and draws, so the pixel at the end shows
    // that the drawing done in the callback reached the bitmap.
    loadCanvasPage("window.made = makeCanvas('c', 120, 80); window.flushes = 0;"
                   "made.canvas.defineMethod('flush', function () { flushes++; made.ctx.fillRect(0, 0, 4, "
                   "4); made.ctx.flush(); });");
    frame();
    // Defining a flush method is not enough to be asked. The attribute has to be on.
    EXPECT_EQ(eval("flushes"), 0);
    eval("made.canvas.setAttribute('auto-flush', '')");
    frame();
    frame();
    frame();
    EXPECT_EQ(eval("flushes"), 3);
    // The value '0' switches the asking off again, and the count stays at 3 over the two frames
    // that follow.
    eval("made.canvas.setAttribute('auto-flush', '0')");
    frame();
    frame();
    EXPECT_EQ(eval("flushes"), 3);
    // No fill style was set, so the rectangle is in the default opaque black.
    EXPECT_EQ(eval("Array.from(new Uint8Array(made.graphics.call('getImageData', { width: 1, height: 1 })))"),
        (base::Value { 0, 0, 0, 255 }));
}

// Image bitmaps load encoded bytes and image sources, and serve drawImage.
TEST_F(CanvasTest, ImageBitmapsLoadAndDraw)
{
    // The answer helper clears got, then lets either callback fill it with 'ok' and the size or
    // with 'error' and its value. Null therefore means that no answer has come yet, and the
    // waiting loop below relies on that.
    loadCanvasPage("window.made = makeCanvas('c', 120, 80); window.blank = makeCanvas('blank', 120, 80);"
                   "window.bitmap = document.createElement('$imagebitmap', {});"
                   "window.answer = function (method, image) { window.got = null;"
                   " bitmap.call(method, { image: image, onSuccess: function (size) { got = ['ok', size]; },"
                   " onError: function (error) { got = ['error', error]; } }); };");
    // A tiny 2 by 3 image, with unequal sides so that a swapped width and height would be noticed.
    auto png = ui::Image::create(2, 3);
    ASSERT_TRUE(png);
    std::vector<uint8_t> bytes = png->pngData();
    std::string list;
    // A script is plain text, so the bytes travel as a list of decimal numbers from which the page
    // builds its array.
    for (uint8_t b : bytes)
        list += (list.empty() ? "" : ",") + std::to_string(b);
    eval("window.pngBytes = new Uint8Array([" + list + "]);");
    struct Case {
        std::string script;
        base::Value expected;
    };
    // The two byte loaders differ in what they take: loadEncodedImage gets an ArrayBuffer and
    // loadImageData a typed array, and the bare buffer is an error for the latter. A canvas never
    // drawn on and an unknown ref are errors too. The blue canvas has to stay last, because the
    // bitmap it leaves behind is drawn after the loop.
    std::vector<Case> cases = {
        { "answer('loadEncodedImage', pngBytes.buffer)", { "ok", { { "height", 3.0 }, { "width", 2.0 } } } },
        { "answer('loadEncodedImage', new Uint8Array([1, 2, 3]).buffer)",
            { "error", base::Value::object() } },
        { "answer('loadImageData', pngBytes)", { "ok", { { "height", 3.0 }, { "width", 2.0 } } } },
        { "answer('loadImageData', pngBytes.buffer)", { "error", base::Value::object() } },
        { "answer('loadCanvas', blank.canvas.ref)", { "error", base::Value::object() } },
        { "answer('loadCanvas', 'nothing')", { "error", base::Value::object() } },
        { "made.ctx.fillStyle = 'blue'; made.ctx.fillRect(0, 0, 120, 80); made.ctx.flush();"
          "answer('loadCanvas', made.canvas.ref)",
            { "ok", { { "height", 80.0 }, { "width", 120.0 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        eval(c.script);
        // Bytes decode off the main thread and answer on a later turn of the loop.
        base::RunLoop::main().runUntil(
            [&] {
                // The main loop is on the test's manual clock, so work posted to it has to be
                // drained by hand on each turn before got is looked at.
                m_clock.drain();
                return eval("got !== null") == true;
            },
            10);
        // If the wait runs out, got is still null and this comparison fails with the script named
        // in the trace.
        EXPECT_EQ(eval("got"), c.expected);
    }
    // The bitmap holds a snapshot of the blue canvas; drawn on the blank one it paints it blue.
    eval("made.ctx.fillStyle = 'red'; made.ctx.fillRect(0, 0, 120, 80); made.ctx.flush();"
         "blank.ctx.drawImage({ ref: bitmap.ref }, 0, 0); blank.ctx.flush();");
    // The first canvas was painted red after the load, so blue here means that the bitmap kept its
    // own pixels and does not refer to the live canvas.
    auto picture = nativePicture("blank");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(60, 40), (ui::PixelRGBA { 0, 0, 255, 255 }));
}

// Operations that must not draw or break the bitmap.
TEST_F(CanvasTest, BadArgumentsLeaveTheCanvasWorking)
{
    loadCanvasPage("window.made = makeCanvas('c', 40, 40);");
    // The bad calls go out in the first flush. The line and the red square come later in the same
    // list and rely on the bad scale, transform, width and dash having changed nothing.
    eval("var c = made.ctx;"
         "c.lineWidth = 0; c.lineWidth = -3; c.scale(0, 0); c.setTransform(NaN, 0, 0, 1, 0, 0);"
         "c.setLineDash([0, 0]); c.setLineDash(['a']); c.arc(10, 10, -5, 0, 1); c.moveTo('x');"
         "c.globalCompositeOperation = 'Source-over'; c.fillStyle = 'nonsense'; c.restore(); c.restore();"
         "c.drawImage({ ref: 'missing' }, 0, 0); c.fillText('x', 1); c.flush();"
         "c.beginPath(); c.moveTo(0, 20); c.lineTo(40, 20); c.stroke();"
         "c.fillStyle = 'red'; c.fillRect(0, 0, 10, 10); c.flush();");
    // The square is drawn after the bad fill colour and the surplus restores, so it shows that the
    // state can still be set.
    EXPECT_EQ(eval("Array.from(new Uint8Array(made.graphics.call('getImageData', { x: 5, y: 5, width: 1, "
                   "height: 1 })))"),
        (base::Value { 255, 0, 0, 255 }));
    // The line of width 1 (the bad widths ignored) on row 19..20.
    EXPECT_EQ(eval("new Uint8Array(made.graphics.call('getImageData', { x: 30, y: 19, width: 1, height: 1 "
                   "}))[3] > 0"),
        true);
    // A bitmap larger than the limit is never made.
    eval("made.graphics.call('init', { width: 100000, height: 100000 });"
         "made.graphics.call('flush', { actionlist: [{ name: 'fillRect', arg: [0, 0, 5, 5] }] });");
    EXPECT_EQ(eval("made.canvas.call('toDataURL')"), "data:,");
    // An oversized read answers with an empty buffer and does not set aside the 40 billion bytes
    // that 100000 * 100000 pixels would need.
    EXPECT_EQ(
        eval("new Uint8Array(made.graphics.call('getImageData', { width: 100000, height: 100000 })).length"),
        0);
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// Numbers a page may send that are no usable drawing numbers: each call or property is exercised
// with them between a save and a restore, and the frame's later drawing still draws.
TEST_F(CanvasTest, BadNumbersLeaveTheFrameDrawing)
{
    // The img object has only a ref, which is the one field the recorder's drawImage reads.
    loadCanvasPage("window.made = makeCanvas('c', 40, 40); window.source = makeCanvas('source', 8, 8);"
                   "source.ctx.fillStyle = 'blue'; source.ctx.fillRect(0, 0, 8, 8); source.ctx.flush();"
                   "window.img = { ref: source.canvas.ref };");
    // 1e39 is beyond the range of a float and 1e300 still fits a double, so the two catch trouble
    // at different widths of number. Each value is inserted into a script as text, so it has to be
    // a valid JavaScript expression.
    const std::vector<std::string> values = { "NaN", "Infinity", "-Infinity", "-1", "0", "1e39", "1e300" };
    // V stands for the value.
    const std::vector<std::string> operations = {
        "c.fillRect(V, 0, 10, 10); c.fillRect(0, 0, V, V); c.fillRect(V, V, V, V)",
        "c.strokeRect(0, 0, V, V); c.clearRect(V, V, V, V)",
        "c.beginPath(); c.moveTo(V, V); c.lineTo(V, 10); c.lineTo(10, V); c.stroke()",
        "c.beginPath(); c.arc(20, 20, V, 0, V); c.arc(V, V, 5, V, 0, true); c.fill()",
        "c.beginPath(); c.moveTo(0, 0); c.arcTo(V, V, 30, 30, V); c.arcTo(10, 0, 10, 10, V); c.stroke()",
        "c.beginPath(); c.moveTo(1, 1); c.bezierCurveTo(V, V, V, 3, 10, 10); c.quadraticCurveTo(V, 1, V, V);"
        " c.closePath(); c.fill(); c.stroke()",
        "c.beginPath(); c.rect(V, V, V, V); c.rect(0, 0, V, 5); c.fill(); c.stroke(); c.clip(); "
        "c.fillRect(0, 0, "
        "40, 40)",
        "c.translate(V, V); c.fillRect(0, 0, 5, 5); c.rotate(V); c.fillRect(0, 0, 5, 5)",
        "c.scale(V, V); c.fillRect(0, 0, 5, 5); c.scale(V, 1); c.scale(1, V); c.fillRect(0, 0, 5, 5)",
        "c.transform(V, 0, 0, V, V, V); c.fillRect(0, 0, 5, 5); c.setTransform(V, V, V, V, 0, 0);"
        " c.setTransform(1, 0, 0, 1, V, V); c.fillRect(0, 0, 5, 5)",
        "c.lineWidth = V; c.miterLimit = V; c.lineDashOffset = V; c.setLineDash([V, V]); c.beginPath();"
        " c.moveTo(0, 20); c.lineTo(40, 25); c.lineTo(0, 30); c.stroke(); c.strokeRect(5, 5, 30, 30)",
        "c.setLineDash([4, V]); c.beginPath(); c.moveTo(0, 20); c.lineTo(40, 20); c.stroke()",
        "c.shadowColor = 'black'; c.shadowBlur = V; c.shadowOffsetX = V; c.shadowOffsetY = V;"
        " c.fillRect(10, 10, 5, 5); c.shadowOffsetX = 3; c.fillRect(10, 10, 5, 5)",
        "c.globalAlpha = V; c.fillRect(0, 0, 5, 5)",
        "c.font = V + 'px sans-serif'; c.fillText('Hi', 5, 20); c.fillText('Hi', V, V); c.fillText('Hi', 5, "
        "20, V);"
        " c.strokeText('Hi', 5, 20, V)",
        "c.drawImage(img, V, V); c.drawImage(img, 0, 0, V, V); c.drawImage(img, V, V, V, V, 0, 0, 10, 10);"
        " c.drawImage(img, 0, 0, 8, 8, V, V, V, V)",
        "c.fillStyle = { gradient: { type: 'radial', x0: V, y0: 0, r0: V, x1: 20, y1: 20, r1: V, stops: [[0, "
        "'red'], [1, 'blue']] } };"
        " c.fillRect(0, 0, 40, 40)",
    };
    for (const std::string& value : values) {
        // The operation is taken by copy because its placeholders are replaced in place. The
        // brackets keep a negative value one operand, as in (-1) + 'px sans-serif'. The replacing
        // ends because no value contains a capital V, and an operation must not use that letter
        // for anything else.
        for (std::string operation : operations) {
            for (size_t at; (at = operation.find('V')) != std::string::npos;)
                operation.replace(at, 1, "(" + value + ")");
            SCOPED_TRACE(operation);
            // The restore has to undo the operation's clip, transform, shadow and alpha, otherwise
            // the lime square at 30 to 35 would be missing, moved or mixed when it is read at 32,
            // 32.
            EXPECT_EQ(
                eval("var c = made.ctx; c.clearRect(0, 0, 40, 40); c.save(); c.fillStyle = 'red';"
                     "c.strokeStyle = 'red';"
                    + operation
                    + "; c.restore(); c.fillStyle = 'lime'; c.fillRect(30, 30, 6, 6); c.flush();"
                      "Array.from(new Uint8Array(made.graphics.call('getImageData', { x: 32, y: 32, width: "
                      "1, height: 1 })))"),
                (base::Value { 0, 255, 0, 255 }));
        }
        // The graphics object's pixel calls with the value for every number.
        SCOPED_TRACE(value);
        // Bracketed for the same reason as in the operations.
        std::string v = "(" + value + ")";
        // The read may give at most the whole canvas, 40 * 40 * 4 = 6400 bytes, whatever size is
        // asked for. The lime pixel is left from the last operation, and the put of white pixels
        // must not reach it.
        EXPECT_EQ(
            eval("var b = new Uint8Array(made.graphics.call('getImageData', { x: " + v + ", y: " + v
                + ", width: " + v + ", height: " + v
                + " })); made.graphics.call('putImageData', { data: new Uint8Array(64).fill(255), x: " + v
                + ", y: " + v + ", width: " + v + ", height: " + v + ", dirtyX: " + v + ", dirtyWidth: " + v
                + " }); [b.length <= 40 * 40 * 4, Array.from(new Uint8Array(made.graphics.call("
                  "'getImageData', { x: 32, y: 32, width: 1, height: 1 })))]"),
            (base::Value { true, { 0, 255, 0, 255 } }));
    }
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// A canvas's size is a length, and its bitmap at most maxSurfaceSide pixels a side.
TEST_F(CanvasTest, CanvasSizesAreBounded)
{
    // The size is set afterwards through init, so one canvas serves the whole list.
    loadCanvasPage("window.made = makeCanvas('c', 40, 40);");
    // The width as script text, quoted inside where the page would pass a string, then the width
    // that the attribute reports and whether a bitmap is made for it.
    struct SizeCase {
        const char* width;
        base::Value canvasWidth;
        bool drawn;
    };
    const std::string side = std::to_string(static_cast<int>(base::limits::maxSurfaceSide));
    // The attribute and the bitmap have separate bounds. A huge width is held to maxLength, and a
    // negative or unreadable one becomes 0. A width of 8193 is reported as set but gets no bitmap,
    // whereas 8192 does. Zero gets none either.
    for (const SizeCase& c : std::vector<SizeCase> {
             { "1e39", base::limits::maxLength, false },
             { "'1e300px'", base::limits::maxLength, false },
             { "-1", 0.0, false },
             { "0", 0.0, false },
             { "'px'", 0.0, false },
             { "8193", 8193.0, false },
             { "8192", 8192.0, true },
             { "30", 30.0, true },
         }) {
        SCOPED_TRACE(c.width);
        // The rectangle is far larger than any of the sizes, so pixel 0, 0 is red whenever there
        // is a bitmap.
        eval(std::string("made.graphics.call('init', { width: ") + c.width + ", height: 2 });"
            + "made.ctx.fillStyle = 'red'; made.ctx.fillRect(0, 0, 1e9, 1e9); made.ctx.flush();");
        EXPECT_EQ(eval("made.canvas.getAttribute('canvasw')"), c.canvasWidth);
        EXPECT_EQ(eval("made.canvas.call('toDataURL') !== 'data:,'"), c.drawn);
        // Without a bitmap a small read still answers its full length, as four zero bytes.
        EXPECT_EQ(
            eval("Array.from(new Uint8Array(made.graphics.call('getImageData', { width: 1, height: 1 })))"),
            (c.drawn ? base::Value { 255, 0, 0, 255 } : base::Value { 0, 0, 0, 0 }));
    }
    // A read larger than a bitmap side gives nothing; one of a side gives its bytes.
    EXPECT_EQ(eval("new Uint8Array(made.graphics.call('getImageData', { width: " + side
                  + " + 1, height: 1 })).length"),
        0);
    // One row of the longest side, at four bytes a pixel. Together with the check before it, this
    // places the limit exactly at the side.
    EXPECT_EQ(
        eval("new Uint8Array(made.graphics.call('getImageData', { width: " + side + ", height: 1 })).length"),
        base::limits::maxSurfaceSide * 4);
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// A shadow's blur is a blur radius (at most maxBlurRadius) and works on the drawn area alone: a
// blur of 10000 on a 1 x 1 rectangle draws at once, as the largest blur does.
TEST_F(CanvasTest, ShadowBlurIsBoundedByTheDrawnArea)
{
    // Two canvases get the same drawing with different blurs, so their bitmaps can be compared
    // byte for byte.
    loadCanvasPage("window.huge = makeCanvas('huge', 60, 60); window.largest = makeCanvas('largest', 60, 60);"
                   "window.shadowed = function (made, blur) { var c = made.ctx; c.shadowColor = 'black';"
                   " c.shadowBlur = blur; c.fillStyle = 'red'; c.fillRect(30, 30, 1, 1); c.flush(); };");
    auto started = std::chrono::steady_clock::now();
    eval("shadowed(huge, 10000)");
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The time is only recorded and printed. No limit is asserted, so a slow machine does not fail
    // the test.
    RecordProperty("shadowBlur10000Seconds", std::to_string(elapsed));
    std::printf("shadowBlur 10000 on a 1 x 1 rectangle: %.3f s\n", elapsed);
    eval("shadowed(largest, " + std::to_string(static_cast<int>(base::limits::maxBlurRadius)) + ")");
    // The shape is painted over its own shadow, so its pixel is pure red.
    EXPECT_EQ(
        eval("Array.from(new Uint8Array(huge.graphics.call('getImageData', { x: 30, y: 30, width: 1, height: "
             "1 })))"),
        (base::Value { 255, 0, 0, 255 }));
    // Equality over the whole bitmap shows that a blur of 10000 is drawn just as one of
    // maxBlurRadius is.
    EXPECT_EQ(eval("var a = new Uint8Array(huge.graphics.call('getImageData', {}));"
                   "var b = new Uint8Array(largest.graphics.call('getImageData', {}));"
                   "a.every(function (x, i) { return x === b[i]; })"),
        true);
    // A shadow thrown far off the bitmap, and one of a shape off the bitmap, draw nothing.
    eval("var c = huge.ctx; c.clearRect(0, 0, 60, 60); c.shadowOffsetX = 1e9; c.fillRect(30, 30, 1, 1);"
         "c.shadowOffsetX = 0; c.shadowBlur = 300; c.fillRect(-1e6, -1e6, 1, 1); c.flush();");
    // Only alpha bytes are counted, one in four. The single pixel left is the red square at 30,
    // 30; its shadow lies 1e9 to the right and the second shape is off the bitmap.
    EXPECT_EQ(eval("new Uint8Array(huge.graphics.call('getImageData', {})).filter(function (x, i) {"
                   " return i % 4 === 3 && x; }).length"),
        1);
    // A blurred shadow still shows beside its shape.
    eval("var c = largest.ctx; c.clearRect(0, 0, 60, 60); c.shadowBlur = 4; c.shadowOffsetX = 10;"
         "c.fillRect(10, 10, 20, 20); c.flush();");
    // The square covers 10 to 29 and its shadow, moved by 10, covers 20 to 39 across. At 35, 20
    // there is only shadow, so red is 0 while alpha is clearly there.
    EXPECT_EQ(
        eval("var p = new Uint8Array(largest.graphics.call('getImageData', { x: 35, y: 20, width: 1, height: "
             "1 })); [p[0], p[3] > 100]"),
        (base::Value { 0, true }));
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// A rectangle far beyond Cairo's fixed-point range fills, strokes and clears the part of it on
// the bitmap, whatever the transform; paths reaching that far draw there too.
TEST_F(CanvasTest, HugeRectanglesDrawTheirVisiblePart)
{
    // The pixels helper returns the alpha bytes alone, one for each pixel, and at returns the four
    // bytes of one pixel.
    loadCanvasPage("window.made = makeCanvas('c', 40, 40);"
                   "window.pixels = function () { return Array.from(new Uint8Array(made.graphics.call("
                   "'getImageData', {}))).filter(function (x, i) { return i % 4 === 3; }); };"
                   "window.at = function (x, y) { return Array.from(new Uint8Array(made.graphics.call("
                   "'getImageData', { x: x, y: y, width: 1, height: 1 }))); };");
    struct RectangleCase {
        const char* script;
        int opaque; // pixels of alpha 255
    };
    // The canvas has 40 * 40 = 1600 pixels. A band 5 high gives 200, and 0.01 scaled by 1000 is 10
    // rows, so 400. Clearing up to x = 20 leaves half, 800. Two edges 2 wide over 40 columns give
    // 160. The circle's top is at y = 20, which fills the lower 800. A rectangle that ends at x =
    // -1 gives 0.
    for (const RectangleCase& c : std::vector<RectangleCase> {
             { "c.fillRect(-1e9, -1e9, 3e9, 3e9)", 1600 },
             { "c.fillRect(1e9, 1e9, -3e9, -3e9)", 1600 },
             { "c.fillRect(-1e30, 10, 1e31, 5)", 200 },
             { "c.translate(20, 20); c.rotate(0.5); c.fillRect(-1e9, -1e9, 3e9, 3e9)", 1600 },
             { "c.scale(1e3, 1e3); c.fillRect(-1e6, 0, 2e6, 0.01)", 400 },
             { "c.beginPath(); c.rect(-1e9, -1e9, 3e9, 3e9); c.fill()", 1600 },
             { "c.fillRect(0, 0, 40, 40); c.clearRect(-1e9, -1e9, 3e9, 3e9)", 0 },
             { "c.fillRect(0, 0, 40, 40); c.clearRect(-1e9, -1e9, 1e9 + 20, 3e9)", 800 },
             // Its top and bottom edges, 2 wide, cross the bitmap; the rest lies far outside.
             { "c.lineWidth = 2; c.strokeRect(-1e9, 10, 3e9, 20)", 160 },
             { "c.fillRect(-1e9, -1e9, 1e9 - 1, 3e9)", 0 },
             // Paths: a circle far larger than Cairo's range fills below its top, a line crosses.
             { "c.beginPath(); c.arc(20, 2e7 + 20, 2e7, 0, 2 * Math.PI); c.fill()", 800 },
             { "c.beginPath(); c.moveTo(0, 0); c.arcTo(1e30, 0, 1e30, 1e30, 1e29); c.lineTo(0, 1e30); "
               "c.fill()",
                 1600 },
             { "c.lineWidth = 2; c.beginPath(); c.moveTo(-1e9, 20); c.lineTo(1e9, 20); c.stroke()", 80 },
         }) {
        SCOPED_TRACE(c.script);
        // Each script starts from the identity transform and a cleared canvas, so the counts do
        // not depend on the order. Counting only alpha 255 means that a half covered edge pixel
        // would show as a missing one.
        EXPECT_EQ(
            eval(std::string("var c = made.ctx; c.setTransform(1, 0, 0, 1, 0, 0); c.clearRect(0, 0, 40, 40);"
                             "c.fillStyle = 'red';")
                + c.script + "; c.flush(); pixels().filter(function (a) { return a === 255; }).length"),
            c.opaque);
    }
    // The last case drew a line over rows 19 and 20, so the corner is transparent, which also
    // makes it a fair start for the next check.
    EXPECT_EQ(eval("at(0, 0)"), (base::Value { 0, 0, 0, 0 }));
    eval(
        "made.ctx.setTransform(1, 0, 0, 1, 0, 0); made.ctx.fillRect(-1e9, -1e9, 3e9, 3e9); made.ctx.flush()");
    // Opposite corners, so both ends of the visible part are covered.
    EXPECT_EQ(eval("[at(0, 0), at(39, 39)]"), (base::Value { { 255, 0, 0, 255 }, { 255, 0, 0, 255 } }));
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// Transforms that would leave the matrix singular or not finite are refused, so the context never
// falls into Cairo's error state: setTransform and restore give the expected drawing afterwards.
TEST_F(CanvasTest, RunawayTransformsLeaveTheContextDrawing)
{
    // The times helper repeats a call, which lets a product of many harmless factors run out of
    // range.
    loadCanvasPage("window.made = makeCanvas('c', 40, 40);"
                   "window.at = function (x, y) { return Array.from(new Uint8Array(made.graphics.call("
                   "'getImageData', { x: x, y: y, width: 1, height: 1 }))); };"
                   "window.times = function (n, f) { for (var i = 0; i < n; i++) f(); };");
    // A script that drives the transform out of range, and the call that has to bring the context
    // back.
    struct RecoveryCase {
        const char* runaway;
        const char* after;
    };
    // Doubling 1100 times would exceed a double, which ends near 2 to the power 1024. Five scales
    // by 1e-30 multiply to 1e-150, and twenty factors of 1e30 would reach 1e600. The recovery is
    // tried both by setTransform and by restoring a state saved before, as the two take different
    // ways back.
    for (const RecoveryCase& c : std::vector<RecoveryCase> {
             { "times(1100, function () { c.scale(2, 2); })", "c.setTransform(1, 0, 0, 1, 0, 0)" },
             { "times(5, function () { c.scale(1e-30, 1e-30); })", "c.setTransform(1, 0, 0, 1, 0, 0)" },
             { "times(20, function () { c.transform(1e30, 0, 0, 1e-30, 1e30, 0); })",
                 "c.setTransform(1, 0, 0, 1, 0, 0)" },
             { "c.save(); times(1100, function () { c.scale(2, 2); })", "c.restore()" },
             { "c.save(); times(5, function () { c.scale(1e-30, 1e-30); }); c.fillText('x', 1, 1);"
               " c.fillText('x', 1, 1, 1e-30)",
                 "c.restore()" },
             { "c.save(); c.scale(1e-6, 1e-6); c.fillText('x', 0, 0, 1e-300); c.drawImage(made.canvas, 0, 0, "
               "1e-300, 1e-300, 0, 0, 1e30, 1e30)",
                 "c.restore()" },
         }) {
        SCOPED_TRACE(c.runaway);
        eval(std::string("var c = made.ctx; c.setTransform(1, 0, 0, 1, 0, 0); c.clearRect(0, 0, 40, 40);")
            + c.runaway + "; " + c.after + "; c.fillStyle = 'red'; c.fillRect(10, 10, 10, 10); c.flush();");
        // The square covers 10 to 19. The points at 9 and 20 lie just outside it, so they would
        // show a scale or an offset left over from the runaway calls.
        EXPECT_EQ(eval("[at(15, 15), at(9, 9), at(20, 20)]"),
            (base::Value { { 255, 0, 0, 255 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } }));
    }
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// A lone UTF-16 surrogate in a text keeps its frame: the framework's context sends the frame as
// JSON text, the recorder as objects; either way the other actions draw, the fill colour holds, and
// the text draws as U+FFFD does.
TEST_F(CanvasTest, ALoneSurrogateInTextKeepsTheFrameDrawing)
{
    // The drawing puts one rectangle before the text and one after it, both well clear of it, so
    // each can be checked apart from the glyph.
    loadCanvasPage("window.framework = makeFrameworkCanvas('framework', 80, 40);"
                   "window.recorded = makeCanvas('recorded', 80, 40);"
                   "window.replacement = makeCanvas('replacement', 80, 40);"
                   "window.drawText = function (c, text) { c.fillStyle = 'red'; c.fillRect(0, 0, 10, 10);"
                   " c.font = '24px Inter'; c.fillStyle = 'blue'; c.fillText(text, 20, 30); c.fillRect(70, "
                   "0, 10, 10); };");
    // Applies the sizes first, so that the drawing that follows is not cleared with them.
    frame();
    // Taking the first unit of a surrogate pair yields a high surrogate without its partner. The
    // doubled backslashes leave the escape for JavaScript to read.
    eval("drawText(framework.ctx, '\\ud83d\\ude00'.slice(0, 1)); drawText(recorded.ctx, "
         "'\\ud83d\\ude00'.slice(0, 1));"
         "recorded.ctx.flush(); drawText(replacement.ctx, '\\ufffd'); replacement.ctx.flush();");
    // Sends the drawing of the framework's context. The two recorders have already flushed by
    // themselves.
    frame();
    for (const char* made : { "framework", "recorded" }) {
        SCOPED_TRACE(made);
        std::string graphics = std::string(made) + ".graphics";
        auto at = [&](int x, int y) {
            return eval("Array.from(new Uint8Array(" + graphics + ".call('getImageData', { x: "
                + std::to_string(x) + ", y: " + std::to_string(y) + ", width: 1, height: 1 })))");
        };
        EXPECT_EQ(at(5, 5), (base::Value { 255, 0, 0, 255 }));
        // This rectangle comes after the text and sets no colour of its own, so blue here shows
        // both that the list went on and that the fill style was kept.
        EXPECT_EQ(at(75, 5), (base::Value { 0, 0, 255, 255 }));
        // The text's pixels are those of U+FFFD, and there are some.
        EXPECT_EQ(
            eval("var a = new Uint8Array(" + graphics
                + ".call('getImageData', { x: 15, y: 0, width: 50, height: 40 }));"
                  "var b = new Uint8Array(replacement.graphics.call('getImageData', { x: 15, y: 0, width: "
                  "50, height: 40 }));"
                  "[a.every(function (x, i) { return x === b[i]; }), a.some(function (x) { return x; })]"),
            (base::Value { true, true }));
    }
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
}

// Checks the state model and the gradient directly, with no page or bitmap, so a failure here
// points at the parsing of keywords and stops and not at the drawing.
TEST(CanvasState, KeywordsAndStops)
{
    using M = QNTCanvasRenderingContext2DModel;
    M model;
    // The values a new context starts with, before a page has set anything.
    EXPECT_EQ(model.lineWidth, 1);
    EXPECT_EQ(model.globalAlpha, 1);
    EXPECT_TRUE(model.imageSmoothingEnabled);
    EXPECT_EQ(model.textAttribute().font->pointSize(), 10);
    // The colour is left unset in the text attributes until there is one to apply.
    EXPECT_FALSE(model.textAttribute().foregroundColor);

    // Keywords are matched exactly: a capital letter or a trailing blank makes the name unknown,
    // and unknown names fall back to Normal.
    EXPECT_EQ(M::convertGlobalCompositeOperation("Source-over"), QNTCanvasBlendMode::Normal);
    EXPECT_EQ(M::convertGlobalCompositeOperation("lighter "), QNTCanvasBlendMode::Normal);
    EXPECT_EQ(M::convertGlobalCompositeOperation("lighter"), QNTCanvasBlendMode::PlusLighter);
    EXPECT_EQ(M::convertGlobalCompositeOperation("destination-atop"), QNTCanvasBlendMode::DestinationAtop);
    EXPECT_EQ(M::convertLineJoin("miter"), QNTCanvasLineJoin::Miter);
    EXPECT_EQ(M::convertLineJoin(""), QNTCanvasLineJoin::Miter);
    // A missing value takes the same default as an unknown one.
    EXPECT_EQ(M::convertLineJoin(std::nullopt), QNTCanvasLineJoin::Miter);
    EXPECT_EQ(M::convertLineJoin("bevel"), QNTCanvasLineJoin::Bevel);
    // The alignment is a plain number here, 0 for start and 2 for end.
    EXPECT_EQ(M::convertTextAlign("end"), 2);
    EXPECT_EQ(M::convertTextAlign("start"), 0);
    EXPECT_EQ(M::convertLineCap("square"), QNTCanvasLineCap::Square);
    EXPECT_EQ(M::convertImageSmoothingQuality("high"), QNTCanvasInterpolationQuality::High);
    // The fallback for an unknown quality is Default, so a wrong case does not count as high.
    EXPECT_EQ(M::convertImageSmoothingQuality("HIGH"), QNTCanvasInterpolationQuality::Default);

    QNTCanvasGradient gradient;
    // Offsets outside 0 to 1 are dropped and not moved to the nearest end, otherwise there would
    // be stops at 1 and 0 below.
    gradient.addColorStop(1.5, "red");
    gradient.addColorStop(-0.1, "red");
    gradient.addColorStop(0.5, "");
    // A colour that cannot be read drops its stop entirely, so no location is left without a
    // colour.
    gradient.addColorStop(0.5, "notacolour");
    gradient.addColorStop(0.8, "red");
    gradient.addColorStop(0.2, "#00f");
    // The stops stay in the order they were added and are not sorted by offset, so 0.8 comes
    // before 0.2.
    EXPECT_EQ(gradient.locations(), (std::vector<double> { 0.8, 0.2 }));
    ASSERT_EQ(gradient.colors().size(), 2u);
    // Colours and locations run in parallel, so index 1 is the stop at 0.2. Its channel is on a
    // scale from 0 to 1, where full blue is 1.
    EXPECT_EQ(gradient.colors()[1].blue(), 1);
}

} // namespace
