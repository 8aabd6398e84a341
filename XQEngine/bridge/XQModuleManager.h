#pragma once

#include "platform/base/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class XQClass;
class XQModuleMethod;

// Registers a module class under the name page scripts use, from class-load code (a static
// initialiser of the module's .cpp, after its XQ_REGISTER_CLASS):
//     XQRegisterModule("kiv", XQRuntime::getClass("XQKIV"));
// Appends {"name": name, "class": the class's name} to the process-wide class-load list, which
// the registry takes over when it is made. Does nothing for an empty name or a null class.
void XQRegisterModule(std::string_view moduleName, const XQClass* moduleClass);

// The process-wide table of native modules. It joins the class-load list and the application's
// module list file ("xq/module.json", else "module.json", in the main bundle) into one module
// list, describes every module name with the new-form methods and properties of its class, runs
// the classes' launch hooks, answers which "kiv" methods run synchronously only on request,
// assembles the page-side framework script and collects the scripts modules inject into pages.
//
// Only classes that the module list names can become module instances of a page (dispatch asks
// isModuleClass): a page naming any other class gets the class-not-found answer.
//
// Made on the main thread during start-up. The list and the descriptions are fixed once made;
// the injected scripts grow. Reads and injected-script registration are guarded, so any thread
// may use the registry.
class XQModuleManager {
public:
    // The registry, made on the first call.
    static std::shared_ptr<XQModuleManager> sharedManager();
    // Tests: forgets the registry, so that the next sharedManager() makes a new one from the
    // main bundle and the class-load list as they are then.
    static void resetSharedManagerForTesting();

    // Reads the module list and the framework scripts now. sharedManager() is the process's
    // registry; other instances serve tests.
    XQModuleManager();
    XQModuleManager(const XQModuleManager&) = delete;
    XQModuleManager& operator=(const XQModuleManager&) = delete;

    // The module list: class-load entries first, then module.json's in file order.
    std::vector<base::Value> modules() const;
    // The description of the module registered under that page name: its entry plus
    // "newModeMethods", "newModeSyncMethods" and "properties" (each only when not empty).
    std::optional<base::Value> getModuleInfo(std::string_view moduleName) const;
    // Whether an entry of the module list names the class.
    bool isModuleClass(std::string_view className) const;

    // The "kiv" methods whose synchronous form depends on the call's "sync" parameter.
    const std::vector<std::string>& kivSyncMethods() const { return m_kivSyncMethods; }
    // YES for a call of the module "kiv" to one of kivSyncMethods().
    bool syncMethodShouldBaseOnParam(const XQModuleMethod& method) const;

    // Launch hooks of every listed class: "onAppLaunch:" with the launch options, then the
    // entry's "launchClassMethod" when the class has that class method.
    void excuteLaunchClassMethod(const base::Value& launchOptions) const;

    // The framework script for pages: base.js, the bridge object's module information, kiv.js.
    const std::string& coreJs() const { return m_coreJsFramework; }
    // The tap-mode script, or none when the engine bundle has none.
    const std::optional<std::string>& tapmodeJs() const { return m_tapmodeJs; }

    // Appends a module's script to those injected into later web pages, and with `ovz` also to
    // those of later native pages; nothing for an empty script.
    void addInjectedScript(std::string_view script, bool ovz);
    // The scripts for native pages (`ovz`) or web pages; none when nothing was registered.
    std::optional<std::string> allInjectedScript(bool ovz) const;

    // The name under which the platform would know a class of the application module `module`:
    // "_TtC" + length + module name + length + class name.
    static std::string qualifiedClassName(std::string_view moduleName, std::string_view className);

private:
    void readModuleList();
    void describeModules();
    void initJsFramework();

    std::vector<std::string> m_kivSyncMethods;
    std::vector<base::Value> m_modules;
    base::Value m_moduleMap = base::Value::object();
    std::unordered_set<std::string> m_moduleClasses;
    std::string m_coreJsFramework;
    std::optional<std::string> m_tapmodeJs;

    mutable std::mutex m_scriptMutex; // guards the two injected-script collections
    std::optional<std::string> m_injectedScript;
    std::optional<std::string> m_injectedScriptOvz;
};
