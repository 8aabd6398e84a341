#pragma once

#include "platform/base/Value.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A page's text-selection menu: its own items, the platform actions that may stay beside them,
// and the closure that hears which of its items was chosen with the selected text.
//
// The items themselves sit in one process-wide menu (sharedMenuItems): setting a page's items
// replaces them for every page, so the last page that set items decides what the menu shows.
// Main thread only.
class XQMenuHandler {
public:
    using ActionHandler = std::function<void(unsigned index, const std::optional<std::string>& text)>;

    // More items than this and a page's setting changes nothing.
    static constexpr size_t maximumCustomItems = 5;
    // The menu actions "xq_customAction0:" ... "xq_customAction9:".
    static constexpr unsigned customActionCount = 10;
    static constexpr const char* customActionPrefix = "xq_customAction";

    // The page's own items; each item's text form is its title.
    base::Value customMenuItems = base::Value::array();
    // Platform actions (named without the trailing colon) that may stay; none keeps the platform's
    // choice.
    std::optional<std::vector<std::string>> systemMenuItems;
    ActionHandler menuActionHandler;

    bool hasCustomItems() const { return customMenuItems.is_array() && !customMenuItems.empty(); }

    // One item of the process-wide menu: its title and its action ("xq_customAction<i>:").
    struct MenuItem {
        std::string title;
        std::string action;
    };
    static std::vector<MenuItem>& sharedMenuItems();
    // The process-wide items for a page's items, in order.
    static std::vector<MenuItem> menuItemsFor(const base::Value& customItems);
    // The item number of a custom action ("xq_customAction3:" is 3); none for any other action.
    static std::optional<unsigned> customActionIndex(const std::string& action);

    // Whether the menu offers action `action` (a selector name with its colon) on a view whose
    // menu handler is `handler` (none: the view has none). `platformAnswer` is what the platform
    // would answer and `implementsItself` whether the view implements the action.
    static bool canPerformAction(
        const XQMenuHandler* handler, const std::string& action, bool platformAnswer, bool implementsItself);
};
