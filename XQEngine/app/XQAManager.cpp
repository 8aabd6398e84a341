/*
 * Counts how long the app runs in the foreground and keeps run, page, event and crash records in
 * JSON files until a caller removes them. A one-second timer adds to the current run's count;
 * saveData turns that count into a record and merges the waiting lists into the files. An uncaught
 * exception is recorded at once, while what a fatal signal left is picked up by the next
 * setUncaughtExceptionHandler. The run id ties the earlier and later records of one run together,
 * so a newer one replaces the older.
 */
#include "XQEngine/app/XQAManager.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQCrashCapture.h"
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/network/XQViewControllerStatistic.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <exception>
#include <typeinfo>
#include <utility>

namespace {

constexpr const char* saveFolder = "Tessaryn/SaveFile";
// This and the next two are seconds, compared with differences between loopNow values.
constexpr double backgroundSaveGap = 1.0;
constexpr double newRunAfterBackground = 30.0;
constexpr double foregroundReportAge = 1800.0;

// Returned by reference, so sharedManager can fill the pointer and resetForTesting can empty it.
std::shared_ptr<XQAManager>& sharedInstance()
{
    static std::shared_ptr<XQAManager> instance;
    return instance;
}

double loopNow()
{
    return base::RunLoop::main().now();
}

// A failed write loses the records silently, as a full disk would.
void writeRecordFile(const std::string& path, const base::Value& value)
{
    (void)base::FileUtils::writeAtomically(path, base::toJSON(value));
}

void removeFile(const std::string& path)
{
    if (base::FileUtils::exists(path))
        (void)base::FileUtils::removeRecursively(path);
}

// A file that is missing, unreadable or not an array gives an empty array, so callers can loop
// over it and append to it without a check.
base::Value nonEmptyArrayIn(const std::string& path)
{
    auto value = XQAManager::readRecordFile(path);
    if (value && value->is_array() && !value->empty())
        return *value;
    return base::Value::array();
}

// The bytes of the records' JSON array ("[a,b]"), given the bytes of each record's JSON.
size_t arrayBytes(size_t recordBytes, size_t count)
{
    // Two brackets and a comma between neighbours: three records of 10 bytes take 2 + 30 + 2 = 34.
    return 2 + recordBytes + (count > 1 ? count - 1 : 0);
}

// The newest records of the array whose JSON fits in the file bound: the oldest go first.
base::Value newestRecordsWithinBound(base::Value records)
{
    size_t bytes = 0;
    size_t kept = 0;
    // Walks back from the end, where the newest records are, and stops at the first that does not
    // fit, so the kept ones are an unbroken tail. With a bound of 25 and three records of 10 bytes
    // the sizes are 12, 23 and 34, so two are kept.
    for (size_t index = records.size(); index > 0; --index) {
        size_t recordBytes = base::toJSON(records[index - 1]).size();
        if (arrayBytes(bytes + recordBytes, kept + 1) > base::limits::maxStatisticsFileBytes)
            break;
        bytes += recordBytes;
        ++kept;
    }
    if (kept == records.size())
        return records;
    base::Log::line("statistics: " + std::to_string(records.size() - kept)
        + " of the oldest records dropped to keep the record file within "
        + std::to_string(base::limits::maxStatisticsFileBytes) + " bytes");
    base::Value newest = base::Value::array();
    for (size_t index = records.size() - kept; index < records.size(); ++index)
        newest.push_back(std::move(records[index]));
    return newest;
}

// The text cut to at most `bytes`, on a character boundary.
std::string cutToBytes(std::string text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[end] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's lead byte: "aé" is 61 C3 A9, and a cut to 2 bytes goes back to 1 and
    // leaves "a".
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Goes on after the inserted text. The replacement for a quote contains a quote itself, so
        // searching it again would never end.
        position += to.size();
    }
    return text;
}

// The record text of an exception, for its name and reason (what() of std::exception).
std::pair<std::string, std::string> describeCurrentException()
{
    auto current = std::current_exception();
    // std::terminate can also be called with no exception in flight, for instance when a joinable
    // thread object is destroyed.
    if (!current)
        return { "std::terminate", "" };
    try {
        // Throwing it again is how the type behind an exception_ptr can be reached.
        std::rethrow_exception(current);
    } catch (const std::exception& exception) {
        return { typeid(exception).name(), exception.what() };
    } catch (...) {
        return { "unknown exception", "" };
    }
}

std::terminate_handler& previousTerminateHandler()
{
    static std::terminate_handler handler = nullptr;
    return handler;
}

void uncaughtExceptionHandler()
{
    auto [name, reason] = describeCurrentException();
    base::NotificationCenter::defaultCenter().post(XQAManager::willTerminateNotification);
    // Recorded before the previous handler runs: that one usually aborts.
    XQAManager::handleExceptionName(name, reason, XQAManager::backtrace());
    // Comes after the record is written and before an abort raises SIGABRT.
    XQCrashCapture::markCrashRecorded();
    if (auto previous = previousTerminateHandler())
        previous();
    // A terminate handler must not return, so the process is ended here if there is no previous
    // handler or it came back.
    std::abort();
}

} // namespace

// Gives whatever JSON value the file holds, so callers check its type themselves. Too big,
// unreadable and not JSON all give none.
std::optional<base::Value> XQAManager::readRecordFile(const std::string& path)
{
    // Bigger than any file this service writes: not read (that would take the main thread and
    // its memory), and removed, as a file that cannot be read would be overwritten.
    if (auto size = base::FileUtils::fileSize(path); size && *size > base::limits::maxStatisticsFileBytes) {
        base::Log::line("statistics: the record file " + path + " of " + std::to_string(*size)
            + " bytes is bigger than any this service writes; removed unread");
        (void)base::FileUtils::removeRecursively(path);
        return std::nullopt;
    }
    auto text = base::FileUtils::readText(path);
    if (!text)
        return std::nullopt;
    auto value = base::parseJSON(*text);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// Wall-clock time, used for timestamps and run ids; the gaps between pauses, resumes and reports
// are measured with loopNow.
int64_t XQAManager::nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Creation ---------------------------------------------------------------------------------------

std::shared_ptr<XQAManager> XQAManager::sharedManager()
{
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_shared<XQAManager>();
        // Cannot move into the constructor: weak_from_this is empty until make_shared has
        // finished, and the observers would then never reach the manager.
        instance->observeEvents();
    }
    return instance;
}

XQAManager::XQAManager()
{
    double now = loopNow();
    // Both marks start at creation, so a pause within the first second does not save, and the
    // first report on resume is due 1800 seconds from here at the earliest.
    m_lastReportTime = now;
    m_lastEnterBackgroundTime = now;
    newRun();
    m_activeTimeInterval = 0;
    XQViewControllerStatistic::installHooks();
}

XQAManager::~XQAManager()
{
    // The timer, the reports, the observers and the delayed calls are all registered elsewhere and
    // would stay there after this object is gone.
    if (m_timer)
        m_timer->invalidate();
    for (const auto& report : m_reports)
        report->cancel();
    base::NotificationCenter::defaultCenter().removeObservers(this);
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQAManager::resetForTesting()
{
    // Drops only the shared reference; the next sharedManager call builds a new manager with a new
    // run.
    sharedInstance().reset();
}

void XQAManager::observeEvents()
{
    std::weak_ptr<XQAManager> weakSelf = weak_from_this();
    base::NotificationCenter::defaultCenter().addObserver(
        this, KIVEventCenter::customNotification, [weakSelf](const base::Notification& notification) {
            auto self = weakSelf.lock();
            auto event = notification.objectAs<KIVEvent>();
            // The notification carries events of other names too; only "addEventInfo" with user
            // info is a record.
            if (!self || !event || event->name() != "addEventInfo" || !event->userInfo())
                return;
            self->addEventInfo(*event->userInfo());
        });
    // Page timing reads this service's foreground clock and hands its records here.
    XQViewControllerStatistic::timeInterval().install([weakSelf] {
        auto self = weakSelf.lock();
        // Answers zero once the manager is gone, since the hook can outlive it.
        return self ? self->timeInterval() : int64_t { 0 };
    });
    XQViewControllerStatistic::addPageInfo().install([weakSelf](const base::Value& pageInfo) {
        if (auto self = weakSelf.lock())
            self->addPageInfo(pageInfo);
    });
    // A window without a title is timed under its name.
    XQViewControllerStatistic::windowName().install([](ui::ViewController& controller) {
        auto* window = dynamic_cast<XQWebViewController*>(&controller);
        return window ? std::optional<std::string>(window->ctrlName()) : std::nullopt;
    });
}

// The run's id is its start time in milliseconds. Call addRunningTimeInfo first if the old run
// still counts, because its seconds are set to zero here.
void XQAManager::newRun()
{
    auto id = std::to_string(nowMilliseconds());
    // Two runs begun within one millisecond still get two ids.
    if (id == m_runningId)
        id = std::to_string(std::stoll(id) + 1);
    m_runningId = id;
    m_activeTimeInterval = 0;
    // Hands over the new id and count at once, so a signal record does not name the run before.
    XQCrashCapture::setRunState(std::stoll(m_runningId), m_activeTimeInterval);
}

base::HookPoint<uint64_t()>& XQAManager::connectionType()
{
    static base::HookPoint<uint64_t()> hook(
        "XQAManager.connectionType", [] { return XQNetworkManager::shareManager().connectionType(); });
    return hook;
}

base::HookPoint<std::shared_ptr<ui::ViewController>()>& XQAManager::visibleController()
{
    static base::HookPoint<std::shared_ptr<ui::ViewController>()> hook(
        "XQAManager.visibleController", []() -> std::shared_ptr<ui::ViewController> {
            // Gives null without a delegate or window, which callers must test. In a navigation
            // controller the top page is the visible one, not the container.
            auto delegate = XQAppDelegate::appDelegate();
            if (!delegate || !delegate->window())
                return nullptr;
            auto root = delegate->window()->rootViewController();
            if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
                return navigation->topViewController();
            return root;
        });
    return hook;
}

// Files ------------------------------------------------------------------------------------------

std::string XQAManager::runningTimeInfoPath()
{
    return XQPathResolver::filePathInLibrary(std::string(saveFolder) + "/runningTimeInfo");
}

std::string XQAManager::pageViewInfoPath()
{
    return XQPathResolver::filePathInLibrary(std::string(saveFolder) + "/pageViewInfo");
}

std::string XQAManager::eventInfoPath()
{
    return XQPathResolver::filePathInLibrary(std::string(saveFolder) + "/eventInfo");
}

std::string XQAManager::exceptionInfoPath()
{
    return XQPathResolver::filePathInDocument(std::string(saveFolder) + "/exceptionInfo");
}

// Separate from exceptionInfoPath: this holds the raw signal record, which recoverSignalRecord
// turns into a crash record at a later start.
std::string XQAManager::signalRecordPath()
{
    return XQPathResolver::filePathInDocument(std::string(saveFolder) + "/exceptionSignal");
}

// Reading leaves the file as it is; only removeRuntimeInfo deletes it. An empty list is given as
// none.
std::optional<base::Value> XQAManager::getRuntimeInfo()
{
    auto records = nonEmptyArrayIn(runningTimeInfoPath());
    return records.empty() ? std::nullopt : std::optional(records);
}

void XQAManager::removeRuntimeInfo()
{
    removeFile(runningTimeInfoPath());
}

std::optional<base::Value> XQAManager::getEventInfo()
{
    auto records = nonEmptyArrayIn(eventInfoPath());
    return records.empty() ? std::nullopt : std::optional(records);
}

void XQAManager::removeEventInfo()
{
    removeFile(eventInfoPath());
}

std::string XQAManager::escapedCrashContent(std::string_view content)
{
    std::string escaped(content);
    // The replacements run before the count, so the limit applies to the longer text: 2000 line
    // breaks become 4000 characters and are then cut to 3000.
    escaped = replaceAll(escaped, "'", "\\'");
    escaped = replaceAll(escaped, "\n", "\\n");
    escaped = replaceAll(escaped, "\t", "\\t");
    escaped = replaceAll(escaped, "|", "~~~");
    // At most 3000 characters, cut on a character boundary.
    size_t characters = 0;
    for (size_t index = 0; index < escaped.size(); ++index) {
        // Continuation bytes are not counted, so the cut below falls on the first byte of a
        // character. After 3000 letters "a", an "é" starts at index 3000, is number 3001 and goes
        // as a whole.
        if ((static_cast<unsigned char>(escaped[index]) & 0xC0) == 0x80)
            continue;
        if (++characters > 3000) {
            escaped.resize(index);
            break;
        }
    }
    return escaped;
}

// Each part is present only when its file holds the expected type, so the result can be an empty
// object.
base::Value XQAManager::getBehaviorInfo()
{
    base::Value info = base::Value::object();
    if (auto pages = readRecordFile(pageViewInfoPath()); pages && pages->is_array())
        info["pageViewInfo"] = *pages;
    if (auto crash = readRecordFile(exceptionInfoPath()); crash && crash->is_object()) {
        base::Value copy = *crash;
        // The content is stored raw with this mark and escaped only in the copy handed out. The
        // file is not changed, so reading it twice does not escape it twice.
        if (copy.contains("escape")) {
            copy.erase("escape");
            copy["content"] = escapedCrashContent(stringValueForKey(copy, "content", ""));
        }
        info["exceptionInfo"] = copy;
    }
    return info;
}

void XQAManager::removeBehaviorInfo()
{
    removeFile(pageViewInfoPath());
    removeFile(exceptionInfoPath());
}

// Crash capture ----------------------------------------------------------------------------------

std::vector<std::string> XQAManager::backtrace()
{
    return XQCrashCapture::backtrace();
}

void XQAManager::handleExceptionName(
    const std::string& name, const std::string& reason, const std::vector<std::string>& callStackSymbols)
{
    // The reason is cut so that the record fits its file.
    auto title = replaceAll(cutToBytes(reason, base::limits::maxStatisticsRecordBytes), "|", "~~~");
    auto content = "Exception name:" + name + "\nException reason:" + title
        + "\nException stack:" + base::toJSON(base::Value(callStackSymbols));
    base::Log::line(content);
    base::Value record = {
        { "title", title },
        { "content", content },
        { "timestamp", nowMilliseconds() },
        { "escape", true },
    };
    auto manager = sharedManager();
    // The order matters: addRunningTimeInfo puts the seconds of this run on the waiting list, and
    // saveStatisticInfo then writes that list with the crash. The other way round, the seconds
    // would still be only in memory when the process ends.
    manager->postPauseNotification();
    manager->addRunningTimeInfo();
    manager->saveStatisticInfo(record);
    if (XQAppUtils::isQuilLet() || XQAppUtils::isCustomQuilLet()) {
        base::NotificationCenter::defaultCenter().post(
            receivedLogNotification, nullptr, base::Value { { "name", "error" }, { "content", content } });
    }
}

void XQAManager::setUncaughtExceptionHandler()
{
    // The crash capture runs before the start-up creates the record folders.
    (void)base::FileUtils::createDirectory(XQPathResolver::filePathInDocument(saveFolder));
    (void)base::FileUtils::createDirectory(XQPathResolver::filePathInLibrary(saveFolder));
    // Must run before the handlers are installed on the same path below, while the file still
    // holds what an earlier run left.
    recoverSignalRecord();

    auto previous = std::set_terminate(uncaughtExceptionHandler);
    // On a second call the handler found is our own; storing it as the previous one would make it
    // call itself without end.
    if (previous != uncaughtExceptionHandler)
        previousTerminateHandler() = previous;
    XQCrashCapture::installSignalHandlers(signalRecordPath());
}

// What a fatal signal left behind becomes the crash record and its run's record.
void XQAManager::recoverSignalRecord()
{
    auto signal = XQCrashCapture::takeSignalRecord(signalRecordPath());
    if (!signal)
        return;
    auto reason = XQCrashCapture::reasonForSignal(signal->signalNumber);
    auto title = replaceAll(reason, "|", "~~~");
    base::Value crash = {
        { "title", title },
        { "content",
            "Exception name:NSSignalException\nException reason:" + title
                + "\nException stack:" + base::toJSON(base::Value(signal->stack)) },
        { "timestamp", signal->timestamp },
        { "escape", true },
    };
    // A run that died before its first full second gets no run record, the same rule as in
    // addRunningTimeInfo.
    if (signal->activeSeconds > 0) {
        // Carries the dead run's id, so saving replaces what that run stored itself: a record of
        // 60 seconds on file and 75 from the signal leave only the 75.
        m_runningTimeInfoArray.push_back({
            { "timestamp", signal->timestamp },
            { "duration", signal->activeSeconds },
            { "id", std::to_string(signal->runningId) },
        });
    }
    // Set aside so that this save writes only the crash and the run lists. m_eventInfoBytes keeps
    // its value meanwhile, which is right again once the same events are put back.
    auto pages = std::exchange(m_pageViewInfoArray, base::Value::array());
    auto events = std::exchange(m_eventInfoArray, {});
    saveStatisticInfo(crash);
    m_pageViewInfoArray = std::move(pages);
    m_eventInfoArray = std::move(events);
}

// Records ----------------------------------------------------------------------------------------

void XQAManager::addRunningTimeInfo()
{
    if (m_activeTimeInterval <= 0)
        return;
    base::Value record = {
        { "timestamp", nowMilliseconds() },
        { "duration", m_activeTimeInterval },
        { "id", m_runningId },
    };
    // The duration is the total since the run began, not the part since the last save, so an older
    // waiting record of this run is replaced. Keeping both would count its seconds twice.
    base::Value kept = base::Value::array();
    for (const auto& existing : m_runningTimeInfoArray) {
        if (stringValueForKey(existing, "id", "") != m_runningId)
            kept.push_back(existing);
    }
    kept.push_back(std::move(record));
    m_runningTimeInfoArray = std::move(kept);
}

// Merges each waiting list into its file and then empties it, so a second call without new records
// writes nothing. Runs are replaced by id, pages are added up, events are appended, and a crash
// record takes the place of the one before.
void XQAManager::saveStatisticInfo(const std::optional<base::Value>& crashRecord)
{
    if (!m_runningTimeInfoArray.empty()) {
        base::Value merged = base::Value::array();
        for (const auto& stored : nonEmptyArrayIn(runningTimeInfoPath())) {
            auto id = stringValueForKey(stored, "id", "");
            bool replaced = false;
            // A stored run that is also on the waiting list is left out here, and its newer record
            // is appended below.
            for (const auto& listed : m_runningTimeInfoArray)
                replaced = replaced || stringValueForKey(listed, "id", "") == id;
            if (!replaced)
                merged.push_back(stored);
        }
        for (const auto& listed : m_runningTimeInfoArray)
            merged.push_back(listed);
        // Waiting records come last, because the bound treats the end of the array as the newest.
        writeRecordFile(runningTimeInfoPath(), newestRecordsWithinBound(std::move(merged)));
        m_runningTimeInfoArray = base::Value::array();
    }

    if (!m_pageViewInfoArray.empty()) {
        auto stored = nonEmptyArrayIn(pageViewInfoPath());
        for (const auto& listed : m_pageViewInfoArray) {
            auto name = stringValueForKey(listed, "name");
            auto from = stringValueForKey(listed, "from", "");
            bool matched = false;
            for (auto& entry : stored) {
                // Pages match on both name and origin. A missing origin counts as empty, and a
                // record without a name matches nothing.
                if (!name || stringValueForKey(entry, "name") != name
                    || stringValueForKey(entry, "from", "") != from)
                    continue;
                base::Value copy = entry;
                // The durations are added and the visits go up by one: 40 with 2 visits and a new
                // 15 become 55 with 3. A stored record without a count stands for one visit.
                copy["duration"]
                    = integerValueForKey(entry, "duration", 0) + integerValueForKey(listed, "duration", 0);
                copy["times"] = integerValueForKey(entry, "times", 1) + 1;
                entry = std::move(copy);
                matched = true;
                break;
            }
            if (!matched)
                stored.push_back(listed);
        }
        writeRecordFile(pageViewInfoPath(), newestRecordsWithinBound(std::move(stored)));
        m_pageViewInfoArray = base::Value::array();
    }

    if (crashRecord)
        writeRecordFile(exceptionInfoPath(), *crashRecord);

    if (!m_eventInfoArray.empty()) {
        auto stored = nonEmptyArrayIn(eventInfoPath());
        for (auto& listed : m_eventInfoArray)
            stored.push_back(std::move(listed.record));
        writeRecordFile(eventInfoPath(), newestRecordsWithinBound(std::move(stored)));
        m_eventInfoArray.clear();
        m_eventInfoBytes = 0;
    }
}

void XQAManager::saveData()
{
    // First puts the current run on the waiting list; otherwise the save would miss the seconds
    // counted since the last one.
    addRunningTimeInfo();
    saveStatisticInfo(std::nullopt);
}

void XQAManager::addPageInfo(const base::Value&)
{
}

void XQAManager::addEventInfo(const base::Value& record)
{
    if (!record.is_object())
        return;
    size_t bytes = base::toJSON(record).size();
    if (bytes > base::limits::maxStatisticsRecordBytes) {
        base::Log::line("statistics: an event record of " + std::to_string(bytes)
            + " bytes is not kept (at most " + std::to_string(base::limits::maxStatisticsRecordBytes) + ")");
        return;
    }
    // The size is kept with the record, so dropping it later needs no second conversion to JSON.
    // m_eventInfoBytes must stay the sum of these sizes.
    m_eventInfoArray.push_back({ record, bytes });
    m_eventInfoBytes += bytes;
    // Waiting records are bounded like their file, however long no save comes.
    while (arrayBytes(m_eventInfoBytes, m_eventInfoArray.size()) > base::limits::maxStatisticsFileBytes) {
        // Subtracted while the front record still exists; the oldest go first, as in the file.
        m_eventInfoBytes -= m_eventInfoArray.front().bytes;
        m_eventInfoArray.pop_front();
    }
}

// Builds a new array from the queue without the sizes, so changing the result does not touch the
// waiting records.
base::Value XQAManager::eventInfoArray() const
{
    base::Value records = base::Value::array();
    for (const auto& pending : m_eventInfoArray)
        records.push_back(pending.record);
    return records;
}

void XQAManager::postPauseNotification()
{
    base::NotificationCenter::defaultCenter().post(didEnterBackgroundNotification);
}

// Life cycle ---------------------------------------------------------------------------------------

void XQAManager::startStatistic()
{
    if (!m_enableReport)
        return;
    // The timer also marks that the observers are registered. A second call skips this block, so
    // each handler runs once per notification, but schedules the reports below again.
    if (!m_timer) {
        std::weak_ptr<XQAManager> weakSelf = weak_from_this();
        m_timer = base::Timer::schedule(
            1.0, true,
            [weakSelf](base::Timer&) {
                if (auto self = weakSelf.lock())
                    self->timerHandle();
            },
            base::RunLoopMode::Common);
        auto& center = base::NotificationCenter::defaultCenter();
        auto observe = [&](const char* name, void (XQAManager::*handler)()) {
            center.addObserver(this, name, [weakSelf, handler](const base::Notification&) {
                if (auto self = weakSelf.lock())
                    ((*self).*handler)();
            });
        };
        observe(ui::ApplicationWillTerminateNotification, &XQAManager::terminate);
        observe(ui::ApplicationDidEnterBackgroundNotification, &XQAManager::pause);
        observe(ui::ApplicationWillEnterForegroundNotification, &XQAManager::resume);
        observe(XQNetworkManager::onLineNotification, &XQAManager::online);
    }
    auto& loop = base::RunLoop::main();
    std::weak_ptr<XQAManager> weakSelf = weak_from_this();
    // Passing this as the owner lets the destructor cancel the call if it is still waiting.
    loop.performAfter(
        2.0,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->startReport();
        },
        this, base::RunLoopMode::Common);
    // The connection is looked at now, not when the ten seconds are over.
    if (connectionType()() == XQNetworkManager::WiFi) {
        loop.performAfter(
            10.0,
            [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->statisticReport();
            },
            this, base::RunLoopMode::Common);
    }
}

void XQAManager::timerHandle()
{
    // Ticks in the background are not counted, so the durations are foreground seconds.
    if (m_inBackground)
        return;
    ++m_timeInterval;
    ++m_activeTimeInterval;
    // Renewed with each counted second, so after a fatal signal the recovered duration is at most
    // about a second behind.
    XQCrashCapture::setRunState(std::stoll(m_runningId), m_activeTimeInterval);
    // The first test also keeps the remainder from dividing by zero. With a gap of 60 this is true
    // at 60, 120 and so on; without WiFi the tick saves nothing, and the seconds wait for a later
    // save.
    if (m_reportTimeGaps > 0 && m_activeTimeInterval % m_reportTimeGaps == 0
        && connectionType()() == XQNetworkManager::WiFi) {
        // Saved first, so the files are up to date when the report begins.
        saveData();
        statisticReport();
    }
}

void XQAManager::pause()
{
    m_inBackground = true;
    if (auto controller = visibleController()())
        XQViewControllerStatistic::xq_endStatistic(*controller);
    double now = loopNow();
    // A second pause within a second neither saves nor moves the mark: after pauses at 100.0 and
    // 100.5, resume still measures the absence from 100.0.
    if (now - m_lastEnterBackgroundTime > backgroundSaveGap) {
        m_lastEnterBackgroundTime = now;
        postPauseNotification();
        saveData();
    }
}

void XQAManager::resume()
{
    m_inBackground = false;
    if (auto controller = visibleController()())
        XQViewControllerStatistic::xq_startStatistic(*controller);
    double now = loopNow();
    // After 30 seconds away a new run begins; after 29 the old id and count go on. The old run's
    // record is made before newRun clears the count, and it waits in memory for the next save.
    if (now - m_lastEnterBackgroundTime >= newRunAfterBackground) {
        addRunningTimeInfo();
        newRun();
    }
    // Measured from the last report, not from the pause, so even a short absence can start one.
    if (now - m_lastReportTime >= foregroundReportAge)
        statisticReport();
}

void XQAManager::terminate()
{
    saveData();
}

void XQAManager::online()
{
    // Coming online again starts the report only while none has succeeded according to this flag.
    if (!m_isStartReportOk)
        startReport();
}
