#pragma once

#include "platform/web/URLRequest.h"

#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace xqtest {

// A libsoup server on 127.0.0.1 answering every request with one HTML body, recording what it
// was asked. Requests are served while the test spins the main loop.
class LoopbackServer {
public:
    // With `certificatePEM` (certificate and key) the server speaks HTTPS.
    explicit LoopbackServer(std::string body, const std::string& certificatePEM = {});
    ~LoopbackServer();

    std::string url(const std::string& path = "/") const;
    bool isHTTPS() const { return m_https; }
    unsigned port() const { return m_port; }

    // Per request, in order: its headers, and its "Cookie" header ("" when none).
    std::vector<web::HTTPHeaders> requests;
    std::vector<std::string> cookieHeaders;

private:
    SoupServer* m_server = nullptr;
    unsigned m_port = 0;
    std::string m_body;
    bool m_https = false;
};

// A loopback port nothing listens on.
unsigned closedPort();

// A certificate for 127.0.0.1 signed by itself, with its key (PEM): what an HTTPS LoopbackServer
// takes and a client does not trust.
std::string selfSignedCertificatePEM();

} // namespace xqtest
