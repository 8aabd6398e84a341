#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Timer;
}
namespace ui {
class ViewController;
}
class XQURLTask;

// The process-wide usage statistics: how long the application is in active use (run records),
// events handed over by pages and native code (event records) and the last crash (crash record),
// kept in files under the sandbox until a report of them is acknowledged, and the three reports
// to the engine's statistics services (start-up, statistics, location), driven by a one-second
// timer of foreground time and the application's life-cycle notifications.
//
// The record files hold JSON, written atomically: "runningTimeInfo", "pageViewInfo" and
// "eventInfo" (arrays) in Library/Tessaryn/SaveFile, "exceptionInfo" (one dictionary) in
// Documents/Tessaryn/SaveFile. After an acknowledged report only the records that report carried
// are removed, so records written while it was in flight stay for the next one.
//
// Whatever the link and whether or not a report is ever acknowledged, each array file holds at
// most base::limits::maxStatisticsFileBytes of JSON, and so do the records waiting in memory:
// the oldest records go first. An event record bigger than maxStatisticsRecordBytes is not kept,
// and a record file bigger than the bound (which this service never writes) is taken as
// unreadable and removed.
//
// Main thread, except the crash paths: an uncaught exception is recorded in full on its own
// thread; a fatal signal leaves a minimal record (XQCrashCapture) that the next start turns into
// the crash record.
class XQAManager : public std::enable_shared_from_this<XQAManager> {
public:
    static constexpr const char* willTerminateNotification = "kEventsWillTerminateNotification";
    static constexpr const char* didEnterBackgroundNotification = "kEventsDidEnterBackgroundNotification";
    static constexpr const char* receivedLogNotification = "kEventsReceivedLogNotification";

    static std::shared_ptr<XQAManager> sharedManager();
    static std::shared_ptr<XQAManager> manager() { return sharedManager(); }
    ~XQAManager();

    // Records a crash: the crash record, the current run's record, the pause notification.
    static void handleExceptionName(
        const std::string& name, const std::string& reason, const std::vector<std::string>& callStackSymbols);
    static std::vector<std::string> backtrace();

    // The record files. The getters answer none for a missing, unreadable or empty file.
    static std::optional<base::Value> getRuntimeInfo();
    static void removeRuntimeInfo();
    static std::optional<base::Value> getEventInfo();
    static void removeEventInfo();
    // {"pageViewInfo": [...], "exceptionInfo": {...}} with what the files hold; the crash content
    // is escaped for the report and cut to 3000 characters.
    static base::Value getBehaviorInfo();
    static void removeBehaviorInfo();

    // The report bodies. encryptBody answers none while the build has no report key and IV of 16
    // characters each (the reports are then not configured and nothing is sent).
    static base::Value getDeviceInfo();
    static std::optional<std::vector<uint8_t>> encryptBody(const base::Value& body);
    static bool isReportConfigured();

    // Version texts compared part by part as numbers ("1.10" is newer than "1.9"); parts that
    // are not numbers compare as text.
    static int compareVersions(std::string_view left, std::string_view right);
    // The crash content as the report carries it: ' \n \t escaped, "|" as "~~~", at most 3000.
    static std::string escapedCrashContent(std::string_view content);
    // The launch advert's image: a path on the report server becomes an absolute address with
    // the report address's scheme and host, without its port.
    static std::string absoluteAdImage(const std::string& image, const std::string& reportUrl);

    void setUncaughtExceptionHandler();
    void startStatistic();

    void addRunningTimeInfo();
    void saveStatisticInfo(const std::optional<base::Value>& crashRecord);
    void saveData();
    void addPageInfo(const base::Value& pageInfo);
    void addEventInfo(const base::Value& record);
    void postPauseNotification();

    void terminate();
    void pause();
    void resume();
    void online();
    void timerHandle();

    void startReport();
    void statisticReport();
    void geoReport();

    bool enableReport() const { return m_enableReport; }
    bool isStartReportOk() const { return m_isStartReportOk; }
    int32_t reportTimeGaps() const { return m_reportTimeGaps; }
    int64_t timeInterval() const { return m_timeInterval; }
    int64_t activeTimeInterval() const { return m_activeTimeInterval; }
    const base::Value& runningTimeInfoArray() const { return m_runningTimeInfoArray; }
    const base::Value& pageViewInfoArray() const { return m_pageViewInfoArray; }
    // The event records waiting to be written, oldest first.
    base::Value eventInfoArray() const;
    const std::shared_ptr<base::Timer>& timer() const { return m_timer; }
    const std::string& runningId() const { return m_runningId; }
    // Times on the main run loop's clock (seconds).
    double lastReportTime() const { return m_lastReportTime; }
    double lastEnterBackgroundTime() const { return m_lastEnterBackgroundTime; }

    // A record file's JSON; none when it is missing or not JSON.
    static std::optional<base::Value> readRecordFile(const std::string& path);
    // Milliseconds since 1970: the times of the records and reports.
    static int64_t nowMilliseconds();

    // The record file paths.
    static std::string runningTimeInfoPath();
    static std::string pageViewInfoPath();
    static std::string eventInfoPath();
    static std::string exceptionInfoPath();
    static std::string signalRecordPath();

    // What the service reads of others; tests replace them. The connection type (2 is Wi-Fi), and
    // the controller whose page is on screen (the root of the application delegate's window, or
    // its top controller when the root is a navigation controller).
    static base::HookPoint<uint64_t()>& connectionType();
    static base::HookPoint<std::shared_ptr<ui::ViewController>()>& visibleController();

    // Tests: drops the shared manager (its timer and observers) so the next use makes a new one.
    static void resetForTesting();

    // What a fatal signal left behind (XQCrashCapture) becomes the crash record and the record
    // of the run it ended; setUncaughtExceptionHandler does this first.
    void recoverSignalRecord();

    XQAManager();

private:
    void observeEvents();
    void newRun();
    void sendReport(const std::string& url, const base::Value& header, const base::Value& body,
        std::function<void(const base::Value& answer)> acknowledged, int64_t missingStatus);
    void startReportAcknowledged(
        const base::Value& answer, const base::Value& sentRuns, const std::string& url);

    int32_t m_reportTimeGaps = 180;
    bool m_isStartReportOk = false;
    bool m_enableReport = true;
    int64_t m_timeInterval = 0;
    int64_t m_activeTimeInterval = 0;
    base::Value m_runningTimeInfoArray = base::Value::array();
    base::Value m_pageViewInfoArray = base::Value::array();
    // With the size of each record's JSON, so that the oldest can go once they pass the bound.
    struct PendingEvent {
        base::Value record;
        size_t bytes;
    };
    std::deque<PendingEvent> m_eventInfoArray;
    size_t m_eventInfoBytes = 0;
    std::shared_ptr<base::Timer> m_timer;
    std::string m_runningId;
    double m_lastReportTime = 0;
    double m_lastEnterBackgroundTime = 0;
    // Between a background entry and the return: the timer counts no active use (a suspended
    // application's timer does not fire; this process keeps running).
    bool m_inBackground = false;
    std::vector<std::shared_ptr<XQURLTask>> m_reports;
};
