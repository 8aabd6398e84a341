#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The rules by which XQPrivacy turns its build values into answers, on values given as
// arguments (XQPrivacy passes the built ones). Pure functions; any thread.
namespace XQPrivacyRules {

// A build flag is on only when its marker equals the literal exactly (letter case included).
bool markerIsSet(std::string_view marker, std::string_view literal);

// The stored developer-preview version, or "1.1.34" while it still begins with "QUILLET_Version".
std::string quilletVersion(std::string_view stored);

// The service-domain override when it is not empty, else the build's base.
std::string serviceDomain(std::string_view domainOverride, std::string_view buildBase);

// A report domain that contains none of the maker's two public domain names (plain containment
// anywhere in the text) is an enterprise's own server. One that contains either name, or both,
// is taken as the maker's public service: the enterprise service must not start against it.
bool isEnterpriseReportDomain(
    std::string_view reportDomain, std::string_view publicName1, std::string_view publicName2);

// The base, then "/" unless the base ends with one, then the path; "https://" in front unless
// the result begins with "http".
std::string joinServiceUrl(std::string_view base, std::string_view path);

// The base of a service type: 1 (and every type not listed) the report domain, 2 the
// statistics domain, 3 to 7 the fixed bases in order.
std::string_view serviceBase(int64_t type, std::string_view reportDomain, std::string_view statisticsDomain,
    const std::array<std::string_view, 5>& fixedBases);

// The four key pieces joined in order.
std::string joinKeyPieces(const std::array<std::string_view, 4>& pieces);

// The characters of `text` at `positions`, in that order; positions past the end are skipped.
std::string pickCharacters(std::string_view text, std::span<const unsigned> positions);

// `count` substrings of `length` characters of `text`, each starting at the next offset of the
// table, joined. A count beyond the table stops at its end; a substring is cut at the end of
// the text.
std::string validatorKey(
    std::string_view text, std::span<const unsigned> offsets, size_t count, size_t length);

} // namespace XQPrivacyRules
