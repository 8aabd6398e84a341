#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace net {

// Outcomes of a trust evaluation, with the platform's values.
enum class TrustResult {
    Invalid = 0,
    Proceed = 1,
    Deny = 3,
    Unspecified = 4, // trusted by the system's anchors without a setting of the user
    RecoverableTrustFailure = 5,
    FatalTrustFailure = 6,
    OtherError = 7,
};

// The certificate chain a TLS server presented for a host, and its evaluation against the
// system's certificate authorities (Debian's bundle through glib-networking) plus the anchors
// added with addAnchorCertificates (tests make their own authority). Immutable; any thread.
class ServerTrust {
public:
    // `certificate` is the leaf with its issuer chain (referenced).
    ServerTrust(std::string host, unsigned port, GTlsCertificate* certificate);
    ~ServerTrust();
    ServerTrust(const ServerTrust&) = delete;
    ServerTrust& operator=(const ServerTrust&) = delete;

    const std::string& host() const { return m_host; }
    unsigned port() const { return m_port; }
    GTlsCertificate* certificate() const { return m_certificate; }
    // Leaf first, then the issuers the server sent.
    std::string certificatePEM() const;

    // Verifies the chain for the host: Unspecified when it holds, RecoverableTrustFailure when
    // it does not (unknown authority, wrong name, expired ...), OtherError without a certificate.
    TrustResult evaluate() const;
    // GTlsCertificateFlags of the verification (0: trusted).
    unsigned evaluationErrors() const;

    // Adds authorities (PEM, one or more certificates) that evaluations trust besides the
    // system's, for the rest of the process. Any thread.
    static void addAnchorCertificates(const std::string& pem);
    static void removeAddedAnchorCertificates();

private:
    std::string m_host;
    unsigned m_port;
    GTlsCertificate* m_certificate;
};

// A client identity for TLS client-certificate requests: the certificate with its private key
// and the chain of issuers, read from a PKCS#12 file. Immutable; any thread.
class ClientIdentity {
public:
    struct ImportResult {
        std::shared_ptr<ClientIdentity> identity; // none when the import failed
        // The failure's status code (OpenSSL's error code), 0 on success.
        long status = 0;
        std::string message;
    };
    // Imports PKCS#12 bytes with their passphrase. Fails on a wrong passphrase, on bytes that are
    // no PKCS#12, and on a file that holds no certificate with a key.
    static ImportResult importPKCS12(const std::vector<uint8_t>& data, const std::string& password);

    explicit ClientIdentity(GTlsCertificate* certificate); // referenced
    ~ClientIdentity();
    ClientIdentity(const ClientIdentity&) = delete;
    ClientIdentity& operator=(const ClientIdentity&) = delete;

    // The identity's certificate (with its key and issuers), what a TLS connection presents.
    GTlsCertificate* certificate() const { return m_certificate; }
    // Certificates in the chain: the identity's own first.
    size_t certificateCount() const;
    // The leaf's subject name, for logs and tests.
    std::string subjectName() const;

private:
    GTlsCertificate* m_certificate;
};

} // namespace net
