#pragma once

#include <string>
#include <vector>

namespace device {

// Opening another application's address (tel:, sms:, mailto:, the settings page, other schemes):
// every request is recorded; only when the program asked for it (setOpensExternally) is the address
// handed to the desktop's xdg-open as well. Tests never ask. Main thread.
class URLHandler {
public:
    // Answers whether the address was accepted (a non-empty address with a scheme).
    bool open(const std::string& url);
    const std::vector<std::string>& opened() const { return m_opened; }

    void setOpensExternally(bool opens) { m_external = opens; }
    bool opensExternally() const { return m_external; }
    void reset();

private:
    bool m_external = false;
    std::vector<std::string> m_opened;
};

} // namespace device
