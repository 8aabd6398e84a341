/*
 * Points the process-wide main bundle and sandbox root at a temporary directory while a scope
 * lives, then puts both back from what the constructor saved, so nested scopes must end in the
 * reverse order of their making.
 */
#include "tests/support/SandboxScope.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <stdexcept>

namespace xqtest {

namespace {

    SandboxScope* innermostScope = nullptr;

    const std::string& processRoot()
    {
        // Removed when the process ends.
        static TemporaryDirectory directory;
        return directory.path();
    }

} // namespace

SandboxScope::SandboxScope(std::string bundleIdentifier)
    : m_root(m_directory.file("sandbox"))
    , m_bundlePath(m_directory.file("bundle"))
    , m_previousBundlePath(base::Bundle::main().bundlePath())
    , m_enclosing(innermostScope)
{
    processRoot(); // made before the first scope ends, destroyed after it
    if (!base::FileUtils::createDirectory(m_bundlePath))
        throw std::runtime_error("cannot create " + m_bundlePath);
    setInfo(base::Value { { "CFBundleIdentifier", bundleIdentifier } });
    if (!base::Sandbox::setRoot(m_root))
        throw std::runtime_error("cannot create the sandbox " + m_root);
    innermostScope = this;
}

SandboxScope::~SandboxScope()
{
    // m_directory is destroyed only after this body, so bundle and root have already moved away
    // when its files vanish.
    innermostScope = m_enclosing;
    base::Bundle::setMainBundlePath(m_previousBundlePath);
    base::Sandbox::setRoot(m_enclosing ? m_enclosing->root() : processRoot());
}

void SandboxScope::setInfo(const base::Value& info)
{
    // Written before the path is set, so that the reload finds the new file.
    base::FileUtils::writeAtomically(
        base::FileUtils::joinPath(m_bundlePath, "Info.json"), base::toJSON(info));
    base::Bundle::setMainBundlePath(m_bundlePath);
}

} // namespace xqtest
