#pragma once

#include "platform/base/Bundle.h"

#include <string>

namespace base {

// The application's container (Documents, Library, Library/Caches, tmp) under a chosen root.
// Until setRoot() names one, the root is $XDG_DATA_HOME/xqshell/<bundle id>/ (or
// ~/.local/share/xqshell/<bundle id>/), following the main bundle's identifier, and its
// directories are made on first use.
class Sandbox {
public:
    static Sandbox& current();

    // Makes `path` (made absolute) the root and creates the container directories; false, with
    // the root unchanged, when they cannot be made. Set it before anyone holds rootPath().
    static bool setRoot(const std::string& path);
    static std::string defaultRootPath();

    const std::string& rootPath() const { return m_root; }
    std::string documentsPath() const;
    std::string libraryPath() const;
    std::string cachesPath() const;
    std::string preferencesPath() const; // Library/Preferences, made by its users when needed
    std::string tmpPath() const;

    // Creates the four container directories (again); false when one cannot be made.
    bool createDirectories() const;

private:
    std::string m_root;
    bool m_explicitRoot { false };
};

} // namespace base
