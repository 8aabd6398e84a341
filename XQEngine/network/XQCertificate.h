#pragma once

#include "platform/base/Value.h"
#include "platform/net/ServerTrust.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The process-wide list of client certificates pages register ({"host", "path", "password"}, at
// most one per host, newest last), the credentials made from their PKCS#12 files, and the
// evaluation of server trust for the HTTP stack and the web views. Class methods only; the list
// is guarded, so the bridge may change it while a challenge on a session thread reads it.
class XQCertificate {
public:
    // A copy of the list.
    static std::vector<base::Value> certificates();
    // The first entry whose "host" (read as text) is `host`.
    static std::optional<base::Value> certificateExist(const std::string& host);
    // For each dictionary, in order: the entry of the same host is removed and the dictionary
    // appended. Other elements are skipped. A page's "path" comes confined for reading by the
    // operation that takes it (XQPathConfinement).
    static void addCertificates(const base::Value& certificates);
    // The exact host's entry, else the entry of the host less its first label; none otherwise.
    static std::optional<base::Value> certificateForDomain(const std::string& host);
    static std::shared_ptr<const net::ClientIdentity> clientCredentialForHost(const std::string& host);
    // Reads and imports the PKCS#12 file; none for a missing file, a wrong password or a file
    // without identity ("Failed with error code %d" logged for a failed import).
    static std::shared_ptr<const net::ClientIdentity> clientCredentialWithPath(
        const std::string& path, const std::string& password);
    // The import itself: the identity and its chain, or false.
    static bool extractIdentity(std::shared_ptr<const net::ClientIdentity>& identity,
        const std::vector<uint8_t>& pkcs12Data, const std::string& password);
    // Evaluated against the system's authorities: proceed or unspecified is valid.
    static bool trustIsVaild(const net::ServerTrust& trust);

    // Tests: empties the list.
    static void removeAllCertificates();
};
