// The real program runs a widget whose pages send what careless and hostile pages send: numbers
// out of every range, texts cut inside a surrogate pair, messages nested too deep, trees that loop.
// Each step must be answered and the engine must keep answering: the start page's heartbeat of
// bridge calls goes on while the steps run, and the start page says when its last step has reported.

#include "platform/base/Numbers.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The start page's steps (StepPage.h runs them, 20 s each unless a step says): numbers out of
// every range, cut surrogate pairs, nesting too deep, and a native page.
constexpr std::string_view carelessSteps = R"(
var opened = {};
var waiters = [];
function whenOpened(name, then) {
    if (opened[name]) { then(); return; }
    waiters.push({ name: name, then: then });
}
var lone = '\ud83d';
var deep = {};
for (var d = 0, at = deep; d < 5000; ++d) { at.x = {}; at = at.x; }

step('lone surrogate, async', function (done) {
    kiv.setPrefs({ key: 'cut', value: 'a' + lone + 'b' });
    kiv.getPrefs({ key: 'cut' }, function (ret) {
        done(ret && ret.value === 'a\ufffdb', JSON.stringify(ret));
    });
});
step('lone surrogate, sync', function (done) {
    var value = kiv.getPrefs({ key: 'cut' + lone, sync: true });
    done(value !== undefined, JSON.stringify(value));
});
step('nested too deep', function (done) {
    kiv.getPrefs(deep, function (ret, err) { done(!!err, JSON.stringify(err)); });
});
step('window with a negative duration', function (done) {
    kiv.openWin({ name: 'neg', url: 'probe.html?neg', animation: { type: 'push', duration: -1 } });
    kiv.openWin({ name: 'after', url: 'probe.html?after', animation: { type: 'none' } });
    whenOpened('after', function () {
        kiv.closeWin({ name: 'after', animation: { type: 'none' } });
        kiv.closeWin({ name: 'neg', animation: { type: 'none', duration: 1e9 } });
        done(true, 'the lock was free');
    });
});
// A transition lasts a minute at the most: the window shows, and the window calls queued behind
// its lock run once it has.
step('window with a huge transition', function (done) {
    kiv.openWin({ name: 'slow', url: 'probe.html?slow', animation: { type: 'push', duration: 1e9 } });
    kiv.openWin({ name: 'next', url: 'probe.html?next', animation: { type: 'none' } });
    whenOpened('next', function () {
        kiv.closeWin({ name: 'next', animation: { type: 'none' } });
        kiv.closeWin({ name: 'slow', animation: { type: 'none' } });
        done(true, '');
    });
}, 90000);
step('frames of huge sizes', function (done) {
    kiv.openFrame({ name: 'tall', url: 'probe.html?tall', rect: { x: 0, y: 0, w: 100, h: 1e9 } });
    kiv.openFrame({ name: 'wide', url: 'probe.html?wide', rect: { x: -1e39, y: 0, w: 40000, h: 40000 } });
    kiv.openFrame({ name: 'nan', url: 'probe.html?nan', rect: { x: 'NaN', y: '1e19', w: '-1', h: 1e300 } });
    whenOpened('tall', function () { whenOpened('wide', function () { whenOpened('nan', function () {
        kiv.closeFrame({ name: 'tall' });
        kiv.closeFrame({ name: 'wide' });
        kiv.closeFrame({ name: 'nan' });
        done(true, '');
    }); }); });
});
step('frame group preloading 1e12 pages', function (done) {
    kiv.openFrameGroup({ name: 'group', preload: 1e12, rect: { x: 0, y: 0, w: 200, h: 200 },
        frames: [ { name: 'g1', url: 'probe.html?g1' }, { name: 'g2', url: 'probe.html?g2' },
                  { name: 'g3', url: 'probe.html?g3' } ] }, function () { });
    whenOpened('g2', function () {
        kiv.setFrameGroupIndex({ name: 'group', index: 2 });
        kiv.setFrameGroupIndex({ name: 'group', index: 1e300 });
        whenOpened('g3', function () {
            kiv.closeFrameGroup({ name: 'group' });
            done(true, '');
        });
    });
});
step('native page', function (done) {
    kiv.addEventListener({ name: 'nativedone' }, function (ret) { done(ret.value.ok, JSON.stringify(ret.value)); });
    kiv.openWin({ name: 'native', url: 'careless.qnt', animation: { type: 'none' } });
});

window.kivready = function () {
    // An event's listener is answered {value: the event's extra}.
    kiv.addEventListener({ name: 'probeopened' }, function (ret) {
        var name = ret.value.name;
        opened[name] = true;
        // Those waiting are taken out before they run: one may wait for another name.
        var ready = waiters.filter(function (w) { return w.name === name; });
        waiters = waiters.filter(function (w) { return w.name !== name; });
        ready.forEach(function (w) { w.then(); });
    });
    startSteps();
};
)";

// Every window and frame of the steps says it is open.
constexpr std::string_view carelessProbe = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>probe<script>
window.kivready = function () {
    kiv.sendEvent({ name: 'probeopened', extra: { name: location.search.substring(1) } });
};
</script></body></html>
)";

// The native page: builds what loops, what grows and what overflows, then tells the start page
// what it did and that it still runs.
constexpr std::string_view carelessNative = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    var results = [];
    function check(name, f) {
        try { results.push(name + ':' + f()); } catch (e) { results.push(name + ':threw ' + e); }
    }
    check('cycle', function () {
        var a = document.createElement('view', {});
        var b = document.createElement('view', {});
        body.appendChild(a);
        a.appendChild(b);
        try { b.appendChild(a); } catch (e) { }
        return 'refused';
    });
    check('deep', function () {
        var at = body;
        for (var i = 0; i < 10000; ++i) {
            var next = document.createElement('view', {});
            try { at.appendChild(next); } catch (e) { break; }
            at = next;
        }
        return 'bounded';
    });
    check('siblings', function () {
        var row = document.createElement('view', {});
        for (var i = 0; i < 10000; ++i)
            row.appendChild(document.createElement('view', { style: 'width: 1px; height: 1px' }));
        body.appendChild(row);
        return 'placed';
    });
    check('grid', function () {
        body.appendChild(document.createElement('grid-view', { 'column-count': '1e12', style: 'height: 100px' }));
        return 'made';
    });
    check('slider', function () {
        body.appendChild(document.createElement('slider', { min: '0', max: '1e19', value: '1e300' }));
        return 'made';
    });
    check('movable', function () {
        var area = document.createElement('movable-area', { style: 'width: 100px; height: 100px' });
        area.appendChild(document.createElement('movable-view',
            { 'scale-value': '1e307', x: '1e39', y: 'NaN', style: 'width: 10px; height: 10px' }));
        body.appendChild(area);
        return 'made';
    });
    check('swiper', function () {
        var swiper = document.createElement('swiper', { circular: 'true', 'previous-margin': '1e39px',
            style: 'height: 50px' });
        for (var i = 0; i < 3; ++i)
            swiper.appendChild(document.createElement('swiper-item', {}));
        body.appendChild(swiper);
        return 'made';
    });
    check('canvas', function () {
        var canvas = document.createElement('canvas', { style: 'width: 20px; height: 20px' });
        body.appendChild(canvas);
        var ctx = canvas.getContext('2d');
        ctx.shadowBlur = 10000;
        ctx.shadowColor = 'red';
        ctx.fillRect(0, 0, 1, 1);
        ctx.shadowBlur = 0;
        for (var i = 0; i < 1100; ++i)
            ctx.scale(2, 2);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.fillRect(-1e9, -1e9, 3e9, 3e9);
        ctx.fillText('\ud83d', 0, 10);
        return 'drawn';
    });
    document.contentLoaded();
    // A timer that repeats with no delay, counted over the half second before the page reports.
    var spins = 0;
    var spin = document.createElement('$timer', { delay: 0, repeat: 'true' });
    spin.addEventListener('run', function () { ++spins; });
    spin.call('start');
    var report = document.createElement('$timer', { delay: 500 });
    report.addEventListener('run', function () {
        spin.call('cancle');
        kiv.sendEvent({ name: 'nativedone', extra: { ok: spins <= 500, spins: spins,
            results: results.join(', ') } });
    });
    report.call('start');
});
)";

// Plain, case-sensitive search for `part` anywhere in `text`. It serves both the stop condition,
// which searches the output gathered so far, and the checks after the run.
bool carelessHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// One run of the program covers all the steps, and everything is judged afterwards from its text
// output. The lines the start page logged are gathered into `all`, then checked for an "ok" from
// each step, for no double answer, for the closing line, and last for the longest pause in the
// heartbeat. A step that fails therefore does not hide the results of the others.
TEST(CarelessPageTest, EveryStepIsAnsweredAndThePageKeepsRunning)
{
    // GTEST_SKIP returns from the test, so without a display no files are written and no program
    // is started.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    // Holds both the widget and the sandbox the program writes to, so it has to stay in scope
    // until runShell has returned.
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    // The file names are part of the scripts: the steps open probe.html and careless.qnt by these
    // names, so renaming one means changing both places. A single probe.html serves for all the
    // windows and frames because it reports its own query string: opened as probe.html?neg it
    // sends the name "neg", which is what whenOpened waits for. The 20000 is the usual time for a
    // step in milliseconds; the huge transition sets 90000 for itself, as its window may take a
    // minute to show.
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000090", "Careless",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", xqtest::stepPage("careless: ", 20000, carelessSteps) },
            { "probe.html", std::string(carelessProbe) }, { "careless.qnt", std::string(carelessNative) } }));
    // The limits are nested. Seven steps of 20 s and one of 90 s come to 230 s if each uses all
    // its time, just under the 240 given to --exit-after, and the outer limit of 300 lies above
    // that. A new step, or a longer time for one, needs both numbers raised with it. The lambda
    // looks for the closing line, so a good run need not last that long.
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--exit-after", "240", "--log", widget },
        [](const xqtest::Outcome& sofar) { return carelessHas(sofar.out, "careless: ALL DONE"); }, 300);
    // Checked first, since a program that had to be killed explains the failures that follow. It
    // is an EXPECT so that the steps which did report are still shown.
    EXPECT_FALSE(carelessHas(run.err, "(killed after")) << run.err;
    std::string all;
    // Each entry runs from the prefix to the end of its line, so whatever the log puts before it
    // is dropped: "xyz careless: native page ok" gives "careless: native page ok". On a last line
    // with no newline, find returns npos, and substr cuts the oversized length to what is left.
    // The search resumes one character further on, so a line holding the prefix twice would add
    // its tail as a second entry. With no match `all` stays empty and the step checks fail.
    for (size_t at = run.out.find("careless: "); at != std::string::npos;
         at = run.out.find("careless: ", at + 1))
        all += run.out.substr(at, run.out.find('\n', at) - at) + "\n";
    // The same names as in carelessSteps, commas included. For "native page" the ok comes from
    // careless.qnt, which allows its zero-delay timer at most 500 runs by the time its 500 ms
    // report timer fires; its `results` text is only there to read on a failure.
    for (const char* name : { "lone surrogate, async", "lone surrogate, sync", "nested too deep",
             "window with a negative duration", "window with a huge transition", "frames of huge sizes",
             "frame group preloading 1e12 pages", "native page" }) {
        SCOPED_TRACE(name);
        // The prefix, the name and " ok" must stand directly together, as in "careless: nested too
        // deep ok", so a step that reported anything else, or nothing, fails here.
        EXPECT_TRUE(carelessHas(all, std::string("careless: ") + name + " ok")) << all << run.err;
    }
    // A step can have its "ok" and still be wrong if its callback came a second time, which the
    // loop above would not notice.
    EXPECT_FALSE(carelessHas(all, "ANSWERED TWICE")) << all;
    // An ASSERT, unlike the checks before it, because the code below reads a number out of `all`
    // and has no meaning for a page that did not finish.
    ASSERT_TRUE(carelessHas(all, "careless: ALL DONE")) << all << run.err;
    // The engine never stopped answering for long: a freeze, or a stall of many seconds, shows
    // here (the bound leaves room for a busy machine and a debug build).
    auto gapAt = all.find("longest-gap ") + std::string_view("longest-gap ").size();
    // gapAt points just past the label, so "longest-gap 850" is read as 850 and passes, while
    // 12000, a pause of twelve seconds, fails. When no number follows the label, 1e9 takes its
    // place, so a missing figure counts as a failure and not as a gap of zero.
    EXPECT_LT(base::leadingNumber(std::string_view(all).substr(gapAt)).value_or(1e9), 10000) << all;
}

} // namespace
