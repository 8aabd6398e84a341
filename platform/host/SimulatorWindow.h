#pragma once

#include "platform/host/DeviceKeys.h"
#include "platform/host/KeyTyping.h"
#include "platform/host/PointerTouches.h"
#include "platform/host/WebInputForwarder.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace host {

// The program's one window on a real display: it shows the whole simulated screen, one window
// pixel per point (the screen's size in points, drawn at the display's own scale factor), as the
// toolkit lays it out, with each web view's page composited at its frame from snapshots refreshed
// on a timer. The mouse acts as a finger (PointerTouches) and reaches the page under it
// (WebInputForwarder); a selection menu a page keeps is drawn over it by the toolkit and taken
// by the pointer (ContextMenuOverlay); keys reach the toolkit's focused text input (KeyTyping),
// else the focused page, but for the device keys:
//   Escape            back            Ctrl+H   home (background, then foreground)
//   Ctrl+K            shake           Ctrl+S   screenshot (screenshotPath())
// Main thread only; needs GTK on a display (web::WebView::isAvailable()).
class SimulatorWindow {
public:
    static constexpr unsigned frameIntervalMs = 33;
    static constexpr unsigned snapshotIntervalMs = 100;

    explicit SimulatorWindow(std::string title);
    ~SimulatorWindow();
    SimulatorWindow(const SimulatorWindow&) = delete;
    SimulatorWindow& operator=(const SimulatorWindow&) = delete;

    // Shows the window and starts the redraw and snapshot timers; false without a display.
    bool show();
    void close();
    bool isShown() const { return m_window != nullptr; }

    // Called once when the user closes the window.
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    // Where the screenshot key writes its PNG ("" : a time-stamped file in the working directory).
    void setScreenshotPath(std::string path) { m_screenshotPath = std::move(path); }
    std::string screenshotPath() const;

    DeviceKeys& keys() { return m_keys; }
    // The GTK window, and the area in it that shows the screen and takes the mouse (null until
    // shown).
    GtkWidget* widget() const { return m_window; }
    GtkWidget* screenWidget() const { return m_area; }

    // One line per device key, for the program's help and start message.
    static const char* keyHelp();

private:
    static int onDraw(GtkWidget*, void* cr, void* self);
    static int onButton(GtkWidget*, GdkEvent*, void* self);
    static int onMotion(GtkWidget*, GdkEvent*, void* self);
    static int onScroll(GtkWidget*, GdkEvent*, void* self);
    static int onKey(GtkWidget*, GdkEvent*, void* self);
    static int onDelete(GtkWidget*, GdkEvent*, void* self);
    static int onFrame(void* self);
    static int onSnapshot(void* self);

    bool handleDeviceKey(const GdkEvent* event);
    void fitToScreen();

    std::string m_title;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    unsigned m_frameTimer = 0;
    unsigned m_snapshotTimer = 0;
    std::shared_ptr<bool> m_refreshing = std::make_shared<bool>(false);
    int m_width = 0;
    int m_height = 0;
    PointerTouches m_pointer;
    WebInputForwarder m_web;
    KeyTyping m_typing;
    DeviceKeys m_keys;
    std::function<void()> m_closeHandler;
    std::string m_screenshotPath;
};

} // namespace host
