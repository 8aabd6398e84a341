#pragma once

#include "platform/base/Value.h"
#include "platform/net/URLError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQURLTask;

// The client of the engine's own services (reports, enterprise calls, coordinate conversion).
// Every call sends the engine's identity headers unless the caller gives its own (an empty
// dictionary sends none), always checks the server's certificate, and answers on the main thread
// with the body parsed as JSON (none when there is no body or it is not JSON) or with the error
// (transport failures and HTTP statuses of 400 and above). Each returns the started task, which
// the caller may cancel; none when the address is no URL.
class XQXMLHttpRequest {
public:
    using Completion
        = std::function<void(std::optional<base::Value> answer, std::optional<net::URLError> error)>;

    static std::shared_ptr<XQURLTask> getDataWithUrl(const std::string& url, Completion completion);
    static std::shared_ptr<XQURLTask> getDataWithUrl(
        const std::string& url, const base::Value& values, Completion completion);
    static std::shared_ptr<XQURLTask> getDataWithUrl(
        const std::string& url, const base::Value& values, const base::Value& header, Completion completion);
    static std::shared_ptr<XQURLTask> postDataWithUrl(
        const std::string& url, const base::Value& values, Completion completion);
    static std::shared_ptr<XQURLTask> postDataWithUrl(
        const std::string& url, const base::Value& values, const base::Value& header, Completion completion);
    static std::shared_ptr<XQURLTask> postDataWithUrl(const std::string& url, const base::Value& values,
        const base::Value& files, const base::Value& header, Completion completion);
    static std::shared_ptr<XQURLTask> postBodyDataWithUrl(
        const std::string& url, std::vector<uint8_t> body, const base::Value& header, Completion completion);

    // The general call. Values go into the query for "GET" and "DELETE" (names through encodeURI,
    // values through encodeURIComponent, dictionaries and arrays as JSON), into the form for
    // "POST" and "PUT", nowhere for other methods. A null header means defaultRequestHeader.
    static std::shared_ptr<XQURLTask> dataWithMethod(const std::string& method, const std::string& url,
        const base::Value& values, std::optional<std::vector<uint8_t>> body, const base::Value& files,
        const base::Value& header, Completion completion);

    // The identity headers, built afresh on every call.
    static base::Value defaultRequestHeader();
    static base::Value defaultSecurityRequestHeader();
    static base::Value quilletRequestHeader();
    static base::Value quilletSecurityRequestHeader();

    // The built-in client certificate's password, deciphered from the build settings; the empty
    // text when the build has none (the settings' placeholder) or it does not decipher.
    static std::string getHttpsCertPwd();
    // The bundle's client certificate file "xq/https.p12".
    static std::string certificateFilePath();
};
