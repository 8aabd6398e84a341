#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <string>

namespace xqtest {

// Points the machine's keychain store at a fresh directory for one test, and back afterwards,
// so that no test touches the user's real keychain.
class KeychainScope {
public:
    KeychainScope();
    ~KeychainScope();
    KeychainScope(const KeychainScope&) = delete;
    KeychainScope& operator=(const KeychainScope&) = delete;

    std::string path() const { return m_directory.file("keychain"); }

private:
    TemporaryDirectory m_directory;
    std::string m_previous;
};

} // namespace xqtest
