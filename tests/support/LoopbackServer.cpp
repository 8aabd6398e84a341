/*
 * Serves one fixed page through libsoup and makes the spare ports and certificates that tests
 * need. A request goes from the libsoup handler to handle(), which records it, runs the test's
 * hook, fills in the answer and, while answers are held, pauses the message and keeps a reference
 * in m_held. A message leaves that list by release, by its client disconnecting or by the server's
 * destruction; each way removes the signal handler and drops the reference.
 */
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackListening.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <utility>

namespace xqtest {

LoopbackServer::LoopbackServer(std::string body, const std::string& certificatePEM)
    : m_body(std::move(body))
    , m_https(!certificatePEM.empty())
{
    GTlsCertificate* certificate = nullptr;
    if (m_https)
        certificate = g_tls_certificate_new_from_pem(certificatePEM.c_str(), -1, nullptr);
    // The property takes its own reference, so ours is dropped right after. A null certificate
    // leaves the server on plain HTTP.
    m_server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
    if (certificate)
        g_object_unref(certificate);
    soup_server_add_handler(
        m_server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            static_cast<LoopbackServer*>(data)->handle(message, path);
        },
        this, nullptr);
    m_port = listenOnLoopback(m_server, m_https);
}

LoopbackServer::~LoopbackServer()
{
    // Emptying m_held and removing the handlers first keeps the disconnect below from calling back
    // into this object or dropping a reference twice.
    std::vector<SoupServerMessage*> held = std::exchange(m_held, {});
    for (SoupServerMessage* message : held)
        g_signal_handlers_disconnect_by_data(message, this);
    soup_server_disconnect(m_server);
    for (SoupServerMessage* message : held)
        g_object_unref(message);
    g_object_unref(m_server);
}

void LoopbackServer::handle(SoupServerMessage* message, const char* path)
{
    requests.push_back(web::headersFromSoup(soup_server_message_get_request_headers(message)));
    cookieHeaders.push_back(web::headerValue(requests.back(), "Cookie"));
    if (onRequest)
        onRequest(path ? path : "");
    soup_server_message_set_status(message, 200, nullptr);
    // The answer is complete before any pause, so releasing it only has to unpause. libsoup copies
    // the body.
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, m_body.data(), m_body.size());
    // Read after onRequest, so a hook that calls holdAnswers() already holds this very request.
    if (!m_holding)
        return;
    soup_server_message_pause(message);
    m_held.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    g_signal_connect(message, "disconnected", G_CALLBACK(heldMessageDisconnected), this);
}

void LoopbackServer::heldMessageDisconnected(SoupServerMessage* message, void* data)
{
    auto* self = static_cast<LoopbackServer*>(data);
    auto it = std::find(self->m_held.begin(), self->m_held.end(), message);
    if (it == self->m_held.end())
        return;
    self->m_held.erase(it);
    g_signal_handlers_disconnect_by_data(message, self);
    g_object_unref(message);
}

void LoopbackServer::holdAnswers()
{
    m_holding = true;
}

void LoopbackServer::releaseAnswers()
{
    m_holding = false;
    // The list is emptied before the first message resumes, so heldCount() is 0 from here on.
    for (SoupServerMessage* message : std::exchange(m_held, {})) {
        g_signal_handlers_disconnect_by_data(message, this);
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
}

std::string LoopbackServer::url(const std::string& path, const std::string& host) const
{
    return std::string(m_https ? "https" : "http") + "://" + host + ":" + std::to_string(m_port) + path;
}

// The socket is bound but not told to listen; 0 comes back when binding fails.
unsigned closedPort()
{
    // Bind a port, learn its number, let it go: nothing listens there afterwards.
    GSocket* socket
        = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    unsigned port = 0;
    if (socket && g_socket_bind(socket, address, FALSE, nullptr)) {
        if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
    }
    g_object_unref(address);
    g_object_unref(loopback);
    if (socket) {
        g_socket_close(socket, nullptr);
        g_object_unref(socket);
    }
    return port;
}

std::string selfSignedCertificatePEM()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // Versions count from zero: 2 means X.509 v3, which the extension below needs.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from a minute ago, which tolerates a small clock difference, until an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer equals the subject and the certificate's own key signs it, which makes it
    // self-signed.
    X509_set_issuer_name(certificate, name);
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(certificate, altName, -1);
    X509_EXTENSION_free(altName);
    // The signature covers the fields set above, so it has to come after them.
    X509_sign(certificate, key, EVP_sha256());

    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    // `data` points into the BIO's own memory, so the text is copied out before the BIO is freed.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace xqtest
