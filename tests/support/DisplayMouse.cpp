/*
 * Looks up top-level X11 windows by title and presses the left mouse button on them through
 * functions loaded at run time. The constructor goes step by step: libraries, symbols, a file lock
 * for the display, then the connection, so an open connection means the lock is held. A step that
 * fails leaves the connection null, and windowTitled then finds nothing. The moving, raising and
 * clicking methods pass the connection on unchecked, so callers need an available mouse first.
 */
#include "tests/support/DisplayMouse.h"

#include "tests/support/Waiting.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace xqtest {

namespace {

    template <class Function> bool loadSymbol(void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(library, name));
        return function != nullptr;
    }

    // One lock per display, beside the build's other files.
    std::string displayInputLockPath()
    {
        // A display of ":99" gives the file name "display-input_99.lock"; both replaced characters
        // would be awkward or wrong inside a file name.
        const char* display = std::getenv("DISPLAY");
        std::string name = display ? display : "none";
        for (char& c : name) {
            if (c == '/' || c == ':')
                c = '_';
        }
        return std::string(XQ_BINARY_DIR) + "/display-input" + name + ".lock";
    }

} // namespace

DisplayMouse::DisplayMouse()
{
    if (!std::getenv("DISPLAY"))
        return;
    m_x11 = dlopen("libX11.so.6", RTLD_NOW);
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!m_x11 || !m_xtst)
        return;
    bool loaded = loadSymbol(m_x11, "XOpenDisplay", m_open) && loadSymbol(m_x11, "XCloseDisplay", m_close)
        && loadSymbol(m_x11, "XDefaultRootWindow", m_rootWindow)
        && loadSymbol(m_x11, "XQueryTree", m_queryTree) && loadSymbol(m_x11, "XFetchName", m_fetchName)
        && loadSymbol(m_x11, "XFree", m_free) && loadSymbol(m_x11, "XTranslateCoordinates", m_translate)
        && loadSymbol(m_x11, "XMoveWindow", m_move) && loadSymbol(m_x11, "XRaiseWindow", m_raise)
        && loadSymbol(m_x11, "XSync", m_sync) && loadSymbol(m_xtst, "XTestFakeMotionEvent", m_fakeMotion)
        && loadSymbol(m_xtst, "XTestFakeButtonEvent", m_fakeButton);
    if (!loaded)
        return;
    // Close-on-exec keeps a program started by the test from inheriting the descriptor, which
    // would hold the lock after this object has gone.
    m_lock = ::open(displayInputLockPath().c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (m_lock < 0)
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(eventWaitLimit * 3);
    while (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(m_lock);
            // The destructor closes any descriptor that is not negative, so the reset prevents a
            // second close.
            m_lock = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_display = m_open(nullptr);
}

DisplayMouse::~DisplayMouse()
{
    // m_close points into libX11, so the connection has to go before the libraries are unloaded.
    if (m_display)
        m_close(m_display);
    if (m_lock >= 0)
        ::close(m_lock); // and with it the lock
    if (m_xtst)
        dlclose(m_xtst);
    if (m_x11)
        dlclose(m_x11);
}

DisplayMouse::Window DisplayMouse::windowTitled(const std::string& title, bool prefix)
{
    if (!m_display)
        return 0;
    Window root = m_rootWindow(m_display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!m_queryTree(m_display, root, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    // The tree lists the windows bottom first.
    for (unsigned i = count; i-- > 0 && !found;) {
        // Reset for each window, since a window without a title may leave it unset.
        char* name = nullptr;
        if (m_fetchName(m_display, children[i], &name) && name) {
            if (prefix ? std::string_view(name).starts_with(title) : title == name)
                found = children[i];
            m_free(name);
        }
    }
    if (children)
        m_free(children);
    return found;
}

void DisplayMouse::place(Window window, int x, int y)
{
    m_move(m_display, window, x, y);
    raise(window);
}

void DisplayMouse::raise(Window window)
{
    m_raise(m_display, window);
    // Waits until the server has handled the requests so far, including the move from place; 0
    // keeps queued events.
    m_sync(m_display, 0);
}

bool DisplayMouse::origin(Window window, int& x, int& y)
{
    Window child = 0;
    return m_translate(m_display, window, m_rootWindow(m_display), 0, 0, &x, &y, &child) != 0;
}

void DisplayMouse::click(int x, int y)
{
    // Screen -1 is the one the pointer is on.
    m_fakeMotion(m_display, -1, x, y, 0);
    m_fakeButton(m_display, 1, 1, 0);
    // The release follows the press after 40 milliseconds.
    m_fakeButton(m_display, 1, 0, 40);
    m_sync(m_display, 0);
}

bool DisplayMouse::clickIn(const std::string& titlePrefix, int x, int y)
{
    Window window = windowTitled(titlePrefix, true);
    int left = 0;
    int top = 0;
    if (!window || !origin(window, left, top))
        return false;
    raise(window);
    // With the window's corner at 100,50, the point 10,20 is clicked at 110,70.
    click(left + x, top + y);
    return true;
}

} // namespace xqtest
