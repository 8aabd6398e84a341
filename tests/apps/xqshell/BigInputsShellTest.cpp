// The real program runs a widget whose pages hand the engine what costs without bound: an answer
// whose body never ends, a small body that inflates to half a gigabyte, a query that recurses for
// ever, a sparse file of 2 GiB read and hashed, thousands of descriptors, a WebSocket peer that
// floods its page, megabyte values and console lines, animated images whose
// frames are huge or many. Each step must be answered once, the engine must keep answering while
// the work runs, and the program's memory must stay bounded.

#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/FloodingWebSocketPeer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A GIF of `frames` frames on a `width` x `height` screen, each frame one pixel: tiny on disk,
// while every composed frame is the whole screen.
std::string bigInputsGIF(unsigned width, unsigned height, unsigned frames)
{
    std::string gif = "GIF89a";
    auto word = [&gif](unsigned value) {
        gif += char(value & 0xff);
        gif += char((value >> 8) & 0xff);
    };
    word(width);
    word(height);
    gif += char(0x80); // a global colour table of two entries
    gif += char(0);
    gif += char(0);
    gif += std::string("\x00\x00\x00\xff\x00\x00", 6);
    gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loops for ever
    for (unsigned i = 0; i < frames; ++i) {
        gif += std::string("\x21\xf9\x04\x00\x02\x00\x00\x00", 8); // 20 ms
        gif += char(0x2c);
        word(i % width);
        word(0);
        word(1);
        word(1);
        gif += char(0);
        gif += std::string("\x02\x02\x44\x01\x00", 5); // clear, colour 0 or 1, end
        gif[gif.size() - 3] = char(i % 2 ? 0x4c : 0x44);
    }
    gif += char(0x3b);
    return gif;
}

// `size` zero bytes, gzip-compressed.
std::vector<uint8_t> bigInputsGzipOfZeros(size_t size)
{
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(1 << 16);
    for (size_t given = 0; given < size || stream.avail_in;) {
        if (!stream.avail_in && given < size) {
            stream.next_in = zeros.data();
            stream.avail_in = static_cast<uInt>(std::min(zeros.size(), size - given));
            given += stream.avail_in;
        }
        int flush = given >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// The start page's steps (StepPage.h runs them, a minute each unless a step says).
constexpr std::string_view bigInputsSteps = R"(
var server = 'SERVER';
var fs, db, big = 'fs://big.bin';

step('megabyte values', function (done) {
    var big = new Array(1024 * 1024 + 1).join('y') + 'END-OF-BIG';
    console.log(big);
    kiv.setPrefs({ key: 'big', value: big });
    kiv.getPrefs({ key: 'big' }, function (ret) { done(ret && ret.value === big, ''); });
});
step('endless body', function (done) {
    kiv.ajax({ url: server + '/endless', dataType: 'text', timeout: 120 }, function (ret, err) {
        done(!!err && !ret, JSON.stringify(err));
    });
});
step('gzip bomb', function (done) {
    kiv.ajax({ url: server + '/bomb', dataType: 'text', timeout: 120 }, function (ret, err) {
        done(!!err && !ret, JSON.stringify(err));
    });
});
step('recursive query', function (done) {
    db = kiv.require('db');
    db.openDatabase({ name: 'big' }, function () {
        db.selectSql({ name: 'big', sql:
            'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c' },
            function (ret, err) { done(ret && ret.status === false, JSON.stringify([ret, err])); });
    });
});
step('sparse file', function (done) {
    fs = kiv.require('fs');
    fs.createFile({ path: big }, function () {
        fs.open({ path: big, flags: 'write' }, function (opened) {
            fs.write({ fd: opened.fd, data: 'x', offset: 2147483647 }, function (ret, err) {
                fs.close({ fd: opened.fd }, function () { done(ret && ret.status, JSON.stringify(err)); });
            });
        });
    });
});
step('digest of 2 GiB', function (done) {
    fs.getMD5({ path: big }, function (ret, err) { done(true, JSON.stringify([ret, err])); });
}, 120000);
step('whole read of 2 GiB', function (done) {
    fs.open({ path: big, flags: 'read' }, function (opened) {
        fs.read({ fd: opened.fd }, function (ret, err) {
            var held = ret && ret.data ? ret.data.length : 0;
            fs.close({ fd: opened.fd }, function () { done(held === 0, JSON.stringify(err) + ' ' + held); });
        });
    });
});
step('ten characters of 2 GiB', function (done) {
    fs.readByLength({ path: big, substring: { start: 0, length: 10 } }, function (ret, err) {
        done(ret && ret.content !== undefined && ret.content.length === 10, JSON.stringify(err));
    });
});
step('three thousand descriptors', function (done) {
    var opened = [], refused = 0, left = 3000;
    for (var i = 0; i < 3000; ++i) {
        fs.open({ path: big, flags: 'read' }, function (ret) {
            if (ret && ret.status) opened.push(ret.fd); else ++refused;
            if (--left) return;
            opened.forEach(function (fd) { fs.close({ fd: fd }); });
            done(refused > 0, opened.length + ' opened, ' + refused + ' refused');
        });
    }
});
step('message flood', function (done) {
    kiv.addEventListener({ name: 'flooddone' }, function (ret) {
        done(ret.value.ok, JSON.stringify(ret.value));
    });
    kiv.openWin({ name: 'flood', url: 'flood.qnt', animation: { type: 'none' } });
}, 120000, true);
step('animated images', function (done) {
    kiv.addEventListener({ name: 'imagesdone' }, function (ret) {
        done(ret.value.ok, JSON.stringify(ret.value));
    });
    kiv.openWin({ name: 'images', url: 'images.qnt', animation: { type: 'none' } });
}, 120000, true);
)";

// The native page: a GIF of huge frames and one of ten thousand frames in image components and
// as a background, played for two seconds while a timer ticks; then they go.
constexpr std::string_view bigInputsImages = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    var shown = [];
    function add(element) { body.appendChild(element); shown.push(element); }
    add(document.createElement('image', { src: 'huge.gif', style: 'width: 100px; height: 100px' }));
    add(document.createElement('image', { src: 'many.gif', style: 'width: 100px; height: 100px' }));
    add(document.createElement('view',
        { style: 'width: 100px; height: 100px; background-image: url(huge.gif)' }));
    document.contentLoaded();
    var ticks = 0, last = Date.now(), longest = 0;
    var tick = document.createElement('$timer', { delay: 50, repeat: 'true' });
    tick.addEventListener('run', function () {
        var now = Date.now();
        longest = Math.max(longest, now - last);
        last = now;
        ++ticks;
    });
    tick.call('start');
    var end = document.createElement('$timer', { delay: 2000 });
    end.addEventListener('run', function () {
        tick.call('cancle');
        var removed = Date.now();
        shown.forEach(function (element) { body.removeChild(element); });
        kiv.sendEvent({ name: 'imagesdone', extra: { ok: ticks > 10 && longest < 3000, ticks: ticks, longest: longest,
            removal: Date.now() - removed } });
    });
    end.call('start');
});
)";

// The start page, asking the test's server at `origin` (no trailing slash).
std::string bigInputsPage(std::string origin)
{
    if (!origin.empty() && origin.back() == '/')
        origin.pop_back();
    std::string page = xqtest::stepPage("big: ", 60000, bigInputsSteps);
    page.replace(page.find("SERVER"), 6, origin);
    return page;
}

// The native page of the flood: a "$websocket" whose peer sends as fast as it can, each message
// worked on a millisecond, while a timer ticks; the socket ends with one error (its waiting
// messages past their bound) or the page closes it after five seconds.
constexpr std::string_view bigInputsFlood = R"(
page.onStart(function () {
    document.createElement('body', { style: 'width: 375px; height: 600px' });
    document.contentLoaded();
    var messages = 0, errors = 0, last = Date.now(), longest = 0, reported = false;
    var tick = document.createElement('$timer', { delay: 50, repeat: 'true' });
    tick.addEventListener('run', function () {
        var now = Date.now();
        longest = Math.max(longest, now - last);
        last = now;
    });
    tick.call('start');
    var ws = document.createElement('$websocket', { url: 'FLOOD' });
    function finish(how) {
        if (reported) return;
        reported = true;
        tick.call('cancle');
        kiv.sendEvent({ name: 'flooddone', extra: { ok: messages > 0 && errors <= 1 && longest < 3000,
            messages: messages, errors: errors, longest: longest, how: how } });
    }
    ws.addEventListener('$message', function () {
        ++messages;
        var busy = Date.now() + 1; while (Date.now() < busy) { }
    });
    ws.addEventListener('$error', function () { ++errors; finish('error'); });
    var end = document.createElement('$timer', { delay: 5000 });
    end.addEventListener('run', function () { ws.call('close'); finish('closed'); });
    end.call('start');
});
)";

std::string bigInputsFloodPage(const std::string& url)
{
    std::string page(bigInputsFlood);
    page.replace(page.find("FLOOD"), 5, url);
    return page;
}

bool bigInputsHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

TEST(BigInputsShellTest, EveryStepIsAnsweredOnceWhileTheEngineKeepsAnswering)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    xqtest::HttpTestServer::Response endless;
    endless.generatedBodySize = uint64_t(1) << 40;
    server.serve("/endless", endless);
    xqtest::HttpTestServer::Response bomb;
    bomb.headers.set("Content-Encoding", "gzip");
    bomb.headers.set("Content-Type", "text/plain");
    bomb.body = bigInputsGzipOfZeros(size_t(512) << 20);
    server.serve("/bomb", bomb);

    xqtest::FloodingWebSocketPeer flood(4000);

    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000091", "Big inputs",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", bigInputsPage(server.url("")) }, { "images.qnt", std::string(bigInputsImages) },
            { "flood.qnt", bigInputsFloodPage(flood.url()) }, { "huge.gif", bigInputsGIF(8000, 8000, 40) },
            { "many.gif", bigInputsGIF(64, 64, 10000) } }));
    std::string residentAfterSteps;
    size_t seenSteps = 0;
    int64_t stepPeak = 0;
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--exit-after", "600", "--log", widget },
        [&residentAfterSteps, &seenSteps, &stepPeak](const xqtest::Outcome& sofar) {
            // The most memory held during each step.
            stepPeak = std::max(stepPeak, sofar.residentBytes);
            size_t steps = 0;
            for (size_t at = sofar.out.find("big: "); at != std::string::npos;
                 at = sofar.out.find("big: ", at + 1))
                ++steps;
            for (; seenSteps < steps; ++seenSteps) {
                residentAfterSteps += std::to_string(stepPeak >> 20) + " ";
                stepPeak = sofar.residentBytes;
            }
            return bigInputsHas(sofar.out, "big: ALL DONE");
        },
        700);
    EXPECT_FALSE(bigInputsHas(run.err, "(killed after")) << run.err;
    std::string all;
    for (size_t at = run.out.find("big: "); at != std::string::npos; at = run.out.find("big: ", at + 1))
        all += run.out.substr(at, run.out.find('\n', at) - at) + "\n";
    // What the program logs of a megabyte value or console line is cut (with the bytes left out).
    size_t longestLine = 0;
    for (size_t at = 0, end; at < run.out.size(); at = end + 1) {
        end = std::min(run.out.find('\n', at), run.out.size());
        longestLine = std::max(longestLine, end - at);
    }
    EXPECT_LT(longestLine, base::limits::maxLoggedValueBytes + 1024);
    EXPECT_FALSE(bigInputsHas(run.out, "END-OF-BIG"));
    EXPECT_TRUE(bigInputsHas(run.out, " more bytes left out)"));
    for (const char* name : { "megabyte values", "endless body", "gzip bomb", "recursive query",
             "sparse file", "digest of 2 GiB", "whole read of 2 GiB", "ten characters of 2 GiB",
             "three thousand descriptors", "message flood", "animated images" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(bigInputsHas(all, std::string("big: ") + name + " ok")) << all << run.err.substr(0, 4000);
    }
    EXPECT_FALSE(bigInputsHas(all, "ANSWERED TWICE")) << all;
    ASSERT_TRUE(bigInputsHas(all, "big: ALL DONE")) << all;
    // The heartbeat waits behind whatever the page asked before it (3,000 opens at once take about
    // a second here); a main thread held by the work itself shows as many seconds or no end.
    auto gapAt = all.find("longest-gap ") + std::string_view("longest-gap ").size();
    EXPECT_LT(base::leadingNumber(std::string_view(all).substr(gapAt)).value_or(1e9), 5000) << all;
    EXPECT_LT(run.peakResidentBytes, int64_t(1536) << 20) << all;
    std::cout << all << "peak resident " << (run.peakResidentBytes >> 20)
              << " MiB; the most during each step (MiB): " << residentAfterSteps << "\n";
}

} // namespace
