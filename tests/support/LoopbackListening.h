#pragma once

#include <string>

typedef struct _SoupServer SoupServer;

namespace xqtest {

// Makes `server` listen on 127.0.0.1 at a port the system picks, speaking HTTPS when `https` is
// set (the server then needs its "tls-certificate"), and answers that port. On failure it
// answers 0, with libsoup's reason in `error` when one is given.
unsigned listenOnLoopback(SoupServer* server, bool https = false, std::string* error = nullptr);

// A TCP socket (closed on exec) listening on 127.0.0.1 at a port the system picks, with room for
// `backlog` connections not yet taken, for the tests' servers that run on a thread of their own;
// its port goes in `port`. On failure it answers -1 and `port` is 0.
int listeningLoopbackSocket(int backlog, unsigned& port);

} // namespace xqtest
