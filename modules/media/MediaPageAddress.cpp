#include "modules/media/MediaPageAddress.h"

#include "XQEngine/bridge/XQModule.h"
#include "platform/media/MediaAddress.h"

std::string playableMediaAddress(const XQModule& module, std::string_view text)
{
    if (text.empty())
        return {};
    if (media::MediaAddress::isNetworkAddress(text))
        return std::string(text);
    auto address = module.getPathWithXQSchemeURL(text);
    if (!address || address->empty() || !media::MediaAddress::uriFor(*address))
        return {};
    return *address;
}
