#include "tests/support/LoopbackListening.h"

#include <libsoup/soup.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xqtest {

unsigned listenOnLoopback(SoupServer* server, bool https, std::string* error)
{
    auto options = static_cast<SoupServerListenOptions>(
        SOUP_SERVER_LISTEN_IPV4_ONLY | (https ? SOUP_SERVER_LISTEN_HTTPS : 0));
    GError* listenError = nullptr;
    if (!soup_server_listen_local(server, 0, options, &listenError)) {
        if (error)
            *error = listenError && listenError->message ? listenError->message : "the server cannot listen";
        g_clear_error(&listenError);
        return 0;
    }
    unsigned port = 0;
    // The caller owns this list and the URIs in it, hence the full free below. Only one IPv4
    // address is listened on, so the first entry carries the port.
    GSList* uris = soup_server_get_uris(server);
    if (uris)
        port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (port == 0 && error)
        *error = "the server listens on no port";
    return port;
}

int listeningLoopbackSocket(int backlog, unsigned& port)
{
    port = 0;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: getsockname overwrites the zero port in `address` with the one bind
    // obtained, in network byte order, which ntohs converts below. A failure at any step closes
    // the socket.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener, backlog) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace xqtest
