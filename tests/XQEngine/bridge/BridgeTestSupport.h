#pragma once

#include <string>

namespace xqtest {

// The page-side framework scripts as the build enciphered them (XQ_ENGINE_SCRIPTS_DIR),
// deciphered the way the engine reads them.
struct EngineScripts {
    std::string base;
    std::string kiv;
    std::string tapmode;
};
const EngineScripts& engineScripts();

} // namespace xqtest
