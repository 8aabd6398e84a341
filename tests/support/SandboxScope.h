#pragma once

#include "platform/base/Value.h"
#include "tests/support/TemporaryDirectory.h"

#include <string>

namespace xqtest {

// A fresh sandbox and main bundle for one test: a temporary directory holding bundle/ (with an
// Info.json naming `bundleIdentifier`) and sandbox/ (the container root). At destruction the
// previous main bundle comes back, and the sandbox root returns to the enclosing scope's or, for
// the outermost scope, to a temporary root kept for the rest of the process, so that no test
// falls back to the user's real data directory.
class SandboxScope {
public:
    explicit SandboxScope(std::string bundleIdentifier = "com.xq.tests");
    ~SandboxScope();
    SandboxScope(const SandboxScope&) = delete;
    SandboxScope& operator=(const SandboxScope&) = delete;

    const std::string& root() const { return m_root; }
    const std::string& bundlePath() const { return m_bundlePath; }

    // Replaces the bundle's Info.json and reloads the main bundle.
    void setInfo(const base::Value& info);

private:
    TemporaryDirectory m_directory;
    std::string m_root;
    std::string m_bundlePath;
    std::string m_previousBundlePath;
    SandboxScope* m_enclosing;
};

} // namespace xqtest
