#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One HTTP exchange before it runs: address, method, headers, the body in one of four forms
// (file stream, raw bytes, form values, form files), cache use and policy, timeout, cellular
// permission, client certificate, server-certificate check and proxy. A plain value: the URL task
// makes every decision that reads it.
class XQURLRequest {
public:
    // Cache policy bits (they matter only while useCache is on).
    static constexpr int32_t CacheDoNotRead = 0x01;
    static constexpr int32_t CacheDoNotWrite = 0x02;
    static constexpr int32_t CacheRevalidateWhenStale = 0x04;
    static constexpr int32_t CacheRevalidate = 0x08;
    static constexpr int32_t CacheFirst = 0x10;
    static constexpr int32_t CacheOnly = 0x20;
    static constexpr int32_t CacheOnFailure = 0x40;

    static std::shared_ptr<XQURLRequest> requestWithURL(const std::string& url);
    // The defaults below; for an "https" address whose host (or the host less its first label)
    // has a registered client certificate, that certificate's path and password.
    explicit XQURLRequest(std::string url);

    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& HTTPMethod() const { return m_HTTPMethod; }
    void setHTTPMethod(std::string method) { m_HTTPMethod = std::move(method); }
    // Caller headers: a dictionary whose keys and values are written as texts.
    const base::Value& header() const { return m_header; }
    void setHeader(base::Value header) { m_header = std::move(header); }
    const std::vector<uint8_t>& body() const { return m_body; }
    void setBody(std::vector<uint8_t> body) { m_body = std::move(body); }
    // A file path (an engine path: the page operations resolve page paths before they get here).
    const std::string& fileStream() const { return m_fileStream; }
    void setFileStream(std::string path) { m_fileStream = std::move(path); }
    const base::Value& values() const { return m_values; }
    void setValues(base::Value values) { m_values = std::move(values); }
    // Form key to one path or an array of paths.
    const base::Value& files() const { return m_files; }
    void setFiles(base::Value files) { m_files = std::move(files); }
    bool useCache() const { return m_useCache; }
    void setUseCache(bool use) { m_useCache = use; }
    int32_t cachePolicy() const { return m_cachePolicy; }
    // 0 is stored as 4 (revalidate when stale).
    void setCachePolicy(int32_t policy) { m_cachePolicy = policy == 0 ? CacheRevalidateWhenStale : policy; }
    // Seconds; the task takes one of 0 or less (or not a number) as defaultTimeout.
    static constexpr double defaultTimeout = 30;
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    bool allowsCellularAccess() const { return m_allowsCellularAccess; }
    void setAllowsCellularAccess(bool allows) { m_allowsCellularAccess = allows; }
    // Kept for callers; nothing reads it.
    const std::string& SSLLevel() const { return m_SSLLevel; }
    void setSSLLevel(std::string level) { m_SSLLevel = std::move(level); }
    const std::optional<std::string>& certificatePath() const { return m_certificatePath; }
    void setCertificatePath(std::optional<std::string> path) { m_certificatePath = std::move(path); }
    const std::optional<std::string>& certificatePassword() const { return m_certificatePassword; }
    void setCertificatePassword(std::optional<std::string> password)
    {
        m_certificatePassword = std::move(password);
    }
    // Default: the current widget's "checkSslTrusted" preference (true when absent). Off turns
    // off the engine's own evaluation of the server's chain: the platform's rules still judge it.
    bool validatesServerCertificate() const { return m_validatesServerCertificate; }
    void setValidatesServerCertificate(bool validates) { m_validatesServerCertificate = validates; }
    const std::string& proxyHost() const { return m_proxyHost; }
    void setProxyHost(std::string host) { m_proxyHost = std::move(host); }
    // A proxy is used only with a host and a port other than 0.
    uint64_t proxyPort() const { return m_proxyPort; }
    void setProxyPort(uint64_t port) { m_proxyPort = port; }

    // The platform's negotiated-SSL level name, the default of SSLLevel.
    static constexpr const char* negotiatedSSLLevel = "kCFStreamSocketSecurityLevelNegotiatedSSL";

private:
    std::string m_url;
    std::string m_HTTPMethod = "GET";
    base::Value m_header;
    std::vector<uint8_t> m_body;
    std::string m_fileStream;
    base::Value m_values;
    base::Value m_files;
    bool m_useCache = false;
    int32_t m_cachePolicy = CacheRevalidateWhenStale;
    double m_timeout = defaultTimeout;
    bool m_allowsCellularAccess = true;
    std::string m_SSLLevel = negotiatedSSLLevel;
    std::optional<std::string> m_certificatePath;
    std::optional<std::string> m_certificatePassword;
    bool m_validatesServerCertificate = true;
    std::string m_proxyHost;
    uint64_t m_proxyPort = 0;
};
