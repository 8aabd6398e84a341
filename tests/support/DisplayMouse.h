#pragma once

// The user's mouse on the suites' display (Xvfb under ./xq test), for suites that drive a real
// program's window: the look-up of a top-level window by its title, its place on the screen, and
// presses of the left button, through the X server's test extension. libX11 and libXtst are loaded
// when a test asks (the suites link neither). Suites run beside each other on one display: while a
// DisplayMouse exists it holds the display's input to itself, so two suites never click into
// each other's windows.

#include <string>

namespace xqtest {

class DisplayMouse {
public:
    using Window = unsigned long;

    // Waits for the display's input to be free (for the suites' wait limit) and takes it.
    DisplayMouse();
    ~DisplayMouse();
    DisplayMouse(const DisplayMouse&) = delete;
    DisplayMouse& operator=(const DisplayMouse&) = delete;

    // A display, the test extension and the display's input: without them the suite skips.
    bool isAvailable() const { return m_display != nullptr; }

    // The topmost top-level window whose title is `title` (or, with `prefix`, begins with it); 0
    // when there is none (yet).
    Window windowTitled(const std::string& title, bool prefix = false);
    // Puts the window at a point of the screen, above the others.
    void place(Window window, int x, int y);
    void raise(Window window);
    // The window's top-left corner on the screen.
    bool origin(Window window, int& x, int& y);
    // A press and release of the left button at a point of the screen.
    void click(int x, int y);
    // The same at a point of the window, raised first; false without that window.
    bool clickIn(const std::string& titlePrefix, int x, int y);

private:
    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    int m_lock = -1;
    void* (*m_open)(const char*) = nullptr;
    int (*m_close)(void*) = nullptr;
    Window (*m_rootWindow)(void*) = nullptr;
    int (*m_queryTree)(void*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    int (*m_fetchName)(void*, Window, char**) = nullptr;
    int (*m_free)(void*) = nullptr;
    int (*m_translate)(void*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*m_move)(void*, Window, int, int) = nullptr;
    int (*m_raise)(void*, Window) = nullptr;
    int (*m_sync)(void*, int) = nullptr;
    int (*m_fakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*m_fakeButton)(void*, unsigned, int, unsigned long) = nullptr;
};

} // namespace xqtest
