#pragma once

#include <string>

namespace xqtest {

class SandboxScope;

// The page-side framework scripts as the build enciphered them (XQ_ENGINE_SCRIPTS_DIR),
// deciphered the way the engine reads them.
struct EngineScripts {
    std::string base;
    std::string kiv;
    std::string tapmode;
};
const EngineScripts& engineScripts();

// Makes the build's engine scripts the engine bundle of the sandbox's main bundle.
void installEngineScripts(const SandboxScope& sandbox);

} // namespace xqtest
