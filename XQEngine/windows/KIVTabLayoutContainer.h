#pragma once

#include "XQEngine/windows/XQTabLayoutController.h"

#include <memory>

// The public tab layout window, for the mini-program facade's navigateTo, redirectTo and
// reLaunch: the attribute factory of KIVWindowContainer, making this class. The caller sets its
// widget controller and base URL and calls startLoad.
class KIVTabLayoutContainer : public XQTabLayoutController {
public:
    static std::shared_ptr<KIVTabLayoutContainer> tabLayoutContainerWithAttribute(
        const base::Value& attribute, const std::shared_ptr<XQWidget>& widget)
    {
        return windowContainerWithAttribute<KIVTabLayoutContainer>(attribute, widget);
    }
};
