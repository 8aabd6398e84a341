#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>

// The attributes an opener gives a window's or frame's page container, read once from the
// attribute dictionary (the page and host boundary) into typed entries; XQWebView applies them.
//
// An entry is absent when its key is missing or null. A present entry that does not read as its
// kind (an object where a boolean belongs) is kept as present without a value, so that the
// container applies its default for it, as the dictionary getters do.
struct XQPageAttributes {
    // A boolean entry: absent, or present with the value it reads as (none when unreadable).
    using Flag = std::optional<std::optional<bool>>;
    // A text entry: absent, or present with its text (a number's text; none when unreadable).
    using Text = std::optional<std::optional<std::string>>;

    static XQPageAttributes parse(const base::Value& attribute);

    // The value of a present flag, else `defaultValue`.
    static bool flagOr(const Flag& flag, bool defaultValue) { return flag && *flag ? **flag : defaultValue; }
    static bool present(const Flag& flag) { return flag.has_value(); }

    // Applied once, at the first application.
    std::optional<std::string> name;
    std::string url; // trimmed; "" for none
    std::optional<std::string> data; // a text
    std::optional<base::Value> headers; // a dictionary
    std::optional<base::Value> pageParam; // a dictionary or an array
    Flag historyGestureEnabled;
    Flag allowsLinkPreview;
    std::optional<base::Value> progress; // a dictionary
    Flag showProgress;
    Flag reload;
    std::optional<std::string> customRefreshHeader;
    std::optional<std::string> defaultRefreshHeader;
    std::optional<base::Value> animation; // a dictionary
    Flag dragAndDrop;

    // Changeable.
    Flag opaque;
    Flag bounces;
    Text bgColor;
    Flag scrollToTop;
    Flag scrollEnabled;
    Flag vScrollBarEnabled;
    Flag hScrollBarEnabled;
    Flag scaleEnabled;
    Flag allowEdit;
    Text softInputMode;
    std::optional<base::Value> softInputDismissMode; // an array of texts when present
    Flag softInputBarEnabled;
    Flag hidden;
    std::optional<base::Value> rect; // a dictionary
};
