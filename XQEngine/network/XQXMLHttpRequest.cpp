/*
 * Builds and starts HTTP requests to the engine's services and answers with parsed JSON. The get
 * and post forms only fill in defaults and end in dataWithMethod, which sets up an XQURLRequest,
 * adds the client certificate for https addresses and starts an XQURLTask. The header builders
 * share identityHeader and differ in whose id and token they send; only the plain default is
 * applied automatically, the others have to be passed in by the caller. A null base::Value stands
 * for an argument left out.
 */
#include "XQEngine/network/XQXMLHttpRequest.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQHttpRequestClient.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLResponse.h"
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Log.h"

#include <filesystem>

namespace {

// An empty UUID or key leaves its field out, while the app id is sent even when empty. The
// security flag only adds header fields; the body is not touched here.
base::Value identityHeader(const std::string& appId, const std::string& appKey, bool security)
{
    base::Value header = base::Value::object();
    std::string uuid = XQAppUtilsDevice::getUUID();
    if (!uuid.empty())
        header["X-Tessaryn-UUID"] = uuid;
    header["X-Tessaryn-AppId"] = appId;
    if (!appKey.empty())
        header["X-Tessaryn-AppKey"] = appKey;
    header["X-Tessaryn-Platform"] = "1";
    if (security) {
        header["X-Tessaryn-Version"] = "v1";
        header["Content-Type"] = "text/plain;charset=utf-8;";
    }
    return header;
}

base::Value quilletHeader(bool security)
{
    std::string appId = XQPrivacy::getQuilletAppId();
    // The token is requested for the same id that goes into the header, so the two belong
    // together. The app key itself is only an input to that call.
    return identityHeader(
        appId, XQAppUtilsDevice::getUserTokenWithWidgetId(appId, XQPrivacy::getQuilletAppKey()), security);
}

} // namespace

std::shared_ptr<XQURLTask> XQXMLHttpRequest::getDataWithUrl(const std::string& url, Completion completion)
{
    return getDataWithUrl(url, base::Value(), std::move(completion));
}

std::shared_ptr<XQURLTask> XQXMLHttpRequest::getDataWithUrl(
    const std::string& url, const base::Value& values, Completion completion)
{
    return getDataWithUrl(url, values, base::Value(), std::move(completion));
}

std::shared_ptr<XQURLTask> XQXMLHttpRequest::getDataWithUrl(
    const std::string& url, const base::Value& values, const base::Value& header, Completion completion)
{
    return dataWithMethod("GET", url, values, std::nullopt, base::Value(), header, std::move(completion));
}

std::shared_ptr<XQURLTask> XQXMLHttpRequest::postDataWithUrl(
    const std::string& url, const base::Value& values, Completion completion)
{
    return postDataWithUrl(url, values, base::Value(), std::move(completion));
}

std::shared_ptr<XQURLTask> XQXMLHttpRequest::postDataWithUrl(
    const std::string& url, const base::Value& values, const base::Value& header, Completion completion)
{
    return postDataWithUrl(url, values, base::Value(), header, std::move(completion));
}

std::shared_ptr<XQURLTask> XQXMLHttpRequest::postDataWithUrl(const std::string& url,
    const base::Value& values, const base::Value& files, const base::Value& header, Completion completion)
{
    return dataWithMethod("POST", url, values, std::nullopt, files, header, std::move(completion));
}

// Passes null values, so the given bytes are not combined with form values.
std::shared_ptr<XQURLTask> XQXMLHttpRequest::postBodyDataWithUrl(
    const std::string& url, std::vector<uint8_t> body, const base::Value& header, Completion completion)
{
    return dataWithMethod(
        "POST", url, base::Value(), std::move(body), base::Value(), header, std::move(completion));
}

// Returns the task already started, or null when no address can be formed. The completion receives
// an answer, an error, or neither when the reply is empty or is not JSON.
std::shared_ptr<XQURLTask> XQXMLHttpRequest::dataWithMethod(const std::string& method, const std::string& url,
    const base::Value& values, std::optional<std::vector<uint8_t>> body, const base::Value& files,
    const base::Value& header, Completion completion)
{
    // For GET and DELETE the values travel in the address; POST and PUT leave the address alone
    // and put them in the request below.
    bool query = method == "GET" || method == "DELETE";
    auto address = toRequestUrl(query ? XQHttpRequestClient::urlWithQuery(url, values) : url);
    // The completion is not called in this case; the null result is the only sign.
    if (!address)
        return nullptr;
    auto request = XQURLRequest::requestWithURL(*address);
    request->setHTTPMethod(method);
    request->setValidatesServerCertificate(true);
    // A header object replaces the default one entirely, and even an empty object does so;
    // anything else, such as null, selects the default.
    request->setHeader(header.is_object() ? header : defaultRequestHeader());
    if ((method == "POST" || method == "PUT") && values.is_object())
        request->setValues(values);
    if (body)
        request->setBody(std::move(*body));
    if (files.is_object())
        request->setFiles(files);
    // The search is held to position 0, so an https address inside a query string does not count.
    if (url.rfind("https://", 0) == 0) {
        std::error_code error;
        std::string certificate = certificateFilePath();
        // The error_code form makes a missing or unreadable file a plain false instead of an
        // exception.
        if (std::filesystem::is_regular_file(certificate, error)) {
            std::string password = getHttpsCertPwd();
            // An empty password stands for any failure in getHttpsCertPwd; the request still goes
            // out, without the client certificate.
            if (password.empty()) {
                base::Log::line(
                    "The client certificate of the engine's services is not configured; none is sent");
            } else {
                request->setCertificatePath(certificate);
                request->setCertificatePassword(password);
            }
        }
    }
    auto task = XQURLTask::taskWithRequest(request);
    // Without a completion no blocks are set, and the outcome shows only on the returned task.
    if (completion) {
        task->setCompletionBlock([completion](const std::shared_ptr<XQURLResponse>& response) {
            if (!response || response->data().empty()) {
                completion(std::nullopt, std::nullopt);
                return;
            }
            const auto& data = response->data();
            base::Value answer
                = base::parseJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            // parseJSON marks malformed text with a discarded value, which must not reach the
            // caller as an answer.
            if (answer.is_discarded())
                completion(std::nullopt, std::nullopt);
            else
                completion(std::move(answer), std::nullopt);
        });
        task->setFailedBlock([completion](const net::URLError& error) { completion(std::nullopt, error); });
    }
    // Started last, so that the blocks are in place however soon the task ends.
    task->start();
    return task;
}

base::Value XQXMLHttpRequest::defaultRequestHeader()
{
    return identityHeader(XQAppUtilsDevice::getWidgetId(), XQAppUtilsDevice::getUserToken(), false);
}

base::Value XQXMLHttpRequest::defaultSecurityRequestHeader()
{
    return identityHeader(XQAppUtilsDevice::getWidgetId(), XQAppUtilsDevice::getUserToken(), true);
}

base::Value XQXMLHttpRequest::quilletRequestHeader()
{
    return quilletHeader(false);
}

base::Value XQXMLHttpRequest::quilletSecurityRequestHeader()
{
    return quilletHeader(true);
}

// Decodes the stored Base64 text, then applies RC4 with the secret; RC4 is symmetric, so the same
// operation enciphers and deciphers. Text that does not decode, an empty result and a failed RC4
// all give an empty string.
std::string XQXMLHttpRequest::getHttpsCertPwd()
{
    auto enciphered = dataFromBase64String(XQPrivacy::getHttpsCertPwd());
    if (!enciphered || enciphered->empty())
        return "";
    return XQRC4::RC4(std::move(enciphered), XQPrivacy::getHttpsCertPwdSecret()).value_or("");
}

// Gives the path only; dataWithMethod checks that the file exists.
std::string XQXMLHttpRequest::certificateFilePath()
{
    return XQPathResolver::filePathInBundle("xq/https.p12");
}
