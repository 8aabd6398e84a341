/*
 * Holds the text rules for flags, addresses and keys, with no state of its own. serviceBase()
 * picks a base and joinServiceUrl() completes it, while the key functions cut characters out of
 * the text made by joinKeyPieces().
 */
#include "XQEngine/widget/XQPrivacyRules.h"

namespace XQPrivacyRules {

bool markerIsSet(std::string_view marker, std::string_view literal)
{
    return marker == literal;
}

std::string quilletVersion(std::string_view stored)
{
    if (stored.starts_with("QUILLET_Version"))
        return "1.1.34";
    return std::string(stored);
}

std::string serviceDomain(std::string_view domainOverride, std::string_view buildBase)
{
    return std::string(domainOverride.empty() ? buildBase : domainOverride);
}

bool isEnterpriseReportDomain(
    std::string_view reportDomain, std::string_view publicName1, std::string_view publicName2)
{
    // An empty public name is found in any text, so passing one makes the answer false.
    bool containsFirst = reportDomain.find(publicName1) != std::string_view::npos;
    bool containsSecond = reportDomain.find(publicName2) != std::string_view::npos;
    return !containsFirst && !containsSecond;
}

std::string joinServiceUrl(std::string_view base, std::string_view path)
{
    std::string url(base);
    if (!url.ends_with('/'))
        url += '/';
    url += path;
    if (!url.starts_with("http"))
        url.insert(0, "https://");
    return url;
}

std::string_view serviceBase(int64_t type, std::string_view reportDomain, std::string_view statisticsDomain,
    const std::array<std::string_view, 5>& fixedBases)
{
    if (type == 2)
        return statisticsDomain;
    // Types 3 to 7 map to entries 0 to 4. The result is a view of the caller's text, valid only
    // while that text lives.
    if (type >= 3 && type <= 7)
        return fixedBases[static_cast<size_t>(type - 3)];
    return reportDomain;
}

std::string joinKeyPieces(const std::array<std::string_view, 4>& pieces)
{
    std::string joined;
    for (auto piece : pieces)
        joined += piece;
    return joined;
}

std::string pickCharacters(std::string_view text, std::span<const unsigned> positions)
{
    std::string picked;
    picked.reserve(positions.size());
    // From "abcdef", positions 4, 0 and 9 give "ea"; the result can be shorter than the table.
    for (unsigned position : positions) {
        if (position < text.size())
            picked += text[position];
    }
    return picked;
}

std::string validatorKey(
    std::string_view text, std::span<const unsigned> offsets, size_t count, size_t length)
{
    std::string key;
    for (size_t k = 0; k < count && k < offsets.size(); ++k) {
        // substr() throws for an offset beyond the end, hence the test. With "abcdefgh", offsets
        // 1, 6 and 20, count 3 and length 3, the key is "bcd" plus "gh".
        if (offsets[k] < text.size())
            key += text.substr(offsets[k], length);
    }
    return key;
}

} // namespace XQPrivacyRules
