/*
 * Makes a uniquely named directory with mkdtemp and ties its removal to the object's lifetime.
 */
#include "tests/support/TemporaryDirectory.h"

#include "platform/base/FileUtils.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace xqtest {

TemporaryDirectory::TemporaryDirectory()
{
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is unset, empty or relative gives way to /tmp.
    std::string pattern = base::FileUtils::joinPath(base && base[0] == '/' ? base : "/tmp", "xq-test-XXXXXX");
    // mkdtemp overwrites the six X characters in place, so it gets a writable copy, with the
    // terminating zero added by hand.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary directory from " + pattern);
    m_path = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory()
{
    base::FileUtils::removeRecursively(m_path);
}

std::string TemporaryDirectory::file(std::string_view relative) const
{
    return base::FileUtils::joinPath(m_path, relative);
}

} // namespace xqtest
