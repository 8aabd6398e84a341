#pragma once

#include <memory>

class KIVWebViewDelegate;

// What a page container uses of the widget controller its window belongs to (the widget
// controller class implements it).
class XQPageWidgetController {
public:
    virtual ~XQPageWidgetController() = default;

    // The embedding host's web-view delegate set on the widget controller; none by default.
    virtual std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const { return nullptr; }
    // Whether the controller is the public widget class an embedding host made
    // (KIVWidgetContainer).
    virtual bool isWidgetContainer() const { return false; }
};
