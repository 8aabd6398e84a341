#pragma once

#include "platform/base/HookPoint.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Application;
}

namespace device {

// Opening another application's address: the one way an address leaves the program. An address is
// accepted only when its scheme is on the allow-list (isAllowed); every accepted request is
// recorded, and only when the program asked for it (setOpensExternally) is it handed to the
// launcher as well (by default the desktop's xdg-open). Everything else is refused: a file, a
// script, another program's scheme. Main thread.
class URLHandler {
public:
    // Whether the address begins with a scheme of the allow-list (compared without regard to case):
    // telephone and FaceTime calls ("tel", "telprompt", "facetime"), messages
    // ("sms"), mail ("mailto"), web addresses ("http", "https"), the App Store's links ("itms",
    // "itms-apps", "itms-appss") and the settings pages ("app-settings", "App-Prefs", "prefs").
    // An address holding a control character is refused whatever its scheme.
    static bool isAllowed(std::string_view url);

    // Whether the address could be opened (its scheme is allowed).
    bool canOpen(const std::string& url) const { return isAllowed(url); }
    // Opens an allowed address: records it and, when opening externally, launches it. Answers
    // false for a refused address (nothing recorded, nothing launched) and when the launcher
    // could not start.
    bool open(const std::string& url);
    const std::vector<std::string>& opened() const { return m_opened; }

    void setOpensExternally(bool opens) { m_external = opens; }
    bool opensExternally() const { return m_external; }
    void reset();

    // Makes this handler the application's (ui::Application::openURL and canOpenURL answer
    // through it).
    void serve(ui::Application& application);

    // What hands an allowed address to the desktop; answers whether it started. By default
    // xdg-open, with the address as its one argument (no shell sees it). Tests put a recorder here.
    static base::HookPoint<bool(const std::string& url)>& launcher();

private:
    bool m_external = false;
    std::vector<std::string> m_opened;
};

} // namespace device
