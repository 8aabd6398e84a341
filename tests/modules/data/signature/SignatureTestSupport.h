#pragma once

#include "modules/data/signature/XQSignature.h"
#include "platform/base/Value.h"
#include "tests/support/RecordingPage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sigtest {

// A recording page that also keeps each answer's error and the thread it came on.
class SignaturePage : public xqtest::RecordingPage {
public:
    struct Reply {
        int64_t cbId;
        std::optional<base::Value> ret;
        std::optional<base::Value> err;
        bool final;
        std::thread::id thread;
    };
    SignaturePage()
        : RecordingPage(nullptr)
    {
    }
    using RecordingPage::sendResultEventWithCallbackId;
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override
    {
        m_replies.push_back({ cbId, std::move(ret), std::move(err), doDelete, std::this_thread::get_id() });
    }
    const std::vector<Reply>& replies() const { return m_replies; }

private:
    std::vector<Reply> m_replies;
};

// Runs a shell command; its standard output, or none when it exits non-zero.
std::optional<std::string> run(const std::string& command);
// The file's bytes as lower-case hexadecimal.
std::string hexOfFile(const std::string& path);
std::string hexOf(std::string_view bytes);
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

} // namespace sigtest
