// The device's pickers in the real program: a widget's page opens the document picker, the contact
// picker twice (a record, a phone number) and the music picker, and the user answers each on the
// screen the program draws in its window, with the mouse of the display (the X server's test
// input), as a user of xqshell does; a window whose page goes while its picker shows takes the
// picker with it. The device's documents and contacts come from the profile the program is
// started with; the page's console says what each call answered.

#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/DisplayMouse.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view pickerSteps = R"(
function pickerAsk(name) { report('asked ' + name); }
step('documents', function (done) {
    pickerAsk('documents');
    kiv.require('mtlFile').chooseLocalFiles(function (ret, err) { done(true, JSON.stringify([ret, err])); });
}, 20000, true);
step('contact', function (done) {
    pickerAsk('contact');
    kiv.require('contacts').openContactsUI(function (ret, err) { done(true, JSON.stringify([ret, err])); });
}, 20000, true);
step('phone', function (done) {
    pickerAsk('phone');
    kiv.require('contacts').openPhonesUI(function (ret, err) { done(true, JSON.stringify([ret, err])); });
}, 20000, true);
step('music', function (done) {
    var events = [];
    kiv.require('VLMusic').presentMusic({}, function (ret, err) {
        events.push(ret.eventType);
        if (ret.eventType === 'show') report('shown music');
        else done(events.join(',') === 'show,cancel', events.join(','));
    });
}, 20000, true);
step('documents cancelled', function (done) {
    var answered = null;
    pickerAsk('cancel');
    kiv.require('mtlFile').chooseLocalFiles(function (ret, err) { answered = JSON.stringify(ret); });
    setTimeout(function () { done(answered === null, answered || 'no answer'); }, 4000);
}, 20000, true);
step('page goes', function (done) {
    kiv.openWin({ name: 'sub', url: 'sub.html', animation: { type: 'none' } });
    setTimeout(function () { done(true, 'waited'); }, 6000);
}, 20000, true);
)";

// A window whose page opens the phone picker and closes itself while the picker shows.
constexpr std::string_view pickerGoingPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><p>sub</p><script>
window.kivready = function () {
    kiv.require('contacts').openPhonesUI(function (ret) { console.log('picker: sub answered'); });
    setTimeout(function () {
        console.log('picker: sub closes');
        kiv.closeWin({ name: 'sub', animation: { type: 'none' } });
    }, 1500);
};
</script></body></html>
)";

// The profile the program starts with: the phone's screen, two documents in a folder of the test,
// one contact with a phone number and an e-mail address.
std::string pickerProfile(const std::string& documents)
{
    return R"({
    "identifier": "picker-phone", "name": "Picker Phone", "model": "Phone", "localizedModel": "Phone",
    "machine": "picker-phone", "systemName": "PhoneOS", "systemVersion": "15.0",
    "carrier": "Simulated Carrier", "languages": ["en-US"], "idiom": "phone",
    "screen": { "width": 375, "height": 667, "scale": 2, "statusBarHeight": 20,
        "safeAreaInsets": { "top": 0, "left": 0, "bottom": 0, "right": 0 },
        "landscapeStatusBarHeight": 0,
        "landscapeSafeAreaInsets": { "top": 0, "left": 0, "bottom": 0, "right": 0 } },
    "device": {
        "documents": { "folder": ")"
        + documents + R"(" },
        "contacts": [ { "identifier": "C-GRACE", "givenName": "Grace", "familyName": "Hopper",
            "phoneNumbers": [ { "identifier": "P-GRACE", "label": "mobile", "value": "+1 (555) 010-0199" } ],
            "emailAddresses": [ { "identifier": "E-GRACE", "label": "work", "value": "grace@example.com" } ] } ]
    }
})";
}

bool pickerHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

std::string pickerReports(const std::string& out)
{
    std::string lines;
    for (size_t at = out.find("picker: "); at != std::string::npos; at = out.find("picker: ", at + 1))
        lines += out.substr(at, out.find('\n', at) - at) + "\n";
    return lines;
}

// Where the user taps, in points of the simulated screen (the window shows one pixel a point):
// the picker's bar below the 20 point status bar holds Cancel at its left; rows are 56 points
// high below it, under a 28 point header for each contact.
struct PickerTap {
    const char* after; // the console line that asks for it
    const char* until; // the console line that shows it answered
    int x;
    int y;
};

} // namespace

TEST(PickerScreensShellTest, ThePagesPickersAreAnsweredByTapsOnTheProgramsWindow)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::DisplayMouse mouse;
    if (!mouse.isAvailable())
        GTEST_SKIP() << "no X test input on this display";
    xqtest::TemporaryDirectory directory;
    std::string documents = directory.file("documents");
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(
        documents, { { "a-first.txt", "first" }, { "b-second.pdf", std::string(1536, 'p') } }));
    ASSERT_TRUE(xqtest::writeFiles(
        directory.file("profiles"), { { "picker-phone.json", pickerProfile(documents) } }));
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000095", "PickerScreens",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", xqtest::stepPage("picker: ", 20000, pickerSteps) },
            { "sub.html", std::string(pickerGoingPage) } }));
    setenv("XQ_PROFILES_DIR", directory.file("profiles").c_str(), 1);

    const std::vector<PickerTap> taps {
        { "picker: asked documents", "picker: documents ", 187, 64 + 56 + 28 }, // the second document
        { "picker: asked contact", "picker: contact ", 187, 64 + 28 + 56 + 28 }, // the e-mail address
        { "picker: asked phone", "picker: phone ", 187, 64 + 28 + 28 }, // the phone number
        { "picker: shown music", "picker: music ", 44, 42 }, // Cancel
        { "picker: asked cancel", "picker: documents cancelled ", 44, 42 }, // Cancel
    };
    constexpr int pickerWindowX = 860;
    constexpr int pickerWindowY = 300;
    unsigned long window = 0;
    bool placed = false;
    int originX = 0, originY = 0;
    size_t next = 0;
    int clicks = 0;
    auto lastClick = std::chrono::steady_clock::now();
    auto outcome = xqtest::runShell(
        { "--sandbox", directory.file("sandbox"), "--profile", "picker-phone", "--exit-after", "90", "--log",
            "--screenshot", directory.file("end.png"), widget },
        [&](const xqtest::Outcome& sofar) {
            if (pickerHas(sofar.out, "picker: ALL DONE"))
                return true;
            if (!window)
                window = mouse.windowTitled("xqshell - PickerScreens");
            if (!window)
                return false;
            if (!placed) {
                mouse.place(window, pickerWindowX, pickerWindowY);
                placed = mouse.origin(window, originX, originY) && originX == pickerWindowX
                    && originY == pickerWindowY;
                return false;
            }
            while (next < taps.size() && pickerHas(sofar.out, taps[next].until))
                ++next;
            if (next >= taps.size() || !pickerHas(sofar.out, taps[next].after))
                return false;
            // Until the answer shows: a tap before the screen is up (or while it slides in) meets
            // the page or a screen that takes no touches yet.
            auto now = std::chrono::steady_clock::now();
            if (now - lastClick < std::chrono::milliseconds(700))
                return false;
            lastClick = now;
            ++clicks;
            mouse.click(originX + taps[next].x, originY + taps[next].y);
            return false;
        },
        120);
    unsetenv("XQ_PROFILES_DIR");
    std::string reports = pickerReports(outcome.out);
    ASSERT_TRUE(placed) << "the program's window was not found on the display\n" << outcome.err;
    ASSERT_TRUE(pickerHas(reports, "picker: ALL DONE")) << reports << outcome.err;
    EXPECT_TRUE(pickerHas(reports,
        R"(picker: documents ok [{"localfiles":[{"fileName":"b-second.pdf","filePath":")" + documents
            + R"(/b-second.pdf","fileSize":"1.50"}],"status":true},null])"))
        << reports;
    EXPECT_TRUE(pickerHas(reports, "picker: contact ok [{")) << reports;
    EXPECT_TRUE(pickerHas(reports, R"("fullName":"HopperGrace")")) << reports;
    EXPECT_TRUE(pickerHas(reports, R"(":"grace@example.com"}])")) << reports << "the tapped kind's list";
    EXPECT_FALSE(pickerHas(reports, R"("phones")")) << reports;
    EXPECT_TRUE(pickerHas(reports, R"(picker: phone ok [{"phone":"+1 (555) 010-0199"},null])")) << reports;
    EXPECT_TRUE(pickerHas(reports, "picker: music ok show,cancel")) << reports;
    EXPECT_TRUE(pickerHas(reports, "picker: documents cancelled ok no answer")) << reports;
    // The window whose page opened the last picker went while it showed: the picker went with it
    // and answered nothing. The program's last screen shows the start page, not the picker's bar.
    EXPECT_TRUE(pickerHas(reports, "picker: sub closes")) << reports;
    EXPECT_FALSE(pickerHas(reports, "picker: sub answered")) << reports;
    auto end = ui::Image::fromFile(directory.file("end.png"));
    ASSERT_TRUE(end) << outcome.err;
    double scale = end->pixelWidth() / 375.0;
    ui::PixelRGBA bar = end->pixel(int(187 * scale), int(42 * scale));
    EXPECT_TRUE(bar.r == 255 && bar.g == 255 && bar.b == 255)
        << "the picker's bar still shows: " << int(bar.r) << "," << int(bar.g) << "," << int(bar.b);
    EXPECT_FALSE(pickerHas(reports, "TWICE")) << reports;
    EXPECT_FALSE(pickerHas(reports, "STUCK")) << reports;
    EXPECT_FALSE(pickerHas(reports, "FAILED")) << reports;
    std::printf("picker: %d clicks for %zu answers\n", clicks, taps.size());
}
