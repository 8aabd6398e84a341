#pragma once

namespace web {

// Per-view WebKit settings. The defaults are the safe ones.
struct WebViewSettings {
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = true;
    // Pages loaded from file URLs may read other file URLs / reach any origin. Off by default.
    bool allowFileAccessFromFileURLs = false;
    bool allowUniversalAccessFromFileURLs = false;
    bool developerExtrasEnabled = false;
    // Media plays without a tap; inline always (WebKitGTK has no full-screen-only playback).
    bool mediaPlaybackRequiresUserGesture = false;
    // The view draws no page background of its own where the page sets none (a clear view).
    bool drawsTransparentBackground = false;
    // Horizontal swipes go back and forward in the page's history (touch screens).
    bool allowsBackForwardNavigationGestures = false;

    bool operator==(const WebViewSettings&) const = default;
};

} // namespace web
