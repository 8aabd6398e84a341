// The real program with its default profile, as `./xq run` starts it: a widget's page scans with
// the Bluetooth module and finds the profile's two peripherals, connects the band, walks its
// services, characteristics and descriptors, and hears the notifications its script sends.

#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The three steps build on one another, so their order matters: the scan sets up the manager, the
// band step connects, and the notification step calls setNotify without connecting itself. find()
// polls getPeripheral again 50 ms after each answer that falls short, and after 52 polls at the
// most (tries 0 to 51) it checks whatever it has. checked() turns an exception in a check into a
// failed answer, so the step does not wait out its time. The notification step answers at the
// second value heard, for example 004c,0049; later beats make the list longer than two and are
// ignored.
constexpr std::string_view bluetoothSteps = R"(
// The module, once the bridge is ready (the steps start then).
function radio() { return kiv.require('ble'); }
var band = '5A1C3E70-2B4D-4F61-8A93-C0D1E2F30415', sensor = '9E27B6D4-7C15-4A08-B3F2-6D5E4C3B2A19';
function checked(done, check) {
    return function (ret, err) {
        var text = JSON.stringify([ret, err]);
        try { done(check(ret, err), text); } catch (e) { done(false, 'threw ' + e + ' ' + text); }
    };
}
step('scan finds both', function (done) {
    var ble = radio();
    ble.initManager({}, function () {
        ble.scan({}, function () {
            (function find(tries) {
                ble.getPeripheral({}, function (ret) {
                    var found = (ret && ret.peripherals || []).map(function (p) { return p.uuid + '=' + p.name; });
                    if (found.length >= 2 || tries > 50)
                        return checked(done, function () {
                            return found.indexOf(band + '=Pulse Band') >= 0
                                && found.indexOf(sensor + '=Room Sensor') >= 0;
                        })(found);
                    setTimeout(function () { find(tries + 1); }, 50);
                });
            })(0);
        });
    });
});
step('band tree', function (done) {
    var ble = radio();
    var target = { peripheralUUID: band, serviceUUID: '180D', characteristicUUID: '2A37' };
    ble.connect({ peripheralUUID: band }, function (ret) {
        if (!ret || !ret.status) return done(false, 'connect ' + JSON.stringify(ret));
        ble.discoverService({ peripheralUUID: band }, function (services) {
            ble.discoverCharacteristics(target, function (chars) {
                ble.discoverDescriptorsForCharacteristic(target, checked(done, function (descriptors) {
                    var names = chars.characteristics.map(function (c) { return c.uuid; }).join();
                    return services.services.join() === '180D,180F' && names === '2A37,2A38,2A39'
                        && JSON.stringify(descriptors).indexOf('2901') >= 0;
                }));
            });
        });
    });
});
step('band notifies', function (done) {
    var ble = radio();
    var heard = [];
    ble.setNotify({ peripheralUUID: band, serviceUUID: '180D', characteristicUUID: '2A37' }, function (ret) {
        if (ret && ret.characteristic && ret.characteristic.value) heard.push(ret.characteristic.value);
        // The script's beats, whichever of them come after notifications are on.
        if (heard.length === 2) done(/^(004a|004c|0049),(004c|0049)$/.test(heard.join()), heard.join());
    });
}, 15000);
)";

bool bluetoothShellHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

TEST(BluetoothProfileShellTest, AScanInTheDefaultProfileFindsItsPeripherals)
{
    // Skipping returns from the test here, before the environment is touched. An empty DISPLAY
    // still counts as set, since getenv gives null only for a missing variable.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    // The value is copied into a string because the pointer from getenv need not survive the
    // unsetenv below. The optional keeps "not set" apart from "set to nothing".
    std::optional<std::string> previous;
    if (const char* set = std::getenv("XQ_PROFILES_DIR"))
        previous = set;
    ::unsetenv("XQ_PROFILES_DIR");
    xqtest::TemporaryDirectory directory;
    ASSERT_TRUE(xqtest::writeFiles(directory.file("widget"),
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000168", "Radio",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", xqtest::stepPage("radio: ", 20000, bluetoothSteps) } }));
    // With every step using its full time the page needs 20 + 20 + 15 = 55 s, which fits in the 90
    // given to --exit-after; the outer limit of 150 is larger still.
    auto outcome = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--exit-after", "90", "--log",
            directory.file("widget") },
        [](const xqtest::Outcome& sofar) { return bluetoothShellHas(sofar.out, "radio: ALL DONE"); }, 150);
    // The variable goes back before the outcome is checked, so a failing ASSERT below cannot leave
    // it changed for later tests in this process.
    if (previous)
        ::setenv("XQ_PROFILES_DIR", previous->c_str(), 1);
    std::string report = xqtest::stepReport(outcome.out, "radio: ");
    // These must match the step names in bluetoothSteps letter for letter; a step added there is
    // checked for its own result only once it is listed here.
    for (const char* name : { "scan finds both", "band tree", "band notifies" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(bluetoothShellHas(report, std::string("radio: ") + name + " ok"))
            << report << outcome.err;
    }
    ASSERT_TRUE(bluetoothShellHas(report, "radio: ALL DONE")) << report << outcome.err;
}

} // namespace
