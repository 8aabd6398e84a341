/*
 * Reads the three page-side scripts through the engine's own script reader and keeps the result
 * for later callers.
 */
#include "tests/XQEngine/bridge/BridgeTestSupport.h"

#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"

namespace xqtest {

namespace {

    std::string decipher(const char* name)
    {
        auto text
            = XQEngineResource::frameworkScriptAtPath(base::FileUtils::joinPath(XQ_ENGINE_SCRIPTS_DIR, name));
        // A script that cannot be read becomes an empty string, with no error reported here.
        return text.value_or(std::string());
    }

} // namespace

const EngineScripts& engineScripts()
{
    static const EngineScripts scripts { decipher("base.js"), decipher("kiv.js"), decipher("tapmode.js") };
    return scripts;
}

} // namespace xqtest
