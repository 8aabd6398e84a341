/*
 * Evaluates the certificate chains of TLS servers and imports client identities from PKCS#12 data.
 * ServerTrust asks the system's database first and turns to a process-wide set of added anchors
 * when that reports errors. The added anchors are kept as PEM text; the database built from them
 * is a cache, dropped on a change and rebuilt at the next evaluation that needs it, all under one
 * mutex. ClientIdentity::importPKCS12 unpacks the data with OpenSSL and hands it to GIO as PEM
 * text, since the rest of the code works with GTlsCertificate.
 */
#include "platform/net/ServerTrust.h"

#include <gio/gio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace net {

namespace {

    // Authorities added besides the system's: a file database of their PEM text, rebuilt when
    // they change.
    struct AddedAnchors {
        std::mutex mutex;
        std::string pem;
        GTlsDatabase* database = nullptr;
        std::string file;
    };

    AddedAnchors& addedAnchors()
    {
        // Allocated once and not destroyed, so it stays usable while other static objects are torn
        // down at exit.
        static AddedAnchors* anchors = new AddedAnchors;
        return *anchors;
    }

    // The database of the added anchors (referenced), none when there are none.
    GTlsDatabase* addedAnchorDatabase()
    {
        AddedAnchors& anchors = addedAnchors();
        std::lock_guard lock(anchors.mutex);
        if (anchors.pem.empty())
            return nullptr;
        if (!anchors.database) {
            if (anchors.file.empty()) {
                char path[] = "/tmp/xq-anchors-XXXXXX";
                int fd = mkstemp(path);
                if (fd < 0)
                    return nullptr;
                // mkstemp is needed for creating a unique file; the writing below reopens it by
                // its path.
                close(fd);
                anchors.file = path;
            }
            // The temporary stream is flushed and closed at the end of this statement, so the
            // database constructor on the next line reads the complete text.
            std::ofstream(anchors.file, std::ios::binary | std::ios::trunc) << anchors.pem;
            anchors.database = g_tls_file_database_new(anchors.file.c_str(), nullptr);
            if (!anchors.database)
                return nullptr;
        }
        // The caller gets its own reference, which keeps the database alive if another thread
        // changes the anchors during a verification.
        return G_TLS_DATABASE(g_object_ref(anchors.database));
    }

    // Returns the verification flags, 0 for a chain that holds. A verification that could not be
    // carried out gives a nonzero flag, so it does not pass for success.
    unsigned verify(GTlsDatabase* database, GTlsCertificate* chain, GSocketConnectable* identity)
    {
        GError* error = nullptr;
        auto flags = g_tls_database_verify_chain(database, chain, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
            identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
        if (error) {
            g_error_free(error);
            return G_TLS_CERTIFICATE_GENERIC_ERROR;
        }
        return static_cast<unsigned>(flags);
    }

} // namespace

ServerTrust::ServerTrust(std::string host, unsigned port, GTlsCertificate* certificate)
    : m_host(std::move(host))
    , m_port(port)
    , m_certificate(certificate ? G_TLS_CERTIFICATE(g_object_ref(certificate)) : nullptr)
{
}

ServerTrust::~ServerTrust()
{
    if (m_certificate)
        g_object_unref(m_certificate);
}

std::string ServerTrust::certificatePEM() const
{
    std::string pem;
    // Walks from the leaf along the issuer links. The certificates are borrowed from the chain,
    // while each text is a copy to be freed.
    for (GTlsCertificate* certificate = m_certificate; certificate;
         certificate = g_tls_certificate_get_issuer(certificate)) {
        char* text = nullptr;
        g_object_get(certificate, "certificate-pem", &text, nullptr);
        if (text)
            pem += text;
        g_free(text);
    }
    return pem;
}

unsigned ServerTrust::evaluationErrors() const
{
    if (!m_certificate)
        return G_TLS_CERTIFICATE_GENERIC_ERROR;
    GSocketConnectable* identity = g_network_address_new(m_host.c_str(), static_cast<guint16>(m_port));
    // This value stands when there is no system database, so the added anchors still get their
    // turn.
    unsigned flags = G_TLS_CERTIFICATE_UNKNOWN_CA;
    if (GTlsDatabase* system = g_tls_backend_get_default_database(g_tls_backend_get_default())) {
        flags = verify(system, m_certificate, identity);
        g_object_unref(system);
    }
    if (flags != 0) {
        if (GTlsDatabase* added = addedAnchorDatabase()) {
            unsigned addedFlags = verify(added, m_certificate, identity);
            // The second result replaces the first when the added anchors know the authority, even
            // if the chain fails for another reason. For example, UNKNOWN_CA from the system and
            // EXPIRED from the added anchors give EXPIRED; if both report UNKNOWN_CA, the system's
            // flags stay.
            if (addedFlags == 0 || !(addedFlags & G_TLS_CERTIFICATE_UNKNOWN_CA))
                flags = addedFlags;
            g_object_unref(added);
        }
    }
    g_object_unref(identity);
    return flags;
}

TrustResult ServerTrust::evaluate() const
{
    if (!m_certificate)
        return TrustResult::OtherError;
    return evaluationErrors() == 0 ? TrustResult::Unspecified : TrustResult::RecoverableTrustFailure;
}

void ServerTrust::addAnchorCertificates(const std::string& pem)
{
    AddedAnchors& anchors = addedAnchors();
    std::lock_guard lock(anchors.mutex);
    anchors.pem += pem;
    // Keeps the next block's BEGIN line from being glued to this one's END line. The emptiness
    // check is needed because back() requires a character.
    if (!anchors.pem.empty() && anchors.pem.back() != '\n')
        anchors.pem += '\n';
    if (anchors.database)
        g_clear_object(&anchors.database);
}

void ServerTrust::removeAddedAnchorCertificates()
{
    AddedAnchors& anchors = addedAnchors();
    std::lock_guard lock(anchors.mutex);
    anchors.pem.clear();
    if (anchors.database)
        g_clear_object(&anchors.database);
    if (!anchors.file.empty()) {
        std::remove(anchors.file.c_str());
        // With the path cleared, the next rebuild creates a new file instead of reusing the
        // removed name.
        anchors.file.clear();
    }
}

// Client identities ------------------------------------------------------------------------------

namespace {

    // The platform's status codes of a failed import.
    constexpr long statusAuthenticationFailed = -25293; // wrong passphrase
    constexpr long statusDecode = -26275; // not PKCS#12
    constexpr long statusNoIdentity = -25300; // no certificate with its key

    std::string pemOf(X509* certificate)
    {
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, certificate);
        char* data = nullptr;
        long length = BIO_get_mem_data(out, &data);
        // The data pointer refers to the BIO's own buffer, so the text is copied before the BIO is
        // freed.
        std::string pem(data, static_cast<size_t>(length));
        BIO_free(out);
        return pem;
    }

} // namespace

ClientIdentity::ImportResult ClientIdentity::importPKCS12(
    const std::vector<uint8_t>& data, const std::string& password)
{
    ImportResult result;
    ERR_clear_error();
    // d2i_PKCS12 advances the pointer it is given, hence a separate cursor.
    const unsigned char* cursor = data.data();
    PKCS12* p12 = data.empty() ? nullptr : d2i_PKCS12(nullptr, &cursor, static_cast<long>(data.size()));
    if (!p12) {
        result.status = statusDecode;
        result.message = "not a PKCS#12 file";
        return result;
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* issuers = nullptr;
    bool parsed = PKCS12_parse(p12, password.c_str(), &key, &certificate, &issuers) == 1;
    PKCS12_free(p12);
    if (!parsed) {
        result.status = statusAuthenticationFailed;
        result.message = "wrong passphrase or damaged file";
        ERR_clear_error();
        return result;
    }
    // Parsing can succeed for a file that lacks a key or a matching certificate; the pointer
    // concerned is then null.
    if (key && certificate) {
        // The leaf first, then its issuers (the chain GIO links to the leaf), then the key.
        std::string pem = pemOf(certificate);
        for (int i = 0; issuers && i < sk_X509_num(issuers); ++i)
            pem += pemOf(sk_X509_value(issuers, i));
        BIO* out = BIO_new(BIO_s_mem());
        // Written without a cipher, because the PEM import below takes no passphrase.
        PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* keyData = nullptr;
        long keyLength = BIO_get_mem_data(out, &keyData);
        pem.append(keyData, static_cast<size_t>(keyLength));
        BIO_free(out);
        GError* error = nullptr;
        GTlsCertificate* tlsCertificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
        // The text contains the unencrypted private key, so it is overwritten as soon as GIO has
        // parsed it, whether or not that succeeded.
        OPENSSL_cleanse(pem.data(), pem.size());
        if (tlsCertificate) {
            result.identity = std::make_shared<ClientIdentity>(tlsCertificate);
            // The ClientIdentity took its own reference, so the one from the import is given back.
            g_object_unref(tlsCertificate);
        } else {
            result.status = statusNoIdentity;
            result.message = error ? error->message : "unreadable identity";
        }
        if (error)
            g_error_free(error);
    } else {
        result.status = statusNoIdentity;
        result.message = "no certificate with its key";
    }
    // These calls accept null, so both branches can share them.
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(issuers, X509_free);
    return result;
}

// The certificate must not be null: the destructor and the accessors use it unchecked.
ClientIdentity::ClientIdentity(GTlsCertificate* certificate)
    : m_certificate(G_TLS_CERTIFICATE(g_object_ref(certificate)))
{
}

ClientIdentity::~ClientIdentity()
{
    g_object_unref(m_certificate);
}

// Counts the identity's own certificate too: a leaf with one linked issuer gives 2.
size_t ClientIdentity::certificateCount() const
{
    size_t count = 0;
    for (GTlsCertificate* certificate = m_certificate; certificate;
         certificate = g_tls_certificate_get_issuer(certificate))
        ++count;
    return count;
}

std::string ClientIdentity::subjectName() const
{
    gchar* name = g_tls_certificate_get_subject_name(m_certificate);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

} // namespace net
