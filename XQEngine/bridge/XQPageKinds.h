#pragma once

// The kinds of windows and page containers, the states of a page's load and the ways its keyboard
// is dismissed. Their numbers are what page scripts see (a frame's load-state answer) and what
// hosts were given before; they become numbers only there.

// What a window is to its widget.
enum class XQWindowKind : int {
    WidgetRoot = 0, // the first window of a widget container
    Window = 1, // an ordinary window
    LayoutPane = 3, // a pane of a drawer layout
};

// What a page container shows.
enum class XQPageKind : unsigned {
    WindowPage = 0, // a window's main page
    Frame = 1, // a frame (free or in a frame group)
};

// Where a page container's main document is in its load, as the window's load-state listeners
// hear it ({"state": the number, ...}).
enum class XQLoadState : unsigned {
    Committed = 0, // the document's first data arrived
    InProgress = 1, // the load progressed (with "progress")
    Finished = 2, // the document loaded
    TitleKnown = 3, // the document's title is known (with "title")
    RequestStarted = 4, // a main-document request was accepted and starts loading
};

// How a page's scroll view dismisses the keyboard while it scrolls.
enum class XQKeyboardDismissMode {
    None,
    OnDrag,
    Interactive,
};

// How the keyboard over a page is dismissed, as the page's list "softInputDismissMode" of "tap",
// "drag" and "interactive" chose it: by a tap on the page, and by scrolling (on drag when "drag"
// is listed, else interactively when "interactive" is). A new page container dismisses by tap.
struct XQSoftInputDismissal {
    bool tap = true;
    XQKeyboardDismissMode scrolling = XQKeyboardDismissMode::None;

    bool operator==(const XQSoftInputDismissal&) const = default;
};
