/*
 * Serves a page's calls for ajax requests, shared downloads, cached images, cookies and client
 * certificates. A call arrives as a context: its parameters are read and checked, work is handed
 * to an engine object, and the blocks set on that object answer through the same context. Running
 * ajax objects live in a list of this instance, running downloads in one process-wide table, and
 * leaving either ends the work. An object is therefore entered before it starts, and its
 * completion block takes it out after answering. Cookies are checked in full before the first is
 * stored, and certificate paths are resolved on a background queue.
 */
#include "XQEngine/operations/XQKIVNetworkOperation.h"

#include "XQEngine/operations/XQKIVNetworkSupport.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/KIVWebViewCookieManager.h"
#include "XQEngine/network/XQAjax.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/network/XQDownload.h"
#include "XQEngine/network/XQImageCacheManager.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/ASCII.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/net/CookieStorage.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

using Context = std::shared_ptr<XQModuleMethodContext>;
using namespace xqnetworkops;

XQ_REGISTER_CLASS(XQKIVNetworkOperation, XQObject)
{
    cls.instanceMethod("ajax:", &XQKIVNetworkOperation::ajax);
    cls.instanceMethod("cancelAjax:", &XQKIVNetworkOperation::cancelAjax);
    cls.instanceMethod("download:", &XQKIVNetworkOperation::download);
    cls.instanceMethod("cancelDownload:", &XQKIVNetworkOperation::cancelDownload);
    cls.instanceMethod("imageCache:", &XQKIVNetworkOperation::imageCache);
    cls.instanceMethod("setCookie:", &XQKIVNetworkOperation::setCookie);
    cls.instanceMethod("applyCertificates:", &XQKIVNetworkOperation::applyCertificates);
    // Registered without a colon because it takes no context, so it has no way to answer the
    // caller.
    cls.instanceMethod("dispose", [](XQKIVNetworkOperation& self) { self.dispose(); });
    cls.instanceMethod("request:", &XQKIVNetworkOperation::request);
    cls.instanceMethod("downloadFile:", &XQKIVNetworkOperation::downloadFile);
    cls.instanceMethod("uploadFile:", &XQKIVNetworkOperation::uploadFile);
    cls.instanceMethod("abortRequestTask:", &XQKIVNetworkOperation::abortRequestTask);
    cls.instanceMethod("onHeadersReceived:", &XQKIVNetworkOperation::onHeadersReceived);
    cls.instanceMethod("offHeadersReceived:", &XQKIVNetworkOperation::offHeadersReceived);
    cls.instanceMethod("onProgressUpdate:", &XQKIVNetworkOperation::onProgressUpdate);
    cls.instanceMethod("offProgressUpdate:", &XQKIVNetworkOperation::offProgressUpdate);
}

namespace xqnetworkops {

std::string uppercased(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Without a module or a widget the result is true, so checking is only ever turned off by a widget
// whose checkSslTrusted() returns false.
bool validatesServerCertificate(const std::shared_ptr<XQModule>& module)
{
    auto widget = module ? module->widget() : nullptr;
    return widget ? widget->checkSslTrusted() : true;
}

// A call without a module gets nothing, which callers treat exactly like a path the module
// refused.
std::optional<std::string> readablePath(const std::shared_ptr<XQModule>& module, const std::string& path)
{
    return module ? module->pathForReading(path) : std::nullopt;
}

std::optional<std::string> writablePath(const std::shared_ptr<XQModule>& module, const std::string& path)
{
    return module ? module->pathForWriting(path) : std::nullopt;
}

} // namespace xqnetworkops

const char* const XQKIVNetworkOperation::paramErrorMessage = "param error";
// Answered by requestURL() only; setCookie() reports a URL that cannot be built with
// paramErrorMessage instead.
const char* const XQKIVNetworkOperation::malformedURLMessage = "The url is malformed";

namespace {

// Sends no result, an error dictionary holding "msg", and true for a final answer. Progress
// answers pass false there, so the context stays open for more.
void answerError(const Context& context, const char* message)
{
    context->callbackWithRet(std::nullopt, base::Value { { "msg", message } }, true);
}

std::string uniqueTag()
{
    gchar* uuid = g_uuid_string_random();
    std::string tag = uuid;
    // GLib hands over ownership of the text, so it is copied into the string first and then
    // released with g_free.
    g_free(uuid);
    return tag;
}

bool hasHTTPSScheme(const std::string& url)
{
    return base::asciiLowercase(url.substr(0, 6)) == "https:";
}

// The confined path for reading, or "" (no file) when the page's path is refused.
std::string resolvedPath(const std::shared_ptr<XQModule>& module, const std::string& path)
{
    return readablePath(module, path).value_or("");
}

// The request URL for the call's "url", or nothing after the error answer (or without a call).
std::optional<std::string> requestURL(const Context& context)
{
    // A null context returns without an answer since there is nobody to answer. Callers rely on
    // this: once a URL comes back, the context is non-null and its parameter is an object.
    if (!context)
        return std::nullopt;
    const base::Value& param = context->param();
    std::string text = param.is_object() ? stringValueForKey(param, "url", "") : "";
    if (text.empty()) {
        answerError(context, XQKIVNetworkOperation::paramErrorMessage);
        return std::nullopt;
    }
    // The encoding choice is read from the same parameters by the image cache's helper. A text
    // that cannot become a URL yields nothing here and gets its own message.
    auto url = toRequestUrlWithEncodeOption(text, XQImageCacheManager::getUrlEncodeOption(param));
    if (!url)
        answerError(context, XQKIVNetworkOperation::malformedURLMessage);
    return url;
}

// Gives the host in lower case, so results can be compared with ==. A text that does not parse and
// a URL without a host both give "", which callers must not take for a match.
std::string hostOf(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return "";
    // The pointer belongs to the GUri, so the text has to be copied before the unref below.
    const char* host = g_uri_get_host(uri);
    std::string text = host ? base::asciiLowercase(host) : "";
    g_uri_unref(uri);
    return text;
}

// Keeps empty pieces and always returns at least one: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty piece. The setCookie() pair test counts on these exact piece counts.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// Whether a page may set cookies for the domain: the domain's host is the page's own (whose
// address the widget's access list admitted to the bridge) or one that access list allows
// (XQWidget::URLIsAllowed, the one list for page addresses). `address` is the page's "url" for
// an http(s) one, none for a bare domain text.
bool mayPageSetCookiesFor(const std::shared_ptr<XQModule>& module, const std::string& domain,
    const std::optional<std::string>& address)
{
    if (domain.empty() || !module)
        return false;
    // One leading dot is dropped for the comparison only. ".Shop.test" is checked as "shop.test",
    // while the cookie keeps the domain text as given.
    std::string host = base::asciiLowercase(domain.front() == '.' ? domain.substr(1) : domain);
    // A bare domain is wrapped in a URL so that it can be parsed back. "shop.test:8080" parses to
    // host "shop.test", which differs from the text it came from, and the next test refuses it.
    std::string checked = address.value_or("http://" + host + "/");
    // What the access list is asked about is the cookie's own host: a domain text that reads as
    // another host (user information, a path, a port) is refused.
    if (host.empty() || hostOf(checked) != host)
        return false;
    // The page's own host passes without a look at the access list, and it works even when the
    // module has no widget.
    if (auto page = module->xqWebView(); page && page->url() && hostOf(*page->url()) == host)
        return true;
    auto widget = module->widget();
    return widget && widget->URLIsAllowed(checked);
}

} // namespace

// Members are destroyed in reverse order of declaration, so m_alive expires before m_ajaxList
// releases its requests. A completion block that runs during that release then finds the flag gone
// and leaves the list alone; swapping the two declarations would lose this.
XQKIVNetworkOperation::~XQKIVNetworkOperation() = default;

void XQKIVNetworkOperation::ajax(const Context& context)
{
    auto url = requestURL(context);
    if (!url)
        return;
    const base::Value& param = context->param();
    auto module = context->module();

    auto ajax = XQAjax::initWithURL(*url);
    // A request without a "tag" gets a random one, so a cancelAjax() call for some other tag does
    // not sweep it up.
    ajax->setTag(stringValueForKey(param, "tag").value_or(uniqueTag()));
    ajax->setMethod(uppercased(stringValueForKey(param, "method", "GET")));
    ajax->setCache(boolValueForKey(param, "cache", false));
    ajax->setTimeout(integerValueForKey(param, "timeout", base::NumberKind::Seconds, 30));
    ajax->setDataType(base::asciiLowercase(stringValueForKey(param, "dataType", "json")));
    ajax->setCharset(stringValueForKey(param, "charset", "utf-8"));
    ajax->setHeaders(dictValueForKey(param, "headers", base::Value()));
    bool report = boolValueForKey(param, "report", false);
    ajax->setReport(report);
    ajax->setReturnAll(boolValueForKey(param, "returnAll", false));
    ajax->setSafeMode(stringValueForKey(param, "safeMode", "none"));
    ajax->setData(dictValueForKey(param, "data", base::Value()));
    ajax->setProxy(dictValueForKey(param, "proxy", base::Value()));

    // Certificate settings are applied to https URLs only; for other schemes a "certificate"
    // parameter is ignored.
    if (hasHTTPSScheme(*url)) {
        ajax->setValidatesServerCertificate(validatesServerCertificate(module));
        base::Value certificate = dictValueForKey(param, "certificate", base::Value());
        if (certificate.is_object()) {
            // The page's path is always overwritten, with "" when it is missing or refused, so the
            // raw text never reaches the ajax object.
            certificate["path"] = resolvedPath(module, stringValueForKey(certificate, "path", ""));
            ajax->setCertificate(std::move(certificate));
        }
    }

    // Held weakly so that a running request does not keep the module alive. Once the module is
    // gone, every path asked for resolves to nothing.
    std::weak_ptr<XQModule> weakModule = module;
    ajax->setAbsolutePath([weakModule](const std::string& path) -> std::optional<std::string> {
        auto owner = weakModule.lock();
        return owner ? owner->pathForReading(path) : std::nullopt;
    });
    std::weak_ptr<bool> alive = m_alive;
    // The block captures a raw this, guarded by the weak flag that expires with the object. The
    // flag is tested after the answer, because answering may itself lead to this object's
    // destruction.
    ajax->setCompletionBlock([context, alive, this](const std::shared_ptr<XQAjax>& finished,
                                 std::optional<base::Value> ret, std::optional<base::Value> err) {
        context->callbackWithRet(std::move(ret), std::move(err), true);
        if (alive.lock())
            removeAjax(finished);
    });
    if (report) {
        ajax->setProgressBlock([context](const base::Value& progress) {
            // The false marks an answer that is not the last, so the completion block can still
            // use the context.
            context->callbackWithRet(progress, std::nullopt, false);
        });
    }
    // Listed before the start so that a request finishing during start() can already be removed.
    // Added afterwards, it would stay in the list although it is done.
    m_ajaxList.push_back(ajax);
    ajax->start();
}

// Compares pointers, not tags, so another request with the same tag stays. A request already
// cancelled or disposed of is not found, and nothing happens.
void XQKIVNetworkOperation::removeAjax(const std::shared_ptr<XQAjax>& ajax)
{
    std::erase(m_ajaxList, ajax);
}

void XQKIVNetworkOperation::cancelAjax(const Context& context)
{
    if (!context)
        return;
    // A call without a "tag" cancels nothing, rather than everything.
    auto tag = stringValueForKey(context->param(), "tag");
    if (!tag)
        return;
    // Moved out first: a released object cancels its task, which may reach back into this list.
    std::vector<std::shared_ptr<XQAjax>> cancelled;
    std::erase_if(m_ajaxList, [&](const std::shared_ptr<XQAjax>& ajax) {
        if (ajax->tag() != *tag)
            return false;
        cancelled.push_back(ajax);
        return true;
    });
}

void XQKIVNetworkOperation::dispose()
{
    // The list is moved to a local and emptied first, so the requests are released at the end of
    // the scope, when the member is already in a defined empty state. The object stays usable, and
    // later ajax() calls fill the list again.
    auto list = std::move(m_ajaxList);
    m_ajaxList.clear();
}

// Returned by reference, so callers edit the one table that all instances share. It is created on
// first use and has no lock, which is why its users have to stay on the main thread.
std::map<std::string, std::shared_ptr<XQDownload>>& XQKIVNetworkOperation::downloadTable()
{
    static std::map<std::string, std::shared_ptr<XQDownload>> table;
    return table;
}

void XQKIVNetworkOperation::download(const Context& context)
{
    auto url = requestURL(context);
    if (!url)
        return;
    const base::Value& param = context->param();
    // The key is the page's own "url" text, not the encoded URL, and cancelDownload() looks it up
    // the same way. Two spellings of one address therefore count as two downloads.
    std::string key = stringValueForKey(param, "url", "");
    bool report = boolValueForKey(param, "report", false);
    auto& table = downloadTable();

    // Joining a running download wraps its current blocks in new ones. If A starts it and B and
    // then C join, the end is answered to C, B, A, and A's innermost block also clears the table
    // entry. Apart from "url", "encode" and "report", a joining call's parameters are not used:
    // the method, headers and save path remain those of A.
    if (auto running = table.find(key); running != table.end()) {
        auto& shared = running->second;
        auto previous = shared->completionBlock();
        shared->setCompletionBlock(
            [context, previous](std::optional<base::Value> ret, std::optional<base::Value> err) {
                // Passed as copies, because the earlier block still needs both values; the last
                // use below may move them.
                context->callbackWithRet(ret, err, true);
                if (previous)
                    previous(std::move(ret), std::move(err));
            });
        if (report) {
            // Empty when no earlier caller asked for reports, hence the test inside the block. A
            // joining call without "report" leaves the progress block as it was.
            auto previousProgress = shared->progressBlock();
            shared->setProgressBlock([context, previousProgress](const base::Value& progress) {
                context->callbackWithRet(progress, std::nullopt, false);
                if (previousProgress)
                    previousProgress(progress);
            });
        }
        return;
    }

    auto module = context->module();
    auto download = XQDownload::initWithURL(*url);
    download->setTag(stringValueForKey(param, "tag", ""));
    // Entered before the remaining settings are read, so each early return from here on has to
    // erase the entry again. Otherwise later calls for this text would join a download that never
    // starts.
    table[key] = download;
    download->setMethod(uppercased(stringValueForKey(param, "method", "GET")));
    download->setValidatesServerCertificate(validatesServerCertificate(module));
    download->setCache(boolValueForKey(param, "cache", true));
    download->setAllowResume(boolValueForKey(param, "allowResume", false));
    download->setHeaders(dictValueForKey(param, "headers", base::Value()));
    download->setData(dictValueForKey(param, "data", base::Value()));
    download->setProxy(dictValueForKey(param, "proxy", base::Value()));
    std::string savePath = stringValueForKey(param, "savePath", "");
    // Without a "savePath" no path is set on the download and the write check is skipped.
    if (!savePath.empty()) {
        auto resolved = writablePath(module, savePath);
        if (!resolved || base::FileUtils::isDirectory(*resolved)) {
            // A save path the page may not write, or a folder, is refused like a file that cannot
            // be written: nothing is fetched.
            table.erase(key);
            answerError(context, XQKIVNetworkOperation::paramErrorMessage);
            return;
        }
        download->setSavePath(*resolved);
    }
    // The download owns its completion block, so a strong pointer inside it would form a cycle and
    // keep the object alive after it leaves the table.
    std::weak_ptr<XQDownload> weakDownload = download;
    download->setCompletionBlock(
        [context, key, weakDownload](std::optional<base::Value> ret, std::optional<base::Value> err) {
            context->callbackWithRet(std::move(ret), std::move(err), true);
            auto& downloads = downloadTable();
            auto entry = downloads.find(key);
            // The entry is erased only if it still holds this very download. After a cancel, a new
            // download may sit under the same text, and a late completion of the old one must not
            // remove it.
            if (entry != downloads.end() && entry->second == weakDownload.lock())
                downloads.erase(entry);
        });
    if (report) {
        download->setProgressBlock([context](const base::Value& progress) {
            context->callbackWithRet(progress, std::nullopt, false);
        });
    }
    download->start();
}

void XQKIVNetworkOperation::cancelDownload(const Context& context)
{
    if (!context)
        return;
    std::string key = stringValueForKey(context->param(), "url", "");
    if (key.empty()) {
        answerError(context, XQKIVNetworkOperation::paramErrorMessage);
        return;
    }
    auto& table = downloadTable();
    auto entry = table.find(key);
    if (entry == table.end())
        return;
    // Taken out before the erase, so the download is released only when the function returns and
    // the table no longer lists it. Code reached from that release sees a consistent table.
    auto cancelled = std::move(entry->second);
    table.erase(entry);
}

void XQKIVNetworkOperation::imageCache(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    // Only the presence of "url" is checked here; the whole parameter goes on to the manager,
    // whose result becomes the final answer.
    if (!param.is_object() || stringValueForKey(param, "url", "").empty()) {
        answerError(context, XQKIVNetworkOperation::paramErrorMessage);
        return;
    }
    XQImageCacheManager::startWithParam(
        param, [context](std::optional<base::Value> ret, std::optional<base::Value> err) {
            context->callbackWithRet(std::move(ret), std::move(err), true);
        });
}

void XQKIVNetworkOperation::setCookie(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto urlText = param.is_object() ? stringValueForKey(param, "url") : std::nullopt;
    auto cookieText = param.is_object() ? stringValueForKey(param, "cookie") : std::nullopt;
    // The URL must be buildable for a bare domain text too, although only the full form uses it
    // further on.
    auto url = urlText ? toRequestUrl(*urlText) : std::nullopt;
    if (!urlText || !cookieText || !url) {
        answerError(context, XQKIVNetworkOperation::paramErrorMessage);
        return;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test. A full URL
    // contributes its lower-case host as the domain; any other text is the domain itself,
    // including a leading dot.
    bool originForm = urlText->rfind("http", 0) == 0;
    std::string domain = originForm ? hostOf(*url) : *urlText;
    // Every part is checked before any is stored: a control character inside a part (a line
    // break would forge or cut the Cookie header of every later request), even one that makes no
    // pair, refuses the whole text. White space and line breaks at the ends of a part are trimmed
    // as usual.
    std::vector<net::HTTPCookie> cookies;
    for (const std::string& part : split(*cookieText, ';')) {
        if (!net::isValidCookieText(stringByTrimmingWhitespaceAndNewlines(part))) {
            answerError(context, XQKIVNetworkOperation::paramErrorMessage);
            return;
        }
        // A pair needs exactly one "=". "a=1" gives two pieces and is kept, "Secure" gives one and
        // is passed over without an error, and "a=" is a pair with an empty value.
        auto pieces = split(part, '=');
        if (pieces.size() != 2)
            continue;
        net::HTTPCookie cookie;
        cookie.name = stringByTrimmingWhitespaceAndNewlines(pieces[0]);
        cookie.value = stringByTrimmingWhitespaceAndNewlines(pieces[1]);
        cookie.domain = domain;
        cookie.path = "/";
        // A part such as "=1" has no name and is skipped, whereas a named cookie that fails the
        // check below ends the whole call.
        if (cookie.name.empty())
            continue;
        if (!net::isValidCookie(cookie)) {
            answerError(context, XQKIVNetworkOperation::paramErrorMessage);
            return;
        }
        cookies.push_back(std::move(cookie));
    }
    // Comes before any storing, so a refused domain leaves both cookie stores unchanged.
    if (!mayPageSetCookiesFor(context->module(), domain, originForm ? url : std::nullopt)) {
        answerError(context, XQKIVNetworkOperation::paramErrorMessage);
        return;
    }
    bool stored = false;
    for (const net::HTTPCookie& cookie : cookies) {
        // The web views' list receives only what the shared storage accepted, so a refused cookie
        // does not appear in one and not the other.
        if (!net::CookieStorage::shared().setCookie(cookie))
            continue;
        KIVWebViewCookieManager::sharedManager().addCookie(cookie);
        stored = true;
    }
    // One stored cookie is enough for success. If no part made a pair, the loop did not run and
    // the call ends as a parameter error.
    if (stored)
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    else
        answerError(context, XQKIVNetworkOperation::paramErrorMessage);
}

void XQKIVNetworkOperation::applyCertificates(const Context& context)
{
    if (!context)
        return;
    base::Value certificates = arrayValueForKey(context->param(), "certificates", base::Value());
    if (!certificates.is_array() || certificates.empty())
        return;
    // Each path is decided by the confinement service (real paths, the widget's areas), at a
    // cost that makes a long list a long wait: the paths are resolved off the main thread, one
    // call after the other in the order of the calls, and the list takes them on the main thread.
    auto module = context->module();
    // The page address and the widget are fetched here, before the switch of threads, and captured
    // by value. The worker thus never touches the module, and the shared pointer keeps the widget
    // alive until the paths are resolved.
    auto page = module ? module->xqWebView() : nullptr;
    std::optional<std::string> baseUrl = page ? page->url() : std::nullopt;
    std::shared_ptr<XQWidget> widget = module ? module->widget() : nullptr;
    // Static, so calls from all instances share one queue and keep their order across pages.
    static auto queue = base::BackgroundQueue::create("client certificates");
    queue->async(
        [certificates = std::move(certificates), baseUrl, widget] {
            base::Value resolved = base::Value::array();
            for (const base::Value& entry : certificates) {
                if (!entry.is_object())
                    continue;
                base::Value copy = entry;
                // A refused or missing path becomes "" but its entry stays in the list with its
                // other fields; only entries that are not objects are dropped.
                copy["path"] = XQPathConfinement::resolve(
                    stringValueForKey(entry, "path", ""), XQPathAccess::Read, baseUrl, widget)
                                   .value_or("");
                resolved.push_back(std::move(copy));
            }
            return resolved;
        },
        [](base::Value resolved) { XQCertificate::addCertificates(resolved); });
}
