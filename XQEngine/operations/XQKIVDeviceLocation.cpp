// The location methods of the device operation: authorization, the page's XQLocation, and
// positions answered in GCJ-02 inside China.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIVDeviceOperation.h"
#include "XQEngine/widget/XQLocation.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQWGS84TOGCJ02.h"

#include <algorithm>
#include <cctype>

using Context = std::shared_ptr<XQModuleMethodContext>;

namespace {

// Takes its argument by value because it lowers the case in place, so "10M" works like "10m". The
// lambda takes unsigned char since tolower is undefined for negative values. Unknown texts, like
// "100m" itself, give 100.
double accuracyMetres(std::string accuracy)
{
    std::transform(
        accuracy.begin(), accuracy.end(), accuracy.begin(), [](unsigned char c) { return std::tolower(c); });
    if (accuracy == "10m")
        return 10;
    if (accuracy == "1km")
        return 1000;
    if (accuracy == "3km")
        return 3000;
    return 100;
}

void answerFailure(const Context& context, base::Value error)
{
    context->callbackWithRet(base::Value { { "status", false } }, std::move(error), true);
}

} // namespace

void XQKIVDeviceOperation::startLocation(const Context& context)
{
    if (!context)
        return;
    // Expires together with this object. The callbacks below can run late, so they test it before
    // touching a member through the raw this pointer.
    std::weak_ptr<int> alive = m_lifetime;
    // Owned by this object: a page that goes away while the user is asked leaves nothing waiting.
    XQPermissionManager::sharedManager()->requestLocationPermission(
        [this, alive, context](bool granted, bool) {
            // Comes before the lifetime test because a refusal uses the context alone and no
            // member.
            if (!granted) {
                answerFailure(context, { { "code", 4 }, { "msg", "location permission denied" } });
                return;
            }
            if (alive.expired())
                return;
            const base::Value& param = context->param();
            // Created on the first granted request and reused afterwards; the settings below are
            // overwritten on each start.
            if (!m_location)
                m_location = std::make_shared<XQLocation>();
            m_location->setAutoStop(boolValueForKey(param, "autoStop", true));
            m_location->setBackground(boolValueForKey(param, "background", true));
            m_location->setDistanceFilter(numberValueForKey(param, "filter", base::NumberKind::Length, 1));
            m_location->setDesiredAccuracy(accuracyMetres(stringValueForKey(param, "accuracy", "100m")));
            m_location->startLocationWithCompletion(
                [this, alive, context](
                    std::optional<device::LocationFix> fix, std::optional<std::string> error) {
                    // A fix takes precedence over an error. With neither, nothing is answered.
                    if (fix) {
                        if (!alive.expired())
                            callbackLocation(*fix, context);
                        return;
                    }
                    if (error)
                        answerFailure(context, { { "msg", *error } });
                });
        },
        m_lifetime);
}

void XQKIVDeviceOperation::stopLocation(const Context&)
{
    if (m_location)
        m_location->stopLocation();
}

void XQKIVDeviceOperation::getLocation(const Context& context)
{
    if (!context)
        return;
    // A position already known is answered at once, without asking for permission again; otherwise
    // a full start is made.
    if (m_location && m_location->getLocation()) {
        callbackLocation(*m_location->getLocation(), context);
        return;
    }
    startLocation(context);
}

void XQKIVDeviceOperation::callbackLocation(const device::LocationFix& fix, const Context& context)
{
    XQWGS84TOGCJ02::Coordinate coordinate { fix.latitude, fix.longitude };
    // The shift to GCJ-02 applies inside China; elsewhere the WGS-84 position is passed on
    // unchanged.
    if (!XQWGS84TOGCJ02::isLocationOutOfChina(coordinate))
        coordinate = XQWGS84TOGCJ02::transformFromWGSToGCJ(coordinate);
    // A 0 in either coordinate is taken to mean that there is no position.
    if (coordinate.latitude == 0 || coordinate.longitude == 0) {
        answerFailure(
            context, { { "msg", "The operation couldn't be completed. (kCLErrorDomain error 1.)" } });
        return;
    }
    // Not final, unlike the failure answers, so the same context can receive further positions.
    // The timestamp goes from seconds to whole milliseconds: 1.5 becomes 1500.
    context->callbackWithRet(base::Value { { "status", true }, { "latitude", coordinate.latitude },
                                 { "longitude", coordinate.longitude },
                                 { "timestamp", static_cast<int64_t>(fix.timestamp * 1000) } },
        std::nullopt, false);
}
