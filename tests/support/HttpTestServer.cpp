/*
 * Provides an HTTP or HTTPS server on the loopback address, with a small certificate authority
 * that issues its server and client certificates. Requests arrive in handle, which records them,
 * looks up the handler for the path and passes its response to answer. For a path being held, the
 * filled-in message is then paused and kept in m_held until it is released, its client disconnects
 * or the server is destroyed. The ready-made behaviours, such as redirects and ranges, are
 * handlers stored through route.
 */
#include "tests/support/HttpTestServer.h"
#include "tests/support/LoopbackListening.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace xqtest {

// Certificates --------------------------------------------------------------------------------------

namespace {

    std::string pemOfCertificate(X509* certificate)
    {
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, certificate);
        char* data = nullptr;
        long length = BIO_get_mem_data(out, &data);
        // The data still belongs to the memory BIO, so it is copied before the BIO is freed.
        std::string pem(data, static_cast<size_t>(length));
        BIO_free(out);
        return pem;
    }

    std::string pemOfKey(EVP_PKEY* key)
    {
        BIO* out = BIO_new(BIO_s_mem());
        // Without a cipher the key is written unencrypted, so no password is needed to load it.
        PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        long length = BIO_get_mem_data(out, &data);
        std::string pem(data, static_cast<size_t>(length));
        BIO_free(out);
        return pem;
    }

    void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The context tells OpenSSL whose keys to use: "hash" is computed from the subject's
        // public key and "keyid" is read from the issuer's certificate. The public key must
        // therefore be set before extensions are added.
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }

    // Makes an unsigned certificate. The times are seconds relative to now, and the caller still
    // has to set the issuer, add extensions and sign, in that order, because the signature covers
    // the rest.
    X509* newCertificate(
        EVP_PKEY* key, const std::string& commonName, long serial, long notBefore, long notAfter)
    {
        X509* certificate = X509_new();
        // The field counts from zero: 2 means version 3, which extensions require.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
        X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
            reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        return certificate;
    }

    long nextSerial()
    {
        // Shared by all authorities in the process, so no two certificates get the same number;
        // the first is 101.
        static long serial = 100;
        return ++serial;
    }

} // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& name)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    // Valid from an hour ago, which tolerates a small clock difference, until a day from now.
    X509* certificate = newCertificate(key, name, nextSerial(), -3600, 86400);
    // Issuer and subject are the same, and the certificate is signed with its own key, which makes
    // it a root.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The certificates issued later refer to this identifier through "keyid:always", so it has to
    // be present here.
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    X509_sign(certificate, key, EVP_sha256());
    m_key = key;
    m_certificate = certificate;
    m_certificatePEM = pemOfCertificate(certificate);
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    X509_free(static_cast<X509*>(m_certificate));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

std::string TestCertificateAuthority::serverCertificatePEM(bool expired) const
{
    auto* issuer = static_cast<X509*>(m_certificate);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    // The expired variant was valid from two hours ago until one hour ago, so its dates are its
    // only flaw.
    X509* certificate = expired ? newCertificate(key, "127.0.0.1", nextSerial(), -7200, -3600)
                                : newCertificate(key, "127.0.0.1", nextSerial(), -3600, 86400);
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
    // Clients compare the host they connect to with these names, so both the address and localhost
    // are accepted.
    addExtension(certificate, issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate, issuer, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
    X509_sign(certificate, static_cast<EVP_PKEY*>(m_key), EVP_sha256());
    // Certificate and private key go into one text, the form in which the server's options take
    // them.
    std::string pem = pemOfCertificate(certificate) + pemOfKey(key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}

std::vector<uint8_t> TestCertificateAuthority::clientPKCS12(
    const std::string& commonName, const std::string& password) const
{
    auto* issuer = static_cast<X509*>(m_certificate);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = newCertificate(key, commonName, nextSerial(), -3600, 86400);
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
    addExtension(certificate, issuer, NID_ext_key_usage, "clientAuth");
    addExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
    X509_sign(certificate, static_cast<EVP_PKEY*>(m_key), EVP_sha256());
    STACK_OF(X509)* chain = sk_X509_new_null();
    // The push takes no reference. That is why sk_X509_free below frees just the stack and leaves
    // the issuer to the authority.
    sk_X509_push(chain, issuer);
    PKCS12* p12 = PKCS12_create(password.c_str(), commonName.c_str(), key, certificate, chain, 0, 0, 0, 0, 0);
    sk_X509_free(chain);
    std::vector<uint8_t> bytes;
    if (p12) {
        unsigned char* data = nullptr;
        // Given a null pointer, i2d_PKCS12 allocates the buffer itself, hence the OPENSSL_free. If
        // creation or encoding fails, the result is an empty vector.
        int length = i2d_PKCS12(p12, &data);
        if (length > 0)
            bytes.assign(data, data + length);
        OPENSSL_free(data);
        PKCS12_free(p12);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return bytes;
}

// The server ----------------------------------------------------------------------------------------

struct HttpTestServer::Held {
    // One paused exchange. The address of this entry is also the data of its "disconnected"
    // handler, so it must stay put and outlive that handler.
    HttpTestServer* server;
    // Carries a reference taken in handle; whoever removes the entry gives it up.
    SoupServerMessage* message;
    std::string path;
};

HttpTestServer::Response HttpTestServer::Response::text(
    int status, const std::string& body, const std::string& contentType)
{
    Response response;
    response.status = status;
    response.headers.set("Content-Type", contentType);
    response.body.assign(body.begin(), body.end());
    return response;
}

HttpTestServer::HttpTestServer()
    : HttpTestServer(Options {})
{
}

HttpTestServer::HttpTestServer(Options options)
    : m_options(std::move(options))
{
    GTlsCertificate* certificate = nullptr;
    // A PEM that cannot be parsed leaves the certificate null, as does an empty one.
    if (!m_options.certificatePEM.empty())
        certificate = g_tls_certificate_new_from_pem(m_options.certificatePEM.c_str(), -1, nullptr);
    m_server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
    if (certificate)
        g_object_unref(certificate);
    if (m_options.requestClientCertificate) {
        // Requested, not required: a client without a certificate still gets through, and its
        // recorded subject stays empty.
        soup_server_set_tls_auth_mode(m_server, G_TLS_AUTHENTICATION_REQUESTED);
    }
    if (m_options.requestClientCertificate) {
        // Every client certificate is taken and reaches the handler (Request::clientCertificateSubject);
        // tests check who presented it.
        g_signal_connect(m_server, "request-started",
            G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer) {
                g_signal_connect(message, "accept-certificate",
                    G_CALLBACK(+[](SoupServerMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
                        return TRUE;
                    }),
                    nullptr);
            }),
            nullptr);
    }
    // A null path registers the handler for all paths, which leaves the routing to handle.
    soup_server_add_handler(
        m_server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            static_cast<HttpTestServer*>(data)->handle(message, path);
        },
        this, nullptr);
    m_port = listenOnLoopback(m_server, isHTTPS());
}

HttpTestServer::~HttpTestServer()
{
    // The handlers are disconnected before the server drops its connections. Otherwise their
    // "disconnected" signals could release the same references that are given up below.
    auto held = std::move(m_held);
    for (const auto& entry : held)
        g_signal_handlers_disconnect_by_data(entry->message, entry.get());
    soup_server_disconnect(m_server);
    for (const auto& entry : held)
        g_object_unref(entry->message);
    g_object_unref(m_server);
}

std::string HttpTestServer::url(const std::string& pathAndQuery, const std::string& host) const
{
    return std::string(isHTTPS() ? "https" : "http") + "://" + host + ":" + std::to_string(m_port)
        + pathAndQuery;
}

void HttpTestServer::route(const std::string& path, Handler handler)
{
    // A second handler for the same path replaces the first.
    m_routes[path] = std::move(handler);
}

void HttpTestServer::serve(const std::string& path, Response response)
{
    route(path, [response](const Request&) { return response; });
}

void HttpTestServer::serveWithETag(const std::string& path, const std::string& body, const std::string& etag,
    const std::string& lastModified)
{
    route(path, [body, etag, lastModified](const Request& request) {
        Response response = Response::text(200, body);
        // The header must equal the tag exactly, quotes included; a list of tags or "*" does not
        // match and gets the full body.
        if (request.header("If-None-Match") == etag) {
            response.status = 304;
            // A 304 answer has no content, so the body and its type go, while the validators below
            // are still sent.
            response.body.clear();
            response.headers.remove("Content-Type");
        }
        response.headers.set("ETag", etag);
        if (!lastModified.empty())
            response.headers.set("Last-Modified", lastModified);
        return response;
    });
}

void HttpTestServer::serveWithRanges(const std::string& path, const std::string& body)
{
    route(path, [body](const Request& request) {
        std::string range = request.header("Range");
        // Without a byte range the whole body is sent with status 200.
        if (range.rfind("bytes=", 0) != 0)
            return Response::text(200, body, "application/octet-stream");
        // Just the start is read; the answer runs to the end of the body. For ten bytes,
        // "bytes=4-" gives six bytes and "bytes 4-9/10".
        uint64_t start = std::strtoull(range.c_str() + 6, nullptr, 10);
        // Also catches an empty body, where the size minus one further down would wrap around.
        if (start >= body.size()) {
            Response response = Response::text(416, "");
            response.headers.set("Content-Range", "bytes */" + std::to_string(body.size()));
            return response;
        }
        Response response = Response::text(206, body.substr(start), "application/octet-stream");
        response.headers.set("Content-Range",
            "bytes " + std::to_string(start) + "-" + std::to_string(body.size() - 1) + "/"
                + std::to_string(body.size()));
        return response;
    });
}

void HttpTestServer::redirect(const std::string& path, const std::string& location, int status)
{
    Response response = Response::text(status, "");
    response.headers.set("Location", location);
    serve(path, response);
}

void HttpTestServer::setCookies(const std::string& path, const std::vector<std::string>& setCookieValues)
{
    Response response = Response::text(200, "ok");
    // Added rather than set, so that several cookies become separate header fields.
    for (const std::string& value : setCookieValues)
        response.headers.add("Set-Cookie", value);
    serve(path, response);
}

void HttpTestServer::holdAnswers(const std::string& path)
{
    // The request is still recorded and its handler still runs; what waits is the sending of the
    // answer.
    m_holding[path] = true;
}

void HttpTestServer::releaseAnswers(const std::string& path)
{
    // Lifted first, so requests that come in from now on are answered directly.
    m_holding.erase(path);
    std::vector<std::unique_ptr<Held>> release;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if ((*it)->path == path) {
            // The matching entries leave m_held before any message resumes, so nothing triggered
            // by resuming can find them there.
            release.push_back(std::move(*it));
            it = m_held.erase(it);
        } else
            ++it;
    }
    for (const auto& entry : release) {
        // Must precede the unref: the "disconnected" handler would drop the same reference again,
        // and its entry is freed when this function returns.
        g_signal_handlers_disconnect_by_data(entry->message, entry.get());
        soup_server_message_unpause(entry->message);
        g_object_unref(entry->message);
    }
}

std::vector<HttpTestServer::Request> HttpTestServer::requestsFor(const std::string& path) const
{
    std::vector<Request> found;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(found),
        [&](const Request& request) { return request.path == path; });
    return found;
}

void HttpTestServer::handle(SoupServerMessage* message, const char* path)
{
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path ? path : "";
    GUri* uri = soup_server_message_get_uri(message);
    request.query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
    request.httpVersion
        = soup_server_message_get_http_version(message) == SOUP_HTTP_1_0 ? "HTTP/1.0" : "HTTP/1.1";
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        request.headers.add(name, value);
    // Cuts off the port: "localhost:8080" becomes "localhost". Without a colon the whole value is
    // kept.
    request.host = request.header("Host").substr(0, request.header("Host").rfind(':'));
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body) {
        // Joins the chunks of the body into one block, which is ours to release.
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
        request.body.assign(data, data + size);
        g_bytes_unref(bytes);
    }
    if (GTlsCertificate* peer = soup_server_message_get_tls_peer_certificate(message)) {
        gchar* subject = g_tls_certificate_get_subject_name(peer);
        request.clientCertificateSubject = subject ? subject : "";
        g_free(subject);
    }
    // Stored before onRequest and the route's handler run, so both can already find it among the
    // recorded requests.
    m_requests.push_back(request);
    if (onRequest)
        onRequest(m_requests.back());

    auto route = m_routes.find(request.path);
    Response response = route == m_routes.end() ? Response::text(404, "not found") : route->second(request);
    answer(message, response);
    if (!m_holding.count(request.path))
        return;
    // The answer is complete at this point; pausing just keeps it from being written until
    // releaseAnswers resumes it.
    soup_server_message_pause(message);
    auto held
        = std::make_unique<Held>(Held { this, SOUP_SERVER_MESSAGE(g_object_ref(message)), request.path });
    // The client left before the release. The entry is taken out so that releaseAnswers does not
    // resume a finished message.
    g_signal_connect(message, "disconnected", G_CALLBACK(+[](SoupServerMessage* gone, Held* entry) {
        auto& list = entry->server->m_held;
        auto it
            = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.get() == entry; });
        if (it == list.end())
            return;
        // Keeps the entry alive past the erase, because its address is still needed to disconnect
        // the handler.
        std::unique_ptr<Held> owned = std::move(*it);
        list.erase(it);
        g_signal_handlers_disconnect_by_data(gone, owned.get());
        g_object_unref(gone);
    }),
        held.get());
    m_held.push_back(std::move(held));
}

namespace {

    // Writes a generated body piece by piece as the previous piece leaves.
    struct GeneratedBody {
        // The length of the whole body in bytes. A body of 600 KiB goes out as two pieces of
        // 262144 bytes and one of 90112; the call after that marks it complete.
        uint64_t size;
        uint64_t written = 0;
        static constexpr uint64_t pieceSize = 256 * 1024;

        void appendNext(SoupServerMessage* message)
        {
            SoupMessageBody* body = soup_server_message_get_response_body(message);
            if (written >= size) {
                soup_message_body_complete(body);
                return;
            }
            uint64_t length = std::min(pieceSize, size - written);
            std::string piece(length, 'a');
            // The alphabet continues across pieces, so a byte depends on its position alone: the
            // second piece starts at 262144, which is 12 modulo 26, with 'm'.
            for (uint64_t i = 0; i < length; ++i)
                piece[i] = static_cast<char>('a' + (written + i) % 26);
            written += length;
            // Copied, because the piece is gone when this call returns.
            soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
        }
    };

} // namespace

void HttpTestServer::answer(SoupServerMessage* message, const Response& response)
{
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers.fields())
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Zero means no generated body, so the response's own bytes are sent, if there are any.
    if (response.generatedBodySize == 0) {
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        if (!response.body.empty())
            soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data(), response.body.size());
        return;
    }
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CONTENT_LENGTH);
    // The length is announced up front, although the pieces are appended one after the other while
    // earlier ones are sent.
    soup_message_headers_set_content_length(headers, static_cast<goffset>(response.generatedBodySize));
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // Pieces already written are dropped instead of collected, so a very large body does not pile
    // up in memory.
    soup_message_body_set_accumulate(body, FALSE);
    auto* generated = new GeneratedBody { response.generatedBodySize };
    // The state belongs to the signal connection and is deleted together with it, whether or not
    // the body was sent to the end.
    g_signal_connect_data(
        message, "wrote-chunk",
        G_CALLBACK(+[](SoupServerMessage* written, GeneratedBody* state) { state->appendNext(written); }),
        generated, [](gpointer data, GClosure*) { delete static_cast<GeneratedBody*>(data); },
        G_CONNECT_DEFAULT);
    // The first piece has to be added by hand, since "wrote-chunk" comes only after a piece has
    // been written.
    generated->appendNext(message);
}

} // namespace xqtest
