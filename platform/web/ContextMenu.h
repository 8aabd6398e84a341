#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace web {

class WebView;

// One entry of a page's context menu (the menu of a secondary click or a long press on text).
struct ContextMenuItem {
    // WebKit's own entries are named after what they do: "copy", "cut", "paste", "delete",
    // "selectAll", "openLink", "copyLink", "copyImage", "goBack", "goForward", "stop", "reload",
    // "inspectElement", and "action<N>" (WebKit's number) for the rest. Entries added by the
    // menu's owner carry the owner's names.
    std::string action;
    std::string title;
    // What choosing the entry does; WebKit's own entries come with theirs.
    std::function<void()> perform;
};

// The menu WebKit offers for one request, before anything is shown. Separators and submenus are
// left out.
struct ContextMenu {
    std::vector<ContextMenuItem> items;
    bool isSelection = false; // the request was made on selected text
    bool isEditable = false; // the request was made on an editable element
    // Where it was asked for (the click or press), in the view's coordinates; none when WebKit
    // gave no point (a menu key).
    std::optional<ui::Point> location;
};

// Edits the menu (removes, reorders, adds entries) before it is shown.
using ContextMenuHandler = std::function<void(WebView& view, ContextMenu& menu)>;

} // namespace web
