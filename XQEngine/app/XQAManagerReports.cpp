// The three reports of the usage statistics: their bodies, their cipher and what an
// acknowledgement removes.

#include "XQEngine/Libs/XQAES.h"
#include "XQEngine/app/XQADManager.h"
#include "XQEngine/app/XQAManager.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/network/XQXMLHttpRequest.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr const char* startReportPath = "AM_Service_KIV/StartupReport_s";
constexpr const char* statisticReportPath = "AM_Service_KIV/StatisticAnalysis_s";
constexpr const char* geoReportPath = "AM_Service_KIV/GeoDataReport_s";
// Both the report key and the IV must have exactly this many bytes; sixteen is also the AES block
// size, which an IV has to fill.
constexpr size_t cipherTextLength = 16;

// The same value is sent as appVersion and stored as "lastVersion" once a start-up report is
// acknowledged, so the later comparison sets like against like. It can be none, and then the
// callers leave the version fields out.
std::optional<std::string> currentVersion()
{
    if (XQPrivacy::isCustomQuilLet())
        return XQPrivacy::getQuilletVersion();
    return XQAppUtils::getAppVersion();
}

// The main screen's current mode, in pixels.
std::pair<int64_t, int64_t> screenPixels()
{
    // Bounds are in logical units, so they are multiplied by the scale: 375 by 812 at scale 3
    // gives 1125 by 2436. A fractional product is rounded to the nearest pixel, not cut.
    auto& screen = ui::Screen::main();
    auto bounds = screen.bounds();
    return { static_cast<int64_t>(std::lround(bounds.width() * screen.scale())),
        static_cast<int64_t>(std::lround(bounds.height() * screen.scale())) };
}

// The statistics report carries its time as this local text, while the start-up and location
// reports send milliseconds. The 19 characters and their terminator fit the buffer.
std::string localDateText()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Removes from an array file one stored record equal to each record that was sent; records
// added since the report was built stay. The file goes when nothing is left.
void removeSentRecords(const std::string& path, const base::Value& sent)
{
    if (!sent.is_array() || sent.empty())
        return;
    // The file is read again here, at acknowledgement, because records may have been added or
    // dropped since the report was built.
    auto stored = XQAManager::readRecordFile(path);
    if (!stored || !stored->is_array())
        return;
    base::Value remaining = *stored;
    // One sent record takes out at most one equal stored record: with A, A, B stored and A sent,
    // A, B remain. A sent record that is no longer in the file is skipped.
    for (const auto& record : sent) {
        auto found = std::find(remaining.begin(), remaining.end(), record);
        if (found != remaining.end())
            remaining.erase(found);
    }
    if (remaining.empty())
        (void)base::FileUtils::removeRecursively(path);
    else if (remaining != *stored)
        (void)base::FileUtils::writeAtomically(path, base::toJSON(remaining));
}

// The crash file holds a single dictionary, so it goes only while it still equals what was sent. A
// different crash written in the meantime stays for the next report. A report without a crash
// passes null here, which removes nothing.
void removeSentCrash(const base::Value& sent)
{
    if (!sent.is_object())
        return;
    auto path = XQAManager::exceptionInfoPath();
    if (auto stored = XQAManager::readRecordFile(path); stored && *stored == sent)
        (void)base::FileUtils::removeRecursively(path);
}

} // namespace

// Comparison and texts -------------------------------------------------------------------------------

int XQAManager::compareVersions(std::string_view left, std::string_view right)
{
    // Cuts the part before the first dot off the front of the text and leaves the rest. After the
    // last part the text is empty, which is what ends the loop below.
    auto nextPart = [](std::string_view& text) {
        auto dot = text.find('.');
        auto part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return part;
    };
    // Runs until both texts are used up. The shorter one then yields empty parts, which count as
    // zero, so "1.2" equals "1.2.0" and is older than "1.2.1".
    while (!left.empty() || !right.empty()) {
        auto leftPart = nextPart(left);
        auto rightPart = nextPart(right);
        uint64_t leftNumber = 0;
        uint64_t rightNumber = 0;
        auto leftParsed = std::from_chars(leftPart.data(), leftPart.data() + leftPart.size(), leftNumber);
        auto rightParsed
            = std::from_chars(rightPart.data(), rightPart.data() + rightPart.size(), rightNumber);
        // from_chars stops at the first character that is not a digit, so a part is a number only
        // if all of it was consumed. "10b" is therefore text, and so is a number too large for 64
        // bits.
        bool leftIsNumber
            = leftPart.empty() || (leftParsed.ec == std::errc() && leftParsed.ptr == leftPart.end());
        bool rightIsNumber
            = rightPart.empty() || (rightParsed.ec == std::errc() && rightParsed.ptr == rightPart.end());
        if (leftIsNumber && rightIsNumber) {
            if (leftNumber != rightNumber)
                return leftNumber < rightNumber ? -1 : 1;
            continue;
        }
        // Reached when at least one side is not a number; then both compare as text. "1.2b"
        // against "1.10" compares "2b" with "10" and answers 1. Equal parts move on to the next
        // pair.
        if (int order = leftPart.compare(rightPart); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

std::string XQAManager::absoluteAdImage(const std::string& image, const std::string& reportUrl)
{
    if (image.starts_with("http://") || image.starts_with("https://"))
        return image;
    auto schemeEnd = reportUrl.find("://");
    // Without a scheme in the report address, or without a leading slash in the image, there is
    // nothing sound to join, so the image is returned unchanged.
    if (schemeEnd == std::string::npos || !image.starts_with('/'))
        return image;
    auto authorityStart = schemeEnd + 3;
    // The authority ends at the path, query or fragment. When none follows, the search gives npos
    // and substr takes everything to the end.
    auto authorityEnd = reportUrl.find_first_of("/?#", authorityStart);
    auto authority = reportUrl.substr(authorityStart, authorityEnd - authorityStart);
    // User information before the host is dropped, so credentials in the report address don't
    // reach the image address.
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    // The port goes; a bracketed IPv6 host keeps its colons.
    auto closing = authority.rfind(']');
    // Only a colon after the closing bracket starts a port. In "[::1]:8080" the bracket is at 4
    // and the last colon at 5, so the port is cut; in "[::1]" the last colon is at 2 and stays.
    auto colon = authority.rfind(':');
    if (colon != std::string::npos && (closing == std::string::npos || colon > closing))
        authority.erase(colon);
    if (authority.empty())
        return image;
    return reportUrl.substr(0, authorityStart) + authority + image;
}

// Bodies -----------------------------------------------------------------------------------------

base::Value XQAManager::getDeviceInfo()
{
    base::Value info = base::Value::object();
    auto version = currentVersion();
    auto lastVersion = base::UserDefaults::standard().stringForKey("lastVersion");
    // True only when both versions are known and the current one is greater, so a first start
    // reports false. After an update it stays true in each report until a start-up report is
    // acknowledged, which stores the current version as "lastVersion".
    info["isNewVersion"] = lastVersion && version && compareVersions(*version, *lastVersion) > 0;
    if (version)
        info["appVersion"] = *version;
    if (auto widget = XQWidget::mainWidget(); widget && widget->version())
        info["widgetVersion"] = *widget->version();
    info["engineVersion"] = XQEngine::engine()->version();
    if (auto channel = XQAppUtils::getChannel())
        info["channel"] = *channel;
    info["model"] = XQAppUtils::getModel();
    info["manufacturer"] = XQAppUtils::getManufacturer();
    auto carrier = XQAppUtils::getOperator();
    info["operator"] = carrier.empty() ? std::string("none") : carrier;
    info["systemVersion"] = XQAppUtils::getSystemVersion();
    info["systemType"] = XQAppUtils::getSystemType();
    auto [pixelWidth, pixelHeight] = screenPixels();
    info["resolution"] = std::to_string(pixelWidth) + "*" + std::to_string(pixelHeight);
    info["width"] = XQAppUtils::getScreenWidth();
    info["height"] = XQAppUtils::getScreenHeight();
    info["connectedType"] = XQAppUtils::getConnectedType();
    info["deviceId"] = XQAppUtils::getUUID();
    auto& defaults = base::UserDefaults::standard();
    auto latitude = defaults.objectForKey("latitude");
    auto longitude = defaults.objectForKey("longitude");
    // The coordinates go in as a pair or not at all. An acknowledged location report removes them
    // from the defaults, so they are absent here afterwards until stored again.
    if (!latitude.is_null() && !longitude.is_null()) {
        info["latitude"] = latitude;
        info["longitude"] = longitude;
    }
    return info;
}

bool XQAManager::isReportConfigured()
{
    return XQPrivacy::getCloudDataKey().size() == cipherTextLength
        && XQPrivacy::getCloudDataIV().size() == cipherTextLength;
}

std::optional<std::vector<uint8_t>> XQAManager::encryptBody(const base::Value& body)
{
    // Checked before the cipher is called. None tells sendReport to send nothing, and a failed
    // encryption below answers the same way.
    if (!isReportConfigured())
        return std::nullopt;
    auto json = base::toJSON(body);
    auto enciphered = XQAES::encryptAESData(std::vector<uint8_t>(json.begin(), json.end()),
        XQPrivacy::getCloudDataKey(), XQPrivacy::getCloudDataIV());
    if (!enciphered)
        return std::nullopt;
    // The request body is the base64 text of the cipher output, not the raw bytes: JSON, then AES,
    // then base64.
    auto text = base64EncodedString(*enciphered);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Sending ------------------------------------------------------------------------------------------

void XQAManager::sendReport(const std::string& url, const base::Value& header, const base::Value& body,
    std::function<void(const base::Value& answer)> acknowledged, int64_t missingStatus)
{
    // Without a body no request is made and the acknowledged callback is never called, so the
    // stored records stay where they are.
    auto bytes = encryptBody(body);
    if (!bytes) {
        base::Log::line("The statistics reports are not configured (no report key and IV); nothing is sent");
        return;
    }
    std::weak_ptr<XQAManager> weakSelf = weak_from_this();
    // The callback is built before the task exists, so it gets this holder, which is filled once
    // the call returns. The holder is weak so that the callback doesn't keep its own task alive.
    auto holder = std::make_shared<std::weak_ptr<XQURLTask>>();
    auto task = XQXMLHttpRequest::postBodyDataWithUrl(url, std::move(*bytes), header,
        [weakSelf, holder, acknowledged = std::move(acknowledged), missingStatus](
            std::optional<base::Value> answer, std::optional<net::URLError> error) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The local reference keeps the task alive while its callback is still running, after
            // the list has let go of it.
            auto finished = holder->lock();
            std::erase(self->m_reports, finished);
            // Any failure ends here without touching the record files, so the next report carries
            // the same records again.
            if (error || !answer || !answer->is_object())
                return;
            // Only status 1 is an acknowledgement. The callers pass -1 or 0 as the value for an
            // absent status, so an answer without one never removes records.
            if (integerValueForKey(*answer, "status", missingStatus) != 1)
                return;
            acknowledged(*answer);
        });
    if (task) {
        *holder = task;
        // Holds the task until its callback takes it out again.
        m_reports.push_back(task);
    }
}

void XQAManager::startReport()
{
    auto& defaults = base::UserDefaults::standard();
    auto version = currentVersion();
    auto [pixelWidth, pixelHeight] = screenPixels();

    base::Value runs;
    // Stored runs are sent if there are any. Otherwise an installation that has had a start-up
    // report acknowledged sends an empty array, and one that has not sends a made-up run of
    // duration 1 whose id is its own timestamp.
    if (auto stored = getRuntimeInfo())
        runs = *stored;
    else if (!defaults.objectForKey("lastVersion").is_null())
        runs = base::Value::array();
    else {
        auto now = XQAManager::nowMilliseconds();
        runs = base::Value::array(
            { base::Value { { "duration", 1 }, { "timestamp", now }, { "id", std::to_string(now) } } });
    }

    // "deviceInfo" and "runningTimeInfo" are JSON texts inside the JSON body, so a receiver has to
    // parse them a second time.
    base::Value body = {
        { "reportTime", XQAManager::nowMilliseconds() },
        { "systemType", XQAppUtils::getSystemType() },
        { "width", pixelWidth },
        { "height", pixelHeight },
        { "deviceInfo", base::toJSON(getDeviceInfo()) },
        { "runningTimeInfo", base::toJSON(runs) },
    };
    if (version)
        body["appVersion"] = *version;
    auto incNo = defaults.objectForKey("incNo");
    body["incNo"] = incNo.is_null() ? base::Value(0) : incNo;
    if (XQPrivacy::isCustomQuilLet()) {
        if (auto widgetId = XQAppUtils::getWidgetId(); !widgetId.empty())
            body["aid"] = widgetId;
    }
    if (auto bundleId = XQAppUtils::getBundleIdentifier(); !bundleId.empty())
        body["pkg"] = bundleId;
    if (auto name = XQAppUtils::getAppName())
        body["appName"] = *name;
    if (XQEngine::engine()->isNativeSDK() && version)
        body["versionCode"] = *version;

    auto url = XQPrivacy::getUrl(startReportPath, 1);
    auto header = XQPrivacy::isCustomQuilLet() ? XQXMLHttpRequest::quilletSecurityRequestHeader()
                                               : XQXMLHttpRequest::defaultSecurityRequestHeader();
    // Only the stored run records that were sent are removed on acknowledgement.
    base::Value sentRuns = getRuntimeInfo().value_or(base::Value::array());
    // The answer arrives after this method has returned, so the callback owns copies of the sent
    // runs and the address. The address is needed later to complete the advert's image.
    std::weak_ptr<XQAManager> weakSelf = weak_from_this();
    sendReport(
        url, header, body,
        [weakSelf, sentRuns, url](const base::Value& answer) {
            if (auto self = weakSelf.lock())
                self->startReportAcknowledged(answer, sentRuns, url);
        },
        -1);
}

void XQAManager::startReportAcknowledged(
    const base::Value& answer, const base::Value& sentRuns, const std::string& url)
{
    removeSentRecords(runningTimeInfoPath(), sentRuns);
    auto& defaults = base::UserDefaults::standard();
    if (auto version = currentVersion()) {
        // Stored only on acknowledgement. Setting it earlier would clear the new-version flag, and
        // end the made-up first run, before any report had got through.
        defaults.setString(*version, "lastVersion");
        defaults.synchronize();
    }
    m_isStartReportOk = true;
    // A custom quillet stops here: its runs are removed and its version stored, but it neither
    // changes the advert nor sends the event.
    if (XQPrivacy::isCustomQuilLet())
        return;
    const auto* result = objectForKey(answer, "result");
    // Without a result dictionary the current advert is left as it is and no event goes out.
    if (!result || !result->is_object())
        return;
    // A missing launcher becomes an empty dictionary, which reads as not enabled and so clears the
    // advert below.
    auto launcher = dictValueForKey(*result, "launcher", base::Value::object());
    bool enabled = boolValueForKey(launcher, "enabled", false);
    auto image = stringValueForKey(launcher, "img", "");
    if (enabled && !image.empty()) {
        // The image address is changed in a copy, so the event below still passes on the result as
        // the service sent it.
        base::Value advert = launcher;
        advert["img"] = absoluteAdImage(image, url);
        XQADManager::sharedManager()->setAd(advert);
    } else {
        XQADManager::sharedManager()->clearAd();
    }
    KIVEventCenter::defaultCenter()->sendEventWithName(std::string("reportfinished"), *result);
}

void XQAManager::statisticReport()
{
    auto behavior = getBehaviorInfo();
    auto events = getEventInfo();
    // With no pages, crash or events there is nothing to send, and the last report time stays
    // unchanged.
    if (behavior.empty() && !events)
        return;
    base::Value body = {
        { "systemType", XQAppUtils::getSystemType() },
        { "reportTime", localDateText() },
        { "behaviorInfo", base::toJSON(behavior) },
        { "model", XQAppUtils::getModel() },
        { "systemVersion", XQAppUtils::getSystemVersion() },
    };
    if (auto version = currentVersion())
        body["appVersion"] = *version;
    if (events)
        body["eventInfo"] = base::toJSON(*events);

    // What was sent, as it is stored (the crash record before escaping).
    base::Value sentPages = arrayValueForKey(behavior, "pageViewInfo", base::Value::array());
    base::Value sentCrash;
    // The crash in the behavior info is escaped and cut, so it might never equal the file. The raw
    // record is read instead; if that fails, the value stays null and no crash is removed.
    if (auto path = exceptionInfoPath(); behavior.contains("exceptionInfo"))
        sentCrash = XQAManager::readRecordFile(path).value_or(base::Value());
    base::Value sentEvents = events.value_or(base::Value::array());
    std::weak_ptr<XQAManager> weakSelf = weak_from_this();
    sendReport(
        XQPrivacy::getUrl(statisticReportPath, 2), XQXMLHttpRequest::defaultSecurityRequestHeader(), body,
        [weakSelf, sentPages, sentCrash, sentEvents](const base::Value&) {
            removeSentRecords(pageViewInfoPath(), sentPages);
            removeSentCrash(sentCrash);
            removeSentRecords(eventInfoPath(), sentEvents);
            // Moves only on acknowledgement, so a failed report doesn't count as the last one.
            if (auto self = weakSelf.lock())
                self->m_lastReportTime = base::RunLoop::main().now();
        },
        0);
}

void XQAManager::geoReport()
{
    auto& defaults = base::UserDefaults::standard();
    auto latitude = defaults.objectForKey("latitude");
    auto longitude = defaults.objectForKey("longitude");
    // A location report needs both coordinates; with either missing nothing is sent.
    if (latitude.is_null() || longitude.is_null())
        return;
    base::Value body = {
        { "systemType", XQAppUtils::getSystemType() },
        { "reportTime", XQAManager::nowMilliseconds() },
        { "latitude", latitude },
        { "longitude", longitude },
    };
    if (auto version = currentVersion())
        body["appVersion"] = *version;
    sendReport(
        XQPrivacy::getUrl(geoReportPath, 2), XQXMLHttpRequest::defaultSecurityRequestHeader(), body,
        [](const base::Value&) {
            // Removing the pair makes a later call return early until new coordinates are stored,
            // so an acknowledged position isn't sent again. After a failure they stay and the next
            // call sends them.
            auto& stored = base::UserDefaults::standard();
            stored.removeObjectForKey("latitude");
            stored.removeObjectForKey("longitude");
            stored.synchronize();
        },
        -1);
}
