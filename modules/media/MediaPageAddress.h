#pragma once

#include <string>
#include <string_view>

class XQModule;

// The address a player module opens for a page's text (MediaAddress::playableAddress, the one
// gate the native media components use too): a network stream as the page wrote it; any other text through
// the engine's confinement service for the module's page (XQModule::getPathWithXQSchemeURL, that is
// XQPathConfinement::addressForReading), which gives a file its widget may read as its real path and refuses
// the rest. What comes out must still pass MediaAddress: an address of another scheme ("fd://", "v4l2://",
// ...) is refused too. Empty when refused or when the text is empty. Main thread.
std::string playableMediaAddress(const XQModule& module, std::string_view text);
