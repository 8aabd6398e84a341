#pragma once

#include "XQEngine/runtime/XQObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class XQAjax;
class XQDownload;
class XQModuleMethodContext;

// The network methods of the kiv object: "ajax", "cancelAjax", "download", "cancelDownload",
// "imageCache", "setCookie" and "applyCertificates", and the mini-program's "request",
// "downloadFile" and "uploadFile" with their header and progress events by tag. Each call reads its
// parameters from the context, resolves page paths through the context's module (confined to the
// engine's folders) and answers through the context.
//
// The list of running ajax objects is their only owner: removing one (cancelAjax, dispose)
// cancels its request, and the cancelled call is never answered. Main thread.
class XQKIVNetworkOperation : public XQObject {
public:
    XQKIVNetworkOperation() = default;
    ~XQKIVNetworkOperation() override;

    // The page's ajax request: parameters "url", "encode", "tag", "method", "safeMode", "report",
    // "cache", "dataType", "timeout", "headers", "data", "returnAll", "charset", "certificate",
    // "proxy". Progress answers while the body is sent when "report" is on; one final answer.
    void ajax(const std::shared_ptr<XQModuleMethodContext>& context);
    // Drops every running ajax object of this page whose tag is "tag"; answers nothing.
    void cancelAjax(const std::shared_ptr<XQModuleMethodContext>& context);
    // The page's download: parameters "url", "encode", "tag", "method", "savePath", "report",
    // "cache", "allowResume", "headers", "data", "proxy". Downloads are shared process-wide by the
    // "url" text: a call for a text already downloading starts nothing and gets the running
    // download's answers (before the earlier callers).
    void download(const std::shared_ptr<XQModuleMethodContext>& context);
    // Drops the running download of the "url" text; neither call is answered.
    void cancelDownload(const std::shared_ptr<XQModuleMethodContext>& context);
    // The image cache with the whole parameter dictionary; its answer, final.
    void imageCache(const std::shared_ptr<XQModuleMethodContext>& context);
    // Stores the "name=value" pairs of "cookie" (separated by ";") for "url" in the shared cookie
    // storage and the web views' cookie list; answers {}. A cookie goes only to the calling
    // page's own host or to a host its widget's access list allows (XQWidget::URLIsAllowed, the
    // list that admits page addresses to the bridge). Any other domain, a control character (CR,
    // LF, NUL ...) inside any part of "cookie" (then no pair of the call is stored), a missing
    // parameter or no cookie stored answers {"msg": "param error"}.
    void setCookie(const std::shared_ptr<XQModuleMethodContext>& context);
    // Registers the client certificates of "certificates" ({"host", "path", "password"}) with
    // each path resolved for the page (a path outside the engine's folders becomes no file).
    // Answers nothing.
    void applyCertificates(const std::shared_ptr<XQModuleMethodContext>& context);
    // The page closes or loads a new document: every ajax request of this page is cancelled.
    void dispose();

    // The mini-program's requests (XQKIVNetworkTasks.cpp). Each runs one URL task under the
    // page's "tag" (when given), owned by the task registry; every HTTP status is a success with
    // its "statusCode", and only a transport failure answers {"errMsg"}. "timeout" is in
    // milliseconds (0: the request's default); server certificates are checked unless the
    // page's widget opts out.
    //
    // "url", "data" (a dictionary or array: the query for GET, DELETE and HEAD, JSON or form
    // fields for POST and PUT by the content type; anything else is sent as its text), "header",
    // "timeout", "method", "dataType", "enableCache". Answers {statusCode, data, header, cookies}.
    void request(const std::shared_ptr<XQModuleMethodContext>& context);
    // "url", "header", "timeout", "filePath" (the page's path of the file; none: a file in the
    // application's temporary folder). Answers {statusCode, filePath, tempFilePath, header, cookies}.
    void downloadFile(const std::shared_ptr<XQModuleMethodContext>& context);
    // "url", "filePath" and "name" (the file, sent as a multipart form field), "formData",
    // "header", "timeout", "method" ("post"). Answers {statusCode, data (text), header, cookies}.
    void uploadFile(const std::shared_ptr<XQModuleMethodContext>& context);
    // Cancels the running task of "tag"; the cancelled call is never answered.
    void abortRequestTask(const std::shared_ptr<XQModuleMethodContext>& context);
    // The events of a running task of the three above, by "extra"."tag": the response headers
    // once (final), and the bytes written (download) or sent (others) as a stream of
    // {"progress" 0..100, count, expected total}. The "off" methods end them.
    void onHeadersReceived(const std::shared_ptr<XQModuleMethodContext>& context);
    void offHeadersReceived(const std::shared_ptr<XQModuleMethodContext>& context);
    void onProgressUpdate(const std::shared_ptr<XQModuleMethodContext>& context);
    void offProgressUpdate(const std::shared_ptr<XQModuleMethodContext>& context);

    const std::vector<std::shared_ptr<XQAjax>>& ajaxList() const { return m_ajaxList; }
    // The running downloads of every page, by the "url" text the page gave (their only owner).
    static std::map<std::string, std::shared_ptr<XQDownload>>& downloadTable();

    // The parameter errors of the network methods.
    static const char* const paramErrorMessage; // "param error"
    static const char* const malformedURLMessage; // "The url is malformed"

private:
    void removeAjax(const std::shared_ptr<XQAjax>& ajax);

    std::vector<std::shared_ptr<XQAjax>> m_ajaxList;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
