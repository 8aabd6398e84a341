/*
 * Joins the shared media address check to the file lookup of the calling module's page.
 */
#include "modules/media/MediaPageAddress.h"

#include "XQEngine/bridge/XQModule.h"
#include "platform/media/MediaAddress.h"

std::string playableMediaAddress(const XQModule& module, std::string_view text)
{
    return media::MediaAddress::playableAddress(
        text, [&module](std::string_view file) { return module.getPathWithXQSchemeURL(file); });
}
