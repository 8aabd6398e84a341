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

// The real path of a file the page names, for reading or for writing, in the areas of the page's
// widget (XQModule::pathForReading / pathForWriting); nothing when refused or without a module.
std::optional<std::string> readablePath(const std::shared_ptr<XQModule>& module, const std::string& path);
std::optional<std::string> writablePath(const std::shared_ptr<XQModule>& module, const std::string& path);

} // namespace xqnetworkops
