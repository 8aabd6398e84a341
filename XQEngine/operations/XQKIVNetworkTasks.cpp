// The mini-program's request, downloadFile and uploadFile, and the header and progress events
// of their tasks by tag.

#include "XQEngine/operations/XQKIVNetworkOperation.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/network/XQAjaxHelper.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/network/XQURLTaskManager.h"
#include "XQEngine/operations/XQKIVNetworkSupport.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using Context = std::shared_ptr<XQModuleMethodContext>;
using namespace xqnetworkops;

namespace {

// The header event's error texts: a task that ended without response headers, and a tag with no
// running task (never started, or already over).
const char* const noHeadersMessage = "no response headers";
const char* const noTaskMessage = "no running task for the tag";

// The page's registrations for the events of one task. The task's own blocks are set once,
// before it starts (a session thread reads them while it runs), and run on the main thread,
// where the event methods change these slots.
//
// Every header registration gets one final answer: the headers when they arrive (at once when
// they already have), or an error when the task ends without them.
struct TaskEvents {
    std::vector<Context> headerWaiters;
    std::optional<base::Value> headers; // once the response's headers are in
    std::optional<std::string> endError; // once the task failed or ended without headers
    Context progress;

    void answerHeaders(const Context& context) const
    {
        if (headers)
            context->callbackWithRet(*headers, std::nullopt, true);
        else
            context->callbackWithRet(std::nullopt, base::Value { { "errMsg", endError.value_or("") } }, true);
    }
    void registerHeaders(const Context& context)
    {
        if (headers || endError)
            answerHeaders(context);
        else
            headerWaiters.push_back(context);
    }
    void headersArrived(const base::Value& header)
    {
        if (headers || endError)
            return;
        headers = header.is_object() ? header : base::Value::object();
        answerWaiters();
    }
    // The task's end: the headers it had (when no header block brought them) or the error.
    void ended(const base::Value* header, const std::string& error)
    {
        if (headers || endError)
            return;
        if (header && header->is_object() && !header->empty())
            headers = *header;
        else
            endError = error;
        answerWaiters();
    }
    void answerWaiters()
    {
        for (const Context& context : std::exchange(headerWaiters, {}))
            answerHeaders(context);
    }
};

// Task to its slots, for the event methods that find a task by tag. Main thread only.
std::map<const XQURLTask*, std::weak_ptr<TaskEvents>>& eventTable()
{
    static std::map<const XQURLTask*, std::weak_ptr<TaskEvents>> table;
    return table;
}

std::shared_ptr<TaskEvents> eventsOf(const std::shared_ptr<XQURLTask>& task)
{
    auto& table = eventTable();
    auto entry = table.find(task.get());
    return entry == table.end() ? nullptr : entry->second.lock();
}

int64_t progressPercent(int64_t count, int64_t expected)
{
    if (expected <= 0)
        return 0;
    double ratio = std::clamp(static_cast<double>(count) / static_cast<double>(expected), 0.0, 1.0);
    return static_cast<int64_t>(static_cast<float>(ratio) * 100.0f);
}

// Gives the task the blocks that serve the page's event registrations.
std::shared_ptr<TaskEvents> installEventBlocks(const std::shared_ptr<XQURLTask>& task, bool download)
{
    auto events = std::make_shared<TaskEvents>();
    auto& table = eventTable();
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    table[task.get()] = events;

    task->setHeadersReceivedBlock([events](const base::Value& header) { events->headersArrived(header); });
    std::weak_ptr<XQURLTask> weakTask = task;
    if (download) {
        task->setBytesReceivedBlock([events, weakTask](int64_t, int64_t expected) {
            auto owner = weakTask.lock();
            if (!events->progress || !owner)
                return;
            int64_t written = owner->countOfBytesReceived();
            // Without an announced length the task expects what has arrived: report no total.
            if (auto session = owner->urlSessionTask();
                !session || session->countOfBytesExpectedToReceive() < 0)
                expected = 0;
            events->progress->callbackWithRet(
                base::Value { { "progress", progressPercent(written, expected) },
                    { "totalBytesWritten", written }, { "totalBytesExpectedToWrite", expected } },
                std::nullopt, false);
        });
    } else {
        task->setBytesSentBlock([events](int64_t sent, int64_t expected) {
            if (!events->progress)
                return;
            events->progress->callbackWithRet(
                base::Value { { "progress", progressPercent(sent, expected) }, { "totalBytesSent", sent },
                    { "totalBytesExpectedToSend", expected } },
                std::nullopt, false);
        });
    }
    return events;
}

void answerTaskError(const Context& context, const std::string& message)
{
    context->callbackWithRet(std::nullopt, base::Value { { "errMsg", message } }, true);
}

// The request's URL, or nothing after the failure answer (or without a call).
std::optional<std::string> taskURL(const Context& context)
{
    if (!context)
        return std::nullopt;
    std::string text = stringValueForKey(context->param(), "url", "");
    auto url = text.empty() ? std::nullopt : toRequestUrl(text);
    if (!url)
        answerTaskError(context, XQKIVNetworkOperation::malformedURLMessage);
    return url;
}

// Milliseconds of the page; 0 or less keeps the request's default. The time-out is whole
// seconds (1500 gives 1); one under a second is one second rather than none.
void applyTimeout(XQURLRequest& request, int64_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    request.setTimeout(static_cast<double>(std::max<int64_t>(1, milliseconds / 1000)));
}

// With the call's "header" unless given.
std::shared_ptr<XQURLRequest> makeRequest(
    const Context& context, const std::string& url, std::optional<base::Value> givenHeader = std::nullopt)
{
    base::Value header
        = givenHeader ? std::move(*givenHeader) : dictValueForKey(context->param(), "header", base::Value());
    auto request = XQURLRequest::requestWithURL(url);
    if (header.is_object() && !header.empty())
        request->setHeader(std::move(header));
    applyTimeout(
        *request, integerValueForKey(context->param(), "timeout", base::NumberKind::Milliseconds, 0));
    // Off only by the widget's switch; the task logs each certificate it then takes unchecked.
    request->setValidatesServerCertificate(validatesServerCertificate(context->module()));
    return request;
}

// Called with the task's own type: the download task keeps its own failure block and takes
// the caller's through a setter that hides the base task's.
// `answer` answers the call from the response; a header registration still waiting when the task
// ends is answered after the call.
template <class Task>
void prepareTask(const std::shared_ptr<Task>& task, const Context& context, bool download,
    std::function<void(const XQURLResponse&)> answer)
{
    if (auto tag = stringValueForKey(context->param(), "tag"); tag && !tag->empty())
        task->setTaskIdentifier(*tag);
    task->setAlwaysSuccessWhenReceiveData(true);
    auto events = installEventBlocks(task, download);
    task->setFailedBlock([context, events](const net::URLError& error) {
        answerTaskError(context, error.description);
        events->ended(nullptr, error.description);
    });
    task->setCompletionBlock(
        [answer = std::move(answer), events](const std::shared_ptr<XQURLResponse>& response) {
            answer(*response);
            events->ended(&response->header(), noHeadersMessage);
        });
}

// "statusCode", then "header" and "cookies" when the response has them.
base::Value answerOf(const XQURLResponse& response)
{
    base::Value ret = base::Value::object();
    ret["statusCode"] = response.statusCode();
    if (response.header().is_object() && !response.header().empty()) {
        ret["header"] = response.header();
        if (auto cookies = XQAjaxHelper::parseCookie(response.header())) {
            base::Value list = base::Value::array();
            for (const std::string& cookie : *cookies)
                list.push_back(cookie);
            ret["cookies"] = std::move(list);
        }
    }
    return ret;
}

std::string utf8Text(const std::vector<uint8_t>& data)
{
    std::string text(data.begin(), data.end());
    return isValidUTF8(text) ? text : std::string();
}

bool isQueryMethod(const std::string& method)
{
    return method == "GET" || method == "DELETE" || method == "HEAD";
}

std::optional<std::string> eventTag(const Context& context)
{
    if (!context)
        return std::nullopt;
    base::Value extra = dictValueForKey(context->param(), "extra", base::Value());
    auto tag = extra.is_object() ? stringValueForKey(extra, "tag") : std::nullopt;
    return tag && !tag->empty() ? tag : std::nullopt;
}

// The events of the running task of the call's tag; none without one.
std::shared_ptr<TaskEvents> eventsForCall(const Context& context)
{
    auto tag = eventTag(context);
    auto task = tag ? XQURLTaskManager::sharedManager().getTask(*tag) : nullptr;
    return task ? eventsOf(task) : nullptr;
}

} // namespace

void XQKIVNetworkOperation::request(const Context& context)
{
    auto url = taskURL(context);
    if (!url)
        return;
    const base::Value& param = context->param();
    const base::Value* dataEntry = param.is_object() ? objectForKey(param, "data") : nullptr;
    base::Value data = dataEntry ? *dataEntry : base::Value();
    base::Value header = dictValueForKey(param, "header", base::Value::object());
    if (!header.is_object())
        header = base::Value::object();
    std::string method = uppercased(stringValueForKey(param, "method", "GET"));
    std::string dataType = stringValueForKey(param, "dataType", "json");

    std::optional<std::string> contentType;
    for (const auto& [key, value] : header.items()) {
        std::string name = key;
        std::transform(
            name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "content-type")
            contentType = XQValueConversion::sentText(value);
    }
    if (!contentType) {
        contentType = "application/json;charset=utf-8";
        header["Content-Type"] = *contentType;
    }

    std::string address = *url;
    std::vector<uint8_t> body;
    base::Value values;
    if (data.is_object() || data.is_array()) {
        if (isQueryMethod(method))
            address = XQAjaxHelper::joinURL(address, data, base::Value());
        else if (method == "POST" || method == "PUT") {
            if (contentType->find("application/json") != std::string::npos)
                body = xq_JSONData(data).value_or(std::vector<uint8_t> {});
            else
                values = data;
        }
    } else if (!data.is_null()) {
        std::string text = XQValueConversion::sentText(data);
        body.assign(text.begin(), text.end());
    }

    auto request = makeRequest(context, address, std::move(header));
    request->setHTTPMethod(method);
    request->setBody(std::move(body));
    request->setValues(std::move(values));
    request->setUseCache(boolValueForKey(param, "enableCache", false));
    request->setCachePolicy(XQURLRequest::CacheOnFailure | XQURLRequest::CacheRevalidate);

    auto task = XQURLDataTask::taskWithRequest(request);
    prepareTask(task, context, false, [context, dataType](const XQURLResponse& response) {
        base::Value ret = answerOf(response);
        if (!response.data().empty()) {
            std::optional<base::Value> parsed;
            if (dataType == "json")
                parsed = xq_JSONObject(std::string_view(
                    reinterpret_cast<const char*>(response.data().data()), response.data().size()));
            ret["data"] = parsed ? std::move(*parsed) : base::Value(utf8Text(response.data()));
        }
        context->callbackWithRet(std::move(ret), std::nullopt, true);
    });
    task->start();
}

void XQKIVNetworkOperation::downloadFile(const Context& context)
{
    auto url = taskURL(context);
    if (!url)
        return;
    std::optional<std::string> filePath;
    if (auto given = stringValueForKey(context->param(), "filePath"); given && !given->empty()) {
        filePath = writablePath(context->module(), *given);
        if (!filePath || base::FileUtils::isDirectory(*filePath)) {
            // Refused by the confinement: like a file that cannot be written.
            answerTaskError(context, XQKIVNetworkOperation::paramErrorMessage);
            return;
        }
    }
    auto request = makeRequest(context, *url);
    request->setUseCache(true);
    request->setCachePolicy(XQURLRequest::CacheOnFailure | XQURLRequest::CacheRevalidate);

    auto task = XQURLDownloadTask::taskWithRequest(request);
    prepareTask(task, context, true, [context](const XQURLResponse& response) {
        base::Value ret = answerOf(response);
        ret["filePath"] = response.savePath();
        ret["tempFilePath"] = response.savePath();
        context->callbackWithRet(std::move(ret), std::nullopt, true);
    });
    task->setAllowResume(true);
    if (filePath)
        task->setSavePath(*filePath);
    else
        task->setStoragePath(XQPathResolver::filePathInTmp(""));
    task->start();
}

void XQKIVNetworkOperation::uploadFile(const Context& context)
{
    auto url = taskURL(context);
    if (!url)
        return;
    const base::Value& param = context->param();
    auto request = makeRequest(context, *url);
    request->setHTTPMethod(stringValueForKey(param, "method", "post"));
    // A refused path is a file that is not there: no file part is sent.
    auto given = stringValueForKey(param, "filePath");
    auto filePath = given && !given->empty() ? readablePath(context->module(), *given) : std::nullopt;
    auto name = stringValueForKey(param, "name");
    if (filePath && name)
        request->setFiles(base::Value { { *name, *filePath } });
    request->setValues(dictValueForKey(param, "formData", base::Value()));

    auto task = XQURLDataTask::taskWithRequest(request);
    prepareTask(task, context, false, [context](const XQURLResponse& response) {
        base::Value ret = answerOf(response);
        if (!response.data().empty())
            ret["data"] = utf8Text(response.data());
        context->callbackWithRet(std::move(ret), std::nullopt, true);
    });
    task->start();
}

void XQKIVNetworkOperation::abortRequestTask(const Context& context)
{
    if (!context)
        return;
    auto tag = stringValueForKey(context->param(), "tag");
    if (auto task = tag ? XQURLTaskManager::sharedManager().getTask(*tag) : nullptr)
        task->cancel();
}

void XQKIVNetworkOperation::onHeadersReceived(const Context& context)
{
    if (!eventTag(context))
        return;
    // The one final answer of this registration: now when the headers are in or the task is over.
    if (auto events = eventsForCall(context))
        events->registerHeaders(context);
    else
        answerTaskError(context, noTaskMessage);
}

void XQKIVNetworkOperation::offHeadersReceived(const Context& context)
{
    if (auto events = eventsForCall(context))
        events->headerWaiters.clear();
}

void XQKIVNetworkOperation::onProgressUpdate(const Context& context)
{
    if (auto events = eventsForCall(context))
        events->progress = context;
}

void XQKIVNetworkOperation::offProgressUpdate(const Context& context)
{
    if (auto events = eventsForCall(context))
        events->progress = nullptr;
}
