/*
 * Makes position fixes and coordinate conversion look synchronous: a request is started, then the
 * main run loop is run until a callback sets a flag or the wait limit passes.
 * getLocationAndConvert takes one fix, stores it in the user defaults and, if asked, hands it to
 * convert through m_latitude and m_longitude. The conversion service and the wait limit are shared
 * by all instances, while the coordinates belong to the object. A service must be set before a
 * conversion can succeed.
 */
#include "XQEngine/operations/XQCoreLocation.h"

#include "XQEngine/network/XQHttpRequestClient.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/SimulatedDevice.h"

#include <cstdio>
#include <memory>

XQ_REGISTER_CLASS(XQCoreLocation, XQObject)
{
}

namespace {

std::optional<XQCoreLocation::ConversionService>& configuredService()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static std::optional<XQCoreLocation::ConversionService> service;
    return service;
}

double& configuredWaitLimit()
{
    static double limit = 10;
    return limit;
}

} // namespace

bool XQCoreLocation::isAuthorized()
{
    return XQPermissionManager::locationAllowed();
}

bool XQCoreLocation::isLocationServicesEnabled()
{
    return XQPermissionManager::locationServicesEnabled();
}

bool XQCoreLocation::isLocationEnabled()
{
    return isAuthorized() && isLocationServicesEnabled();
}

void XQCoreLocation::setConversionService(std::optional<ConversionService> service)
{
    // An empty optional removes the service, and convert then fails without sending a request.
    configuredService() = std::move(service);
}

const std::optional<XQCoreLocation::ConversionService>& XQCoreLocation::conversionService()
{
    return configuredService();
}

double XQCoreLocation::waitLimit()
{
    return configuredWaitLimit();
}

void XQCoreLocation::setWaitLimit(double seconds)
{
    // Zero, negative values and NaN all fail the comparison and restore 10 seconds; 0.5 is kept.
    configuredWaitLimit() = seconds > 0 ? seconds : 10;
}

XQCoreLocation::XQCoreLocation() = default;
XQCoreLocation::~XQCoreLocation() = default;

// The error text is written only on failure, so callers should pass an empty one to tell the
// outcomes apart.
XQCoreLocation::Coordinate XQCoreLocation::getLocationAndConvert(bool convertIt, std::string* error)
{
    auto& service = device::SimulatedDevice::shared().location();
    // Requested once per object. The handler ignores the answer; what counts is whether a fix
    // arrives below.
    if (!m_asked) {
        m_asked = true;
        XQPermissionManager::sharedManager()->requestLocationPermission([](bool, bool) {});
    }
    m_isUpdateLocation = true;
    // The flag and the values live in a block the closures share: a wait that ends at its limit
    // leaves no closure pointing at a finished call.
    auto state = std::make_shared<Coordinate>();
    auto done = std::make_shared<bool>(false);
    auto failed = std::make_shared<bool>(false);
    auto client = service.startUpdates(
        [state, done](const device::LocationFix& fix) {
            // The first callback decides; later fixes or failures change neither the result nor
            // the stored position.
            if (*done)
                return;
            auto& defaults = base::UserDefaults::standard();
            // The fix is stored as received; a conversion afterwards does not touch the stored
            // values.
            defaults.setDouble(fix.latitude, "latitude");
            defaults.setDouble(fix.longitude, "longitude");
            defaults.synchronize();
            *state = { fix.latitude, fix.longitude };
            *done = true;
        },
        [done, failed](const std::string&) {
            if (*done)
                return;
            *failed = true;
            *done = true;
        });
    // Running the loop lets the callbacks be delivered while this call waits.
    bool arrived = base::RunLoop::main().runUntil([done] { return *done; }, waitLimit());
    service.stopUpdates(client);
    m_isUpdateLocation = false;
    if (!arrived || *failed) {
        // The object's old position is cleared too, so a failed call does not leave an earlier fix
        // behind.
        m_latitude = m_longitude = 0;
        if (error)
            *error = arrived ? "the location service failed" : "no position within the time limit";
        return { 0, 0 };
    }
    m_latitude = state->latitude;
    m_longitude = state->longitude;
    // A failed conversion sets the error but leaves both members alone, so the unconverted
    // position is returned. A 0 in either coordinate skips the conversion.
    if (convertIt && m_latitude != 0 && m_longitude != 0)
        convert(error);
    return { m_latitude, m_longitude };
}

// Replaces the object's coordinates on success and leaves them unchanged on every failure.
bool XQCoreLocation::convert(std::string* error)
{
    const auto& service = configuredService();
    if (!service || service->endpoint.empty() || service->accessKey.empty()) {
        if (error)
            *error = "no coordinate conversion service is configured";
        return false;
    }
    char coords[96];
    // Longitude goes first: latitude 39.25 and longitude 116.5 become "116.500000,39.250000".
    std::snprintf(coords, sizeof coords, "%f,%f", m_longitude, m_latitude);
    // The endpoint must already end where a query parameter can begin, for example in "?", as
    // nothing is put before "ak=".
    std::string url = service->endpoint + "ak=" + service->accessKey + "&coords=" + coords + "&from=1&to=5";
    m_isConverting = true;
    auto result = std::make_shared<std::optional<Coordinate>>();
    // Set by any reply, usable or not, so a bad answer ends the wait at once while the result
    // stays empty.
    auto finished = std::make_shared<bool>(false);
    auto task = XQHttpRequestClient::get(url, base::Value::object(),
        [result, finished](std::optional<std::vector<uint8_t>> data, std::optional<net::URLError>) {
            *finished = true;
            if (!data)
                return;
            base::Value answer = base::parseJSON(
                std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
            if (!answer.is_object())
                return;
            auto status = answer.find("status");
            auto list = answer.find("result");
            // Each find result is compared with end() before it is used, and the list is known to
            // be non-empty before its first element is read.
            if (status == answer.end() || !status->is_number_integer() || status->get<int64_t>() != 0
                || list == answer.end() || !list->is_array() || list->empty() || !(*list)[0].is_object())
                return;
            const base::Value& first = (*list)[0];
            auto x = first.find("x");
            auto y = first.find("y");
            // x is the longitude and y the latitude, while Coordinate takes latitude first: x
            // 116.5, y 39.25 gives { 39.25, 116.5 }.
            if (x == first.end() || y == first.end() || !x->is_number() || !y->is_number())
                return;
            *result = Coordinate { static_cast<float>(
                                       base::boundedNumber(*y, base::NumberKind::Coordinate).value_or(0)),
                static_cast<float>(base::boundedNumber(*x, base::NumberKind::Coordinate).value_or(0)) };
        });
    // Without a task there is nothing to wait for, and the loop would run for the whole limit.
    if (task)
        base::RunLoop::main().runUntil([finished] { return *finished; }, waitLimit());
    m_isConverting = false;
    // Empty after a timeout, a transport error or an unusable answer alike; the missing task
    // singles out a bad address.
    if (!*result) {
        if (error)
            *error = task ? "the coordinate conversion gave no usable answer"
                          : "the conversion address is not a URL";
        return false;
    }
    m_latitude = (*result)->latitude;
    m_longitude = (*result)->longitude;
    return true;
}
