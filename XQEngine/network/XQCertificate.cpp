/*
 * Keeps the registered client certificate entries in memory and turns the one that fits a host
 * into an identity. A lookup runs from clientCredentialForHost through certificateForDomain to
 * certificateExist; then the PKCS#12 file named by the entry is read and imported, on every such
 * call. The list's mutex is held only while the list is read or changed, not during file work. The
 * server trust check is independent of the list.
 */
#include "XQEngine/network/XQCertificate.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/network/XQURLRequest.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"

#include <mutex>
#include <unordered_map>

namespace {

// The entries may be touched only with the mutex held. The class methods lock it themselves and it
// is not recursive, so none of them may call another while holding it.
struct CertificateList {
    std::mutex mutex;
    std::vector<base::Value> entries;
};

// Created on first use, which the language makes safe across threads, and never deleted, so a
// thread still running at process exit can go on using it.
CertificateList& list()
{
    static CertificateList* certificates = new CertificateList;
    return *certificates;
}

std::string hostOf(const base::Value& entry)
{
    return stringValueForKey(entry, "host", "");
}

} // namespace

std::vector<base::Value> XQCertificate::certificates()
{
    std::lock_guard lock(list().mutex);
    return list().entries;
}

// The entry is copied while the lock is held, so the result stays valid when the list changes
// afterwards.
std::optional<base::Value> XQCertificate::certificateExist(const std::string& host)
{
    std::lock_guard lock(list().mutex);
    for (const base::Value& entry : list().entries) {
        if (hostOf(entry) == host)
            return entry;
    }
    return std::nullopt;
}

void XQCertificate::addCertificates(const base::Value& certificates)
{
    if (!certificates.is_array())
        return;
    // One pass for the whole array, as if each element in turn replaced the entry of its host and
    // went to the end: the entries of the array's hosts go, then the last element of each host
    // is appended, in the order of those last elements.
    std::vector<std::string> hosts(certificates.size());
    // Maps each host to the index of its last dictionary. Hosts A, B, A give A 2 and B 1, so B is
    // appended before A.
    std::unordered_map<std::string, size_t> lastOfHost;
    for (size_t index = 0; index < certificates.size(); ++index) {
        if (!certificates[index].is_object())
            continue;
        hosts[index] = hostOf(certificates[index]);
        lastOfHost[hosts[index]] = index;
    }
    // Taken only after the hosts are read. Removal and appending share this one lock, so no reader
    // sees the list with the old entries gone and the new ones not yet in.
    std::lock_guard lock(list().mutex);
    std::erase_if(
        list().entries, [&](const base::Value& entry) { return lastOfHost.contains(hostOf(entry)); });
    for (size_t index = 0; index < certificates.size(); ++index) {
        // The type test must come first. A skipped element has "" as its host, and looking that up
        // could insert index 0 and so match a skipped first element.
        if (certificates[index].is_object() && lastOfHost[hosts[index]] == index)
            list().entries.push_back(certificates[index]);
    }
}

// Only one label is dropped: "x.y.z" tries "x.y.z" and then "y.z", but not "z". An empty host is
// refused because entries without a "host" read as "".
std::optional<base::Value> XQCertificate::certificateForDomain(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    if (auto exact = certificateExist(host))
        return exact;
    auto dot = host.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    return certificateExist(host.substr(dot + 1));
}

std::shared_ptr<const net::ClientIdentity> XQCertificate::clientCredentialForHost(const std::string& host)
{
    auto entry = certificateForDomain(host);
    if (!entry || !objectForKey(*entry, "path") || !objectForKey(*entry, "password"))
        return nullptr;
    return clientCredentialWithPath(
        stringValueForKey(*entry, "path", ""), stringValueForKey(*entry, "password", ""));
}

std::shared_ptr<const net::ClientIdentity> XQCertificate::clientCredentialWithPath(
    const std::string& path, const std::string& password)
{
    if (path.empty())
        return nullptr;
    auto data = base::FileUtils::readBytes(path);
    if (!data)
        return nullptr;
    std::shared_ptr<const net::ClientIdentity> identity;
    // An identity without any certificate is treated like a failed import.
    if (!extractIdentity(identity, *data, password) || !identity || identity->certificateCount() < 1)
        return nullptr;
    return identity;
}

// On failure the caller's identity is left as it was, and only the status number is logged.
bool XQCertificate::extractIdentity(std::shared_ptr<const net::ClientIdentity>& identity,
    const std::vector<uint8_t>& pkcs12Data, const std::string& password)
{
    auto result = net::ClientIdentity::importPKCS12(pkcs12Data, password);
    if (!result.identity) {
        base::Log::line("Failed with error code " + std::to_string(result.status));
        return false;
    }
    identity = std::move(result.identity);
    return true;
}

// Just these two verdicts pass; any other result counts as not valid.
bool XQCertificate::trustIsVaild(const net::ServerTrust& trust)
{
    net::TrustResult result = trust.evaluate();
    return result == net::TrustResult::Proceed || result == net::TrustResult::Unspecified;
}

void XQCertificate::removeAllCertificates()
{
    std::lock_guard lock(list().mutex);
    list().entries.clear();
}
