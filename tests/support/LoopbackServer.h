#pragma once

#include "platform/web/URLRequest.h"

#include <functional>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace xqtest {

// A libsoup server on 127.0.0.1 answering every request with one HTML body, recording what it
// was asked. Requests are served while the test spins the main loop. Its answers can be held
// back, so that a test decides when a page arrives instead of hoping a real load is fast.
class LoopbackServer {
public:
    // With `certificatePEM` (certificate and key) the server speaks HTTPS.
    explicit LoopbackServer(std::string body, const std::string& certificatePEM = {});
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The address of `path`; `host` may be "localhost" (the server listens on 127.0.0.1).
    std::string url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;
    bool isHTTPS() const { return m_https; }
    unsigned port() const { return m_port; }

    // Per request, in order: its headers, and its "Cookie" header ("" when none).
    std::vector<web::HTTPHeaders> requests;
    std::vector<std::string> cookieHeaders;
    // Called on the main loop as each request arrives, with its path, before it is answered or
    // held (a test may move its manual clock there, while the client waits).
    std::function<void(const std::string& path)> onRequest;

    // From now on requests get no answer (the client waits, as on a slow server) until
    // releaseAnswers(), which sends the held answers in order and answers at once again.
    void holdAnswers();
    void releaseAnswers();
    // Requests waiting for their answer now (a client that gave up is no longer counted).
    size_t heldCount() const { return m_held.size(); }

private:
    void handle(SoupServerMessage* message, const char* path);
    static void heldMessageDisconnected(SoupServerMessage* message, void* data);

    SoupServer* m_server = nullptr;
    bool m_holding = false;
    std::vector<SoupServerMessage*> m_held; // referenced and paused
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
