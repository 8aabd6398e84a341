#pragma once

// Helpers that the network operation's files share.

#include <memory>
#include <optional>
#include <string>

class XQModule;

namespace xqnetworkops {

std::string uppercased(std::string text);

// Server certificates are checked unless the page's widget opts out ("checkSslTrusted" false).
bool validatesServerCertificate(const std::shared_ptr<XQModule>& module);

// The file path of a page's path inside the engine's folders; nothing otherwise (the resolver
// also answers non-file texts, such as a name relative to an http page, unchanged).
std::optional<std::string> confinedPath(const std::shared_ptr<XQModule>& module, const std::string& path);

} // namespace xqnetworkops
