#pragma once

#include <string>
#include <string_view>

namespace xqtest {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return m_path; }
    // `relative` joined to the directory.
    std::string file(std::string_view relative) const;

private:
    std::string m_path;
};

} // namespace xqtest
