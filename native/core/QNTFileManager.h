#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Where the component engine's own files are ("native" in the engine bundle: "ovz.min.js", the
// enciphered built-in framework script, and "default.css"), the deciphered framework text kept
// for the process, and a cache of precompiled style sheets by path, emptied when the application
// reboots ("willRebootApp").
class QNTFileManager : public XQObject {
public:
    static std::shared_ptr<QNTFileManager> defaultManager();

    // The engine's resource folder joined with the name.
    static std::string filePathInResourceBundle(std::string_view name);
    static std::string jsFrameworkPath();

    // The built-in framework script, deciphered on the first successful read and then kept; none
    // while the file is missing or does not decipher.
    std::optional<std::string> builtInFramework();
    // How often the built-in file has been read (tests).
    int frameworkReads() const { return m_frameworkReads; }

    // The parsed JSON of a precompiled sheet, cached under its path when it parses; none when the
    // file is missing or holds no JSON (nothing is cached then).
    std::optional<base::Value> cssFromFile(const std::string& path);
    void willRebootApp();

    // Tests: forgets the kept framework text and the sheets.
    void resetForTesting();

private:
    std::mutex m_mutex;
    std::map<std::string, base::Value> m_cssStore;
    std::optional<std::string> m_framework;
    int m_frameworkReads { 0 };
};
