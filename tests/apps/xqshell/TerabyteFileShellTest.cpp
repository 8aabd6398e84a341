// The real program given a file of a terabyte: the widget's page makes it (one byte written at
// 1 TiB with the fs module, a sparse file costing nothing) and hands it to every operation that
// takes a file. Each answers once with its error, the twins return their empty text, the program
// stays up and ends normally, its memory stays small, and nothing is left beside the file.

#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view terabyteSteps = R"(
function answered(done, check) {
    return function (ret, err) {
        var text = JSON.stringify([ret, err]);
        try { done(check(ret, err), text); } catch (e) { done(false, 'threw ' + e + ' ' + text); }
    };
}
// The answer, and a while later the verdict, so that a second answer shows as ANSWERED TWICE.
function settled(done, check) {
    return answered(function (ok, text) { setTimeout(function () { done(ok, text); }, 300); }, check);
}
step('make the file', function (done) {
    var fs = kiv.require('fs');
    fs.createFile({ path: 'fs://huge.bin' }, function () {
        fs.open({ path: 'fs://huge.bin', flags: 'write' }, function (ret) {
            fs.write({ fd: ret.fd, data: 'x', offset: 1099511627776 }, function (written) {
                fs.close({ fd: ret.fd }, function () { done(written && written.status, JSON.stringify(written)); });
            });
        });
    });
});
step('twins', function (done) {
    var sig = kiv.require('signature');
    var results = [sig.aesFileSync({ path: 'fs://huge.bin', savePath: 'fs://huge.enc', key: 'k' }),
        sig.rsaSync({ data: 'abc', publicKey: 'fs://huge.bin' }),
        sig.rsaDecodeSync({ data: 'YWJj', privateKey: 'fs://huge.bin' })];
    done(results.join('') === '', JSON.stringify(results));
});
step('aesFile', function (done) {
    kiv.require('signature').aesFile({ path: 'fs://huge.bin', savePath: 'fs://huge.enc', key: 'k' },
        settled(done, function (ret, err) { return ret.status === false && err.code === 2; }));
});
step('rsa', function (done) {
    kiv.require('signature').rsa({ data: 'abc', publicKey: 'fs://huge.bin' },
        settled(done, function (ret, err) { return ret.status === false && err.code === -1; }));
});
step('contact photo', function (done) {
    kiv.require('contacts').add({ firstName: 'big', image: 'fs://huge.bin' },
        settled(done, function (ret, err) { return ret.status === false && err.code === '1'; }));
});
step('write past the largest file', function (done) {
    var fs = kiv.require('fs');
    fs.open({ path: 'fs://huge.bin', flags: 'write' }, function (ret) {
        fs.write({ fd: ret.fd, data: 'y', offset: 4398046511104 }, settled(function (ok, text) {
            fs.close({ fd: ret.fd }, function () { done(ok, text); });
        }, function (written, err) { return written.status === false && err.code === 5; }));
    });
});
step('nothing left behind', function (done) {
    kiv.require('fs').readDir({ path: 'fs://' }, answered(done, function (ret) {
        return JSON.stringify(ret.data) === '["huge.bin"]';
    }));
});
)";

bool terabyteShellHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The script's steps do the checking inside the program; the test then reads their verdicts from
// the console output and adds what only the outside can see, the exit status and the peak memory.
TEST(TerabyteFileShellTest, EveryFileOperationAnswersOnceAndTheProgramGoesOn)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    // Holds both the widget and the sandbox, so it has to outlive the run.
    xqtest::TemporaryDirectory directory;
    // The prefix "tera: " given to the page is the one every search below relies on; change them
    // together.
    ASSERT_TRUE(xqtest::writeFiles(directory.file("widget"),
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000169", "Terabyte",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", xqtest::stepPage("tera: ", 20000, terabyteSteps) } }));
    // The lambda is handed the output so far and turns true at the page's closing line, the same
    // text that is asserted below.
    auto outcome = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--exit-after", "60", "--log",
            directory.file("widget") },
        [](const xqtest::Outcome& sofar) { return terabyteShellHas(sofar.out, "tera: ALL DONE"); }, 150);
    std::string report = xqtest::stepReport(outcome.out, "tera: ");
    // These names must match the script's step names letter for letter. A step added there but not
    // here could fail without its own verdict being checked.
    for (const char* name : { "make the file", "twins", "aesFile", "rsa", "contact photo",
             "write past the largest file", "nothing left behind" }) {
        SCOPED_TRACE(name);
        // For the third name this looks for "tera: aesFile ok". A miss doesn't end the loop, so
        // one run reports all the failed steps.
        EXPECT_TRUE(terabyteShellHas(report, std::string("tera: ") + name + " ok")) << report << outcome.err;
    }
    EXPECT_FALSE(terabyteShellHas(report, "ANSWERED TWICE")) << report;
    // This has to stop the test on failure: the last statement cuts the report at "ALL DONE", and
    // substr throws when find returns npos.
    ASSERT_TRUE(terabyteShellHas(report, "tera: ALL DONE")) << report << outcome.err;
    EXPECT_EQ(outcome.status, 0) << "the program ended normally";
    // The bound is 2^30 bytes, 1 GiB, a 1024th of the file's size, so reading the file whole into
    // memory would far exceed it.
    EXPECT_LT(outcome.peakResidentBytes, int64_t(1) << 30) << "no file was held whole";
    // Shifting right by 20 turns bytes into whole MiB, rounding down: 209715200 bytes print as
    // 200.
    std::cout << "peak resident memory of the program: " << (outcome.peakResidentBytes >> 20) << " MiB; "
              << report.substr(report.find("ALL DONE")) << "\n";
}

} // namespace
