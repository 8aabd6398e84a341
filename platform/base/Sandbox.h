#pragma once

#include <string>

namespace base {

// The application's container (Documents, Library, Library/Caches, tmp) under a chosen root.
// Declarations others rely on; the full class lives here.
class Sandbox {
public:
    static Sandbox& current();

    const std::string& rootPath() const;
    std::string documentsPath() const;
    std::string libraryPath() const;
    std::string cachesPath() const;
    std::string tmpPath() const;
};

// The application bundle: a directory with Info.json, widget/, module.json, Engine.bundle/.
class Bundle {
public:
    static Bundle& main();

    const std::string& bundlePath() const;
};

} // namespace base
